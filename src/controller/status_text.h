#pragma once

#include <QList>
#include <QString>
#include <QStringView>

// The status text the device pushes (and the simulator produces), as pure
// functions: text into lines, each line into a typed record.
//
// Lines end at CR, LF or CR LF. Within a line, fields are separated by single
// spaces, so two spaces give an empty field. The first field is the kind:
//   "S" id type value     a status value
//   "G" group type value  a group value
//   "A1" alertid diftime snapshotid [snapshotcam] [value]   alert with a picture
//   "A…" alertid diftime [value]                              alert
namespace kavro {

enum class StatusLineKind
{
    Skipped,   // one character or less: not a line at all
    Status,    // "S"
    Group,     // "G"
    Alert,     // any other line starting with "A"
    Other,     // any other kind: nobody acts on it
    Malformed, // a known kind whose fields do not fit
};

struct StatusLine
{
    StatusLineKind kind = StatusLineKind::Skipped;

    // "S" and "G": field 2, field 3, field 4, and fields 4 … n joined by
    // single spaces (the whole rest of the line, for values with spaces).
    QString id;
    QString type;
    QString value;
    QString rest;

    // Alerts. snapshotId is -1 and camera 0 unless the line carries them;
    // value is set only when hasValue.
    bool withSnapshot = false; // an "A1" line
    int alertId = 0;
    int diftime = 0;
    int snapshotId = -1;
    int camera = 0;
    bool hasValue = false;

    bool operator==(const StatusLine &) const = default;
};

// Splits at CR, LF or CR LF. A trailing line end gives no empty last line.
QList<QStringView> splitStatusLines(QStringView text);

// One line (without its line end) into its record.
StatusLine parseStatusLine(QStringView line);

// Every line of a text, in order; skipped and malformed lines are counted
// and left out, the lines after them are kept.
struct StatusText
{
    QList<StatusLine> lines;
    int skipped = 0;
    int malformed = 0;
};
StatusText parseStatusText(QStringView text);

// Decimal integer of an alert field: optional "-", then digits only, in range.
bool parseStatusInt(QStringView field, int &out);

} // namespace kavro
