#pragma once

#include "base_cell.h"

#include <QAbstractButton>
#include <QImage>

#include <array>
#include <functional>

class QLabel;
class QTimer;
class TkavroPlateButton;

// The plain on/off switch drawn at the right of a row.
class TkavroToggleSwitch : public QAbstractButton
{
    Q_OBJECT
public:
    explicit TkavroToggleSwitch(QWidget *parent = nullptr);
    QSize sizeHint() const override;
    // Colours of a named switch style of design one ("switchstyleD01C03");
    // an unknown name keeps the classic colours.
    void setStyleLookup(const QString &styleName);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QColor m_on{0xFF4CAF50};
    QColor m_off{0xFFB0B0B0};
    QColor m_knob{Qt::white};
};

// One on/off function: a light, a socket, a scene trigger, or in two-button
// form a shutter (up/down, step/stop). It keeps the device's value in the
// component's first integer slot and shows that value, inverted with "Inv".
// Every value it sends is a boolean ("1.001") with the text "1" or "0".
class TkavroSwitchCell : public TkavroBaseCell
{
    Q_OBJECT
public:
    static constexpr int kLongPressMs = 800;
    static constexpr qint64 kStopWindowMs = 120000;
    static constexpr int kRestoreMs = 10;

    TkavroSwitchCell(QWidget *AOwner, TkavroPageComponent *pc);
    ~TkavroSwitchCell() override;

    void SetfgColor(quint32 c) override;
    void Setextra(const QString &e) override;
    void SelectCell(QObject *Sender) override;
    void processStatusString(const QString &group, const QString &value,
                             const QString &ttype) override;
    void RefreshValues() override;
    void RefreshImages() override;
    void setValue(const QString &id, const QString &eis, const QString &value, int tag) override;
    bool doLongTap(double x, double y) override;
    void setEnabledChanged(bool e) override;
    QStringList statusIds() const override;
    // The ids a switch cell of pc shows, read from the component alone.
    static QStringList statusIdsOf(const TkavroPageComponent *pc);

    void updateImages();
    void DoSwitch(QObject *Sender);
    void setOnOff(bool v);
    // A scene entry's state, shown without sending.
    void showSceneState(bool on);
    void UpdateSwitchComp();
    void SWMouseDown(QLabel *button);
    void SWMouseUp(QLabel *button);
    void LongTimerDone();
    void showJalzPopup();
    void updatePositionIcon();
    // The name of the on (or off) button of the two-button form.
    QString buttonName(bool on) const;

    // The shown state.
    bool onoff() const { return fonoff; }
    int positionIconSet() const { return positionIcon; }
    // Band (1-5) of the position picture for the last known position.
    int positionBand() const { return positionBandFor(m_pos); }
    static int positionBandFor(int pos);
    int shutterPos() const { return m_pos; }
    int shutterTilt() const { return m_tilt; }
    qint64 shutterPosID() const { return posID; }
    qint64 shutterTiltID() const { return tiltID; }
    // The shutter popup's choices: the cell keeps them (and the component's
    // second and third integer slots) and shows the position.
    void takeShutterPosition(int pos);
    void takeShutterTilt(int tilt);

    TkavroToggleSwitch *toggle() const { return m_switch; }
    // The state icon, or the "on" button of the two-button form.
    QLabel *stateImage() const { return swImage; }
    // The "off" button of the two-button form.
    QLabel *offButton() const { return swImage2; }
    // Design one's two-button form: the round plates of the on and the off
    // button (null in the classic look), and the position indicator.
    TkavroPlateButton *onPlate() const { return m_onPlate; }
    TkavroPlateButton *offPlate() const { return m_offPlate; }
    QLabel *indicator() const { return swImage3; }

    // The shutter popup of the window: shown for a cell, then given
    // position (kind 1) and slat angle (kind 2) values.
    struct ShutterPopup
    {
        std::function<void(TkavroSwitchCell *cell)> show;
        std::function<void(TkavroSwitchCell *cell, int kind, int value)> value;
    };
    static void setShutterPopup(ShutterPopup popup);

    // The clock of the start/stop window (ms); tests replace it.
    static void setClock(std::function<qint64()> clock);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void send(const QString &group, const QString &value);
    bool confirmed();
    QString deviceValueText(bool shown) const;
    void showSwitchState();
    void buildImages(const QString &code, const QHash<QString, QString> &items);
    void applyForm();
    void placeTwoButtonParts();
    // A position or slat angle for the shutter's ids, from an answer or a push.
    void takeShutterValue(const QString &id, const QString &value);
    // Design one: the plates of the two-button form, made on first use.
    void makePlates();
    void showPlates();
    bool designPlates() const;
    qint64 now() const;
    void tintForDesign(QImage &img, bool keepColours) const;

    bool switchclicked = false;
    bool confirmb = false;
    bool stopJal = false;
    bool twobutton = false;
    bool inverted = false;
    bool old_readonly = false;
    bool fonoff = false;
    bool justStarted = false;
    bool onImageAnimated = false;
    bool onImageFullColor = false;
    bool offImageAnimated = false;
    bool offImageFullColor = false;
    bool longtap = false;
    bool longpressed = false;
    qint8 longpress1or2 = 0;
    std::array<QImage, 5> jposImages;
    QImage offImage;
    QImage onImage;
    QLabel *swImage2 = nullptr;
    QLabel *swImage3 = nullptr;
    QLabel *swImage = nullptr;
    QString stopJalGroup;
    QTimer *timer = nullptr;
    QTimer *longtimer = nullptr;
    qint64 lastManual = -1;
    TkavroToggleSwitch *m_switch = nullptr;
    QLabel *topLabel = nullptr;
    bool isJalz = false;
    bool onlypos = false;
    int positionIcon = 0;
    qint64 posID = 0;
    int m_pos = 50;
    qint64 tiltID = 0;
    int m_tilt = 0;
    bool m_hasCode = false;
    QWidget *m_plateBox = nullptr;
    TkavroPlateButton *m_onPlate = nullptr;
    TkavroPlateButton *m_offPlate = nullptr;
};
