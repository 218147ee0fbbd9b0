#pragma once

#include <QString>
#include <QStringView>

#include <optional>

// Checks of kavroctl's command-line values, as pure functions. Every value is
// checked before the program touches a file or the network, so a bad one is
// a usage error and never reaches the resolver or the device.
namespace kavroctl {

// A whole decimal number from min to max: ASCII digits only, no sign, no
// blanks, no leading zero (apart from "0" itself).
std::optional<qint64> parseWholeNumber(QStringView text, qint64 min, qint64 max);

// An IPv4 address (dotted quad), an IPv6 address (with an optional
// "%scope"), or a host name of labels of letters, digits and hyphens (1 to
// 63 characters, no hyphen at either end, 253 characters in all, one final
// dot allowed). A name whose last label is all digits can only be an IPv4
// address and must be a valid one.
bool isValidHost(QStringView text);

// A SHA-256 fingerprint: exactly 64 hexadecimal digits, in either case.
// Answers it in lower case.
std::optional<QString> normalizeCertPin(QStringView text);

// A KNX group address: "main/middle/sub" (0-31/0-7/0-255) or "main/sub"
// (0-31/0-2047).
bool isKnxGroupAddress(QStringView text);

// A status id as the device knows them: a decimal number from 1 up, or "rtc"
// (a thermostat) or "cid" followed by a decimal number; numbers fit 64 bits.
bool isStatusId(QStringView text);

// A datapoint type code as sent with a group value: 1 to 3 digits, ".",
// 3 digits ("1.001", "9.001", "232.600").
bool isEisCode(QStringView text);

} // namespace kavroctl
