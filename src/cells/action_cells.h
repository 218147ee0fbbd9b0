#pragma once

#include "base_cell.h"

#include <QDateTime>

class QTimer;

// A button row: a tap sends a fixed value to a group, starts a scene, opens
// an address, jumps to an account or a menu, or leaves the demo. In pulse
// mode it sends its value while pressed and the "up" telegram on release.
class TkavroSendValueCell : public TkavroBaseCell
{
    Q_OBJECT
public:
    static constexpr int kActionDelayMs = 250;
    static constexpr qint64 kLongPushMs = 1000;

    TkavroSendValueCell(QWidget *AOwner, TkavroPageComponent *pc);
    ~TkavroSendValueCell() override;

    void Setextra(const QString &e) override;
    void SelectCell(QObject *Sender) override;
    void RefreshImages() override;

    void DoAction();
    void CellMouseDown();
    void CellMouseUp();
    void onMinTimer();
    void onMaxTimer();
    void sendUpValue();

    bool stopdemo = false;
    bool confirmb = false;
    int sceneId = 0;
    bool longpush = false;
    bool scenelearn = false;
    bool puls = false;
    qint64 startDown = 0; // cell clock ms
    bool pulsDown = false;
    double pulsMin = 0;
    double pulsMax = 0;
    QTimer *minTimer = nullptr;
    QTimer *maxTimer = nullptr;
    QString upEis, upGroup, upValue;
    QString openurls;
    QString gotoSN, gotoPN;
    int gotoAccount = -1;
    int gotoMenu = -1;

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void leaveEvent(QEvent *event) override;

private:
    void send(const QString &group, const QString &eis, const QString &value);
    void applyIcon(const QString &rest);

    QLabel *m_arrow = nullptr;
    QString m_iconKey;
};

// A row that opens a page ("page") or a page by number ("subpage").
class TkavroPageCell : public TkavroBaseCell
{
    Q_OBJECT
    Q_PROPERTY(bool pageselected MEMBER pageselected)
public:
    TkavroPageCell(QWidget *AOwner, TkavroPageComponent *pc);

    void SelectCell(QObject *Sender) override;
    void Setextra(const QString &e) override;
    void RefreshImages() override;
    // The list page marks the cell of the page shown beside it.
    bool pageselected = false;

private:
    QLabel *m_arrow = nullptr;
    QString m_iconKey;
};

namespace kavro {
// The page arrow of link rows; in design one the named picture tinted with
// the accent colour. The row owns the arrow.
QLabel *makePageArrow(TkavroBaseCell *cell);
} // namespace kavro
