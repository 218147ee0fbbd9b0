// Feeds arbitrary bytes to the schedule reader. Every schedule it reads must save and read
// back as the same schedule document.
#include "exchange_docs.h"

#include <QByteArray>
#include <QString>

#include <cstddef>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QString xml =
        QString::fromUtf8(QByteArray(reinterpret_cast<const char *>(data), qsizetype(size)));
    const auto r = kavro::parseschedulersXML(xml);
    // A result is whole exactly when it names no error.
    if (r.complete != r.error.isEmpty())
        std::abort();
    kavro::ScheduleWriteOptions o;
    o.currentYear = 2025;
    for (const auto &s : r.schedules) {
        // The saved period goes as enabledFrom/enabledTo, which the schedule
        // list does not carry back.
        SchedulerListItem copy;
        copy.CopyFrom(*s);
        copy.fromdd = copy.todd = 0;
        const QString saved = kavro::writeScheduleDocument(copy, o);
        const auto back = kavro::parseschedulersXML(QStringLiteral("<schedules>") + saved +
                                                    QStringLiteral("</schedules>"));
        if (!back.complete || back.schedules.size() != 1 ||
            kavro::writeScheduleDocument(*back.schedules.front(), o) != saved)
            std::abort();
    }
    return 0;
}
