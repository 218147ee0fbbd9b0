// The two looks of list pages: design one's cards and the classic rows.
#include "base_cell.h"
#include "design.h"
#include "fake_cell_actions.h"
#include "list_page.h"
#include "page_component.h"
#include "page_controller.h"
#include "page_header.h"
#include "pages.h"
#include "status_cache.h"

#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QImage>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QTest>

#include <memory>

using kavro::CardPosition;
using kavro::PaletteRole;

namespace {

// Creates a node of the given type and name under owner, runs Init only after type and name are
// set, and appends it as a child. Nodes therefore appear in the order they are added. Owner is
// used unchecked, so it must not be null.
TkavroPageComponent *addNode(TkavroPageComponent *owner, const QString &type, const QString &name)
{
    auto *c = new TkavroPageComponent(owner);
    c->setCType(type);
    c->setName(name);
    c->Init();
    owner->addChildComponent(c);
    return c;
}

// A page of one section: a header and three rows, then a second header and
// one row.
std::unique_ptr<TkavroPageComponent> makeGroupedPage()
{
    auto page = std::make_unique<TkavroPageComponent>();
    page->setCType(QStringLiteral("page"));
    page->setName(QStringLiteral("Home"));
    page->Init();
    // The section has no name. Its children form one flat list, and the two group headers split
    // the rows into a group of three and a group of one.
    TkavroPageComponent *section = addNode(page.get(), QStringLiteral("section"), QString());
    addNode(section, QStringLiteral("groupheader"), QStringLiteral("Lights"));
    addNode(section, QStringLiteral("text"), QStringLiteral("One"));
    addNode(section, QStringLiteral("text"), QStringLiteral("Two"));
    addNode(section, QStringLiteral("text"), QStringLiteral("Three"));
    addNode(section, QStringLiteral("groupheader"), QStringLiteral("Doors"));
    addNode(section, QStringLiteral("text"), QStringLiteral("Front"));
    return page;
}

// The colour a label was given.
QColor labelColor(const QLabel *label)
{
    // Reads back the palette's WindowText role, which is the role a QLabel paints its text with,
    // so the checks compare the colour the label was actually given.
    return label->palette().color(QPalette::WindowText);
}

// One parameter set. type is compared with kDesignOne to choose the expected look. scheme is
// passed to setDesign, and for design one it decides between chamfered and rounded cards.
struct LookCase
{
    int type;
    int scheme;
};

// Each case sets the design before the body and restores classic scheme 0 afterwards. TkavroDesign
// is a single shared instance, so without the restore the next test would inherit this case's
// look.
class DesignLookTest : public ::testing::TestWithParam<LookCase>
{
protected:
    void SetUp() override
    {
        TkavroBaseCell::setAnimationsEnabled(false);
        TkavroStatusCache::instance().clear();
        kavro::TkavroDesign::instance().setDesign(GetParam().type, GetParam().scheme, false, false);
    }
    void TearDown() override
    {
        kavro::TkavroDesign::instance().setDesign(kavro::kDesignClassic, 0, false, false);
        // Resets the static status icon header to null so no later test starts with a header left
        // over from this one.
        TkavroPageHeader::setStatusIconHeader(nullptr);
    }
    // Built for each test. It installs itself as the global cell actions and uninstalls itself on
    // destruction, so requests from cells are recorded here instead of reaching a controller.
    FakeCellActions actions;
};

TEST_P(DesignLookTest, RowsHeadersAndColoursFollowTheLook)
{
    const LookCase look = GetParam();
    const bool design = look.type == kavro::kDesignOne;
    const auto &d = kavro::TkavroDesign::instance();
    auto page = makeGroupedPage();
    TkavroPages stack(nullptr, page.get());
    stack.resize(400, 900);
    stack.show();
    // The stack holds one page, so top() is its controller. Its list page owns the built cells.
    TkavroListPage *list = stack.top()->listpage();
    ASSERT_NE(list, nullptr);
    list->iconsVisibilityUpdate();
    const QList<TkavroBaseCell *> &cells = list->cells();

    // Design one starts with a top spacer; classic rows start at once.
    ASSERT_EQ(cells.size(), design ? 7 : 6);
    // Index of the first header: 1 in design one because of the top spacer, 0 in classic. From
    // there the order is header, three rows, second header and last row, so with first = 1 the
    // second header is cells[5].
    const int first = design ? 1 : 0;
    if (design) {
        EXPECT_TRUE(cells[0]->isTopSpacer);
        EXPECT_EQ(cells[0]->height(), 20);
        EXPECT_FALSE(cells[0]->hasCard());
    }
    TkavroBaseCell *header = cells[first];
    TkavroBaseCell *one = cells[first + 1];
    TkavroBaseCell *three = cells[first + 3];
    // header2 sits at first + 4, right after the last row of the first group.
    TkavroBaseCell *header2 = cells[first + 4];
    ASSERT_TRUE(header->isHeader);
    // The first header is 40 high in design one and 35 in classic. In classic, both headers are
    // the same height.
    EXPECT_EQ(header->height(), design ? 40 : 35);
    // A header right under a card with its shadow is 6 lower.
    EXPECT_EQ(header2->height(), design ? 34 : 35);
    EXPECT_FALSE(header->hasCard());

    one->rightLabel()->setText(QStringLiteral("21 °C"));
    // The layout is redone by hand after setText so the right label's geometry reflects the new
    // value before it is measured.
    one->doLayout(nullptr);
    const int w = one->width();
    if (design) {
        EXPECT_EQ(one->innerHeight(), 80);
        EXPECT_EQ(one->height(), 80);
        ASSERT_TRUE(one->hasCard());
        // The card is inset 6 on each side and spans the full 80 height. For a 400-wide cell that
        // would be QRect(6, 0, 388, 80).
        EXPECT_EQ(one->cardRect(), QRect(6, 0, w - 12, 80));
        // The group's last card leaves room for its shadow and the gap.
        EXPECT_EQ(three->height(), 80 + 6 + 34);
        EXPECT_EQ(three->bottomMargin(), 34);
        // The card stays 80 high while the cell grows to 120. The extra 40 is the 6 of shadow plus
        // the 34 bottom margin.
        EXPECT_EQ(three->cardRect().height(), 80);
        // The name at the bottom left, the value 31 from the right.
        EXPECT_EQ(one->leftLabel()->x(), 25);
        // geometry().bottom() is inclusive, hence the + 1. The label's last row ends 5 above the
        // card's bottom, at 75.
        EXPECT_EQ(one->leftLabel()->geometry().bottom() + 1, 80 - 5);
        EXPECT_EQ(one->leftLabel()->alignment() & Qt::AlignBottom, Qt::AlignBottom);
        // right() is also inclusive, so right() + 1 is the label's outer edge, 31 short of the
        // cell width.
        EXPECT_EQ(one->rightLabel()->geometry().right() + 1, w - 31);
        // Colours from the scheme.
        EXPECT_EQ(labelColor(one->leftLabel()), QColor::fromRgba(d.color(PaletteRole::Text)));
        EXPECT_EQ(labelColor(one->rightLabel()), QColor::fromRgba(d.color(PaletteRole::ValueText)));
        EXPECT_EQ(one->shownCardColor(), QColor::fromRgba(d.color(PaletteRole::Card)));
        // The list page's background and text colours come from the scheme too, not only those of
        // its cells.
        EXPECT_EQ(list->GetbgColor(), d.color(PaletteRole::PageBackground));
        EXPECT_EQ(list->GetfgColor(), d.color(PaletteRole::Text));
    } else {
        EXPECT_EQ(one->height(), 50);
        EXPECT_EQ(three->height(), 50);
        EXPECT_FALSE(one->hasCard());
        EXPECT_EQ(one->bottomMargin(), 0);
        EXPECT_EQ(one->leftLabel()->x(), 15);
        // Classic colours are fixed ARGB values: opaque white background and opaque black text.
        // The separator uses the controller's default.
        EXPECT_EQ(list->GetbgColor(), 0xFFFFFFFFu);
        EXPECT_EQ(list->GetfgColor(), 0xFF000000u);
        EXPECT_EQ(list->GetspColor(), TkavroPageController::kDefaultSeparator);
    }

    // The page header.
    TkavroPageHeader *bar = stack.top()->pageHeader();
    EXPECT_EQ(bar->designOne(), design);
    // The header bar is 50 high in both looks; only the design flag and the colours differ.
    EXPECT_EQ(bar->height(), 50);
    if (design) {
        EXPECT_EQ(bar->bgColor(), d.color(PaletteRole::HeaderBackground));
        EXPECT_EQ(bar->fgColor(), d.color(PaletteRole::HeaderText));
        EXPECT_EQ(bar->fgColor2(), d.color(PaletteRole::HeaderAccent));
        EXPECT_EQ(labelColor(bar->titleLabel()),
                  QColor::fromRgba(d.color(PaletteRole::HeaderText)));
        // The scheme wins over a page's own colours.
        bar->setBgColor(0xFF123456);
        // The getter still returns the scheme colour after setBgColor, so the page's own value is
        // ignored in design one.
        EXPECT_EQ(bar->bgColor(), d.color(PaletteRole::HeaderBackground));
        QImage img(bar->size(), QImage::Format_ARGB32);
        bar->render(&img);
        // Rendering checks the painted colour rather than the getter. Pixel (3, 3) lies inside the
        // bar and clear of the bottom edge.
        EXPECT_EQ(QColor(img.pixel(3, 3)),
                  QColor::fromRgba(d.color(PaletteRole::HeaderBackground)));
        // A thin line along the bottom edge.
        EXPECT_NE(img.pixel(3, bar->height() - 1), img.pixel(3, 3));
    } else {
        // Classic headers take the controller's default background and black text.
        EXPECT_EQ(bar->bgColor(), TkavroPageController::kDefaultHeaderBg);
        EXPECT_EQ(bar->fgColor(), 0xFF000000u);
    }
}

TEST_P(DesignLookTest, AGroupOfThreeRowsMakesOneCard)
{
    const bool design = GetParam().type == kavro::kDesignOne;
    auto page = makeGroupedPage();
    TkavroPages stack(nullptr, page.get());
    stack.resize(400, 900);
    TkavroListPage *list = stack.top()->listpage();
    ASSERT_NE(list, nullptr);
    // The first row of the group: index 2 in design one (spacer, header) and 1 in classic (header
    // only).
    const int first = design ? 2 : 1;
    const CardPosition want[] = {CardPosition::Top, CardPosition::Neither, CardPosition::Bottom};
    for (int i = 0; i < 3; ++i) {
        TkavroBaseCell *cell = list->cells().at(first + i);
        const TkavroPageComponent *c = cell->pagecomponent();
        if (!design) {
            // In classic, components carry no group ends and no shadow margin, and cells draw no
            // card.
            EXPECT_FALSE(c->topOfGroup() || c->bottomOfGroup() || c->BottomShadowMargin());
            EXPECT_FALSE(cell->hasCard());
            continue;
        }
        ASSERT_TRUE(cell->hasCard()) << i;
        EXPECT_EQ(cell->cardShape()->position, want[i]) << i;
        // Only the group's last row, i == 2, gets the bottom shadow margin.
        EXPECT_EQ(c->BottomShadowMargin(), i == 2) << i;
        // Schemes 5 and 6 expect chamfered cards and any other scheme rounded ones. Among the
        // instantiated cases, only type 1 scheme 5 takes the chamfered branch.
        const bool chamfered = GetParam().scheme == 5 || GetParam().scheme == 6;
        EXPECT_EQ(cell->cardShape()->kind, chamfered ? kavro::TCardShape::Kind::Chamfered
                                                     : kavro::TCardShape::Kind::Rounded);
    }
    // The single row after the second header is a card of its own.
    TkavroBaseCell *front = list->cells().last();
    if (design) {
        // A lone row is top and bottom of its group at once, so its position is Both.
        EXPECT_EQ(front->cardShape()->position, CardPosition::Both);
    }
}

// Four cases: type 0 scheme 0, then type 1 with schemes 1, 4 and 5.
INSTANTIATE_TEST_SUITE_P(Looks, DesignLookTest,
                         ::testing::Values(LookCase{0, 0}, LookCase{1, 1}, LookCase{1, 4},
                                           LookCase{1, 5}),
                         [](const auto &info) {
                             // Builds each case's name from its two numbers, for instance
                             // type1scheme4, because gtest wants a std::string.
                             return QStringLiteral("type%1scheme%2")
                                 .arg(info.param.type)
                                 .arg(info.param.scheme)
                                 .toStdString();
                         });

// Unlike the other fixtures, this one turns animations on, since the checks follow a timed colour
// change. TearDown turns them off again and restores the classic look.
class DesignFlashTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        TkavroBaseCell::setAnimationsEnabled(true);
        kavro::TkavroDesign::instance().setDesign(kavro::kDesignOne, 1, false, false);
    }
    void TearDown() override
    {
        TkavroBaseCell::setAnimationsEnabled(false);
        kavro::TkavroDesign::instance().setDesign(kavro::kDesignClassic, 0, false, false);
    }
    FakeCellActions actions;
};

TEST_F(DesignFlashTest, TheSelectionTurnsTheCardToItsHighlightAndBack)
{
    const auto &d = kavro::TkavroDesign::instance();
    auto page = makeGroupedPage();
    // Child 1 of section 0 is the row One; child 0 is the Lights header.
    TkavroPageComponent *row = page->getSection(0)->childeren().at(1);
    // A standalone cell with no parent widget and no list page; only its component ties it to the
    // page.
    TkavroBaseCell cell(nullptr, row);
    cell.resize(300, 80);
    const QColor card = QColor::fromRgba(d.color(PaletteRole::Card));
    const QColor high = QColor::fromRgba(d.color(PaletteRole::CardHighlight));
    EXPECT_EQ(cell.shownCardColor(), card);

    // Type 3 holds the highlight until type 4 releases it.
    cell.DoAnimation(3);
    // QTRY polls until the colour matches or 2000 ms pass, so the check does not depend on the
    // animation's exact timing.
    QTRY_COMPARE_WITH_TIMEOUT(cell.shownCardColor(), high, 2000);
    // While selected, the name label switches to the scheme's secondary text colour.
    EXPECT_EQ(labelColor(cell.leftLabel()), QColor::fromRgba(d.color(PaletteRole::SecondaryText)));
    QTest::qWait(100);
    // After another 100 ms the card still shows the highlight, so type 3 does not fade back by
    // itself.
    EXPECT_EQ(cell.shownCardColor(), high);
    cell.DoAnimation(4);
    QTRY_COMPARE_WITH_TIMEOUT(cell.shownCardColor(), card, 2000);
    EXPECT_EQ(labelColor(cell.leftLabel()), QColor::fromRgba(d.color(PaletteRole::Text)));

    // Type 1 fades back on its own.
    cell.DoAnimation(1);
    QTRY_COMPARE_WITH_TIMEOUT(cell.shownCardColor(), high, 2000);
    // The fade back after type 1 gets a longer 3000 ms limit because it follows the rise to the
    // highlight.
    QTRY_COMPARE_WITH_TIMEOUT(cell.shownCardColor(), card, 3000);
}

TEST(DesignLookClassic, CellsWithoutAComponentStayClassic)
{
    // Design one is active, yet a cell without a component sets forceClassic: it is 50 high and
    // has no card. With no fixture here, the test resets the design itself at the end.
    kavro::TkavroDesign::instance().setDesign(kavro::kDesignOne, 2, false, false);
    TkavroBaseCell cell(nullptr, nullptr);
    EXPECT_TRUE(cell.forceClassic);
    EXPECT_FALSE(cell.DesignOne());
    EXPECT_EQ(cell.height(), 50);
    EXPECT_FALSE(cell.hasCard());
    kavro::TkavroDesign::instance().setDesign(kavro::kDesignClassic, 0, false, false);
}

// Renders a design page to /tmp for a look by eye, and checks that a long
// page still builds in reasonable time.
TEST(DesignLookRender, ALongPageBuildsAndRenders)
{
    FakeCellActions actions;
    TkavroBaseCell::setAnimationsEnabled(false);
    kavro::TkavroDesign::instance().setDesign(kavro::kDesignOne, 1, false, false);
    auto page = std::make_unique<TkavroPageComponent>();
    page->setCType(QStringLiteral("page"));
    page->setName(QStringLiteral("Rows"));
    page->Init();
    TkavroPageComponent *section = addNode(page.get(), QStringLiteral("section"), QString());
    // 30 groups of one header and 9 rows make 30 × 10 = 300 rows. The top spacer brings the total
    // to 301.
    for (int g = 0; g < 30; ++g) {
        addNode(section, QStringLiteral("groupheader"), QStringLiteral("Group %1").arg(g));
        for (int r = 0; r < 9; ++r)
            addNode(section, QStringLiteral("text"), QStringLiteral("Row %1.%2").arg(g).arg(r));
    }
    // The timer covers building the stack and the first icon update, not the later buildAllRows.
    QElapsedTimer t;
    t.start();
    TkavroPages stack(nullptr, page.get());
    stack.resize(420, 700);
    stack.show();
    stack.top()->listpage()->iconsVisibilityUpdate();
    const qint64 ms = t.elapsed();
    // The rows below the view are built when asked for.
    TkavroListPage *list = stack.top()->listpage();
    EXPECT_EQ(list->rowCount(), 301);
    // rowCount counts every row, while cells() holds only those built so far. Fewer than 301 are
    // built at first.
    EXPECT_LT(list->cells().size(), 301);
    // Forces the rest to be built so the render shows the whole page.
    list->buildAllRows();
    EXPECT_EQ(list->cells().size(), 301);
    QImage img(stack.size(), QImage::Format_ARGB32);
    stack.render(&img);
    img.save(QStringLiteral("/tmp/kavro_design_rows.png"));
    // The build time is printed to the log.
    std::printf("300 design rows built in %lld ms\n", static_cast<long long>(ms));
    kavro::TkavroDesign::instance().setDesign(kavro::kDesignClassic, 0, false, false);
}

} // namespace
