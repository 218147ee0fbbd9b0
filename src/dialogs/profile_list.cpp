/*
 * Turns the device's profile-list reply into id and name items, one per line, and maps the folder
 * sign in names for display.
 */
#include "profile_list.h"

namespace kavro {

QString profileDisplayName(const QString &name)
{
    QString out = name;
    out.replace(QStringLiteral("\U0001F4C1"), QStringLiteral("\u2630"));
    return out;
}

QList<TkavroProfileItem> parseProfileList(const QString &reply)
{
    QList<TkavroProfileItem> out;
    const QStringList lines = reply.split(QLatin1Char('\n'));
    for (QString line : lines) {
        if (line.endsWith(QLatin1Char('\r')))
            line.chop(1);
        if (line.isEmpty())
            continue;
        const qsizetype blank = line.indexOf(QLatin1Char(' '));
        bool ok = false;
        // The id is the text before the first blank, or the whole line if there is none. For
        // example, "12 Home\r" gives 12 and "Home", "7" gives 7 with an empty name, and "x 3" is
        // skipped.
        const qint32 id = (blank < 0 ? line : line.left(blank)).toInt(&ok, 10);
        if (!ok)
            continue;
        out.append({id, blank < 0 ? QString() : profileDisplayName(line.mid(blank + 1))});
    }
    return out;
}

} // namespace kavro
