// The firmware window against the fake device and the fake web API.
#include "device_dialog_fixture.h"

#include "firmware_form.h"
#include "settings.h"
#include "settings_file.h"

#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTemporaryDir>

namespace {

// Builds the firmware form on the connected controller in SetUp. open() starts the version check
// and shows the form; messages() reads what the form says.
class FirmwareTest : public DeviceAndWebApiFixture
{
protected:
    void SetUp() override
    {
        DeviceAndWebApiFixture::SetUp();
        form = std::make_unique<TFirmwareUpdateForm>(*quib);
        // Thirty milliseconds between progress requests keeps the polling tests short.
        form->pollIntervalMs = 30;
    }
    void closeDialog() override
    {
        // The base TearDown calls this before it drops the controller, so the form never outlives
        // the controller it was built on.
        form.reset();
    }
    void open()
    {
        form->Init();
        form->show();
    }
    QString messages() const
    {
        // Headline and detail joined by " | " let one comparison check both labels.
        return form->headline()->text() + QStringLiteral(" | ") + form->detail()->text();
    }
    bool waitForMessages(const QString &expected, int ms = 8000)
    {
        // Waits until the whole text equals expected, for eight seconds by default.
        return waitFor([&] { return messages() == expected; }, ms);
    }
    static QString settingsPath()
    {
        // The settings file in the program's data folder, not in a test folder.
        return kavro::dataFilePath(QStringLiteral("settings.xcf"));
    }

    std::unique_ptr<TFirmwareUpdateForm> form;
};

// The version numbers are shown split into three parts: 4002013 becomes 4.2.13 and 4003001 becomes
// 4.3.1. The user name goes to the web API form-encoded: "ann & bob" becomes ann+%26+bob.
TEST_F(FirmwareTest, UpdateRunsThroughToTheReboot)
{
    device.setAnswer(QStringLiteral("/iphone/firmwareversion"),
                     FakeAnswer::text(QStringLiteral("SN:KV-1\nCFWV:4002013\n")));
    web.setReply(QStringLiteral("/iphone/fwavailable.php"),
                 QStringLiteral("FWVersion:4003001\nchanges: faster\n"));
    quib->activeAccount()->Username = QStringLiteral("ann & bob");
    open();
    EXPECT_EQ(messages(), QStringLiteral("Checking for updates... | "));
    EXPECT_FALSE(form->updateButton()->isVisible());
    ASSERT_TRUE(waitForMessages(
        QStringLiteral("Current firmware version: 4.2.13 | New firmware available: 4.3.1")));
    EXPECT_TRUE(form->updateButton()->isVisible());
    EXPECT_FALSE(form->progress()->isVisible());
    EXPECT_EQ(QString::fromUtf8(web.lastRequest().body),
              QStringLiteral("username=ann+%26+bob&SN=KV-1&lang=en"));
    saveShot(form.get(), "firmware-available");

    // Started: the device answers with a progress of 0 (counts as 2 %),
    // then the window asks for the progress until the device goes away.
    device.setAnswer(QStringLiteral("/iphone/dofirmwareupdate"),
                     FakeAnswer::text(QStringLiteral("fw status 0\nstarted\n")));
    // The three queued status answers come first, then the 503 answer; the fourth status request
    // fails and the polling ends there.
    device.queueAnswer(QStringLiteral("/iphone/firmwareupdatestatus"),
                       FakeAnswer::text(QStringLiteral("fw status 40\n\n")));
    device.queueAnswer(QStringLiteral("/iphone/firmwareupdatestatus"),
                       FakeAnswer::text(QStringLiteral("fw status 100\n\n")));
    device.queueAnswer(QStringLiteral("/iphone/firmwareupdatestatus"),
                       FakeAnswer::text(QStringLiteral("fw status 100\n\n")));
    device.setAnswer(QStringLiteral("/iphone/firmwareupdatestatus"),
                     FakeAnswer::text(QStringLiteral("going down"), 503, "Unavailable"));
    QList<int> seen;
    QObject::connect(form->progress(), &QProgressBar::valueChanged,
                     [&](int v) { seen << v; });
    form->updateButton()->click();
    EXPECT_EQ(messages(), QStringLiteral("Requesting update | One moment please..."));
    EXPECT_FALSE(form->updateButton()->isVisible());
    ASSERT_TRUE(waitForMessages(QStringLiteral(
        "Updating kavro | The device is rebooting, this might take a while.")));
    EXPECT_EQ(form->progress()->value(), 100);
    EXPECT_TRUE(form->progress()->isVisible());
    // Start 0 shows as 2, then 40 and 100; the second 100 leaves the value as it is, so
    // valueChanged does not fire again.
    EXPECT_EQ(seen, (QList<int>{2, 40, 100}));
    EXPECT_EQ(requestsTo("/iphone/dofirmwareupdate").size(), 1);
    EXPECT_EQ(requestsTo("/iphone/firmwareupdatestatus").size(), 4);
    // The chain ended with the failed request.
    EXPECT_FALSE(form->polling());
    // Many poll intervals of 30 ms pass here; no further status request may follow.
    QTest::qWait(200);
    EXPECT_EQ(requestsTo("/iphone/firmwareupdatestatus").size(), 4);
}

TEST_F(FirmwareTest, ProgressIsAskedForAfterAPauseNotAtOnce)
{
    device.setAnswer(QStringLiteral("/iphone/firmwareversion"),
                     FakeAnswer::text(QStringLiteral("SN:KV-1\nCFWV:1000000\n")));
    web.setReply(QStringLiteral("/iphone/fwavailable.php"), QStringLiteral("FWVersion:2000000\n\n"));
    device.setAnswer(QStringLiteral("/iphone/dofirmwareupdate"),
                     FakeAnswer::text(QStringLiteral("fw status 5\n\n")));
    device.setAnswer(QStringLiteral("/iphone/firmwareupdatestatus"),
                     FakeAnswer::text(QStringLiteral("fw status 50\n\n")));
    // A 1.5 s interval makes a request sent at once distinguishable from one sent after the pause.
    form->pollIntervalMs = 1500;
    open();
    ASSERT_TRUE(waitFor([&] { return form->updateButton()->isVisible(); }));
    form->UpdateClick();
    ASSERT_TRUE(waitForMessages(QStringLiteral("Updating kavro | One moment please...")));
    // After 700 ms, less than the interval, nothing has been asked yet.
    QTest::qWait(700);
    EXPECT_EQ(requestsTo("/iphone/firmwareupdatestatus").size(), 0);
    // The first request follows within 3 s of the start.
    ASSERT_TRUE(waitForRequestTo("/iphone/firmwareupdatestatus", 1, 3000));
    // Closing the window ends the asking.
    form->close();
    // Two seconds are more than one interval, so an ongoing poll would have sent a second request.
    QTest::qWait(2000);
    EXPECT_EQ(requestsTo("/iphone/firmwareupdatestatus").size(), 1);
}

// One answer pair of device and web API and the two lines of text the window ends with.
struct CheckCase
{
    const char *name;
    QString deviceAnswer; // empty: the request fails
    int webStatus;
    QString webAnswer;
    const char *headline; // untranslated
    const char *detail;
};

class FirmwareCheckTest : public FirmwareTest, public ::testing::WithParamInterface<CheckCase>
{
};

TEST_P(FirmwareCheckTest, EndsInItsMessages)
{
    const CheckCase &c = GetParam();
    // An empty device answer stands for a device that answers the version request with 404.
    if (c.deviceAnswer.isEmpty())
        device.setAnswer(QStringLiteral("/iphone/firmwareversion"),
                         FakeAnswer::text(QStringLiteral("?"), 404, "Not Found"));
    else
        device.setAnswer(QStringLiteral("/iphone/firmwareversion"), FakeAnswer::text(c.deviceAnswer));
    FakeHttpAnswer web200;
    web200.status = c.webStatus;
    web200.body = c.webAnswer.toUtf8();
    web.setAnswer(QStringLiteral("/iphone/fwavailable.php"), web200);
    open();
    // The expected texts are kept untranslated in the cases and translated here, as the window
    // shows them.
    const QString expected = kavro::translate(QLatin1String(c.headline)) + QStringLiteral(" | ") +
                             kavro::translate(QLatin1String(c.detail));
    // On failure the window's last texts are printed.
    ASSERT_TRUE(waitForMessages(expected)) << messages().toStdString();
    EXPECT_FALSE(form->updateButton()->isVisible());
}

// Each instance is named after its case's name field.
INSTANTIATE_TEST_SUITE_P(
    Answers, FirmwareCheckTest,
    ::testing::Values(
        CheckCase{"NewestAlready", QStringLiteral("SN:KV-1\nCFWV:4002013\n"), 200,
                  QStringLiteral("FWVersion:4002013\n\n"), "Checking for updates success",
                  "No new firmware available."},
        // A single line carries no keys: no version, and the stored serial
        // number still asks the web API.
        CheckCase{"SingleLineDeviceAnswer", QStringLiteral("CFWV:4002013"), 200,
                  QStringLiteral("FWVersion:5000000\n\n"), "Checking for updates success",
                  "No new firmware available."},
        CheckCase{"WebApiRefuses", QStringLiteral("SN:KV-1\nCFWV:4002013\n"), 500,
                  QStringLiteral("broken"), "Checking for updates failed",
                  "Error during firmware update check..."},
        CheckCase{"DeviceTooOld", QString(), 200, QString(), "Checking for updates failed",
                  "Your device firmware is too old to support updates throught the app."}),
    [](const auto &info) { return std::string(info.param.name); });

// The first answer's serial number is taken into the account, but the settings file stays absent.
// The second, KV-9, is taken, written to the file and sent to the web API.
TEST_F(FirmwareTest, SerialNumberIsTakenAndSavedOnlyWhenItReallyChanged)
{
    // Removing the file first lets its absence show that nothing was saved.
    QFile::remove(settingsPath());
    device.setAnswer(QStringLiteral("/iphone/firmwareversion"),
                     FakeAnswer::text(QStringLiteral("SN:kv-1\nCFWV:4002013\n")));
    web.setReply(QStringLiteral("/iphone/fwavailable.php"), QStringLiteral("FWVersion:1\n\n"));
    open();
    ASSERT_TRUE(web.waitForRequests(1));
    EXPECT_EQ(quib->activeAccount()->SN, QStringLiteral("kv-1"));
    EXPECT_FALSE(QFile::exists(settingsPath()));

    // Cleared so the wait below waits for the second check's request, not the first.
    web.clearRequests();
    device.setAnswer(QStringLiteral("/iphone/firmwareversion"),
                     FakeAnswer::text(QStringLiteral("SN:KV-9\nCFWV:4002013\n")));
    open();
    ASSERT_TRUE(web.waitForRequests(1));
    EXPECT_EQ(quib->activeAccount()->SN, QStringLiteral("KV-9"));
    TkavroSettingsData saved;
    ASSERT_TRUE(TkavroSettingsFile::load(settingsPath(), saved).complete);
    ASSERT_EQ(saved.accounts.size(), 1u);
    EXPECT_EQ(saved.accounts[0]->SN, QStringLiteral("KV-9"));
    EXPECT_TRUE(web.lastRequest().body.contains("SN=KV-9"));
}

TEST_F(FirmwareTest, WithoutAConnectionTheWindowSaysSo)
{
    quib->Disconnect();
    ASSERT_TRUE(waitFor([&] { return !quib->connected; }));
    open();
    // Checked right after open with no wait: without a connection the message is there at once and
    // the device is never asked.
    EXPECT_EQ(messages(), QStringLiteral("Checking for updates failed | Currently not possible to "
                                         "check for updates, please connect to your device first."));
    EXPECT_TRUE(requestsTo("/iphone/firmwareversion").isEmpty());
}

} // namespace
