// The camera cell: its height from the cameras' proportions, its frame, and
// a component without a picture.
#include "camera_cell.h"
#include "camera_environment.h"
#include "camera_view.h"
#include "cell_test_support.h"

#include <gtest/gtest.h>

#include <QLabel>

namespace {

struct HeightCase
{
    const char *name;
    const char *extra;
    int width;
    int expected;
};

TEST(CameraCell, HeightFollowsTheCameraAndTheName)
{
    const HeightCase cases[] = {
        // 360/640 × 400 + 5 = 230, with a name 30 more.
        {"Front door", "size=640x360", 400, 260},
        {"", "size=640x360", 400, 230},
        // Very flat: at least 44 high.
        {"", "size=1000x10", 300, 44},
        // Beyond 1000 the picture's part counts as 20 (so 44 in all).
        {"", "size=100x1000", 400, 44},
        // An intercom with its buttons below the picture.
        {"Gate", "size=400x300,MoboT24=1", 400, 305 + 30 + 90},
    };
    for (const HeightCase &c : cases) {
        SCOPED_TRACE(c.extra);
        auto page = makeCellPage({{QStringLiteral("camera"), QString::fromLatin1(c.name), {}, {},
                                   QString::fromLatin1(c.extra)}});
        TkavroPageComponent *pc = page->getSection(0)->getCell(0);
        TkavroCameraCell cell(nullptr, pc);
        EXPECT_EQ(cell.rowHeightFor(c.width), c.expected);
    }
}

TEST(CameraCell, FrameUnderTheNameAndIntercomOnlyIsHidden)
{
    kavro::camera::TCameraEnvironment env;
    env.demo = true; // nothing goes over the network
    kavro::camera::setEnvironmentSource([env] { return env; });
    auto page = makeCellPage(
        {{QStringLiteral("camera"), QStringLiteral("Front door"), {}, {},
          QStringLiteral("size=640x360,demonr=1,QUAD")},
         {QStringLiteral("camera"), QStringLiteral("Bell"), {}, {}, QStringLiteral("noCamera")}});
    TkavroCameraCell cell(nullptr, page->getSection(0)->getCell(0));
    cell.resize(420, 10);
    cell.doLayout(nullptr);
    cell.show();
    EXPECT_EQ(cell.innerHeight(), cell.rowHeightFor(420));
    EXPECT_EQ(cell.cameraFrame()->geometry().topLeft(), QPoint(10, 40));
    EXPECT_EQ(cell.cameraFrame()->width(), 400);
    EXPECT_EQ(cell.cameraFrame()->count(), 4);
    EXPECT_EQ(cell.leftLabel()->text(), QStringLiteral("Front door"));
    cell.didShow();
    EXPECT_FALSE(cell.cameraFrame()->view(0)->image().isNull());
    cell.willHide();
    EXPECT_FALSE(cell.cameraFrame()->view(0)->isConnected());

    TkavroCameraCell bell(nullptr, page->getSection(0)->getCell(1));
    EXPECT_TRUE(bell.onlyintercom());
    EXPECT_TRUE(bell.isHidden());
    EXPECT_EQ(bell.rowHeightFor(420), 0);
    kavro::camera::setEnvironmentSource({});
}

} // namespace
