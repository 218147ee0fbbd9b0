/*
 * Builds the on-disk state that the app tests start from, and gives them a way to wait for
 * asynchronous results. prepare points XDG_DATA_HOME at a temporary folder first, then writes a
 * settings file with one account through TkavroSettingsFile::save, and finally parses and stores a
 * profile built by profileXml and component. The account's port comes from closedPort, so by
 * default nothing answers; a tweak callback can point it elsewhere before saving. waitFor keeps
 * the Qt event loop turning while a test polls a condition.
 */
#include "app_fixture.h"

#include "kavro_base.h"
#include "profile_parser.h"
#include "profile_store.h"
#include "settings_file.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QTcpServer>
#include <QThread>

namespace {

// Page and order fill %1 and %2 one at a time; the four strings then go in one multi-argument arg
// call, which fills %3 to %6 in a single pass. For example, component(1, 2, "switch", "Light",
// "12", "1/1/1") gives page 1, order 2, status group 12 and send group 1/1/1. Omitted groups
// become empty elements.
QString component(int page, int order, const char *type, const char *desc,
                  const char *statusgroup = "", const char *sendgroup = "")
{
    return QStringLiteral("<component><page>%1</page><order>%2</order><type>%3</type>"
                          "<desc>%4</desc><statusgroup>%5</statusgroup>"
                          "<sendgroup>%6</sendgroup></component>\n")
        .arg(page)
        .arg(order)
        .arg(QLatin1String(type), QString::fromUtf8(desc), QLatin1String(statusgroup),
             QLatin1String(sendgroup));
}

// Page 3 gets only its page component, while pages 1 and 2 each carry one switch. Only "Light" has
// groups.
QString profileXml()
{
    QString x =
        QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<components>\n"
                       "<layout><frame><type>h</type><pt>r</pt><id>1</id><frames>"
                       "<frame><type>p</type><pt>x</pt><pv>300</pv><id>2</id><target>3</target>"
                       "<page>1</page><align>ml</align></frame>"
                       "<frame><type>p</type><pt>r</pt><id>3</id><page>2</page></frame>"
                       "</frames></frame></layout>\n"
                       "<alerts>"
                       "<alert><alertservice>5</alertservice><alertname>Door</alertname>"
                       "<alertmessage>Door [x] at [t]</alertmessage>"
                       "<alertsound>doorbell</alertsound><alertgotopage>3</alertgotopage>"
                       "<alertmaxevery>2</alertmaxevery></alert>"
                       "<alert><alertservice>6</alertservice><alertmessage>-</alertmessage>"
                       "<alertsound>bell</alertsound></alert>"
                       "<alert><alertservice>7</alertservice><alertmessage>.</alertmessage>"
                       "<alertsound>../../etc/bell</alertsound></alert>"
                       "</alerts>\n"
                       "<startpage>1</startpage>\n");
    x += component(1, 1, "page", "Home");
    x += component(1, 2, "switch", "Light", "12", "1/1/1");
    x += component(2, 1, "page", "Living");
    x += component(2, 2, "switch", "Lamp");
    x += component(3, 1, "page", "Plan");
    x += QStringLiteral("</components>\n");
    return x;
}

// A port on 127.0.0.1 that nothing listens on.
int closedPort()
{
    // Listening on port 0 lets the system choose a free port; closing the server right away leaves
    // that port with no listener.
    QTcpServer s;
    // If no port can be bound, a fixed port number is used instead.
    if (!s.listen(QHostAddress::LocalHost, 0))
        return 9;
    const int port = s.serverPort();
    s.close();
    return port;
}

} // namespace

QString TAppFixture::dataHome() const
{
    return dir.path() + QStringLiteral("/data");
}

// A failing ASSERT_TRUE only returns from this void method, so the test must check HasFatalFailure
// itself if it needs to stop.
void TAppFixture::prepare(int introdone, int returnToPageTime,
                          const std::function<void(TkavroSettingsData &)> &tweak)
{
    ASSERT_TRUE(dir.isValid());
    // This must come before any file is written, so that the data file paths resolve inside the
    // temporary folder.
    qputenv("XDG_DATA_HOME", dataHome().toUtf8());
    TkavroSettingsData d;
    auto a = std::make_unique<TkavroSettings>();
    a->Accountname = QStringLiteral("Home");
    a->LocalHost = QStringLiteral("127.0.0.1");
    a->LocalPort = closedPort();
    a->Username = QStringLiteral("user");
    a->Password = QStringLiteral("secret");
    a->returnToPageTime = returnToPageTime;
    a->returnToPage = 0;
    d.accounts.push_back(std::move(a));
    d.accountnr = 0;
    d.introdone = introdone;
    d.WinLeft = 20;
    d.WinTop = 30;
    d.WinWidth = 640;
    d.WinHeight = 480;
    d.WinState = 0;
    // The tweak runs after all defaults are set, so it can override any of them, such as LocalPort
    // or appcert.
    if (tweak)
        tweak(d);
    QString error;
    ASSERT_TRUE(
        TkavroSettingsFile::save(kavro::dataFilePath(QStringLiteral("settings.xcf")), d, &error))
        << error.toStdString();
    std::unique_ptr<TkavroProfile> profile = kavro::parseProfileXml(profileXml(), &error);
    ASSERT_TRUE(profile) << error.toStdString();
    // A parsed profile that is not storable stops here, before anything is cached.
    ASSERT_TRUE(profile->storable());
    ASSERT_TRUE(kavro::saveProfileFiles(*profile, 0, QString(), &error)) << error.toStdString();
}

// The predicate is checked before the first wait, so a condition that already holds returns true
// at once. Each round processes events for up to 20 ms and then sleeps 5 ms. A predicate that
// never holds works as a plain pause of about ms milliseconds, with the result false.
bool waitFor(const std::function<bool()> &pred, int ms)
{
    QDeadlineTimer deadline(ms);
    while (!pred()) {
        if (deadline.hasExpired())
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QThread::msleep(5);
    }
    return true;
}
