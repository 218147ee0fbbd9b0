#pragma once

#include "base_cell.h"

class TChartView;

// A "graph" row of a list page: a chart of the statistics whose id is the
// component's value, three quarters as high as it is wide.
class TkavroGraphCell : public TkavroBaseCell
{
    Q_OBJECT
public:
    TkavroGraphCell(QWidget *owner, TkavroPageComponent *pc);

    TChartView *chartv = nullptr;

    // The row's height for a width.
    int rowHeightFor(int width) const;

    void doLayout(QObject *Sender) override;
    void SetfgColor(quint32 c) override;
    void Setextra(const QString &e) override;
    void setExtra(const QString &e) { Setextra(e); }
    void RefreshValues() override;
    // Values do not change the chart; the statistics come on their own.
    void setValue(const QString &id, const QString &eis, const QString &value, int tag) override;

    // The list row type and the chart view of floor-plan icons.
    static void install();

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void placeView();
};
