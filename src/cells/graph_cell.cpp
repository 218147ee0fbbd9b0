/*
 * Builds the "graph" row of a list page around one chart view whose statistics id comes from the
 * component's value. The constructor hides the right label, creates the chart, shows the name as a
 * heading in design one and then applies the extra text, so Setextra can hand it on to the chart.
 * doLayout first fits the row height to the current width and then places the chart; resizeEvent
 * only places it. install registers the row factory and gives floor-plan icons a chart view set up
 * the same way.
 */
#include "graph_cell.h"

#include "cell_actions.h"
#include "chart_view.h"
#include "list_page.h"
#include "page_component.h"
#include "photo_page.h"
#include "text_util.h"

#include <QLabel>

#include <algorithm>

namespace {

QString extraOf(const TkavroPageComponent *pc)
{
    // The raw extra text is used whenever it is not empty; otherwise the processed extra text is
    // used.
    return pc->extraraw().isEmpty() ? pc->extra() : pc->extraraw();
}

} // namespace

TkavroGraphCell::TkavroGraphCell(QWidget *owner, TkavroPageComponent *pc)
    : TkavroBaseCell(owner, pc)
{
    rightLabel()->hide();
    // A null component gives chart id 0.
    const int id = pc ? kavro::strToIntDef(pc->value(), 0) : 0;
    chartv = new TChartView(this, id);
    chartv->title = pc ? pc->Name() : QString();
    if (DesignOne()) {
        leftLabel()->setText(pc ? pc->Name().toUpper() : QString());
        leftLabel()->setFont(kavro::designFont(kavro::FontRole::Label, SF()));
        leftLabel()->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    } else {
        leftLabel()->hide();
    }
    // This runs only after chartv exists, so the override passes the text on to the chart.
    if (pc)
        Setextra(extraOf(pc));
    // A fresh cell may still be narrow, so at least 320 px is assumed. For example, width 0 gives
    // 240 px, or 240 + 40×SF in design one.
    setRowHeight(rowHeightFor(std::max(width(), 320)));
}

int TkavroGraphCell::rowHeightFor(int width) const
{
    // For example, width 400 gives 300 in the classic design; design one with SF 1.5 adds 60, for
    // 360.
    const int h = int(0.75 * width);
    return DesignOne() ? h + int(40 * SF()) : h;
}

void TkavroGraphCell::doLayout(QObject *Sender)
{
    const int h = rowHeightFor(width());
    // The height is set only when it changed, so an unchanged layout does not resize the row
    // again.
    if (h != innerHeight())
        setRowHeight(h);
    TkavroBaseCell::doLayout(Sender);
    // The chart is placed after the base layout, so it uses the new innerHeight.
    placeView();
}

void TkavroGraphCell::resizeEvent(QResizeEvent *event)
{
    TkavroBaseCell::resizeEvent(event);
    placeView();
}

void TkavroGraphCell::placeView()
{
    // There is a 10 px margin on each side, held at zero for rows narrower than 20 px.
    const int w = std::max(0, width() - 20);
    if (DesignOne()) {
        const int head = int(40 * SF());
        leftLabel()->setGeometry(int(kDesignLabelLeft * SF()), int(20 * SF()),
                                 std::max(0, width() - int(kDesignLabelLeft * SF()) - 10), head);
        // In design one the chart starts below the 40×SF heading. For example, innerHeight 360
        // with SF 1 puts it at y 50 with height 300.
        chartv->setGeometry(10, 10 + head, w, std::max(0, innerHeight() - 20 - head));
    } else {
        chartv->setGeometry(10, 10, w, std::max(0, innerHeight() - 20));
    }
}

void TkavroGraphCell::SetfgColor(quint32 c)
{
    TkavroBaseCell::SetfgColor(c);
    // The colour is stored first, then the style is applied and the data is redrawn with it.
    chartv->fgColor = c;
    chartv->styleChart();
    chartv->updateData();
}

void TkavroGraphCell::Setextra(const QString &e)
{
    TkavroBaseCell::Setextra(e);
    if (chartv)
        chartv->setExtra(e);
}

void TkavroGraphCell::RefreshValues()
{
    TkavroBaseCell::RefreshValues();
    chartv->refreshData();
}

void TkavroGraphCell::setValue(const QString &, const QString &, const QString &, int) {}

void TkavroGraphCell::install()
{
    TkavroListPage::registerCellClass(
        QStringLiteral("graph"),
        [](QWidget *parent, TkavroListPage *, TkavroPageComponent *pc, bool) -> TkavroBaseCell * {
            return new TkavroGraphCell(parent, pc);
        });
    // A chart on a floor plan: the same view, titled with the icon's name.
    TkavroPhotoIcon::setChartViewFactory([](TkavroPhotoIcon *icon, TkavroPageComponent *pc) {
        auto *view = new TChartView(icon, pc ? kavro::strToIntDef(pc->value(), 0) : 0);
        if (pc) {
            view->title = pc->Name();
            view->setExtra(extraOf(pc));
        }
        return view;
    });
}
