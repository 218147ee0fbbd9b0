#pragma once

#include "base_cell.h"
#include "rtc_status.h"

#include <QString>
#include <QWidget>

#include <array>

class QLabel;
class QTimer;
class TkavroPlateButton;

// A button of the thermostat controls: a background picture ("KnL0", ...)
// or a rounded plate, with a picture on it, optionally tinted. A press and
// a release inside it make a click.
class TkavroRtcButton : public QWidget
{
    Q_OBJECT
public:
    explicit TkavroRtcButton(QWidget *parent = nullptr);

    // Background picture by name; empty: none.
    void setBackground(const QString &name);
    // Plate colour (32-bit ARGB, 0: none) and its corner radius.
    void setPlate(quint32 argb, double radius);
    // Picture by name; tint 0 keeps the picture's own colours.
    void setPicture(const QString &name, quint32 tint = 0);
    void setPictureMargin(int m);

    const QString &backgroundName() const { return m_background; }
    const QString &pictureName() const { return m_picture; }
    quint32 pictureTint() const { return m_tint; }
    quint32 plateColor() const { return m_plate; }

signals:
    void clicked();

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    QString m_background;
    QString m_picture;
    quint32 m_tint = 0;
    quint32 m_plate = 0;
    double m_radius = 0;
    int m_margin = 4;
    bool m_down = false;
};

// The settings of a thermostat in its component's extra text.
struct TRtcSettings
{
    bool showOnOffIcon = false;
    bool showEcoIcon = false;
    int showEcoType = 1; // 2: the eco pictures of the second kind
    bool showFanIcon = false;
    bool showAwayIcon = false;
    bool showBPIcon = false;
    bool showCurrentTemp = false;
    int fanRangeMin = 0;
    int fanRangeMax = 5;
    bool fanSupportAuto = true;
    bool canManualHeatCoolChange = false;
    double stepSize = 0.5;
    bool showUnit = true;
    bool manualCF = false;
    bool heatfan = false;
    bool coolfan = false;
    bool fahrenheit = false;
    bool showTempCA = false;
    bool showTempSA = false;
    bool showHeatCoolState = true;
    bool showMode = true;
    bool HVACcontrol = false;
    std::array<bool, 6> showHVACB{};
    kavro::TRtcRange range; // the dial's range

    static TRtcSettings read(const QString &extra);
    // " °C" / " °F" for the rows, empty without a unit.
    QString rowUnit() const;
    // "°C" / "°F" for the popup, "°" without a unit.
    QString popupUnit() const;
    // The fan is shown in the given heating/cooling state.
    bool fanApplies(int heatCoolState) const;
};

namespace kavro {
// The command group of thermostat rtcid with one command suffix
// (",4,1,0.0"): "rtc3,4,1,0.0".
QString rtcCommandGroup(int rtcid, const QString &suffix);
// The suffix of mode button 1-6 (HVAC buttons or the ordinary mode
// buttons); empty for none.
QString rtcModeSuffix(int button, bool hvac);
// The special-state icon of the classic row.
QString rtcRowIcon(int iconState, int ecoType);
// The special-state icon of the popup and the small row.
QString rtcDesignIcon(int iconState, int ecoType);
// Mode button i (1-6) of the row (design false) or the popup: shown or not,
// and its picture.
struct TRtcModeButton
{
    bool show = false;
    QString picture;
};
TRtcModeButton rtcModeButton(const TRtcSettings &set, int i, bool design);
// The mode button a state makes active: 1 off, 2 eco, 3 comfort, 4 away,
// 5 "BP"; 0 for none.
int rtcActiveModeButton(int iconState);
// The HVAC button (1-6) of an HVAC control mode; 0 for none.
int rtcHvacButton(int hvacMode);
// The HVAC control mode of HVAC button 1-6.
int rtcHvacModeOfButton(int button);
// The thermostat number a component's value holds (0 when not a number).
int rtcNumber(const TkavroPageComponent *pc);
// The status id of a thermostat row: "rtc" and the number; empty without one.
QString rtcStatusId(const TkavroPageComponent *pc);
// The current temperature and the set point as the rows show them.
QString rtcTempsText(const TRtcState &s, bool withCurrent, bool withSetPoint, const QString &unit);
// Registers the room temperature control cells with the list pages.
void registerRtcCells();
} // namespace kavro

// The classic row of a thermostat: the name, the set point with minus and
// plus, the current temperature, a fan line and a row of mode buttons.
// Every command goes out at once and is followed by two value refreshes.
class TkavroRTCCell : public TkavroBaseCell
{
    Q_OBJECT
public:
    static constexpr int kTickMs = 250;
    static constexpr int kFanPanelMs = 10000;
    static constexpr int kRefreshMs1 = 200;
    static constexpr int kRefreshMs2 = 700;
    static constexpr quint32 kDimTint = 0xCC4D4D4D;

    TkavroRTCCell(QWidget *AOwner, TkavroPageComponent *pc);
    ~TkavroRTCCell() override;

    static QStringList statusIdsOf(const TkavroPageComponent *pc);
    QStringList statusIds() const override;

    void SetfgColor(quint32 c) override;
    void Setextra(const QString &e) override;
    void doLayout(QObject *Sender) override;
    void processStatusString(const QString &group, const QString &value,
                             const QString &ttype) override;
    void RefreshValues() override;
    void setValue(const QString &id, const QString &eis, const QString &value, int tag) override;
    void setEnabledChanged(bool e) override;

    // Applies decoded status text.
    void setRTCstatus(const QString &s);
    void UpdateRTC();
    void ButtonClick(QObject *Sender);
    void Tick();

    int rtcid = 0;
    const TRtcState &status() const { return m_state; }
    const TRtcSettings &settings() const { return m_set; }
    bool fanPanelOpen() const { return showfanpanel; }
    bool fanLineShown() const { return showcurfan; }
    QLabel *nameLabel() const { return topLabel; }
    QLabel *valueLabel() const { return valLabel; }
    QLabel *fanSpeedLabel() const { return valLabel2; }
    QWidget *fanLine() const { return m_fanLine; }
    TkavroPlateButton *minusButton() const { return minButton; }
    TkavroPlateButton *plusButtonWidget() const { return plusButton; }
    // Mode button 1-6.
    TkavroRtcButton *modeButton(int i) const;
    QWidget *modeButtonsPanel() const { return buttonsPanel; }
    QLabel *stateIcon() const { return mainImage; }
    const QString &stateIconName() const { return m_mainImageName; }

protected:
    void resizeEvent(QResizeEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void send(const QString &suffix);
    void layoutRTC();
    void setPicture(QLabel *label, const QString &name, quint32 tint, QSize size);
    int rowHeightFor() const;

    qint64 lastManualSend = 0;
    TkavroPlateButton *minButton = nullptr;
    TkavroPlateButton *plusButton = nullptr;
    QLabel *valLabel2 = nullptr;
    QLabel *topLabel = nullptr;
    QLabel *valLabel = nullptr;
    TRtcSettings m_set;
    TRtcState m_state;
    bool showfanpanel = false;
    bool showcurfan = false;
    QWidget *buttonsPanel = nullptr;
    std::array<TkavroRtcButton *, 6> m_buttons{};
    QLabel *mainImage = nullptr;
    QString m_mainImageName;
    QWidget *m_fanLine = nullptr;
    QLabel *fanImage1 = nullptr;
    QTimer *ticktimer = nullptr;
};

// The row of a thermostat in design one: the set point, optionally the
// current temperature above it, and the state icon; a tap opens the popup.
class TkavroRTCSmallCell : public TkavroBaseCell
{
    Q_OBJECT
public:
    TkavroRTCSmallCell(QWidget *AOwner, TkavroPageComponent *pc);
    // Closes the popup when it is this row's.
    ~TkavroRTCSmallCell() override;

    static QStringList statusIdsOf(const TkavroPageComponent *pc);
    QStringList statusIds() const override;

    void SelectCell(QObject *Sender) override;
    void Setextra(const QString &e) override;
    void doLayout(QObject *Sender) override;
    void processStatusString(const QString &group, const QString &value,
                             const QString &ttype) override;
    void RefreshValues() override;
    void setValue(const QString &id, const QString &eis, const QString &value, int tag) override;

    void setRTCstatus(const QString &s);
    void UpdateRTC();
    void Tick() {}

    int rtcid = 0;
    const TRtcState &status() const { return m_state; }
    const TRtcSettings &settings() const { return m_set; }
    QLabel *valueLabel() const { return valLabel; }
    QLabel *currentLabel() const { return valLabel2; }
    QLabel *stateIcon() const { return mainImage; }
    const QString &stateIconName() const { return m_mainImageName; }

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void layoutRTC();

    QLabel *valLabel2 = nullptr;
    QLabel *valLabel = nullptr;
    QWidget *m_box = nullptr;
    TRtcSettings m_set;
    TRtcState m_state;
    QLabel *mainImage = nullptr;
    QString m_mainImageName;
    QTimer *ticktimer = nullptr;
};
