// The scene editor against the fake device: the device's documents in, the
// scene document, previews, renames and value questions out.
#include "device_dialog_fixture.h"

#include "callout_panel.h"
#include "demo_controller.h"
#include "dimmer_cell.h"
#include "exchange_docs.h"
#include "scenarios_form.h"
#include "shutter_popup.h"
#include "switch_cell.h"
#include "track_bar.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>

namespace {

// XML declaration put in front of every document the fake device answers with, so each parse
// starts from a complete header.
const QString kHead = QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n");

// A command tree: an integer command, and a group with a choice command.
const QString kCommands =
    kHead +
    QStringLiteral("<COMMANDS>\n"
                   "<COMMAND><CID>12</CID><DESC>Volume</DESC><TYPE>2</TYPE><VALUE>5</VALUE>"
                   "<MIN>0</MIN><MAX>40</MAX></COMMAND>\n"
                   "<COMMAND><CID>20</CID><DESC>Audio</DESC><TYPE>1</TYPE><COMMANDS>\n"
                   "<COMMAND><CID>21</CID><DESC>Source</DESC><TYPE>5</TYPE><CSV>Radio,TV</CSV>"
                   "<VALUE>Radio</VALUE></COMMAND>\n"
                   "</COMMANDS></COMMAND>\n"
                   "</COMMANDS>");

// Scene list with two scenes: Dinner (id 3) carries a candelete element and Movie (id 5) does not,
// and the allownewscenes element is present. The &amp; entity must come out as a plain "&" in the
// list row, as the first test checks.
const QString kScenes =
    kHead + QStringLiteral("<scenes><allownewscenes></allownewscenes>\n"
                           "<scene><id>3</id><name>Dinner</name><candelete></candelete></scene>\n"
                           "<scene><id>5</id><name>Movie &amp; popcorn</name></scene>\n"
                           "</scenes>");

// Builds one component element of a scene detail: the arguments fill id, name, type, enabled,
// ivalue, fvalue, rvalue and gvalue in that order, bvalue is always 0, and extra goes in after
// bvalue (the blind uses it for its options element).
QString component(int id, const char *name, int type, int enabled, int ival, const char *fval = "0",
                  int rval = 0, int gval = 0, const char *extra = "")
{
    return QStringLiteral("<component><id>%1</id><name>%2</name><type>%3</type>"
                          "<enabled>%4</enabled><ivalue>%5</ivalue><fvalue>%6</fvalue>"
                          "<rvalue>%7</rvalue><gvalue>%8</gvalue><bvalue>0</bvalue>%9"
                          "</component>\n")
        .arg(id)
        .arg(QLatin1String(name))
        .arg(type)
        .arg(enabled)
        .arg(ival)
        .arg(QLatin1String(fval))
        .arg(rval)
        .arg(gval)
        .arg(QLatin1String(extra));
}

// Scene 3: a known command with a value, a command the tree does not know,
// a switch, a dimmer, a blind with slats and a dimmer not in the scene.
QString dinnerDetail()
{
    // Commands come as "CID,value": "12,12" sets Volume to 12, not the tree's default 5, and CID
    // 99 has no node in kCommands. Wall has enabled 0, so it is the component outside the scene
    // and ends up in the add list.
    return kHead + QStringLiteral("<scenedetail><id>3</id><components>\n") +
           QStringLiteral("<command>12,12</command>\n<command>99,keep me</command>\n") +
           component(40, "Ceiling", 0, 1, 0) + component(41, "Table", 1, 1, 60) +
           component(50, "Blind", 36, 1, 30, "52", 10, 51, "<options>2</options>") +
           component(42, "Wall", 1, 0, 0) + QStringLiteral("</components></scenedetail>");
}

// The scene document of the device's format, lines ending in a line feed.
QString sceneDocument(int id, const QStringList &commands, const QStringList &components)
{
    // count is the number of components and ccount the number of commands; the document lists the
    // commands before the components, each line ending in a single line feed.
    QString s = QStringLiteral("<scene>\n<id>%1</id>\n<count>%2</count>\n<ccount>%3</ccount>\n"
                               "<components>\n")
                    .arg(id)
                    .arg(components.size())
                    .arg(commands.size());
    // Commands are written in the order given, so callers must pass them in the order the editor
    // saves them.
    for (const QString &c : commands)
        s += QStringLiteral("<command>") + c + QStringLiteral("</command>\n");
    // Each component string is expected to come from savedComponent, already terminated by its own
    // line feed.
    for (const QString &c : components)
        s += c;
    // Closes both elements, with a final line feed that the exact comparisons in the save tests
    // depend on.
    return s + QStringLiteral("</components>\n</scene>\n");
}

// A component as the editor saves it: one field per line, no enabled element and no options, so
// the blind's options value is not part of the saved document.
QString savedComponent(int id, const char *name, int type, int ival, const char *fval = "0",
                       int rval = 0, int gval = 0)
{
    return QStringLiteral("<component>\n<id>%1</id>\n<name>%2</name>\n<type>%3</type>\n"
                          "<ivalue>%4</ivalue>\n<fvalue>%5</fvalue>\n<rvalue>%6</rvalue>\n"
                          "<gvalue>%7</gvalue>\n<bvalue>0</bvalue>\n</component>\n")
        .arg(id)
        .arg(QLatin1String(name))
        .arg(type)
        .arg(ival)
        .arg(QLatin1String(fval))
        .arg(rval)
        .arg(gval);
}

// Editor tests against the fake device; each test opens a fresh form and reads the requests it
// produced through the fixture's helpers.
class SceneEditorTest : public DeviceDialogFixture
{
protected:
    // The three documents every test needs are registered before any form exists; tests that need
    // other answers register them after this and before open().
    void SetUp() override
    {
        DeviceDialogFixture::SetUp();
        answerWith("/iphone/gcommands", kCommands);
        answerWith("/iphone/scenes", kScenes);
        answerWith("/iphone/gscene", dinnerDetail());
    }
    // Destroying the form is how this fixture closes the dialog under test.
    void closeDialog() override { form.reset(); }

    // Sizing from sizeHint before show gives the rows real geometry for taps; Init starts the
    // loading, and the wait for two rows matches the two scenes in kScenes.
    void open()
    {
        form = std::make_unique<TScenariosForm>(*quib);
        form->resize(form->sizeHint());
        form->show();
        form->Init();
        ASSERT_TRUE(waitFor([this] { return form->scenesList()->count() == 2; }));
    }
    // Selects the scene of that name and waits until its editor is built.
    void select(const QString &name)
    {
        // Matching is exact and must give a single row, so scene names used in tests have to be
        // unique.
        const QList<QListWidgetItem *> rows = form->scenesList()->findItems(name, Qt::MatchExactly);
        ASSERT_EQ(rows.size(), 1);
        form->scenesList()->setCurrentItem(rows.first());
        // scon stays null until both the scene detail and the command tree have arrived, so
        // waiting for it covers both requests.
        ASSERT_TRUE(waitFor([this] { return form->scon() != nullptr; }));
    }
    // Looks an entry up by name in the form's scene entries; the pointer stays owned by the form,
    // and a null result is how the tests see that an entry was removed.
    SceneListItem *entry(const QString &name) const
    {
        for (const auto &e : form->eml)
            if (e->name == name)
                return e.get();
        return nullptr;
    }

    std::unique_ptr<TScenariosForm> form;
};

TEST_F(SceneEditorTest, OpeningListsTheScenesAndBuildsTheEditorFromDetailAndTree)
{
    open();
    EXPECT_EQ(form->scenesList()->item(0)->text(), QStringLiteral("Dinner"));
    EXPECT_EQ(form->scenesList()->item(1)->text(), QStringLiteral("Movie & popcorn"));
    // The add button follows the allownewscenes element, and no scene is selected yet, so delete
    // starts disabled.
    EXPECT_TRUE(form->addSceneButton()->isEnabled()); // "allownewscenes"
    EXPECT_FALSE(form->deleteSceneButton()->isEnabled());
    // The command tree is requested when the form opens, before any scene is chosen.
    ASSERT_TRUE(waitForRequestTo("/iphone/gcommands"));

    select(QStringLiteral("Dinner"));
    EXPECT_TRUE(form->deleteSceneButton()->isEnabled()); // "candelete"
    // The detail request's first line after the checksum must be exactly sid=3; anything after the
    // first carriage return is ignored here.
    EXPECT_EQ(bodyAfterMd5(requestsTo("/iphone/gscene").first()).section(u'\r', 0, 0),
              QStringLiteral("sid=3"));
    // Commands first, then the components by type; the unknown command is
    // kept but not shown.
    QStringList shown;
    for (TkavroBaseCell *c : form->scon()->cells())
        shown << TkavroSceneController::itemOf(c)->name;
    EXPECT_EQ(shown, (QStringList{QStringLiteral("Volume"), QStringLiteral("Ceiling"),
                                  QStringLiteral("Table"), QStringLiteral("Blind")}));
    // The integer command shows a slider at its value within its range.
    auto *volume = qobject_cast<TkavroDimmerCell *>(row(form->scon(), QStringLiteral("Volume")));
    ASSERT_NE(volume, nullptr);
    // The slider's value comes from the scene's "12,12", and its maximum comes from the tree's MAX
    // of 40.
    EXPECT_EQ(volume->slider()->value(), 12);
    EXPECT_EQ(volume->slider()->maximum(), 40);
    EXPECT_NE(qobject_cast<TkavroSwitchCell *>(row(form->scon(), QStringLiteral("Ceiling"))),
              nullptr);
    // Building the editor from loaded data must not count as an edit.
    EXPECT_FALSE(form->haschanged());

    // The add list: the command tree's top level, then the other component.
    QStringList addable;
    // The add list holds the tree's top level (the group Audio and Volume) followed by the
    // components outside the scene; Volume is offered again even though the scene already has it.
    for (TkavroBaseCell *c : form->scdi()->cells())
        addable << TkavroSceneController::itemOf(c)->name;
    EXPECT_EQ(addable, (QStringList{QStringLiteral("Audio"), QStringLiteral("Volume"),
                                    QStringLiteral("Wall")}));
}

// The scene detail and the command tree may come in either order; a detail
// of another scene than the one asked for is ignored.
TEST_F(SceneEditorTest, DetailAndTreeInEitherOrderGiveTheSameEditor)
{
    // Builds a form without showing it and calls the two load slots directly, so the order of
    // arrival is fully under the test's control.
    auto shownAfter = [&](bool treeFirst) {
        TScenariosForm f(*quib);
        f.currentSceneEdit = 3;
        kavro::CommandTreeResult tree = kavro::parseCommandsXML(kCommands);
        // Same detail with the id changed to 4, used as the answer for a scene the form did not
        // ask for.
        kavro::SceneDetailResult other = kavro::parseSceneXML(
            dinnerDetail().replace(QStringLiteral("<id>3</id>"), QStringLiteral("<id>4</id>")),
            QStringLiteral("Scripts"));
        kavro::SceneDetailResult detail =
            kavro::parseSceneXML(dinnerDetail(), QStringLiteral("Scripts"));
        // currentSceneEdit is 3, so a detail for scene 4 must leave sceneidloaded at -1.
        f.SceneDetailsLoaded(4, other.inScene, other.notInScene);
        EXPECT_EQ(f.sceneidloaded, -1);
        if (treeFirst) {
            f.CommandsLoaded(tree.commands);
            // The tree alone must not build the editor.
            EXPECT_EQ(f.scon(), nullptr);
        }
        f.SceneDetailsLoaded(3, detail.inScene, detail.notInScene);
        if (!treeFirst) {
            // The detail alone must not build the editor either; only the second of the two builds
            // it.
            EXPECT_EQ(f.scon(), nullptr);
            f.CommandsLoaded(tree.commands);
        }
        QStringList shown;
        // An empty list here makes both the size check and the equality check fail when the editor
        // was never built.
        if (!f.scon() || !f.scdi())
            return shown;
        for (TkavroBaseCell *c : f.scon()->cells() + f.scdi()->cells())
            shown << TkavroSceneController::itemOf(c)->name;
        return shown;
    };
    const QStringList treeFirst = shownAfter(true);
    // Seven rows: the four shown in the scene plus the three in the add list.
    EXPECT_EQ(treeFirst.size(), 7);
    EXPECT_EQ(treeFirst, shownAfter(false));
}

TEST_F(SceneEditorTest, ChangedPartIsSavedAsTheDevicesDocumentWithTheUnknownCommandKept)
{
    open();
    select(QStringLiteral("Dinner"));
    // Tapping the switch turns Ceiling from ivalue 0 to 1.
    tap(row(form->scon(), QStringLiteral("Ceiling")));
    EXPECT_EQ(entry(QStringLiteral("Ceiling"))->ival(), 1);
    EXPECT_TRUE(form->haschanged());
    // Operating a part sends nothing to the device (no live preview).
    EXPECT_TRUE(requestsTo("/iphone/send").isEmpty());

    // The fixture records the question and answers it with its default, which lets the save go
    // ahead.
    form->okButton()->click();
    EXPECT_EQ(questions, QStringList{QStringLiteral("Scenario has changed, save the changed?")});
    ASSERT_TRUE(waitForRequestTo("/iphone/sscene"));
    // The unknown command is saved before the known one, and Wall is left out because it is not in
    // the scene; Ceiling carries its new value of 1.
    const QString expected =
        sceneDocument(3, {QStringLiteral("99,keep me"), QStringLiteral("12,12")},
                      {savedComponent(40, "Ceiling", 0, 1), savedComponent(41, "Table", 1, 60),
                       savedComponent(50, "Blind", 36, 30, "52", 10, 51)});
    // Compared as std::string so a mismatch prints both documents in full.
    EXPECT_EQ(bodyAfterMd5(requestsTo("/iphone/sscene").first()).toStdString(),
              expected.toStdString());
}

// The edge case of the scene list: unsaved changes ask once; "No" drops them.
TEST_F(SceneEditorTest, OtherSceneAsksOnceAndNoDiscards)
{
    open();
    select(QStringLiteral("Dinner"));
    tap(row(form->scon(), QStringLiteral("Ceiling")));
    // Answer "No" to the question about saving before another scene is chosen.
    answer = false;
    form->scenesList()->setCurrentRow(1);
    EXPECT_EQ(questions.size(), 1);
    // The second detail request is the one for Movie, the row chosen at index 1.
    ASSERT_TRUE(waitForRequestTo("/iphone/gscene", 2));
    EXPECT_TRUE(requestsTo("/iphone/sscene").isEmpty());
    EXPECT_EQ(form->currentSceneEdit, 5);
}

TEST_F(SceneEditorTest, RemovedComponentGoesBackToTheAddListARemovedCommandDoesNot)
{
    open();
    select(QStringLiteral("Dinner"));
    // Turns on delete mode; from here on, taps on editor rows mark and remove rather than operate.
    form->deletePartsButton()->click();
    ASSERT_TRUE(form->scon()->deleteMode());
    // First tap marks (red), second removes.
    tap(row(form->scon(), QStringLiteral("Table")));
    EXPECT_EQ(form->scon()->markedItem(), entry(QStringLiteral("Table")));
    tap(row(form->scon(), QStringLiteral("Table")));
    EXPECT_EQ(entry(QStringLiteral("Table")), nullptr);
    // A removed component reappears in the add list.
    EXPECT_NE(row(form->scdi(), QStringLiteral("Table")), nullptr);
    tap(row(form->scon(), QStringLiteral("Volume")));
    tap(row(form->scon(), QStringLiteral("Volume")));
    EXPECT_EQ(entry(QStringLiteral("Volume")), nullptr);
    // Delete mode stays on after a removal, so several rows can be taken out in a row.
    EXPECT_TRUE(form->scon()->deleteMode()); // stays on
    EXPECT_TRUE(form->haschanged());

    // Saving directly skips the question that the OK button asks.
    form->SaveScene();
    ASSERT_TRUE(waitForRequestTo("/iphone/sscene"));
    // Only the unknown command is left; Ceiling keeps its loaded value 0. Surrounding whitespace
    // is trimmed before comparing.
    EXPECT_EQ(bodyAfterMd5(requestsTo("/iphone/sscene").first()).trimmed(),
              sceneDocument(3, {QStringLiteral("99,keep me")},
                            {savedComponent(40, "Ceiling", 0, 0),
                             savedComponent(50, "Blind", 36, 30, "52", 10, 51)})
                  .trimmed());
}

TEST_F(SceneEditorTest, AddListOpensGroupsWithABackRowAndAddsCommands)
{
    open();
    select(QStringLiteral("Dinner"));
    form->addActionButton()->click();
    EXPECT_TRUE(form->addPanel()->isOpen());
    // Opening a group replaces the list with its commands, headed by a "Back..." row.
    tap(row(form->scdi(), QStringLiteral("Audio")));
    ASSERT_TRUE(waitFor([this] { return row(form->scdi(), QStringLiteral("Source")) != nullptr; }));
    EXPECT_EQ(TkavroSceneController::itemOf(form->scdi()->cells().first())->name,
              QStringLiteral("Back..."));
    // Tapping "Back..." goes back to the top level, where no back row is shown.
    tap(form->scdi()->cells().first());
    ASSERT_TRUE(waitFor([this] { return row(form->scdi(), QStringLiteral("Audio")) != nullptr; }));
    EXPECT_EQ(row(form->scdi(), QStringLiteral("Back...")), nullptr);

    // A command of a group is added with its group's name in front, twice.
    tap(row(form->scdi(), QStringLiteral("Audio")));
    ASSERT_TRUE(waitFor([this] { return row(form->scdi(), QStringLiteral("Source")) != nullptr; }));
    // Adding a command closes the panel and names the entry "group - command".
    tap(row(form->scdi(), QStringLiteral("Source")));
    EXPECT_FALSE(form->addPanel()->isOpen());
    ASSERT_NE(entry(QStringLiteral("Audio - Source")), nullptr);
    form->addActionButton()->click();
    // Adding a component takes it out of the add list.
    tap(row(form->scdi(), QStringLiteral("Wall")));
    EXPECT_NE(entry(QStringLiteral("Wall")), nullptr);
    EXPECT_EQ(row(form->scdi(), QStringLiteral("Wall")), nullptr);
    // Short wait so the layout settles before the screenshot.
    QTest::qWait(50);
    saveShot(form.get(), "scene-editor-device");

    form->SaveScene();
    ASSERT_TRUE(waitForRequestTo("/iphone/sscene"));
    const QString body = bodyAfterMd5(requestsTo("/iphone/sscene").first());
    // The added command is saved with the tree's value, Radio.
    EXPECT_TRUE(body.contains(QStringLiteral("<command>21,Radio</command>"))) << body.toStdString();
    // Four components: Ceiling, Table, Blind and the added Wall; commands are counted in ccount
    // instead.
    EXPECT_TRUE(body.contains(QStringLiteral("<count>4</count>")));
}

// A blind opens the shutter popup for its entry; what the popup sets goes
// into the entry and shows on the row.
TEST_F(SceneEditorTest, BlindIsSetThroughTheShutterPopup)
{
    open();
    select(QStringLiteral("Dinner"));
    // The row shows the blind's ivalue 30 as percent and its rvalue 10 as degrees.
    EXPECT_EQ(row(form->scon(), QStringLiteral("Blind"))->rightLabel()->text(),
              QStringLiteral("30% / 10°"));
    tap(row(form->scon(), QStringLiteral("Blind")));
    // The popup opened by the tap; its title and values must come from the Blind entry.
    TJalzPopupForm *popup = TJalzPopupForm::shared(false);
    ASSERT_NE(popup, nullptr);
    EXPECT_EQ(popup->titleLabel()->text(), QStringLiteral("Blind"));
    EXPECT_EQ(popup->position(), 30);
    EXPECT_EQ(popup->slatAngle(), 10);
    ASSERT_TRUE(popup->onJalzChange);
    // Change kind 1 sets the position (ivalue) and kind 2 sets the slat angle (rvalue), as the two
    // checks below show.
    popup->onJalzChange(1, 70);
    popup->onJalzChange(2, -20);
    EXPECT_EQ(entry(QStringLiteral("Blind"))->ival(), 70);
    EXPECT_EQ(entry(QStringLiteral("Blind"))->rval(), -20);
    // The row's label is refreshed after the entry changes, so the test waits for it instead of
    // checking at once.
    ASSERT_TRUE(waitFor([this] {
        TkavroBaseCell *c = row(form->scon(), QStringLiteral("Blind"));
        return c && c->rightLabel()->text() == QStringLiteral("70% / -20°");
    }));
    EXPECT_TRUE(requestsTo("/iphone/send").isEmpty());
}

TEST_F(SceneEditorTest, LivePreviewSendsEveryEntryThenEachChange)
{
    open();
    select(QStringLiteral("Dinner"));
    // Turning on the preview sends one document per shown entry, four for Dinner.
    form->previewBox()->setChecked(true);
    ASSERT_TRUE(waitForRequestTo("/iphone/previewscenario", 4));
    QStringList lines;
    for (const FakeRequest &r : requestsTo("/iphone/previewscenario"))
        lines << bodyAfterMd5(r);
    // One per shown entry; the unknown command is not previewed.
    EXPECT_EQ(lines, (QStringList{QStringLiteral("0 -10 0 0 0 0 0 12,12\nEND\n"),
                                  QStringLiteral("40 0 0 0 0 0 0\nEND\n"),
                                  QStringLiteral("41 1 60 0 0 0 0\nEND\n"),
                                  QStringLiteral("50 36 30 52 10 51 0\nEND\n")}))
        << lines.join(u'|').toStdString();
    // A change while the preview is on sends only the changed entry, here Ceiling with ivalue 1.
    tap(row(form->scon(), QStringLiteral("Ceiling")));
    ASSERT_TRUE(waitForRequestTo("/iphone/previewscenario", 5));
    EXPECT_EQ(bodyAfterMd5(requestsTo("/iphone/previewscenario").last()),
              QStringLiteral("40 0 1 0 0 0 0\nEND\n"));
    EXPECT_TRUE(requestsTo("/iphone/send").isEmpty());
}

// "Get current settings" asks for every component's group (a shutter for its
// position and slat groups) in one batch and takes the answers.
TEST_F(SceneEditorTest, CurrentSettingsAskTheGroupsAndTakeTheAnswers)
{
    // Answers as id/value pairs; 51 and 52 are the blind's gvalue and fvalue groups from
    // dinnerDetail.
    answerWith("/iphone/mstatus", QStringLiteral("id: 40\nvalue: 1\nid: 41\nvalue: 35\n"
                                                 "id: 51\nvalue: 80\nid: 52\nvalue: 45\n"));
    open();
    select(QStringLiteral("Dinner"));
    form->currentSettingsButton()->click();
    ASSERT_TRUE(waitForRequestTo("/iphone/mstatus"));
    // Ceiling and Table are asked for by their own ids and the blind by its two groups, followed
    // by a final id=0 line; Wall is not asked for because it is outside the scene.
    EXPECT_EQ(
        bodyAfterMd5(requestsTo("/iphone/mstatus").first())
            .split(QStringLiteral("\r\n"), Qt::SkipEmptyParts),
        (QStringList{QStringLiteral("id=40"), QStringLiteral("id=41"), QStringLiteral("id=51"),
                     QStringLiteral("id=52"), QStringLiteral("id=0")}));
    // Group 52's answer lands in the blind's rvalue and is the last one applied, so the test waits
    // for it before checking the rest.
    ASSERT_TRUE(waitFor([this] { return entry(QStringLiteral("Blind"))->rval() == 45; }));
    EXPECT_EQ(entry(QStringLiteral("Ceiling"))->ival(), 1);
    EXPECT_EQ(entry(QStringLiteral("Table"))->ival(), 35);
    // Group 51's answer, 80, becomes the blind's position.
    EXPECT_EQ(entry(QStringLiteral("Blind"))->ival(), 80);
    EXPECT_EQ(entry(QStringLiteral("Volume"))->ival(), 12); // commands are no groups
    EXPECT_TRUE(form->haschanged());
}

TEST_F(SceneEditorTest, RenameAddAndDeleteSendTheirRequests)
{
    // The answer to adding a scene gives the new scene's id 8 and its name.
    answerWith("/iphone/addscene",
               kHead + QStringLiteral("<newscene><id>8</id><name>New scene</name></newscene>"));
    open();
    // Opens the rename field for row 1 (Movie), filled in with that scene's current name.
    form->openRename(1);
    ASSERT_TRUE(form->renameOverlay()->isVisible());
    EXPECT_EQ(form->renameEdit()->text(), QStringLiteral("Movie & popcorn"));
    form->renameEdit()->setText(QStringLiteral("Film night"));
    form->renameOK();
    ASSERT_TRUE(waitForRequestTo("/iphone/renamescene"));
    // The second and third option lines carry the scene id and the new name.
    EXPECT_EQ(requestsTo("/iphone/renamescene").first().optionLines().mid(1, 2),
              (QStringList{QStringLiteral("sid=5"), QStringLiteral("name=Film night")}));
    // The list row is renamed by the form itself.
    EXPECT_EQ(form->scenesList()->item(1)->text(), QStringLiteral("Film night"));
    EXPECT_FALSE(form->renameOverlay()->isVisible());

    form->addSceneButton()->click();
    ASSERT_TRUE(waitFor([this] { return form->scenesList()->count() == 3; }));
    // The new scene becomes the one being edited.
    EXPECT_EQ(form->currentSceneEdit, 8);
    // The new scene's detail is asked for (the list may have asked for the
    // first row's when it took the focus back).
    ASSERT_TRUE(waitFor([this] {
        for (const FakeRequest &r : requestsTo("/iphone/gscene"))
            if (bodyAfterMd5(r) == QLatin1String("sid=8\r\n"))
                return true;
        return false;
    }));

    // The fixture answers "Are you sure?" with yes; the delete request carries the new scene's id
    // 8 and the row goes away.
    form->deleteSceneButton()->click();
    EXPECT_EQ(questions.last(), QStringLiteral("Are you sure?"));
    ASSERT_TRUE(waitForRequestTo("/iphone/deletescene"));
    EXPECT_EQ(bodyAfterMd5(requestsTo("/iphone/deletescene").first()).toStdString(), "sid=8\r\n");
    EXPECT_EQ(form->scenesList()->count(), 2);
}

// A scene detail that breaks off is not applied: no editor, the loading row
// stays, the window hears why, and nothing is saved.
TEST_F(SceneEditorTest, BrokenDetailLeavesTheLoadingRowAndSavesNothing)
{
    const QString whole = dinnerDetail();
    // The detail is cut off inside the blind's component, so it cannot be parsed as a whole.
    answerWith("/iphone/gscene", whole.left(whole.indexOf(QStringLiteral("<name>Blind"))));
    open();
    form->scenesList()->setCurrentRow(0);
    // The failure is reported to the window as error 7.
    ASSERT_TRUE(waitFor([this] { return exchangeErrors.contains(7); }));
    EXPECT_EQ(form->scon(), nullptr);
    EXPECT_TRUE(form->loadingLabel()->isVisible());
    EXPECT_EQ(form->loadingLabel()->text(), QStringLiteral("Loading scenario..."));
    // With no editor built, OK neither asks a question nor saves.
    form->okButton()->click();
    EXPECT_TRUE(questions.isEmpty());
    // Gives any save that might have been started time to reach the fake device.
    QTest::qWait(200);
    EXPECT_TRUE(requestsTo("/iphone/sscene").isEmpty());
}

} // namespace

namespace {

// The editor in a demo home: the simulator answers every document, keeps a
// saved scene and a new name, and answers "Get current settings".
class SceneEditorDemoTest : public ::testing::Test
{
protected:
    // Without the device fixture: the demo controller answers every document after 10 ms, and
    // every question is answered with yes.
    void SetUp() override
    {
        prepareDialogTest();
        kavro::MessageHooks hooks;
        hooks.askQuestion = [](const QString &, const QString &) { return true; };
        kavro::setMessageHooks(hooks);
        quib = std::make_unique<TQuib>();
        demo = new TDemoController(quib.get());
        demo->scenesDelayMs = demo->documentDelayMs = 10;
        quib->demo = 1;
        form = std::make_unique<TScenariosForm>(*quib);
        form->show();
    }
    // The form is destroyed before quib because it was built on *quib; the hooks are then cleared
    // for later tests.
    void TearDown() override
    {
        form.reset();
        quib.reset();
        kavro::setMessageHooks({});
    }
    // Calls Init again on each call, so a second openScene reloads the list; a demo home lists six
    // scenes.
    void openScene(const QString &name)
    {
        form->Init();
        ASSERT_TRUE(
            FakeThread::waitUntil([this] { return form->scenesList()->count() == 6; }, 5000));
        const auto rows = form->scenesList()->findItems(name, Qt::MatchExactly);
        ASSERT_EQ(rows.size(), 1);
        form->scenesList()->setCurrentItem(rows.first());
        ASSERT_TRUE(FakeThread::waitUntil([this] { return form->scon() != nullptr; }, 5000));
    }
    SceneListItem *entry(const QString &name) const
    {
        for (const auto &e : form->eml)
            if (e->name == name)
                return e.get();
        return nullptr;
    }

    std::unique_ptr<TQuib> quib;
    TDemoController *demo = nullptr;
    std::unique_ptr<TScenariosForm> form;
};

TEST_F(SceneEditorDemoTest, SavedChangesAndNamesStayForTheRun)
{
    const QString scene = QStringLiteral("Scenario Living room romantic");
    openScene(scene);
    SceneListItem *tv = entry(QStringLiteral("Living - Television"));
    ASSERT_NE(tv, nullptr);
    EXPECT_EQ(tv->ival(), 0);
    // Clicks inside the row, at 20,20 in its own coordinates, which toggles the television from 0
    // to 1.
    QTest::mouseClick(DeviceDialogFixture::row(form->scon(), tv->name), Qt::LeftButton, {},
                      QPoint(20, 20));
    EXPECT_EQ(tv->ival(), 1);
    // OK saves without stopping, because the question hook answers yes.
    form->okButton()->click();

    form->openRename(
        form->scenesList()->row(form->scenesList()->findItems(scene, Qt::MatchExactly).first()));
    form->renameEdit()->setText(QStringLiteral("Cosy evening"));
    form->renameOK();

    // Opening the scene under its new name shows the saved value, so the demo keeps both the name
    // and the change.
    openScene(QStringLiteral("Cosy evening"));
    EXPECT_EQ(entry(QStringLiteral("Living - Television"))->ival(), 1);
}

TEST_F(SceneEditorDemoTest, CurrentSettingsTakeTheSimulatorsValues)
{
    openScene(QStringLiteral("Scenario Kitchen dining"));
    // The dining table (status 3) is at 80 in the scene; the home has it at
    // what the simulator holds now.
    demo->setDemoStatus(3, QStringLiteral("55"));
    form->currentSettingsButton()->click();
    EXPECT_EQ(entry(QStringLiteral("Kitchen - Dining table"))->ival(), 55);
    EXPECT_TRUE(form->haschanged());
}

} // namespace
