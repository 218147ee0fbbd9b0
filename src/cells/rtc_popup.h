#pragma once

#include "rtc_cells.h"
#include "rtc_status.h"

#include <QPointer>
#include <QWidget>

#include <array>
#include <initializer_list>

class QLabel;
class QTimer;
class TkavroBaseCell;
class TkavroPageComponent;
class TkavroPlateButton;
class TkavroStylePanel;

// The popup of a thermostat: a 240° set-point dial, the current temperature
// and the set point, the heating/cooling indicator, a row of mode buttons
// and the fan panel. One instance serves every row; each opening sets its
// component and its owner anew.
//
// A mode or set point chosen here is sent 700 ms after the last change
// (the dial as the step commands that reach it), or when the popup closes
// before then; nothing is sent twice.
class TRTCPopupForm : public QWidget
{
    Q_OBJECT
public:
    static constexpr int kTickMs = 250;
    static constexpr int kSendDelayMs = 700;
    static constexpr quint32 kDimTint = 0xCC4D4D4D;
    static constexpr double kNoSetPoint = -101;

    // The shared popup; made on first use when create is set, else null
    // until then.
    static TRTCPopupForm *shared(bool create = true);

    // Opens the popup for a row: its component, shown through the window's
    // popup service, owned by the row. The row then gives its last state.
    void openFor(TkavroBaseCell *cell);
    // Sends what is waiting, then takes the popup off screen.
    void closePopup();
    // Called by a row that goes away: closes the popup when it is the row's.
    void forgetCell(const QObject *cell);

    void FormShow();
    void UpdateFormPosition();
    void InitDelayed();
    void RefreshValues();
    void setPC(TkavroPageComponent *pc);
    // Applies decoded status text.
    void setRTCstatus(const QString &s);
    void UpdateRTC();
    // A point of the dial (in its own coordinates) was touched.
    void Panel2MouseXY(double X, double Y);
    // The set point moved by key, in half degrees, within the range.
    void stepSetPoint(int halfDegrees);
    void Tick();
    // Mode button m (1-6) was chosen.
    void setRTCtoMode(int m);
    void UserActive();
    void Button1FGClick() { setRTCtoMode(1); }
    void Button2FGClick() { setRTCtoMode(2); }
    void Button3FGClick() { setRTCtoMode(3); }
    void Button4FGClick() { setRTCtoMode(4); }
    void Button5FGClick() { setRTCtoMode(5); }
    void Button6FGClick() { setRTCtoMode(6); }
    void HeatCoolImageClick();
    void FanButton1FGClick();
    void FanButton2FGClick();

    // State, for the rows and for tests.
    TkavroBaseCell *parentCell() const { return m_parentCell; }
    QWidget *content() const { return ScrollBoxFix1; }
    bool isShown() const { return m_shown; }
    int rtcid() const { return m_rtcid; }
    const TRtcState &status() const { return m_state; }
    const TRtcSettings &settings() const { return m_set; }
    int setToMode() const { return m_setToMode; }
    double setToSetPoint() const { return m_setToSetPoint; }
    double oldSetPoint() const { return m_oldSetPoint; }
    bool modePending() const { return m_modePending; }
    bool setPointPending() const { return m_setPointPending; }
    // Where the dial stands (0-1) and the knob's turn in degrees.
    double dialFraction() const;
    double knobAngle() const { return 240 * dialFraction() - 120; }
    // The point on the dial's ring for a set point, in the dial's coordinates.
    QPoint dialPointFor(double setPoint) const;
    QWidget *circlePanel() const { return CirclePanel; }
    QLabel *titleLabel() const { return TitleLabel; }
    QLabel *currentTempLabel() const { return TempLabel1; }
    QLabel *setPointLabel() const { return TempLabel2; }
    QLabel *heatCoolImage() const { return HeatCoolImage; }
    const QString &heatCoolPicture() const { return m_heatCoolPicture; }
    QLabel *stateIcon() const { return StateIcon; }
    const QString &stateIconPicture() const { return m_stateIconPicture; }
    QWidget *buttonsPanel() const { return ButtonsPanel; }
    // Mode button 1-6.
    TkavroRtcButton *modeButton(int i) const;
    // The mode button shown as active (0: none).
    int activeButton() const { return m_activeButton; }
    QWidget *fanPanel() const { return FanPanel; }
    QLabel *fanLabel() const { return FanLabel; }
    TkavroPlateButton *fanDownButton() const { return FanButton1; }
    TkavroPlateButton *fanUpButton() const { return FanButton2; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

public:
    // Made through shared().
    explicit TRTCPopupForm(QWidget *parent);

private:
    // A new set point shown at once and sent after a short pause.
    void takeSetPoint(double v);
    void send(const QString &suffix);
    void refreshLater(std::initializer_list<int> delays);
    // Sends the chosen mode and set point now (popup closing).
    void sendPending();
    void sendMode();
    void sendSetPoint();
    void layoutModeButtons();
    bool designOne() const;

    QPointer<TkavroPageComponent> pc;
    QPointer<TkavroBaseCell> m_parentCell;
    int m_rtcid = 0;
    TRtcSettings m_set;
    TRtcState m_state;
    bool m_shown = false;
    bool ignoreNextStatus = false;
    bool TempPanelMouseDown = false;
    bool m_modePending = false;
    bool m_setPointPending = false;
    qint64 sendModeAfter = 0;
    qint64 sendSetPointAt = 0;
    int m_setToMode = -1;
    double m_setToSetPoint = kNoSetPoint;
    double m_oldSetPoint = TRtcState::kMissingTemp;
    int m_activeButton = 0;
    QString m_heatCoolPicture;
    QString m_stateIconPicture;

    QWidget *ScrollBoxFix1 = nullptr;
    TkavroStylePanel *MainPanel = nullptr;
    QLabel *TitleLabel = nullptr;
    QWidget *CirclePanel = nullptr;
    QLabel *TempLabel1 = nullptr;
    QLabel *TempLabel2 = nullptr;
    QLabel *HeatCoolImage = nullptr;
    QWidget *ButtonsPanel = nullptr;
    std::array<TkavroRtcButton *, 6> m_buttons{};
    QLabel *StateIcon = nullptr;
    QWidget *FanPanel = nullptr;
    TkavroPlateButton *FanButton1 = nullptr;
    TkavroPlateButton *FanButton2 = nullptr;
    QLabel *FanLabel = nullptr;
    QTimer *ticktimer = nullptr;
};
