// The weather row and the weather view of floor-plan icons.
#include "cell_test_support.h"
#include "cells.h"
#include "design.h"
#include "fake_cell_actions.h"
#include "languages.h"
#include "list_page.h"
#include "page_component.h"
#include "page_controller.h"
#include "pages.h"
#include "photo_page.h"
#include "status_cache.h"
#include "weather_cell.h"

#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QTest>

#include <memory>

namespace {

// Start of the fake clock: each fixture begins with now at this value, and forecast() stamps its
// records relative to the time it is given.
constexpr qint64 kNow = 1700000000;

// Wraps one code in the array-of-objects form that a record's "weather" field takes, so each
// record carries exactly one icon code.
QJsonArray icon(const char *code)
{
    return QJsonArray{QJsonObject{{"icon", code}}};
}

// Current 20 °C with wind from the east at 5 m/s, hourly entries (one per
// hour, 10 °C + the hour's number, 48 unless told) and eight days (lows 2 + d, highs 12 + d)
// with 3 mm and a 60 % chance of rain.
QString forecast(qint64 now, int hours = 48)
{
    QJsonArray hourly;
    // Hourly records start at the top of the current hour and are 3600 s apart, so entry h is
    // stamped hour + h·3600 and is 283.15 + h K, that is 10 + h °C.
    const qint64 hour = now - now % 3600;
    for (int h = 0; h < hours; ++h)
        hourly.append(QJsonObject{
            {"dt", double(hour + h * 3600)}, {"temp", 283.15 + h}, {"weather", icon("02d")}});
    QJsonArray daily;
    // The epoch-day boundary plus 43200 s; day d is stamped noon + d·86400, so day 1 has a low of
    // 3 °C and a high of 13 °C.
    const qint64 noon = now - now % 86400 + 43200;
    for (int d = 0; d < 8; ++d)
        daily.append(QJsonObject{
            {"dt", double(noon + d * 86400)},
            {"temp", QJsonObject{{"day", 288.15}, {"min", 275.15 + d}, {"max", 285.15 + d}}},
            {"pop", 0.6},
            {"rain", 3.0},
            {"weather", icon("10d")}});
    // The current record is stamped a minute before the time passed in, so it is fresh when given;
    // later checks age it by moving now instead.
    const QJsonObject doc{{"data", QJsonObject{{"current", QJsonObject{{"dt", double(now - 60)},
                                                                       {"temp", 293.15},
                                                                       {"wind_speed", 5.0},
                                                                       {"wind_deg", 90},
                                                                       {"weather", icon("01d")}}},
                                               {"hourly", hourly},
                                               {"daily", daily}}}};
    // The status value is the compact JSON in Base64, read as Latin-1 because Base64 text is plain
    // ASCII.
    return QString::fromLatin1(QJsonDocument(doc).toJson(QJsonDocument::Compact).toBase64());
}

class WeatherCellTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        kavro::registerCells();
        // Clears values an earlier test left in the shared cache, so a new cell starts without a
        // status.
        TkavroStatusCache::instance().clear();
        // With animations off, label and size changes apply at once and can be checked on the next
        // line.
        TkavroBaseCell::setAnimationsEnabled(false);
        // The C locale fixes number and time formats; the tests build their expected slot titles
        // with the same QLocale().
        QLocale::setDefault(QLocale::c());
        // Keeps the untranslated label texts that the assertions compare with.
        kavro::unloadLanguage();
        // Views read time through this clock, so adding to the member now moves the cells' time as
        // well.
        TWeatherView::setClock([this] { return now; });
    }
    void TearDown() override
    {
        // stack goes first because TkavroPages was built over page.get() and must not outlive it.
        stack.reset();
        page.reset();
        // Replaces the clock lambda, which captures this fixture, with an empty function before
        // the fixture goes away.
        TWeatherView::setClock({});
        // Undoes the design one switch made in HeightsOfTheLooks, since the design is one shared
        // instance.
        kavro::TkavroDesign::instance().setDesign(kavro::kDesignClassic, 0, false, false);
        QLocale::setDefault(QLocale());
    }

    TkavroWeatherCell *build(const QString &extra, QSize size = {420, 600})
    {
        // Same order as TearDown: the old stack goes before the page it points at is replaced.
        stack.reset();
        // One row: the cell kind, title "Forecast", status group "77", an empty field and the
        // settings string passed in.
        page = makeCellPage({{"weatherinfo", "Forecast", "77", "", extra}});
        stack = std::make_unique<TkavroPages>(nullptr, page.get());
        stack->resize(size);
        stack->show();
        // Builds every row now, so cells() already holds the weather cell when the loop below
        // looks for it.
        stack->top()->listpage()->buildAllRows();
        // Design one puts a spacer row on top.
        for (TkavroBaseCell *cell : stack->top()->listpage()->cells())
            if (auto *weather = qobject_cast<TkavroWeatherCell *>(cell))
                return weather;
        // No weather cell found; every caller asserts against this.
        return nullptr;
    }

    qint64 now = kNow;
    QStringList log;
    FakeCellActions actions{&log};
    std::unique_ptr<TkavroPageComponent> page;
    std::unique_ptr<TkavroPages> stack;
};

TEST_F(WeatherCellTest, ShowsTheValuesOfItsStatus)
{
    TkavroWeatherCell *cell = build(QStringLiteral("type=2,ifc=1,wind=1,wunits=1"));
    ASSERT_NE(cell, nullptr);
    TWeatherView *v = cell->view();
    EXPECT_EQ(v->shortTextLabel()->text(), QStringLiteral("Forecast"));
    // Before any status arrives, the current temperature shows "- ".
    EXPECT_EQ(v->curTempLabel()->text(), QStringLiteral("- "));

    // Other groups are not its value.
    cell->processStatusString(QStringLiteral("78"), forecast(now), QStringLiteral("S"));
    // The value was sent for group 78 while the cell listens to 77, so the view keeps no data.
    EXPECT_TRUE(v->lastdata().isEmpty());

    const QString text = forecast(now);
    cell->processStatusString(QStringLiteral("77"), text, QStringLiteral("S"));
    // The accepted value is also kept on the page component, where TheLastValueShowsAtOnce reads
    // it back.
    EXPECT_EQ(cell->pagecomponent()->currentSValue(), text);
    // lastcurrent equals the clock's now, not the record's own stamp of now - 60.
    EXPECT_EQ(v->lastcurrent(), now);
    // 293.15 K is 20 °C; the low and high come from day 0, 2 °C and 12 °C.
    EXPECT_EQ(v->curTempLabel()->text(), QStringLiteral("20\u00b0"));
    EXPECT_EQ(v->minTempLabel()->text(), QStringLiteral("2\u00b0"));
    EXPECT_EQ(v->maxTempLabel()->text(), QStringLiteral("12\u00b0"));
    EXPECT_FALSE(v->iconImage()->pixmap().isNull());
    EXPECT_TRUE(v->blockImage()->isVisibleTo(cell));
    // 5 m/s from 90 degrees gives Beaufort 3 and 18 km/h (5 × 3.6), with the direction text the
    // test expects.
    EXPECT_EQ(v->beaufortLabel()->text(), QStringLiteral("3"));
    EXPECT_EQ(v->blockLine1()->text(), QStringLiteral("WindO"));
    EXPECT_EQ(v->blockLine2()->text(), QStringLiteral("18 km/h"));
    for (int i = 0; i < 4; ++i) {
        const TWeatherRec &r = v->data().hourRec(i + 1);
        EXPECT_EQ(v->slotTitle(i)->text(),
                  QLocale().toString(QDateTime::fromSecsSinceEpoch(qint64(r.ts)).time(),
                                     QLocale::ShortFormat));
        // Slot i shows hour record i + 1, which the expected values place 3·(i + 1) hours after
        // the start hour: slot 0 shows 13°, slot 3 shows 22°.
        EXPECT_EQ(v->slotValue(i)->text(), QString::number(10 + 3 * (i + 1)) + QChar(0x00b0));
        EXPECT_FALSE(v->slotIcon(i)->pixmap().isNull()) << i;
    }

    // An answer to the cell's request counts the same. Without hourly
    // entries nothing can stand in for "current" later.
    now += 600;
    // With zero hourly records, the current record alone decides how old the data is.
    const QString later = forecast(now, 0);
    // setValue is the path taken by an answer to the cell's own request; the checks match the
    // processStatusString path.
    cell->setValue(QStringLiteral("77"), QString(), later, 0);
    EXPECT_EQ(v->lastdata(), later);
    EXPECT_EQ(cell->pagecomponent()->currentSValue(), later);

    // More than an hour without a newer current record: the error state.
    now += 3601;
    // The current record of later is stamped kNow + 540 and now is kNow + 4201, 3661 s apart,
    // which is more than the hour.
    cell->setValue(QStringLiteral("77"), QString(), later, 0);
    EXPECT_TRUE(v->shown().error);
    // In the error state the labels are emptied, the wind block is hidden and the slots show "-".
    EXPECT_TRUE(v->curTempLabel()->text().isEmpty());
    EXPECT_FALSE(v->blockImage()->isVisibleTo(cell));
    EXPECT_EQ(v->slotValue(0)->text(), QStringLiteral("-"));
}

TEST_F(WeatherCellTest, TheLastValueShowsAtOnce)
{
    // Built without a page stack, so the component is taken directly from the page's first
    // section.
    page = makeCellPage({{"weatherinfo", "Forecast", "77", "", "type=1"}});
    ASSERT_EQ(page->getSection(0)->rowCells().size(), 1u);
    TkavroPageComponent *c = page->getSection(0)->rowCells().front();
    // The value is set before the cell exists; the constructor must show it without any status
    // call.
    c->setCurrentSValue(forecast(now));
    TkavroWeatherCell cell(nullptr, c);
    EXPECT_EQ(cell.view()->curTempLabel()->text(), QStringLiteral("20\u00b0"));
    // type=1 is the compact look, in which the min label stays hidden.
    EXPECT_FALSE(cell.view()->minTempLabel()->isVisibleTo(&cell)); // compact
}

TEST_F(WeatherCellTest, HeightsOfTheLooks)
{
    // Each case pairs a settings string with the classic design's row height; the empty string
    // gives 60, the same as type=1,ifc=0.
    const struct
    {
        const char *extra;
        int classic;
    } cases[] = {
        {"type=1,ifc=0", 60},
        {"type=1,ifc=1", 120},
        {"type=2,ifc=0", 120},
        {"type=2,ifc=2", 180},
        {"", 60},
    };
    for (const auto &c : cases) {
        TkavroWeatherCell *cell = build(QLatin1String(c.extra));
        ASSERT_NE(cell, nullptr);
        cell->doLayout(nullptr);
        EXPECT_EQ(cell->innerHeight(), c.classic) << c.extra;
        // The view is inset 10 on every side, so a row 120 high holds a view 100 high at (10, 10).
        EXPECT_EQ(cell->view()->geometry(), QRect(10, 10, cell->width() - 20, c.classic - 20));
        const kavro::TWeatherSettings s = kavro::readWeatherSettings(QLatin1String(c.extra));
        // With true and 1.5 the expected height is classic/60 × 120, and with false and 2 it is
        // classic × 2; for 180 both give 360, for 60 both give 120.
        EXPECT_EQ(TkavroWeatherCell::rowHeightFor(s, true, 1.5), c.classic / 60 * 120) << c.extra;
        EXPECT_EQ(TkavroWeatherCell::rowHeightFor(s, false, 2), c.classic * 2) << c.extra;
    }

    // Design one: bands of 80 and the view 20 in.
    kavro::TkavroDesign::instance().setDesign(kavro::kDesignOne, 1, false, false);
    TkavroWeatherCell *cell = build(QStringLiteral("type=2,ifc=1"));
    ASSERT_NE(cell, nullptr);
    cell->doLayout(nullptr);
    // 240 is three bands of 80, where classic gives 120 for the same settings; the view's 200 is
    // 240 less 20 above and 20 below.
    EXPECT_EQ(cell->innerHeight(), 240);
    EXPECT_EQ(cell->view()->geometry().topLeft(), QPoint(20, 20));
    EXPECT_EQ(cell->view()->height(), 200);
}

TEST_F(WeatherCellTest, TapSwitchesHoursAndDaysAndWindAndRain)
{
    TkavroWeatherCell *cell = build(QStringLiteral("type=2,ifc=1,wind=1"));
    ASSERT_NE(cell, nullptr);
    cell->processStatusString(QStringLiteral("77"), forecast(now), QStringLiteral("S"));
    TWeatherView *v = cell->view();
    // Kept so the check after the second toggle can confirm the hour titles come back.
    const QString hourTitle = v->slotTitle(0)->text();

    // A click at the cell's centre, 30 px down, switches from hours to days (iwf 2) and from wind
    // to rain (showextra 2).
    QTest::mouseClick(cell, Qt::LeftButton, {}, QPoint(cell->width() / 2, 30));
    EXPECT_EQ(v->settings().iwf, 2);
    EXPECT_EQ(v->settings().showextra, 2);
    const TWeatherRec &day1 = v->data().d1Rec;
    EXPECT_EQ(v->slotTitle(0)->text(),
              QLocale().toString(QDateTime::fromSecsSinceEpoch(qint64(day1.ts)).date(),
                                 QStringLiteral("dddd")));
    // Day 1 has a low of 2 + 1 = 3 °C and a high of 12 + 1 = 13 °C; the rain block shows 3 mm and
    // a pop of 0.6 as 60 %.
    EXPECT_EQ(v->slotValue(0)->text(), QStringLiteral("3\u00b0 - 13\u00b0"));
    EXPECT_FALSE(v->beaufortLabel()->isVisibleTo(cell));
    EXPECT_EQ(v->blockLine1()->text(), QStringLiteral("3 mm"));
    EXPECT_EQ(v->blockLine2()->text(), QStringLiteral("60 %"));
    // The tap is also reported to the cell actions as a user action.
    EXPECT_GE(actions.userActions, 1);

    // SelectCell toggles the same two settings and brings both back to 1.
    cell->SelectCell(cell);
    EXPECT_EQ(v->settings().iwf, 1);
    EXPECT_EQ(v->settings().showextra, 1);
    EXPECT_EQ(v->slotTitle(0)->text(), hourTitle);
    EXPECT_EQ(v->blockLine1()->text(), QStringLiteral("WindO"));

    // "tap=0" and "tap2=0" hold both.
    cell = build(QStringLiteral("type=2,ifc=1,wind=1,tap=0,tap2=0"));
    ASSERT_NE(cell, nullptr);
    // With both taps switched off, selecting leaves iwf and showextra at 1.
    cell->SelectCell(cell);
    EXPECT_EQ(cell->view()->settings().iwf, 1);
    EXPECT_EQ(cell->view()->settings().showextra, 1);
}

TEST_F(WeatherCellTest, RefreshAsksOnlyWhenDue)
{
    TkavroWeatherCell *cell = build(QStringLiteral("type=1"));
    ASSERT_NE(cell, nullptr);
    // Drops any asks made while the page was built, so only the refresh's own asks are counted.
    actions.asks.clear();
    cell->RefreshValues(); // nothing taken yet
    EXPECT_EQ(actions.asks, QStringList{QStringLiteral("77/0")});

    cell->processStatusString(QStringLiteral("77"), forecast(now), QStringLiteral("S"));
    actions.asks.clear();
    // 179 s after the value came in nothing is asked; at 180 s the refresh asks for group 77
    // again.
    now += 179;
    cell->RefreshValues();
    EXPECT_TRUE(actions.asks.isEmpty());
    now += 1;
    cell->RefreshValues();
    EXPECT_EQ(actions.asks, QStringList{QStringLiteral("77/0")});
}

TEST_F(WeatherCellTest, FloorPlanIconPassesValueAndColourToItsView)
{
    stack.reset();
    // posx, posy, sizex and sizey place the icon on the floor plan.
    page = makeCellPage(
        {{"weatherinfo", "Weather", "77", "", "posx=10,posy=10,sizex=300,sizey=180,type=2,ifc=2"}});
    // With iex at 1, the page opens as a TkavroPhotoPage, as the cast below checks.
    page->iex = 1;
    stack = std::make_unique<TkavroPages>(nullptr, page.get());
    stack->resize(1020, 850);
    stack->show();
    auto *photo = dynamic_cast<TkavroPhotoPage *>(stack->top()->page());
    ASSERT_NE(photo, nullptr);
    ASSERT_EQ(photo->icons().size(), 1);
    TkavroPhotoIcon *i = photo->icons().first();
    ASSERT_EQ(i->viewKind(), TkavroPhotoIcon::ViewKind::Weather);
    auto *v = qobject_cast<TWeatherView *>(i->embeddedView());
    ASSERT_NE(v, nullptr);
    EXPECT_EQ(v->settings().wtype, 2);
    EXPECT_EQ(v->settings().iwf, 2);

    // The icon hands the value both to its component and to the embedded view.
    i->takeStatus(QStringLiteral("77"), forecast(now), 0);
    EXPECT_EQ(v->curTempLabel()->text(), QStringLiteral("20\u00b0"));
    EXPECT_EQ(i->pc()->currentSValue(), forecast(now));
    // The photo page's colour reaches the view and the WindowText of its labels.
    photo->SetfgColor(0xFF123456);
    EXPECT_EQ(v->fgColor(), 0xFF123456u);
    EXPECT_EQ(v->curTempLabel()->palette().color(QPalette::WindowText), QColor(0xFF123456));

    // A tap on the view switches it.
    QTest::mouseClick(v, Qt::LeftButton, {}, QPoint(5, 5));
    EXPECT_EQ(v->settings().iwf, 1);
}

TEST_F(WeatherCellTest, DrawsSomethingVisible)
{
    TkavroWeatherCell *cell = build(QStringLiteral("type=2,ifc=2,wind=1"));
    ASSERT_NE(cell, nullptr);
    // A black foreground lets the drawn parts be found as dark pixels.
    cell->SetfgColor(0xFF000000);
    cell->processStatusString(QStringLiteral("77"), forecast(now), QStringLiteral("S"));
    // Lays out after the value arrives, so the icon and slots have their final geometry before the
    // grab.
    cell->doLayout(nullptr);
    const QImage shot = cell->grab().toImage();
    // Setting KAVRO_WEATHER_SHOT saves the grab to that path so it can be looked at by eye.
    if (const QByteArray path = qgetenv("KAVRO_WEATHER_SHOT"); !path.isEmpty())
        shot.save(QString::fromLocal8Bit(path));
    // Dark pixels in the icon's place and in the forecast row.
    const auto darkIn = [&](const QRect &r) {
        // Counts pixels darker than gray 100 that are not fully transparent.
        int n = 0;
        for (int y = r.top(); y <= r.bottom(); ++y)
            for (int x = r.left(); x <= r.right(); ++x)
                if (qGray(shot.pixel(x, y)) < 100 && qAlpha(shot.pixel(x, y)) > 0)
                    ++n;
        return n;
    };
    const qreal dpr = shot.devicePixelRatio();
    // Widget geometry is in logical pixels, while the grab may be larger by devicePixelRatio; the
    // result is cut to the image so pixel() stays in bounds.
    const auto scaled = [&](const QRect &r) {
        return QRect((r.topLeft() * dpr), r.size() * dpr).intersected(shot.rect());
    };
    // The icon's geometry is relative to the view, so it is moved by the view's position into cell
    // coordinates.
    const QRect icon = cell->view()->iconImage()->geometry().translated(cell->view()->pos());
    EXPECT_GT(darkIn(scaled(icon)), 20);
    const QRect slot = cell->view()->slotValue(0)->geometry().translated(cell->view()->pos());
    EXPECT_GT(darkIn(scaled(slot)), 5);
}

} // namespace
