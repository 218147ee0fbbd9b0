/*
 * Tests the list cells that act when tapped: send-value rows, page rows, part rows and icon rows.
 * Each test builds a one-page component tree with addPage, shows it in a TkavroPages stack and
 * takes the cells of the top list page. Taps are real mouse events followed by a wait longer than
 * kActionDelayMs, because a send-value cell acts only after that delay. The cells' sends, jumps
 * and scene teaching end up as text lines in the fixture's log. Questions go through a message
 * hook that logs them and returns the fixture's answer flag. Pulse timing is driven by hand
 * through the cell clock hook and direct calls to the press, release and timer handlers.
 */
#include "action_cells.h"
#include "cells.h"
#include "exchange_records.h"
#include "fake_cell_actions.h"
#include "icon_row_cell.h"
#include "kavro_base.h"
#include "list_page.h"
#include "page_component.h"
#include "page_controller.h"
#include "pages.h"
#include "status_cache.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QLabel>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>

#include <algorithm>
#include <memory>

namespace {

// Also records the shell's jumps and scene teaching.
class JumpRecorder : public FakeCellActions
{
public:
    using FakeCellActions::FakeCellActions;
    // Each override appends one line in the form the expected lists compare against.
    // gotoAccountPage(2, "4b69") logs "account 2 page 4b69"; an empty page logs only "account 2".
    void gotoMenu(int nr) override { log().append(QStringLiteral("menu %1").arg(nr)); }
    void gotoAccount(int nr) override { log().append(QStringLiteral("account %1").arg(nr)); }
    void gotoAccountPage(int nr, const QString &page) override
    {
        log().append(QStringLiteral("account %1").arg(nr) +
                     (page.isEmpty() ? QString() : QStringLiteral(" page ") + page));
    }
    void gotoAccountSN(const QString &sn, const QString &page) override
    {
        log().append(QStringLiteral("account %1 page %2").arg(sn, page));
    }
    // The "stop demo" case logs "account 4", the number returned here.
    int activeAccount() const override { return 4; }
    void learnScene(int id) override { log().append(QStringLiteral("learn %1").arg(id)); }
    void gotoPageNr(int nr) override { log().append(QStringLiteral("page %1").arg(nr)); }
};

// One list row: component type, caption, send group, value text and extra settings text.
struct Row
{
    const char *type, *name, *send, *value, *extra;
};

// Builds a page, one section under it, and one component per row, each with Init called before it
// is added. The extra text goes to both extra and extraraw. With a null parent the page is not
// attached, and the caller owns it.
TkavroPageComponent *addPage(TkavroPageComponent *parent, const QString &name,
                             const QList<Row> &rows)
{
    auto *page = new TkavroPageComponent(parent);
    page->setCType(QStringLiteral("page"));
    page->setName(name);
    page->Init();
    auto *section = new TkavroPageComponent(page);
    section->setCType(QStringLiteral("section"));
    section->Init();
    page->addChildComponent(section);
    for (const Row &r : rows) {
        auto *c = new TkavroPageComponent(section);
        c->setCType(QLatin1String(r.type));
        c->setName(QLatin1String(r.name));
        c->setSendgroup(QLatin1String(r.send));
        c->setValueText(QLatin1String(r.value));
        c->setExtra(QLatin1String(r.extra));
        c->setExtraraw(QLatin1String(r.extra));
        c->Init();
        section->addChildComponent(c);
    }
    // build passes a null parent and keeps the page in root.
    if (parent)
        parent->addChildComponent(page);
    return page;
}

class ActionCellsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Registers the cell types the list page makes from components, and turns animations off
        // so geometry is final at once.
        kavro::registerCells();
        TkavroBaseCell::setAnimationsEnabled(false);
        kavro::MessageHooks hooks;
        // Every question logs "ask " plus its message and returns answer, which a test sets before
        // it taps.
        hooks.askQuestion = [this](const QString &, const QString &message) {
            log.append(QStringLiteral("ask ") + message);
            return answer;
        };
        kavro::setMessageHooks(hooks);
    }
    void TearDown() override
    {
        // Resets the message, clock and URL hooks so later tests do not call into a destroyed
        // fixture.
        kavro::setMessageHooks({});
        kavro::setCellClock({});
        kavro::setUrlOpener({});
    }

    QList<TkavroBaseCell *> build(const QList<Row> &rows)
    {
        // Each call replaces the previous tree and stack, so a loop can build one set of rows per
        // case.
        root.reset(addPage(nullptr, QStringLiteral("Home"), rows));
        stack = std::make_unique<TkavroPages>(nullptr, root.get());
        stack->resize(360, 480);
        stack->show();
        // The cells of the shown page, in row order.
        return stack->top()->listpage()->cells();
    }

    // Past the first layout of the page, which holds taps back for a moment.
    static void settle() { QTest::qWait(800); }

    // A tap, and the action that follows it a moment later.
    void tap(TkavroBaseCell *cell)
    {
        // Clicks 20 pixels in from the cell's top-left corner.
        QTest::mouseClick(cell, Qt::LeftButton, {}, QPoint(20, 20));
        QTest::qWait(TkavroSendValueCell::kActionDelayMs + 100);
    }

    // log is declared before actions, so it exists when actions is built with its address. The
    // question hook writes to it too, so the log keeps one order of all events.
    QStringList log;
    bool answer = true;
    JumpRecorder actions{&log};
    // root is declared before stack, so stack is destroyed first, while the tree it shows still
    // exists.
    std::unique_ptr<TkavroPageComponent> root;
    std::unique_ptr<TkavroPages> stack;
};

// One send-value row, the answer to any question it asks, and the log expected after one tap.
struct ActionCase
{
    const char *name;
    Row row;
    bool answer;
    QStringList expected; // the log after one tap
};

TEST_F(ActionCellsTest, TapActsAsTheExtraTextSays)
{
    // The first field of the extra text is the value type sent with the value, as "send 4/0/8
    // 1.001 1" shows. A sceneID sends that number to 0/0/0 with 5.010 whatever the row's group. A
    // menu jump is logged before the value goes. With confirm=1 the question comes first, and a No
    // sends nothing.
    const ActionCase cases[] = {
        {"value",
         {"sendvalue", "Welcome", "4/0/8", "1", "1.001IM241 left"},
         true,
         {"send 4/0/8 1.001 1"}},
        {"scene",
         {"sendvalue", "Movie", "3/1/0", "77", "5.010IM129 left,sceneID=77"},
         true,
         {"send 0/0/0 5.010 77"}},
        {"stop demo", {"sendvalue", "Stop demo", "", "", "stopdemo=1"}, true, {"account 4"}},
        {"account", {"sendvalue", "Office", "", "", "1.001,gotoAccount=2"}, true, {"account 2"}},
        {"account and page",
         {"sendvalue", "Office", "", "", "1.001,gotoAccount=2,gotoacpn=4b69"},
         true,
         {"account 2 page 4b69"}},
        {"account by serial number",
         {"sendvalue", "Office", "", "", "1.001,gotoacsn=KV7,gotoacpn=4b69"},
         true,
         {"account KV7 page 4b69"}},
        {"menu, then the value",
         {"sendvalue", "Setup", "1/1/1", "5", "1.001,gotoMenu=1"},
         true,
         {"menu 1", "send 1/1/1 1.001 5"}},
        {"confirmed",
         {"sendvalue", "All off", "4/0/7", "1", "1.001,confirm=1"},
         true,
         {"ask Are you sure?", "send 4/0/7 1.001 1"}},
        {"declined",
         {"sendvalue", "All off", "4/0/7", "1", "1.001,confirm=1"},
         false,
         {"ask Are you sure?"}},
    };
    for (const ActionCase &c : cases) {
        SCOPED_TRACE(c.name);
        log.clear();
        answer = c.answer;
        // A fresh page for each case, so the cases share no cell state.
        const QList<TkavroBaseCell *> cells = build({c.row});
        ASSERT_EQ(cells.size(), 1);
        auto *cell = qobject_cast<TkavroSendValueCell *>(cells.first());
        ASSERT_NE(cell, nullptr);
        // The caption shows in the cell's left label.
        EXPECT_EQ(cell->leftLabel()->text(), QLatin1String(c.row.name));
        tap(cell);
        EXPECT_EQ(log, c.expected);
    }
}

TEST_F(ActionCellsTest, PulseSendsWhilePressedAndTheUpTelegramOnRelease)
{
    // With puls=1 the press sends the row value, and the release sends upValue to upGroup with
    // upEIS.
    const QList<TkavroBaseCell *> cells = build(
        {{"sendvalue", "Gate", "2/0/1", "1", "1.001,puls=1,upGroup=2/0/1,upValue=0,upEIS=1.001"}});
    auto *cell = qobject_cast<TkavroSendValueCell *>(cells.value(0));
    ASSERT_NE(cell, nullptr);
    QTest::mousePress(cell, Qt::LeftButton, {}, QPoint(20, 20));
    // The value goes on the press, before any release.
    EXPECT_EQ(actions.sends(), QStringList{QStringLiteral("send 2/0/1 1.001 1")});
    QTest::mouseRelease(cell, Qt::LeftButton, {}, QPoint(20, 20));
    QTest::qWait(TkavroSendValueCell::kActionDelayMs + 100);
    // The tap's own action adds nothing in pulse mode.
    EXPECT_EQ(actions.sends(), (QStringList{QStringLiteral("send 2/0/1 1.001 1"),
                                            QStringLiteral("send 2/0/1 1.001 0")}));
}

TEST_F(ActionCellsTest, PageRowOpensItsPage)
{
    const QList<TkavroBaseCell *> cells = build({{"page", "Kitchen", "", "", ""}});
    ASSERT_EQ(cells.size(), 1);
    // Make the row stand for a real page with a row of its own.
    TkavroPageComponent *rowPc = cells.first()->pagecomponent();
    auto *section = new TkavroPageComponent(rowPc);
    section->setCType(QStringLiteral("section"));
    section->Init();
    rowPc->addChildComponent(section);
    auto *cell = qobject_cast<TkavroPageCell *>(cells.first());
    ASSERT_NE(cell, nullptr);
    QTest::mouseClick(cell, Qt::LeftButton, {}, QPoint(20, 20));
    // The page does not open at once; the test waits until the stack holds two pages.
    ASSERT_TRUE(QTest::qWaitFor([&] { return stack->count() == 2; }, 3000));
    // The new top page is built from the row's own component.
    EXPECT_EQ(stack->top()->pc(), rowPc);
}

// Pulse rows: the up telegram goes once per press, at the release after
// the minimum, at the minimum's end, or at the maximum.
TEST_F(ActionCellsTest, PulseUpTelegramTimingTable)
{
    // Times are offsets from the press. ticksMin and ticksMax are when the minimum and maximum
    // timers fire. upAtMs is the moment the up telegram is expected.
    struct Case
    {
        const char *name;
        qint64 releaseAtMs; // -1: never released
        QList<qint64> ticksMin, ticksMax;
        qint64 upAtMs; // when the up telegram goes
    };
    const Case cases[] = {
        {"short press: at the minimum", 500, {2000, 4000}, {5000}, 2000},
        {"longer than the minimum: at release", 3000, {2000, 4000}, {5000}, 3000},
        {"held past the maximum: at the maximum", -1, {2000, 4000}, {5000}, 5000},
    };
    for (const Case &c : cases) {
        log.clear();
        qint64 now = 1000000;
        // The cell clock returns now, which the loop moves to each event's time, so the cell sees
        // time pass without real waiting.
        kavro::setCellClock([&] { return now; });
        const QList<TkavroBaseCell *> cells =
            build({{"sendvalue", "Gate", "2/0/1", "1",
                    "1.001,puls=1,pulsMin=2,pulsMax=5,upGroup=2/0/2,upValue=0,upEIS=1.001"}});
        auto *cell = qobject_cast<TkavroSendValueCell *>(cells.value(0));
        const qint64 start = now;
        // The handlers are called directly rather than through mouse events, so no action delay
        // applies.
        cell->CellMouseDown();
        // The events in time order; the up telegram goes once.
        QList<QPair<qint64, int>> events; // 0 release, 1 minimum tick, 2 maximum tick
        if (c.releaseAtMs >= 0)
            events.append({c.releaseAtMs, 0});
        for (qint64 t : c.ticksMin)
            events.append({t, 1});
        for (qint64 t : c.ticksMax)
            events.append({t, 2});
        // Sorted by time, and at equal times by kind: release before the minimum tick, then the
        // maximum tick.
        std::sort(events.begin(), events.end());
        qint64 upAt = -1;
        for (const auto &[t, kind] : events) {
            now = start + t;
            if (kind == 0)
                cell->CellMouseUp();
            else if (kind == 1)
                cell->onMinTimer();
            else
                cell->onMaxTimer();
            // Records the first time the second send appears. In the short-press case the release
            // at 500 comes before the minimum, so the up telegram waits for the tick at 2000.
            if (upAt < 0 && actions.sends().size() == 2)
                upAt = t;
        }
        // Exactly two sends: once the up telegram has gone, later ticks and the release add
        // nothing.
        EXPECT_EQ(actions.sends(), (QStringList{QStringLiteral("send 2/0/1 1.001 1"),
                                                QStringLiteral("send 2/0/2 1.001 0")}))
            << c.name;
        EXPECT_EQ(upAt, c.upAtMs) << c.name;
    }
}

TEST_F(ActionCellsTest, PulseAsksFirstAndLeavingTheRowLetsItGo)
{
    const QList<TkavroBaseCell *> cells =
        build({{"sendvalue", "Gate", "2/0/1", "1",
                "1.001,puls=1,confirm=1,upGroup=2/0/2,upValue=0,upEIS=1.001"},
               {"sendvalue", "Door", "2/0/3", "1", "1.001,puls=1,upGroup=2/0/4,upValue=0"}});
    auto *gate = qobject_cast<TkavroSendValueCell *>(cells.value(0));
    auto *door = qobject_cast<TkavroSendValueCell *>(cells.value(1));
    // No: nothing moves.
    answer = false;
    QTest::mousePress(gate, Qt::LeftButton, {}, QPoint(20, 20));
    QTest::mouseRelease(gate, Qt::LeftButton, {}, QPoint(20, 20));
    QTest::qWait(TkavroSendValueCell::kActionDelayMs + 100);
    EXPECT_EQ(log, QStringList{QStringLiteral("ask Are you sure?")});
    // Yes: the value goes, and as the question ended the hold, the up
    // telegram too; the release asks nothing more.
    log.clear();
    answer = true;
    QTest::mousePress(gate, Qt::LeftButton, {}, QPoint(20, 20));
    QTest::mouseRelease(gate, Qt::LeftButton, {}, QPoint(20, 20));
    QTest::qWait(TkavroSendValueCell::kActionDelayMs + 100);
    EXPECT_EQ(
        log, (QStringList{QStringLiteral("ask Are you sure?"), QStringLiteral("send 2/0/1 1.001 1"),
                          QStringLiteral("send 2/0/2 1.001 0")}));
    // Sliding off a held row lets it go: the up telegram, once.
    log.clear();
    QTest::mousePress(door, Qt::LeftButton, {}, QPoint(20, 20));
    // A Leave event while the row is held counts as letting go. The release after it adds nothing.
    QEvent leave(QEvent::Leave);
    QCoreApplication::sendEvent(door, &leave);
    QTest::mouseRelease(door, Qt::LeftButton, {}, QPoint(20, 20));
    QTest::qWait(TkavroSendValueCell::kActionDelayMs + 100);
    // The door row has no upEIS, so the type field of its up telegram is empty and the line has
    // two spaces.
    EXPECT_EQ(actions.sends(),
              (QStringList{QStringLiteral("send 2/0/3 1.001 1"), QStringLiteral("send 2/0/4  0")}));
}

TEST_F(ActionCellsTest, ASceneNumberThatIsNoNumberSendsNothing)
{
    // The scene number must parse: "abc" sends nothing, and 12 goes to 0/0/0.
    const QList<TkavroBaseCell *> cells =
        build({{"sendvalue", "Dinner", "3/1/0", "5", "5.010,sceneID=abc"},
               {"sendvalue", "Lunch", "3/1/0", "5", "5.010,sceneID=12"}});
    // Without this wait the first tap could be held back and log nothing.
    settle();
    tap(cells.value(0));
    EXPECT_TRUE(actions.sends().isEmpty());
    tap(cells.value(1));
    EXPECT_EQ(actions.sends(), QStringList{QStringLiteral("send 0/0/0 5.010 12")});
}

TEST_F(ActionCellsTest, LinksOpenOnlyWebAddressesAndConfirmedFiles)
{
    QStringList opened;
    kavro::setUrlOpener([&](const QString &url) {
        opened << url;
        return true;
    });
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("manual.txt"));
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.close();
    f.setPermissions(QFile::ReadOwner | QFile::WriteOwner);
    // "url" carries hexadecimal UTF-8.
    const auto hex = [](const QString &text) {
        // The url setting holds the text as upper-case hex of its UTF-8 bytes.
        return (QByteArray("1.001,url=") + text.toUtf8().toHex().toUpper());
    };
    const QByteArray web = hex(QStringLiteral("example.org"));
    const QByteArray script = hex(QStringLiteral("javascript:alert(1)"));
    const QByteArray doc = hex(QStringLiteral("open ") + file);
    const QList<TkavroBaseCell *> cells =
        build({{"sendvalue", "Web", "", "", web.constData()},
               {"sendvalue", "Script", "", "", script.constData()},
               {"sendvalue", "File", "", "", doc.constData()}});
    settle();
    for (TkavroBaseCell *cell : cells)
        tap(cell);
    EXPECT_EQ(opened, (QStringList{QStringLiteral("http://example.org"),
                                   QUrl::fromLocalFile(file).toString()}));
    // The file is shown to the user before it opens.
    const QStringList asked = log.filter(QStringLiteral("ask "));
    ASSERT_EQ(asked.size(), 1);
    // The question names the file path.
    EXPECT_TRUE(asked.first().contains(file));
    // None of the link rows sends a value.
    EXPECT_TRUE(actions.sends().isEmpty());
}

TEST_F(ActionCellsTest, PartRowReportsItsItem)
{
    // A part row made on its own, outside any page, that reports its scene item through
    // onPartSelectItem.
    TkavroPartCell cell(nullptr);
    cell.resize(300, 50);
    cell.topLabel()->setText(QStringLiteral("Ceiling light"));
    cell.bottomLabel()->setText(QStringLiteral("On"));
    SceneListItem item;
    cell.sceneItem = &item;
    QList<SceneListItem *> reported;
    cell.onPartSelectItem = [&](SceneListItem *o) { reported << o; };
    // An onClickCheck that returns false vetoes the click; once it is cleared, the click goes
    // through.
    cell.onClickCheck = [] { return false; };
    QTest::mouseClick(&cell, Qt::LeftButton, {}, QPoint(20, 20));
    EXPECT_TRUE(reported.isEmpty()); // vetoed
    cell.onClickCheck = nullptr;
    QTest::mouseClick(&cell, Qt::LeftButton, {}, QPoint(20, 20));
    EXPECT_EQ(reported, QList<SceneListItem *>{&item});
    // Part rows hide the left label and place the top label above the bottom one.
    EXPECT_FALSE(cell.leftLabel()->isVisible());
    EXPECT_LT(cell.topLabel()->y(), cell.bottomLabel()->y());
}

// ---- icon rows ----------------------------------------------------------------------------

class IconRowTest : public ActionCellsTest
{
protected:
    // Builds a page with a single iconrow component and returns its cell, or null if the cell is
    // not an icon row.
    TkavroIconRowCell *row(const QString &extra)
    {
        const QByteArray e = extra.toUtf8();
        return qobject_cast<TkavroIconRowCell *>(
            build({{"iconrow", "Icons", "", "", e.constData()}}).value(0));
    }
    // Clicks 3 pixels in from the icon's top-left corner.
    static void click(TRowIcon *icon) { QTest::mouseClick(icon, Qt::LeftButton, {}, QPoint(3, 3)); }
};

TEST_F(IconRowTest, SettingsMakeTheIconsAndIgnoreThoseBeyondTheCount)
{
    // nroficons=3 makes three icons, so the icon3, icon5 and iconx settings are ignored.
    // icon0swpuls=x is not a number and gives -1, while icon0swpulst=y gives 1. In "78-eq-3-i" the
    // status id is the part before the first '-'.
    TkavroIconRowCell *r = row(QStringLiteral(
        "nroficons=3,icon0bgcu=b,icon1bgcu=b,icon2bgcu=b,icon3bgcu=b,icon5slgr=1/1/1,"
        "icon1stat=78-eq-3-i,icon2svro=1,icon0swpuls=x,icon0swpulst=y,iconxbgcu=b,icon0="));
    ASSERT_NE(r, nullptr);
    ASSERT_EQ(r->icons().size(), 3);
    EXPECT_EQ(r->icons().at(0)->puls, -1); // not a number
    EXPECT_EQ(r->icons().at(0)->pulst, 1);
    EXPECT_TRUE(r->icons().at(2)->readonly);
    EXPECT_EQ(r->icons().at(1)->statusid, QStringLiteral("78"));
    EXPECT_EQ(r->statusIds(), QStringList{QStringLiteral("78")});
    // statusIdsOf reads the ids from a component, and must agree with the live row.
    EXPECT_EQ(TkavroIconRowCell::statusIdsOf(r->pagecomponent()), r->statusIds());
    // Visible icons share the row, left to right, inside it.
    for (TRowIcon *icon : r->icons()) {
        EXPECT_TRUE(icon->isVisibleTo(r));
        EXPECT_GE(icon->x(), 0);
        EXPECT_LE(icon->geometry().right(), r->width());
    }
    EXPECT_LT(r->icons().at(0)->x(), r->icons().at(1)->x());
    // Icons are square.
    EXPECT_EQ(r->icons().at(0)->width(), r->icons().at(0)->height());
}

TEST_F(IconRowTest, StatusRulesSelectTheIcon)
{
    struct Case
    {
        const char *rule;
        const char *value;
        bool selected;
    };
    // A rule has the parts id-condition-value-type. With type i the values compare as integers;
    // with type f they compare as floats, a comma allowed, so 2,4 < 2.5 selects the icon.
    const Case cases[] = {
        {"78-eq-3-i", "3", true},     {"78-eq-3-i", "4", false},
        {"78-ne-3-i", "3", false},    {"78-ne-3-i", "0", true},
        {"78-gt-3-i", "4", true},     {"78-gt-3-i", "3", false},
        {"78-lt-2.5-f", "2,4", true}, {"78-lt-2.5-f", "2.6", false},
        {"78-xx-3-i", "5", true}, // any other condition: not equal
    };
    for (const Case &c : cases) {
        // The shared cache is cleared per case, so a value from an earlier case does not preselect
        // the new row.
        TkavroStatusCache::instance().clear();
        TkavroIconRowCell *r =
            row(QStringLiteral("nroficons=1,icon0bgcu=b,icon0stat=") + QLatin1String(c.rule));
        r->processStatusString(QStringLiteral("78"), QLatin1String(c.value), QStringLiteral("I"));
        EXPECT_EQ(r->icons().at(0)->selected(), c.selected) << c.rule << " " << c.value;
        // A value that is no number keeps the state.
        r->processStatusString(QStringLiteral("78"), QStringLiteral("off"), QStringLiteral("I"));
        EXPECT_EQ(r->icons().at(0)->selected(), c.selected) << c.rule;
    }
    // A new row shows the last value at once.
    TkavroIconRowCell *again = row(QStringLiteral("nroficons=1,icon0bgcu=b,icon0stat=78-xx-3-i"));
    EXPECT_TRUE(again->icons().at(0)->selected());
    actions.asks.clear();
    // RefreshValues requests the row's status id with "/0" appended, as recorded in actions.asks.
    again->RefreshValues();
    EXPECT_TRUE(actions.asks.contains(QStringLiteral("78/0")));
}

TEST_F(IconRowTest, ClicksToggleJumpAndStartScenes)
{
    // Icon 0 has set and unset telegrams. Icon 1 of type gp logs "page 7". Icons 2 and 3 have type
    // se, and icon 3's scene id x is not a number. Icon 4 has type sc and sends to 9/9/9. Icon 5
    // of type gm logs "menu 2".
    TkavroIconRowCell *r = row(QStringLiteral(
        "nroficons=6,icon0bgcu=b,icon1bgcu=b,icon2bgcu=b,icon3bgcu=b,icon4bgcu=b,icon5bgcu=b,"
        "icon0slgr=1/1/1,icon0sles=1.001,icon0slva=1,icon0usgr=1/1/1,icon0uses=1.001,icon0usva=0,"
        "icon1type=gp,icon1gpv=7,icon2type=se,icon2sceneid=12,icon3type=se,icon3sceneid=x,"
        "icon4type=sc,icon4scv=9/9/9,icon5type=gm,icon5gmv=2"));
    const QList<TRowIcon *> &icons = r->icons();
    // The first click sends icon0slva to icon0slgr and selects the icon; the second sends
    // icon0usva to icon0usgr and unselects it.
    click(icons.at(0));
    EXPECT_TRUE(icons.at(0)->selected());
    click(icons.at(0));
    EXPECT_FALSE(icons.at(0)->selected());
    click(icons.at(1));
    EXPECT_TRUE(icons.at(1)->selected()); // a page stays selected
    click(icons.at(2));
    click(icons.at(3)); // no scene number: nothing
    click(icons.at(4));
    click(icons.at(5));
    // Once the gm icon is selected, the gp icon is not; only one jump icon stays selected.
    EXPECT_FALSE(icons.at(1)->selected()); // another jump took over
    EXPECT_TRUE(icons.at(5)->selected());
    EXPECT_EQ(log, (QStringList{QStringLiteral("send 1/1/1 1.001 1"),
                                QStringLiteral("send 1/1/1 1.001 0"), QStringLiteral("page 7"),
                                QStringLiteral("send 0/0/0 5.010 12"),
                                QStringLiteral("send 9/9/9 x x"), QStringLiteral("menu 2")}));
    // The row is recorded as the sender of the icons' actions.
    EXPECT_EQ(actions.lastSender, r);
    // Momentary icons let go after a second.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !icons.at(2)->selected(); }, 3000));
    EXPECT_FALSE(icons.at(4)->selected());
}

TEST_F(IconRowTest, PulsesReadOnlyAndDisabledIcons)
{
    // With icon0swpuls=0 and icon0swpulst=0, icon 0 sends its set value, then sends its unset
    // value by itself and unselects. icon1swro=1 makes icon 1 read-only.
    TkavroIconRowCell *r = row(QStringLiteral(
        "nroficons=3,icon0bgcu=b,icon1bgcu=b,icon2bgcu=b,"
        "icon0slgr=1/1/1,icon0sles=1.001,icon0slva=1,icon0usgr=1/1/1,icon0uses=1.001,"
        "icon0usva=0,icon0swpuls=0,icon0swpulst=0,"
        "icon1slgr=2/2/2,icon1sles=1.001,icon1slva=1,icon1swro=1"));
    const QList<TRowIcon *> &icons = r->icons();
    click(icons.at(0)); // selects, and unselects when the pulse ends
    EXPECT_EQ(actions.sends(), QStringList{QStringLiteral("send 1/1/1 1.001 1")});
    ASSERT_TRUE(QTest::qWaitFor([&] { return actions.sends().size() == 2; }, 2000));
    EXPECT_EQ(actions.sends().last(), QStringLiteral("send 1/1/1 1.001 0"));
    EXPECT_FALSE(icons.at(0)->selected());
    click(icons.at(1)); // read-only
    // Disabling the row makes clicks do nothing and draws icons with the grey foreground
    // 0xFF808080.
    r->setEnabledChanged(false);
    click(icons.at(0)); // disabled
    // Still two sends: neither the read-only icon nor the disabled row sent anything.
    EXPECT_EQ(actions.sends().size(), 2);
    EXPECT_EQ(icons.at(0)->shownForegroundTint(), 0xFF808080u);
}

} // namespace
