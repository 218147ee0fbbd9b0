#pragma once

#include <QDialog>
#include <QJsonArray>
#include <QList>

class QLabel;
class QPushButton;
class QScrollArea;
class QVBoxLayout;
class TBrowserFrame;
class TkavroSEMElementCell;
class TQuib;

// The energy manager's window: the chart page the device renders (in the
// embedded browser, with the phase choice when the page offers it) and the
// list of managed appliances, each switched or prioritised in its row.
class TSEMForm : public QDialog
{
    Q_OBJECT
public:
    static constexpr int kWidth = 850;
    static constexpr int kHeight = 550;
    static constexpr double kChartScale = 0.8;

    TSEMForm(TQuib &quib, QWidget *parent);
    ~TSEMForm() override;

    // Clears what was shown, installs the answer hooks and asks the device
    // for the chart page and the appliance list.
    void Init();
    // The controller's answers (through its hooks).
    void JSONloaded(const QString &text);
    void HTMLloaded(const QString &text);
    void UpdateHTML();
    void UpdateList();
    void CleanData();

    bool grid3 = false;
    bool splitphases = false;
    const QList<TkavroSEMElementCell *> &cells() const { return m_cells; }
    QPushButton *SplitButton = nullptr;
    QPushButton *OKButton = nullptr;
    TBrowserFrame *webv = nullptr;
    const QString &htmlraw() const { return m_htmlraw; }

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void doLayoutTable();
    void askChart(bool combined);

    TQuib &m_quib;
    QList<TkavroSEMElementCell *> m_cells;
    QJsonArray m_jsonlist;
    bool m_haveList = false;
    QString m_htmlraw;
    QScrollArea *m_table = nullptr;
    QWidget *m_rows = nullptr;
    QVBoxLayout *m_rowsLayout = nullptr;
    QLabel *m_loading = nullptr;
};
