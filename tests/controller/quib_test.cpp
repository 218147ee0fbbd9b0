/*
 * Drives the TQuib controller against a local fake device over real sockets. It checks the path,
 * version and option lines each command sends, how batched status requests fan answers out to
 * cells, which numbered warnings each failure shows, and how profiles, schedules and alert logs
 * are read and stored. QuibTest records every hook message and shortens the reconnect, activation
 * and timeout values so waits stay short. DispatchTest skips the network and hands prepared
 * requests straight to RequestSucces and RequestFailed. Further tests cover reloading the layout
 * from files, server messages, and web API calls against a fake HTTPS server.
 */
#include "app_config.h"
#include "component_files.h"
#include "exchange_records.h"
#include "fake_device.h"
#include "fake_device_account.h"
#include "fake_thread.h"
#include "fake_web_api.h"
#include "kavro_base.h"
#include "languages.h"
#include "local_images.h"
#include "page_component.h"
#include "quib.h"
#include "request.h"
#include "sinks.h"
#include "test_pki.h"
#include "text_util.h"

#include <gtest/gtest.h>

#include <QBuffer>
#include <QImage>
#include <QTcpServer>
#include <QTemporaryDir>

namespace {

// Polls through FakeThread::waitUntil until done holds or ms pass. Tests assert the result where
// the condition must come true; with a predicate that is always false, it serves as a plain wait
// of ms milliseconds.
bool waitFor(const std::function<bool()> &done, int ms = 5000)
{
    return FakeThread::waitUntil(done, ms);
}

// A cell that records what it is told.
class RecordingCell : public QObject, public IkavroCellSink
{
public:
    // Each call adds one "group|eis|value|tag" string, so tests compare whole deliveries; an empty
    // eis shows as two bars together, as in "11||1|1".
    QStringList seen;
    void setValue(const QString &group, const QString &eis, const QString &value, int tag) override
    {
        seen << QStringLiteral("%1|%2|%3|%4").arg(group, eis, value).arg(tag);
    }
};

// Builds a controller with one account aimed at a freshly started fake device; commands then run
// for real over the socket, and replies come back asynchronously.
class QuibTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        TkavroConfig::setValue(QLatin1String(TkavroConfig::kDeviceCaIssuerKey),
                               TestPki::caIssuerOneLine());
        // English texts are loaded so that checks on message text, such as "Could not validate
        // device", match.
        kavro::loadLanguage(QStringLiteral("en"));
        ASSERT_TRUE(device.start());
        // Every hook appends its message text to messages; askQuestion and askChoice answer false,
        // so any question gets a negative answer without a dialog.
        kavro::MessageHooks hooks;
        hooks.showMessage = [this](const QString &, const QString &m) { messages << m; };
        hooks.askQuestion = [this](const QString &, const QString &m) {
            messages << m;
            return false;
        };
        hooks.askChoice = [this](const QString &m, const QString &, const QString &,
                                 const QString &) {
            messages << m;
            return false;
        };
        kavro::setMessageHooks(hooks);
        quib = std::make_unique<TQuib>();
        // At 100 ms, the reconnect interval and the activation delay run out well inside waitFor's
        // 5 s limit, and the connect and read timeouts keep a failing exchange short.
        quib->reconnectIntervalMs = 100;
        quib->activeDelayMs = 100;
        quib->kavroConnector->connectTimeoutMs = 1000;
        quib->kavroConnector->readTimeoutMs = 2000;
        // The single account reaches the fake device's port; accountnr 0 selects it.
        quib->data.accounts.push_back(fakeDeviceAccount(device.port()));
        quib->data.accountnr = 0;
    }
    void TearDown() override
    {
        // The controller is destroyed first, so nothing it runs while shutting down meets cleared
        // hooks or a stopped device.
        quib.reset();
        kavro::setMessageHooks({});
        device.stop();
    }

    // Starts a reconnect and reports whether connected became true within 5 s.
    bool connect()
    {
        quib->Reconnect();
        return waitFor([this] { return quib->connected; });
    }

    FakeDevice device;
    std::unique_ptr<TQuib> quib;
    // Texts passed to any of the three hooks, in the order they came.
    QStringList messages;
};

} // namespace

// Each case runs one command with no reply target and checks the single request the device
// receives: its path, its version and username body values, and its option lines in order.
TEST_F(QuibTest, EveryCommandReachesTheDeviceAsFramed)
{
    ASSERT_TRUE(connect());
    const QString id = kavro::getDeviceID();
    struct Case
    {
        const char *name;
        std::function<void(TQuib &)> call;
        const char *path;
        const char *version;
        QStringList body;
    };
    // Most commands open their options with "md5=abc123"; proxied ones start with an empty line
    // and then a PHP path. The trailing "" in each list is the closing blank line. The unknown
    // type 9 in setValueForCID leaves only the md5 line. CR and LF are dropped from a scene name
    // ("Evening\r\nx" becomes "Eveningx"), and the trailing CRLF of a preview, scene or schedule
    // text is stripped.
    const Case cases[] = {
        {"getValueForGroup",
         [](TQuib &q) { q.getValueForGroup("12", nullptr, 3); },
         "/iphone/status",
         "2",
         {"md5=abc123", "id=12", ""}},
        {"setValueForGroup",
         [](TQuib &q) { q.setValueForGroup("1/1/0", "1.001", "1", nullptr); },
         "/iphone/send",
         "2",
         {"md5=abc123", "group=1/1/0", "eis=1.001", "value=1", ""}},
        {"setValueForCID f",
         [](TQuib &q) { q.setValueForCID("21.5", "844", 2, nullptr); },
         "/iphone/send",
         "2",
         {"md5=abc123", "cid=844,type=f,value=21.5", ""}},
        {"setValueForCID bad type",
         [](TQuib &q) { q.setValueForCID("1", "844", 9, nullptr); },
         "/iphone/send",
         "2",
         {"md5=abc123", ""}},
        {"previewComponents",
         [](TQuib &q) { q.previewComponents("a=1\r\n", nullptr); },
         "/iphone/previewscenario",
         "2",
         {"md5=abc123", "a=1", "END", ""}},
        {"getSEMhtml",
         [](TQuib &q) { q.getSEMhtml(nullptr, true, 2, 3); },
         "/semcharts",
         "2",
         {"md5=abc123", "sum=1,lang=langcode,phase=2,chart=3", ""}},
        {"getSEMjson",
         [](TQuib &q) { q.getSEMjson(nullptr, 55); },
         "/semjson",
         "2",
         {"md5=abc123", "sid=55", ""}},
        {"execOnSEM",
         [](TQuib &q) { q.execOnSEM(nullptr, 5, "start=1"); },
         "/semset",
         "2",
         {"md5=abc123", "start=1", ""}},
        {"getAccessToken",
         [](TQuib &q) { q.getAccessToken(nullptr, "sonos", "1"); },
         "/acctoken",
         "2",
         {"md5=abc123", "tokentype=sonos", ""}},
        {"getAlertLog",
         [](TQuib &q) { q.getAlertLog(nullptr, 1700000000); },
         "/iphone/proxygeturlP",
         "3",
         {"", "/iphone/getalertlog.php", "Profile=7&Fromwhere=1700000000", "", ""}},
        {"getLocalImage",
         [](TQuib &q) { q.getLocalImage(7, 42); },
         "/iphone/proxygeturlP",
         "3",
         {"", "/iphone/getImage.php", "Profile=7&imageID=42", ""}},
        {"getSonosImage",
         [](TQuib &q) { q.getSonosImage("http://x/a.jpg", nullptr); },
         "/iphone/proxysonosimage",
         "3-3",
         {"", "", "http://x/a.jpg", ""}},
        {"getSnapShot",
         [](TQuib &q) { q.getSnapShot(4, "cam1", QString(), nullptr); },
         "/iphone/getsnapshot",
         "3",
         {"md5=abc123", "snapshot=4", "device=cam1", "", ""}},
        {"getFirmwareInfo",
         [](TQuib &q) { q.getFirmwareInfo(nullptr); },
         "/iphone/firmwareversion",
         "2",
         {"md5=abc123", ""}},
        {"getFirmwareUpdate status",
         [](TQuib &q) { q.getFirmwareUpdate(nullptr, true); },
         "/iphone/firmwareupdatestatus",
         "2",
         {"md5=abc123", ""}},
        {"getFirmwareUpdate do",
         [](TQuib &q) { q.getFirmwareUpdate(nullptr, false); },
         "/iphone/dofirmwareupdate",
         "2",
         {"md5=abc123", ""}},
        {"getScenes",
         [](TQuib &q) { q.getScenes(nullptr); },
         "/iphone/scenes",
         "2",
         {"md5=abc123", ""}},
        {"getScene",
         [](TQuib &q) { q.getScene(3, nullptr); },
         "/iphone/gscene",
         "3",
         {"md5=abc123", "sid=3", ""}},
        {"learnScene",
         [](TQuib &q) { q.learnScene(3); },
         "/iphone/lscene",
         "3",
         {"md5=abc123", "sid=3", ""}},
        {"deleteScene",
         [](TQuib &q) { q.deleteScene(3, nullptr); },
         "/iphone/deletescene",
         "3",
         {"md5=abc123", "sid=3", ""}},
        {"renameScene",
         [](TQuib &q) { q.renameScene(3, "Evening\r\nx", nullptr); },
         "/iphone/renamescene",
         "3",
         {"md5=abc123", "sid=3", "name=Eveningx", ""}},
        {"addScene",
         [](TQuib &q) { q.addScene(nullptr); },
         "/iphone/addscene",
         "3",
         {"md5=abc123", "", ""}},
        {"saveScene",
         [](TQuib &q) { q.saveScene("<scene/>\r\n", nullptr); },
         "/iphone/sscene",
         "2",
         {"md5=abc123", "<scene/>", ""}},
        {"getCommands",
         [](TQuib &q) { q.getCommands(nullptr); },
         "/iphone/gcommands",
         "2",
         {"md5=abc123", ""}},
        {"getSchedulers",
         [](TQuib &q) { q.getSchedulers(nullptr); },
         "/iphone/gschedule",
         "3",
         {"md5=abc123", ""}},
        {"getScheduleParts",
         [](TQuib &q) { q.getScheduleParts(nullptr); },
         "/iphone/gschactions",
         "2",
         {"md5=abc123", ""}},
        {"saveScheduler",
         [](TQuib &q) { q.saveScheduler("<s/>\r\n", nullptr); },
         "/iphone/sschedule",
         "2",
         {"md5=abc123", "<s/>", ""}},
        {"getSimulation",
         [](TQuib &q) { q.getSimulation(nullptr); },
         "/iphone/gsimulation",
         "3",
         {"md5=abc123", ""}},
        {"saveSimulation",
         [](TQuib &q) { q.saveSimulation("<sim/>\r\n", nullptr); },
         "/iphone/ssimulation",
         "3",
         {"md5=abc123", "", "<sim/>", ""}},
        {"setSimulationStatus",
         [](TQuib &q) { q.setSimulationStatus(-2, nullptr); },
         "/iphone/setsimulationstatus",
         "3",
         {"md5=abc123", "", "status=-2", ""}},
        {"getStatistics",
         [](TQuib &q) { q.getStatistics("12", nullptr); },
         "/iphone/gstatistic",
         "3",
         {"md5=abc123", "sid=12", "", ""}},
        {"enableRemoteAccess",
         [](TQuib &q) { q.enableRemoteAccess(); },
         "/iphone/enableremoteaccess",
         "3",
         {"md5=abc123", "", ""}},
        {"disableRemoteAccess",
         [](TQuib &q) { q.disableRemoteAccess(); },
         "/iphone/disableremoteaccess",
         "3",
         {"md5=abc123", "", ""}},
        {"getProfiles",
         [](TQuib &q) { q.getProfiles(nullptr); },
         "/iphone/proxygeturl",
         "3",
         {"", "/iphone/getprofilesproxy.php", "", ""}},
        {"reloadConfigProxy",
         [](TQuib &q) { q.reloadConfigProxy(nullptr); },
         "/iphone/proxygeturl",
         "3",
         {"",
          QStringLiteral(
              "/iphone/getconfigproxy.php?Profile=7&DevType=Desktop&appv=3&DeviceToken=") +
              kavro::urlEncode(kavro::getDeviceID()),
          "", ""}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Clearing first means that waitForRequests(1) and lastRequest see only this case's
        // request.
        device.clearRequests();
        c.call(*quib);
        ASSERT_TRUE(device.waitForRequests(1));
        const FakeRequest r = device.lastRequest();
        EXPECT_EQ(r.path, QString::fromLatin1(c.path));
        EXPECT_EQ(r.bodyValue(QStringLiteral("version")), QString::fromLatin1(c.version));
        EXPECT_EQ(r.bodyValue(QStringLiteral("username")), QStringLiteral("user"));
        // The option lines are compared as a whole list, so a blank line that is missing or extra
        // fails the case.
        EXPECT_EQ(r.optionLines(), c.body);
        // The preview ends with a bare line feed, which the fake does not count.
        if (r.path != QLatin1String("/iphone/previewscenario")) {
            EXPECT_FALSE(r.lengthMismatch);
        }
    }
    // Let the answers come back before the next test.
    waitFor([this] { return quib->requestsInFlight() == 0; });
}

TEST_F(QuibTest, BatchedStatusRequestServesTheNamedMembers)
{
    ASSERT_TRUE(connect());
    // The answer carries ids 11 and 13 but not 12, and the value of 13 keeps its decimal comma.
    device.setAnswer(QStringLiteral("/iphone/mstatus"),
                     FakeAnswer::text(QStringLiteral("id: 11\nvalue: 1\nid: 13\nvalue: 22,5\n")));
    RecordingCell a, b, c, alsoA;
    // Requests made between initMultiRequest and doMultiRequest are gathered into one batch.
    quib->initMultiRequest();
    quib->getValueForGroup(QStringLiteral("11"), &a, 1);
    quib->getValueForGroup(QStringLiteral("12"), &b, 2);
    quib->getValueForGroup(QStringLiteral("13"), &c, 3);
    // A second asker of the same id: the device is asked once, both hear.
    quib->getValueForGroup(QStringLiteral("11"), &alsoA, 7);
    // The same cell asking the same id again is kept as a second listener, so c is told twice.
    quib->getValueForGroup(QStringLiteral("13"), &c, 3);
    quib->doMultiRequest();
    // Two requests in all: one made while connecting, and the batch.
    ASSERT_TRUE(device.waitForRequests(2));
    // Each id is sent once, in the order it was first asked, and the list ends with id=0 and a
    // blank line.
    EXPECT_EQ(device.lastRequest().optionLines(),
              (QStringList{"md5=abc123", "id=11", "id=12", "id=13", "id=0", ""}));
    ASSERT_TRUE(waitFor([&] { return !c.seen.isEmpty(); }));
    EXPECT_EQ(a.seen, QStringList{"11||1|1"});
    EXPECT_EQ(alsoA.seen, QStringList{"11||1|7"});
    // Id 12 had no value in the answer, so b is never called.
    EXPECT_TRUE(b.seen.isEmpty());
    EXPECT_EQ(c.seen, (QStringList{"13||22,5|3", "13||22,5|3"}));

    // The next batch asks for the same ids again.
    quib->initMultiRequest();
    quib->getValueForGroup(QStringLiteral("11"), &a, 1);
    // Ids from the previous batch do not carry over: only 11 goes out, and the request count
    // reaches 3.
    quib->doMultiRequest();
    ASSERT_TRUE(device.waitForRequests(3));
    EXPECT_EQ(device.lastRequest().optionLines(), (QStringList{"md5=abc123", "id=11", "id=0", ""}));

    // An empty batch sends nothing.
    quib->initMultiRequest();
    quib->doMultiRequest();
    // After 200 ms the count is still 3: doMultiRequest with nothing gathered sends no request.
    waitFor([] { return false; }, 200);
    EXPECT_EQ(device.requests().size(), 3);
}

TEST_F(QuibTest, SingleValueAnswerAndItsShape)
{
    ASSERT_TRUE(connect());
    RecordingCell cell;
    device.setAnswer(QStringLiteral("/iphone/status"),
                     FakeAnswer::text(QStringLiteral("statusgroup=12\r\nvalue: 75\r\n")));
    quib->getValueForGroup(QStringLiteral("12"), &cell, 9);
    ASSERT_TRUE(waitFor([&] { return !cell.seen.isEmpty(); }));
    // The cell receives the group it asked for, an empty eis, the value 75 and its own tag 9.
    EXPECT_EQ(cell.seen, QStringList{"12||75|9"});

    // A first line of 12 characters or fewer is ignored.
    device.setAnswer(QStringLiteral("/iphone/status"),
                     FakeAnswer::text(QStringLiteral("short=12\r\nvalue: 75\r\n")));
    quib->getValueForGroup(QStringLiteral("12"), &cell, 9);
    waitFor([this] { return quib->requestsInFlight() == 0; });
    // Once nothing is in flight, the cell still holds one entry, so the answer with the short
    // first line was not delivered.
    EXPECT_EQ(cell.seen.size(), 1);

    // A sender that went away hears nothing.
    auto gone = std::make_unique<RecordingCell>();
    quib->getValueForGroup(QStringLiteral("12"), gone.get(), 1);
    // The cell is taken out of every pending request before it is freed, so the reply that comes
    // later is not delivered to it; this part passes as long as nothing goes wrong.
    quib->RemoveAllSenders(gone.get());
    gone.reset();
    waitFor([this] { return quib->requestsInFlight() == 0; });
}

// The schedule and alert-log replies are read whole and handed on; the sun
// times of one schedule list stay for the next; a reply that breaks off is
// reported instead, with nothing handed on.
TEST_F(QuibTest, ScheduleAndAlertLogRepliesReachTheirEvents)
{
    ASSERT_TRUE(connect());
    QList<int> errors;
    // Each exchange error reports its kind here; alert-log failures report kind 15.
    quib->onExchangeError = [&](int kind, const QString &) { errors << kind; };
    QList<QPair<int, int>> sun;
    quib->onSchedulersLoaded = [&](SchedulerItemList &l) {
        for (const auto &s : l)
            sun.append({s->sunrisetime, s->sunsettime});
    };
    QStringList alerts;
    quib->onAlertsLoaded = [&](AlertItemList &l) {
        for (const auto &a : l)
            alerts << a->Message + QLatin1Char('@') + a->When;
    };

    // The list holds no schedule, only a <sun> element plus sunrise and sunset times; it still
    // reaches onSchedulersLoaded as one item carrying 712 and 1655.
    device.setAnswer(
        QStringLiteral("/iphone/gschedule"),
        FakeAnswer::text(QStringLiteral("<schedules><sun></sun><sunrisetime>712</sunrisetime>"
                                        "<sunsettime>1655</sunsettime></schedules>")));
    quib->getSchedulers(nullptr);
    ASSERT_TRUE(waitFor([&] { return sun.size() == 1; }));
    EXPECT_EQ(sun.first(), qMakePair(712, 1655)); // the placeholder of an empty list
    device.setAnswer(QStringLiteral("/iphone/gschedule"),
                     FakeAnswer::text(QStringLiteral("<schedules></schedules>")));
    quib->getSchedulers(nullptr);
    ASSERT_TRUE(waitFor([&] { return sun.size() == 2; }));
    // This answer has no times at all, yet the item shows 712 and 1655 again, carried over from
    // the previous list.
    EXPECT_EQ(sun.last(), qMakePair(712, 1655));

    device.setAnswer(QStringLiteral("/iphone/proxygeturlP"),
                     FakeAnswer::text(QStringLiteral(
                         "<alerts><alert><message>Door open</message><when>12:00</when>"
                         "<snapshot>3</snapshot></alert></alerts>")));
    quib->getAlertLog(nullptr, 0);
    ASSERT_TRUE(waitFor([&] { return !alerts.isEmpty(); }));
    EXPECT_EQ(alerts, QStringList{QStringLiteral("Door open@12:00")});

    // The text breaks off inside the second alert.
    device.setAnswer(QStringLiteral("/iphone/proxygeturlP"),
                     FakeAnswer::text(QStringLiteral(
                         "<alerts><alert><message>Late</message><when>13:00</when></alert>"
                         "<alert><message>Cut")));
    quib->getAlertLog(nullptr, 0);
    ASSERT_TRUE(waitFor([&] { return errors.contains(15); }));
    // The complete first alert "Late" is not handed on either; only the earlier "Door open" is in
    // the list.
    EXPECT_EQ(alerts.size(), 1);
    EXPECT_EQ(TQuib::exchangeErrorText(15), QStringLiteral("Error updating alert log"));
}

TEST_F(QuibTest, WarningsOncePerResetAndNotWhileJustActive)
{
    ASSERT_TRUE(connect());
    // A 202 Accepted answer to a send is what raises warning 3.
    device.setAnswer(QStringLiteral("/iphone/send"),
                     FakeAnswer::text(QStringLiteral("ok"), 202, "Accepted"));
    quib->setValueForGroup(QStringLiteral("1/1/0"), QStringLiteral("1.001"), QStringLiteral("1"),
                           nullptr);
    quib->setValueForGroup(QStringLiteral("1/1/0"), QStringLiteral("1.001"), QStringLiteral("0"),
                           nullptr);
    ASSERT_TRUE(waitFor([this] { return quib->requestsInFlight() == 0; }));
    // Two sends each get 202, yet warning 3 is recorded once and only one message is shown.
    EXPECT_EQ(quib->shownWarnings, QList<int>{3});
    EXPECT_EQ(messages.size(), 1);
    EXPECT_TRUE(messages[0].startsWith(QLatin1String("The configuration in your kavro")));

    // 202 to the profile command shows nothing.
    quib->ResetWarnings();
    quib->shownWarnings.clear();
    quib->ConnectionSucces(203, QString());
    quib->ConnectionSucces(204, QString());
    quib->ConnectionSucces(203, QString());
    // Status 203 raises 4 and 204 raises 5; the second 203 adds nothing, because 4 has already
    // shown since the reset.
    EXPECT_EQ(quib->shownWarnings, (QList<int>{4, 5}));

    // Activation silences warnings for a while.
    quib->shownWarnings.clear();
    quib->setActive(true);
    EXPECT_TRUE(quib->justActive);
    // While justActive holds after setActive(true), a failure shows no warning.
    quib->ConnectionFailed(101, 0, QString());
    EXPECT_TRUE(quib->shownWarnings.isEmpty());
    ASSERT_TRUE(waitFor([this] { return !quib->justActive; }));
    quib->ConnectionFailed(101, 0, QString());
    quib->ConnectionFailed(101, 0, QString());
    // Once the 100 ms activation delay has passed, failure 101 raises warning 2, but only once for
    // two failures.
    EXPECT_EQ(quib->shownWarnings, QList<int>{2});
    quib->setActive(false);
}

TEST_F(QuibTest, ConnectionFailureWarningTable)
{
    // en is the failure's error number, sc its status code, and warning the single warning
    // expected, with 0 meaning none; for example 111 with status 98 or 104 gives 12, and status
    // 429 gives 22 after error 111, 101 or 110.
    struct Case
    {
        int en, sc, warning;
    } cases[] = {{111, 98, 12},  {111, 104, 12}, {111, 101, 11}, {111, 105, 15}, {111, 106, 14},
                 {111, 107, 21}, {111, 429, 22}, {111, 5, 0},    {101, 0, 2},    {1042, 0, 2},
                 {101, 429, 22}, {110, 401, 0},  {110, 429, 22}};
    for (const Case &c : cases) {
        quib->ResetWarnings();
        quib->shownWarnings.clear();
        quib->ConnectionFailed(c.en, c.sc, QString());
        EXPECT_EQ(quib->shownWarnings, c.warning ? QList<int>{c.warning} : QList<int>{})
            << c.en << " " << c.sc;
        // Whatever warning shows, every failure leaves currentStatus at 3; no connection is made
        // in this test.
        EXPECT_EQ(quib->currentStatus, 3);
    }
}

TEST_F(QuibTest, ReconnectsAfterTheDeviceDrops)
{
    // Activation alone brings up the connection, without calling connect().
    quib->setActive(true);
    ASSERT_TRUE(waitFor([this] { return quib->connected; }));
    EXPECT_EQ(quib->currentStatus, 4);
    device.dropConnections();
    ASSERT_TRUE(waitFor([this] { return !quib->connected; }));
    ASSERT_TRUE(waitFor([this] { return quib->connected; }));
    // Dropping the connections leads to a second persistent connection to the device.
    EXPECT_GE(device.persistentCount(), 2);
    quib->setActive(false);

    // An account without a user name never connects and shows status 1.
    quib->Disconnect();
    quib->activeAccount()->Username.clear();
    quib->Reconnect();
    // Without a user name, Reconnect sets status 1 and leaves connecting false before it returns,
    // so both are checked without waiting.
    EXPECT_EQ(quib->currentStatus, 1);
    EXPECT_FALSE(quib->connecting);
}

TEST_F(QuibTest, RequestsAreParkedAndFreedAfter21Seconds)
{
    qint64 now = 1000000;
    // The clock is replaced so the age of parked requests can be stepped exactly.
    quib->nowMs = [&now] { return now; };
    ASSERT_TRUE(connect());
    quib->getFirmwareInfo(nullptr);
    ASSERT_TRUE(waitFor([this] { return quib->requestsInFlight() == 0; }));
    // A finished request stays parked and owned instead of being freed at once.
    EXPECT_EQ(quib->parkedRequests(), 1);
    EXPECT_EQ(quib->ownedRequests(), 1);
    now += 20999;
    quib->getFirmwareInfo(nullptr);
    ASSERT_TRUE(waitFor([this] { return quib->requestsInFlight() == 0; }));
    EXPECT_EQ(quib->parkedRequests(), 2);
    now += 1;
    quib->getFirmwareInfo(nullptr);
    ASSERT_TRUE(waitFor([this] { return quib->requestsInFlight() == 0; }));
    // Parked at t0, the first request is freed by the time the third has finished at t0 + 21000;
    // at t0 + 20999 it was still there, so a request goes once it is 21000 ms old.
    EXPECT_EQ(quib->parkedRequests(), 2); // the first went
    EXPECT_EQ(quib->ownedRequests(), 2);
}

TEST_F(QuibTest, TwinRefusedLocallyWarnsOnlyWhenTheOtherSideFails)
{
    // The local route is refused with 401.
    device.setAnswer(QStringLiteral("/iphone/proxygeturl"),
                     FakeAnswer::text(QStringLiteral("no"), 401, "Unauthorized"));
    // The remote side is slow to fail: it points at a relay that never answers.
    QTcpServer silent;
    silent.listen(QHostAddress::LocalHost, 0);
    // The remote twin aims at a server that listens but never answers, so it fails only when the
    // 600 ms read timeout runs out.
    quib->activeAccount()->RemotePort = silent.serverPort();
    quib->kavroConnector->readTimeoutMs = 600;
    quib->getProfiles(nullptr);
    ASSERT_TRUE(device.waitForRequests(1));
    waitFor([] { return false; }, 300);
    // 300 ms after the local refusal no warning has shown, because the remote twin is still
    // waiting.
    EXPECT_TRUE(quib->shownWarnings.isEmpty()); // the twin still runs
    ASSERT_TRUE(waitFor([this] { return !quib->shownWarnings.isEmpty(); }));
    // When the remote twin fails too, the warning is 1, the one for the local 401 refusal.
    EXPECT_EQ(quib->shownWarnings, QList<int>{1});
}

TEST_F(QuibTest, CertificateFailuresFetchOnceThenAskForTheCode)
{
    qint64 now = 5000000;
    quib->nowMs = [&now] { return now; };
    std::atomic<int> fetches{0}; // counted on the fetch's worker
    // The fetch yields an empty string, and runs on a worker thread, hence the atomic counter.
    quib->fetchAppCert = [&fetches](const TkavroSettings &, const std::atomic<bool> &) {
        ++fetches;
        return QString();
    };
    int asked = 0;
    // The validation-code prompt declines, as a user cancelling would.
    quib->shell.askValidationCode = [&asked](const QString &, const QString &, int) {
        ++asked;
        return false;
    };
    quib->activeAccount()->MVC = 1234567;
    quib->getDeviceAppCert();
    ASSERT_TRUE(waitFor([&] { return fetches == 1; }));
    now += 5000;
    quib->getDeviceAppCert();
    waitFor([] { return false; }, 100);
    // A call 5 s after the first neither fetches again nor asks for a code.
    EXPECT_EQ(fetches, 1);
    EXPECT_EQ(asked, 0);
    now += 20000;
    quib->getDeviceAppCert();
    // 25 s after the first call, the next call asks for the code at once, before returning, and
    // still does not fetch again.
    EXPECT_EQ(asked, 1);
    EXPECT_EQ(fetches, 1);
    EXPECT_TRUE(messages.contains(QStringLiteral("Could not validate device")));
}

TEST_F(QuibTest, AccountUpdatesReachOnlyKnownAccountsAndAreSaved)
{
    const QString path = kavro::dataFilePath(QStringLiteral("settings.xcf"));
    // Saving first gives the file that the update below is written into.
    quib->saveSettings(path);
    TkavroSettings *a = quib->activeAccount();
    quib->applyAccountUpdate(a, {TAccountUpdate::Kind::AppToken, QStringLiteral("tok-9"), -1});
    TkavroSettings stranger;
    quib->applyAccountUpdate(&stranger,
                             {TAccountUpdate::Kind::AppToken, QStringLiteral("nope"), -1});
    // An account that is not in the controller's list is left as it was.
    EXPECT_EQ(stranger.AppToken, QString());
    TkavroSettingsData back;
    TkavroSettingsFile::load(path, back);
    // Reading the file back shows that the token applied to the known account was saved.
    EXPECT_EQ(back.accounts[0]->AppToken, QStringLiteral("tok-9"));
}

namespace {
// Answers fed straight to the dispatcher, one request kind at a time.
class DispatchTest : public ::testing::Test
{
protected:
    // No hooks and no connection: each callback only records what reached it, so the order of
    // calls can be compared directly.
    void SetUp() override
    {
        kavro::setMessageHooks({});
        quib = std::make_unique<TQuib>();
        auto a = std::make_unique<TkavroSettings>();
        a->Password = QStringLiteral("long-enough");
        quib->data.accounts.push_back(std::move(a));
        quib->onDocument = [this](int kind, TkavroRequest *) { documents << kind; };
        quib->onProfilesLoaded = [this](const QString &t) {
            events << QStringLiteral("profiles:") + t;
        };
        quib->onAccountCheckResult = [this](int s, int t, const QString &) {
            events << QStringLiteral("check:%1:%2").arg(s).arg(t);
        };
        quib->onHideLoadingForm = [this] { events << QStringLiteral("hide"); };
        quib->onLoadProfileFailed = [this] { events << QStringLiteral("profilefailed"); };
        quib->shell.accessToken = [this](const QString &t) {
            events << QStringLiteral("token:") + t;
        };
        quib->shell.semJson = [this](const QString &t) { events << QStringLiteral("json:") + t; };
        quib->onCommandFailed = [this](int kind, int, int, QObject *) {
            events << QStringLiteral("silentfail:%1").arg(kind);
        };
    }
    // Builds a request of the given kind with an answer and a 200 status; the fixture keeps each
    // one in owned and passes the raw pointer on.
    TkavroRequest *make(int kind, const QString &answer, QObject *sender = nullptr,
                        bool doReturn = true)
    {
        owned.push_back(std::make_unique<TkavroRequest>());
        TkavroRequest *r = owned.back().get();
        r->toDo = kind;
        r->requestResultString = answer;
        r->statusCode = 200;
        r->sender = sender;
        r->doReturn = doReturn;
        return r;
    }
    std::unique_ptr<TQuib> quib;
    std::vector<std::unique_ptr<TkavroRequest>> owned;
    QList<int> documents;
    QStringList events;
};
} // namespace

TEST_F(DispatchTest, EachKindGoesWhereItBelongs)
{
    RecordingCell cell;
    // A profile answer (kind 2) also sets justActive.
    quib->RequestSucces(make(2, QStringLiteral("<profile/>")));
    EXPECT_TRUE(quib->justActive);
    quib->RequestSucces(make(3, QStringLiteral("1 Main")));
    for (int kind : {6, 7, 9, 10, 15, 17, 24, 30, 51})
        quib->RequestSucces(make(kind, QStringLiteral("<x/>")));
    // Kind 18 goes out as a document only when it has a sender; the second call, without one, adds
    // nothing.
    quib->RequestSucces(make(18, QStringLiteral("<stats/>"), &cell));
    quib->RequestSucces(make(18, QStringLiteral("<stats/>"))); // no sender: nothing
    quib->RequestSucces(make(12, QString()));
    quib->RequestSucces(make(19, QString()));
    TkavroRequest *token = make(46, QStringLiteral("tok"));
    token->snid = QStringLiteral("1");
    quib->RequestSucces(token);
    // A kind-43 answer sent for a cell goes to that cell as a value with empty group and eis and
    // tag 0; sent for any other object it goes to semJson instead.
    quib->RequestSucces(make(43, QStringLiteral("{\"a\":1}"), &cell));
    QObject dialog;
    quib->RequestSucces(make(43, QStringLiteral("{}"), &dialog));
    // From a firmware answer, the text after "SN " becomes the account's SN.
    TkavroRequest *fw = make(40, QStringLiteral("FW 2.0\nSN KV-77\n"));
    quib->RequestSucces(fw);
    // Kind 51 never appears: a successful answer of that kind is neither a document nor an event.
    EXPECT_EQ(documents, (QList<int>{2, 6, 7, 9, 10, 15, 17, 24, 30, 18}));
    EXPECT_EQ(events,
              (QStringList{"profiles:1 Main", "check:200:0", "hide", "token:tok", "json:{}"}));
    EXPECT_EQ(cell.seen, QStringList{QStringLiteral("||{\"a\":1}|0")});
    EXPECT_EQ(quib->activeAccount()->SN, QStringLiteral("KV-77"));
    // Every request handed over, whatever its kind, ends up parked.
    EXPECT_EQ(quib->parkedRequests(), int(owned.size()));
}

TEST_F(DispatchTest, FailuresWarnBySituation)
{
    struct Case
    {
        int kind, error, status;
        bool doReturn;
        QList<int> warnings;
        QStringList events;
    } cases[] = {
        {1, 110, 401, true, {1}, {}},
        {1, 110, 404, true, {6}, {}},
        {55, 110, 404, true, {}, {}},
        {1, 110, 406, true, {7}, {}},
        {1, 110, 408, true, {10}, {}},
        {1, 101, 0, true, {2}, {}},
        {1, 101, 0, false, {}, {"silentfail:1"}},
        {2, 110, 401, true, {1}, {"profilefailed"}},
        {12, 110, 401, true, {}, {"check:401:0"}},
        {19, 101, 0, true, {2, 8}, {"hide"}},
        {51, 101, 0, true, {}, {}},
        {0, 101, 0, false, {}, {"silentfail:0"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.kind);
        quib->ResetWarnings();
        quib->shownWarnings.clear();
        events.clear();
        TkavroRequest *r = make(c.kind, QString(), nullptr, c.doReturn);
        r->ErrorNr = c.error;
        r->statusCode = c.status;
        quib->RequestFailed(r);
        EXPECT_EQ(quib->shownWarnings, c.warnings);
        EXPECT_EQ(events, c.events);
    }
    // Warning 1 shows again for the profile request even when shown before.
    quib->shownWarnings.clear();
    TkavroRequest *again = make(2, QString());
    again->ErrorNr = 110;
    again->statusCode = 401;
    quib->RequestFailed(again);
    EXPECT_EQ(quib->shownWarnings, QList<int>{1});
}

TEST_F(DispatchTest, TwinRefusalIsPassedOn)
{
    TkavroRequest *local = make(2, QString());
    TkavroRequest *remote = make(2, QString());
    // Linked twins are the same request sent by two routes; the one that fails first leaves its
    // outcome to the other.
    TkavroRequest::linkTwins(local, remote);
    local->ErrorNr = 110;
    local->statusCode = 401;
    quib->RequestFailed(local);
    // The local refusal shows nothing while its twin still runs.
    EXPECT_TRUE(quib->shownWarnings.isEmpty());
    EXPECT_EQ(remote->relatedRequest, nullptr);
    // The refusal unlinks the twins and hands its 401 over to the remote request.
    EXPECT_EQ(remote->relatedStatusCode, 401);
    remote->ErrorNr = 101;
    quib->RequestFailed(remote);
    // The remote failure is error 101, which alone would show 2, but the handed-over 401 leads to
    // warning 1.
    EXPECT_EQ(quib->shownWarnings, QList<int>{1});
    EXPECT_EQ(quib->parkedRequests(), 2); // the refused twin is parked too
}

namespace {
// The profile holds a layout, one alert, the fingerprint fp-2, a return time of 90, a page "Home"
// holding a switch "Light", and two local images, 7 and 8, of profile 7.
const char *kProfile = R"(<?xml version="1.0" encoding="UTF-8"?>
<components>
 <layout><frame><type>p</type><pt>r</pt><id>1</id><page>1</page></frame></layout>
 <alerts><alert><alertservice>5</alertservice><alertname>Door</alertname>
  <alertmessage>Front door open</alertmessage><alertgotopage>1</alertgotopage></alert></alerts>
 <md5>fp-2</md5><startpage>1</startpage><returnpage>0</returnpage><returnpagetime>90</returnpagetime>
 <component><page>1</page><order>1</order><type>page</type><desc>Home</desc></component>
 <component><page>1</page><order>2</order><type>switch</type><desc>Light</desc>
  <statusgroup>12</statusgroup><sendgroup>1/1/0</sendgroup></component>
 <limages>
  <limage><limageID>7</limageID><limageVersion>1</limageVersion><limageProfile>7</limageProfile>
   <limageType>0</limageType><limageLocalName>plan</limageLocalName></limage>
  <limage><limageID>8</limageID><limageVersion>1</limageVersion><limageProfile>7</limageProfile>
   <limageType>1</limageType><limageLocalName>lamp</limageLocalName></limage>
 </limages>
</components>)";

// Encodes a 4×4 image filled with c as PNG into memory, as the body of a binary answer.
QByteArray pngBytes(QColor c)
{
    QImage img(4, 4, QImage::Format_ARGB32);
    img.fill(c);
    QByteArray out;
    QBuffer b(&out);
    b.open(QIODevice::WriteOnly);
    img.save(&b, "PNG");
    return out;
}
} // namespace

TEST_F(QuibTest, ProfileFromTheDeviceIsStoredAndComesBackFromTheFiles)
{
    QTemporaryDir folder;
    quib->accountFolder = folder.path() + QLatin1Char('/');
    // The image store shares the account folder and is handed to the controller; it is detached
    // again before it goes out of scope.
    TLocalImages images(folder.path() + QLatin1Char('/'));
    images.Load(0);
    quib->setLocalImages(&images);
    int layouts = 0;
    quib->onLayoutChanged = [&layouts] { ++layouts; };
    device.setAnswer(QStringLiteral("/iphone/proxygeturl"),
                     FakeAnswer::text(QString::fromUtf8(kProfile)));
    // Each image request gets the same red PNG.
    device.setAnswer(QStringLiteral("/iphone/proxygeturlP"),
                     FakeAnswer::binary(pngBytes(Qt::red), "image/png"));
    ASSERT_TRUE(connect());
    quib->reloadConfigProxy(nullptr);
    // Waits for both the new layout and both images, which load after the profile has been parsed.
    ASSERT_TRUE(waitFor([&] {
        const TImageInfo *a = images.findImageInfo(7), *b = images.findImageInfo(8);
        return layouts > 0 && a && b && a->loaded && b->loaded;
    }));
    ASSERT_NE(quib->basePage, nullptr);
    EXPECT_EQ(quib->activeAccount()->MD5, QStringLiteral("fp-2"));
    EXPECT_EQ(quib->activeAccount()->returnToPageTime, 90);
    ASSERT_NE(quib->Alerts, nullptr);
    ASSERT_EQ(quib->Alerts->alerts.size(), 1u);
    EXPECT_EQ(quib->Alerts->alerts[0].Message, QStringLiteral("Front door open"));

    // The images came one after the other, each through the device.
    QStringList imageBodies;
    for (const FakeRequest &r : device.requests())
        if (r.optionLines().value(1) == QLatin1String("/iphone/getImage.php"))
            imageBodies << r.optionLines().value(2);
    // One device request per image, in the order the profile lists them.
    EXPECT_EQ(imageBodies, (QStringList{"Profile=7&imageID=7", "Profile=7&imageID=8"}));
    // The device learns who this client is; the id keeps its braces.
    bool tokenSent = false;
    for (const FakeRequest &r : device.requests())
        if (r.optionLines().value(1) == QLatin1String("/iphone/setDeviceToken.php"))
            tokenSent = r.optionLines().value(2).contains(QStringLiteral("&Token=") +
                                                          kavro::urlEncode(kavro::getDeviceID()) +
                                                          QLatin1Char('&'));
    EXPECT_TRUE(tokenSent);

    // A new controller shows the same pages from the files, before any connection.
    TQuib second;
    second.accountFolder = quib->accountFolder;
    // The second controller reads the stored files, never connecting, and rebuilds the same pages
    // and alerts.
    second.loadLayout();
    ASSERT_NE(second.basePage, nullptr);
    // Section 0, cell 0 of the base page is the start page "Home", whose own first cell is the
    // switch "Light".
    TkavroPageComponent *start = second.basePage->getSection(0)->getCell(0);
    ASSERT_NE(start, nullptr);
    EXPECT_EQ(start->Name(), QStringLiteral("Home"));
    EXPECT_EQ(start->getSection(0)->getCell(0)->Name(), QStringLiteral("Light"));
    EXPECT_EQ(start->getSection(0)->getCell(0)->sendgroup(), QStringLiteral("1/1/0"));
    ASSERT_NE(second.Alerts, nullptr);
    EXPECT_EQ(*second.Alerts, *quib->Alerts);

    // A document that is no XML keeps the model.
    TkavroPageComponent *before = quib->basePage.get();
    EXPECT_FALSE(quib->parseProfileXML(QStringLiteral("<components><oops>")));
    // A parse failure returns false and keeps the current page model.
    EXPECT_EQ(quib->basePage.get(), before);
    quib->setLocalImages(nullptr);
}

TEST(ServerMessage, ParsesTheFourFields)
{
    const TServerMessage m = TQuib::parseServerMessage(QStringLiteral(
        "{\"title\":\"Update\",\"message\":\"A new version\",\"buttontitle\":\"Download\","
        "\"buttonlink\":\"https://example.com/get\"}"));
    EXPECT_EQ(m.title, QStringLiteral("Update"));
    EXPECT_EQ(m.message, QStringLiteral("A new version"));
    EXPECT_EQ(m.buttonTitle, QStringLiteral("Download"));
    EXPECT_EQ(m.buttonLink, QStringLiteral("https://example.com/get"));
    // A document without the four keys gives empty fields.
    EXPECT_EQ(TQuib::parseServerMessage(QStringLiteral("{\"other\":\"x\"}")).title, QString());
}

TEST_F(QuibTest, WebApiCallsReachTheFakeAndFollowOnlyHttpsLinks)
{
    FakeWebApi web;
    ASSERT_TRUE(web.start());
    QTemporaryDir dir;
    const QString ca = dir.filePath(QStringLiteral("ca.pem"));
    // The fake HTTPS server's authority is written to a file so the web client can be pointed at
    // it through the configuration.
    ASSERT_TRUE(FakeWebApi::writeAuthorityFile(ca));
    TkavroConfig::setValue(QLatin1String(TkavroConfig::kWebApiBaseUrlKey), web.baseUrl());
    TkavroConfig::setValue(QLatin1String(TkavroConfig::kWebApiCaFileKey), ca);
    QStringList opened;
    // Links are recorded instead of opened, and askChoice always accepts, so only the controller's
    // own check on the link decides whether it opens.
    kavro::setUrlOpener([&opened](const QString &u) {
        opened << u;
        return true;
    });
    kavro::MessageHooks hooks;
    hooks.askChoice = [](const QString &, const QString &, const QString &, const QString &) {
        return true;
    };
    kavro::setMessageHooks(hooks);

    struct Case
    {
        const char *link;
        bool opens;
    } cases[] = {{"https://example.com/update", true},
                 {"http://example.com/update", false},
                 {"javascript:alert(1)", false}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.link);
        opened.clear();
        web.setAnswer(
            QStringLiteral("/iphone/windowscheck.php"),
            FakeHttpAnswer::text(QByteArray("{\"title\":\"News\",\"message\":\"Hello there\","
                                            "\"buttontitle\":\"Open\",\"buttonlink\":\"") +
                                 c.link + "\"}"));
        quib->getWindowsMessageFromServer();
        // Once no HTTP call is left, a further 50 ms gives the opener time to be reached before
        // counting.
        ASSERT_TRUE(waitFor([this] { return quib->httpCallCount() == 0; }));
        waitFor([] { return false; }, 50);
        // Only the https link is opened; the http link and the script link never reach the opener.
        EXPECT_EQ(opened.size(), c.opens ? 1 : 0);
    }

    web.setAnswer(QStringLiteral("/iphone/getRLXClientInfo.php"),
                  FakeHttpAnswer::text("SU SD 1 2007001"));
    int done = 0;
    quib->onRLXInfoDone = [&done] { ++done; };
    quib->getRLXinfoFromServer(*quib->activeAccount());
    ASSERT_TRUE(waitFor([&done] { return done == 1; }));
    // The answer "SU SD 1 2007001" sets success and the US, DS and DE flags, and gives a DV of
    // 2007001.
    EXPECT_TRUE(quib->rlxInfo.rlxinfosuccess);
    EXPECT_TRUE(quib->rlxInfo.rlxinfoUS && quib->rlxInfo.rlxinfoDS && quib->rlxInfo.rlxinfoDE);
    EXPECT_EQ(quib->rlxInfo.rlxinfoDV, 2007001);
    const auto requests = web.requests();
    ASSERT_FALSE(requests.isEmpty());
    // The request carries the account's password as the form field "password".
    EXPECT_EQ(requests.last().formValue(QStringLiteral("password")),
              QStringLiteral("secret-password"));
    // The opener is reset so later tests do not write into the local list.
    kavro::setUrlOpener(nullptr);
    web.stop();
}
