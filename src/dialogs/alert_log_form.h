#pragma once

#include "callbacks.h"
#include "exchange_records.h"

#include <QTimer>
#include <QWidget>

#include <memory>
#include <vector>

class QLabel;
class QListWidget;
class QListWidgetItem;
class QPushButton;
class TQuib;

// The alerts the device has recorded, newest first, each with its time and
// a camera mark when it has a picture; a tap on such an entry shows the
// picture over the list, a tap on the picture closes it. "Clear log" hides
// every alert recorded so far from later openings.
class TAlertLogForm : public QWidget
{
    Q_OBJECT
public:
    static constexpr int kWidth = 420;
    static constexpr int kHeight = 550;
    static constexpr int kResultOK = 1;
    // The tag of the "Clear log" row.
    static constexpr int kClearTag = -1;

    explicit TAlertLogForm(TQuib &quib, QWidget *parent = nullptr);
    ~TAlertLogForm() override;

    void Init();
    void InitDelayed();
    void LogLoaded(AlertItemList &l);
    void rebuildList();
    void AlertsLVItemClick(QListWidgetItem *AItem);
    void SnapShotLoad(int nid, const QImage &bmp);
    void Image1Click();
    void OKButtonClick();

    // ---- state, for the window and tests
    const std::vector<std::unique_ptr<AlertLogItem>> &alerts() const { return m_alerts; }
    int saveid() const { return m_saveid; }
    QListWidget *list() const { return m_list; }
    QWidget *picturePanel() const { return m_panel1; }
    QLabel *picture() const { return m_image1; }
    bool loadingShown() const;
    QPushButton *okButton() const { return m_ok; }

    QSize sizeHint() const override { return {kWidth, kHeight}; }

signals:
    void finished(int result);

protected:
    void keyPressEvent(QKeyEvent *e) override;
    bool eventFilter(QObject *o, QEvent *e) override;

private:
    void loadingTick();

    TQuib &m_quib;
    QListWidget *m_list = nullptr;
    QPushButton *m_ok = nullptr;
    QWidget *m_panel1 = nullptr;
    QLabel *m_image1 = nullptr;
    QLabel *m_loading = nullptr;
    QTimer m_loadingTimer;
    int m_loadingFrame = 0;
    int m_saveid = 0;
    std::vector<std::unique_ptr<AlertLogItem>> m_alerts;
};
