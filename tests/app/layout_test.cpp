/*
 * Checks that the main form builds one page stack per top-level frame through the factory set with
 * setPageStackFactory, and that each stack's context carries its frame path, its target and a
 * status router shared by all stacks. It also checks that gotoPage opens pages in the frame given
 * as target, in the sender's own stack for -1 or an unknown frame id, and that a page number the
 * layout lacks gives the start page.
 */
#include "app_fixture.h"
#include "layout_panel.h"
#include "main_window.h"
#include "page_component.h"
#include "status_router.h"
#include "test_stack.h"

#include <gtest/gtest.h>

#include <QLabel>

namespace {

// Records the status lines it receives.
class TLineRecorder : public IkavroStatusReceiver
{
public:
    void processStatusString(const QString &group, const QString &value, const QString &) override
    {
        lines << group + QLatin1Char('=') + value;
    }
    QStringList lines;
};

// Reads the index-th child of the layout's root frame and casts its page to TTestStack, which
// gives null when that page was not made by the test factory.
TTestStack *stackOf(TkavroMainForm &w, int index)
{
    const auto &frames = w.layout()->frame()->childeren();
    return dynamic_cast<TTestStack *>(frames.at(size_t(index))->page());
}

TEST(Layout, PageStacksKnowTheirPlaceAndOpenPagesInTargetFrames)
{
    TAppFixture fx;
    fx.prepare(1);
    TkavroMainForm w({QStringLiteral("--size=900x600")});
    // Every frame's stack becomes a TTestStack, which keeps its context and lists the names of the
    // pages it has shown in pages.
    w.setPageStackFactory([](TkavroPageComponent *first, const TkavroPageStackContext &ctx) {
        return new TTestStack(first, ctx);
    });
    w.showStart();
    // The layout takes the 900 px width from the --size argument only after it is shown, so the
    // frames are read after this wait.
    ASSERT_TRUE(waitFor([&] { return w.layout()->width() == 900; }, 3000));

    TTestStack *menu = stackOf(w, 0);
    TTestStack *content = stackOf(w, 1);
    ASSERT_TRUE(menu && content);
    EXPECT_EQ(menu->context.framePath, QList<int>({0}));
    EXPECT_EQ(content->context.framePath, QList<int>({1}));
    EXPECT_EQ(menu->context.frameTarget, 3);
    // The stacks share the router through which the layout hands out status text.
    ASSERT_NE(menu->context.router, nullptr);
    EXPECT_EQ(menu->context.router, content->context.router);
    TLineRecorder recorder;
    TkavroStatusPlace place;
    place.page = TkavroStatusPlace::pagePath(menu->context.framePath, 0);
    // Only group 77 is registered, at page 0 of the menu stack's frame path.
    menu->context.router->registerReceiver(&recorder, place, {QStringLiteral("77")});
    // Of the two lines, "S 77 I 5" and "S 78 I 6", only the group-77 line reaches the recorder, as
    // "77=5".
    w.layout()->processStatusData(QStringLiteral("S 77 I 5\nS 78 I 6\n"));
    EXPECT_EQ(recorder.lines, QStringList{QStringLiteral("77=5")});
    EXPECT_TRUE(menu->context.frameIsVis());
    EXPECT_EQ(menu->pages, QStringList({QStringLiteral("Home")}));

    // Page number 3 is the page named "Plan", as content->pages shows after the next call.
    TkavroPageComponent *plan = w.layout()->getPageComponent(3);
    ASSERT_NE(plan, nullptr);
    // From the menu column into frame 3: the page replaces that stack.
    menu->context.gotoPage(plan, 3);
    EXPECT_EQ(content->pages, QStringList({QStringLiteral("Plan")}));
    EXPECT_EQ(menu->pages, QStringList({QStringLiteral("Home")}));
    // Target -1 stays on the sender's own stack.
    menu->context.gotoPage(plan, -1);
    EXPECT_EQ(menu->pages, QStringList({QStringLiteral("Home"), QStringLiteral("Plan")}));
    // A frame id nobody has falls back to the sender's stack.
    content->context.gotoPage(w.layout()->getPageComponent(1), 42);
    // Frame 42 does not exist, so "Home" is pushed onto the content stack, which already holds
    // "Plan".
    EXPECT_EQ(content->pages, QStringList({QStringLiteral("Plan"), QStringLiteral("Home")}));

    // returnToPage removes the pages pushed with gotoPage on both stacks, leaving each with its
    // first page.
    w.layout()->returnToPage();
    EXPECT_EQ(menu->pages, QStringList({QStringLiteral("Home")}));
    EXPECT_EQ(content->pages, QStringList({QStringLiteral("Plan")}));
}

TEST(Layout, UnknownPageNumberShowsTheStartPage)
{
    TAppFixture fx;
    fx.prepare(1);
    TkavroMainForm w({});
    ASSERT_NE(w.layout(), nullptr);
    // 99 is not one of the layout's page numbers, and the layout answers with its start page
    // instead of null.
    TkavroPageComponent *p = w.layout()->getPageComponent(99);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->Name(), QStringLiteral("Home"));
}

} // namespace
