/*
 * Exercises the page stack: pushing and popping pages with their titles and back buttons,
 * replacing the stack with a first page, ignoring a push during a slide, moving the status icon
 * header to the top page, dropping the requests of destroyed rows, plain rows fed by status lines,
 * and the EIS and unit-text decoders. Each test builds TkavroPageComponent trees with addNode and
 * makePage, wraps them in a TkavroPages stack and drives it by calls or clicks. The fixture turns
 * animations off, clears the shared status cache and installs FakeCellActions. TearDown resets the
 * static slide and status-header settings that some tests change.
 */
#include "base_cell.h"
#include "fake_cell_actions.h"
#include "list_page.h"
#include "page_component.h"
#include "page_controller.h"
#include "page_header.h"
#include "pages.h"
#include "status_cache.h"
#include "status_router.h"

#include <gtest/gtest.h>

#include <QLabel>
#include <QPushButton>
#include <QTest>

#include <memory>

namespace {

// This version also takes a status id, and owner may be null, in which case the node is built but
// added to no parent's children.
TkavroPageComponent *addNode(TkavroPageComponent *owner, const QString &type, const QString &name,
                             const QString &status = {})
{
    auto *c = new TkavroPageComponent(owner);
    c->setCType(type);
    c->setName(name);
    c->setStatusgroup(status);
    c->Init();
    if (owner)
        owner->addChildComponent(c);
    return c;
}

// A page with one section holding the given rows (type, name, status id).
std::unique_ptr<TkavroPageComponent> makePage(const QString &name,
                                              const QList<QStringList> &rows = {})
{
    auto page = std::make_unique<TkavroPageComponent>();
    page->setCType(QStringLiteral("page"));
    page->setName(name);
    page->Init();
    TkavroPageComponent *section = addNode(page.get(), QStringLiteral("section"), QString());
    // Each row gives type, name and status id. value() returns an empty string for missing
    // entries, so a two-item row has no status id.
    for (const QStringList &r : rows)
        addNode(section, r.value(0), r.value(1), r.value(2));
    return page;
}

class PagesTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        TkavroBaseCell::setAnimationsEnabled(false);
        TkavroStatusCache::instance().clear();
    }
    void TearDown() override
    {
        TkavroPages::setSlidesEnabled(false);
        TkavroPageHeader::setStatusIconHeader(nullptr);
    }
    FakeCellActions actions;
};

TEST_F(PagesTest, PushAndPopShowTitleAndBackButton)
{
    auto home = makePage(QStringLiteral("Home"));
    auto lights = makePage(QStringLiteral("Lights"));
    TkavroPages stack(nullptr, home.get());
    stack.resize(320, 480);
    stack.show();

    ASSERT_EQ(stack.count(), 1);
    EXPECT_EQ(stack.top()->pageHeader()->title(), QStringLiteral("Home"));
    // The bottom page has no back button. A pushed page's back button carries the title of the
    // page below it.
    EXPECT_EQ(stack.top()->pageHeader()->backButton(), nullptr);

    stack.PushPage(lights.get(), false);
    ASSERT_EQ(stack.count(), 2);
    TkavroPageHeader *header = stack.top()->pageHeader();
    EXPECT_EQ(header->title(), QStringLiteral("Lights"));
    ASSERT_NE(header->backButton(), nullptr);
    EXPECT_EQ(header->backButton()->text(), QStringLiteral("Home"));
    // With slides off, the pushed page sits at x 0 at once.
    EXPECT_EQ(stack.top()->x(), 0);

    // A click on the back button pops the page, just as popPage does.
    QTest::mouseClick(header->backButton(), Qt::LeftButton);
    ASSERT_EQ(stack.count(), 1);
    EXPECT_EQ(stack.top()->pageHeader()->title(), QStringLiteral("Home"));
    EXPECT_EQ(stack.top()->x(), 0);

    // One page left: back does nothing.
    stack.popPage();
    EXPECT_EQ(stack.count(), 1);
}

TEST_F(PagesTest, FirstPageReplacesTheStackWithoutBackButton)
{
    auto home = makePage(QStringLiteral("Home"));
    auto a = makePage(QStringLiteral("A"));
    auto b = makePage(QStringLiteral("B"));
    TkavroPages stack(nullptr, home.get());
    stack.resize(320, 480);
    stack.PushPage(a.get(), false);
    // Pushing with true as first page clears the stack and leaves only b, with no back button.
    stack.PushPage(b.get(), true);
    ASSERT_EQ(stack.count(), 1);
    EXPECT_EQ(stack.top()->pc(), b.get());
    EXPECT_EQ(stack.top()->pageHeader()->backButton(), nullptr);

    // The only page again as first page: nothing changes.
    TkavroPageController *before = stack.top();
    // Pushing the page that is already alone at the top as first page keeps the same controller
    // instead of building a new one.
    stack.PushPage(b.get(), true);
    EXPECT_EQ(stack.top(), before);
}

TEST_F(PagesTest, SlideIgnoresASecondTapAndEndsInPlace)
{
    TkavroPages::setSlidesEnabled(true);
    auto home = makePage(QStringLiteral("Home"));
    auto lights = makePage(QStringLiteral("Lights"));
    TkavroPages stack(nullptr, home.get());
    stack.resize(320, 480);
    stack.show();

    stack.PushPage(lights.get(), false);
    // The second push arrives during the slide and is dropped, so the count stays 2 rather than 3.
    stack.PushPage(lights.get(), false); // while sliding
    EXPECT_EQ(stack.count(), 2);
    EXPECT_TRUE(stack.animating());
    ASSERT_TRUE(QTest::qWaitFor([&] { return !stack.animating(); }, 3000));
    EXPECT_EQ(stack.top()->x(), 0);
    // Once the slide ends, the page rests at x 0 and its controller's animating flag is cleared.
    EXPECT_FALSE(stack.top()->animating);

    stack.popPage();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !stack.animating(); }, 3000));
    EXPECT_EQ(stack.count(), 1);
    EXPECT_EQ(stack.top()->x(), 0);
}

TEST_F(PagesTest, StatusIconFollowsTheTopOfItsStack)
{
    auto home = makePage(QStringLiteral("Home"));
    auto lights = makePage(QStringLiteral("Lights"));
    TkavroPages stack(nullptr, home.get());
    // A second stack on the same home page. Pushing on it must not take the status icon header
    // from the first stack.
    TkavroPages other(nullptr, home.get());
    stack.resize(320, 480);
    TkavroPageHeader::setStatusIconHeader(stack.getStatusIconHeader());

    stack.PushPage(lights.get(), false);
    EXPECT_EQ(TkavroPageHeader::statusIconHeader(), stack.top()->pageHeader());
    other.PushPage(lights.get(), false);
    EXPECT_EQ(TkavroPageHeader::statusIconHeader(), stack.top()->pageHeader());
    stack.PushPage(home.get(), false);
    EXPECT_EQ(TkavroPageHeader::statusIconHeader(), stack.top()->pageHeader());
    stack.popPage();
    EXPECT_EQ(TkavroPageHeader::statusIconHeader(), stack.top()->pageHeader());
    stack.popPage();
    // Back at the bottom page, the icon returns to the header the stack reports through
    // getStatusIconHeader.
    EXPECT_EQ(TkavroPageHeader::statusIconHeader(), stack.getStatusIconHeader());
}

TEST_F(PagesTest, RowsOfAReleasedPageDropTheirRequests)
{
    auto home = makePage(QStringLiteral("Home"), {{QStringLiteral("text"), QStringLiteral("A")}});
    auto lights =
        makePage(QStringLiteral("Lights"), {{QStringLiteral("text"), QStringLiteral("B")},
                                            {QStringLiteral("text"), QStringLiteral("C")}});
    TkavroPages stack(nullptr, home.get());
    stack.resize(320, 480);
    stack.PushPage(lights.get(), false);
    const QList<TkavroBaseCell *> rows = stack.top()->listpage()->cells();
    ASSERT_EQ(rows.size(), 2);
    // Removals recorded so far are cleared so only those caused by the pop are compared.
    actions.removed.clear();

    // Back: each row of the page, last first, as it is destroyed.
    stack.popPage();
    // Row C (index 1) goes before B (index 0). The pointers are only compared, since both objects
    // are already destroyed.
    EXPECT_EQ(actions.removed, (QList<QObject *>{rows.at(1), rows.at(0)}));
}

TEST_F(PagesTest, RowsWithoutAClassShowNameAndValue)
{
    auto page = makePage(QStringLiteral("Home"),
                         {{QStringLiteral("dimmer"), QStringLiteral("Lamp"), QStringLiteral("31")},
                          {QStringLiteral("text"), QStringLiteral("Note")},
                          {QStringLiteral("groupheader"), QStringLiteral("Kitchen")}});
    TkavroPages stack(nullptr, page.get());
    stack.resize(320, 480);
    TkavroListPage *list = stack.top()->listpage();
    ASSERT_NE(list, nullptr);
    ASSERT_EQ(list->cells().size(), 3);
    TkavroBaseCell *dimmer = list->cells().at(0);
    EXPECT_EQ(dimmer->leftLabel()->text(), QStringLiteral("Lamp"));
    EXPECT_TRUE(list->cells().at(2)->isHeader);
    // Header names are shown in capitals: Kitchen becomes KITCHEN.
    EXPECT_EQ(list->cells().at(2)->leftLabel()->text(), QStringLiteral("KITCHEN"));

    // Through the pages themselves, and through a router.
    stack.processStatusData(QStringLiteral("S 31 I 40\r\nS 32 I 7\r"));
    EXPECT_EQ(dimmer->rightLabel()->text(), QStringLiteral("40"));

    TkavroStatusRouter router;
    stack.setStatusRouter(&router, {0});
    EXPECT_TRUE(router.isRegistered(dimmer));
    // The malformed middle line does not stop the lines after it. The last value for id 31 wins,
    // so the dimmer shows 60.
    router.processStatusData(QStringLiteral("S 31 I 55\nbroken\nS 31 I 60"));
    EXPECT_EQ(dimmer->rightLabel()->text(), QStringLiteral("60"));
}

TEST_F(PagesTest, EisCodesAndUnitTexts)
{
    // decodeEIS rewrites B.001 as 11001 and returns 5.001, an empty string and L.001 unchanged.
    EXPECT_EQ(TkavroBaseCell::decodeEIS(QStringLiteral("B.001")), QStringLiteral("11001"));
    EXPECT_EQ(TkavroBaseCell::decodeEIS(QStringLiteral("5.001")), QStringLiteral("5.001"));
    EXPECT_EQ(TkavroBaseCell::decodeEIS(QString()), QString());
    EXPECT_EQ(TkavroBaseCell::decodeEIS(QStringLiteral("L.001")), QStringLiteral("L.001"));
    // Coded unit texts come back with a leading space, as " °C" and " lux".
    EXPECT_EQ(TkavroBaseCell::decodeUnitText(QStringLiteral("*s;*g;C")), QString::fromUtf8(" °C"));
    EXPECT_EQ(TkavroBaseCell::decodeUnitText(QStringLiteral("*S;lux")), QStringLiteral(" lux"));
}

} // namespace
