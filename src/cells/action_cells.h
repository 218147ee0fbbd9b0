#pragma once

#include "base_cell.h"

#include <QDateTime>

#include <functional>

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
    // "sceneID" is there but no scene number.
    bool sceneInvalid = false;
    // The up telegram of this press went out.
    bool upSent = false;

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

// A two-line row of the scene editor's lists: the item's name above a
// second line. It has no component; a tap reports its linked item.
class TkavroPartCell : public TkavroBaseCell
{
    Q_OBJECT
public:
    explicit TkavroPartCell(QWidget *AOwner);

    void doLayout(QObject *Sender) override;
    void SelectCell(QObject *Sender) override;

    QLabel *topLabel() const { return m_top; }
    QLabel *bottomLabel() const { return m_bottom; }
    // The list that holds the row hears which entry was tapped.
    std::function<void(SceneListItem *item)> onPartSelectItem;

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    QLabel *m_top = nullptr;
    QLabel *m_bottom = nullptr;
};

namespace kavro {
// The page arrow of link rows; in design one the named picture tinted with
// the accent colour. The row owns the arrow.
QLabel *makePageArrow(TkavroBaseCell *cell);
// The icon on the left of a row from "IconID" (a device image), "Image"
// ("IM241": built-in icon 241) and "IInv" (inverted); iconKey remembers the
// icon shown, so the same settings do not rebuild it. True when it placed one.
bool applyRowIcon(TkavroBaseCell *cell, const QString &extra, QString &iconKey);
} // namespace kavro
