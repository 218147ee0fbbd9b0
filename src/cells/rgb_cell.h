#pragma once

#include "base_cell.h"

#include <optional>

class QTimer;
class TkavroColorShape;

// A colour light driven through three channels, red, green and blue, each a
// value 0-255 sent with the type "5.010". The row shows the colour at its
// right end (a dot in the classic look, a rounded square in design one); a
// tap opens the shared colour popup. The component's integer slots hold the
// channels (I1 red, I2 green, I3 blue).
//
// Sends are rate-limited while the user is picking: at most one triple per
// 500 ms, a 250 ms timer sends the last colour not yet sent, and the device's
// values for the colour are ignored for 1 s after the user's own last send.
class TkavroRGBCell : public TkavroBaseCell
{
    Q_OBJECT
public:
    static constexpr int kTimerMs = 250;
    static constexpr qint64 kSendGapMs = 500;
    static constexpr qint64 kStatusHoldMs = 1000;
    static inline const QString kEIS = QStringLiteral("5.010");

    TkavroRGBCell(QWidget *AOwner, TkavroPageComponent *pc);
    ~TkavroRGBCell() override;

    void Setextra(const QString &e) override;
    void SelectCell(QObject *Sender) override;
    void processStatusString(const QString &group, const QString &value,
                             const QString &ttype) override;
    void setValue(const QString &id, const QString &eis, const QString &value, int tag) override;
    void RefreshValues() override;
    QStringList statusIds() const override;
    // The ids a colour cell of pc shows: those of a plain cell and the
    // channels' status groups ("RSt", "GSt", "BSt" of its extra text).
    static QStringList statusIdsOf(const TkavroPageComponent *pc);

    // The popup's pick callback: shows the colour and sends it (rate-limited).
    void onColorChange(quint32 C);
    // The trailing send, every 250 ms.
    void onColorTimer(QObject *Sender);
    // Shows a colour without sending it.
    void setToColor(quint32 C);

    // The colour shown (32-bit ARGB).
    quint32 color() const;
    TkavroColorShape *colorC() const { return m_colorC; }
    TkavroColorShape *colorR() const { return m_colorR; }
    // Popup mode to open with: 2 wheel, 3 sliders, 4 saturation and brightness.
    int popupExt() const { return ext; }
    // The popup's mode for that: 1 wheel, 2 sliders, 3 saturation and brightness.
    int popupSelectType() const;
    const QString &statusGroup(int channel) const;
    const QString &sendGroup(int channel) const;
    QTimer *colorTimer() const { return colortimer; }

protected:
    // A colour the user picked, as red, green and blue; a scene entry's cell
    // writes it into the entry.
    virtual void colorPicked(int r, int g, int b);

private:
    void showColor(quint32 c);
    void sendColor();
    // A channel's value from the device (0 red, 1 green, 2 blue); false when
    // the value is no integer.
    bool takeChannel(int ch, const QString &value);
    void setChannelSlot(int ch, int v);

    qint64 lastManualSend = 0;
    std::optional<quint32> LastValueSend;
    QTimer *colortimer = nullptr;
    bool colorchangedmanual = false;
    bool donotsend = false;
    QString RSt, GSt, BSt;
    QString RSe, GSe, BSe;
    TkavroColorShape *m_colorC = nullptr;
    TkavroColorShape *m_colorR = nullptr;
    int ext = 2;
    QString m_iconKey;
};
