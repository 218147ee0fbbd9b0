#pragma once

#include "base_cell.h"
#include "style_panel.h"

#include <QImage>
#include <QLocale>
#include <QString>

#include <functional>
#include <optional>

class QComboBox;
class QIODevice;
class QLabel;
class QLineEdit;
class QSequentialAnimationGroup;
class QTimer;
class QVariantAnimation;

// A measured value (temperature, brightness, wind, pressure, humidity or any
// number) shown at the right of the row: factor × value + shift, with
// decimals and unit texts from the extra settings.
class TkavroFreeValueCell : public TkavroBaseCell
{
    Q_OBJECT
public:
    // Shown instead of a value that cannot be shown (not finite).
    static const QString kMissing; // "--"
    static constexpr int kMaxDecimals = 18;
    static constexpr int kSignificantDigits = 8;

    TkavroFreeValueCell(QWidget *AOwner, TkavroPageComponent *pc);

    // The value text of every value cell: the number rounded to 8
    // significant digits, in fixed notation with `decimals` digits after the
    // locale's decimal separator (scientific when the integer part needs
    // more than 8 digits), between the unit texts. Pure.
    static QString valueText(double value, int decimals, const QString &pre, const QString &units,
                             const QLocale &locale = QLocale());
    // A status or setting read as a number ("," or "." as separator); nullopt
    // for anything else, an infinity included.
    static std::optional<double> readNumber(const QString &text);

    void Setextra(const QString &e) override;
    void processStatusString(const QString &group, const QString &value,
                             const QString &ttype) override;
    void RefreshValues() override;
    void setValue(const QString &id, const QString &eis, const QString &value, int tag) override;

    const QString &preunits() const { return m_preunits; }
    const QString &units() const { return m_units; }
    double factor() const { return m_factor; }
    int decimals() const { return m_decimals; }
    double shift() const { return m_shift; }

private:
    void showValue();

    QString m_preunits;
    QString m_units;
    double m_factor = 1;
    int m_decimals = 2;
    double m_shift = 0;
    // The last value of the device that was a number (raw, before factor and shift).
    std::optional<float> m_value;
};

// A date and/or time sent by the device as seconds since 1970-01-01 00:00
// (taken as they are, without a time zone), shown in a fixed format and,
// with "tick", running on by itself from the last device value.
class TkavroClockCell : public TkavroBaseCell
{
    Q_OBJECT
public:
    static constexpr int kTickMs = 1000;

    TkavroClockCell(QWidget *AOwner, TkavroPageComponent *pc, bool prevHasShadowi);
    ~TkavroClockCell() override;

    void Setextra(const QString &e) override;
    void processStatusString(const QString &group, const QString &value,
                             const QString &ttype) override;
    void RefreshValues() override;
    void setValue(const QString &id, const QString &eis, const QString &value, int tag) override;

    // Rebuilds formatstring from the display flags.
    void setFormatString();
    QString getFormattedTime() const;
    // A clock without a caption still reads as one.
    QString accessibleValue() const override;
    // One second passed: the clock runs on.
    void onTick(QObject *Sender = nullptr);

    // The format of the flags: "dd-mm-yyyy" or "mm-dd-yyyy", five spaces,
    // "hh:nn" or "h:nn", ":ss", " ampm". Pure.
    static QString buildFormat(bool date, bool dateUS, bool time, bool h24, bool secs);
    // secs (since 1970, no time zone) in a format of "dd", "mm", "yyyy",
    // "hh", "h", "nn", "ss", "ampm" and literal characters; each ":" is the
    // locale's time separator, "ampm" its AM/PM text. Pure.
    static QString formatTime(qint64 secs, const QString &format, const QLocale &locale);
    // The locale's separator between hours and minutes (":" when it has none).
    static QString timeSeparator(const QLocale &locale);

    const QString &formatstring() const { return m_formatstring; }
    qint64 ival() const { return m_ival; }
    bool isTicking() const;

    bool DispSecs = true;
    bool Disp24h = true;
    bool DispDate = true;
    bool DispTime = true;
    bool DispDateUS = false;
    bool tick = true;

private:
    void showTime();

    QTimer *ticktimer = nullptr;
    qint64 m_ival = 0;
    QString m_formatstring;
};

// A one-line text on a panel: a text that fits stands still (at the left,
// or centred with centerIfFit); one wider than the panel glides left until
// its end shows and back, 5 seconds each way, for as long as it does not fit.
class TxFlexLabel : public TkavroStylePanel
{
    Q_OBJECT
public:
    static constexpr int kGlideMs = 5000;
    static constexpr int kStartX = 5;

    explicit TxFlexLabel(QWidget *AOwner);
    ~TxFlexLabel() override;

    void setText(const QString &s);
    const QString &text() const { return FTextx; }
    // Places the label for the panel's width: still, or gliding.
    void DoResize(QObject *Sender = nullptr);

    // The text does not fit and glides.
    bool isScrolling() const;
    // Where the glide turns (the label's x with its end at the panel's edge).
    double scrollStop() const { return m_stop; }
    double textWidth() const { return FTWidth; }

    QLabel *FLabelx = nullptr;
    bool centerIfFit = false;

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    double measure(const QString &s) const;

    QString FTextx;
    double saveWidth = -1;
    double saveTextWidth = -1;
    double FTWidth = 0;
    double m_stop = kStartX;
    QSequentialAnimationGroup *FAnimationx = nullptr;
    QVariantAnimation *m_away = nullptr;
    QVariantAnimation *m_back = nullptr;
};

// A text built from the description "desc" and the status value; a text
// too long for the row glides back and forth.
class TkavroFlexTextCell : public TkavroBaseCell
{
    Q_OBJECT
public:
    TkavroFlexTextCell(QWidget *AOwner, TkavroPageComponent *pc);

    // The text of a value: pure. "*comma*" and "*eqsign*" in the description
    // stand for "," and "="; with knx every "[x]" takes the value, else the
    // value follows the description ("0" means no information).
    static QString buildText(const QString &basetext, bool knxtext, const QString &value);

    void SetfgColor(quint32 c) override;
    void Setextra(const QString &e) override;
    void doLayout(QObject *Sender) override;
    void processStatusString(const QString &group, const QString &value,
                             const QString &ttype) override;
    void RefreshValues() override;
    void setValue(const QString &id, const QString &eis, const QString &value, int tag) override;

    void setText(const QString &svalue);
    const QString &curtext() const { return m_curtext; }
    TxFlexLabel *label() const { return FLabel; }

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void placeLabel();

    QString basetext;
    QString m_curtext;
    bool knxtext = false;
    // The last value given (the text is built again when "desc" changes).
    QString m_value;
    TxFlexLabel *FLabel = nullptr;
};

// What an edit cell of the scene editor changes: the entry's text
// (command entries), number or choice index, and its preview. The scene
// editor binds it to its list entry.
struct TkavroEditTarget
{
    bool iscommand = false;
    std::function<void(const QString &)> setSval;
    std::function<void(double)> setFval;
    std::function<void(int)> setIval;
    std::function<void()> preview;
};

// A text field or a choice list at the right of a row, for the scene
// editor's text, decimal, HVAC-mode and choice entries. No component.
class TkavroEditTextCell : public TkavroBaseCell
{
    Q_OBJECT
public:
    TkavroEditTextCell(QWidget *AOwner, bool iscsv);

    void doLayout(QObject *Sender) override;
    // Fills the choice list with the comma-separated options (empty ones
    // skipped) and selects curval, else the first.
    void setCSV(const QString &options, const QString &curval);
    void onSelectChange();
    void onEditChange();

    void setEditTarget(TkavroEditTarget target) { m_target = std::move(target); }
    QLineEdit *valueEdit() const { return m_valueEdit; }
    QComboBox *csvSelect() const { return m_csvSelect; }
    bool csv() const { return m_csv; }

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    QLineEdit *m_valueEdit = nullptr;
    QComboBox *m_csvSelect = nullptr;
    bool m_csv = false;
    bool m_filling = false;
    std::optional<TkavroEditTarget> m_target;
};

// A picture fetched through the device from the address given as the
// status value (an audio player's album cover).
class TkavroImageCell : public TkavroBaseCell, public IkavroImageSink
{
    Q_OBJECT
public:
    static constexpr int kMaxHeight = 400;
    static constexpr int kMinUrlLength = 8;

    // Asks the device to fetch the picture at url for sender; the answer
    // comes back through IkavroImageSink. The default goes to the
    // controller's album-cover request; tests install their own.
    using ImageFetch = std::function<void(const QString &url, QObject *sender)>;
    static void setImageFetch(ImageFetch fetch);

    TkavroImageCell(QWidget *AOwner, TkavroPageComponent *pc);

    // Ignores the text: the cell has no settings.
    void Setextra(const QString &e) override;
    void doLayout(QObject *Sender) override;
    void RefreshValues() override;
    void setValue(const QString &id, const QString &eis, const QString &value, int tag) override;
    void willHide() override {}
    void didShow() override {}

    // The fetched picture, from the stream (read from its start) or else
    // from the bytes; what cannot be read clears the picture.
    void parseImage(QIODevice *ms, const QByteArray &data);
    void imageLoaded(const QByteArray &data) override;

    const QString &url() const { return m_url; }
    const QImage &shownImage() const { return metaBitmap; }
    QWidget *imageView() const { return image; }

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    bool inDoLayout = false;
    QString m_url;
    QImage metaBitmap;
    double xy = 1;
    QWidget *image = nullptr;
};

namespace kavro {
// Installs the list-page cell classes of the value rows.
void registerValueCells();
} // namespace kavro
