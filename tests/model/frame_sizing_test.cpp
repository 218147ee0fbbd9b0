#include "frame_sizing.h"

#include <gtest/gtest.h>

using namespace kavro::frames;

namespace {
TkavroFrameData child(const char *pt, int pv, int pm, int id = -1, const char *align = "d")
{
    TkavroFrameData f;
    f.framePt = QString::fromLatin1(pt);
    f.framePv = pv;
    f.framePm = pm;
    f.frameId = id;
    f.frameAlign = QString::fromLatin1(align);
    return f;
}
} // namespace

TEST(FrameSizing, PassesAndMinimums)
{
    struct Case
    {
        const char *name;
        int S;
        std::vector<TkavroFrameData> children;
        std::vector<std::pair<bool, int>> want; // visible, size
    };
    const Case cases[] = {
        {"percent wins its share",
         1000,
         {child("r", 0, 0), child("p", 65, 600)},
         {{true, 350}, {true, 650}}},
        {"percent above its minimum",
         900,
         {child("r", 0, 0), child("p", 65, 600)},
         {{true, 315}, {true, 585}}},
        {"percent hidden at its minimum",
         550,
         {child("r", 0, 0), child("p", 65, 600)},
         {{true, 550}, {false, 0}}},
        {"two rests share equally",
         1000,
         {child("r", 0, 0), child("r", 0, 0)},
         {{true, 500}, {true, 500}}},
        {"fixed cut to what is there", 200, {child("x", 300, 0)}, {{true, 200}}},
        {"fixed first, then rest",
         1000,
         {child("r", 0, 0), child("x", 250, 0)},
         {{true, 750}, {true, 250}}},
        {"rest below its minimum hides",
         300,
         {child("x", 200, 0), child("r", 0, 150)},
         {{true, 200}, {false, 0}}},
        {"three rests, integer division",
         1000,
         {child("r", 0, 0), child("r", 0, 0), child("r", 0, 0)},
         {{true, 333}, {true, 333}, {true, 334}}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const auto got = sizeChildren(c.S, c.children);
        ASSERT_EQ(got.size(), c.want.size());
        for (size_t i = 0; i < got.size(); ++i) {
            EXPECT_TRUE(got[i].sized);
            EXPECT_EQ(got[i].visible, c.want[i].first) << i;
            if (c.want[i].first) {
                EXPECT_EQ(got[i].size, c.want[i].second) << i;
            }
        }
    }
    // A child of an unknown kind is not sized.
    EXPECT_FALSE(sizeChildren(100, {child("q", 0, 0)})[0].sized);
}

TEST(FrameSizing, Docking)
{
    const std::tuple<const char *, const char *, Dock> table[] = {
        {"h", "ml", Dock::MostLeft}, {"h", "mr", Dock::MostRight}, {"h", "r", Dock::Right},
        {"h", "mt", Dock::Left},     {"h", "b", Dock::Left},       {"h", "d", Dock::Left},
        {"v", "ml", Dock::Top},      {"v", "mt", Dock::MostTop},   {"v", "mb", Dock::MostBottom},
        {"v", "b", Dock::Bottom},    {"v", "x", Dock::Top},        {"p", "ml", Dock::Fill}};
    for (const auto &[type, align, dock] : table)
        EXPECT_EQ(dockFor(QString::fromLatin1(type), QString::fromLatin1(align)), dock)
            << type << " " << align;
}

TEST(FrameSizing, TreeGeometryAndTargets)
{
    // A menu column of 30 % (hidden below 600) and a content area.
    TkavroFrameData root;
    root.frameType = QStringLiteral("h");
    root.baseframeid = 2;
    TkavroFrameData menu = child("p", 30, 600, 1);
    menu.frameTarget = 2;
    TkavroFrameData content = child("r", 0, 0, 2, "r");
    root.childeren = {menu, content};

    GeometryMap g = layoutTree(root, QSize(1000, 700));
    const TkavroFrameData *m = &root.childeren[0];
    const TkavroFrameData *c = &root.childeren[1];
    EXPECT_EQ(g.value(m).rect, QRect(0, 0, 300, 700));
    EXPECT_EQ(g.value(c).rect, QRect(300, 0, 700, 700));
    EXPECT_TRUE(hasMultipleFrames(root, g));
    EXPECT_EQ(frameById(root, -2), c);
    EXPECT_EQ(frameById(root, 7), nullptr);
    EXPECT_EQ(targetFrame(root, g, m, 2), c);
    EXPECT_EQ(firstVisiblePageFrame(root, g), m);

    // Narrow: the menu gives way (550 <= 600) and the content takes it all.
    root.childeren[1].framePm = 500;
    g = layoutTree(root, QSize(550, 700));
    EXPECT_FALSE(g.value(m).visible);
    EXPECT_EQ(g.value(c).rect, QRect(0, 0, 550, 700));
    // A menu without minimum keeps its 165; the content (385 <= 500) hides.
    root.childeren[0].framePm = 0;
    g = layoutTree(root, QSize(550, 700));
    EXPECT_TRUE(g.value(m).visible);
    EXPECT_FALSE(g.value(c).visible);
    // A target that is hidden falls back to the sender's own stack, then to
    // the first visible page frame.
    EXPECT_EQ(targetFrame(root, g, m, 2), m);
    EXPECT_EQ(targetFrame(root, g, nullptr, 2), m);
    EXPECT_FALSE(hasMultipleFrames(root, g));
}

TEST(FrameSizing, BackgroundFitting)
{
    struct Case
    {
        int mode;
        QSize picture;
        int W, H, scroll;
        QRect want;
    } cases[] = {
        // Fit: a wide picture in a tall area is scaled to the width, centred vertically.
        {2, {400, 200}, 200, 600, 0, {0, 250, 200, 100}},
        // Fit: a tall picture in a wide area is scaled to the height, centred horizontally.
        {2, {100, 400}, 800, 400, 50, {350, 50, 100, 400}},
        // Fill: a wide picture in a tall area is scaled to the height and cut to the width.
        {3, {400, 200}, 200, 600, 0, {0, 0, 200, 600}},
        // Fill: a tall picture in a wide area is scaled to the width, cut to the height.
        {3, {100, 400}, 800, 400, 0, {0, 0, 800, 400}},
        {1, {10, 10}, 300, 200, 20, {0, 20, 300, 200}},
        {4, {10, 10}, 300, 200, 0, {0, 0, 300, 200}},
        {5, {100, 50}, 300, 200, 10, {100, 85, 100, 50}},
        {0, {100, 50}, 300, 200, 10, {0, 10, 100, 50}},
        {2, {0, 0}, 300, 200, 0, {}},
    };
    for (const Case &c : cases)
        EXPECT_EQ(fitBackground(c.mode, c.picture, c.W, c.H, c.scroll), c.want)
            << c.mode << " " << c.picture.width() << "x" << c.picture.height();
}
