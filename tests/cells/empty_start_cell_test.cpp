// The welcome screen shown while no profile is loaded: season, pictures,
// buttons, their jumps and the layout.
#include "cells.h"
#include "empty_start_cell.h"
#include "fake_cell_actions.h"
#include "languages.h"
#include "list_page.h"
#include "local_images.h"
#include "page_component.h"
#include "page_controller.h"
#include "pages.h"
#include "quib.h"

#include <gtest/gtest.h>

#include <QLabel>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

namespace {

// Records the jumps instead of raising them on the controller.
class JumpActions : public FakeCellActions
{
public:
    // Each jump number is appended in call order, so repeated clicks show up as repeated entries,
    // and the tests compare the whole list at once.
    void gotoMenu(int nr) override { menus.append(nr); }
    void gotoAccount(int nr) override { accounts.append(nr); }
    QList<int> menus;
    QList<int> accounts;
};

// Gives every test an image folder of its own, a fixed month and a component of type
// "emptystartup"; build then makes one start screen inside an owner widget of a chosen size.
class EmptyStartCellTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Both image paths below point into this folder, so without it the test stops here rather
        // than failing later on missing pictures.
        ASSERT_TRUE(dir.isValid());
        images = std::make_unique<TLocalImages>(dir.path() + QStringLiteral("/data/"),
                                                dir.path() + QStringLiteral("/Images/"));
        // The image store is a global setting; TearDown puts back nullptr because the unique_ptr
        // is freed after TearDown and would leave the global pointing at a freed object.
        kavro::setCellImages(images.get());
        // The layout tests read geometries straight after doLayout, with no waiting in between.
        TkavroBaseCell::setAnimationsEnabled(false);
        // The lambda reads month when it is called, so a test picks a season by assigning month
        // before build; TearDown clears the source because the lambda holds this.
        TkavroEmptyStartCell::setMonthSource([this] { return month; });
        component.setCType(QStringLiteral("emptystartup"));
        component.initVisEn();
    }
    void TearDown() override
    {
        TkavroEmptyStartCell::setMonthSource({});
        kavro::setCellImages(nullptr);
        // Undoes the nl and de languages loaded by the caption test, so later tests start in
        // English.
        kavro::unloadLanguage();
        kavro::setCurrentLanguage(QStringLiteral("en"));
    }

    // A start screen in a window of the given size (the owner gives the height).
    std::unique_ptr<TkavroEmptyStartCell> build(int width, int ownerHeight)
    {
        // Each call replaces the owner, so a cell from an earlier build must not be used once the
        // next build has run.
        owner = std::make_unique<QWidget>();
        owner->resize(width, ownerHeight);
        auto cell = std::make_unique<TkavroEmptyStartCell>(nullptr, &component, owner.get());
        // The height the constructor took from the owner is kept; only the width comes from the
        // caller.
        cell->resize(width, cell->height());
        cell->doLayout(nullptr);
        return cell;
    }

    // Members are destroyed in reverse order, so images goes before the folder it reads from.
    QTemporaryDir dir;
    std::unique_ptr<TLocalImages> images;
    TkavroPageComponent component;
    std::unique_ptr<QWidget> owner;
    // Month 1 gives winter; the stack test relies on this for "winter.jpeg".
    int month = 1;
};

// December is grouped with January and February, so each season covers three months starting in
// December; "<< c.month" names the failing month.
TEST(EmptyStartSeasons, EveryMonthHasItsSeason)
{
    struct Case
    {
        int month;
        const char *image;
        quint32 color;
    };
    const Case cases[] = {
        {12, "winter.jpeg", 0xFF4FC2E8}, {1, "winter.jpeg", 0xFF4FC2E8},
        {2, "winter.jpeg", 0xFF4FC2E8},  {3, "lente.jpeg", 0xFFF2BDD6},
        {4, "lente.jpeg", 0xFFF2BDD6},   {5, "lente.jpeg", 0xFFF2BDD6},
        {6, "zomer.jpeg", 0xFFCC9E21},   {7, "zomer.jpeg", 0xFFCC9E21},
        {8, "zomer.jpeg", 0xFFCC9E21},   {9, "herfst.jpeg", 0xFFB87508},
        {10, "herfst.jpeg", 0xFFB87508}, {11, "herfst.jpeg", 0xFFB87508},
    };
    for (const Case &c : cases) {
        const TkavroEmptyStartCell::TSeason s = TkavroEmptyStartCell::seasonForMonth(c.month);
        EXPECT_EQ(s.image, QString::fromLatin1(c.image)) << c.month;
        EXPECT_EQ(s.color, c.color) << c.month;
    }
}

TEST_F(EmptyStartCellTest, TheSeasonGivesBackgroundAndButtonColours)
{
    // One month from each season.
    for (int m : {1, 4, 7, 10}) {
        month = m;
        const auto cell = build(800, 600);
        const TkavroEmptyStartCell::TSeason s = TkavroEmptyStartCell::seasonForMonth(m);
        EXPECT_EQ(cell->season().image, s.image);
        EXPECT_EQ(cell->BGimage()->pictureName(), s.image) << m;
        EXPECT_FALSE(cell->BGimage()->bitmap().isNull()) << m;
        // All four buttons share a white fill, with the season colour for both stroke and text.
        for (TTextButton *b : {cell->configButton(), cell->demo1(), cell->demo2(), cell->demo3()}) {
            EXPECT_EQ(b->fillColor(), 0xFFFFFFFFu);
            EXPECT_EQ(b->strokeColor(), s.color) << m;
            EXPECT_EQ(b->strokeThickness(), 3.0);
            EXPECT_EQ(b->cornerRadius(), 3.0);
            EXPECT_EQ(b->textColor(), s.color) << m;
            EXPECT_EQ(b->label()->font().pixelSize(), 20);
        }
    }
}

// Each block is a scope of its own, so its cell is gone before the language changes.
TEST_F(EmptyStartCellTest, CaptionsAndPicturesFollowTheLanguage)
{
    {
        const auto cell = build(800, 600);
        EXPECT_EQ(cell->configButton()->text(), QStringLiteral("SETUP"));
        EXPECT_EQ(cell->demo1()->text(), QStringLiteral("DEMO 1"));
        EXPECT_EQ(cell->demo2()->text(), QStringLiteral("DEMO 2"));
        EXPECT_EQ(cell->demo3()->text(), QStringLiteral("DEMO 3"));
        EXPECT_EQ(cell->Logo()->pictureName(), QStringLiteral("startuplogo"));
        EXPECT_EQ(cell->logost()->pictureName(), QStringLiteral("hiuhentext"));
        EXPECT_FALSE(cell->Logo()->bitmap().isNull());
        EXPECT_FALSE(cell->logost()->bitmap().isNull());
    }
    ASSERT_TRUE(kavro::loadLanguage(QStringLiteral("nl")));
    kavro::setCurrentLanguage(QStringLiteral("nl"));
    {
        const auto cell = build(800, 600);
        // Compared against the translation rather than a fixed Dutch word; the EXPECT_NE checks
        // that the translation really differs from English.
        EXPECT_EQ(cell->configButton()->text(), kavro::translate("Setup").toUpper());
        EXPECT_NE(cell->configButton()->text(), QStringLiteral("SETUP"));
        // The demo captions stay untranslated in every language.
        EXPECT_EQ(cell->demo1()->text(), QStringLiteral("DEMO 1"));
        // Only nl has a text picture of its own; de, a few lines below, falls back to the English
        // one.
        EXPECT_EQ(cell->logost()->pictureName(), QStringLiteral("hiuhnltext"));
    }
    ASSERT_TRUE(kavro::loadLanguage(QStringLiteral("de")));
    kavro::setCurrentLanguage(QStringLiteral("de"));
    EXPECT_EQ(build(800, 600)->logost()->pictureName(), QStringLiteral("hiuhentext"));
}

TEST_F(EmptyStartCellTest, ButtonsJumpToTheSettingsAndTheDemos)
{
    JumpActions actions;
    const auto cell = build(800, 600);
    cell->show();
    QTest::mouseClick(cell->configButton(), Qt::LeftButton);
    QTest::mouseClick(cell->demo1(), Qt::LeftButton);
    QTest::mouseClick(cell->demo2(), Qt::LeftButton);
    QTest::mouseClick(cell->demo3(), Qt::LeftButton);
    // Setup jumps to menu 1, and demos 1 to 3 jump to accounts -1, -2 and -3 in click order; none
    // of them sends a device command.
    EXPECT_EQ(actions.menus, QList<int>({1}));
    EXPECT_EQ(actions.accounts, QList<int>({-1, -2, -3}));
    EXPECT_TRUE(actions.sends().isEmpty());
}

TEST_F(EmptyStartCellTest, JumpsReachTheControllerOnlyWhenAssigned)
{
    // With no controller present, the handlers return without effect.
    const auto cell = build(800, 600);
    // No controller at all: nothing happens.
    cell->onClickSetup();
    cell->onDemo1();

    // Once a TQuib exists but its callbacks are unset, the same calls still do nothing.
    TQuib quib;
    // Events not assigned: nothing happens.
    cell->onClickSetup();
    cell->onDemo2();

    QList<int> menus, accounts;
    // Only onGotoMenu is set here, so onDemo3 leaves accounts empty.
    quib.onGotoMenu = [&](int nr) { menus.append(nr); };
    cell->onClickSetup();
    cell->onDemo3();
    EXPECT_EQ(menus, QList<int>({1}));
    EXPECT_TRUE(accounts.isEmpty());

    quib.onGotoAccount = [&](int nr) { accounts.append(nr); };
    // Mouse clicks reach the same handlers, so menus gains a second 1 and accounts gains -1 and
    // -3.
    QTest::mouseClick(cell->demo1(), Qt::LeftButton);
    QTest::mouseClick(cell->demo3(), Qt::LeftButton);
    QTest::mouseClick(cell->configButton(), Qt::LeftButton);
    EXPECT_EQ(accounts, QList<int>({-1, -3}));
    EXPECT_EQ(menus, QList<int>({1, 1}));
}

// Tapping a picture counts as a user action, which selects the cell, but it never jumps.
TEST_F(EmptyStartCellTest, TapsOnThePicturesSelectTheCell)
{
    JumpActions actions;
    const auto cell = build(800, 600);
    cell->show();
    for (TkavroPictureBox *image : {cell->Logo(), cell->logost(), cell->BGimage()}) {
        const int before = actions.userActions;
        QTest::mouseClick(image, Qt::LeftButton);
        EXPECT_GT(actions.userActions, before);
    }
    EXPECT_TRUE(actions.menus.isEmpty());
    EXPECT_TRUE(actions.accounts.isEmpty());
}

TEST_F(EmptyStartCellTest, LayoutOfAnUprightWindow)
{
    // The cell takes the owner's height of 600.
    const auto cell = build(800, 600);
    EXPECT_EQ(cell->height(), 600);
    // Narrower than 3:2: the background is as high as the screen, centred.
    EXPECT_EQ(cell->BGimage()->geometry(), QRect(-50, 0, 900, 600));
    // The logo is 600/3=200 high at y=600*0.2=120; in the wide test, 400 gives 133 and 80.
    EXPECT_EQ(cell->Logo()->geometry(), QRect(0, 120, 800, 200));
    // 250 wide, centred: (800-250)/2=275.
    EXPECT_EQ(cell->logost()->geometry(), QRect(275, 10, 250, 100));
    // 240 wide, centred at (800-240)/2=280.
    EXPECT_EQ(cell->configButton()->geometry(), QRect(280, 450, 240, 60));
    // Three 120-wide buttons with gaps of 20 make a 400-wide row, centred at (800-400)/2=200, so
    // the x values step by 140.
    EXPECT_EQ(cell->demo1()->geometry(), QRect(200, 375, 120, 50));
    EXPECT_EQ(cell->demo2()->geometry(), QRect(340, 375, 120, 50));
    EXPECT_EQ(cell->demo3()->geometry(), QRect(480, 375, 120, 50));
}

TEST_F(EmptyStartCellTest, LayoutOfAWideWindow)
{
    const auto cell = build(1200, 400);
    EXPECT_EQ(cell->height(), 400);
    // Wider than 3:2: the background is as wide as the screen, centred.
    EXPECT_EQ(cell->BGimage()->geometry(), QRect(0, -200, 1200, 800));
    EXPECT_EQ(cell->Logo()->geometry(), QRect(0, 80, 1200, 133));
    // The buttons keep their distance from the bottom.
    EXPECT_EQ(cell->configButton()->geometry(), QRect(480, 300, 240, 60));
    EXPECT_EQ(cell->demo1()->geometry(), QRect(400, 230, 120, 50));
    // The row is centred at (1200-400)/2=400; demo 3 sits at 400+2*140=680.
    EXPECT_EQ(cell->demo3()->geometry(), QRect(680, 230, 120, 50));
}

TEST_F(EmptyStartCellTest, LayoutOfANarrowWindow)
{
    const auto cell = build(240, 300);
    // A 240 window cannot fit the 240-wide button plus margins, so it shrinks to 230 with 5 on
    // each side.
    EXPECT_EQ(cell->configButton()->geometry(), QRect(5, 200, 230, 60));
    // A shown screen follows its width.
    cell->show();
    cell->resize(600, cell->height());
    // At 600 the full 240 width comes back, centred at (600-240)/2=180, while the vertical
    // position stays the same.
    EXPECT_EQ(cell->configButton()->geometry(), QRect(180, 200, 240, 60));
    EXPECT_EQ(cell->demo2()->geometry(), QRect(240, 130, 120, 50));
}

TEST_F(EmptyStartCellTest, HeightFollowsTheOwnerAndThePageScale)
{
    // A low owner still gives at least 300 (times the page scale).
    EXPECT_EQ(build(800, 120)->height(), 300);
    // Without an owner the screen is 500 high.
    const auto alone = std::make_unique<TkavroEmptyStartCell>(nullptr, &component);
    EXPECT_EQ(alone->height(), 500);

    TQuib quib;
    quib.data.GSF = 1.5;
    // With GSF 1.5, the floor becomes 300*1.5=450 and the ownerless height becomes 500*1.5=750; an
    // owner of 900 is above the floor and is kept.
    EXPECT_EQ(build(800, 120)->height(), 450);
    EXPECT_EQ(build(800, 900)->height(), 900);
    const auto scaled = std::make_unique<TkavroEmptyStartCell>(nullptr, &component);
    EXPECT_EQ(scaled->height(), 750);

    // The owner grows: the next layout follows it.
    const auto cell = build(800, 600);
    owner->resize(800, 700);
    // A new doLayout reads the owner again; at 700, the setup button moves to 525.
    cell->doLayout(nullptr);
    EXPECT_EQ(cell->height(), 700);
    EXPECT_EQ(cell->configButton()->geometry().top(), 525);
}

TEST_F(EmptyStartCellTest, AStackWithoutProfileShowsTheStartScreen)
{
    // Registers the cell types so the stack can create the start cell when no profile is loaded.
    kavro::registerCells();
    TkavroPages stack(nullptr, nullptr);
    stack.resize(480, 720);
    stack.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&stack));
    TkavroListPage *page = stack.top()->listpage();
    ASSERT_NE(page, nullptr);
    ASSERT_EQ(page->cells().size(), 1);
    auto *cell = qobject_cast<TkavroEmptyStartCell *>(page->cells().first());
    ASSERT_NE(cell, nullptr);
    page->doLayout(nullptr);
    // The page scale is never set here, so the floor is the plain 300.
    EXPECT_EQ(cell->height(), qMax(page->viewport()->height(), 300));
    EXPECT_EQ(cell->BGimage()->pictureName(), QStringLiteral("winter.jpeg"));
}

} // namespace
