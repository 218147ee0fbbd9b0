#pragma once

#include "page_component.h"
#include "switch_cell.h"

#include <QColor>
#include <QMetaObject>
#include <QPointer>
#include <QWidget>

#include <functional>

class QLabel;
class TkavroPageComponent;
class TkavroTrackBar;

// The slat dial of the shutter popup: the full-range arc, the arc that shows
// the angle, the thumb at the angle's end and three slat pictures that turn
// with it, all painted. The widget is the dial's touch area; presses, moves
// and releases are handed to the popup with their point in its coordinates.
class TJalzDial : public QWidget
{
    Q_OBJECT
public:
    static constexpr int kSide = 370; // the touch area
    static constexpr int kArcSide = 337;
    static constexpr int kArcOffset = 15; // the arcs lie at 110,110 of the panel
    static constexpr int kArcStroke = 7;

    explicit TJalzDial(QWidget *parent = nullptr);

    // p = 0-100: the arc's sweep in degrees of the 100-degree range.
    void setSweep(int p);
    int sweep() const { return m_sweep; }
    void setColors(const QColor &arc1, const QColor &arc2, const QColor &slat, bool designThumb);
    QColor arc1Color() const { return m_arc1; }
    QColor arc2Color() const { return m_arc2; }
    QColor slatColor() const { return m_slat; }

    std::function<void(const QPointF &)> onPress;
    std::function<void(const QPointF &)> onMove;
    std::function<void(const QPointF &)> onRelease;
    // A turn by key: tenths of the ring (Up, Right +1; Down, Left -1), or
    // kSlatsToEnd / -kSlatsToEnd for End and Home.
    static constexpr int kSlatsToEnd = 1000;
    std::function<void(int tenths)> onStep;

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    void drawThumb(QPainter &p) const;
    void drawSlat(QPainter &p, const QRectF &box) const;

    int m_sweep = 50;
    QColor m_arc1{0xFF6E796D};
    QColor m_arc2{Qt::white};
    QColor m_slat{0xFFD6D6D6};
    bool m_designThumb = false;
};

// The one popup of the program that sets a shutter's position (0-100 % on a
// vertical slider, 0 at the top) and, for venetian blinds, the slat angle
// (-90 ... 90 on the dial). Switch cells open it for their shutter and it
// sends to the shutter's position and slat ids; the scene and scheduler
// editors open it by name and take the chosen values themselves.
class TJalzPopupForm : public QWidget
{
    Q_OBJECT
public:
    static constexpr int kContentWidth = 570;
    static constexpr int kContentHeight = 592;
    static constexpr int kPanelSide = 537;
    static constexpr int kSliderLength = 305;
    static constexpr int kInitDelayMs = 250;

    explicit TJalzPopupForm(QWidget *parent = nullptr);
    ~TJalzPopupForm() override;

    // Makes the popup the switch cells' shutter popup.
    static void install();
    // The shared popup, created hidden on first use (when create is set)
    // and owned by the window when there is one; null before that.
    static TJalzPopupForm *shared(bool create = true);

    // The content handed to the popup-window service ("ScrollBoxFix1").
    QWidget *content() const { return m_scrollBox; }

    // Openers. Each forgets the owners and the listener of the opener before.
    // setPC: title := the component's name.
    void setPC(TkavroPageComponent *pc);
    // setName: title := n, without component or cell.
    void setName(const QString &n);
    // The switch cell the popup belongs to now; drops the listener. When the
    // cell goes away while it owns the popup, the popup closes.
    void setParentCell(TkavroSwitchCell *cell);
    void Init(qint64 posID, qint64 tiltID);
    // Applies the look and shows the content through the popup-window service.
    void showPopup();
    void closePopup();

    void FormShow();
    // Realigns and repaints the content now, after 200 ms and after 400 ms.
    void InitDelayed();
    void RefreshValues();
    void UserActive();
    // A value set by the program (x = 1 position, 2 slat angle); never sent.
    void setValue(int x, int v);
    // p = 0-100 along the dial.
    void setToArc(int p);

    void onSliderChange(int value);
    void Panel1MouseDown(const QPointF &pt);
    void Panel1MouseMove(const QPointF &pt);
    void Panel1MouseUp(const QPointF &pt);

    QPointer<TkavroSwitchCell> parentCell;
    // The listener of the scene and schedule editors: kind 1 = position,
    // kind 2 = slat angle.
    std::function<void(int kind, int value)> onJalzChange;

    // What is shown.
    TkavroPageComponent *pc() const;
    qint64 positionID() const { return posID; }
    qint64 slatID() const { return tiltID; }
    int position() const { return pos; }
    int slatAngle() const { return tilt; }
    int sweep() const;
    // Turn of the slat pictures in degrees (-75 ... 75).
    double slatRotation() const { return 1.5 * sweep() - 75; }
    bool dialVisible() const;
    bool dragging() const { return mouseD; }
    bool designMode() const { return m_design; }
    const QString &panelStyle() const { return m_panelStyle; }
    TkavroTrackBar *trackBar() const { return m_trackBar; }
    TJalzDial *dial() const { return m_dial; }
    QLabel *titleLabel() const { return m_titleLabel; }
    QLabel *percentLabel() const { return m_percentLabel; }

private:
    struct RingPoint
    {
        bool onRing = false;
        double theta = 0;
    };
    RingPoint evaluate(const QPointF &pt) const;
    void takeAngle(double theta, bool final);
    void leaveRing();
    void sendTilt();
    void realign();
    void showPercent();
    void forgetOwners();

    QPointer<TkavroPageComponent> m_pc;
    bool donotsend = false;
    bool fromS = false;
    bool mouseD = false;
    qint64 posID = 0;
    qint64 tiltID = 0;
    int pos = 0;
    int tilt = 0;

    bool m_design = false;
    QString m_panelStyle;
    bool m_shownOnce = false;
    QMetaObject::Connection m_ownerGone;
    QWidget *m_scrollBox = nullptr;
    QWidget *m_mainPanel = nullptr;
    QLabel *m_titleLabel = nullptr;
    QLabel *m_percentLabel = nullptr;
    TkavroTrackBar *m_trackBar = nullptr;
    TJalzDial *m_dial = nullptr;
};
