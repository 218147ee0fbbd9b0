// The presence simulation against the fake device.
#include "device_dialog_fixture.h"

#include "callout_panel.h"
#include "simulation_form.h"

#include <QPushButton>

namespace {

// XML declaration that starts every fake reply document built in this file.
const QString kHead = QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n");

// Components that can be switched: two lights, a scene (negative type) and
// a script (which the reply turns into a group of commands).
const QString kParts =
    kHead + QStringLiteral("<scheduleactions>\n"
                           "<action><id>12</id><name>Hall</name><type>0</type></action>\n"
                           "<action><id>20</id><name>Porch</name><type>1</type></action>\n"
                           "<action><id>30</id><name>Evening</name><type>-1</type></action>\n"
                           "<action><id>33</id><name>Night run</name><type>-5</type></action>\n"
                           "</scheduleactions>");

// The device's simulation reply: the status text, optional extra elements such as the read-only
// flag, and the ids 12, 40 and 30, of which 40 matches no component.
QString simulation(const QString &status, const QString &extra = QString())
{
    return kHead + QStringLiteral("<simulation><status>") + status + QStringLiteral("</status>") +
           extra + QStringLiteral("<ids><id>12</id><id>40</id><id>30</id></ids></simulation>");
}

// The list the device reads, as its format has it (the declaration's quotes
// escaped with a backslash).
QString simulationDocument(const QStringList &ids)
{
    // Builds the body the device expects, with the declaration's quotes backslash-escaped and one
    // id element per line.
    QString s = QStringLiteral("<?xml version=\\\"1.0\\\" encoding=\\\"UTF-8\\\"?>\n<ids>\n");
    for (const QString &id : ids)
        s += QStringLiteral("<id>") + id + QStringLiteral("</id>\n");
    return s + QStringLiteral("</ids>\n");
}

class SimulationTest : public DeviceDialogFixture
{
protected:
    void SetUp() override
    {
        DeviceDialogFixture::SetUp();
        answerWith("/iphone/gschactions", kParts);
        answerWith("/iphone/gsimulation", simulation(QStringLiteral("0")));
    }
    void closeDialog() override { form.reset(); }

    // The dialog counts as loaded once its first list controller exists.
    void open()
    {
        form = std::make_unique<TSimulationForm>(*quib);
        form->show();
        form->Init();
        ASSERT_TRUE(waitFor([this] { return form->scon() != nullptr; }));
    }
    // Names of the items in a list controller, in cell order, for whole-list comparisons.
    static QStringList names(TkavroSceneController *c)
    {
        QStringList out;
        for (TkavroBaseCell *cell : c->cells())
            out << TkavroSceneController::itemOf(cell)->name;
        return out;
    }

    std::unique_ptr<TSimulationForm> form;
};

TEST_F(SimulationTest, ShowsTheKnownComponentsAndSavesOnlyWhatChanged)
{
    open();
    // 40 has no component; the scene 30 stays because it is in the list; the
    // script group and the scene are not offered to add.
    EXPECT_EQ(names(form->scon()),
              (QStringList{QStringLiteral("Hall"), QStringLiteral("Evening")}));
    EXPECT_EQ(names(form->scdi()), QStringList{QStringLiteral("Porch")});
    EXPECT_EQ(form->statusButton()->text(), QStringLiteral("Current status: stopped"));
    // The add panel is opened only for the screenshot and closed again before OK is clicked.
    form->ShowAddPanel(true);
    QTest::qWait(50);
    saveShot(form.get(), "simulation");
    form->ShowAddPanel(false);

    // Unchanged: OK sends nothing.
    form->okButton()->click();
    QTest::qWait(300);
    EXPECT_TRUE(requestsTo("/iphone/ssimulation").isEmpty());

    // Removing and adding component 12 again sends the list as it is now.
    form->Init();
    ASSERT_TRUE(waitFor([this] { return form->scon() != nullptr && form->load1 && form->load2; }));
    // Tapping "Hall" in the first list removes it; tapping it in the add list puts it back and
    // closes the panel.
    tap(row(form->scon(), QStringLiteral("Hall")));
    EXPECT_EQ(names(form->scon()), QStringList{QStringLiteral("Evening")});
    form->addPanel()->clicked();
    ASSERT_TRUE(form->addPanel()->isOpen());
    tap(row(form->scdi(), QStringLiteral("Hall")));
    EXPECT_FALSE(form->addPanel()->isOpen());
    form->okButton()->click();
    ASSERT_TRUE(waitForRequestTo("/iphone/ssimulation"));
    // The saved list is 12 and 30 in their current order; the unknown id 40 is dropped. Both sides
    // are trimmed, so only the line break after the MD5 part differs.
    EXPECT_EQ(bodyAfterMd5(requestsTo("/iphone/ssimulation").first()).trimmed(),
              (QStringLiteral("\r\n") + simulationDocument({"12", "30"})).trimmed());
}

TEST_F(SimulationTest, StatusButtonSwitchesAtOnceAndCancelKeepsIt)
{
    struct Case
    {
        const char *status;
        int sent;
        const char *text;
    };
    // Each case maps a loaded status to the status the click sends and the label shown at once: 0
    // sends 1, 1 sends 0, 2 sends 3, and 3 sends 2.
    const Case cases[] = {{"0", 1, "Current status: playback"},
                          {"1", 0, "Current status: stopped"},
                          {"2", 3, "Current status: playback"},
                          {"3", 2, "Current status: recording"}};
    int n = 0;
    for (const Case &c : cases) {
        answerWith("/iphone/gsimulation", simulation(QLatin1String(c.status)));
        open();
        form->statusButton()->click();
        ASSERT_TRUE(waitForRequestTo("/iphone/setsimulationstatus", ++n)) << c.status;
        // In the option lines of the request, the second one is empty and the third carries the
        // new status.
        EXPECT_EQ(requestsTo("/iphone/setsimulationstatus").last().optionLines().mid(1, 2),
                  (QStringList{QString(), QStringLiteral("status=%1").arg(c.sent)}));
        EXPECT_EQ(form->statusButton()->text(), QLatin1String(c.text));
        // Cancel keeps the switched status and saves no list, which the check after the loop
        // confirms.
        form->cancelButton()->click();
    }
    QTest::qWait(200);
    EXPECT_TRUE(requestsTo("/iphone/ssimulation").isEmpty());
}

TEST_F(SimulationTest, ReadOnlyShowsTheListsButRefusesEveryChange)
{
    answerWith("/iphone/gsimulation",
               simulation(QStringLiteral("1"), QStringLiteral("<readonly></readonly>")));
    open();
    EXPECT_EQ(names(form->scon()).size(), 2);
    tap(row(form->scon(), QStringLiteral("Hall")));
    form->statusButton()->click();
    // One "No access" warning for the tap and one for the status button; the list keeps both
    // items.
    EXPECT_EQ(warnings, (QStringList{QStringLiteral("No access"), QStringLiteral("No access")}));
    EXPECT_EQ(names(form->scon()).size(), 2);
    form->okButton()->click();
    QTest::qWait(300);
    EXPECT_TRUE(requestsTo("/iphone/setsimulationstatus").isEmpty());
    EXPECT_TRUE(requestsTo("/iphone/ssimulation").isEmpty());
}

TEST_F(SimulationTest, NoAccessLeavesTheDialogEmpty)
{
    // A plain refusal instead of a document produces a warning, and no list controller is ever
    // created.
    answerWith("/iphone/gsimulation", QStringLiteral("NO ACCESS"));
    form = std::make_unique<TSimulationForm>(*quib);
    form->show();
    form->Init();
    ASSERT_TRUE(waitFor([this] { return !warnings.isEmpty(); }));
    EXPECT_EQ(warnings.first(), QStringLiteral("No access"));
    QTest::qWait(200);
    EXPECT_EQ(form->scon(), nullptr);
}

} // namespace
