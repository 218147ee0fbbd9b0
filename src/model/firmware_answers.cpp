/*
 * Reads numeric values from the key lines of the device's and the web API's text answers, and
 * formats packed version numbers. keyValues collects every matching line. Each parser keeps the
 * last value, or for serial numbers the text of all of them.
 */
#include "firmware_answers.h"

namespace kavro::firmware {

namespace {

// The value of every line that starts with key, read from valueAt (0-based).
QList<int> keyValues(const QString &answer, QLatin1StringView key, qsizetype valueAt,
                     QStringList *texts = nullptr)
{
    QList<int> out;
    const QStringList lines = answer.split(QLatin1Char('\n'));
    // A single-line answer yields nothing, even when that line is a key line.
    if (lines.size() < 2)
        return out;
    for (const QString &line : lines) {
        if (!line.startsWith(key))
            continue;
        const QString value = line.mid(valueAt).trimmed();
        bool ok = false;
        const int v = value.toInt(&ok);
        // An unreadable value still adds an entry, 0 here and the raw text in texts, so the two
        // lists stay aligned.
        out << (ok ? v : 0);
        if (texts)
            *texts << value;
    }
    return out;
}

} // namespace

QString versionText(int version)
{
    // Example: 4002013 gives "4.2.13". Parts are not zero-padded, so 4002003 gives "4.2.3".
    return QStringLiteral("%1.%2.%3")
        .arg(version / 1000000)
        .arg((version / 1000) % 1000)
        .arg(version % 1000);
}

DeviceInfo parseDeviceInfo(const QString &answer)
{
    DeviceInfo info;
    keyValues(answer, QLatin1StringView("SN"), 3, &info.serialNumbers);
    const QList<int> versions = keyValues(answer, QLatin1StringView("CFWV"), 5);
    if (!versions.isEmpty())
        info.version = versions.last();
    return info;
}

int parseAvailableVersion(const QString &answer)
{
    const QList<int> v = keyValues(answer, QLatin1StringView("FWVersion"), 10);
    return v.isEmpty() ? 0 : v.last();
}

std::optional<int> parseUpdateStatus(const QString &answer)
{
    const QList<int> v = keyValues(answer, QLatin1StringView("fw status "), 10);
    if (v.isEmpty())
        return std::nullopt;
    // A line whose value is not a number reads as 0 and so reports 2.
    return v.last() < 1 ? 2 : v.last();
}

} // namespace kavro::firmware
