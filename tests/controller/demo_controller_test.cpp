// The demo simulator behind the controller: commands, pushes, value answers,
// scene/schedule/command documents, saves and chart statistics.
#include "demo_controller.h"
#include "languages.h"
#include "quib.h"
#include "request.h"
#include "settings_file.h"
#include "sinks.h"

#include <gtest/gtest.h>

#include <QDateTime>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <QDeadlineTimer>
#include <QEventLoop>
#include <QLocale>
#include <QMap>
#include <QTcpServer>
#include <QTimer>
#include <QXmlStreamReader>
#include <cstdlib>

#include <functional>
#include <memory>

namespace {

// Polls the predicate, and between checks runs a fresh event loop for about 2 ms so that queued
// timers and posted events get delivered. On timeout it checks once more, so a condition that
// became true during the last slice still counts. It returns true as soon as done() holds.
bool waitFor(const std::function<bool()> &done, int ms = 5000)
{
    QDeadlineTimer deadline(ms);
    while (!done()) {
        if (deadline.hasExpired())
            return done();
        // A new loop each round, quit by its own single-shot timer, so exec() never blocks much
        // longer than 2 ms even when nothing else is queued.
        QEventLoop loop;
        QTimer::singleShot(2, &loop, &QEventLoop::quit);
        loop.exec();
    }
    return true;
}

// Runs the event loop for a while (lets stray timers fire, asserts nothing).
void spin(int ms)
{
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

// Records each cell callback as "group|eis|value|tag", so a test can compare the whole call
// sequence with one QStringList. For example, an answer for group 65 with an empty eis reads
// "65||21.3|0".
class RecordingCell : public QObject, public IkavroCellSink
{
public:
    QStringList seen;
    void setValue(const QString &group, const QString &eis, const QString &value, int tag) override
    {
        seen << QStringLiteral("%1|%2|%3|%4").arg(group, eis, value).arg(tag);
    }
};

// Records status-string callbacks as "group|value|tag". An empty value still leaves a line such as
// "0||0".
class RecordingPage : public QObject, public IkavroStatusStringSink
{
public:
    QStringList seen;
    void processStatusString(const QString &group, const QString &value, int tag) override
    {
        seen << QStringLiteral("%1|%2|%3").arg(group, value).arg(tag);
    }
};

// Records plain value callbacks as "value|tag". The tests use it to show that this kind of sink is
// never answered.
class RecordingComponent : public QObject, public IkavroValueSink
{
public:
    QStringList seen;
    void setValue(const QString &value, int tag) override
    {
        seen << QStringLiteral("%1|%2").arg(value).arg(tag);
    }
};

// Element texts of a well-formed document, by element name, in document order.
struct Parsed
{
    // True only when the reader reached the end without an error and saw at least one element, so
    // an empty or broken text parses as not ok.
    bool ok = false;
    // Name of the first start element met, which is the document's root.
    QString root;
    // Text is filed when an element closes. An element's own entry therefore comes after the
    // entries of elements nested inside it, while leaf elements keep document order.
    QMap<QString, QStringList> text;
    // Number of start tags seen per element name. An element that never appears is read as 0
    // through QMap's default value.
    QMap<QString, int> count;
};

// Keeps a stack of open element names and a parallel stack of text being collected. Character data
// is appended to the innermost open element only, and a closing tag pops both stacks and files the
// text under that name. A parent therefore holds only the whitespace directly inside it, not its
// children's text.
Parsed parse(const QString &xml)
{
    Parsed p;
    QXmlStreamReader r(xml);
    QStringList open;
    QStringList pending;
    while (!r.atEnd()) {
        r.readNext();
        if (r.isStartElement()) {
            const QString name = r.name().toString();
            if (p.root.isEmpty())
                p.root = name;
            ++p.count[name];
            open << name;
            pending << QString();
        } else if (r.isCharacters() && !pending.isEmpty()) {
            // The emptiness guard drops character data met while no element is open.
            pending.last() += r.text().toString();
        } else if (r.isEndElement()) {
            p.text[open.takeLast()] << pending.takeLast();
        }
    }
    // An empty or unparsable answer, such as the empty text waitForDocument returns on timeout,
    // makes ok false, so ASSERT_TRUE(p.ok) stops the test.
    p.ok = !r.hasError() && !p.root.isEmpty();
    return p;
}

// One answer captured from onDocument: the kind number the controller passed and the request's
// result string at that moment.
struct Document
{
    int kind;
    QString text;
};

class DemoTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // English is loaded and made current before anything is built, because the tests compare
        // names such as "Alarm clock" and "Living - Television" literally.
        kavro::loadLanguage(QStringLiteral("en"));
        kavro::setCurrentLanguage(QStringLiteral("en"));
        quib = std::make_unique<TQuib>();
        demo = new TDemoController(quib.get());
        // Fixes "today" before any request runs, so the statistics' midnight and time offsets can
        // be computed exactly in the chart test.
        demo->today = [] { return QDate(2024, 3, 10); };
        // Selects the first demo home. The scene table changes this per case, because scene calls
        // answer differently from one demo number to the next.
        quib->demo = 1;
        // The wall clock pushes on its own timer, whenever a minute is over:
        // its pushes are kept apart.
        quib->onStatusText = [this](const QString &s) {
            (s.startsWith(QLatin1String("S 89 ")) ? clockPushes : pushes) << s;
        };
        // The request's result string is captured right away into a Document, so tests can wait
        // for answers by kind even when several are outstanding.
        quib->onDocument = [this](int kind, TkavroRequest *r) {
            documents.append({kind, r->requestResultString});
        };
    }
    // Destroying quib also destroys the controller parented to it, which stops its timers before
    // the next test builds a new pair.
    void TearDown() override { quib.reset(); }

    // Pushes arrive in order; a last command to the kitchen spots marks the
    // end of whatever the commands before it pushed.
    QStringList pushesUntilMarker()
    {
        // The static counter makes every marker value unique across the whole test run: the first
        // call sends 1001, the next 1002, and so on. A marker left over from an earlier call can
        // therefore never match the one awaited now.
        static int marker = 0;
        const QString value = QString::number(1000 + ++marker);
        // The marker goes in last. Pushes arrive in command order, so once its line appears, every
        // earlier command has already pushed.
        quib->setValueForGroup(QStringLiteral("0/0/8"), QStringLiteral("5.001"), value, nullptr);
        // The marker is sent through 5.001 to group 0/0/8, so its push reads for example "S 1 F
        // 1001\n", with the trailing newline every push carries.
        const QString last = QStringLiteral("S 1 F ") + value + QLatin1Char('\n');
        EXPECT_TRUE(waitFor([&] { return !pushes.isEmpty() && pushes.last() == last; }));
        QStringList lines;
        // k + 1 < size leaves out the marker line itself, and chopped(1) strips each line's
        // newline so cases can list bare lines. If the marker never came, this returns all but the
        // last push and the EXPECT above reports the timeout.
        for (qsizetype k = 0; k + 1 < pushes.size(); ++k)
            lines << pushes[k].chopped(1);
        // Clearing here makes the next call see only pushes made after this marker.
        pushes.clear();
        return lines;
    }

    // Takes the first captured answer of the given kind out of the list, so a second wait for the
    // same kind gets the next answer rather than the same one again.
    Document waitForDocument(int kind)
    {
        EXPECT_TRUE(waitFor([&] {
            for (const Document &d : documents)
                if (d.kind == kind)
                    return true;
            return false;
        }));
        for (qsizetype k = 0; k < documents.size(); ++k)
            if (documents[k].kind == kind)
                return documents.takeAt(k);
        // Reached only after a timeout. The empty text makes parse report ok false.
        return {kind, QString()};
    }

    std::unique_ptr<TQuib> quib;
    // Deleted by quib's destructor in TearDown, never by the fixture itself.
    TDemoController *demo = nullptr; // a child of quib
    // Every non-clock status push in arrival order, each ending with '\n'. pushesUntilMarker
    // clears it.
    QStringList pushes;
    // Clock pushes are kept here so that a minute rolling over mid-test cannot break the exact
    // push lists compared elsewhere.
    QStringList clockPushes;
    QList<Document> documents;
};

// The status lines one scene call is expected to push, in order. Three different table cases below
// share this list.
const char *const kRomantic[] = {"S 23 I 23", "S 4 F 40", "S 2 F 50", "S 68 F 30", "S 22 I 0"};

} // namespace

TEST_F(DemoTest, ACommandPushesItsStatusLineLater)
{
    RecordingCell cell;
    quib->setValueForGroup(QStringLiteral("1/3/12"), QStringLiteral("5.001"), QStringLiteral("30"),
                           &cell);
    // The push comes from the controller's timer, so nothing has arrived yet when setValueForGroup
    // returns.
    EXPECT_TRUE(pushes.isEmpty()); // not before the timer
    ASSERT_TRUE(waitFor([this] { return !pushes.isEmpty(); }));
    EXPECT_EQ(pushes, QStringList{QStringLiteral("S 68 F 30\n")});
    // The status value is stored as well as pushed. It reads "30" here, just as the command sent
    // it.
    EXPECT_EQ(demo->statusA[68].getValue(), QStringLiteral("30"));
    // The sink passed with the command gets no callback: the answer reaches the app only as a
    // status push.
    EXPECT_TRUE(cell.seen.isEmpty());
    pushes.clear();

    // 1.001 addresses an integer status, so the push below carries "I" where the float command
    // above carried "F".
    quib->setValueForGroup(QStringLiteral("1/3/30"), QStringLiteral("1.001"), QStringLiteral("1"),
                           nullptr);
    EXPECT_EQ(pushesUntilMarker(), QStringList{QStringLiteral("S 22 I 1")});
}

TEST_F(DemoTest, SpecialGroupsTable)
{
    // Each case gives a group, a value, the demo number to use, and the exact lines that must be
    // pushed before the marker. An empty list means the command pushes nothing at all.
    struct Case
    {
        const char *group;
        const char *value;
        int demoNr;
        QStringList lines;
    } cases[] = {
        {"4/0/3", "4", 1, {"S 78 I 4", "S 67 F 12.0"}},
        {"4/0/3", "1", 1, {"S 78 I 1", "S 67 F 21.0"}},
        {"4/0/3", "9", 1, {"S 78 I 9"}},
        {"4/0/2", "21.5", 1, {"S 67 F 21.5"}},
        {"4/0/8", "1", 1, {"S 4 F 50", "S 2 F 30", "S 1 F 30", "S 3 F 30", "S 78 I 1"}},
        {"4/0/6", "0", 1, {"S 14 F 0", "S 15 F 0", "S 16 F 0", "S 38 I 0"}},
        {"4/0/4",
         "1",
         2,
         {"S 2 F 0", "S 4 F 0", "S 5 F 0", "S 6 F 0", "S 7 F 0", "S 22 I 0", "S 41 I 0", "S 42 I 0",
          "S 43 I 0", "S 44 I 0", "S 45 I 0", "S 46 I 0", "S 68 F 0", "S 78 I 3"}},
        {"3/1/0", "23", 1, {std::begin(kRomantic), std::end(kRomantic)}},
        {"0/0/0", "23", 2, {std::begin(kRomantic), std::end(kRomantic)}},
        {"3/1/0", "20", 3, {std::begin(kRomantic), std::end(kRomantic)}},
        {"3/1/0", "20", 1, {"S 23 I 20"}}, // no such scene outside the third demo
        {"3/1/0", "10", 3, {"S 23 I 54", "S 14 F 70", "S 15 F 100", "S 38 I 1", "S 73 I 0"}},
        {"3/1/0", "77", 1, {"S 23 I 77", "S 4 F 20", "S 2 F 0", "S 68 F 15", "S 22 I 1"}},
        {"9/9/9", "1", 1, {}},
        {"2/1/0", "1", 1, {"S 73 I 1"}},
    };
    for (const Case &c : cases) {
        // Labels every failure with group, value and demo number, because many cases share the
        // same group.
        SCOPED_TRACE(
            QStringLiteral("%1 %2 demo %3").arg(c.group, c.value).arg(c.demoNr).toStdString());
        // Set before each command. For example, 3/1/0 with value 20 pushes the five romantic lines
        // in demo 3 but only "S 23 I 20" in demo 1.
        quib->demo = c.demoNr;
        quib->setValueForGroup(QLatin1String(c.group), QStringLiteral("5.001"),
                               QLatin1String(c.value), nullptr);
        EXPECT_EQ(pushesUntilMarker(), c.lines);
    }
    // Cases run in one fixture and their state carries over. Status 67 was set to 12.0, then 21.0,
    // then 21.5 by the 4/0/2 case, and no later case pushes it.
    EXPECT_EQ(demo->statusA[67].getValue(), QStringLiteral("21.5"));

    // All off: every light of the house and the mode "off".
    quib->setValueForGroup(QStringLiteral("4/0/7"), QStringLiteral("1.001"), QStringLiteral("1"),
                           nullptr);
    // The all-off command pushes one line per light plus the mode: 33 lines in all, with the mode
    // line "S 78 I 3" last.
    const QStringList allOff = pushesUntilMarker();
    EXPECT_EQ(allOff.size(), 33);
    EXPECT_EQ(allOff.last(), QStringLiteral("S 78 I 3"));
    EXPECT_TRUE(allOff.contains(QStringLiteral("S 71 I 0")));
}

TEST_F(DemoTest, TextThatIsNoIntegerLeavesAnIntegerStatusAlone)
{
    quib->setValueForGroup(QStringLiteral("1/3/30"), QStringLiteral("1.001"), QStringLiteral("1"),
                           nullptr);
    // Text such as "on" that cannot be read as an integer pushes nothing and leaves status 22
    // unchanged.
    quib->setValueForGroup(QStringLiteral("1/3/30"), QStringLiteral("1.001"), QStringLiteral("on"),
                           nullptr);
    // "1.5" is not an integer either, so only the first command's "S 22 I 1" shows up below.
    quib->setValueForGroup(QStringLiteral("1/3/30"), QStringLiteral("1.001"), QStringLiteral("1.5"),
                           nullptr);
    EXPECT_EQ(pushesUntilMarker(), QStringList{QStringLiteral("S 22 I 1")});
    EXPECT_EQ(demo->statusA[22].getValue(), QStringLiteral("1"));
    // A float status reads what it cannot as 0 and passes the text on.
    quib->setValueForGroup(QStringLiteral("1/3/2"), QStringLiteral("5.001"), QStringLiteral("12,5"),
                           nullptr);
    // The push passes the sent text on unchanged, comma included.
    EXPECT_EQ(pushesUntilMarker(), QStringList{QStringLiteral("S 4 F 12,5")});
    // The stored value, by contrast, reads "12.5".
    EXPECT_EQ(demo->statusA[4].getValue(), QStringLiteral("12.5"));
}

TEST_F(DemoTest, ValueRequestsAnswerCellsAndPhotoPagesAtOnce)
{
    // A German default locale is set while the requests run. The answers below still carry a dot
    // ("21.3"), so the values do not follow the default locale.
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    RecordingCell cell;
    RecordingPage page;
    RecordingComponent component;
    // Value requests are answered inside the call itself: the lists are checked below without any
    // waiting.
    quib->getValueForGroup(QStringLiteral("65"), &cell, 0);
    quib->getValueForGroup(QStringLiteral("67"), &cell, 1);
    quib->getValueForGroup(QStringLiteral("85"), &cell, 0);
    quib->getValueForGroup(QStringLiteral("59"), &page, 2);
    quib->getValueForGroup(QStringLiteral("60"), &page, 0);
    quib->getValueForGroup(QStringLiteral("0"), &page, 0);
    quib->getValueForGroup(QStringLiteral("65"), &component, 0);
    // Ids that are not a plain in-range status number, such as "rtc5", " 5", "-1" or a group
    // address, get no answer at all.
    for (const char *id : {"101", "rtc5", "cid123", "-1", " 5", "1/3/12", "99999999999"})
        quib->getValueForGroup(QLatin1String(id), &cell, 0);
    // A request without a sink must not leave a request counted in flight, which the last check
    // confirms.
    quib->getValueForGroup(QStringLiteral("65"), nullptr, 0);
    // The C locale is restored before the expectations, so a failed check cannot leave the German
    // locale set for later tests.
    QLocale::setDefault(QLocale::c());
    EXPECT_EQ(cell.seen, (QStringList{"65||21.3|0", "67||19|1", "85||140|0"}));
    // Status 0 answers the page with an empty value.
    EXPECT_EQ(page.seen, (QStringList{"59|17.14|2", "60|9139|0", "0||0"}));
    // A plain value sink is never answered for a status request.
    EXPECT_TRUE(component.seen.isEmpty());
    EXPECT_EQ(quib->requestsInFlight(), 0);
}

// The simulator's clock: the local date and time as seconds since 1970,
// answered when asked for and pushed again on its timer.
TEST_F(DemoTest, ClockStatusHoldsTheLocalWallClock)
{
    qint64 now = 1765756800; // 2025-12-15 00:00:00
    // The clock is injected through wallClock, so both the answer and the tick push are exact
    // numbers.
    demo->wallClock = [&] { return now; };
    RecordingCell cell;
    quib->getValueForGroup(QString::number(TDemoController::kClockStatus), &cell, 0);
    EXPECT_EQ(cell.seen, QStringList{QStringLiteral("89||1765756800|0")});
    // Moves the clock on by 61 seconds, so the tick must push 1765756800 + 61 = 1765756861 as an
    // integer status.
    now += 61;
    demo->clockTick();
    EXPECT_TRUE(
        waitFor([&] { return clockPushes.contains(QStringLiteral("S 89 I 1765756861\n")); }));

    // The real clock reads local time without a zone offset.
    TDemoController plain(quib.get());
    const QDateTime local = QDateTime::currentDateTime();
    // Rebuilding the local date and time as UTC gives local wall time with no zone offset applied.
    // The 2-second tolerance covers a second boundary passing between the two reads.
    const qint64 expected = QDateTime(local.date(), local.time(), Qt::UTC).toSecsSinceEpoch();
    EXPECT_LE(std::abs(plain.wallClock() - expected), 2);
}

// Values for component ids (positions, slat angles, colour temperatures)
// set the status of that index, as commands to groups do.
TEST_F(DemoTest, ValuesForComponentIdsSetTheirStatus)
{
    // The first argument is the value and the second the component id: "4000" for id 76 pushes "S
    // 76 I 4000".
    quib->setValueForCID(QStringLiteral("4000"), QStringLiteral("76"), 1, nullptr);
    quib->setValueForCID(QStringLiteral("55"), QStringLiteral("40"), 1, nullptr);
    // None of these ids is accepted. "101" and "1000" are numeric, yet still push nothing.
    for (const char *id : {"101", "rtc5", "-1", "", "7a", "1000"})
        quib->setValueForCID(QStringLiteral("9"), QLatin1String(id), 1, nullptr);
    // Only the two accepted ids push, in the order they were sent, and no request stays in flight.
    EXPECT_EQ(pushesUntilMarker(),
              (QStringList{QStringLiteral("S 76 I 4000"), QStringLiteral("S 40 I 55")}));
    EXPECT_EQ(quib->requestsInFlight(), 0);
}

TEST_F(DemoTest, SceneListAndSceneDetail)
{
    QObject dialog;
    // Scene lists come back as kind 6 and scene details as kind 7.
    quib->getScenes(&dialog);
    const Parsed list = parse(waitForDocument(6).text);
    ASSERT_TRUE(list.ok);
    EXPECT_EQ(list.root, QStringLiteral("scenes"));
    EXPECT_EQ(list.text["id"], (QStringList{"23", "77", "47", "24", "54", "51"}));
    EXPECT_EQ(list.text["name"].first(), QStringLiteral("Scenario Living room romantic"));
    EXPECT_EQ(list.text["name"].last(), QStringLiteral("Scenario Bedroom romantic"));
    // The list has no allownewscenes element at all, which the count of 0 confirms.
    EXPECT_EQ(list.count["allownewscenes"], 0);

    quib->getScene(23, &dialog);
    const Parsed detail = parse(waitForDocument(7).text);
    ASSERT_TRUE(detail.ok);
    EXPECT_EQ(detail.root, QStringLiteral("scenedetail"));
    // Scene 23's detail lists 12 components. With the scene's own id first, that makes 13 id
    // elements.
    EXPECT_EQ(detail.count["component"], 12);
    // The scene's own id first, then one per part.
    EXPECT_EQ(detail.text["id"].mid(0, 6), (QStringList{"23", "4", "2", "68", "22", "3"}));
    EXPECT_EQ(detail.text["id"].size(), 13);
    EXPECT_EQ(detail.text["enabled"].mid(0, 5), (QStringList{"1", "1", "1", "1", "0"}));
    EXPECT_EQ(detail.text["ivalue"].mid(0, 4), (QStringList{"40", "50", "30", "0"}));
    EXPECT_EQ(detail.text["type"].mid(0, 4), (QStringList{"1", "1", "1", "0"}));
    EXPECT_EQ(detail.text["name"].first(), QStringLiteral("Living - Spots bookcase"));
    EXPECT_EQ(detail.text["fvalue"].first(), QStringLiteral("0"));
    // Asking for a detail records that scene's id in sceneIDsave.
    EXPECT_EQ(demo->sceneIDsave, 23);

    // An unknown scene is not answered; its request does not stay in flight.
    quib->getScene(999, &dialog);
    // Waiting until nothing is in flight shows the unknown scene's request was finished, even
    // though no document arrived.
    EXPECT_TRUE(waitFor([this] { return quib->requestsInFlight() == 0; }));
    // Earlier answers were already taken out by waitForDocument, so any document here would have
    // to be one for scene 999.
    EXPECT_TRUE(documents.isEmpty());
}

TEST_F(DemoTest, SchedulesActionsAndCommands)
{
    QObject dialog;
    // Schedules come back as kind 9, their actions as kind 10 and commands as kind 17.
    quib->getSchedulers(&dialog);
    const Parsed schedules = parse(waitForDocument(9).text);
    ASSERT_TRUE(schedules.ok);
    EXPECT_EQ(schedules.root, QStringLiteral("schedules"));
    EXPECT_EQ(schedules.count["sun"], 1);
    EXPECT_EQ(schedules.count["schedule"], 1);
    EXPECT_EQ(schedules.text["nr"], QStringList{"0"});
    EXPECT_EQ(schedules.text["name"], QStringList{"Alarm clock"});
    EXPECT_EQ(schedules.text["enabled"], QStringList{"1"});
    EXPECT_EQ(schedules.text["enabledComponent"], QStringList{"-1"});
    EXPECT_EQ(schedules.text["wday"], QStringList{"30"});
    EXPECT_EQ(schedules.text["hour"], QStringList{"6"});
    EXPECT_EQ(schedules.text["minute"], QStringList{"50"});
    EXPECT_EQ(schedules.text["sceneID"], QStringList{"-1"});
    EXPECT_EQ(schedules.text["componentID"], QStringList{"14"});
    EXPECT_EQ(schedules.text["ivalue"], QStringList{"5"});
    // An empty command element still appears once, with empty text.
    EXPECT_EQ(schedules.text["command"], QStringList{""});

    quib->getScheduleParts(&dialog);
    const Parsed actions = parse(waitForDocument(10).text);
    ASSERT_TRUE(actions.ok);
    EXPECT_EQ(actions.root, QStringLiteral("scheduleactions"));
    // One action per component of the scene detail above, with the same first ids in the same
    // order: 4, 2, 68, 22.
    EXPECT_EQ(actions.count["action"], 12);
    EXPECT_EQ(actions.text["id"].mid(0, 4), (QStringList{"4", "2", "68", "22"}));
    EXPECT_EQ(actions.text["name"].at(3), QStringLiteral("Living - Television"));

    quib->getCommands(&dialog);
    const Document commands = waitForDocument(17);
    const Parsed c = parse(commands.text);
    ASSERT_TRUE(c.ok);
    EXPECT_EQ(c.root, QStringLiteral("COMMANDS"));
    EXPECT_EQ(c.count.size(), 1);
    // The command list is compared byte for byte: an XML declaration and an empty COMMANDS root,
    // with no children.
    EXPECT_EQ(commands.text,
              QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<COMMANDS></COMMANDS>"));
    EXPECT_EQ(quib->requestsInFlight(), 0);
}

TEST_F(DemoTest, SavedSceneIsWhatTheSceneCallRuns)
{
    // A saved scene for id 23 with two parts: id 22 as type 0 with value 1, and id 3 as type 1
    // with value 60.
    const QString scene = QStringLiteral(
        "<scene>\n<id>23</id>\n<count>2</count>\n<ccount>0</ccount>\n<components>\n"
        "<component>\n<id>22</id>\n<name>Living - Television</name>\n<type>0</type>\n"
        "<ivalue>1</ivalue>\n<fvalue>0</fvalue>\n<rvalue>0</rvalue>\n<gvalue>0</gvalue>\n"
        "<bvalue>0</bvalue>\n</component>\n"
        "<component>\n<id>3</id>\n<name>Kitchen - Dining table</name>\n<type>1</type>\n"
        "<ivalue>60</ivalue>\n<fvalue>0</fvalue>\n<rvalue>0</rvalue>\n<gvalue>0</gvalue>\n"
        "<bvalue>0</bvalue>\n</component>\n</components>\n</scene>\n");
    quib->saveScene(scene, nullptr);
    // Saving is handled in the call itself; no request stays in flight.
    EXPECT_EQ(quib->requestsInFlight(), 0);
    // The same scene under id 999, which matches no scene. The following scene call shows it took
    // no effect on scene 23.
    quib->saveScene(
        QString(scene).replace(QStringLiteral("<id>23</id>"), QStringLiteral("<id>999</id>")),
        nullptr);
    // Calling scene 23 now pushes the scene status, then each saved part in saved order. Type 0
    // gives an integer line ("S 22 I 1") and type 1 a float line ("S 3 F 60"); the romantic lines
    // are no longer pushed.
    quib->setValueForGroup(QStringLiteral("3/1/0"), QStringLiteral("5.010"), QStringLiteral("23"),
                           nullptr);
    EXPECT_EQ(pushesUntilMarker(), (QStringList{"S 23 I 23", "S 22 I 1", "S 3 F 60"}));

    quib->getScene(23, nullptr);
    const Parsed detail = parse(waitForDocument(7).text);
    ASSERT_TRUE(detail.ok);
    // Component ids in detail order are 4, 2, 68, 22, 3, and so on. Only ids 22 and 3, at indexes
    // 3 and 4, are enabled, matching the two saved parts.
    EXPECT_EQ(detail.text["enabled"],
              (QStringList{"0", "0", "0", "1", "1", "0", "0", "0", "0", "0", "0", "0"}));
}

TEST_F(DemoTest, SavedSchedulesAreCreatedChangedAndDeleted)
{
    // Builds a full schedule document from its number, name and hour. The float value is written
    // with a decimal comma.
    auto scheduleDoc = [](int nr, const QString &name, int hour) {
        return QStringLiteral("<schedule>\n<nr>%1</nr>\n<type>0</type>\n<name>%2</name>\n"
                              "<enabled>1</enabled>\n<enabledComponent>-1</enabledComponent>\n"
                              "<enabledComponentOptions>0</enabledComponentOptions>\n"
                              "<enabledFrom>0</enabledFrom>\n<enabledTo>0</enabledTo>\n"
                              "<year>0</year>\n<month>0</month>\n<day>0</day>\n<wday>65</wday>\n"
                              "<hour>%3</hour>\n<minute>15</minute>\n<sceneID>23</sceneID>\n"
                              "<componentID>-1</componentID>\n<ivalue>0</ivalue>\n"
                              "<fvalue>2,5</fvalue>\n<rvalue>0</rvalue>\n<gvalue>0</gvalue>\n"
                              "<bvalue>0</bvalue>\n<command></command>\n</schedule>")
            .arg(nr)
            .arg(name)
            .arg(hour);
    };
    auto deleteDoc = [](int nr) {
        return QStringLiteral("<schedule>\n<nr>%1</nr>\n<delete></delete>\n</schedule>\n").arg(nr);
    };
    // Requests the schedule list and waits for its kind 9 answer.
    auto list = [this] {
        quib->getSchedulers(nullptr);
        return parse(waitForDocument(9).text);
    };

    // Number -2 matches no existing schedule, so a new entry is added after schedule 0 and keeps
    // the number it was sent with.
    quib->saveScheduler(scheduleDoc(-2, QStringLiteral("Weekend & holidays"), 9), nullptr);
    Parsed p = list();
    ASSERT_TRUE(p.ok);
    EXPECT_EQ(p.text["nr"], (QStringList{"0", "-2"}));
    EXPECT_EQ(p.text["name"].last(), QStringLiteral("Weekend & holidays"));
    // The "2,5" sent comes back as "2.5".
    EXPECT_EQ(p.text["fvalue"].last(), QStringLiteral("2.5"));
    EXPECT_EQ(p.text["sceneID"].last(), QStringLiteral("23"));

    // Saving number 0 again replaces the existing schedule in place. The hours read 7 and 9, and
    // wday becomes the 65 sent.
    quib->saveScheduler(scheduleDoc(0, QStringLiteral("Alarm clock"), 7), nullptr);
    p = list();
    EXPECT_EQ(p.text["hour"], (QStringList{"7", "9"}));
    EXPECT_EQ(p.text["wday"].first(), QStringLiteral("65"));

    // A document with a delete element removes schedule 0. Deleting the unknown 42 changes nothing
    // and leaves nothing in flight.
    quib->saveScheduler(deleteDoc(0), nullptr);
    quib->saveScheduler(deleteDoc(42), nullptr); // unknown: nothing is made of it
    p = list();
    EXPECT_EQ(p.text["nr"], QStringList{"-2"});
    EXPECT_EQ(quib->requestsInFlight(), 0);
}

TEST_F(DemoTest, ChartStatisticsComeFromTheBuiltInResources)
{
    // Resource names are matched without regard to case, and an unknown name gives empty text.
    EXPECT_FALSE(kavro::demoResourceText(QStringLiteral("DEMOSTATS2")).isEmpty());
    EXPECT_EQ(kavro::demoResourceText(QStringLiteral("demostats2")),
              kavro::demoResourceText(QStringLiteral("DemoStats2")));
    EXPECT_TRUE(kavro::demoResourceText(QStringLiteral("demostats9")).isEmpty());
    // Profiles sit beside them under the same names the window asks for.
    EXPECT_TRUE(kavro::demoResourceText(QStringLiteral("DEMO1EN")).contains(QStringLiteral("<")));
    EXPECT_EQ(kavro::demoResourceText(QStringLiteral("Demo1EN")),
              kavro::demoResourceText(QStringLiteral("demo1en")));

    // Midnight of the fixed "today", read as UTC seconds, which is the reference every chart case
    // below is checked against.
    const qint64 midnight = QDateTime(QDate(2024, 3, 10), QTime(0, 0), Qt::UTC).toSecsSinceEpoch();
    // Each case gives an id, the expected chart type, the expected timedif and the point count.
    // 604800 is seven days in seconds.
    struct Case
    {
        const char *sid;
        const char *type;
        qint64 timedif;
        int points;
    } cases[] = {
        {"89", "30", midnight - 1368131400 - 604800, 169},
        {"93", "10", midnight - 1368131400, 97},
        {"95", "30", midnight - 1368131400 - 604800, 169},
        {"12", "10", midnight - 1368131400, 97}, // any other id: the room temperature
    };
    QObject chart;
    // Each chart request is answered as kind 18.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.sid);
        quib->getStatistics(QLatin1String(c.sid), &chart);
        const Parsed p = parse(waitForDocument(18).text);
        ASSERT_TRUE(p.ok);
        EXPECT_EQ(p.root, QStringLiteral("statgroup"));
        EXPECT_EQ(p.text["id"], QStringList{QLatin1String(c.sid)});
        EXPECT_EQ(p.text["vid"], QStringList{"566"});
        EXPECT_EQ(p.text["vtype"], QStringList{"2"});
        EXPECT_EQ(p.text["type"], QStringList{QLatin1String(c.type)});
        EXPECT_EQ(p.text["timedif"], QStringList{QString::number(c.timedif)});
        // 169 points cover a week hourly (7 × 24 + 1), and 97 cover a day in quarter hours (24 × 4
        // + 1).
        ASSERT_EQ(p.count["dpoint"], c.points);
        // Week charts end at the day's midnight, day charts begin there.
        const qint64 first = p.text["time"].first().toLongLong() + c.timedif;
        const qint64 last = p.text["time"].last().toLongLong() + c.timedif;
        // Adding timedif to the first and last times gives midnight − 604800 to midnight for a
        // week, or midnight to midnight + 86400 for a day.
        EXPECT_EQ(first, c.points == 169 ? midnight - 604800 : midnight);
        EXPECT_EQ(last, c.points == 169 ? midnight : midnight + 86400);
        // Every point keeps min ≤ mean ≤ max.
        for (int k = 0; k < c.points; ++k) {
            const double mean = p.text["mean"][k].toDouble();
            EXPECT_LE(p.text["min"][k].toDouble(), mean);
            EXPECT_GE(p.text["max"][k].toDouble(), mean);
        }
    }

    // A chart that went away before the answer gets nothing, and nothing breaks.
    auto gone = std::make_unique<QObject>();
    quib->getStatistics(QStringLiteral("94"), gone.get());
    // The chart object is destroyed while its answer is still pending.
    gone.reset();
    // The request still finishes, and no document is delivered to the destroyed chart.
    EXPECT_TRUE(waitFor([this] { return quib->requestsInFlight() == 0; }));
    EXPECT_TRUE(documents.isEmpty());
}

TEST_F(DemoTest, DemoModeOpensNoConnection)
{
    // A local listener on a free port stands in as the device. Both local and remote addresses of
    // the account point to it, so any connection attempt would reach it.
    QTcpServer device;
    ASSERT_TRUE(device.listen(QHostAddress::LocalHost, 0));
    auto a = std::make_unique<TkavroSettings>();
    a->Username = QStringLiteral("user");
    a->Password = QStringLiteral("secret-password");
    a->LocalHost = QStringLiteral("127.0.0.1");
    a->LocalPort = device.serverPort();
    a->RemoteHost = QStringLiteral("127.0.0.1");
    a->RemotePort = device.serverPort();
    quib->data.accounts.push_back(std::move(a));
    quib->data.accountnr = 0;

    // Reconnect in demo mode must not open a connection to the account's addresses.
    quib->Reconnect();
    RecordingCell cell;
    quib->getValueForGroup(QStringLiteral("66"), &cell, 0);
    quib->setValueForGroup(QStringLiteral("1/1/2"), QStringLiteral("5.001"), QStringLiteral("80"),
                           &cell);
    // Commands only a device could answer are dropped without a word.
    quib->setValueForCID(QStringLiteral("1"), QStringLiteral("844"), 1, &cell);
    // These calls need a real device. They must return without registering a request or making an
    // HTTP call.
    quib->initMultiSend();
    quib->doMultiSend();
    quib->getProfiles(nullptr);
    quib->reloadConfigProxy(nullptr);
    quib->getFirmwareInfo(nullptr);
    quib->getAlertLog(nullptr, 0);
    quib->getSimulation(nullptr);
    quib->addScene(nullptr);
    quib->getSnapShot(3, QStringLiteral("1"), QStringLiteral("code"), nullptr);
    quib->PageOpened(2);
    EXPECT_EQ(quib->requestsInFlight(), 0);
    EXPECT_EQ(quib->httpCallCount(), 0);
    // Demo answers still flow after all that: the scene list arrives and the brightness command
    // still pushes.
    quib->getScenes(nullptr);
    waitForDocument(6);
    EXPECT_EQ(pushesUntilMarker(), QStringList{QStringLiteral("S 14 F 80")});

    // The cell receives only the value answer for status 66. The command and the component value
    // give it no callback.
    EXPECT_EQ(cell.seen, QStringList{QStringLiteral("66||36.5|0")});
    EXPECT_EQ(quib->kavroConnector->threadCount(), 0);
    EXPECT_EQ(quib->kavroConnector->heldCount(), 0);
    EXPECT_FALSE(quib->connecting);
    EXPECT_FALSE(quib->connected);
    // The waits above ran the event loop, so any connection attempt would have been queued on the
    // listener by now.
    EXPECT_FALSE(device.hasPendingConnections());
}

TEST(DemoLifetime, ControllerGoesWithAnswersStillPending)
{
    auto quib = std::make_unique<TQuib>();
    // Constructing the controller registers it with quib as demoHost.
    auto *demo = new TDemoController(quib.get());
    EXPECT_EQ(quib->demoHost, demo);
    quib->demo = 1;
    QObject chart;
    // A scene list, a chart and an all-off command are left pending when quib is destroyed.
    quib->getScenes(nullptr);
    quib->getStatistics(QStringLiteral("89"), &chart);
    quib->setValueForGroup(QStringLiteral("4/0/7"), QStringLiteral("1.001"), QStringLiteral("1"),
                           nullptr);
    // Destroying quib also destroys the controller and its timers.
    quib.reset();
    // The timers went with it: nothing fires into a controller that is gone.
    spin(200);

    // A simulator removed before its controller leaves it without a host.
    TQuib other;
    // Deleting a controller on its own clears the host pointer its quib holds.
    delete new TDemoController(&other);
    EXPECT_EQ(other.demoHost, nullptr);
}

namespace {

// The demo homes' audio players answer and obey like a device's players.
TEST_F(DemoTest, AudioPlayersAnswerTheirStatusAndFollowCommands)
{
    // Values are base64-encoded JSON objects. A bad string yields an empty object, which the
    // checks then fail on.
    auto decode = [](const QString &value) {
        return QJsonDocument::fromJson(QByteArray::fromBase64(value.toLatin1())).object();
    };
    RecordingCell cell;
    quib->getValueForGroup(QStringLiteral("sonosext-DEMO-PLAYER-LIVINGROOM"), &cell, 0);
    // An unknown player gets no answer, so only one line is recorded.
    quib->getValueForGroup(QStringLiteral("sonosbas-NO-SUCH-PLAYER"), &cell, 0);
    ASSERT_EQ(cell.seen.size(), 1);
    const QStringList parts = cell.seen.at(0).split(QLatin1Char('|'));
    // The value is the third field of the recorded "group|eis|value|tag".
    const QJsonObject ext = decode(parts.value(2));
    EXPECT_FALSE(ext.value(QStringLiteral("meta")).toObject().value(QStringLiteral("tx1")).toString().isEmpty());
    EXPECT_EQ(ext.value(QStringLiteral("base")).toObject().value(QStringLiteral("status")).toString().size(), 7);
    EXPECT_FALSE(ext.value(QStringLiteral("ext")).toObject().value(QStringLiteral("grinfo")).toArray().isEmpty());
    // The status string is seven characters long and begins with an uppercase 'X'.
    EXPECT_TRUE(ext.value(QStringLiteral("base")).toObject().value(QStringLiteral("status")).toString().startsWith(QLatin1Char('X')));

    pushes.clear();
    // The command group is "execcommandSONOS", then the player id, then '§', then the command.
    // PAUSE ignores the value it is sent.
    quib->setValueForGroup(QStringLiteral("execcommandSONOSDEMO-PLAYER-LIVINGROOM\u00a7PAUSE"),
                           QString(), QStringLiteral("x"), &cell);
    quib->setValueForGroup(QStringLiteral("execcommandSONOSDEMO-PLAYER-LIVINGROOM\u00a7SVOLUME"),
                           QString(), QStringLiteral("64"), &cell);
    // Each of the two commands pushes a line. The last one reflects both changes.
    ASSERT_TRUE(waitFor([this] { return pushes.size() >= 2; }));
    // A push line has four words; the second is the status id and the fourth the base64 value.
    const QStringList line = pushes.last().trimmed().split(QLatin1Char(' '));
    ASSERT_EQ(line.size(), 4);
    EXPECT_EQ(line.at(1), QStringLiteral("sonosbas-DEMO-PLAYER-LIVINGROOM"));
    const QJsonObject basic = decode(line.at(3));
    // The pushed value is the basic "sonosbas" form without the ext part, carrying volume 64.
    // After PAUSE the status begins with a lowercase 'x'.
    EXPECT_FALSE(basic.contains(QStringLiteral("ext")));
    const QJsonObject base = basic.value(QStringLiteral("base")).toObject();
    EXPECT_EQ(base.value(QStringLiteral("volume")).toInt(), 64);
    EXPECT_TRUE(base.value(QStringLiteral("status")).toString().startsWith(QLatin1Char('x')));
}

} // namespace

namespace {

// The demo homes' energy flow and car charger answer and obey like the device's.
TEST_F(DemoTest, EnergyFlowAndChargerAnswerAndFollowCommands)
{
    auto decode = [](const QString &value) {
        return QJsonDocument::fromJson(QByteArray::fromBase64(value.toLatin1())).object();
    };
    RecordingCell cell;
    quib->getValueForGroup(QStringLiteral("cid844424930131972"), &cell, 0);
    // Both ids are answered, in request order, so index 0 is the energy flow and index 1 the
    // charger.
    quib->getValueForGroup(QStringLiteral("cid199"), &cell, 0);
    ASSERT_EQ(cell.seen.size(), 2);
    const QJsonObject flow = decode(cell.seen.at(0).split(QLatin1Char('|')).value(2));
    for (const char *key : {"A", "B", "C", "D", "E", "F"})
        EXPECT_TRUE(flow.value(QLatin1String(key)).isDouble()) << key;
    // Every key A to F holds a number, and E answers exactly 10.
    EXPECT_EQ(flow.value(QStringLiteral("E")).toDouble(), 10);
    const QJsonObject charger = decode(cell.seen.at(1).split(QLatin1Char('|')).value(2));
    EXPECT_EQ(charger.value(QStringLiteral("status")).toInt(), 1);

    // Midday: the sun covers the home and charges the battery.
    const QJsonObject noon = decode(TDemoEnergy::flowValue(13 * 3600));
    // flowValue takes the seconds into the day: 13 × 3600 = 46800 is 13:00.
    EXPECT_GT(noon.value(QStringLiteral("B")).toDouble(), 3);
    EXPECT_GT(noon.value(QStringLiteral("C")).toDouble(), 0);
    // At 2 × 3600 = 7200 (02:00), B is 0 and A is above 0.
    const QJsonObject night = decode(TDemoEnergy::flowValue(2 * 3600));
    EXPECT_EQ(night.value(QStringLiteral("B")).toDouble(), 0);
    EXPECT_GT(night.value(QStringLiteral("A")).toDouble(), 0);

    pushes.clear();
    // Sending 1 to "ocpp-1-1" starts charging, which pushes the charger status again.
    quib->setValueForGroup(QStringLiteral("ocpp-1-1"), QString(), QStringLiteral("1"), &cell);
    ASSERT_TRUE(waitFor([this] { return !pushes.isEmpty(); }));
    const QStringList line = pushes.last().trimmed().split(QLatin1Char(' '));
    ASSERT_EQ(line.size(), 4);
    // The push goes to the charger's own id "cid199", with status 2 and a current of 16.
    EXPECT_EQ(line.at(1), QStringLiteral("cid199"));
    const QJsonObject charging = decode(line.at(3));
    EXPECT_EQ(charging.value(QStringLiteral("status")).toInt(), 2);
    EXPECT_EQ(charging.value(QStringLiteral("currentCurrent")).toInt(), 16);
}

} // namespace
