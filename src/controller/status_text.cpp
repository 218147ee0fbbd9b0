/*
 * Turns the status text the device pushes into typed records. parseStatusText splits the text with
 * splitStatusLines and hands each line to parseStatusLine. It counts Skipped and Malformed results
 * instead of keeping them. parseStatusLine splits a line at every single space and sends lines
 * starting with 'A' to parseAlert; 'S' and 'G' lines take an id, a type, a value and the rest of
 * the line. Alert ids, times and cameras go through parseStatusInt, which refuses anything outside
 * int.
 */
#include "status_text.h"

#include <limits>

namespace kavro {

namespace {

// Fields of a line split at every single space; empty fields are kept.
QList<QStringView> splitFields(QStringView line)
{
    QList<QStringView> fields;
    qsizetype start = 0;
    for (qsizetype i = 0; i < line.size(); ++i) {
        if (line[i] == u' ') {
            fields.append(line.sliced(start, i - start));
            start = i + 1;
        }
    }
    // The last field is whatever follows the final space, so "S a" gives ["S", "a"] and a line
    // ending in a space gives an empty last field.
    fields.append(line.sliced(start));
    return fields;
}

StatusLine malformed()
{
    StatusLine l;
    l.kind = StatusLineKind::Malformed;
    return l;
}

StatusLine parseAlert(QStringView line, const QList<QStringView> &f)
{
    const qsizetype n = f.size();
    if (n < 3)
        return malformed();
    StatusLine l;
    l.kind = StatusLineKind::Alert;
    // withSnapshot looks at the second character of the whole line, not at field 0, so "A1" and
    // "A12" both count as alerts with a picture.
    l.withSnapshot = line.size() > 1 && line[1] == u'1';
    if (!parseStatusInt(f[1], l.alertId) || !parseStatusInt(f[2], l.diftime))
        return malformed();
    if (l.withSnapshot) {
        // With only three fields an A1 line keeps snapshotId at -1; a fourth field that is not a
        // number makes the whole line malformed.
        if (n >= 4 && !parseStatusInt(f[3], l.snapshotId))
            return malformed();
        if (n >= 6) {
            // The camera falls back to 0; only the ids must be numbers.
            if (!parseStatusInt(f[4], l.camera))
                l.camera = 0;
            l.value = f[5].toString();
            l.hasValue = true;
        } else if (n == 5) {
            l.value = f[4].toString();
            l.hasValue = true;
        }
    } else if (n >= 4) {
        l.value = f[3].toString();
        l.hasValue = true;
    }
    return l;
}

} // namespace

bool parseStatusInt(QStringView field, int &out)
{
    qsizetype i = 0;
    const bool negative = !field.isEmpty() && field[0] == u'-';
    if (negative)
        i = 1;
    // An empty field or a lone "-" has no digits and fails.
    if (i >= field.size())
        return false;
    qint64 v = 0;
    for (; i < field.size(); ++i) {
        const char16_t c = field[i].unicode();
        if (c < u'0' || c > u'9')
            return false;
        v = v * 10 + (c - u'0');
        // The magnitude may reach INT_MAX + 1 so that "-2147483648" parses; stopping there also
        // keeps v small on long digit strings.
        if (v > qint64(std::numeric_limits<int>::max()) + 1)
            return false;
    }
    if (negative)
        v = -v;
    // The sign is applied only now, so a positive 2147483648 is refused here while its negative
    // passes.
    if (v > std::numeric_limits<int>::max() || v < std::numeric_limits<int>::min())
        return false;
    out = int(v);
    return true;
}

QList<QStringView> splitStatusLines(QStringView text)
{
    QList<QStringView> lines;
    qsizetype start = 0;
    qsizetype i = 0;
    while (i < text.size()) {
        const QChar c = text[i];
        if (c == u'\r' || c == u'\n') {
            lines.append(text.sliced(start, i - start));
            // CR LF is one line end: the LF is stepped over so it adds no empty line. Two LFs in a
            // row still give an empty line, which becomes Skipped.
            if (c == u'\r' && i + 1 < text.size() && text[i + 1] == u'\n')
                ++i;
            start = i + 1;
        }
        ++i;
    }
    // Text after the last line end becomes the final line; a trailing line end adds nothing.
    if (start < text.size())
        lines.append(text.sliced(start));
    return lines;
}

StatusLine parseStatusLine(QStringView line)
{
    // Empty and one-character lines are Skipped, so line[0] below always exists.
    if (line.size() <= 1)
        return StatusLine{};
    const QList<QStringView> f = splitFields(line);
    // Any line whose first character is 'A' is an alert, whatever the rest of field 0 holds.
    if (line[0] == u'A')
        return parseAlert(line, f);

    StatusLine l;
    if (f[0] == u"S")
        l.kind = StatusLineKind::Status;
    else if (f[0] == u"G")
        l.kind = StatusLineKind::Group;
    else {
        l.kind = StatusLineKind::Other;
        return l;
    }
    // A value line needs an id, a type and a value field (which may be empty).
    if (f.size() <= 3 || f[1].isEmpty())
        return malformed();
    l.id = f[1].toString();
    l.type = f[2].toString();
    l.value = f[3].toString();
    // Fields 4 … n joined by single spaces are exactly the text after the third space.
    const qsizetype restStart = (f[3].data() - line.data());
    l.rest = line.sliced(restStart).toString();
    return l;
}

StatusText parseStatusText(QStringView text)
{
    StatusText out;
    for (QStringView raw : splitStatusLines(text)) {
        StatusLine l = parseStatusLine(raw);
        // Only Skipped and Malformed lines are dropped; Other lines are kept alongside Status,
        // Group and Alert.
        switch (l.kind) {
        case StatusLineKind::Skipped:
            ++out.skipped;
            break;
        case StatusLineKind::Malformed:
            ++out.malformed;
            break;
        default:
            out.lines.append(std::move(l));
        }
    }
    return out;
}

} // namespace kavro
