#pragma once

#include "base_cell.h"
#include "text_util.h"

#include <QPointer>

class QLabel;
class QLineEdit;
class QTimer;
class TkavroPlateButton;
class TkavroTrackBar;
class TColorTempPopupForm;

// A dimmed light (0-100 %): a slider in the row, optionally plus/minus
// buttons with a number field, a tap that switches the light (through the
// level or a separate on/off group), and for tunable white a colour
// temperature set by a second slider or through the colour-temperature popup.
//
// While the user drags, at most one level per 500 ms goes to the device; a
// 250 ms timer sends the last unsent one. Statuses are ignored for 1 s (level)
// or 30 s (colour temperature) after the user's own last send, so that the
// slider does not jump back while the light is still ramping.
class TkavroDimmerCell : public TkavroBaseCell
{
    Q_OBJECT
public:
    static constexpr int kSendIntervalMs = 500;
    static constexpr int kTimerMs = 250;
    static constexpr int kStatusHoldMs = 1000;
    static constexpr int kStatusHoldCTMs = 30000;
    static constexpr int kSliderSetMs = 400;
    static const QString kEIS;    // "5.001"
    static const QString kBitEIS; // "1.001"

    TkavroDimmerCell(QWidget *AOwner, TkavroPageComponent *pc);
    ~TkavroDimmerCell() override;

    // The ids a dimmer of pc shows: its status group and, for tunable
    // white, the colour temperature's id.
    static QStringList statusIdsOf(const TkavroPageComponent *pc);
    QStringList statusIds() const override;

    void SelectCell(QObject *Sender) override;
    void Setextra(const QString &e) override;
    void processStatusString(const QString &group, const QString &value,
                             const QString &ttype) override;
    void RefreshValues() override;
    void setValue(const QString &id, const QString &eis, const QString &value, int tag) override;
    void SetfgColor(quint32 c) override;
    void setEnabledChanged(bool e) override;
    void updategrouping() override;

    // A slider moved: the row's own sliders or the popup's.
    void onSliderChange(QObject *Sender);
    void onSliderTimer();
    void onPlusButtonDown();
    void onPlusButtonUp();
    void onMinButtonDown();
    void onMinButtonUp();
    void onEditChange();
    // Sets the slider and the number field to the component's level
    // without sending.
    void sliderset();
    // The scene editor's colour temperature (Kelvin), shown without sending.
    void setCTEnabled(int ctv);
    // The scene entry takes a level the user set.
    void takeSceneLevel(int value);
    // A scene entry's range and level, shown without sending or previewing.
    void showSceneLevel(int min, int max, int value);
    void showCTpopup();
    void updateCTbol();

    // State, for the popup and for tests.
    TkavroTrackBar *slider() const { return m_slider; }
    TkavroTrackBar *sliderCT() const { return m_sliderCT; }
    QLineEdit *valueEdit() const { return valueedit; }
    TkavroPlateButton *plusButton() const { return m_plusButton; }
    TkavroPlateButton *minButton() const { return m_minButton; }
    QWidget *ctDot() const { return CTbol; }
    QLabel *percentLabel() const { return percentageLabel; }
    bool showsButtons() const { return m_showButtons; }
    bool hasColorTemperature() const { return hasColorTemp; }
    int ctVariant() const { return colorTempVariant; }
    int colorTemperature() const { return CTvalue; }
    kavro::TKelvinRange kelvinRange() const { return {CTminvalueK, CTmaxvalueK}; }
    kavro::TAlphaColor ctDotColor() const { return m_ctDotColor; }
    int buttonStep() const { return buttonstep; }

protected:
    void resizeEvent(QResizeEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    // Raises donotsend for the lifetime of the guard and puts back the
    // state it found, on every path.
    class NoSend;

    qint64 now() const;
    void sendLevel(int value);
    void sendColorTemperature(int kelvin);
    // Moves a slider without reacting to the change.
    void placeSlider(TkavroTrackBar *s, int value);
    void applyStatusLevel(double v);
    void applyStatusColorTemperature(double v);
    void layoutRow();
    void updateButtonImages(bool plusPressed, bool minPressed);
    void setSliderStyles();
    TColorTempPopupForm *ownPopup() const;
    int rowHeightFor() const;

    qint64 lastManualSend = 0; // kNeverMs until the user's first send
    qint64 lastManualSendCT = 0;
    double LastValueSend = -1;
    int LastValueSendCT = -1;
    QTimer *slidertimer = nullptr;
    bool sliderchangedmanual = false;
    bool sliderchangedmanualCT = false;
    bool onlyoff = false;
    bool noonoff = false;
    bool old_readonly = false;
    bool donotsend = false;
    QString bitgroup;
    int prevvalue = 0;
    bool TextTop = false;
    bool TextBottom = false;
    Qt::Alignment m_textAlign = Qt::AlignLeft;
    bool firsttime = true;
    QWidget *m_box = nullptr; // the row's controls: slider or buttons and field
    TkavroPlateButton *m_plusButton = nullptr;
    TkavroPlateButton *m_minButton = nullptr;
    QLineEdit *valueedit = nullptr;
    QLabel *percentageLabel = nullptr;
    int buttonstep = 10;
    QTimer *delayedtask = nullptr;
    QWidget *CTbol = nullptr;
    kavro::TAlphaColor m_ctDotColor = 0;
    double sliderScale = 1.0;
    bool immediatereturn = false;
    bool hasColorTemp = false;
    int colorTempVariant = 1;
    quint64 colorTempID = 0;
    int CTvalue = 3500;
    int CTminvalueK = 2000;
    int CTmaxvalueK = 6500;
    bool extended = false;
    bool onlyext = false;
    bool m_showButtons = false;
    QString m_iconKey;
    TkavroTrackBar *m_slider = nullptr;
    TkavroTrackBar *m_sliderCT = nullptr;
    quint32 m_fg = 0;
};
