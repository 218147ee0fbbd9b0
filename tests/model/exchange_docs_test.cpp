/*
 * Exercises the device exchange documents in both directions. XML readers for scene lists, scene
 * details, command trees, schedules, schedule parts, simulation and alert logs build item trees,
 * and writers turn scene entries and schedules back into device XML and preview lines. Local dump
 * helpers flatten a tree into one text line per item, with subs indented, so a whole result is
 * compared as a single string. Writer cases read their own output back and write it again to show
 * the bytes repeat; the keeping case runs resolveSceneCommands between parsing a scene and writing
 * it. Bad-input cases check that readers keep finished records, stop at a broken one and set
 * complete only when error is empty.
 */
#include "exchange_docs.h"

#include <gtest/gtest.h>

#include <QRandomGenerator>
#include <QStringList>

#include <functional>
#include <string>
#include <vector>

using namespace kavro;

namespace {

// Name given to the scene-detail and parts readers for the group node they build around script
// entries; it appears as that node's name in the expected dumps.
const QString kScripts = QStringLiteral("Scripts");

// Every field of an entry and its subs, one line each, indented by depth.
void dumpEntry(const SceneListItem &e, int depth, std::string &out)
{
    // Two spaces per nesting level, so sub-commands and grouped scripts print under their parent.
    out += std::string(size_t(depth) * 2, ' ');
    // Fields are joined with '|' in a fixed order, id first and parent name last, and the expected
    // strings depend on that order. fval goes through exchangeDecimal, which prints 12.5 and 0.5
    // in the expectations, and an entry with no parent prints a bare caret.
    out += QStringList{QString::number(e.id),
                       e.cid,
                       e.name,
                       e.command(),
                       e.sval(),
                       QString::number(e.rtype),
                       QString::number(e.ival()),
                       exchangeDecimal(e.fval()),
                       QString::number(e.rval()),
                       QString::number(e.gval()),
                       QString::number(e.bval()),
                       QString::number(e.options),
                       e.svalcvs,
                       QStringLiteral("%1..%2").arg(e.ivalmin).arg(e.ivalmax),
                       QStringLiteral("%1..%2").arg(e.fvalmin).arg(e.fvalmax),
                       e.iscommand ? QStringLiteral("cmd") : QStringLiteral("-"),
                       e.candelete ? QStringLiteral("del") : QStringLiteral("-"),
                       e.hidden ? QStringLiteral("hidden") : QStringLiteral("-"),
                       e.changed ? QStringLiteral("changed") : QStringLiteral("-"),
                       e.parent ? QStringLiteral("^") + e.parent->name : QStringLiteral("^")}
               .join(QLatin1Char('|'))
               .toStdString();
    out += "\n";
    // Recurses depth first, so each child's line directly follows its parent's.
    for (const auto &s : e.subs)
        dumpEntry(*s, depth + 1, out);
}

std::string dump(const SceneItems &items)
{
    std::string out;
    for (const auto &e : items)
        dumpEntry(*e, 0, out);
    return out;
}

// Prints one '|'-joined line per schedule, grouping date, time, target and value fields so the
// expectations stay readable. Then one indented line per action and per time follows, in stored
// order.
std::string dump(const SchedulerItems &items)
{
    std::string out;
    for (const auto &s : items) {
        out +=
            QStringList{
                QString::number(s->nr),
                s->name,
                QString::number(s->stype),
                QString::number(s->enabled),
                QString::number(s->enabledComponent),
                QString::number(s->enabledOptions),
                QStringLiteral("%1-%2").arg(s->fromdd).arg(s->todd),
                QStringLiteral("%1/%2/%3 w%4").arg(s->year).arg(s->month).arg(s->day).arg(s->wday),
                QStringLiteral("%1:%2").arg(s->hour).arg(s->minute),
                QStringLiteral("s%1 c%2").arg(s->sceneID).arg(s->componentID),
                QStringLiteral("%1 %2 %3 %4 %5")
                    .arg(s->ivalue)
                    .arg(exchangeDecimal(s->fvalue))
                    .arg(s->rvalue)
                    .arg(s->gvalue)
                    .arg(s->bvalue),
                s->command,
                QStringLiteral("sun%1 wn%2 %3/%4 add%5 del%6 hid%7")
                    .arg(s->sunenabled)
                    .arg(s->weeknday)
                    .arg(s->sunrisetime)
                    .arg(s->sunsettime)
                    .arg(s->addnotallowed)
                    .arg(s->candelete)
                    .arg(s->hidden)}
                .join(QLatin1Char('|'))
                .toStdString() +
            "\n";
        // arg(a.name, a.color) fills %3 and %4 in one pass, so a '%' inside a name is not taken as
        // a placeholder by the later arg calls.
        for (const SchedulerAction &a : s->actions)
            out += QStringLiteral("  action %1 %2 %3 %4 s%5 c%6 %7 %8 %9 %10 %11 [%12]\n")
                       .arg(a.nr)
                       .arg(a.aid)
                       .arg(a.name, a.color)
                       .arg(a.sceneID)
                       .arg(a.componentID)
                       .arg(a.ivalue)
                       .arg(exchangeDecimal(a.fvalue))
                       .arg(a.rvalue)
                       .arg(a.gvalue)
                       .arg(a.bvalue)
                       .arg(a.command)
                       .toStdString();
        // The sunrise and sunset flags print as 0 or 1, and diffmin keeps its sign.
        for (const SchedulerTime &t : s->times)
            out += QStringLiteral("  time %1 a%2 w%3 %4:%5 rise%6 set%7 diff%8\n")
                       .arg(t.sdid)
                       .arg(t.action)
                       .arg(t.wday)
                       .arg(t.hour)
                       .arg(t.min)
                       .arg(t.sunrise)
                       .arg(t.sunset)
                       .arg(t.diffmin)
                       .toStdString();
    }
    return out;
}

// Wraps schedule elements in the schedules root, after an XML declaration.
QString schedulesDoc(const QString &body)
{
    return QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<schedules>") + body +
           QStringLiteral("</schedules>");
}

// Builds one schedule with every child the reader needs. extra goes between name and enabled, and
// componentID, rvalue and command vary per case; the rest stays fixed (wday 30, 6:50, ivalue 5).
QString standardSchedule(int nr, const QString &name, const QString &extra = QString(),
                         int componentID = 14, int rvalue = 0, const QString &command = QString())
{
    // arg(name, extra) fills %2 and %3 together, then each single-value arg takes the lowest
    // remaining placeholder: %4, %5 and %6 in turn.
    return QStringLiteral("<schedule><nr>%1</nr><name>%2</name>%3<enabled>1</enabled>"
                          "<enabledComponent>-1</enabledComponent>"
                          "<enabledComponentOptions>0</enabledComponentOptions>"
                          "<year>0</year><month>0</month><day>0</day><wday>30</wday>"
                          "<hour>6</hour><minute>50</minute><sceneID>0</sceneID>"
                          "<componentID>%4</componentID><ivalue>5</ivalue><fvalue>0</fvalue>"
                          "<rvalue>%5</rvalue><gvalue>0</gvalue><bvalue>0</bvalue>"
                          "<command>%6</command></schedule>\n")
        .arg(nr)
        .arg(name, extra)
        .arg(componentID)
        .arg(rvalue)
        .arg(command);
}

// --- Readers -------------------------------------------------------------

TEST(ExchangeReaders, SceneListTakesIdsNamesDeleteFlagsAndTheAddFlagAnywhere)
{
    // Entities in the name are decoded, an empty candelete element alone sets the delete flag, and
    // allownewscenes counts even when nested inside an unrelated element.
    const QString doc = QStringLiteral(
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<scenes>\n"
        "<scene><id>23</id><name>Living &amp; dining &lt;evening&gt; &quot;warm&quot;</name>"
        "<candelete></candelete></scene>\n"
        "<scene><id>77</id><name>TV</name></scene>\n"
        "<extra><allownewscenes/></extra></scenes>");
    const auto r = parseScenesXML(doc);
    EXPECT_TRUE(r.complete) << r.error.toStdString();
    EXPECT_TRUE(r.canAdd);
    // List entries carry only id and name. rtype is -1 and the other fields stay at their
    // defaults.
    EXPECT_EQ(dump(r.scenes),
              "23||Living & dining <evening> \"warm\"|||-1|0|0|0|0|0|0||0..0|0..0|-|del|-|-|^\n"
              "77||TV|||-1|0|0|0|0|0|0||0..0|0..0|-|-|-|-|^\n");
    // Without an allownewscenes element, canAdd stays false.
    EXPECT_FALSE(parseScenesXML(QStringLiteral("<scenes></scenes>")).canAdd);
}

TEST(ExchangeReaders, SceneDetailSortsComponentsIntoListsAndGroupsScripts)
{
    // The five components cover the sorting rules. Enabled 1 goes into the scene and enabled 0 out
    // of it. The script type goes under a group in the out list, the unknown type 77 is kept but
    // hidden, and the component with no enabled element lands in neither list. The comma in 12,5
    // is read as a decimal point.
    const QString doc = QStringLiteral(
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<scenedetail><id>23</id><components>\n"
        "<component><id>4</id><name>Spots</name><type>1</type><enabled>1</enabled>"
        "<ivalue>40</ivalue><fvalue>12,5</fvalue><rvalue>0</rvalue><gvalue>0</gvalue>"
        "<bvalue>0</bvalue></component>\n"
        "<component><id>9</id><name>Sink</name><type>0</type><enabled>0</enabled>"
        "<ivalue>0</ivalue></component>\n"
        "<component><id>3</id><name>Script A</name><type>-6</type><enabled>0</enabled>"
        "</component>\n"
        "<component><id>5</id><name>Odd</name><type>77</type><enabled>1</enabled>"
        "<fvalue>12.5</fvalue></component>\n"
        "<component><id>6</id><name>No flag</name><type>0</type></component>\n"
        "<command>c1,12</command>\n"
        "</components></scenedetail>");
    const auto r = parseSceneXML(doc, kScripts);
    ASSERT_TRUE(r.complete) << r.error.toStdString();
    EXPECT_FALSE(r.isNewScene);
    EXPECT_EQ(r.sceneId, 23);
    // The command element becomes an entry with id 0, rtype -1, the cmd flag and the element text
    // as its command, listed after the components.
    EXPECT_EQ(dump(r.inScene), "4||Spots|||1|40|12.5|0|0|0|0||0..0|0..0|-|-|-|-|^\n"
                               "5||Odd|||77|0|12.5|0|0|0|0||0..0|0..0|-|-|hidden|-|^\n"
                               "0|||c1,12||-1|0|0|0|0|0|0||0..0|0..0|cmd|-|-|-|^\n");
    // The out list holds Sink, then a generated group node (id 0, type 1, cmd flag, named
    // kScripts) with Script A nested one level down.
    EXPECT_EQ(dump(r.notInScene), "9||Sink|||0|0|0|0|0|0|0||0..0|0..0|-|-|-|-|^\n"
                                  "0||Scripts|||1|0|0|0|0|0|0||0..0|0..0|cmd|-|-|-|^\n"
                                  "  3||Script A|||-6|0|0|0|0|0|0||0..0|0..0|-|-|-|-|^\n");

    // A newscene root reports the new id and name instead of a scene detail.
    const auto added = parseSceneXML(
        QStringLiteral("<newscene><id>88</id><name>New scene</name></newscene>"), kScripts);
    EXPECT_TRUE(added.complete);
    EXPECT_TRUE(added.isNewScene);
    EXPECT_EQ(added.newId, 88);
    EXPECT_EQ(added.newName, QStringLiteral("New scene"));
}

TEST(ExchangeReaders, CommandTreeNestsSubCommandsUnderTheirParent)
{
    // Covers each TYPE used here. 1 is a group whose nested COMMANDS become subs. 2 reads VALUE,
    // MIN and MAX as integers, and 3 reads them as decimals with either separator. 5 reads VALUE
    // as text and CSV as the choice list, and 0 accepts empty VALUE and MIN.
    const QString doc = QStringLiteral(
        "<COMMANDS>"
        "<COMMAND><CID>g1</CID><DESC>Audio</DESC><TYPE>1</TYPE><COMMANDS>"
        "<COMMAND><CID>vol</CID><DESC>Volume</DESC><TYPE>2</TYPE><VALUE>20</VALUE>"
        "<MIN>0</MIN><MAX>100</MAX></COMMAND>"
        "<COMMAND><CID>bal</CID><DESC>Balance</DESC><TYPE>3</TYPE><VALUE>0,5</VALUE>"
        "<MIN>-1.5</MIN><MAX>1,5</MAX></COMMAND>"
        "</COMMANDS></COMMAND>"
        "<COMMAND><CID>src</CID><DESC>Source</DESC><TYPE>5</TYPE><VALUE>TV</VALUE>"
        "<CSV>TV,Radio</CSV></COMMAND>"
        "<COMMAND><CID>go</CID><DESC>Go</DESC><TYPE>0</TYPE><VALUE></VALUE><MIN></MIN></COMMAND>"
        "</COMMANDS>");
    const auto r = parseCommandsXML(doc);
    ASSERT_TRUE(r.complete) << r.error.toStdString();
    // Every entry has id 0 and the cmd flag; the two subs record Audio as their parent's name.
    EXPECT_EQ(dump(r.commands),
              "0|g1|Audio|||1|0|0|0|0|0|0||0..0|0..0|cmd|-|-|-|^\n"
              "  0|vol|Volume|||2|20|0|0|0|0|0||0..100|0..0|cmd|-|-|-|^Audio\n"
              "  0|bal|Balance|||3|0|0.5|0|0|0|0||0..0|-1.5..1.5|cmd|-|-|-|^Audio\n"
              "0|src|Source||TV|5|0|0|0|0|0|0|TV,Radio|0..0|0..0|cmd|-|-|-|^\n"
              "0|go|Go|||0|0|0|0|0|0|0||0..0|0..0|cmd|-|-|-|^\n");
    // findCommandItem searches this group's subs, so bal is found at index 1, while the top-level
    // src is not found.
    EXPECT_EQ(r.commands[0]->findCommandItem(QStringLiteral("bal")), r.commands[0]->subs[1].get());
    EXPECT_EQ(r.commands[0]->findCommandItem(QStringLiteral("src")), nullptr);
}

TEST(ExchangeReaders, SchedulesTakeDocumentFlagsPeriodsScriptsAndSchedulerParts)
{
    // Document-level elements come before the first schedule: sun, the two sun times and
    // addnotallowed. The four schedules are a plain one, a date period, a script target and a week
    // schedule with actions and times.
    const QString doc = schedulesDoc(
        QStringLiteral("<sun></sun><sunrisetime>712</sunrisetime><sunsettime>1934</sunsettime>\n"
                       "<addnotallowed/>\n") +
        standardSchedule(3, QStringLiteral("Alarm")) +
        standardSchedule(4, QStringLiteral("Period"),
                         QStringLiteral("<fromdd>20240101</fromdd><todd>20240131</todd>")) +
        standardSchedule(5, QStringLiteral("Script"), QString(), -5, 2) +
        QStringLiteral("<schedule><nr>6</nr><name>Week</name><type>2</type><enabled>0</enabled>"
                       "<enabledComponent>12</enabledComponent>"
                       "<enabledComponentOptions>1</enabledComponentOptions>"
                       "<year>0</year><month>0</month><day>0</day><wday>0</wday><hour>-1</hour>"
                       "<minute>-1</minute><sceneID>0</sceneID><componentID>0</componentID>"
                       "<ivalue>0</ivalue><fvalue>0</fvalue><rvalue>0</rvalue><gvalue>0</gvalue>"
                       "<bvalue>0</bvalue><command></command>"
                       "<actions><action><nr>1</nr><id>71</id><name>Warm</name><color>blue</color>"
                       "<sceneID>0</sceneID><componentID>-10</componentID><ivalue>0</ivalue>"
                       "<fvalue>21,5</fvalue><rvalue>0</rvalue><gvalue>0</gvalue><bvalue>0</bvalue>"
                       "<command>heat,21.5</command></action></actions>"
                       "<times><time><sdid>1</sdid><action>1</action><wday>2</wday><hour>7</hour>"
                       "<min>0</min></time><time><sdid>2</sdid><action>1</action><wday>3</wday>"
                       "<sunset/><diffmin>-30</diffmin></time></times></schedule>"));
    const auto r = parseschedulersXML(doc);
    ASSERT_TRUE(r.complete) << r.error.toStdString();
    // The sun flag and times repeat on every schedule, but add1 appears only on the first. The
    // period turns enabled 1 into 3, and the script's componentID -5 with rvalue 2 reads as -7.
    // 21,5 becomes 21.5, and the second time, which has no hour or minute, reads 0:0 with the
    // sunset flag and -30.
    EXPECT_EQ(dump(r.schedules),
              "3|Alarm|0|1|-1|0|0-0|0/0/0 w30|6:50|s0 c14|5 0 0 0 0||"
              "sun1 wn1 712/1934 add1 del1 hid0\n"
              "4|Period|0|3|-1|0|20240101-20240131|0/0/0 w30|6:50|s0 c14|5 0 0 0 0||"
              "sun1 wn1 712/1934 add0 del1 hid0\n"
              "5|Script|0|1|-1|0|0-0|0/0/0 w30|6:50|s0 c-7|5 0 2 0 0||"
              "sun1 wn1 712/1934 add0 del1 hid0\n"
              "6|Week|2|0|12|1|0-0|0/0/0 w0|-1:-1|s0 c0|0 0 0 0 0||"
              "sun1 wn1 712/1934 add0 del1 hid0\n"
              "  action 1 71 Warm blue s0 c-10 0 21.5 0 0 0 [heat,21.5]\n"
              "  time 1 a1 w2 7:0 rise0 set0 diff0\n"
              "  time 2 a1 w3 0:0 rise0 set1 diff-30\n");
}

TEST(ExchangeReaders, NoScheduleGivesOnePlaceholderWithTheSunTimes)
{
    // With no schedule, the reader adds one placeholder: nr 0, type -1, hour and minute -1, add
    // and delete flags off. Its sun times come from the extra arguments 645 and 2010.
    const auto r = parseschedulersXML(schedulesDoc(QStringLiteral("<sun/>")), 645, 2010);
    ASSERT_TRUE(r.complete);
    EXPECT_EQ(dump(r.schedules),
              "0||-1|1|-1|0|0-0|0/0/0 w0|-1:-1|s0 c0|0 0 0 0 0||sun1 wn1 645/2010 add0 del0 "
              "hid0\n");
}

TEST(ExchangeReaders, PartsSimulationAndAlertLog)
{
    // Parts are grouped like scene details: the -5 entry goes under a kScripts group placed after
    // the plain parts, and options is read (2 for Wall).
    const auto parts = parsePartsXML(
        QStringLiteral("<scheduleactions><action><id>23</id><name>Romantic</name><type>-1</type>"
                       "</action><action><id>14</id><name>Wall</name><type>1</type>"
                       "<options>2</options></action><action><id>2</id><name>Boil</name>"
                       "<type>-5</type></action></scheduleactions>"),
        kScripts);
    ASSERT_TRUE(parts.complete);
    EXPECT_EQ(dump(parts.parts), "23||Romantic|||-1|0|0|0|0|0|0||0..0|0..0|-|-|-|-|^\n"
                                 "14||Wall|||1|0|0|0|0|0|2||0..0|0..0|-|-|-|-|^\n"
                                 "0||Scripts|||1|0|0|0|0|0|0||0..0|0..0|cmd|-|-|-|^\n"
                                 "  2||Boil|||-5|0|0|0|0|0|0||0..0|0..0|-|-|-|-|^\n");

    // Reads status, the readonly marker and each id under ids; each entry carries only its id.
    const auto sim = parseSimulationXML(
        QStringLiteral("<simulation><status>2</status><readonly/><ids><id>4</id><id>9</id></ids>"
                       "</simulation>"));
    ASSERT_TRUE(sim.complete);
    EXPECT_TRUE(sim.ok);
    EXPECT_TRUE(sim.readOnly);
    EXPECT_EQ(sim.status, 2);
    ASSERT_EQ(sim.entries.size(), 2u);
    EXPECT_EQ(sim.entries[1]->id, 9);
    // A plain-text refusal gives ok false and no entries.
    const auto denied = parseSimulationXML(QStringLiteral("NO ACCESS to simulation"));
    EXPECT_FALSE(denied.ok);
    EXPECT_TRUE(denied.entries.empty());

    // Entities in a message are decoded, and an alert without the other fields gets empty texts
    // and zero numbers.
    const auto log = parseAlertLogXML(
        QStringLiteral("<alerts><alert><message>Door &amp; gate</message><when>12:01</when>"
                       "<snapac>ab</snapac><snapshot>7</snapshot><snapdevice>2</snapdevice>"
                       "</alert><alert><message>Smoke</message></alert></alerts>"));
    ASSERT_TRUE(log.complete);
    ASSERT_EQ(log.alerts.size(), 2u);
    // AlertLogItem is built in brace order: snapac, message, when, snapshot, snapdevice.
    EXPECT_EQ(*log.alerts[0], (AlertLogItem{QStringLiteral("ab"), QStringLiteral("Door & gate"),
                                            QStringLiteral("12:01"), 7, 2}));
    EXPECT_EQ(*log.alerts[1], (AlertLogItem{{}, QStringLiteral("Smoke"), {}, 0, 0}));
}

// --- Writers ---------------------------------------------------------------

std::unique_ptr<SceneListItem> component(int id, const QString &name, int type, int i, double f,
                                         int r = 0, int g = 0, int b = 0)
{
    // Builds a plain component for the writers; r, g and b default to 0.
    auto e = std::make_unique<SceneListItem>();
    e->id = id;
    e->name = name;
    e->rtype = type;
    e->setIval(i);
    e->setFval(f);
    e->setRval(r);
    e->setGval(g);
    e->setBval(b);
    return e;
}

// Builds a command entry whose command text is the bare cid. Type 2 stores the value as an
// integer, 3 as a decimal and any other type as text, which the writer adds after a comma.
std::unique_ptr<SceneListItem> command(const QString &cid, int type, const QString &value)
{
    auto e = std::make_unique<SceneListItem>();
    e->iscommand = true;
    e->cid = cid;
    e->setCommand(cid);
    e->rtype = type;
    if (type == 2)
        e->setIval(value.toInt());
    else if (type == 3)
        e->setFval(value.toDouble());
    else
        e->setSval(value);
    return e;
}

TEST(ExchangeWriters, SceneDocumentPreviewLinesAndTheirRoundTrip)
{
    // Components and commands are interleaved here, yet the writer emits all commands first.
    SceneItems entries;
    entries.push_back(component(4, QStringLiteral("Spots"), 1, 40, 12.5));
    entries.push_back(command(QStringLiteral("vol"), 2, QStringLiteral("12")));
    entries.push_back(component(38, QStringLiteral("Wall <A&B>"), 5, 0, 0, 255, 128, 0));
    entries.push_back(command(QStringLiteral("bal"), 3, QStringLiteral("0.25")));
    entries.push_back(command(QStringLiteral("src"), 5, QStringLiteral("Radio \"1\"")));
    const QString doc = writeSceneDocument(23, pointers(entries));
    // count is the number of components (2) and ccount the number of commands (3). Commands come
    // first in their given order as cid,value with quotes escaped, then each component with all
    // seven values, one element per line.
    EXPECT_EQ(doc.toStdString(), "<scene>\n<id>23</id>\n<count>2</count>\n<ccount>3</ccount>\n"
                                 "<components>\n"
                                 "<command>vol,12</command>\n"
                                 "<command>bal,0.25</command>\n"
                                 "<command>src,Radio &quot;1&quot;</command>\n"
                                 "<component>\n<id>4</id>\n<name>Spots</name>\n<type>1</type>\n"
                                 "<ivalue>40</ivalue>\n<fvalue>12.5</fvalue>\n<rvalue>0</rvalue>\n"
                                 "<gvalue>0</gvalue>\n<bvalue>0</bvalue>\n</component>\n"
                                 "<component>\n<id>38</id>\n<name>Wall &lt;A&amp;B&gt;</name>\n"
                                 "<type>5</type>\n<ivalue>0</ivalue>\n<fvalue>0</fvalue>\n"
                                 "<rvalue>255</rvalue>\n<gvalue>128</gvalue>\n<bvalue>0</bvalue>\n"
                                 "</component>\n</components>\n</scene>\n");

    // Read back as the device reads it, then written again: same records, same bytes.
    const auto back = parseSceneDocument(doc);
    ASSERT_TRUE(back.complete) << back.error.toStdString();
    EXPECT_EQ(back.sceneId, 23);
    // Rewriting what was read gives the same bytes. The read entries follow document order, so
    // index 0 is the first command and index 4 the second component.
    EXPECT_EQ(writeSceneDocument(23, pointers(back.entries)), doc);
    EXPECT_EQ(back.entries[4]->name, QStringLiteral("Wall <A&B>"));
    EXPECT_EQ(back.entries[0]->command(), QStringLiteral("vol,12"));

    // A component's preview line holds its id, its type and the five values. A command's line has
    // a fixed 0 -10 prefix, five zeros and the cid,value text. Script type -6 gives no line.
    EXPECT_EQ(previewLine(*entries[0]), QStringLiteral("4 1 40 12.5 0 0 0\n"));
    EXPECT_EQ(previewLine(*entries[2]), QStringLiteral("38 5 0 0 255 128 0\n"));
    EXPECT_EQ(previewLine(*entries[1]), QStringLiteral("0 -10 0 0 0 0 0 vol,12\n"));
    EXPECT_EQ(previewLine(*component(2, QStringLiteral("Script"), -6, 0, 0)), QString());
}

TEST(ExchangeWriters, LineBreaksAreDroppedFromPreviewLinesAndKeptAsReferencesInDocuments)
{
    auto typed = command(QStringLiteral("msg"), 4, QStringLiteral("two\r\nlines\n"));
    // CR and LF are removed from preview lines, joining two and lines.
    EXPECT_EQ(previewLine(*typed), QStringLiteral("0 -10 0 0 0 0 0 msg,twolines\n"));

    SceneItems entries;
    entries.push_back(component(4, QStringLiteral("Line\r\none"), 1, 1, 0));
    entries.push_back(std::move(typed));
    const QString doc = writeSceneDocument(1, pointers(entries));
    // Documents keep line breaks as the references &#13; and &#10;, so no raw break enters an
    // element.
    EXPECT_TRUE(doc.contains(QStringLiteral("<name>Line&#13;&#10;one</name>\n")));
    EXPECT_TRUE(doc.contains(QStringLiteral("<command>msg,two&#13;&#10;lines&#10;</command>\n")));
    // Every element stays on its own line.
    EXPECT_EQ(doc.count(QLatin1Char('\n')), 18);
    const auto back = parseSceneDocument(doc);
    ASSERT_TRUE(back.complete);
    // Reading back turns the references into real CR and LF again.
    EXPECT_EQ(back.entries[0]->command(), QStringLiteral("msg,two\r\nlines\n"));
    EXPECT_EQ(back.entries[1]->name, QStringLiteral("Line\r\none"));
}

TEST(ExchangeWriters, ScheduleDocumentsByteForByte)
{
    // Covers the writer's conversions. componentID -7 is split into -5 with rvalue 2. With
    // sunOffsetMinutes -30, minute 128 is written as 98, 30 lower, while hour 254, wday 62,
    // sceneID 2 and fvalue 0.1 pass through.
    SchedulerListItem s;
    s.nr = 5;
    s.name = QStringLiteral("Evening \"dim\" & <off>");
    s.enabled = 1;
    s.year = 2020; // before the current year: every year
    s.month = 3;
    s.wday = 62;
    s.hour = 254;
    s.minute = 128;
    s.componentID = -7;
    s.sceneID = 2;
    s.fvalue = 0.1;
    ScheduleWriteOptions o;
    o.currentYear = 2025;
    o.sunOffsetMinutes = -30;
    // The document also carries type, enabledFrom and enabledTo, all 0 here, and escapes the name.
    // Unlike the delete document, it ends without a newline.
    EXPECT_EQ(writeScheduleDocument(s, o).toStdString(),
              "<schedule>\n<nr>5</nr>\n<type>0</type>\n"
              "<name>Evening &quot;dim&quot; &amp; &lt;off&gt;</name>\n<enabled>1</enabled>\n"
              "<enabledComponent>-1</enabledComponent>\n"
              "<enabledComponentOptions>0</enabledComponentOptions>\n"
              "<enabledFrom>0</enabledFrom>\n<enabledTo>0</enabledTo>\n<year>0</year>\n"
              "<month>3</month>\n<day>0</day>\n<wday>62</wday>\n<hour>254</hour>\n"
              "<minute>98</minute>\n<sceneID>2</sceneID>\n<componentID>-5</componentID>\n"
              "<ivalue>0</ivalue>\n<fvalue>0.1</fvalue>\n<rvalue>2</rvalue>\n"
              "<gvalue>0</gvalue>\n<bvalue>0</bvalue>\n<command></command>\n</schedule>");

    // Every hour and minute, a command target, disabled through component 0.
    SchedulerListItem c;
    // enabledComponent 0 is written as enabled 0 with enabledComponent -1. The future year 2031 is
    // kept, the unset hour and minute are written as 255, and the command is the linked item's cid
    // plus commandval.
    c.nr = 1;
    c.name = QStringLiteral("Cmd");
    c.enabledComponent = 0;
    c.year = 2031;
    c.componentID = -10;
    SceneListItem heat;
    heat.cid = QStringLiteral("heat");
    // sceneItem points at the local heat, which must outlive the write below.
    c.sceneItem = &heat;
    c.commandval = QStringLiteral("21.5");
    EXPECT_EQ(writeScheduleDocument(c, o).toStdString(),
              "<schedule>\n<nr>1</nr>\n<type>0</type>\n<name>Cmd</name>\n<enabled>0</enabled>\n"
              "<enabledComponent>-1</enabledComponent>\n"
              "<enabledComponentOptions>0</enabledComponentOptions>\n"
              "<enabledFrom>0</enabledFrom>\n<enabledTo>0</enabledTo>\n<year>2031</year>\n"
              "<month>0</month>\n<day>0</day>\n<wday>0</wday>\n<hour>255</hour>\n"
              "<minute>255</minute>\n<sceneID>0</sceneID>\n<componentID>-10</componentID>\n"
              "<ivalue>0</ivalue>\n<fvalue>0</fvalue>\n<rvalue>0</rvalue>\n"
              "<gvalue>0</gvalue>\n<bvalue>0</bvalue>\n<command>heat,21.5</command>\n"
              "</schedule>");

    // A delete request holds only nr and an empty delete element, followed by a newline.
    EXPECT_EQ(writeScheduleDeleteDocument(7).toStdString(),
              "<schedule>\n<nr>7</nr>\n<delete></delete>\n</schedule>\n");

    SceneItems sim;
    sim.push_back(component(4, {}, -1, 0, 0));
    sim.push_back(component(9, {}, -1, 0, 0));
    // The declaration is written with backslash-escaped quotes, followed by one id element per
    // entry.
    const QString simDoc = writeSimulationDocument(pointers(sim));
    EXPECT_EQ(simDoc.toStdString(),
              "<?xml version=\\\"1.0\\\" encoding=\\\"UTF-8\\\"?>\n<ids>\n<id>4</id>\n<id>9</id>\n"
              "</ids>\n");
    // The device's own declaration form is not XML; the list after it reads back.
    const auto back = parseSimulationXML(simDoc.mid(simDoc.indexOf(QLatin1Char('\n')) + 1));
    ASSERT_TRUE(back.complete);
    ASSERT_EQ(back.entries.size(), 2u);
    EXPECT_EQ(back.entries[0]->id, 4);
    EXPECT_EQ(back.entries[1]->id, 9);
}

TEST(ExchangeWriters, WeekSchedulerRoundTripsThroughTheScheduleReader)
{
    // A device week schedule with two actions and three times, two of them sun-relative with
    // offsets, is read, written and read again.
    const QString device = schedulesDoc(
        QStringLiteral("<sun/><schedule><nr>6</nr><name>Week &amp; end</name><type>2</type>"
                       "<enabled>1</enabled><enabledComponent>12</enabledComponent>"
                       "<enabledComponentOptions>1</enabledComponentOptions>"
                       "<year>0</year><month>0</month><day>0</day><wday>127</wday><hour>255</hour>"
                       "<minute>255</minute><sceneID>0</sceneID><componentID>14</componentID>"
                       "<ivalue>1</ivalue><fvalue>2.75</fvalue><rvalue>0</rvalue><gvalue>0</gvalue>"
                       "<bvalue>0</bvalue><command></command>"
                       "<actions><action><nr>1</nr><id>71</id><name>Warm</name><color>blue</color>"
                       "<sceneID>0</sceneID><componentID>-10</componentID><ivalue>0</ivalue>"
                       "<fvalue>21.5</fvalue><rvalue>0</rvalue><gvalue>0</gvalue><bvalue>0</bvalue>"
                       "<command>heat,21.5</command></action>"
                       "<action><nr>2</nr><id>72</id><name>Off</name><color>red</color>"
                       "<sceneID>0</sceneID><componentID>14</componentID><ivalue>0</ivalue>"
                       "<fvalue>0</fvalue><rvalue>0</rvalue><gvalue>0</gvalue><bvalue>0</bvalue>"
                       "<command></command></action></actions>"
                       "<times><time><sdid>1</sdid><action>1</action><wday>2</wday><hour>7</hour>"
                       "<min>5</min></time><time><sdid>2</sdid><action>2</action><wday>3</wday>"
                       "<hour>19</hour><min>4</min><sunset/><diffmin>-30</diffmin></time>"
                       "<time><sdid>3</sdid><action>2</action><wday>4</wday><hour>6</hour>"
                       "<min>10</min><sunrise/><diffmin>15</diffmin></time></times>"
                       "</schedule>"));
    const auto first = parseschedulersXML(device);
    ASSERT_TRUE(first.complete) << first.error.toStdString();
    ASSERT_EQ(first.schedules.size(), 1u);
    ScheduleWriteOptions o;
    o.currentYear = 2025;
    const QString written = writeScheduleDocument(*first.schedules[0], o);
    // A written time keeps its hour and minute next to the sunset flag, and the flag is written as
    // an empty element pair.
    EXPECT_TRUE(written.contains(QStringLiteral(
        "<time>\n<sdid>2</sdid>\n<action>2</action>\n<wday>3</wday>\n<hour>19</hour>\n"
        "<min>4</min>\n<sunset></sunset>\n<diffmin>-30</diffmin>\n</time>\n")));
    EXPECT_TRUE(written.contains(QStringLiteral("<command>heat,21.5</command>\n</action>\n")));
    // The output is wrapped in a new document with sun on, like the first, so the two dumps
    // compare field by field.
    const auto second = parseschedulersXML(schedulesDoc(QStringLiteral("<sun/>") + written));
    ASSERT_TRUE(second.complete) << second.error.toStdString();
    EXPECT_EQ(dump(second.schedules), dump(first.schedules));
    // Writing the re-read schedule repeats the first output byte for byte.
    EXPECT_EQ(writeScheduleDocument(*second.schedules[0], o), written);
}

// --- Unknown commands are kept ---------------------------------------------

TEST(ExchangeKeeping, CommandsTheTreeDoesNotKnowAreWrittenBackUnchangedInPlace)
{
    // The tree has one group holding vol with MAX 50, plus a top-level go; the scene holds
    // commands that match it and ones that do not.
    const auto tree = parseCommandsXML(QStringLiteral(
        "<COMMANDS><COMMAND><CID>g</CID><DESC>Audio</DESC><TYPE>1</TYPE><COMMANDS>"
        "<COMMAND><CID>vol</CID><DESC>Volume</DESC><TYPE>2</TYPE><MIN>0</MIN><MAX>50</MAX>"
        "</COMMAND></COMMANDS></COMMAND>"
        "<COMMAND><CID>go</CID><DESC>Go</DESC><TYPE>0</TYPE></COMMAND></COMMANDS>"));
    ASSERT_TRUE(tree.complete);
    const auto scene = parseSceneXML(
        QStringLiteral("<scenedetail><id>9</id><components>"
                       "<command>old,x &amp; &lt;y&gt;</command>"
                       "<command>vol,12</command>"
                       "<command>,7</command>"
                       "<command>go</command>"
                       "<command>gone</command>"
                       "<component><id>4</id><name>Lamp</name><type>0</type><enabled>1</enabled>"
                       "<ivalue>1</ivalue></component>"
                       "</components></scenedetail>"),
        kScripts);
    ASSERT_TRUE(scene.complete);
    resolveSceneCommands(pointers(scene.inScene), pointers(tree.commands));
    std::vector<bool> hidden;
    for (const auto &e : scene.inScene)
        hidden.push_back(e->hidden);
    // vol and go stay visible. old, the empty cid in ",7" and gone are hidden, and the Lamp
    // component is not hidden.
    EXPECT_EQ(hidden, (std::vector<bool>{true, false, true, false, true, false}));
    const SceneListItem &vol = *scene.inScene[1];
    // The matched command is named after its group and its own description, keeps its value 12,
    // takes its limit 50 from the tree and is not marked changed.
    EXPECT_EQ(vol.name, QStringLiteral("Audio - Volume"));
    EXPECT_EQ(vol.ival(), 12);
    EXPECT_EQ(vol.ivalmax, 50);
    EXPECT_FALSE(vol.changed);
    // A hidden command gets no preview line.
    EXPECT_EQ(previewLine(*scene.inScene[0]), QString());

    // Hidden commands are still written, in their original place with their original text and
    // escapes, and ccount counts all five.
    EXPECT_EQ(writeSceneDocument(9, pointers(scene.inScene)).toStdString(),
              "<scene>\n<id>9</id>\n<count>1</count>\n<ccount>5</ccount>\n<components>\n"
              "<command>old,x &amp; &lt;y&gt;</command>\n"
              "<command>vol,12</command>\n"
              "<command>,7</command>\n"
              "<command>go</command>\n"
              "<command>gone</command>\n"
              "<component>\n<id>4</id>\n<name>Lamp</name>\n<type>0</type>\n<ivalue>1</ivalue>\n"
              "<fvalue>0</fvalue>\n<rvalue>0</rvalue>\n<gvalue>0</gvalue>\n<bvalue>0</bvalue>\n"
              "</component>\n</components>\n</scene>\n");

    // A schedule acting on an unknown command keeps it too.
    const auto schedules = parseschedulersXML(schedulesDoc(standardSchedule(
        8, QStringLiteral("Old"), QString(), -10, 0, QStringLiteral("old,a&amp;b"))));
    ASSERT_TRUE(schedules.complete);
    ScheduleWriteOptions o;
    o.currentYear = 2025;
    EXPECT_TRUE(writeScheduleDocument(*schedules.schedules[0], o)
                    .contains(QStringLiteral("\n<componentID>-10</componentID>\n")));
    EXPECT_TRUE(writeScheduleDocument(*schedules.schedules[0], o)
                    .contains(QStringLiteral("\n<command>old,a&amp;b</command>\n")));
}

// --- Bad input ---------------------------------------------------------------

struct BadCase
{
    const char *what;
    QString doc;
    bool complete;
    std::vector<int> ids; // ids of the scenes read
    const char *error;    // part of the message
};

TEST(ExchangeBadInput, ReadersKeepWhatTheyReadCompletelyAndSayWhy)
{
    // Two good records, reused to show which ones survive each fault.
    const QString a = QStringLiteral("<scene><id>1</id><name>A</name></scene>");
    const QString b = QStringLiteral("<scene><id>2</id><name>B</name></scene>");
    // 70 wrappers put b deeper than the nesting limit, which the expected message gives as 64.
    const QString deep =
        QStringLiteral("<x>").repeated(70) + b + QStringLiteral("</x>").repeated(70);
    // 1 << 20 is 1048576 characters, far past the 4096 limit in the expected message.
    const QString hugeName = QStringLiteral("n").repeated(1 << 20);
    // The cases are: a whole document; cuts inside and after a finished record; a syntax error and
    // an undeclared entity; too-deep nesting; unknown elements and attributes, which are skipped;
    // an id too large for an int and one that is not a number; a scene with no id; a too-long
    // name; and no input. Where a good record follows a bad one, the expected ids show reading
    // stopped at the bad record.
    const std::vector<BadCase> cases = {
        {"whole",
         QStringLiteral("<scenes>") + a + b + QStringLiteral("</scenes>"),
         true,
         {1, 2},
         ""},
        {"truncated",
         QStringLiteral("<scenes>") + a + QStringLiteral("<scene><id>2</id><na"),
         false,
         {1},
         "cut short"},
        {"truncated after the record",
         QStringLiteral("<scenes>") + a + b,
         false,
         {1, 2},
         "cut short"},
        {"not well-formed",
         QStringLiteral("<scenes>") + a + QStringLiteral("<scene><id>2</i>"),
         false,
         {1},
         "not well-formed"},
        {"undeclared entity",
         QStringLiteral("<scenes>") + a +
             QStringLiteral("<scene><id>2</id><name>&nbsp;</name></scene>"),
         false,
         {1},
         "not well-formed"},
        {"deep nesting",
         QStringLiteral("<scenes>") + a + deep + QStringLiteral("</scenes>"),
         false,
         {1},
         "nested deeper than 64"},
        {"unknown elements",
         QStringLiteral("<scenes><weird a=\"1\"><deeper/></weird>") + a +
             QStringLiteral("<scene><id>2</id><name>B</name><colour>red</colour></scene></scenes>"),
         true,
         {1, 2},
         ""},
        {"huge number",
         QStringLiteral("<scenes>") + a +
             QStringLiteral("<scene><id>99999999999</id><name>B</name></scene>") + b +
             QStringLiteral("</scenes>"),
         false,
         {1},
         "<id> is not an integer"},
        {"not a number",
         QStringLiteral("<scenes>") + a +
             QStringLiteral("<scene><id>two</id><name>B</name></scene></scenes>"),
         false,
         {1},
         "<id> is not an integer"},
        {"missing child",
         QStringLiteral("<scenes>") + a + QStringLiteral("<scene><name>B</name></scene></scenes>"),
         false,
         {1},
         "<scene> without <id>"},
        {"1 MB name",
         QStringLiteral("<scenes>") + a + QStringLiteral("<scene><id>2</id><name>") + hugeName +
             QStringLiteral("</name></scene>") + b + QStringLiteral("</scenes>"),
         false,
         {1},
         "longer than 4096"},
        {"empty", QString(), false, {}, "cut short"},
    };
    // For each case the kept ids must match. A complete read must have no error, and an incomplete
    // one an error containing the expected phrase.
    for (const BadCase &c : cases) {
        SCOPED_TRACE(c.what);
        const auto r = parseScenesXML(c.doc);
        EXPECT_EQ(r.complete, c.complete);
        std::vector<int> ids;
        for (const auto &s : r.scenes)
            ids.push_back(s->id);
        EXPECT_EQ(ids, c.ids);
        if (c.complete)
            EXPECT_TRUE(r.error.isEmpty()) << r.error.toStdString();
        else
            EXPECT_TRUE(r.error.contains(QLatin1String(c.error))) << r.error.toStdString();
    }
}

TEST(ExchangeBadInput, EveryReaderStopsAtAnIncompleteRecord)
{
    // A schedule without an always-present child, after a good one.
    const auto s = parseschedulersXML(
        schedulesDoc(standardSchedule(3, QStringLiteral("Good")) +
                     standardSchedule(4, QStringLiteral("Bad"))
                         .replace(QStringLiteral("<wday>30</wday>"), QString())));
    EXPECT_FALSE(s.complete);
    EXPECT_TRUE(s.error.contains(QStringLiteral("<schedule> without <wday>")));
    EXPECT_EQ(dump(s.schedules).substr(0, 7), "3|Good|");
    EXPECT_EQ(s.schedules.size(), 1u); // no placeholder for a document that was not read

    // A command cut inside its sub-commands is dropped with them.
    const auto c = parseCommandsXML(
        QStringLiteral("<COMMANDS><COMMAND><CID>a</CID></COMMAND><COMMAND><CID>b</CID><COMMANDS>"
                       "<COMMAND><CID>b1</CID></COMMAND>"));
    // The finished command a is kept; b is cut inside its sub-commands and is dropped together
    // with b1.
    EXPECT_FALSE(c.complete);
    ASSERT_EQ(c.commands.size(), 1u);
    EXPECT_EQ(c.commands[0]->cid, QStringLiteral("a"));

    // The ivalue 9x is not an integer, so the second component is dropped and reading stops; the
    // scene id read before it is kept.
    const auto d = parseSceneXML(
        QStringLiteral("<scenedetail><id>5</id><components><component><id>1</id><type>0</type>"
                       "<enabled>1</enabled></component><component><id>2</id><ivalue>9x</ivalue>"
                       "<enabled>1</enabled></component></components></scenedetail>"),
        kScripts);
    EXPECT_FALSE(d.complete);
    EXPECT_EQ(d.sceneId, 5);
    ASSERT_EQ(d.inScene.size(), 1u);
    EXPECT_EQ(d.inScene[0]->id, 1);

    // 4000000000 does not fit in an int, so only the first id is kept.
    const auto sim = parseSimulationXML(QStringLiteral("<ids><id>4</id><id>4000000000</id>"));
    EXPECT_FALSE(sim.complete);
    EXPECT_EQ(sim.entries.size(), 1u);

    // The second alert is cut inside its message and is not kept.
    const auto log = parseAlertLogXML(
        QStringLiteral("<alerts><alert><message>One</message></alert><alert><message>Tw"));
    EXPECT_FALSE(log.complete);
    ASSERT_EQ(log.alerts.size(), 1u);

    // An unreadable decimal is 0 and does not stop the reader.
    const auto f = parseSceneXML(
        QStringLiteral("<components><component><id>1</id><fvalue>1e999</fvalue><enabled>1</enabled>"
                       "</component></components>"),
        kScripts);
    EXPECT_TRUE(f.complete);
    // 1e999 is out of range for a double; it is stored as 0.0 and the entry still lands in the
    // scene.
    EXPECT_EQ(f.inScene[0]->fval(), 0.0);
}

// The fuzz targets' bodies on random and mangled bytes: no reader may crash,
// and a complete result never carries an error.
TEST(ExchangeBadInput, ReadersSurviveRandomBytes)
{
    // A seed that mixes elements from every reader's vocabulary, so edits reach each reader's
    // record handling.
    const QString seed = QStringLiteral("<scenes><scene><id>1</id><name>A</name></scene>"
                                        "<COMMANDS><COMMAND><CID>x</CID><COMMANDS><COMMAND/>"
                                        "</COMMANDS></COMMAND></COMMANDS><schedule><nr>1</nr>"
                                        "</schedule><alert/><id>3</id></scenes>");
    // The fixed seed 42 makes the 2000 rounds the same on every run.
    QRandomGenerator rng(42);
    for (int round = 0; round < 2000; ++round) {
        QString doc = seed;
        // One to six edits per round, each at a random position, the end included.
        const int edits = 1 + int(rng.bounded(6));
        for (int i = 0; i < edits; ++i) {
            const int at = int(rng.bounded(int(doc.size()) + 1));
            switch (rng.bounded(3)) {
            case 0:
                // Inserts one character with code 0 to 127, control characters included.
                doc.insert(at, QChar(ushort(rng.bounded(128))));
                break;
            case 1:
                // Removes up to seven characters; a range past the end is clipped.
                doc.remove(at, int(rng.bounded(8)));
                break;
            default:
                // Drops everything from the position on, which makes cut-off documents.
                doc.truncate(at);
            }
        }
        // The same edited text goes to all eight readers, each held to complete exactly when error
        // is empty.
        auto check = [](const auto &r) { EXPECT_EQ(r.complete, r.error.isEmpty()); };
        check(parseScenesXML(doc));
        check(parseSceneXML(doc, kScripts));
        check(parseCommandsXML(doc));
        check(parseschedulersXML(doc));
        check(parsePartsXML(doc, kScripts));
        check(parseSimulationXML(doc));
        check(parseAlertLogXML(doc));
        check(parseSceneDocument(doc));
    }
}

} // namespace
