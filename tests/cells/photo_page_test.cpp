/*
 * Tests the floor-plan page: first the placement, scaling and text helpers of kavro::photo called
 * directly with table cases, then pages of icons built from rows, then the way through the fake
 * device. PhotoPageTest builds a shown TkavroPages stack whose top page must be a TkavroPhotoPage,
 * routes status lines through its own TkavroStatusRouter, and advances a cell clock by hand to
 * test popup timing. A message hook logs every confirmation question and answers yes, so tests can
 * check that a question was asked. TearDown removes the stack before the page and resets the
 * clock, the message hooks, the cell images and the default locale that SetUp and the tests
 * installed.
 */
#include "photo_page.h"

#include "base_cell.h"
#include "cell_device_fixture.h"
#include "cell_test_support.h"
#include "cells.h"
#include "fake_cell_actions.h"
#include "kavro_base.h"
#include "local_images.h"
#include "log.h"
#include "page_component.h"
#include "page_controller.h"
#include "pages.h"
#include "status_cache.h"
#include "status_router.h"
#include "value_cells.h"

#include <gtest/gtest.h>

#include <QAccessible>
#include <QBuffer>
#include <QFile>
#include <QImage>
#include <QImageWriter>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

namespace {

using kavro::photo::TIconPlacement;
using kavro::photo::TPlanArea;

// ---------------------------------------------------------------------------
// Placement and scaling

struct PlanCase
{
    // Border style of the page.
    int border;
    QSizeF page, plan;
    // Page scale, which the space under the plan grows with.
    double gsf;
    // Expected top-left corner and size of the plan area.
    double x0, y0, W, H;
};

TEST(PhotoPlacement, PlanAreaFollowsTheBorderStyle)
{
    // Border 1 fills the page: 1000 × 500 on 2000 × 2000 grows to 2000 × 1000, centred at (2000 −
    // 1000) / 2 = 500. Border 2 keeps 40 on each side: 1080 − 80 = 1000 and 580 − 80 = 500 double
    // the 500 × 250 plan. With border 3 the plan is centred across the width: (1020 − 1000) / 2 =
    // 10, and with gsf 2 the 630 square sits at (1020 − 630) / 2 = 195.
    const PlanCase cases[] = {
        // The plan 1000 x 500 on 1020 x 800, border 3: scale 1 at (10, 112.5).
        {3, {1020, 800}, {1000, 500}, 1, 10, 112.5, 1000, 500},
        {1, {1000, 500}, {1000, 500}, 1, 0, 0, 1000, 500},
        {1, {2000, 2000}, {1000, 500}, 1, 0, 500, 2000, 1000},
        {2, {1080, 580}, {500, 250}, 1, 40, 40, 1000, 500},
        // The space below grows with the page scale.
        {3, {1020, 800}, {1000, 1000}, 2, 195, 10, 630, 630},
        // Without a plan the icons take the whole page.
        {3, {600, 400}, {}, 1, 0, 0, 600, 400},
    };
    for (const PlanCase &c : cases) {
        const TPlanArea a = kavro::photo::planArea(c.border, c.page, c.plan, c.gsf);
        SCOPED_TRACE(testing::Message() << "border " << c.border << " page " << c.page.width()
                                        << "x" << c.page.height());
        EXPECT_DOUBLE_EQ(a.x0, c.x0);
        EXPECT_DOUBLE_EQ(a.y0, c.y0);
        EXPECT_DOUBLE_EQ(a.W, c.W);
        EXPECT_DOUBLE_EQ(a.H, c.H);
        // hasPlan follows only whether a plan size was given.
        EXPECT_EQ(a.hasPlan, !c.plan.isEmpty());
    }
}

TEST(PhotoPlacement, IconRectanglesFollowTheirSettings)
{
    // The plan area of the first planArea case, and the whole page for icons without a plan.
    const TPlanArea plan{10, 112.5, 1000, 500, 1, true};
    const TPlanArea whole{0, 0, 1020, 800, 1, false};
    const QSizeF page(1020, 800);
    // The default icon side on the plan, 1000 × 100 / 1500 ≈ 66.67, a fifteenth of W; on the whole
    // 1020-wide page the same rule gives 68, as the no-plan case expects.
    const double sq = 1000.0 * 100 / 1500;
    struct Case
    {
        const char *what;
        TIconPlacement p;
        TPlanArea area;
        QRectF want;
    };
    auto icon = [](double x, double y) {
        TIconPlacement p;
        p.posx = x;
        p.posy = y;
        return p;
    };
    // A text icon at (x, y) with sizex as its width; 0 leaves the width to iconRect.
    auto text = [&](double x, double y, double sizex) {
        TIconPlacement p = icon(x, y);
        p.istext = true;
        p.sizex = sizex;
        return p;
    };
    // A clock text of length 10 at the plan's corner, expected 250 wide.
    TIconPlacement clock = text(0, 0, 0);
    clock.isclock = true;
    clock.textLength = 10;
    TIconPlacement fixed = icon(100, 100);
    fixed.sizeset = true;
    fixed.sizex = 200;
    fixed.sizey = 100;
    TIconPlacement pixels = fixed;
    pixels.pixelSize = true;
    pixels.sizex = 300;
    pixels.sizey = 120;
    TIconPlacement right = text(500, 0, 100);
    right.alignright = true;
    TIconPlacement big = icon(0, 0);
    // A scale this large must not give an icon beyond the page: the expected rectangle is the
    // whole 1020 × 800.
    big.poss = 1e9;
    // posx and posy are read on a 0..1000 scale of the plan: 500, 500 gives 10 + 500 × 1000 / 1000
    // = 510 and 112.5 + 500 × 500 / 1000 = 362.5. A set size scales the same way, 200 × 100
    // becoming 200 × 50, while pixelSize keeps 300 × 120. Right alignment ends the text at its
    // position, 510 − 100 = 410. Positions off the page are clamped to the page, not the plan, and
    // a NaN coordinate counts as 0.
    const Case cases[] = {
        {"centre", icon(500, 500), plan, {510, 362.5, sq, sq}},
        {"corner", icon(0, 0), plan, {10, 112.5, sq, sq}},
        {"text with sizex", text(17, 495, 242), plan, {27, 360, 242, sq}},
        {"text without sizex", text(0, 0, 0), plan, {10, 112.5, 750, sq}},
        {"clock", clock, plan, {10, 112.5, 250, sq}},
        {"fixed size", fixed, plan, {110, 162.5, 200, 50}},
        {"pixel size", pixels, plan, {110, 162.5, 300, 120}},
        {"right aligned", right, plan, {410, 112.5, 100, sq}},
        {"left of the page", icon(-500, -500), plan, {0, 0, sq, sq}},
        {"far right", icon(1e9, 1e12), plan, {1020 - sq, 800 - sq, sq, sq}},
        {"not a number", icon(std::nan(""), 500), plan, {10, 362.5, sq, sq}},
        {"huge", big, plan, {0, 0, 1020, 800}},
        {"no plan", icon(500, 500), whole, {510, 400, 68, 68}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const QRectF r = kavro::photo::iconRect(c.p, c.area, page);
        EXPECT_NEAR(r.x(), c.want.x(), 1e-9);
        EXPECT_NEAR(r.y(), c.want.y(), 1e-9);
        EXPECT_NEAR(r.width(), c.want.width(), 1e-9);
        EXPECT_NEAR(r.height(), c.want.height(), 1e-9);
    }
    EXPECT_DOUBLE_EQ(kavro::photo::iconTextSize(plan, 70), 17.5);
}

TEST(PhotoPlacement, LargePictureIsDecodedAtThePagesSizeOnly)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("plan.png"));
    {
        QImage big(4000, 4000, QImage::Format_RGB32);
        big.fill(Qt::white);
        ASSERT_TRUE(big.save(path, "PNG"));
    }
    QSize natural;
    // natural receives the picture's own size while only the scaled copy is decoded.
    const QImage kept = kavro::photo::loadScaledPicture(path, QSizeF(500, 300), &natural);
    EXPECT_EQ(natural, QSize(4000, 4000));
    // The 4000 square is fitted into 500 × 300 keeping its shape: the lower side 300 sets both.
    EXPECT_EQ(kept.size(), QSize(300, 300));
    // Never enlarged; missing and broken files give nothing.
    EXPECT_EQ(kavro::photo::decodeSize({400, 200}, {1000, 1000}), QSize(400, 200));
    EXPECT_TRUE(kavro::photo::loadScaledPicture(dir.filePath("none.png"), {10, 10}).isNull());
    QFile broken(dir.filePath(QStringLiteral("broken.png")));
    ASSERT_TRUE(broken.open(QIODevice::WriteOnly));
    broken.write("not a picture at all");
    broken.close();
    EXPECT_TRUE(kavro::photo::loadScaledPicture(broken.fileName(), {10, 10}).isNull());
}

TEST(PhotoPlacement, ValueTextsAndThermostatPictures)
{
    struct Case
    {
        const char *type, *value;
        int decimals;
        const char *pre, *units;
        double factor, shift;
        // nullptr: the shown value stays, as valueText returns no value.
        const char *want; // nullptr: the shown value stays
    };
    // Each type brings its own units and rounding: humid shows one decimal and press and inten
    // none, whatever decimals says, while tempc and tempcontrol follow decimals. freevalue applies
    // factor and shift, 10 × 2 + 1 = 21, then adds preunits and units; a text that is no number,
    // or an empty one, gives no value.
    const Case cases[] = {
        {"humid", "45", 2, "", "", 1, 0, "45.0 %"},
        {"press", "1013.25", 2, "", "", 1, 0, "1013 Pa"},
        {"tempc", "21.456", 1, "", "", 1, 0, "21.5 \u00B0C"},
        {"tempc", "21,456", 2, "", "", 1, 0, "21.46 \u00B0C"},
        {"tempcontrol", "20", 1, "", "", 1, 0, "20.0 \u00B0C"},
        {"inten", "350.4", 2, "", "", 1, 0, "350 lux"},
        {"wind", "3.21", 2, "", "", 1, 0, "3.2 m/s"},
        {"freevalue", "10", 1, "ca. ", " kWh", 2, 1, "ca. 21.0 kWh"},
        {"freevalue", "abc", 1, "", "", 1, 0, nullptr},
        {"humid", "", 1, "", "", 1, 0, nullptr},
    };
    // The default locale is saved and set back after the loop so the checks below and later tests
    // see it unchanged.
    const QLocale saved;
    QLocale::setDefault(QLocale::c());
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.type) + " " + c.value);
        const auto s = kavro::photo::valueText(
            QString::fromUtf8(c.type), QString::fromUtf8(c.value), c.decimals,
            QString::fromUtf8(c.pre), QString::fromUtf8(c.units), c.factor, c.shift);
        if (!c.want)
            EXPECT_FALSE(s.has_value());
        else
            EXPECT_EQ(s.value_or(QStringLiteral("none")), QString::fromUtf8(c.want));
    }
    QLocale::setDefault(saved);
    using kavro::photo::rtcPictureName;
    // Each combination of the three arguments maps to a fixed picture name; these checks pin the
    // ones used by the thermostat icon below.
    EXPECT_EQ(rtcPictureName(0, -1, 0), QStringLiteral("rtc007"));
    EXPECT_EQ(rtcPictureName(0, 0, 0), QStringLiteral("rtc002"));
    EXPECT_EQ(rtcPictureName(0, 2, 0), QStringLiteral("rtc009"));
    EXPECT_EQ(rtcPictureName(4, 0, 0), QStringLiteral("IM475"));
    EXPECT_EQ(rtcPictureName(5, 0, 0), QStringLiteral("rtc011"));
    EXPECT_EQ(rtcPictureName(5, 0, 2), QStringLiteral("rtc012"));
    EXPECT_EQ(rtcPictureName(9, 0, 0), QStringLiteral("rtc019"));
    EXPECT_EQ(rtcPictureName(1, 0, 0), QStringLiteral("rtc006"));
}

// ---------------------------------------------------------------------------
// Pages

class PhotoPageTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        kavro::registerCells();
        TkavroStatusCache::instance().clear();
        TkavroBaseCell::setAnimationsEnabled(false);
        QLocale::setDefault(QLocale::c());
        kavro::setCellClock([this] { return now; });
        kavro::MessageHooks hooks;
        // Every question is logged as "ask" followed by its message and answered yes, so a
        // confirmed action can go on.
        hooks.askQuestion = [this](const QString &, const QString &message) {
            log.append(QStringLiteral("ask ") + message);
            return true;
        };
        kavro::setMessageHooks(hooks);
    }
    void TearDown() override
    {
        stack.reset();
        page.reset();
        kavro::setCellClock({});
        kavro::setMessageHooks({});
        kavro::setCellImages(nullptr);
        QLocale::setDefault(QLocale());
    }

    // A shown floor-plan page of the given icons, its status lines routed.
    TkavroPhotoPage *build(const QList<CellRow> &rows, const QString &pageExtra = {},
                           QSize size = {1020, 850})
    {
        page = makeCellPage(rows);
        page->iex = 1;
        page->setExtra(pageExtra);
        page->setExtraraw(pageExtra);
        stack = std::make_unique<TkavroPages>(nullptr, page.get());
        stack->resize(size);
        stack->setStatusRouter(&router, {0});
        stack->show();
        auto *photo = dynamic_cast<TkavroPhotoPage *>(stack->top()->page());
        return photo;
    }
    // Finds the first icon whose component has that name, or null.
    TkavroPhotoIcon *icon(TkavroPhotoPage *p, const QString &name)
    {
        for (TkavroPhotoIcon *i : p->icons())
            if (i->pc()->Name() == name)
                return i;
        return nullptr;
    }
    void click(TkavroPhotoIcon *i)
    {
        // iconRect is in page coordinates, but the click needs the icon widget's own coordinates,
        // so the widget's position is subtracted.
        const QPoint at = (i->iconRect().center() - QPointF(i->pos())).toPoint();
        QTest::mouseClick(i, Qt::LeftButton, {}, at);
    }

    qint64 now = 1000000;
    QStringList log;
    FakeCellActions actions{&log};
    TkavroStatusRouter router;
    std::unique_ptr<TkavroPageComponent> page;
    std::unique_ptr<TkavroPages> stack;
};

TEST_F(PhotoPageTest, IconsSitOnTheDemoPlan)
{
    TLocalImages images;
    images.setDemoMode(true);
    // images must live until TearDown clears the pointer; demo mode provides the picture named in
    // fgImageID, as the hasPlan assertion confirms.
    kavro::setCellImages(&images);
    TkavroPhotoPage *p =
        build({{"switch", "Lamp", "12", "13", "posx=500,posy=500"},
               {"switch", "Away", "14", "15", "posx=-40,posy=4000"}},
              QStringLiteral("fgImageID=400001,pageborder=3"));
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->bordertype(), 3);
    const TPlanArea &a = p->planArea();
    ASSERT_TRUE(a.hasPlan);
    TkavroPhotoIcon *lamp = icon(p, QStringLiteral("Lamp"));
    // posx=500, posy=500 puts the lamp's corner at the middle of the plan area.
    EXPECT_NEAR(lamp->iconRect().x(), a.x0 + a.W / 2, 1e-6);
    EXPECT_NEAR(lamp->iconRect().y(), a.y0 + a.H / 2, 1e-6);
    // The plan is kept at the size it is shown, no larger.
    EXPECT_LE(p->planImage().width(), int(a.W * p->devicePixelRatioF()) + 1);
    EXPECT_LE(p->planImage().height(), int(a.H * p->devicePixelRatioF()) + 1);
    const QRectF away = icon(p, QStringLiteral("Away"))->iconRect();
    // The icon placed far off the plan is still kept within the page.
    EXPECT_TRUE(QRectF(QPointF(0, 0), QSizeF(p->size())).contains(away));
}

TEST_F(PhotoPageTest, MissingPlanLaysIconsOverTheWholePageAndLogsOnce)
{
    QTemporaryDir dir;
    // The log goes to a temporary file so the message about the missing picture can be counted.
    ASSERT_TRUE(kavro::openLog(dir.filePath(QStringLiteral("log.txt"))));
    TkavroPhotoPage *p = build({{"switch", "Lamp", "12", "13", "posx=500,posy=500"}},
                               QStringLiteral("fgImageID=77,pageborder=2"));
    // A refresh and a second layout would add lines if the missing picture were reported each
    // time; the count of one below checks it is not.
    p->RefreshValues(p);
    p->doLayoutFR();
    kavro::closeLog();
    EXPECT_FALSE(p->planArea().hasPlan);
    // Without a plan the icon area is the whole page width, and posx=500 lands in its middle.
    EXPECT_EQ(p->planArea().W, p->width());
    EXPECT_NEAR(icon(p, QStringLiteral("Lamp"))->iconRect().x(), p->width() / 2.0, 1e-6);
    QFile f(dir.filePath(QStringLiteral("log.txt")));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(QString::fromUtf8(f.readAll()).count(QStringLiteral("Floor plan picture 77")), 1);
}

TEST_F(PhotoPageTest, IconsShowPushedStatuses)
{
    // The thermostat's value is a base64 text of its settings; the two texts differ only in
    // heatCoolState.
    const QString rtcOn = QString::fromLatin1(QByteArray("iconState=0,heatCoolState=1").toBase64());
    const QString rtcCool =
        QString::fromLatin1(QByteArray("iconState=0,heatCoolState=-1").toBase64());
    TkavroPhotoPage *p = build({
        {"switch", "Lamp", "12", "13", "pfgicon0=1-0-0,pfgicon1=2-0-0,posx=10,posy=10"},
        {"dimmer", "Spots", "14", "15", "pbgicon=2,pfgicon0=27-0-0,pfgicon1=28-0-0"},
        {"humid", "Humidity", "20", "", "posx=100"},
        {"press", "Pressure", "21", "", ""},
        {"tempc", "Inside", "22", "", "decimals=2"},
        {"freevalue", "Meter", "23", "", "factor=2,shift=1,decimals=1,preunits=ca. ,units=*s;kWh"},
        {"time", "Clock", "24", "", "date=0,tick=0"},
        {"flextext", "Door", "25", "", "desc=Door [x],kind=knx"},
        {"rtc", "Thermostat", "", "", ""},
        {"iconrow", "Mode", "", "",
         "nroficons=2,icon0stat=40-eq-1-i,icon0icim=5-0-0,icon1stat=40-eq-2-i,icon1icim=7-0-0"},
    });
    // Row 8 is the thermostat; its value text 5 makes the status id rtc5 that the status lines
    // below address.
    page->getSection(0)->rowCells().at(8)->setValueText(QStringLiteral("5"));
    // The page is rebuilt so the icon picks up the new value text.
    p->RebuildPage();
    // All statuses arrive as one block of lines, as the router receives them.
    router.processStatusData(QStringLiteral("S 12 I 1\nS 14 I 45\nS 20 F 45\nS 21 F 1013.25\n"
                                            "S 22 F 21.456\nS 23 F 10\nS 24 I 47107\n"
                                            "S 25 T open now\nS rtc5 T ") +
                             rtcOn + QStringLiteral("\nS 40 I 2\n"));
    EXPECT_TRUE(icon(p, "Lamp")->onoff());
    // Status 1 turns the lamp on, so it shows its pfgicon1 picture 2-0-0.
    EXPECT_EQ(icon(p, "Lamp")->shownIcon(), (TkavroPhotoIconRef{2, 0, false}));
    EXPECT_TRUE(icon(p, "Spots")->onoff());
    EXPECT_EQ(icon(p, "Spots")->dimstatus(), 45);
    // The dimmed spots are on at 45 and show pfgicon1, picture 28.
    EXPECT_EQ(icon(p, "Spots")->shownIcon().nr, 28);
    EXPECT_EQ(icon(p, "Humidity")->text(), QStringLiteral("45.0 %"));
    EXPECT_EQ(icon(p, "Pressure")->text(), QStringLiteral("1013 Pa"));
    EXPECT_EQ(icon(p, "Inside")->text(), QStringLiteral("21.46 \u00B0C"));
    // The meter shows 10 × 2 + 1 = 21 with one decimal between its preunits and units.
    EXPECT_EQ(icon(p, "Meter")->text(), QStringLiteral("ca. 21.0 kWh"));
    EXPECT_EQ(icon(p, "Clock")->text(),
              TkavroClockCell::formatTime(
                  47107, TkavroClockCell::buildFormat(false, false, true, true, true), QLocale()));
    EXPECT_TRUE(icon(p, "Clock")->text().startsWith(QStringLiteral("13")));
    // The whole rest of the line is the value of a photo page.
    EXPECT_EQ(icon(p, "Door")->text(), QStringLiteral("Door open now"));
    EXPECT_EQ(icon(p, "Thermostat")->shownPictureName(), QStringLiteral("rtc009"));
    // Status 40 equal to 2 matches icon1stat, so the row shows icon1icim, picture 7.
    EXPECT_EQ(icon(p, "Mode")->shownIcon(), (TkavroPhotoIconRef{7, 0, false}));

    // Garbage keeps what is shown; good values go on.
    router.processStatusData(QStringLiteral("S 12 I xyz\nS 14 I ?\nS 20 F abc\nS 24 I never\n"
                                            "S rtc5 T %%%\n"));
    EXPECT_TRUE(icon(p, "Lamp")->onoff());
    EXPECT_EQ(icon(p, "Spots")->dimstatus(), 45);
    EXPECT_EQ(icon(p, "Humidity")->text(), QStringLiteral("45.0 %"));
    EXPECT_TRUE(icon(p, "Clock")->text().startsWith(QStringLiteral("13")));
    EXPECT_EQ(icon(p, "Thermostat")->shownPictureName(), QStringLiteral("rtc009"));
    // Off turns the lamp back to pfgicon0, picture 1, and status 40 equal to 1 matches icon0stat,
    // picture 5.
    router.processStatusData(QStringLiteral("S 12 I 0\nS 14 I 0\nS rtc5 T ") + rtcCool +
                             QStringLiteral("\nS 40 I 1\n"));
    EXPECT_FALSE(icon(p, "Lamp")->onoff());
    EXPECT_EQ(icon(p, "Lamp")->shownIcon(), (TkavroPhotoIconRef{1, 0, false}));
    EXPECT_FALSE(icon(p, "Spots")->onoff());
    EXPECT_EQ(icon(p, "Thermostat")->shownPictureName(), QStringLiteral("rtc007"));
    EXPECT_EQ(icon(p, "Mode")->shownIcon(), (TkavroPhotoIconRef{5, 0, false}));
}

TEST_F(PhotoPageTest, ColourLightStartsWithItsStoredChannelsAndFollowsThem)
{
    auto rows = QList<CellRow>{{"rgb", "Wall", "0", "", "RSt=31,GSt=32,BSt=33"}};
    page = makeCellPage(rows);
    TkavroPageComponent *light = page->getSection(0)->rowCells().at(0);
    // The stored channels 255, 128 and 0 give the starting colour 0xFFFF8000 before any status.
    light->setCurrentIValue(255);
    light->setCurrentIValue2(128);
    light->setCurrentIValue3(0);
    page->iex = 1;
    stack = std::make_unique<TkavroPages>(nullptr, page.get());
    stack->resize(600, 500);
    stack->setStatusRouter(&router, {0});
    stack->show();
    auto *p = dynamic_cast<TkavroPhotoPage *>(stack->top()->page());
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->icons().at(0)->backgroundColor(), 0xFFFF8000u);
    // Blue 33 becomes 255 and red 31 becomes 0, while the bad green value keeps 128: 0xFF0080FF.
    // The new blue is also written back into the component.
    router.processStatusData(QStringLiteral("S 33 I 255\nS 31 I 0\nS 32 I bad\n"));
    EXPECT_EQ(p->icons().at(0)->backgroundColor(), 0xFF0080FFu);
    EXPECT_EQ(light->currentIValue3(), 255);
    // Refresh answers carry their channel as tag.
    p->processStatusString(QStringLiteral("32"), QStringLiteral("0"), 1);
    EXPECT_EQ(p->icons().at(0)->backgroundColor(), 0xFF0000FFu);
}

TEST_F(PhotoPageTest, RefreshAsksForEveryIconsIdsWithThePageAsSender)
{
    TkavroPhotoPage *p = build({
        {"switch", "Lamp", "12", "13", ""},
        {"tempcontrol", "Heating", "67", "4/0/2", "ct=65"},
        {"rgb", "Wall", "0", "", "RSt=31,GSt=0,BSt=33"},
        {"text", "Kitchen", "", "", ""},
    });
    actions.asks.clear();
    p->RefreshValues(p);
    // Ids come with their tags: the tempcontrol row asks its set point 67 with tag 0 and its
    // second value 65 with tag 1, the rgb row asks 31 with tag 0 and 33 with tag 2 and skips
    // GSt=0, and the text row asks nothing. The page itself is the sender.
    EXPECT_EQ(actions.asks, (QStringList{"12/0", "67/0", "65/1", "31/0", "33/2"}));
}

TEST_F(PhotoPageTest, TapsOpenThePopupAndRunItsAction)
{
    TkavroPhotoPage *p = build({{"switch", "Lamp", "12", "13", "posx=100,posy=100"},
                                {"switch", "Fan", "16", "17", "posx=600,posy=100"},
                                {"humid", "Humidity", "20", "", "posx=100,posy=600"}});
    TkavroPhotoIcon *lamp = icon(p, "Lamp");
    // A tap opens the popup on the lamp's component and runs the switch, which sends on to 13.
    click(lamp);
    ASSERT_NE(p->popupCell(), nullptr);
    EXPECT_EQ(p->popupCell()->pagecomponent(), lamp->pc());
    EXPECT_TRUE(lamp->pc()->inPhotoPage);
    // The popup container is 75 high and ends at the page's bottom row.
    EXPECT_EQ(p->popupContainer()->height(), 75);
    EXPECT_EQ(p->popupContainer()->geometry().bottom(), p->height() - 1);
    EXPECT_EQ(actions.sends(), (QStringList{"send 13 1.001 1"}));

    // The same icon again keeps the popup and runs its action again.
    TkavroBaseCell *first = p->popupCell();
    // Successive taps here are 600 ms of cell clock apart.
    now += 600;
    click(lamp);
    EXPECT_EQ(p->popupCell(), first);
    EXPECT_EQ(actions.sends().size(), 2);

    // Another icon replaces it; the old one dropped its requests.
    QPointer<TkavroBaseCell> old(first);
    now += 600;
    click(icon(p, "Fan"));
    // Tapping another icon deletes the previous popup cell and removes it from the actions, so it
    // can no longer receive answers.
    EXPECT_TRUE(old.isNull());
    EXPECT_TRUE(actions.removed.contains(first));
    EXPECT_EQ(actions.sends().last(), QStringLiteral("send 17 1.001 1"));

    // A text icon shows its popup but does not toggle.
    const int sent = int(actions.sends().size());
    click(icon(p, "Humidity"));
    ASSERT_NE(p->popupCell(), nullptr);
    EXPECT_EQ(actions.sends().size(), sent);
}

TEST_F(PhotoPageTest, PopupClosesAfterTenQuietSecondsOrABackgroundTap)
{
    TkavroPhotoPage *p = build({{"switch", "Lamp", "12", "13", "posx=100,posy=100"}});
    click(icon(p, "Lamp"));
    ASSERT_NE(p->popupCell(), nullptr);
    // 9000 ms after the tap the popup stays; one more 1001 ms, over ten seconds in all, closes it
    // on the next tick.
    now += 9000;
    p->Tick();
    ASSERT_NE(p->popupCell(), nullptr);
    now += 1001;
    p->Tick();
    EXPECT_EQ(p->popupCell(), nullptr);
    EXPECT_EQ(p->popupContainer()->height(), 0);

    click(icon(p, "Lamp"));
    ASSERT_NE(p->popupCell(), nullptr);
    // Activity in the popup keeps it.
    now += 9000;
    // Activity restarts the ten seconds, so 9000 ms after it the popup is still open.
    p->userActive();
    now += 9000;
    p->Tick();
    ASSERT_NE(p->popupCell(), nullptr);
    // A tap beside the icons closes it.
    QTest::mouseClick(p, Qt::LeftButton, {}, QPoint(p->width() - 5, 5));
    EXPECT_EQ(p->popupCell(), nullptr);
}

TEST_F(PhotoPageTest, LongClickTeachesALearnableScene)
{
    TkavroPhotoPage *p =
        build({{"sendvalue", "Movie", "", "0/0/0", "5.010sceneID=77,scenelearn=1,posx=100,posy=100"},
               {"sendvalue", "Dinner", "", "0/0/0", "5.010sceneID=47,posx=500,posy=100"}});
    TkavroPhotoIcon *movie = icon(p, "Movie");
    const QPoint at = (movie->iconRect().center() - QPointF(movie->pos())).toPoint();
    // Press, long click and release mirror a held finger; the release must not add a send.
    QTest::mousePress(movie, Qt::LeftButton, {}, at);
    movie->IconLongClick();
    QTest::mouseRelease(movie, Qt::LeftButton, {}, at);
    // The learnable scene asks for confirmation through the message hook; no send is recorded.
    EXPECT_TRUE(log.contains(QStringLiteral("ask Please confirm learn scenario.")));
    EXPECT_TRUE(actions.sends().isEmpty());
    // Without "scenelearn" a long click does nothing more than open the popup.
    log.clear();
    icon(p, "Dinner")->IconLongClick();
    // Without scenelearn no question is asked.
    EXPECT_TRUE(log.filter(QStringLiteral("ask")).isEmpty());
    EXPECT_TRUE(actions.sends().isEmpty());
}

// By key an icon is a button named by its control with its state: Space
// taps it as a finger does, the menu key is the long press.
TEST_F(PhotoPageTest, IconsWorkByKey)
{
    TkavroPhotoPage *p =
        build({{"switch", "Lamp", "12", "13", "posx=100,posy=100"},
               {"sendvalue", "Movie", "", "0/0/0", "5.010sceneID=77,scenelearn=1,posx=500,posy=100"}});
    TkavroPhotoIcon *lamp = icon(p, "Lamp");
    // Icons are reached with Tab.
    EXPECT_TRUE(lamp->focusPolicy() & Qt::TabFocus);
    QAccessibleInterface *iface = QAccessible::queryAccessibleInterface(lamp);
    ASSERT_NE(iface, nullptr);
    EXPECT_EQ(iface->role(), QAccessible::Button);
    // The accessible name starts with the row name.
    EXPECT_TRUE(iface->text(QAccessible::Name).startsWith(QStringLiteral("Lamp")));
    QTest::keyClick(lamp, Qt::Key_Space);
    ASSERT_NE(p->popupCell(), nullptr);
    EXPECT_EQ(p->popupCell()->pagecomponent(), lamp->pc());
    EXPECT_EQ(actions.sends(), (QStringList{"send 13 1.001 1"}));

    // The menu key acts as the long press and asks the learn question.
    QTest::keyClick(icon(p, "Movie"), Qt::Key_Menu);
    EXPECT_TRUE(log.contains(QStringLiteral("ask Please confirm learn scenario.")));
}

TEST_F(PhotoPageTest, OwnPopupCellsKeepTheContainerClosed)
{
    TkavroPhotoPage *p = build({{"switch", "Blind", "18", "2/1/31",
                                 "SW029,twobutton=1,isJalz=1,posID=40,posx=100,posy=100"},
                                {"dimmer", "Spots", "14", "15", "colorTempID=90,posx=500"}});
    icon(p, "Blind")->IconLongClick(); // opens the popup without toggling
    ASSERT_NE(p->popupCell(), nullptr);
    // Both cells show their own popups, so the popup container stays at height 0.
    EXPECT_EQ(p->popupContainer()->height(), 0);
    icon(p, "Spots")->IconLongClick();
    ASSERT_NE(p->popupCell(), nullptr);
    EXPECT_EQ(p->popupContainer()->height(), 0);
}

TEST_F(PhotoPageTest, EmbeddedViewsShowPlaceholdersUntilTheirViewsExist)
{
    int made = 0;
    // The factory counts its calls and returns a plain child widget of the icon.
    TkavroPhotoIcon::setCameraFrameFactory([&](TkavroPhotoIcon *i, TkavroPageComponent *) {
        ++made;
        return new QWidget(i);
    });
    TkavroPhotoPage *p = build({{"camera", "Door", "", "", "posx=10,posy=10,sizex=300,sizey=200"},
                                {"graph", "Power", "", "", "posx=500,posy=500"}});
    // The factory is set through a static setter, so it is cleared right after building to keep it
    // out of later tests.
    TkavroPhotoIcon::setCameraFrameFactory({});
    // Only the camera row asked for a frame; the graph row gets a chart view.
    EXPECT_EQ(made, 1);
    TkavroPhotoIcon *cam = icon(p, "Door");
    ASSERT_NE(cam->embeddedView(), nullptr);
    EXPECT_EQ(cam->viewKind(), TkavroPhotoIcon::ViewKind::CameraFrame);
    // The embedded view takes the icon's size, here from sizex and sizey.
    EXPECT_EQ(cam->embeddedView()->size(), cam->iconRect().size().toSize());
    EXPECT_EQ(icon(p, "Power")->viewKind(), TkavroPhotoIcon::ViewKind::Chart);
    EXPECT_NE(icon(p, "Power")->embeddedView(), nullptr);
}

// ---------------------------------------------------------------------------
// End to end

using PhotoPageDeviceTest = CellDeviceFixture;

TEST_F(PhotoPageDeviceTest, TapReachesTheDeviceAndAPushReachesTheIcon)
{
    TkavroPhotoPage *p =
        buildPhoto({{"switch", "Lamp", "12", "1/2/3", "pfgicon0=1-0-0,pfgicon1=2-0-0,posx=200"},
                    {"humid", "Humidity", "20", "", "posx=600"}});
    ASSERT_NE(p, nullptr);
    TkavroPhotoIcon *lamp = p->icons().at(0);
    const QPoint at = (lamp->iconRect().center() - QPointF(lamp->pos())).toPoint();
    QTest::mouseClick(lamp, Qt::LeftButton, {}, at);
    ASSERT_TRUE(waitForSends(1));
    EXPECT_EQ(sends(), (QStringList{"group=1/2/3|eis=1.001|value=1"}));

    // The tap alone does not turn the lamp on; the icon waits for the device's status.
    EXPECT_FALSE(lamp->onoff());
    device.pushStatus(QStringLiteral("S 12 I 1"));
    ASSERT_TRUE(FakeThread::waitUntil([&] { return lamp->onoff(); }, 5000));
    EXPECT_EQ(lamp->shownIcon().nr, 2);
}

// The whole way: the device sends a profile with a floor plan and its
// picture; the plan page shows them, a tap on its lamp goes to the device
// and the lamp follows the device's status.
TEST_F(PhotoPageDeviceTest, AFloorPlanFromTheDevicesProfileOperatesItsLamp)
{
    // Page 1 leads to subpage 2, the plan page with fgImageID=7 and one lamp; the limages entry 7
    // tells the client to fetch that picture.
    static const char *kPlanProfile = R"(<?xml version="1.0" encoding="UTF-8"?>
<components>
 <layout><frame><type>p</type><pt>r</pt><id>1</id><page>1</page></frame></layout>
 <md5>plan-1</md5><startpage>1</startpage>
 <component><page>1</page><order>1</order><type>page</type><desc>Home</desc></component>
 <component><page>1</page><order>2</order><type>subpage</type><value>2</value></component>
 <component><page>2</page><order>1</order><type>page</type><desc>Plan</desc>
  <extra>fgImageID=7,pageborder=1</extra><rawextra>fgImageID=7,pageborder=1</rawextra><iex>1</iex></component>
 <component><page>2</page><order>2</order><type>switch</type><desc>Lamp</desc>
  <statusgroup>12</statusgroup><sendgroup>1/2/3</sendgroup>
  <extra>pfgicon0=1-0-0,pfgicon1=2-0-0,posx=500,posy=500</extra>
  <rawextra>pfgicon0=1-0-0,pfgicon1=2-0-0,posx=500,posy=500</rawextra></component>
 <limages>
  <limage><limageID>7</limageID><limageVersion>1</limageVersion><limageProfile>7</limageProfile>
   <limageType>0</limageType><limageLocalName>plan</limageLocalName></limage>
 </limages>
</components>)";
    // A 400 × 200 PNG is encoded in memory and served as the binary answer to the picture request.
    QImage plan(400, 200, QImage::Format_ARGB32);
    plan.fill(Qt::white);
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    plan.save(&buffer, "PNG");

    QTemporaryDir folder;
    // The account folder and the images store share a temporary folder, so the fetched picture is
    // stored there.
    quib->accountFolder = folder.path() + QLatin1Char('/');
    TLocalImages images(folder.path() + QLatin1Char('/'));
    images.Load(0);
    quib->setLocalImages(&images);
    int layouts = 0;
    // Each layout change is counted; the wait below needs at least one.
    quib->onLayoutChanged = [&layouts] { ++layouts; };
    device.setAnswer(QStringLiteral("/iphone/proxygeturl"),
                     FakeAnswer::text(QString::fromUtf8(kPlanProfile)));
    device.setAnswer(QStringLiteral("/iphone/proxygeturlP"), FakeAnswer::binary(png, "image/png"));
    quib->reloadConfigProxy(nullptr);
    // Waits up to ten seconds for both the profile to be applied and picture 7 to be loaded.
    ASSERT_TRUE(FakeThread::waitUntil(
        [&] {
            const TImageInfo *info = images.findImageInfo(7);
            return layouts > 0 && info && info->loaded;
        },
        10000));
    ASSERT_NE(quib->basePage, nullptr);
    // The path runs from the base page to page 2; its last element is the plan page.
    const QList<TkavroPageComponent *> path = quib->basePage->findPage(2, 0, 15);
    ASSERT_FALSE(path.isEmpty());
    TkavroPageComponent *planPage = path.last();
    EXPECT_EQ(planPage->iex, 1);

    stack = std::make_unique<TkavroPages>(nullptr, planPage);
    stack->resize(800, 600);
    stack->setStatusRouter(&host.router, {0});
    stack->show();
    auto *p = dynamic_cast<TkavroPhotoPage *>(stack->top()->page());
    ASSERT_NE(p, nullptr);
    // The plan picture is waited for up to three seconds before its size is checked.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !p->planImage().isNull(); }, 3000));
    EXPECT_EQ(p->planNaturalSize(), QSize(400, 200));
    ASSERT_EQ(p->icons().size(), 1);
    TkavroPhotoIcon *lamp = p->icons().at(0);
    // The lamp sits at the plan's centre.
    const kavro::photo::TPlanArea area = p->planArea();
    EXPECT_NEAR(lamp->iconRect().left(), area.x0 + area.W / 2, 1);
    EXPECT_NEAR(lamp->iconRect().top(), area.y0 + area.H / 2, 1);

    // Requests from the profile load are cleared so only the tap's send is counted.
    device.clearRequests();
    const QPoint at = (lamp->iconRect().center() - QPointF(lamp->pos())).toPoint();
    QTest::mouseClick(lamp, Qt::LeftButton, {}, at);
    ASSERT_TRUE(waitForSends(1));
    EXPECT_EQ(sends(), (QStringList{"group=1/2/3|eis=1.001|value=1"}));
    device.pushStatus(QStringLiteral("S 12 I 1"));
    ASSERT_TRUE(FakeThread::waitUntil([&] { return lamp->onoff(); }, 5000));
    EXPECT_EQ(lamp->shownIcon().nr, 2);
    // images is a local object: the stack and then the pointer held by quib are released before it
    // is destroyed.
    stack.reset();
    quib->setLocalImages(nullptr);
}

} // namespace
