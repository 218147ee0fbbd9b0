#pragma once

#include <QString>
#include <QStringList>

#include <optional>

// Readers of the firmware answers: the device's firmware information and
// update progress, and the web API's newest version. Answers are lines
// split at line feeds; a key line starts with its key (case-sensitive),
// then the value at a fixed place, trimmed and read as a whole number (0
// when it is none). Key lines are only read when an answer has more than
// one line.

namespace kavro::firmware {

// A version number major × 1,000,000 + minor × 1,000 + patch as "4.2.13".
QString versionText(int version);

struct DeviceInfo
{
    QStringList serialNumbers;  // the values of "SN" lines, in order
    std::optional<int> version; // the last "CFWV" line's value
};
DeviceInfo parseDeviceInfo(const QString &answer);

// The "FWVersion" line's value; 0 without one.
int parseAvailableVersion(const QString &answer);

// The progress of an "fw status " line in percent (a value below 1 counts
// as 2: the update is running); none without such a line.
std::optional<int> parseUpdateStatus(const QString &answer);

} // namespace kavro::firmware
