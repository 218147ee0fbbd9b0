#pragma once

#include "base_cell.h"

#include <optional>

class QLabel;
class TkavroPlateButton;

// A number with minus and plus buttons that step it within limits and send
// it ("freecontrol"; "tempcontrol" with temperature defaults), optionally
// with a second, read-only value ("ct", e.g. the room temperature) and a
// set-point shift mode ("shiftsend"/"shiftread").
//
// Limits and step are in shown units (factor × value + shift). A press first
// brings a value outside the limits back inside, then steps; what is sent
// never leaves [minval, maxval]. Presses in one direction send at most as
// many commands as steps fit between the limits. For 1 s after a press the
// device's status of the controlled value is ignored, so that the shown
// value does not jump back while the device catches up.
class TkavroFreeControlCell : public TkavroBaseCell
{
    Q_OBJECT
public:
    static constexpr int kStatusHoldMs = 1000;
    static constexpr double kDefaultStep = 1;
    // What a step that is no positive number becomes.
    static constexpr double kFallbackStep = 0.5;
    static const QString kShiftCounterEIS; // "6.010"
    // The list page's settings of a "tempcontrol" row.
    static constexpr const char *kTempControlDefaults =
        "units=*s;*g;C,factor=1,shift=0,decimals=2,sendEIS=9.001";

    TkavroFreeControlCell(QWidget *AOwner, TkavroPageComponent *pc);

    // The ids a control of pc shows: its status group, "ct" and "shiftread".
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

    void UpdateValueText();
    void PlusClick();
    void MinClick();
    void onPlusButtonDown();
    void onPlusButtonUp();
    void onMinButtonDown();
    void onMinButtonUp();

    // The sent text of a value: the shortest decimal that reads back as the
    // same single-precision number ("21.5", "20.1").
    static QString sendText(float v);

    QLabel *topLabel() const { return m_topLabel; }
    // Classic: the value line; design one: the second value at the top right.
    QLabel *valLabel() const { return m_valLabel; }
    // Design one: the controlled value between the buttons.
    QLabel *valLabel2() const { return m_valLabel2; }
    TkavroPlateButton *minButton() const { return m_minButton; }
    TkavroPlateButton *plusButton() const { return m_plusButton; }

    // Settings and state, for tests.
    double minval() const { return m_minval; }
    double maxval() const { return m_maxval; }
    double step() const { return m_step; }
    double factor() const { return m_factor; }
    double shiftValue() const { return shiftval; }
    float value() const { return val; }
    std::optional<float> secondValue() const { return ctval; }
    const QString &sendEIS() const { return m_sendEIS; }
    const QString &shiftEIS() const { return shiftValueEIS; }
    double shiftStep() const { return shiftValueStep; }
    // The most commands one run of presses in one direction sends.
    int pressCap() const;

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void press(int direction);
    bool hasSecondValue() const;
    // The shown text of the controlled value; "--" when it is outside the limits.
    QString setPointText() const;
    QString secondValueText() const;
    void layoutControls();
    void updateButtonImages();

    qint64 lastManualSend = 0; // kNeverMs until the first press
    QString m_preunits;
    QString m_units;
    double m_factor = 1;
    int m_decimals = 2;
    double m_shift = 0;
    double m_minval = -100;
    double m_maxval = 100;
    double m_step = kDefaultStep;
    QString CTgroup;
    QString shiftReadGroup;
    QString shiftGroup;
    QString m_sendEIS = QStringLiteral("5.001");
    double shiftval = 0;
    float val = 0;
    // The second value; none until the device or the cache has one.
    std::optional<float> ctval;
    double shiftValueStep = 1;
    QString shiftValueEIS = QStringLiteral("6.010");
    // The current run of presses: its direction and the commands it sent.
    int m_runDirection = 0;
    int m_runSends = 0;
    quint32 m_fg = 0;
    bool m_inLayout = false;

    QLabel *m_topLabel = nullptr;
    QLabel *m_valLabel = nullptr;
    QLabel *m_valLabel2 = nullptr;
    TkavroPlateButton *m_minButton = nullptr;
    TkavroPlateButton *m_plusButton = nullptr;
};
