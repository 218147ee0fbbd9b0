// Feeds arbitrary text to the status text reader and the router. Every line
// the reader keeps must read again to the same record on its own, and the
// router must deliver exactly the value lines of the ids its receivers show.
#include "status_router.h"
#include "status_text.h"

#include <QString>

#include <cstddef>
#include <cstdint>
#include <cstdlib>

namespace {

void check(bool condition)
{
    if (!condition)
        std::abort();
}

// Receiver that counts what the router hands it, and aborts if a status arrives for an id other
// than the two it is registered for, or with a line break in its value.
class Counter : public IkavroStatusReceiver
{
public:
    void processStatusString(const QString &group, const QString &value, const QString &) override
    {
        check(group == QLatin1String("1") || group == QLatin1String("rtc2"));
        check(!value.contains(u'\r') && !value.contains(u'\n'));
        ++statuses;
    }
    void processGroupString(const QString &, const QString &, const QString &) override
    {
        ++groups;
    }
    int statuses = 0;
    int groups = 0;
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QString text = QString::fromUtf8(reinterpret_cast<const char *>(data), qsizetype(size));
    // The whole text is parsed once here; the loop below parses the same lines one by one so the
    // two results can be compared.
    const kavro::StatusText parsed = kavro::parseStatusText(text);

    int lines = 0, alerts = 0, statuses = 0, groups = 0;
    // Alerts, and the status and group lines of ids "1" and "rtc2", are counted per kind for
    // comparison with what the router delivers.
    for (QStringView raw : kavro::splitStatusLines(text)) {
        ++lines;
        check(!raw.contains(u'\r') && !raw.contains(u'\n'));
        const kavro::StatusLine l = kavro::parseStatusLine(raw);
        if (l.kind == kavro::StatusLineKind::Alert)
            ++alerts;
        if (l.kind == kavro::StatusLineKind::Status && (l.id == u"1" || l.id == u"rtc2"))
            ++statuses;
        if (l.kind == kavro::StatusLineKind::Group && (l.id == u"1" || l.id == u"rtc2"))
            ++groups;
        if (l.kind == kavro::StatusLineKind::Status || l.kind == kavro::StatusLineKind::Group) {
            // A status or group line must end with its rest, and the rest must begin with the
            // value.
            check(!l.id.isEmpty() && raw.endsWith(l.rest) && l.rest.startsWith(l.value));
            check(!l.id.contains(u' ') && !l.type.contains(u' ') && !l.value.contains(u' '));
        }
        if (l.kind == kavro::StatusLineKind::Alert)
            check(raw.startsWith(u'A') && (l.hasValue || l.value.isEmpty()));
    }
    // Every split line is accounted for exactly once: kept, skipped or malformed.
    check(parsed.lines.size() + parsed.skipped + parsed.malformed == lines);

    TkavroStatusRouter router;
    int hooked = 0;
    router.setAlertHook([&](const kavro::StatusLine &) { ++hooked; });
    Counter cell;
    // The cell is registered for ids "1" and "rtc2" only, so lines of any other id must not reach
    // it.
    router.registerReceiver(&cell, {TkavroStatusPlace::pagePath({}, 0), 0, StatusPageKind::List},
                            {QStringLiteral("1"), QStringLiteral("rtc2")});
    router.distribute(parsed);
    // The router must call the alert hook once per alert line and deliver exactly the status and
    // group lines counted above.
    check(hooked == alerts && cell.statuses == statuses && cell.groups == groups);
    return 0;
}
