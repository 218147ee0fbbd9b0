#pragma once

#include "exchange_records.h"

#include <QList>
#include <QString>

#include <optional>

// The small XML documents through which the device's scenes, schedules,
// presence simulation and alert log are read and edited: pure readers
// (reply text in, records out) and writers (records in, request text out).
//
// Readers never fail silently: each result says whether the whole document
// was read (`complete`) and, when not, why (`error`). A reply that is not
// well-formed, is cut short, nests deeper than kMaxExchangeDepth, holds a
// text longer than kMaxExchangeText, a number that is not an integer (also
// one outside the int range) or a schedule or scene without one of the
// children the device always sends, stops the reader there: the result holds
// the records that were read completely before that point and nothing of the
// record being read. The controller raises its event only for a complete
// result. Unknown elements are ignored.

namespace kavro {

inline constexpr int kMaxExchangeDepth = 64;
// Longest text of one element (names, messages, command texts). A longer
// one refuses the document from that record on.
inline constexpr int kMaxExchangeText = 4096;
// Most elements one reply may hold.
inline constexpr int kMaxExchangeElements = 200000;

struct ExchangeReadStatus
{
    bool complete = true;
    QString error;
};

struct SceneListResult : ExchangeReadStatus
{
    SceneItems scenes;
    bool canAdd = false; // "allownewscenes" anywhere
};
SceneListResult parseScenesXML(const QString &xml);

// The scene detail ("scenedetail") and the new-scene reply ("newscene").
// Components with "enabled" 1 and the "command" elements form inScene;
// other components go to notInScene, scripts into one group entry named
// scriptsName at its end. Components of a type the editor cannot show are
// marked hidden (they stay in their list and are saved).
struct SceneDetailResult : ExchangeReadStatus
{
    bool isNewScene = false;
    int newId = 0;
    QString newName;
    int sceneId = 0;
    SceneItems inScene;
    SceneItems notInScene;
};
SceneDetailResult parseSceneXML(const QString &xml, const QString &scriptsName);

// The command tree: "COMMAND" elements, sub-commands in a nested "COMMANDS".
struct CommandTreeResult : ExchangeReadStatus
{
    SceneItems commands;
};
CommandTreeResult parseCommandsXML(const QString &xml);

// Sun times persist between replies: pass the last ones in.
struct SchedulesResult : ExchangeReadStatus
{
    SchedulerItems schedules;
    bool addNotAllowed = false;
    bool sun = false;
    int sunrisetime = 600;
    int sunsettime = 1800;
};
SchedulesResult parseschedulersXML(const QString &xml, int lastSunrisetime = 600,
                                   int lastSunsettime = 1800);

struct PartsResult : ExchangeReadStatus
{
    SceneItems parts;
};
PartsResult parsePartsXML(const QString &xml, const QString &scriptsName);

// ok is false for a "NO ACCESS" reply.
struct SimulationResult : ExchangeReadStatus
{
    bool ok = true;
    SceneItems entries; // only id set
    bool readOnly = false;
    int status = 0;
};
SimulationResult parseSimulationXML(const QString &xml);

struct AlertLogResult : ExchangeReadStatus
{
    AlertLogItems alerts;
};
AlertLogResult parseAlertLogXML(const QString &xml);

// The saved scene document as the device reads it: the scene id and its
// commands and components in document order.
struct SceneDocumentResult : ExchangeReadStatus
{
    int sceneId = 0;
    SceneItems entries;
};
SceneDocumentResult parseSceneDocument(const QString &xml);

// Matches the scene's "command" entries against the command tree, as the
// scene editor does: a known command takes the tree entry's name, type and
// ranges and its value from the text after the first comma, and keeps only
// the command id in `command`. A command the tree does not know stays in
// place, untouched and hidden, so that saving writes it back as it came.
// `changed` is cleared on every entry.
void resolveSceneCommands(const QList<SceneListItem *> &inScene,
                          const QList<SceneListItem *> &commandTree);

// Decimal text of every writer: the shortest general form up to 15
// significant digits, with a point.
QString exchangeDecimal(double v);

// The value text of a command entry: command, then for type 2 "," + ival,
// 3 "," + decimal fval, 4 and 5 "," + sval.
QString commandValueText(const SceneListItem &e);

// The scene document saved through "/iphone/sscene". Entries with
// iscommand are the commands, the others components, each in list order
// (hidden ones included).
QString writeSceneDocument(int sceneId, const QList<SceneListItem *> &entries);

// One preview line of an entry, ending in a line feed; empty for a
// component of a negative type and for hidden entries. The lines are a
// line-framed body: line breaks in the texts are dropped.
QString previewLine(const SceneListItem &e);

struct ScheduleWriteOptions
{
    int currentYear = 0; // 0: this year
    // The offset of a sunrise or sunset schedule in minutes; without it the
    // stored minute (offset + 128) is written.
    std::optional<double> sunOffsetMinutes;
};
// The schedule document saved through "/iphone/sschedule".
QString writeScheduleDocument(const SchedulerListItem &s, const ScheduleWriteOptions &o = {});
QString writeScheduleDeleteDocument(int nr);

// The list saved through "/iphone/ssimulation" (without the "md5=" head).
QString writeSimulationDocument(const QList<SceneListItem *> &entries);

// Text escaped for an element's content: & < > " ' as entities, line
// breaks as character references so that each element stays on one line.
QString escapeExchangeText(const QString &s);

} // namespace kavro
