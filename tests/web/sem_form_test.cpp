/*
 * Drives the energy-manager form against a fake device that answers the chart request and the
 * appliance-list request. The test checks that the form builds one cell per listed appliance,
 * shows the phase button and renders the chart page. It then checks the command sent for a tap on
 * an appliance and the new chart request sent by the phase button. Each effect of an asynchronous
 * reply is awaited with a time limit before it is checked.
 */
#include "browser_frame.h"
#include "cell_device_fixture.h"
#include "energy_cells.h"
#include "sem_form.h"

#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QWebEnginePage>

#include <unistd.h>

using namespace Qt::StringLiterals;

namespace {

class SEMFormTest : public CellDeviceFixture
{
protected:
    // Runs once before any test of the suite, so the variable is set before a form starts the web
    // engine.
    static void SetUpTestSuite()
    {
        // The engine's sandbox does not start for root; the tests run without it.
        if (::geteuid() == 0)
            qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
    }
};

// toPlainText answers through a callback, so this waits up to 10 s for it; after a timeout the
// result is empty.
QString pageText(QWebEnginePage *page)
{
    QString text;
    bool done = false;
    page->toPlainText([&](const QString &t) {
        text = t;
        done = true;
    });
    FakeThread::waitUntil([&] { return done; }, 10000);
    return text;
}

TEST_F(SEMFormTest, ShowsTheChartPageAndTheAppliancesAndSendsTheirCommands)
{
    // The GRID3 marker in the chart reply is what lets the form show the phase button.
    device.setAnswer(u"/semcharts"_s,
                     FakeAnswer::text(u"<div id=\"c\"><!-- GRID3 --><!-- INSERT -->Solar today</div>"_s));
    // The washer is disabled but may be enabled, so a tap should ask to enable it. The boiler has
    // only an id, a name and a subtype.
    device.setAnswer(u"/semjson"_s,
                     FakeAnswer::text(uR"([{"id":5,"name":"Washer","subtype":4,"enabled":false,)"
                                      uR"("allow_enable":true},{"id":6,"name":"Boiler","subtype":6}])"_s));
    TSEMForm form(*quib, nullptr);
    form.Init();
    form.show();
    ASSERT_TRUE(FakeThread::waitUntil([&] { return form.cells().size() == 2; }, 10000));
    EXPECT_EQ(form.cells().at(0)->topLabel->text(), u"Washer"_s);
    EXPECT_EQ(form.cells().at(1)->npcid, 6u);
    EXPECT_EQ(bodies(u"/semjson"_s), QStringList{u"sid=0"_s});
    ASSERT_TRUE(FakeThread::waitUntil([&] { return form.SplitButton->isVisible(); }, 10000));
    EXPECT_EQ(form.SplitButton->text(), u"Split phases"_s);
    ASSERT_EQ(bodies(u"/semcharts"_s).size(), 1);
    // The language part between these ends is not checked.
    EXPECT_TRUE(bodies(u"/semcharts"_s).at(0).startsWith(u"sum=1,lang="_s));
    EXPECT_TRUE(bodies(u"/semcharts"_s).at(0).endsWith(u",phase=0,chart=0"_s));
    ASSERT_TRUE(FakeThread::waitUntil(
        [&] { return pageText(form.webv->page()).contains(u"Solar today"_s); }, 30000));

    // A tap on the washer lets the manager switch it; the phase button asks
    // for split phases.
    TkavroSEMElementCell *washer = form.cells().at(0);
    // Taps 30 pixels in, at half the cell's height.
    QTest::mouseClick(washer, Qt::LeftButton, {}, QPoint(30, washer->height() / 2));
    ASSERT_TRUE(FakeThread::waitUntil([&] { return !bodies(u"/semset"_s).isEmpty(); }, 5000));
    // The washer was listed with enabled false, so the command asks for true.
    EXPECT_EQ(bodies(u"/semset"_s), QStringList{uR"({"id":5,"enable":true})"_s});
    QTest::mouseClick(form.SplitButton, Qt::LeftButton);
    ASSERT_TRUE(FakeThread::waitUntil([&] { return bodies(u"/semcharts"_s).size() == 2; }, 5000));
    // Once split phases are asked for, the request starts with sum=0 instead of sum=1.
    EXPECT_TRUE(bodies(u"/semcharts"_s).at(1).startsWith(u"sum=0,"_s));

    // A reply that is no list keeps the list.
    form.JSONloaded(u"Error"_s);
    EXPECT_EQ(form.cells().size(), 2);
    // Without the phase marker the button hides.
    form.HTMLloaded(u"<p>plain</p>"_s);
    EXPECT_FALSE(form.SplitButton->isVisible());
}

} // namespace
