/*
 * Implements the value-showing rows of the list pages and registers them under their class names.
 * Data reaches a cell through processStatusString or RefreshValues and then setValue, which parses
 * the text, stores it and redraws the right-hand label or view. Setextra reads keyed settings from
 * the extra string, and most keys change a setting only when present. TxFlexLabel lets a text
 * wider than its row glide back and forth. The edit cell passes each user change to its target's
 * callbacks. registerValueCells builds factories that create a cell, set its caption and apply its
 * extra.
 */
#include "value_cells.h"

#include "cell_actions.h"
#include "design.h"
#include "free_control_cell.h"
#include "languages.h"
#include "list_page.h"
#include "page_component.h"
#include "status_cache.h"
#include "text_util.h"

#include <QComboBox>
#include <QDateTime>
#include <QEasingCurve>
#include <QFontMetricsF>
#include <QIODevice>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QSequentialAnimationGroup>
#include <QTimeZone>
#include <QTimer>
#include <QVariantAnimation>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>

// Shown in place of a value that is infinite or not a number.
const QString TkavroFreeValueCell::kMissing = QStringLiteral("--");

namespace {

// The decimal digits of a number: value = 0.d1d2d3... × 10^(exp + 1).
struct TDecimalDigits
{
    // ASCII digits only, with no point or sign; callers add the sign.
    QByteArray digits;
    int exp = 0;
};

// 17 significant digits of |v| (enough to tell every double apart).
TDecimalDigits decimalDigits(double v)
{
    char buf[64];
    // Scientific with 16 digits after the point gives one leading digit plus 16; e.g. 1234.5
    // becomes 1.2345000000000000e+03, so digits 12345000000000000 and exp 3, i.e. 0.12345 × 10^4.
    const auto res =
        std::to_chars(buf, buf + sizeof buf, std::fabs(v), std::chars_format::scientific, 16);
    const QByteArray text(buf, int(res.ptr - buf)); // "d.dddddddddddddddde+XX"
    TDecimalDigits d;
    const qsizetype e = text.indexOf('e');
    // The point at index 1 is dropped by joining the first character with everything up to the e.
    d.digits = text.left(1) + text.mid(2, e - 2);
    d.exp = text.mid(e + 1).toInt();
    return d;
}

// Keeps k significant digits, rounding half away from zero; a carry moves
// the exponent. k < 0 leaves nothing (zero); k == 0 keeps the one unit
// above the first digit when that digit rounds up.
TDecimalDigits roundDigits(TDecimalDigits d, int k)
{
    if (k < 0)
        return {QByteArray("0"), 0};
    if (k == 0) {
        // Only the first digit decides here: 0.006 to two decimals arrives with k = 0 and first
        // digit 6, giving digit 1 one place higher, i.e. 0.01.
        if (d.digits.at(0) >= '5')
            return {QByteArray("1"), d.exp + 1};
        return {QByteArray("0"), 0};
    }
    // Asking for at least as many digits as are stored changes nothing.
    if (k >= d.digits.size())
        return d;
    const bool up = d.digits.at(k) >= '5';
    QByteArray kept = d.digits.left(k);
    if (up) {
        // Carry: trailing nines become zeros until a digit below 9 takes the increment.
        int i = k - 1;
        while (i >= 0 && kept.at(i) == '9') {
            kept[i] = '0';
            --i;
        }
        if (i >= 0) {
            kept[i] = char(kept.at(i) + 1);
        } else {
            // All kept digits were nines, so the result is 1 and zeros, one digit too long; a zero
            // is dropped and the exponent grows. 999.6 kept to 3 digits gives digits 100 with exp
            // 3, i.e. 1000.
            kept.prepend('1');
            kept.chop(1);
            ++d.exp;
        }
    }
    d.digits = kept;
    return d;
}

bool allZero(const QByteArray &digits)
{
    return std::all_of(digits.cbegin(), digits.cend(), [](char c) { return c == '0'; });
}

QString numberText(double value, int decimals, const QLocale &locale)
{
    const QString point = locale.decimalPoint();
    // Zero needs no digit work and prints with exactly the requested decimals, e.g. 0.00 for two.
    if (value == 0) {
        QString s = QStringLiteral("0");
        if (decimals > 0)
            s += point + QString(decimals, QLatin1Char('0'));
        return s;
    }
    const int precision = TkavroFreeValueCell::kSignificantDigits;
    TDecimalDigits d = decimalDigits(value);
    // k counts the digits up to the requested decimal place, capped at kSignificantDigits: 1234.5
    // with one decimal has exp 3, so k = 3 + 1 + 1 = 5 when the cap allows.
    d = roundDigits(d, std::min(precision, d.exp + 1 + decimals));
    // A negative value that rounds to zero prints without a minus sign, so −0.004 at two decimals
    // gives 0.00.
    const bool negative = value < 0 && !allZero(d.digits);
    const QString sign = negative ? QStringLiteral("-") : QString();
    // More integer digits than the precision cannot be shown in plain form; the mantissa is d.ddd
    // and the printed exponent is d.exp, so digits 12345 with exp 9 give 1.2345E9.
    if (d.exp + 1 > precision) {
        // Scientific: up to 8 significant digits, no trailing zeros.
        QByteArray m = d.digits;
        while (m.size() > 1 && m.endsWith('0'))
            m.chop(1);
        QString s = sign + QLatin1Char(m.at(0));
        if (m.size() > 1)
            s += point + QString::fromLatin1(m.mid(1));
        return s + QLatin1Char('E') + QString::number(d.exp);
    }
    if (allZero(d.digits))
        return numberText(0, decimals, locale);
    const int intDigits = d.exp + 1;
    QString intPart;
    QString frac;
    const QString digits = QString::fromLatin1(d.digits);
    // A value below 1 takes its leading zeros from the exponent: digits 1 with exp −2 give
    // intDigits −1 and frac 01, so 0.01.
    if (intDigits <= 0) {
        intPart = QStringLiteral("0");
        frac = QString(-intDigits, QLatin1Char('0')) + digits;
    } else {
        intPart = digits.left(intDigits);
        if (intPart.size() < intDigits)
            intPart += QString(intDigits - intPart.size(), QLatin1Char('0'));
        frac = digits.mid(intDigits);
    }
    // The fraction ends with exactly decimals places, padded with zeros or cut to length.
    if (frac.size() < decimals)
        frac += QString(decimals - frac.size(), QLatin1Char('0'));
    frac.truncate(decimals);
    return sign + intPart + (decimals > 0 ? point + frac : QString());
}

// A whole number of seconds; nullopt for anything else.
std::optional<qint64> readSeconds(const QString &text)
{
    bool ok = false;
    // Base 10 after trimming; a fraction such as 12.5 or an empty text fails.
    const qint64 v = text.trimmed().toLongLong(&ok, 10);
    if (!ok)
        return std::nullopt;
    return v;
}

QString twoDigits(int v)
{
    // Zero-padded to two places: 7 gives 07.
    return QStringLiteral("%1").arg(v, 2, 10, QLatin1Char('0'));
}

bool designTypeOne()
{
    return kavro::TkavroDesign::instance().designType() == kavro::kDesignOne;
}

// The picture of the image cell, fitted into its box with its proportions.
class TkavroImageView : public QWidget
{
public:
    explicit TkavroImageView(QWidget *parent) : QWidget(parent)
    {
        // Mouse events pass through the picture to the cell.
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }
    void setImage(const QImage &img)
    {
        m_image = img;
        update();
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        if (m_image.isNull() || width() <= 0 || height() <= 0)
            return;
        QPainter p(this);
        p.setRenderHint(QPainter::SmoothPixmapTransform);
        // Scaled to fit with its proportions kept and centred: a 200×100 image in a 150×150 view
        // is drawn 150×75 at y 37.
        const QSize s = m_image.size().scaled(size(), Qt::KeepAspectRatio);
        const QRect target(QPoint((width() - s.width()) / 2, (height() - s.height()) / 2), s);
        p.drawImage(target, m_image);
    }

private:
    QImage m_image;
};

TkavroImageCell::ImageFetch &imageFetch()
{
    // One fetch hook shared by all image cells, created on first use; while it is empty, setValue
    // uses the default loader.
    static TkavroImageCell::ImageFetch fetch;
    return fetch;
}

} // namespace

// ---------------------------------------------------------------------------
// TkavroFreeValueCell

TkavroFreeValueCell::TkavroFreeValueCell(QWidget *AOwner, TkavroPageComponent *pc)
    : TkavroBaseCell(AOwner, pc)
{}

QString TkavroFreeValueCell::valueText(double value, int decimals, const QString &pre,
                                       const QString &units, const QLocale &locale)
{
    // Infinite and NaN values print as kMissing; decimals outside 0..kMaxDecimals are clamped.
    if (!std::isfinite(value))
        return kMissing;
    decimals = std::clamp(decimals, 0, kMaxDecimals);
    return pre + numberText(value, decimals, locale) + units;
}

std::optional<double> TkavroFreeValueCell::readNumber(const QString &text)
{
    QString t = text.trimmed();
    if (t.isEmpty())
        return std::nullopt;
    t.replace(QLatin1Char(','), QLatin1Char('.'));
    bool ok = false;
    const double v = t.toDouble(&ok);
    // Texts that parse to infinity or NaN count as no number.
    if (!ok || !std::isfinite(v))
        return std::nullopt;
    return v;
}

void TkavroFreeValueCell::Setextra(const QString &e)
{
    TkavroBaseCell::Setextra(e);
    // Each key changes its setting only when present, so a later call with fewer keys keeps the
    // earlier settings.
    bool found = false;
    QString v = kavro::lookupExtra(e, QStringLiteral("units"), &found);
    if (found)
        m_units = decodeUnitText(v);
    v = kavro::lookupExtra(e, QStringLiteral("preunits"), &found);
    if (found)
        m_preunits = decodeUnitText(v);
    v = kavro::lookupExtra(e, QStringLiteral("factor"), &found);
    if (found) {
        // A factor that is no number is no factor at all.
        m_factor = readNumber(v).value_or(1);
    }
    v = kavro::lookupExtra(e, QStringLiteral("shift"), &found);
    if (found)
        m_shift = kavro::strToFloatDef(v, 0);
    v = kavro::lookupExtra(e, QStringLiteral("decimals"), &found);
    if (found) {
        // A decimals value that is not a whole number is ignored; one out of range is clamped.
        bool ok = false;
        const int d = v.trimmed().toInt(&ok);
        if (ok)
            m_decimals = std::clamp(d, 0, kMaxDecimals);
    }
    // Redraws the stored value with the new settings; before any value has arrived it does
    // nothing.
    showValue();
}

void TkavroFreeValueCell::showValue()
{
    if (!m_value)
        return;
    // Computed in float: a factor of 0.1 and a shift of 0 turn 215 into 21.5, printed with one
    // decimal between the pre-units and units.
    const float shown = float(m_factor) * *m_value + float(m_shift);
    // A value the settings blow up past the float range keeps the last text.
    if (!std::isfinite(shown))
        return;
    const QString text = valueText(shown, m_decimals, m_preunits, m_units);
    // An unchanged text skips setText and the relayout.
    if (rightLabel()->text() == text)
        return;
    rightLabel()->setText(text);
    doLayout(this);
}

void TkavroFreeValueCell::processStatusString(const QString &group, const QString &value,
                                              const QString &ttype)
{
    TkavroBaseCell::processStatusString(group, value, ttype);
    // Also while the row is off screen: it shows the device's value when it appears.
    setValue(group, QString(), value, 0);
}

void TkavroFreeValueCell::RefreshValues()
{
    TkavroBaseCell::RefreshValues();
    if (TkavroPageComponent *c = pagecomponent())
        kavro::cellActions().getValueForGroup(c->statusgroup(), this, 0);
}

void TkavroFreeValueCell::setValue(const QString &id, const QString &, const QString &value, int)
{
    TkavroPageComponent *c = pagecomponent();
    // Empty texts and other groups are ignored, as is any call while the cell has no page
    // component.
    if (!c || value.isEmpty() || id != c->statusgroup())
        return;
    const std::optional<double> v = readNumber(value);
    if (!v)
        return; // not a number: the last value stays
    // A double beyond the float range becomes infinite here and is rejected like text that is no
    // number.
    const float f = float(*v);
    if (!std::isfinite(f))
        return;
    m_value = f;
    // The component keeps the raw device value, before factor and shift.
    c->setCurrentFValue(f);
    showValue();
}

// ---------------------------------------------------------------------------
// TkavroClockCell

TkavroClockCell::TkavroClockCell(QWidget *AOwner, TkavroPageComponent *pc, bool prevHasShadowi)
    : TkavroBaseCell(AOwner, pc)
{
    // Setextra reads this to shorten the row below a shadowed one.
    prevHasShadow = prevHasShadowi;
    setFormatString();
}

TkavroClockCell::~TkavroClockCell() = default;

bool TkavroClockCell::isTicking() const
{
    return ticktimer && ticktimer->isActive();
}

void TkavroClockCell::Setextra(const QString &e)
{
    TkavroBaseCell::Setextra(e);
    // Only a present key changes its flag: 1 turns it on, any other text turns it off.
    const auto flag = [&](const char *key, bool &target) {
        bool found = false;
        const QString v = kavro::lookupExtra(e, QLatin1String(key), &found);
        if (found)
            target = v.trimmed() == QLatin1String("1");
    };
    flag("secs", DispSecs);
    flag("24h", Disp24h);
    flag("date", DispDate);
    flag("time", DispTime);
    flag("US", DispDateUS);
    flag("tick", tick);
    // Unlike the flags, halfheight is read on every call, so leaving it out restores the full
    // height.
    const bool half =
        kavro::lookupExtra(e, QStringLiteral("halfheight")).trimmed() == QLatin1String("1");
    if (DesignOne()) {
        // Design one scales the height and rounds to nearest: at SF 1.5 a full row is int(120.5) =
        // 120, less the rounded shadow height when the row above has a shadow.
        int h = int((half ? 40 : 80) * SF() + 0.5);
        if (prevHasShadow)
            h -= int(kDesignShadow * SF() + 0.5);
        setRowHeight(h);
    } else {
        setRowHeight(half ? 25 : 50);
    }
    setFormatString();
    showTime();
    // Turning tick off deletes the timer and clears the pointer so setValue makes a new one if
    // tick returns.
    if (!tick && ticktimer) {
        ticktimer->stop();
        ticktimer->deleteLater();
        ticktimer = nullptr;
    }
}

QString TkavroClockCell::buildFormat(bool date, bool dateUS, bool time, bool h24, bool secs)
{
    QString f;
    // In these codes mm is the month and nn the minute; date, time, 24h and seconds give
    // dd-mm-yyyy     hh:nn:ss, while time alone in 12-hour form without seconds gives h:nn ampm.
    if (date)
        f = dateUS ? QStringLiteral("mm-dd-yyyy") : QStringLiteral("dd-mm-yyyy");
    if (time) {
        if (date)
            f += QStringLiteral("     ");
        f += h24 ? QStringLiteral("hh:") : QStringLiteral("h:");
        f += QStringLiteral("nn");
        if (secs)
            f += QStringLiteral(":ss");
        if (!h24)
            f += QStringLiteral(" ampm");
    }
    return f;
}

void TkavroClockCell::setFormatString()
{
    m_formatstring = buildFormat(DispDate, DispDateUS, DispTime, Disp24h, DispSecs);
}

QString TkavroClockCell::timeSeparator(const QLocale &locale)
{
    // Takes the characters after the hour field of the locale's short time format: HH:mm gives :,
    // H.mm gives .; a format with nothing there falls back to :.
    const QString f = locale.timeFormat(QLocale::ShortFormat);
    qsizetype i = 0;
    while (i < f.size() && f.at(i) != QLatin1Char('h') && f.at(i) != QLatin1Char('H'))
        ++i;
    while (i < f.size() && (f.at(i) == QLatin1Char('h') || f.at(i) == QLatin1Char('H')))
        ++i;
    QString sep;
    // Collection stops at the next letter or a quote, and trimming drops spaces around the
    // separator.
    while (i < f.size() && !f.at(i).isLetter() && f.at(i) != QLatin1Char('\''))
        sep += f.at(i++);
    sep = sep.trimmed();
    return sep.isEmpty() ? QStringLiteral(":") : sep;
}

QString TkavroClockCell::formatTime(qint64 secs, const QString &format, const QLocale &locale)
{
    if (format.isEmpty())
        return {};
    // The seconds are read as UTC, so they are shown as given with no local offset: 3661 with
    // hh:nn:ss gives 01:01:01.
    const QDateTime dt = QDateTime::fromSecsSinceEpoch(secs, QTimeZone::utc());
    if (!dt.isValid())
        return {};
    const QDate date = dt.date();
    const QTime time = dt.time();
    const bool twelve = format.contains(QLatin1String("ampm"));
    // 12-hour form maps hour 0 to 12 and hour 13 to 1.
    const int hour12 = time.hour() % 12 == 0 ? 12 : time.hour() % 12;
    const int hour = twelve ? hour12 : time.hour();
    const QString sep = timeSeparator(locale);
    QString out;
    qsizetype i = 0;
    const auto at = [&](const char *code) {
        return format.mid(i, qsizetype(qstrlen(code))) == QLatin1String(code);
    };
    while (i < format.size()) {
        // Longer codes are tried first: ampm before its inner mm, and hh before h, so hh is not
        // read as two single hours.
        if (at("ampm")) {
            out += time.hour() < 12 ? locale.amText() : locale.pmText();
            i += 4;
        } else if (at("yyyy")) {
            const int y = date.year();
            // Years print with at least four digits, the minus sign going before the padding.
            out += (y < 0 ? QStringLiteral("-") : QString()) +
                   QStringLiteral("%1").arg(std::abs(y), 4, 10, QLatin1Char('0'));
            i += 4;
        } else if (at("dd")) {
            out += twoDigits(date.day());
            i += 2;
        } else if (at("mm")) {
            out += twoDigits(date.month());
            i += 2;
        } else if (at("hh")) {
            out += twoDigits(hour);
            i += 2;
        } else if (at("h")) {
            out += QString::number(hour);
            i += 1;
        } else if (at("nn")) {
            out += twoDigits(time.minute());
            i += 2;
        } else if (at("ss")) {
            out += twoDigits(time.second());
            i += 2;
        } else if (format.at(i) == QLatin1Char(':')) {
            out += sep;
            i += 1;
        } else {
            out += format.at(i);
            i += 1;
        }
    }
    return out;
}

QString TkavroClockCell::getFormattedTime() const
{
    return formatTime(m_ival, m_formatstring, QLocale());
}

QString TkavroClockCell::accessibleValue() const
{
    // A value from the base cell wins; the formatted time is the fallback, its run of spaces
    // collapsed.
    QString shown = TkavroBaseCell::accessibleValue();
    if (shown.isEmpty())
        shown = getFormattedTime().simplified();
    // Without a caption the value is prefixed with Clock so the row still names itself.
    if (accessibleCaption().isEmpty())
        return shown.isEmpty() ? QStringLiteral("Clock") : QStringLiteral("Clock, ") + shown;
    return shown;
}

void TkavroClockCell::showTime()
{
    const QString text = getFormattedTime();
    if (rightLabel()->text() == text)
        return;
    rightLabel()->setText(text);
    doLayout(this);
}

void TkavroClockCell::processStatusString(const QString &group, const QString &value,
                                          const QString &ttype)
{
    TkavroBaseCell::processStatusString(group, value, ttype);
    TkavroPageComponent *c = pagecomponent();
    // Only a non-empty status group that matches is passed on.
    if (c && !c->statusgroup().isEmpty() && group == c->statusgroup())
        setValue(group, QString(), value, 0);
}

void TkavroClockCell::RefreshValues()
{
    TkavroBaseCell::RefreshValues();
    if (TkavroPageComponent *c = pagecomponent())
        kavro::cellActions().getValueForGroup(c->statusgroup(), this, 0);
}

void TkavroClockCell::setValue(const QString &id, const QString &, const QString &value, int)
{
    TkavroPageComponent *c = pagecomponent();
    if (!c || id != c->statusgroup())
        return;
    // A value that is not a whole number of seconds returns before anything changes.
    const std::optional<qint64> secs = readSeconds(value);
    if (!secs)
        return; // not a whole number of seconds: the clock keeps its time
    m_ival = *secs;
    showTime();
    // The clock runs on only from a value that arrived while it was on
    // screen; a value given off screen (the cached one) stands still.
    if (!isVis())
        return;
    if (tick) {
        if (!ticktimer) {
            ticktimer = new QTimer(this);
            // The timer is made once and kept; later values only restart it.
            ticktimer->setInterval(kTickMs);
            connect(ticktimer, &QTimer::timeout, this, [this] { onTick(ticktimer); });
        }
        // The next second is a full second after the device's value.
        ticktimer->start();
    } else if (ticktimer) {
        ticktimer->stop();
        ticktimer->deleteLater();
        ticktimer = nullptr;
    }
}

void TkavroClockCell::onTick(QObject *)
{
    // Counting stops at the qint64 maximum instead of overflowing.
    if (m_ival < std::numeric_limits<qint64>::max())
        ++m_ival;
    showTime();
}

// ---------------------------------------------------------------------------
// TxFlexLabel

TxFlexLabel::TxFlexLabel(QWidget *AOwner) : TkavroStylePanel(AOwner)
{
    setStyleLookup(QStringLiteral("panelstylenb"));
    // Starts at 120 × 17 with a zero-width label; setText later sizes the label to its text.
    resize(120, 17);
    FLabelx = new QLabel(this);
    FLabelx->setTextFormat(Qt::PlainText);
    FLabelx->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    FLabelx->setWordWrap(false);
    FLabelx->setAttribute(Qt::WA_TransparentForMouseEvents);
    FLabelx->setGeometry(0, 0, 0, height());

    // Two eased glides, away to the end stop and back to the start, run in turn and repeat without
    // end (loop count −1); each moves the label's x, and DoResize sets their end points.
    FAnimationx = new QSequentialAnimationGroup(this);
    m_away = new QVariantAnimation(FAnimationx);
    m_back = new QVariantAnimation(FAnimationx);
    for (QVariantAnimation *a : {m_away, m_back}) {
        a->setDuration(kGlideMs);
        a->setEasingCurve(QEasingCurve::InOutSine);
        connect(a, &QVariantAnimation::valueChanged, this,
                [this](const QVariant &x) { FLabelx->move(qRound(x.toDouble()), 0); });
        FAnimationx->addAnimation(a);
    }
    FAnimationx->setLoopCount(-1);
}

TxFlexLabel::~TxFlexLabel()
{
    // The group is stopped before its child animations and the label are destroyed.
    FAnimationx->stop();
}

bool TxFlexLabel::isScrolling() const
{
    return FAnimationx->state() == QAbstractAnimation::Running;
}

double TxFlexLabel::measure(const QString &s) const
{
    const double w = QFontMetricsF(FLabelx->font()).horizontalAdvance(s);
    // Design one widens the measure by 8% plus 10 px, so a 100 px text counts as 118.
    return designTypeOne() ? w * 1.08 + 10 : w;
}

void TxFlexLabel::setText(const QString &s)
{
    QString t = s;
    // The label shows its text as it is, so "&amp;" is one ampersand.
    t.replace(QLatin1String("&amp;"), QLatin1String("&"));
    t.replace(QLatin1String("&apos;"), QLatin1String("'"));
    t.replace(QLatin1String("&quot;"), QLatin1String("\""));
    t.replace(QLatin1String("&lt;"), QLatin1String("<"));
    t.replace(QLatin1String("&gt;"), QLatin1String(">"));
    const double w = measure(t);
    // Nothing is redone when the text, panel width and measured width all match the last call,
    // which keeps a running glide from restarting.
    if (t == FTextx && width() == saveWidth && w == saveTextWidth)
        return;
    FAnimationx->stop();
    saveWidth = width();
    FTextx = t;
    FLabelx->setText(t);
    // FTWidth is what DoResize compares with the panel; saveTextWidth is compared on the next
    // setText.
    FTWidth = saveTextWidth = w;
    FLabelx->resize(int(std::ceil(w)), height());
    DoResize(this);
}

void TxFlexLabel::DoResize(QObject *)
{
    // Text narrower than the panel stands still, centred over the full width when centerIfFit is
    // set, otherwise left-aligned at its own width. Equal widths take the gliding branch with a
    // stop of 0.
    if (width() > FTWidth) {
        FAnimationx->stop();
        if (centerIfFit) {
            FLabelx->setAlignment(Qt::AlignHCenter | Qt::AlignVCenter);
            FLabelx->setGeometry(0, 0, width(), height());
        } else {
            FLabelx->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
            FLabelx->setGeometry(0, 0, int(std::ceil(FTWidth)), height());
        }
        return;
    }
    FLabelx->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    FLabelx->resize(int(std::ceil(FTWidth)), height());
    // The glide ends where the text's right edge meets the panel's: a 300 px text in a 200 px
    // panel stops at −100.
    const double stop = -(FTWidth - width());
    // A resize that keeps the same stop leaves a running glide alone instead of jumping the label
    // back to the start.
    if (isScrolling() && stop == m_stop)
        return;
    m_stop = stop;
    FAnimationx->stop();
    m_away->setStartValue(double(kStartX));
    m_away->setEndValue(m_stop);
    m_back->setStartValue(m_stop);
    m_back->setEndValue(double(kStartX));
    FLabelx->move(kStartX, 0);
    FAnimationx->start();
}

void TxFlexLabel::resizeEvent(QResizeEvent *event)
{
    TkavroStylePanel::resizeEvent(event);
    // The label keeps its width and takes the panel's new height before DoResize chooses between
    // standing and gliding.
    FLabelx->resize(FLabelx->width(), height());
    DoResize(this);
}

// ---------------------------------------------------------------------------
// TkavroFlexTextCell

TkavroFlexTextCell::TkavroFlexTextCell(QWidget *AOwner, TkavroPageComponent *pc)
    : TkavroBaseCell(AOwner, pc)
{
    // The base labels are hidden; all text goes through the gliding label, which takes the left
    // label's font.
    leftLabel()->hide();
    rightLabel()->hide();
    FLabel = new TxFlexLabel(this);
    FLabel->FLabelx->setFont(leftLabel()->font());
    if (DesignOne())
        FLabel->resize(std::max(0, width() - 50), innerHeight());
    // The last text of the device, until it answers again.
    if (pc && TkavroStatusCache::instance().contains(pc->slotName(".S1")))
        m_value = pc->currentSValue();
    // Places and sizes the label for the current design before any text is set.
    placeLabel();
}

QString TkavroFlexTextCell::buildText(const QString &basetext, bool knxtext, const QString &value)
{
    QString desc = basetext;
    desc.replace(QLatin1String("*comma*"), QLatin1String(","));
    desc.replace(QLatin1String("*eqsign*"), QLatin1String("="));
    // With no value the description alone is shown, or the translated no-information text when it
    // is empty. For kind knx a [x] in the description takes the value; otherwise 0 means no
    // information and any other value is appended, so Status:  with On gives Status: On.
    if (value.isEmpty())
        return desc.isEmpty() ? kavro::translate(QStringLiteral("No information available")) : desc;
    if (knxtext)
        return desc.replace(QLatin1String("[x]"), value);
    if (value == QLatin1String("0"))
        return kavro::translate(QStringLiteral("No information available"));
    return desc + value;
}

void TkavroFlexTextCell::SetfgColor(quint32 c)
{
    TkavroBaseCell::SetfgColor(c);
    kavro::setTextColor(FLabel->FLabelx, c);
}

void TkavroFlexTextCell::Setextra(const QString &e)
{
    TkavroBaseCell::Setextra(e);
    // kind only ever turns knxtext on; leaving it out keeps an earlier setting.
    if (kavro::lookupExtra(e, QStringLiteral("kind")).trimmed() == QLatin1String("knx"))
        knxtext = true;
    bool found = false;
    const QString desc = kavro::lookupExtra(e, QStringLiteral("desc"), &found);
    if (found)
        basetext = desc;
    // Redraws with the last value so the new description shows at once.
    setText(buildText(basetext, knxtext, m_value));
}

void TkavroFlexTextCell::placeLabel()
{
    if (DesignOne()) {
        const int x = int(kDesignLabelLeft * SF() + 0.5);
        // Design one insets the label by the scaled left margin and leaves 55 scaled px at the
        // right; widths never go below 0.
        FLabel->setGeometry(x, 0, std::max(0, width() - int(55 * SF() + 0.5)), innerHeight());
    } else {
        FLabel->setGeometry(15, 0, std::max(0, width() - 20), height());
    }
    // The label's size may have changed, so it decides again whether to glide.
    FLabel->DoResize(this);
}

void TkavroFlexTextCell::doLayout(QObject *Sender)
{
    TkavroBaseCell::doLayout(Sender);
    placeLabel();
}

void TkavroFlexTextCell::resizeEvent(QResizeEvent *event)
{
    TkavroBaseCell::resizeEvent(event);
    placeLabel();
}

void TkavroFlexTextCell::processStatusString(const QString &group, const QString &value,
                                             const QString &ttype)
{
    TkavroBaseCell::processStatusString(group, value, ttype);
    TkavroPageComponent *c = pagecomponent();
    if (c && !c->statusgroup().isEmpty() && group == c->statusgroup())
        setValue(group, QString(), value, 0);
}

void TkavroFlexTextCell::RefreshValues()
{
    TkavroBaseCell::RefreshValues();
    if (TkavroPageComponent *c = pagecomponent())
        kavro::cellActions().getValueForGroup(c->statusgroup(), this, 0);
}

void TkavroFlexTextCell::setValue(const QString &id, const QString &, const QString &value, int)
{
    TkavroPageComponent *c = pagecomponent();
    // Only a non-empty value for the matching group is stored in the component, but the text is
    // rebuilt on every call; an empty value shows the description or the no-information text.
    if (c && !value.isEmpty() && !id.isEmpty() && id == c->statusgroup())
        c->setCurrentSValue(value);
    m_value = value;
    setText(buildText(basetext, knxtext, value));
}

void TkavroFlexTextCell::setText(const QString &svalue)
{
    // Skips the same text before TxFlexLabel::setText has to measure it.
    if (svalue == m_curtext)
        return;
    m_curtext = svalue;
    FLabel->setText(svalue);
}

// ---------------------------------------------------------------------------
// TkavroEditTextCell

TkavroEditTextCell::TkavroEditTextCell(QWidget *AOwner, bool iscsv)
    : TkavroBaseCell(AOwner, nullptr), m_csv(iscsv)
{
    // No page component: values go to m_target's callbacks. Both the field and the list are made;
    // the unused one is hidden and the other becomes the right box.
    m_valueEdit = new QLineEdit(this);
    m_valueEdit->setFixedSize(150, 20);
    m_valueEdit->setContentsMargins(0, 0, 0, 0);
    // textEdited fires only for user edits, not for text set from code.
    connect(m_valueEdit, &QLineEdit::textEdited, this, [this] { onEditChange(); });
    m_csvSelect = new QComboBox(this);
    m_csvSelect->setFixedSize(150, 30);
    // currentIndexChanged also fires for changes made from code, which setCSV holds back with
    // m_filling.
    connect(m_csvSelect, &QComboBox::currentIndexChanged, this, [this] { onSelectChange(); });
    rightLabel()->hide();
    if (m_csv) {
        m_valueEdit->hide();
        setRightBox(m_csvSelect);
    } else {
        m_csvSelect->hide();
        setRightBox(m_valueEdit);
    }
    doLayout(this);
}

void TkavroEditTextCell::doLayout(QObject *Sender)
{
    TkavroBaseCell::doLayout(Sender);
    // The field or list takes the right 160 of the row.
    leftLabel()->setMaximumWidth(std::max(0, width() - 170));
}

void TkavroEditTextCell::resizeEvent(QResizeEvent *event)
{
    TkavroBaseCell::resizeEvent(event);
    leftLabel()->setMaximumWidth(std::max(0, width() - 170));
}

void TkavroEditTextCell::setCSV(const QString &options, const QString &curval)
{
    m_filling = true;
    m_csvSelect->clear();
    // Empty items, as in a,,b or after a trailing comma, are skipped.
    for (const QString &o : options.split(QLatin1Char(','))) {
        if (!o.isEmpty())
            m_csvSelect->addItem(o);
    }
    const int at = m_csvSelect->findText(curval, Qt::MatchExactly);
    // The current value is selected by exact text; a value not in the list selects the first item
    // and an empty list selects none, all without calling the target.
    m_csvSelect->setCurrentIndex(at >= 0 ? at : (m_csvSelect->count() > 0 ? 0 : -1));
    m_filling = false;
}

void TkavroEditTextCell::onEditChange()
{
    if (!m_target)
        return;
    // Command targets get the raw text; others get it as a number, with 0 for text that is no
    // number.
    if (m_target->iscommand) {
        if (m_target->setSval)
            m_target->setSval(m_valueEdit->text());
    } else if (m_target->setFval) {
        m_target->setFval(kavro::strToFloatDef(m_valueEdit->text(), 0));
    }
    // preview runs only when both the cell's preview flag and the target's callback are set.
    if (preview && m_target->preview)
        m_target->preview();
}

void TkavroEditTextCell::onSelectChange()
{
    if (m_filling || !m_target)
        return;
    if (m_target->iscommand) {
        if (m_target->setSval)
            m_target->setSval(m_csvSelect->currentText());
    } else if (m_target->setIval) {
        // Non-command targets get the item's position rather than its text.
        m_target->setIval(m_csvSelect->currentIndex());
    }
    if (preview && m_target->preview)
        m_target->preview();
}

// ---------------------------------------------------------------------------
// TkavroImageCell

void TkavroImageCell::setImageFetch(ImageFetch fetch)
{
    // Replaces the hook for every image cell.
    imageFetch() = std::move(fetch);
}

TkavroImageCell::TkavroImageCell(QWidget *AOwner, TkavroPageComponent *pc)
    : TkavroBaseCell(AOwner, pc)
{
    leftLabel()->hide();
    rightLabel()->hide();
    // xy is height per width; 1 makes the picture square.
    xy = 1;
    image = new TkavroImageView(this);
    const int a = std::max(width() - 20, 0);
    // The row height is the width less a 10 px margin on each side, capped at kMaxHeight, plus the
    // 20 px of margins.
    setRowHeight(int(std::min(a * xy, double(kMaxHeight))) + 20);
    image->setGeometry(10, 10, std::max(0, width() - 20), std::max(0, height() - 20));
}

// Image cells take no settings from the extra string.
void TkavroImageCell::Setextra(const QString &) {}

void TkavroImageCell::doLayout(QObject *Sender)
{
    // inDoLayout keeps a nested call from re-entering while the row height changes, and hidden
    // rows are skipped.
    if (inDoLayout || !isVis())
        return;
    inDoLayout = true;
    const int a = std::max(0, width() - (DesignOne() ? 40 : 20));
    // Here the 20 px margin is inside the cap: at width 220 outside design one, a = 200 and h =
    // min(220, kMaxHeight); the square's side is h − 20 = 200, centred at x = 10.
    const int h = int(std::min(xy * a + 20, double(kMaxHeight)));
    if (h != innerHeight())
        setRowHeight(h);
    const int side = std::max(0, h - 20);
    image->setGeometry((width() - side) / 2, 10, side, side);
    TkavroBaseCell::doLayout(Sender);
    inDoLayout = false;
}

void TkavroImageCell::resizeEvent(QResizeEvent *event)
{
    TkavroBaseCell::resizeEvent(event);
    doLayout(this);
}

void TkavroImageCell::RefreshValues()
{
    TkavroBaseCell::RefreshValues();
    TkavroPageComponent *c = pagecomponent();
    if (c && !c->statusgroup().isEmpty())
        kavro::cellActions().getValueForGroup(c->statusgroup(), this, 0);
}

void TkavroImageCell::setValue(const QString &, const QString &, const QString &value, int)
{
    // The id is not checked; a repeated URL returns early so the picture is not fetched again.
    if (value == m_url)
        return;
    m_url = value;
    // A URL shorter than kMinUrlLength clears the picture without fetching.
    if (m_url.size() < kMinUrlLength) {
        parseImage(nullptr, QByteArray());
        return;
    }
    // A set hook replaces the default loader; either one receives the URL and this cell.
    if (const ImageFetch &fetch = imageFetch())
        fetch(m_url, this);
    else
        kavro::cellActions().getSonosImage(m_url, this);
}

void TkavroImageCell::parseImage(QIODevice *ms, const QByteArray &data)
{
    QImage img;
    if (ms) {
        // Reads from the start, whatever position the device was left at.
        ms->seek(0);
        img = QImage::fromData(ms->readAll());
    } else if (!data.isEmpty()) {
        img = QImage::fromData(data);
    }
    // Data that does not decode gives a null image, which the view does not paint, so a failed
    // load clears the old picture.
    metaBitmap = img;
    static_cast<TkavroImageView *>(image)->setImage(metaBitmap);
}

void TkavroImageCell::imageLoaded(const QByteArray &data)
{
    parseImage(nullptr, data);
}

// ---------------------------------------------------------------------------
// Registration

void kavro::registerValueCells()
{
    // Makes a factory for a free value cell: the component's name becomes the caption, and its
    // settings come from the component's extra when defaultExtra is null, or from defaultExtra
    // instead for the unit classes.
    const auto freeValue = [](const QString &defaultExtra) {
        return [defaultExtra](QWidget *parent, TkavroListPage *page, TkavroPageComponent *pc,
                              bool) -> TkavroBaseCell * {
            auto *cell = new TkavroFreeValueCell(parent, pc);
            cell->leftLabel()->setText(pc->Name());
            cell->Setextra(defaultExtra.isNull() ? pc->extra() : defaultExtra);
            return cell;
        };
    };
    TkavroListPage::registerCellClass(QStringLiteral("freevalue"), freeValue(QString()));
    TkavroListPage::registerCellClass(QStringLiteral("tempc"),
                                      freeValue(QStringLiteral("units=*s;*g;C")));
    TkavroListPage::registerCellClass(QStringLiteral("inten"),
                                      freeValue(QStringLiteral("units=*s;lux")));
    TkavroListPage::registerCellClass(QStringLiteral("wind"),
                                      freeValue(QStringLiteral("units=*s;m/s")));
    TkavroListPage::registerCellClass(QStringLiteral("press"),
                                      freeValue(QStringLiteral("units=*s;pa")));
    TkavroListPage::registerCellClass(QStringLiteral("humid"),
                                      freeValue(QStringLiteral("units=*s;*p;")));
    TkavroListPage::registerCellClass(
        QStringLiteral("time"),
        [](QWidget *parent, TkavroListPage *page, TkavroPageComponent *pc, bool prevShadow) -> TkavroBaseCell * {
            auto *cell = new TkavroClockCell(parent, pc, prevShadow);
            cell->leftLabel()->setText(pc->Name());
            cell->Setextra(pc->extra());
            return cell;
        });
    // The temperature version applies kTempControlDefaults after the component's own extra; the
    // caption goes to the top label, and statusIdsOf is registered with both classes.
    const auto freeControl = [](bool temperature) {
        return
            [temperature](QWidget *parent, TkavroListPage *page, TkavroPageComponent *pc, bool) -> TkavroBaseCell * {
                auto *cell = new TkavroFreeControlCell(parent, pc);
                cell->topLabel()->setText(pc->Name());
                cell->Setextra(pc->extra());
                if (temperature)
                    cell->Setextra(QLatin1String(TkavroFreeControlCell::kTempControlDefaults));
                return cell;
            };
    };
    TkavroListPage::registerCellClass(QStringLiteral("freecontrol"), freeControl(false),
                                      &TkavroFreeControlCell::statusIdsOf);
    TkavroListPage::registerCellClass(QStringLiteral("tempcontrol"), freeControl(true),
                                      &TkavroFreeControlCell::statusIdsOf);
    TkavroListPage::registerCellClass(
        QStringLiteral("flextext"),
        [](QWidget *parent, TkavroListPage *page, TkavroPageComponent *pc, bool) -> TkavroBaseCell * {
            auto *cell = new TkavroFlexTextCell(parent, pc);
            cell->Setextra(pc->extra());
            return cell;
        });
    TkavroListPage::registerCellClass(
        QStringLiteral("albumcover"),
        [](QWidget *parent, TkavroListPage *page, TkavroPageComponent *pc, bool) -> TkavroBaseCell * {
            // Album covers get no caption and no extra; the picture waits for a URL through
            // setValue.
            return new TkavroImageCell(parent, pc);
        });
}
