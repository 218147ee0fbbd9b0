// The account panel against a device: Apply checks the credentials on the
// local and the remote host, a refused password and a changed device
// certificate are shown, and the profile list comes from the device.
#include "account_check_fakes.h"
#include "app_config.h"
#include "device_protocol.h"
#include "device_search.h"
#include "dialog_test_support.h"
#include "fake_device.h"
#include "fake_web_api.h"
#include "settings_file.h"
#include "test_pki.h"

namespace {

// Each test runs against a fake device and a fake web API. The profile text gives two profiles,
// the second with a folder symbol, and "Holiday home" becomes account 0, so every account added
// later has index 1.
class SettingsCheckTest : public DialogTestBase
{
protected:
    void SetUp() override
    {
        DialogTestBase::SetUp();
        ASSERT_TRUE(prepareAccountCheckFakes(device, web, folder.path(),
                                             QStringLiteral("1 Home\n2 \U0001F4C1 Garden\n")));
        addAccount(QStringLiteral("Holiday home"));
    }

    void TearDown() override
    {
        // The base teardown runs first. Then the discovery result is cleared, the web API address
        // is pointed at an unused local port, and both servers are stopped, so that no later test
        // reaches them.
        DialogTestBase::TearDown();
        kavro::setDiscoveryResult({});
        TkavroConfig::setValue(QLatin1String(TkavroConfig::kWebApiBaseUrlKey),
                               QStringLiteral("https://127.0.0.1:9"));
        device.stop();
        web.stop();
    }

    // SHA-256 hex of the certificate the fake device presents; staleFingerprint hashes a
    // certificate made for another serial and stands for an outdated pin.
    static QString fingerprint() { return TestPki::sha256Hex(TestPki::deviceCert().certificate); }
    static QString staleFingerprint()
    {
        return TestPki::sha256Hex(TestPki::deviceCert(QStringLiteral("KV-OLD-0009")).certificate);
    }
    // The host:port text the address fields show for the fake device.
    QString deviceHost() const { return QStringLiteral("127.0.0.1:%1").arg(device.port()); }

    // An account on the fake device, pinned to the given certificate.
    void addDeviceAccount(const QString &name, const QString &pin)
    {
        addAccount(name, QStringLiteral("alice"));
        TkavroSettings &a = account(accountCount() - 1);
        a.LocalPort = device.port();
        a.RemoteHost = QStringLiteral("127.0.0.1");
        a.RemotePort = device.port();
        a.appcert = pin;
    }

    // Only requests to /iphone/serialget are kept; each host check that reaches the device sends
    // one.
    QList<FakeRequest> checks() const
    {
        QList<FakeRequest> out;
        for (const FakeRequest &r : device.requests())
            if (r.path == QLatin1String("/iphone/serialget"))
                out << r;
        return out;
    }

    FakeDevice device;
    FakeWebApi web;
};

} // namespace

TEST_F(SettingsCheckTest, NewAccountFromTheSearchIsCheckedAndLoadsAProfile)
{
    // The web API knows the device's certificate.
    web.setReply(QStringLiteral("/iphone/getAppCert.php"), QStringLiteral("OK ") + fingerprint());
    kavro::setDiscoveryResult(
        {true, QStringLiteral("127.0.0.1"), QStringLiteral("127.0.0.1"), int(device.port())});
    openDialog();

    // "+" creates account 1, makes it current and fills both address fields from the discovery
    // result.
    click(QStringLiteral("+"));
    ASSERT_EQ(accountCount(), 2);
    TkavroSettings &a = account(1);
    EXPECT_EQ(a.Accountname, QStringLiteral("New account"));
    EXPECT_EQ(quib->data.accountnr, 1);
    EXPECT_EQ(child<QLineEdit>("IPEdit")->text(), deviceHost());
    EXPECT_EQ(child<QLineEdit>("IPExternEdit")->text(), deviceHost());
    EXPECT_EQ(child<QListWidget>("settingsLV")->currentItem()->text(),
              QStringLiteral("New account"));

    type("UsernameEdit", QStringLiteral("alice"));
    type("PasswordEdit", QStringLiteral("s3cret-pass"));
    click(QStringLiteral("Apply"));
    EXPECT_TRUE(child<QWidget>("PopupPanel")->isVisible());
    // Label16 and Label17 report the local and the remote host and Label15 the credentials; the
    // hosts are waited for, and the credentials must already be OK by then.
    ASSERT_TRUE(waitFor([this] {
        return label("Label16") == QLatin1String("OK") && label("Label17") == QLatin1String("OK");
    }));
    EXPECT_EQ(label("Label15"), QStringLiteral("OK"));
    EXPECT_EQ(a.Username, QStringLiteral("alice"));
    EXPECT_EQ(a.LocalHost, QStringLiteral("127.0.0.1"));
    EXPECT_EQ(a.LocalPort, device.port());
    EXPECT_EQ(a.appcert, fingerprint()); // pinned from the web API, not typed
    EXPECT_TRUE(pinAsks.isEmpty());
    const QList<FakeRequest> sent = checks();
    ASSERT_FALSE(sent.isEmpty());
    EXPECT_EQ(sent.last().bodyValue(QStringLiteral("username")), QStringLiteral("alice"));
    EXPECT_EQ(sent.last().bodyValue(QStringLiteral("password")), QStringLiteral("s3cret-pass"));

    // The popup's button reads OK after a successful check and Cancel after a failed one.
    auto *done = child<QPushButton>("Button2");
    EXPECT_EQ(done->text(), QStringLiteral("OK"));
    done->click();
    EXPECT_FALSE(child<QWidget>("PopupPanel")->isVisible());
    auto *profiles = child<QListWidget>("ProfilesLV");
    // The device's profile list arrives after the popup closes. The folder symbol is shown as
    // U+2630, and each row keeps the id from the text.
    ASSERT_TRUE(waitFor([&] { return a.profiles.size() == 2; }));
    ASSERT_EQ(profiles->count(), 2);
    EXPECT_EQ(profiles->item(0)->text(), QStringLiteral("Home"));
    EXPECT_EQ(profiles->item(1)->text(), QStringLiteral("\u2630 Garden"));
    EXPECT_EQ(a.profiles[1].Id, 2);

    profiles->setCurrentRow(1);
    // Loading finishes the dialog with kResultLoadProfile, stores the chosen profile's id 2,
    // resets the design choice to -1 and marks the layout for reload.
    click(QStringLiteral("Load profile"));
    EXPECT_EQ(finishedWith, QList<int>{TkavroSettingsDialog::kResultLoadProfile});
    EXPECT_EQ(a.Profile, 2);
    EXPECT_EQ(a.preferedDesign, -1);
    EXPECT_EQ(quib->data.accountnr, 1);
    EXPECT_EQ(dialog->selectedAccount(), 1);
    EXPECT_TRUE(dialog->NeedToReloadLayoutAndSaveSettings);

    // Reading the settings file back proves that the account, the profile and the pin were
    // written, not only changed in memory.
    TkavroSettingsData back;
    TkavroSettingsFile::load(settingsPath, back);
    ASSERT_EQ(back.accounts.size(), 2u);
    EXPECT_EQ(back.accountnr, 1);
    EXPECT_EQ(back.accounts[1]->Profile, 2);
    EXPECT_EQ(back.accounts[1]->Username, QStringLiteral("alice"));
    EXPECT_EQ(back.accounts[1]->appcert, fingerprint());
}

TEST_F(SettingsCheckTest, ARefusedPasswordShowsTheCredentialsFailed)
{
    // A 401 on the check path means the device was reached but refused the login.
    device.setAnswer(QStringLiteral("/iphone/serialget"),
                     FakeAnswer::text(QStringLiteral("Unauthorized"), 401, "Unauthorized"));
    addDeviceAccount(QStringLiteral("Home"), fingerprint());
    openDialog();
    child<QListWidget>("settingsLV")->setCurrentRow(1);
    type("PasswordEdit", QStringLiteral("not-the-password"));
    click(QStringLiteral("Apply"));
    ASSERT_TRUE(waitFor([this] { return label("Label15") == QLatin1String("Failed"); }));
    // The device answered: the hosts are fine, the credentials are not.
    EXPECT_EQ(label("Label16"), QStringLiteral("OK"));
    EXPECT_EQ(label("Label17"), QStringLiteral("OK"));
    // Both host checks report -3, and exactly one request per host was sent.
    EXPECT_EQ(dialog->checkResult(TkavroSettingsDialog::kLocalCheckTag), -3);
    EXPECT_EQ(dialog->checkResult(TkavroSettingsDialog::kRemoteCheckTag), -3);
    EXPECT_EQ(child<QPushButton>("Button2")->text(), QStringLiteral("Cancel"));
    EXPECT_FALSE(child<QProgressBar>("Accountchecking")->isVisible());
    EXPECT_TRUE(messages.isEmpty()); // the panel says it, no warning on top
    EXPECT_EQ(checks().size(), 2);
}

namespace {
// What the user types when asked for the validation code.
enum class CodeTyped
{
    Right,
    Wrong,
    Cancelled
};

class ChangedCertificateTest : public SettingsCheckTest,
                               public ::testing::WithParamInterface<CodeTyped>
{
};
} // namespace

TEST_P(ChangedCertificateTest, AsksForTheValidationCodeOfThePresentedCertificate)
{
    // The account is pinned to an older certificate; the web API has no
    // newer pin, so only the code from the device's web interface helps.
    addDeviceAccount(QStringLiteral("Home"), staleFingerprint());
    const QString firstPin = account(0).appcert;
    openDialog();
    child<QListWidget>("settingsLV")->setCurrentRow(1);
    // The code the user would read on the device is derived from the certificate the device now
    // presents. The hook answers only the validation-code prompt: the right code, the right code
    // plus one, or a cancel.
    const QString code = QString::number(kavro::proto::validationCode(fingerprint()));
    typePin = [this, code](const QString &title) -> std::optional<QString> {
        if (title != QLatin1String("Validation code"))
            return std::nullopt;
        switch (GetParam()) {
        case CodeTyped::Right:
            return code;
        case CodeTyped::Wrong:
            return QString::number(code.toInt() + 1);
        case CodeTyped::Cancelled:
            return std::nullopt;
        }
        return std::nullopt;
    };
    click(QStringLiteral("Apply"));
    // A certificate prompt can make the check slow, so both host labels get up to 15 s to be
    // filled.
    ASSERT_TRUE(waitFor(
        [this] { return !label("Label16").isEmpty() && !label("Label17").isEmpty(); }, 15000));
    // One prompt for both hosts of the device; it names nothing of the code.
    ASSERT_EQ(pinAsks.size(), 1);
    EXPECT_EQ(pinAsks[0].title, QStringLiteral("Validation code"));
    EXPECT_EQ(pinAsks[0].text, QStringLiteral("Found on web interface of device"));
    EXPECT_FALSE(pinAsks[0].text.contains(code));

    TkavroSettings &a = account(1);
    // The right code adopts the presented certificate, clears manMVC to -1 and writes the new pin
    // to the settings file. A wrong or cancelled code keeps the stale pin, and only a wrong code
    // raises the "Could not validate device" warning.
    if (GetParam() == CodeTyped::Right) {
        EXPECT_EQ(label("Label16"), QStringLiteral("OK"));
        EXPECT_EQ(label("Label17"), QStringLiteral("OK"));
        EXPECT_EQ(a.appcert, fingerprint());
        EXPECT_EQ(a.manMVC, -1);
        TkavroSettingsData back;
        TkavroSettingsFile::load(settingsPath, back);
        EXPECT_EQ(back.accounts[1]->appcert, fingerprint());
    } else {
        EXPECT_EQ(label("Label16"), QStringLiteral("Failed"));
        EXPECT_EQ(label("Label17"), QStringLiteral("Failed"));
        EXPECT_EQ(a.appcert, staleFingerprint());
        EXPECT_EQ(messages.contains(QStringLiteral("Could not validate device")),
                  GetParam() == CodeTyped::Wrong);
    }
    // The check of account 1 must leave the pin of account 0 unchanged.
    EXPECT_EQ(account(0).appcert, firstPin);
}

INSTANTIATE_TEST_SUITE_P(Codes, ChangedCertificateTest,
                         ::testing::Values(CodeTyped::Right, CodeTyped::Wrong,
                                           CodeTyped::Cancelled));

TEST_F(SettingsCheckTest, ACheckOfAnotherAccountUsesAndKeepsItsOwnCertificate)
{
    // The active account is pinned to another certificate; the checked one
    // to this device's.
    addDeviceAccount(QStringLiteral("Home"), fingerprint());
    account(0).appcert = staleFingerprint();
    quib->data.accountnr = 0;
    quib->saveSettings(settingsPath);
    int status = -1;
    // The callback sets the status the check ends with; -1 means no result has arrived yet.
    quib->onAccountCheckResult = [&status](int s, int, const QString &) { status = s; };
    const QString host = deviceHost();
    // Checks account 1 directly while account 0 is active and pinned to another certificate.
    // Status 200 shows that the pin of account 1 is the one used.
    quib->checkAccountSettings(&account(1), QStringLiteral("alice"), QStringLiteral("password1"),
                               QString(), host, false, nullptr, 21);
    ASSERT_TRUE(waitFor([&status] { return status != -1; }));
    EXPECT_EQ(status, 200);

    // Unpinned, with the code typed: the certificate is adopted by that account.
    status = -1;
    // Without a pin but with the code in manMVC, the presented certificate is adopted by account 1
    // alone; account 0 keeps its stale pin, and its MVC stays -1.
    account(1).appcert.clear();
    account(1).manMVC = kavro::proto::validationCode(fingerprint());
    quib->checkAccountSettings(&account(1), QStringLiteral("alice"), QStringLiteral("password1"),
                               QString(), host, false, nullptr, 21);
    ASSERT_TRUE(waitFor([&status] { return status != -1; }));
    EXPECT_EQ(status, 200);
    EXPECT_EQ(account(1).appcert, fingerprint());
    EXPECT_EQ(account(0).appcert, staleFingerprint());
    EXPECT_EQ(account(0).MVC, -1);
}
