// Setting up a home through the main window: the device search finds a
// device on loopback, SETUP on the start screen opens the settings with the
// found host, the credentials are checked against the device, its profile
// list comes, and the chosen profile replaces the start screen.
#include "account_check_fakes.h"
#include "app_config.h"
#include "app_fixture.h"
#include "cells.h"
#include "device_search.h"
#include "empty_start_cell.h"
#include "fake_device.h"
#include "fake_discovery.h"
#include "fake_web_api.h"
#include "kavro_base.h"
#include "main_window.h"
#include "page_header.h"
#include "page_stack_host.h"
#include "popups.h"
#include "quib.h"
#include "settings_dialog.h"
#include "settings_file.h"
#include "switch_cell.h"
#include "test_pki.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QUdpSocket>

#include <memory>

namespace {

// The profile the device returns once a profile is being loaded: one page captioned Garden holding
// a switch captioned Gate. The first test waits for exactly these two captions, so they must stay
// in step with its assertions.
const char kProfile[] = R"(<?xml version="1.0" encoding="UTF-8"?>
<components>
<layout><frame><type>p</type><pt>r</pt><id>1</id><page>1</page></frame></layout>
<startpage>1</startpage>
<component><page>1</page><order>1</order><type>page</type><desc>Garden</desc></component>
<component><page>1</page><order>2</order><type>switch</type><desc>Gate</desc>
<statusgroup>12</statusgroup><sendgroup>1/1/0</sendgroup></component>
</components>
)";

// A UDP port that nothing holds at the moment, for the search to bind.
quint16 freeUdpPort()
{
    // Binding to port 0 lets the system choose an unused port. The socket is released on return,
    // which leaves the number for the search to bind. A failed bind gives 0, and SetUp rejects 0.
    QUdpSocket s;
    if (!s.bind(QHostAddress::AnyIPv4, 0))
        return 0;
    return s.localPort();
}

// A new user: no account yet, the introduction already seen; the search
// goes to a fake device on 127.0.0.1 that announces the TLS fake's port.
class SetupFlowTest : public ::testing::Test
{
protected:
    // The order matters. XDG_DATA_HOME is redirected before settingsPath() is used, so the
    // settings file and any account files land in the temporary dir. The fakes are prepared before
    // the config points the search at them.
    void SetUp() override
    {
        kavro::registerCells();
        // Clears any result left by an earlier test, so startWindow only passes on a fresh find.
        kavro::setDiscoveryResult({});
        ASSERT_TRUE(dir.isValid());
        // Kept so TearDown can restore the variable for the tests that follow.
        savedHome = qgetenv("XDG_DATA_HOME");
        qputenv("XDG_DATA_HOME", dir.filePath(QStringLiteral("data")).toUtf8());

        // The proxy command first answers the profile list.
        ASSERT_TRUE(prepareAccountCheckFakes(device, web, dir.path(),
                                             QStringLiteral("1 Flat\n2 Garden house\n")));
        // The web fake answers the app certificate request with "OK " followed by the pin. The
        // first test expects that same pin to be stored as the account's appcert.
        web.setReply(QStringLiteral("/iphone/getAppCert.php"), QStringLiteral("OK ") + pin());

        ASSERT_TRUE(searchTarget.start());
        // The announcement carries the TLS fake's port and, after the hyphen, the loopback
        // address. startWindow checks that the search reports both.
        searchTarget.setAnswer(QByteArray("Here I am # ") + QByteArray::number(device.port()) +
                               QByteArray("-127.0.0.1"));
        const quint16 searchPort = freeUdpPort();
        ASSERT_NE(searchPort, 0);
        TkavroConfig::setValue(QLatin1String(TkavroConfig::kDiscoveryAddressKey),
                               QStringLiteral("127.0.0.1"));
        TkavroConfig::setValue(QLatin1String(TkavroConfig::kDiscoveryPortKey), searchPort);
        TkavroConfig::setValue(QLatin1String(TkavroConfig::kDiscoveryTargetPortKey),
                               searchTarget.port());

        // A settings file with the introduction marked done and a fixed geometry, but no account.
        // The window therefore opens on the empty start screen.
        TkavroSettingsData d;
        d.introdone = 1;
        d.WinLeft = 20;
        d.WinTop = 30;
        d.WinWidth = 900;
        d.WinHeight = 700;
        QString error;
        ASSERT_TRUE(TkavroSettingsFile::save(settingsPath(), d, &error)) << error.toStdString();
    }

    // The window goes first, so it stops using the fakes before they stop. The config keys touched
    // by these tests are then set back to fixed values and the data home is restored.
    void TearDown() override
    {
        w.reset();
        searchTarget.stop();
        device.stop();
        web.stop();
        kavro::setDiscoveryResult({});
        TkavroConfig::setValue(QLatin1String(TkavroConfig::kWebApiBaseUrlKey),
                               QStringLiteral("https://127.0.0.1:9"));
        TkavroConfig::setValue(QLatin1String(TkavroConfig::kDiscoveryTargetPortKey), 9);
        TkavroConfig::setValue(QLatin1String(TkavroConfig::kDiscoveryPortKey),
                               TkavroConfig::kDiscoveryPortDefault);
        qputenv("XDG_DATA_HOME", savedHome);
    }

    // The hex SHA-256 of the fake device's certificate, which is both what the web fake hands out
    // and what the stored account must hold.
    static QString pin() { return TestPki::sha256Hex(TestPki::deviceCert().certificate); }
    static QString settingsPath() { return kavro::dataFilePath(QStringLiteral("settings.xcf")); }
    QString deviceHost() const { return QStringLiteral("127.0.0.1:%1").arg(device.port()); }

    // Reads the settings file back as the window saved it. load's return is not checked, so
    // callers test whatever d holds afterwards.
    static TkavroSettingsData stored()
    {
        TkavroSettingsData d;
        TkavroSettingsFile::load(settingsPath(), d);
        return d;
    }

    // Starts the window and waits for the search to find the fake device.
    void startWindow()
    {
        // The page stack factory is set before showStart, so the pages shown after loading a
        // profile use the host's stack.
        w = std::make_unique<TkavroMainForm>(QStringList{QStringLiteral("--size=900x700")});
        w->setPageStackFactory(TkavroPageStackHost::factory());
        w->showStart();
        // Waits up to 5 s for the search to finish. It then checks that the found host and port
        // are the fake device's, and that the search target was asked at least once.
        ASSERT_TRUE(waitFor([] { return kavro::discoveryResult().found; }, 5000));
        const kavro::TDiscoveryResult &found = kavro::discoveryResult();
        EXPECT_EQ(found.localHost, QStringLiteral("127.0.0.1"));
        EXPECT_EQ(found.port, device.port());
        EXPECT_GE(searchTarget.searchCount(), 1);
    }

    // SETUP on the start screen shows the settings in the window's popup area.
    TkavroSettingsDialog *openSetup()
    {
        // tapControl is retried because SETUP may not exist until the start screen has been built.
        // The tap also returns false until it succeeds.
        EXPECT_TRUE(waitFor([&] { return w->tapControl(QStringLiteral("SETUP")); }, 5000));
        TkavroSettingsDialog *shown = nullptr;
        EXPECT_TRUE(waitFor(
            [&] {
                shown = w->findChild<TkavroSettingsDialog *>();
                return shown && shown->isVisible();
            },
            3000));
        if (shown) {
            // The settings must show inside the window's popup area as its window item, not as a
            // window of their own.
            EXPECT_EQ(w->popups()->windowItem(), shown);
        }
        return shown;
    }

    template <typename T = QWidget>
    T *child(const char *name) const
    {
        // Looks a widget up by object name inside the current dialog. It gives null when no dialog
        // is open yet or nothing matches, and records a non-fatal failure naming the widget.
        T *c = dialog ? dialog->findChild<T *>(QString::fromLatin1(name)) : nullptr;
        EXPECT_NE(c, nullptr) << name;
        return c;
    }
    QString label(const char *name) const
    {
        const QLabel *l = child<QLabel>(name);
        return l ? l->text() : QString();
    }
    void type(const char *edit, const QString &text)
    {
        // The ASSERT only returns from this helper; callers check HasFatalFailure to stop.
        QLineEdit *e = child<QLineEdit>(edit);
        ASSERT_NE(e, nullptr);
        e->setFocus();
        // Selecting all and pressing Backspace clears old text through real key events. Backspace
        // is skipped on an empty edit, then the new text is typed.
        e->selectAll();
        if (!e->text().isEmpty())
            QTest::keyClick(e, Qt::Key_Backspace);
        QTest::keyClicks(e, text);
    }

    // Opens the settings, checks the prefilled hosts, types the credentials
    // and taps Apply.
    void enterCredentials(const QString &password)
    {
        dialog = openSetup();
        ASSERT_NE(dialog, nullptr);
        EXPECT_EQ(child<QLineEdit>("IPEdit")->text(), deviceHost());
        EXPECT_EQ(child<QLineEdit>("IPExternEdit")->text(), deviceHost());
        type("UsernameEdit", QStringLiteral("alice"));
        type("PasswordEdit", password);
        ASSERT_TRUE(w->tapControl(QStringLiteral("Apply")));
        // Apply opens the check panel, whose labels report the credential check and the two hosts.
        EXPECT_TRUE(child<QWidget>("PopupPanel")->isVisible());
    }

    // The device refuses the password: the credentials fail, both hosts
    // answered.
    void refuseWrongPassword()
    {
        // serialget answers 401. The credentials then fail while both hosts still answer, as the
        // labels checked below show.
        device.setAnswer(QStringLiteral("/iphone/serialget"),
                         FakeAnswer::text(QStringLiteral("Unauthorized"), 401, "Unauthorized"));
        startWindow();
        // A fatal failure inside startWindow only left that helper, so it is checked here to stop
        // this one.
        ASSERT_FALSE(HasFatalFailure());
        enterCredentials(QStringLiteral("not-the-password"));
        ASSERT_FALSE(HasFatalFailure());
        // Label15 carries the credential result and reads Failed. Both check tags report -3, where
        // the successful case reports 1.
        ASSERT_TRUE(waitFor([&] { return label("Label15") == QLatin1String("Failed"); }, 10000));
        EXPECT_EQ(label("Label16"), QStringLiteral("OK"));
        EXPECT_EQ(label("Label17"), QStringLiteral("OK"));
        EXPECT_EQ(dialog->checkResult(TkavroSettingsDialog::kLocalCheckTag), -3);
        EXPECT_EQ(dialog->checkResult(TkavroSettingsDialog::kRemoteCheckTag), -3);
    }

    // Proxy commands the device received whose body names what.
    int proxyRequests(const QString &what) const
    {
        // Counts proxygeturl requests whose body lines, joined with newlines, contain what. The
        // tests use it to tell the profile list request from a profile request by the script name
        // in the body.
        int n = 0;
        for (const FakeRequest &r : device.requests())
            if (r.path == QLatin1String("/iphone/proxygeturl") &&
                r.bodyLines.join(QLatin1Char('\n')).contains(what))
                ++n;
        return n;
    }

    static QStringList accountFiles()
    {
        // Files a loaded profile leaves in the data folder; an empty list means nothing was
        // loaded.
        return QDir(kavro::getDataFolder())
            .entryList({QStringLiteral("components.*"), QStringLiteral("layouts.*"),
                        QStringLiteral("alerts.*")},
                       QDir::Files);
    }

    TkavroSwitchCell *visibleSwitch(const QString &caption) const
    {
        // Only visible cells count, so switches on pages that are not showing are skipped.
        for (TkavroSwitchCell *c : w->findChildren<TkavroSwitchCell *>())
            if (c->isVisible() && c->leftLabel()->text() == caption)
                return c;
        return nullptr;
    }
    bool headerShows(const QString &title) const
    {
        for (TkavroPageHeader *h : w->findChildren<TkavroPageHeader *>())
            if (h->isVisible() && h->title() == title)
                return true;
        return false;
    }
    bool startScreenShown() const
    {
        // The start screen counts as shown while any empty start cell is visible; after a profile
        // loads, none should be.
        for (TkavroEmptyStartCell *c : w->findChildren<TkavroEmptyStartCell *>())
            if (c->isVisible())
                return true;
        return false;
    }

    QTemporaryDir dir;
    QByteArray savedHome;
    FakeDevice device;
    FakeWebApi web;
    // The search target listens on loopback only, matching the discovery address set in SetUp.
    FakeDiscoveryDevice searchTarget{QHostAddress(QHostAddress::LocalHost)};
    std::unique_ptr<TkavroMainForm> w;
    // Set by enterCredentials. It stays null until then, and child() returns null while it is.
    TkavroSettingsDialog *dialog = nullptr;
};

TEST_F(SetupFlowTest, NewUserSetsUpTheHomeFromTheStartScreen)
{
    startWindow();
    ASSERT_FALSE(HasFatalFailure());
    // SETUP is tapped on the start screen, so the test waits for that screen first.
    ASSERT_TRUE(waitFor([&] { return startScreenShown(); }, 5000));
    enterCredentials(QStringLiteral("s3cret-pass"));
    ASSERT_FALSE(HasFatalFailure());

    ASSERT_TRUE(waitFor(
        [&] {
            return label("Label15") == QLatin1String("OK") &&
                   label("Label16") == QLatin1String("OK") &&
                   label("Label17") == QLatin1String("OK");
        },
        10000));
    // Both checks report 1 on success, against -3 when the device refuses the password.
    EXPECT_EQ(dialog->checkResult(TkavroSettingsDialog::kLocalCheckTag), 1);
    EXPECT_EQ(dialog->checkResult(TkavroSettingsDialog::kRemoteCheckTag), 1);
    // Confirms the typed username and password reached the device in a serialget request body.
    bool sawUser = false;
    for (const FakeRequest &r : device.requests())
        if (r.path == QLatin1String("/iphone/serialget") &&
            r.bodyValue(QStringLiteral("username")) == QLatin1String("alice") &&
            r.bodyValue(QStringLiteral("password")) == QLatin1String("s3cret-pass"))
            sawUser = true;
    EXPECT_TRUE(sawUser);

    // The check panel's OK closes it and asks the device for its profiles.
    auto *done = child<QPushButton>("Button2");
    ASSERT_NE(done, nullptr);
    ASSERT_EQ(done->text(), QStringLiteral("OK"));
    // Clicking OK closes the check panel and starts the profile list request.
    QTest::mouseClick(done, Qt::LeftButton);
    auto *profiles = child<QListWidget>("ProfilesLV");
    ASSERT_NE(profiles, nullptr);
    // Waits for both rows, and for the second row to have item flags again, before clicking it.
    ASSERT_TRUE(waitFor(
        [&] { return profiles->count() == 2 && profiles->item(1)->flags() != Qt::NoItemFlags; },
        10000));
    // The rows come from the proxy answer "1 Flat\n2 Garden house\n" set in SetUp. The leading
    // numbers are not shown, and the rows keep the answer's order.
    EXPECT_EQ(profiles->item(0)->text(), QStringLiteral("Flat"));
    EXPECT_EQ(profiles->item(1)->text(), QStringLiteral("Garden house"));

    // The list is asked on both hosts; the second ask gets the list too.
    waitFor([&] { return proxyRequests(QStringLiteral("getprofilesproxy.php")) >= 2; }, 2000);
    // From now on the proxy command answers the profile itself.
    device.setAnswer(QStringLiteral("/iphone/proxygeturl"),
                     FakeAnswer::text(QString::fromUtf8(kProfile)));
    // Clicking the centre of row 1 selects "Garden house". Its number, 2, must then appear in the
    // config request and as the stored Profile.
    const QRect row = profiles->visualItemRect(profiles->item(1));
    QTest::mouseClick(profiles->viewport(), Qt::LeftButton, {}, row.center());
    ASSERT_EQ(profiles->currentRow(), 1);
    ASSERT_TRUE(w->tapControl(QStringLiteral("Load profile")));
    // Load profile closes the settings dialog before the profile shows.
    EXPECT_TRUE(waitFor([&] { return !dialog->isVisible(); }, 3000));

    // The loaded page replaces the start screen. Its header shows Garden and its Gate switch is
    // visible.
    ASSERT_TRUE(waitFor([&] { return visibleSwitch(QStringLiteral("Gate")) != nullptr; }, 10000));
    EXPECT_TRUE(headerShows(QStringLiteral("Garden")));
    EXPECT_FALSE(startScreenShown());
    // The config request names the chosen profile number, 2.
    EXPECT_GE(proxyRequests(QStringLiteral("getconfigproxy.php?Profile=2&")), 1);

    // The saved settings now hold one account at index 0. It has the typed credentials, the found
    // host and port, profile 2 and the pin from the web fake.
    const TkavroSettingsData d = stored();
    ASSERT_EQ(d.accounts.size(), 1u);
    EXPECT_EQ(d.accountnr, 0);
    EXPECT_EQ(d.accounts[0]->Username, QStringLiteral("alice"));
    EXPECT_EQ(d.accounts[0]->Password, QStringLiteral("s3cret-pass"));
    EXPECT_EQ(d.accounts[0]->LocalHost, QStringLiteral("127.0.0.1"));
    EXPECT_EQ(d.accounts[0]->LocalPort, device.port());
    EXPECT_EQ(d.accounts[0]->Profile, 2);
    EXPECT_EQ(d.accounts[0]->appcert, pin());
}

TEST_F(SetupFlowTest, WrongPasswordFailsTheCredentialsAndLoadsNothing)
{
    refuseWrongPassword();
    // Assertions inside refuseWrongPassword only left that helper, so the test stops here on a
    // fatal failure.
    if (HasFatalFailure())
        return;
    // With failed credentials the panel's button reads Cancel rather than OK.
    EXPECT_EQ(child<QPushButton>("Button2")->text(), QStringLiteral("Cancel"));

    // Closing the panel and leaving with Cancel brings the start screen back.
    QTest::mouseClick(child<QPushButton>("Button2"), Qt::LeftButton);
    ASSERT_TRUE(w->tapControl(QStringLiteral("Cancel")));
    EXPECT_TRUE(waitFor([&] { return !dialog->isVisible(); }, 3000));
    EXPECT_TRUE(waitFor([&] { return startScreenShown(); }, 3000));
    // No proxy command reached the device, neither a profile list nor a profile. The failure
    // message prints the request body.
    for (const FakeRequest &r : device.requests())
        EXPECT_NE(r.path, QStringLiteral("/iphone/proxygeturl"))
            << r.bodyLines.join(u' ').toStdString();
    // No components, layouts or alerts files were written.
    EXPECT_TRUE(accountFiles().isEmpty()) << accountFiles().join(u' ').toStdString();
    // Any account kept in the settings still has profile 0.
    for (const auto &a : stored().accounts)
        EXPECT_EQ(a->Profile, 0);
}

} // namespace
