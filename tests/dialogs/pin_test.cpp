// The settings PIN: which windows ask for it, and the panel that sets it.
#include "dialog_test_support.h"
#include "pin_gate.h"
#include "pin_panel.h"
#include "scramble.h"
#include "settings_file.h"

namespace {

// The eight features these tests walk through; only GeneralSettings has no flag of its own.
constexpr TkavroFeature kAllFeatures[] = {TkavroFeature::GeneralSettings, TkavroFeature::Scenes,
                                          TkavroFeature::Scheduler,       TkavroFeature::Alerts,
                                          TkavroFeature::Simulation,      TkavroFeature::Style,
                                          TkavroFeature::FirmwareUpdate,  TkavroFeature::SEM};

// Sets all seven per-window flags at once.
void setAllFlags(TkavroSettingsData &d, bool on)
{
    d.PINreqScene = d.PINreqScheduler = d.PINreqAlert = d.PINreqSimu = d.PINreqStyle =
        d.PINreqFirmwareUpdate = d.PINreqSEM = on;
}

// The window's PIN prompt records each title and answers with typed; no value means the prompt was
// cancelled.
class PinGateTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        kavro::MessageHooks hooks;
        hooks.askPIN = [this](const QString &title,
                              const std::function<bool(const QString &)> &check) {
            titles << title;
            return typed.has_value() && check(*typed);
        };
        kavro::setMessageHooks(hooks);
    }
    void TearDown() override { kavro::setMessageHooks({}); }

    QStringList titles;
    std::optional<QString> typed;
};

} // namespace

// Every flag is set but no PIN is stored, so nothing needs a PIN and no prompt appears.
TEST_F(PinGateTest, WithoutAPinEverythingOpensWithoutAPrompt)
{
    TkavroSettingsData d;
    setAllFlags(d, true);
    for (TkavroFeature f : kAllFeatures) {
        EXPECT_FALSE(kavro::featureNeedsPIN(d, f));
        EXPECT_TRUE(kavro::featureAllowed(d, f));
    }
    EXPECT_TRUE(titles.isEmpty());
}

// With a stored PIN and no flags, only the general settings ask for it.
TEST_F(PinGateTest, APinWithoutFlagsGuardsOnlyTheGeneralSettings)
{
    TkavroSettingsData d;
    d.SetupPIN = kavro::hashPIN(QStringLiteral("0123"));
    for (TkavroFeature f : kAllFeatures)
        EXPECT_EQ(kavro::featureNeedsPIN(d, f), f == TkavroFeature::GeneralSettings);
    typed = QStringLiteral("0123");
    EXPECT_TRUE(kavro::featureAllowed(d, TkavroFeature::GeneralSettings));
    // One prompt so far, with the generic title.
    EXPECT_EQ(titles, QStringList{kavro::translate(QStringLiteral("Authentication required"))});
    // Exact: the leading zero counts.
    typed = QStringLiteral("123");
    EXPECT_FALSE(kavro::featureAllowed(d, TkavroFeature::GeneralSettings));
    typed.reset();
    EXPECT_FALSE(kavro::featureAllowed(d, TkavroFeature::GeneralSettings));
    // Scenes open without a prompt, so the three prompts are the three general-settings attempts.
    EXPECT_TRUE(kavro::featureAllowed(d, TkavroFeature::Scenes));
    EXPECT_EQ(titles.size(), 3);
}

TEST_F(PinGateTest, EachFlagGuardsItsOwnWindow)
{
    struct Case
    {
        TkavroFeature feature;
        // A pointer to member picks which flag each case sets.
        bool TkavroSettingsData::*flag;
    } cases[] = {{TkavroFeature::Scenes, &TkavroSettingsData::PINreqScene},
                 {TkavroFeature::Scheduler, &TkavroSettingsData::PINreqScheduler},
                 {TkavroFeature::Alerts, &TkavroSettingsData::PINreqAlert},
                 {TkavroFeature::Simulation, &TkavroSettingsData::PINreqSimu},
                 {TkavroFeature::Style, &TkavroSettingsData::PINreqStyle},
                 {TkavroFeature::FirmwareUpdate, &TkavroSettingsData::PINreqFirmwareUpdate},
                 {TkavroFeature::SEM, &TkavroSettingsData::PINreqSEM}};
    for (const Case &c : cases) {
        TkavroSettingsData d;
        d.SetupPIN = kavro::hashPIN(QStringLiteral("4711"));
        // Only this one flag is set, so exactly this window and the general settings need the PIN.
        d.*c.flag = true;
        for (TkavroFeature f : kAllFeatures)
            EXPECT_EQ(kavro::featureNeedsPIN(d, f),
                      f == c.feature || f == TkavroFeature::GeneralSettings);
        // A PIN one digit off is refused and the right one accepted.
        typed = QStringLiteral("4712");
        EXPECT_FALSE(kavro::featureAllowed(d, c.feature));
        typed = QStringLiteral("4711");
        EXPECT_TRUE(kavro::featureAllowed(d, c.feature));
    }
}

namespace {

// Each test starts with one account named Home and the dialog not yet open.
class PinPanelTest : public DialogTestBase
{
protected:
    void SetUp() override
    {
        DialogTestBase::SetUp();
        addAccount(QStringLiteral("Home"));
    }
    TkavroPinPanel *panel() const { return dialog->findChild<TkavroPinPanel *>(); }
    QCheckBox *box(const char *name) const { return child<QCheckBox>(name); }
    // Every following repeat prompt gets this answer; nullopt cancels it.
    void repeatWith(std::optional<QString> pin)
    {
        typePin = [pin](const QString &) { return pin; };
    }
    // Reads the written settings file back; fields stay at their defaults if it cannot be read.
    TkavroSettingsData saved() const
    {
        TkavroSettingsData back;
        TkavroSettingsFile::load(settingsPath, back);
        return back;
    }
    // Only the panel's own buttons are searched, so an OK or Cancel elsewhere in the dialog is not
    // clicked.
    void clickPanel(const QString &caption)
    {
        for (QAbstractButton *b : panel()->findChildren<QAbstractButton *>())
            if (b->text() == caption)
                b->click();
    }
};

} // namespace

TEST_F(PinPanelTest, ANewPinIsTypedTwiceAndStoredHashed)
{
    openDialog();
    click(kavro::translate(QStringLiteral("PIN setup")));
    ASSERT_TRUE(dialog->pinPanelOpen());
    const QStringList captions = {"Required for scenarios",
                                  "Required for scheduler",
                                  "Required for alerts",
                                  "Required for simulation",
                                  "Required for style",
                                  "Update device firmware",
                                  "SEM"};
    for (const QString &c : captions)
        EXPECT_NE(button(kavro::translate(c)), nullptr);
    EXPECT_EQ(child<QLineEdit>("PINEdit")->echoMode(), QLineEdit::Password);
    // The x is not kept: the edit holds only the digits, 0420.
    type("PINEdit", QStringLiteral("04x20"));
    EXPECT_EQ(child<QLineEdit>("PINEdit")->text(), QStringLiteral("0420"));
    box("SceneCB")->setChecked(true);
    box("SEMCB")->setChecked(true);
    repeatWith(QStringLiteral("0420"));
    clickPanel(kavro::translate(QStringLiteral("OK")));

    EXPECT_FALSE(dialog->pinPanelOpen());
    // The PIN is asked for once more, under the repeat title, and nothing is shown as a message.
    ASSERT_EQ(pinAsks.size(), 1);
    EXPECT_EQ(pinAsks[0].title, kavro::translate(QStringLiteral("Please repeat PIN")));
    const TkavroSettingsData &d = quib->data;
    // Stored as a hash, and the match is exact: 420 without the leading zero fails.
    EXPECT_TRUE(kavro::isHashedPIN(d.SetupPIN));
    EXPECT_TRUE(kavro::pinMatches(d.SetupPIN, QStringLiteral("0420")));
    EXPECT_FALSE(kavro::pinMatches(d.SetupPIN, QStringLiteral("420")));
    EXPECT_TRUE(d.PINreqScene && d.PINreqSEM);
    EXPECT_FALSE(d.PINreqScheduler || d.PINreqAlert || d.PINreqSimu || d.PINreqStyle ||
                 d.PINreqFirmwareUpdate);
    const TkavroSettingsData back = saved();
    EXPECT_EQ(back.SetupPIN, d.SetupPIN);
    EXPECT_TRUE(back.PINreqScene);
    EXPECT_TRUE(messages.isEmpty());
}

TEST_F(PinPanelTest, AMismatchSaysSoAndACancelledRepeatDoesNot)
{
    openDialog();
    click(kavro::translate(QStringLiteral("PIN setup")));
    type("PINEdit", QStringLiteral("1234"));
    box("AlertCB")->setChecked(true);

    // A cancelled repeat leaves the panel open with the typed PIN and the checked box as they
    // were, and shows no message.
    repeatWith(std::nullopt);
    clickPanel(kavro::translate(QStringLiteral("OK")));
    EXPECT_TRUE(dialog->pinPanelOpen());
    EXPECT_TRUE(messages.isEmpty());
    EXPECT_EQ(child<QLineEdit>("PINEdit")->text(), QStringLiteral("1234"));
    EXPECT_TRUE(box("AlertCB")->isChecked());

    // A wrong repeat shows the mismatch message, empties the edit and stores neither the PIN nor
    // the flag.
    repeatWith(QStringLiteral("1235"));
    clickPanel(kavro::translate(QStringLiteral("OK")));
    EXPECT_TRUE(dialog->pinPanelOpen());
    EXPECT_EQ(messages, QStringList{kavro::translate(QStringLiteral("PIN is not the same."))});
    EXPECT_EQ(child<QLineEdit>("PINEdit")->text(), QString());
    EXPECT_TRUE(quib->data.SetupPIN.isEmpty());
    EXPECT_FALSE(quib->data.PINreqAlert);

    clickPanel(kavro::translate(QStringLiteral("Cancel")));
    EXPECT_FALSE(dialog->pinPanelOpen());
    EXPECT_TRUE(quib->data.SetupPIN.isEmpty());
}

TEST_F(PinPanelTest, AnEmptyPinRemovesTheProtectionAndEveryFlag)
{
    quib->data.SetupPIN = kavro::hashPIN(QStringLiteral("2468"));
    setAllFlags(quib->data, true);
    openDialog();
    click(kavro::translate(QStringLiteral("PIN setup")));
    // The stored PIN is never shown; its flags are.
    EXPECT_NE(child<QLineEdit>("PINEdit")->text(), QStringLiteral("2468"));
    EXPECT_TRUE(box("StyleCB")->isChecked());
    QLineEdit *edit = child<QLineEdit>("PINEdit");
    edit->selectAll();
    // Emptying the edit unchecks every flag box.
    QTest::keyClick(edit, Qt::Key_Backspace);
    for (const char *name :
         {"SceneCB", "SchedulerCB", "AlertCB", "SimuCB", "StyleCB", "FirmwareCB", "SEMCB"})
        EXPECT_FALSE(box(name)->isChecked()) << name;
    // Checked with no PIN, this box is not kept: every flag stays off in the file.
    box("SceneCB")->setChecked(true); // no PIN, no flag
    clickPanel(kavro::translate(QStringLiteral("OK")));
    EXPECT_FALSE(dialog->pinPanelOpen());
    // An empty PIN needs no repeat prompt.
    EXPECT_TRUE(pinAsks.isEmpty());
    EXPECT_TRUE(quib->data.SetupPIN.isEmpty());
    const TkavroSettingsData back = saved();
    EXPECT_TRUE(back.SetupPIN.isEmpty());
    EXPECT_FALSE(back.PINreqScene || back.PINreqScheduler || back.PINreqAlert || back.PINreqSimu ||
                 back.PINreqStyle || back.PINreqFirmwareUpdate || back.PINreqSEM);
}

// The edit is left as it opened, so the stored PIN stays. Changing the flags asks for it, and a
// wrong one keeps both the old flags and the stored hash.
TEST_F(PinPanelTest, KeepingThePinAsksForItToChangeTheFlags)
{
    const QString stored = kavro::hashPIN(QStringLiteral("2468"));
    quib->data.SetupPIN = stored;
    quib->data.PINreqScene = true;
    openDialog();
    click(kavro::translate(QStringLiteral("PIN setup")));
    box("SceneCB")->setChecked(false);
    box("SimuCB")->setChecked(true);
    repeatWith(QStringLiteral("1357"));
    clickPanel(kavro::translate(QStringLiteral("OK")));
    EXPECT_EQ(messages, QStringList{kavro::translate(QStringLiteral("PIN is not the same."))});
    EXPECT_TRUE(quib->data.PINreqScene);
    EXPECT_EQ(quib->data.SetupPIN, stored);

    // Cancel, reopen and give the right PIN: the same flag changes now apply and the hash stays
    // the same.
    clickPanel(kavro::translate(QStringLiteral("Cancel")));
    click(kavro::translate(QStringLiteral("PIN setup")));
    box("SceneCB")->setChecked(false);
    box("SimuCB")->setChecked(true);
    repeatWith(QStringLiteral("2468"));
    clickPanel(kavro::translate(QStringLiteral("OK")));
    EXPECT_FALSE(dialog->pinPanelOpen());
    EXPECT_EQ(quib->data.SetupPIN, stored);
    EXPECT_FALSE(quib->data.PINreqScene);
    EXPECT_TRUE(quib->data.PINreqSimu);
}

// What Apply does with an open panel depends on the last key typed into it.
TEST_F(PinPanelTest, ApplyActsOnTheOpenPanel)
{
    openDialog();
    click(kavro::translate(QStringLiteral("PIN setup")));
    type("PINEdit", QStringLiteral("5555"));
    // The last key was a digit: Apply cancels the panel.
    dialog->ApplyButtonClick();
    EXPECT_FALSE(dialog->pinPanelOpen());
    EXPECT_TRUE(pinAsks.isEmpty());
    EXPECT_FALSE(dialog->checksOpen());

    click(kavro::translate(QStringLiteral("PIN setup")));
    type("PINEdit", QStringLiteral("5555"));
    repeatWith(std::nullopt);
    // Return asks for the repeat; this one is cancelled and the panel stays open.
    QTest::keyClick(child<QLineEdit>("PINEdit"), Qt::Key_Return); // asks, cancelled
    ASSERT_EQ(pinAsks.size(), 1);
    EXPECT_TRUE(dialog->pinPanelOpen());
    // Enter was the last key: Apply confirms.
    repeatWith(QStringLiteral("5555"));
    // Apply asks again, gets the right PIN and stores it without opening the checks.
    dialog->ApplyButtonClick();
    EXPECT_EQ(pinAsks.size(), 2);
    EXPECT_FALSE(dialog->pinPanelOpen());
    EXPECT_TRUE(kavro::pinMatches(quib->data.SetupPIN, QStringLiteral("5555")));
    EXPECT_FALSE(dialog->checksOpen());
}

// Without the titled prompt the repeat goes to the window's PIN prompt, which has its generic
// title and no text.
TEST_F(PinPanelTest, WithoutATitledPromptTheWindowsPinPromptRepeats)
{
    kavro::setTitledPinPrompt(nullptr);
    openDialog();
    click(kavro::translate(QStringLiteral("PIN setup")));
    type("PINEdit", QStringLiteral("0007"));
    repeatWith(QStringLiteral("0007"));
    clickPanel(kavro::translate(QStringLiteral("OK")));
    ASSERT_EQ(pinAsks.size(), 1);
    EXPECT_EQ(pinAsks[0].title, kavro::translate(QStringLiteral("Authentication required")));
    EXPECT_TRUE(kavro::pinMatches(quib->data.SetupPIN, QStringLiteral("0007")));
}
