#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <optional>

class QDateTime;

// Text, number, hex and colour helpers shared by every layer. All are pure.
namespace kavro {

using TAlphaColor = quint32; // 0xAARRGGBB

// Length-prefixed UTF-16LE string: 32-bit little-endian count of code units,
// then the code units. Used by the settings file.
void writeStreamString(const QString &text, QByteArray &out);
// Reads one string at pos and advances pos. Answers nullopt when the count
// does not fit in what is left of the data.
std::optional<QString> readStreamString(const QByteArray &data, qsizetype &pos);

QString xmlUnescape(const QString &text);
QString urlEncode(const QString &text);

double strToFloatDef(const QString &text, double def);
int strToIntDef(const QString &text, int def);
qint64 strToInt64Def(const QString &text, qint64 def);
QString floatToStrPoint(double value);

// Splits at every delimiter character; quotes and blanks are not special.
QStringList splitStrict(QChar delimiter, const QString &text);
QString fvalueCommas(const QString &xml);

// Value of the last key=value pair whose key matches without regard to case.
QString lookupExtra(const QString &extra, const QString &key, bool *found = nullptr);

QString textBetween(const QString &text, const QString &start, const QString &end);
QString textAfter(const QString &text, const QString &start);

QString byteToHex(quint8 byte);
// Byte of two hexadecimal digits; nullopt when either is no hex digit.
std::optional<quint8> hexPairToByte(QChar high, QChar low);
QString sha256Hex(const QByteArray &bytes);

constexpr TAlphaColor makeColor(quint8 a, quint8 r, quint8 g, quint8 b)
{
    return (TAlphaColor(a) << 24) | (TAlphaColor(r) << 16) | (TAlphaColor(g) << 8) | b;
}
bool isLightColor(TAlphaColor color);
TAlphaColor kelvinToColor(double kelvin);

// The colour-temperature range of a light in Kelvin. A range that is
// missing, zero or upside down is the default 2000-6500 K.
struct TKelvinRange
{
    int minK = 2000;
    int maxK = 6500;
};
TKelvinRange kelvinRange(int minK, int maxK);
// Colour-temperature slider positions: 0 is the coldest (the maximum), 100
// the warmest (the minimum). Positions are limited to 0-100 and temperatures
// to the range; both round to the nearest integer, halves to even.
int kelvinToPosition(double kelvin, TKelvinRange range);
int positionToKelvin(double position, TKelvinRange range);
// The light's colour at a temperature: the colour scale spread over the range.
TAlphaColor kelvinToColor(double kelvin, TKelvinRange range);

// Milliseconds and day counts relative to 30 December 1899, the program's date origin.
qint64 msecsSince1899(const QDateTime &when);
double dayCountSince1899(const QDateTime &when);

QString randomString(int n);

} // namespace kavro
