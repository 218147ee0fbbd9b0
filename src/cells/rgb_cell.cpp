#include "rgb_cell.h"

#include "exchange_records.h"

#include "cell_actions.h"
#include "color_wheel_popup.h"
#include "page_component.h"
#include "text_util.h"

#include <QTimer>

#include <algorithm>
#include <array>

namespace {

// Bit position of a channel's byte in an ARGB colour (0 red, 1 green, 2 blue).
int channelShift(int ch)
{
    return 16 - 8 * ch;
}

int channelOf(quint32 c, int ch)
{
    return int((c >> channelShift(ch)) & 0xFF);
}

const char *const kStatusKeys[3] = {"RSt", "GSt", "BSt"};
const char *const kSendKeys[3] = {"RSg", "GSg", "BSg"};

} // namespace

TkavroRGBCell::TkavroRGBCell(QWidget *AOwner, TkavroPageComponent *pc) : TkavroBaseCell(AOwner, pc)
{
    lastManualSend = kavro::kNeverMs;
    const double sf = SF();
    auto s = [sf](double v) { return int(v * sf + 0.5); };

    // The dot: 30 across with 10 round it (the row's own margin gives 5 of
    // that on either side).
    m_colorC = new TkavroColorShape(TkavroColorShape::Shape::Disc, this);
    m_colorC->setObjectName(QStringLiteral("colorC"));
    m_colorC->setFixedSize(s(5 + 30 + 5), s(30));
    m_colorC->setShapeMargins(QMargins(s(5), 0, s(5), 0));
    // The square: 50 across, 25 left of it and 26 right of it; the card's
    // layout gives 15 and 25, vertically centred.
    m_colorR = new TkavroColorShape(TkavroColorShape::Shape::RoundedSquare, this);
    m_colorR->setObjectName(QStringLiteral("colorR"));
    m_colorR->setFixedSize(s(10 + 50 + 1), s(50));
    m_colorR->setShapeMargins(QMargins(s(10), 0, s(1), 0));
    m_colorR->setCornerRadius(5 * sf);
    showColor(0xFF000000);
    if (DesignOne()) {
        m_colorC->hide();
        setRightBox(m_colorR);
    } else {
        m_colorR->hide();
        setRightBox(m_colorC);
    }

    colortimer = new QTimer(this);
    colortimer->setInterval(kTimerMs);
    connect(colortimer, &QTimer::timeout, this, [this] { onColorTimer(colortimer); });
    colortimer->start();

    if (pc) {
        donotsend = true;
        showColor(0xFF000000u | (quint32(pc->currentIValue() & 0xFF) << 16) |
                  (quint32(pc->currentIValue2() & 0xFF) << 8) |
                  quint32(pc->currentIValue3() & 0xFF));
        donotsend = false;
    }
    doLayout(this);
    if (pc)
        setEnabledChanged(pc->isEnabled());
}

TkavroRGBCell::~TkavroRGBCell()
{
    // The popup may be showing for another opener now; only our own is closed.
    if (TColorWheelPopupForm *popup = TColorWheelPopupForm::existing())
        popup->release(this);
}

quint32 TkavroRGBCell::color() const
{
    return m_colorC->fill();
}

void TkavroRGBCell::showColor(quint32 c)
{
    m_colorC->setFill(c);
    m_colorR->setFill(c);
}

void TkavroRGBCell::setToColor(quint32 C)
{
    donotsend = true;
    showColor(C);
    // A colour the program shows is never sent by the trailing send.
    colorchangedmanual = false;
    donotsend = false;
}

int TkavroRGBCell::popupSelectType() const
{
    if (ext == 3)
        return 2;
    if (ext == 4)
        return 3;
    return 1;
}

const QString &TkavroRGBCell::statusGroup(int channel) const
{
    return channel == 0 ? RSt : (channel == 1 ? GSt : BSt);
}

const QString &TkavroRGBCell::sendGroup(int channel) const
{
    return channel == 0 ? RSe : (channel == 1 ? GSe : BSe);
}

void TkavroRGBCell::Setextra(const QString &e)
{
    TkavroBaseCell::Setextra(e);
    bool hasIconId = false;
    bool hasImage = false;
    bool inv = false;
    const int iconId =
        kavro::strToIntDef(kavro::lookupExtra(e, QStringLiteral("IconID"), &hasIconId), 0);
    const QString image = kavro::lookupExtra(e, QStringLiteral("Image"), &hasImage);
    kavro::lookupExtra(e, QStringLiteral("IInv"), &inv);

    // A key that is gone leaves its channel without a group.
    QString *const status[3] = {&RSt, &GSt, &BSt};
    QString *const send[3] = {&RSe, &GSe, &BSe};
    for (int ch = 0; ch < 3; ++ch) {
        status[ch]->clear();
        send[ch]->clear();
        *status[ch] = kavro::lookupExtra(e, QLatin1String(kStatusKeys[ch]));
        *send[ch] = kavro::lookupExtra(e, QLatin1String(kSendKeys[ch]));
    }

    bool hasType = false;
    const QString type = kavro::lookupExtra(e, QStringLiteral("rgbtype"), &hasType);
    if (hasType)
        ext = type == QLatin1String("3") ? 3 : (type == QLatin1String("4") ? 4 : 2);

    if (hasIconId || hasImage) {
        // "IM241": the built-in icon 241; an id alone is the device's own image.
        const int nr = hasImage ? kavro::strToIntDef(image.mid(2, 3), 0) : 999;
        const QString key = QStringLiteral("%1/%2/%3").arg(nr).arg(iconId).arg(inv);
        if (key != m_iconKey) {
            m_iconKey = key;
            setIcon(true, nr, iconId, inv);
        }
    }
}

void TkavroRGBCell::SelectCell(QObject *)
{
    // The base steps: held back after a scroll, vetoed by onClickCheck.
    if (doNotSelectCell || !baseSelectSteps())
        return;
    donotsend = true;
    TColorWheelPopupForm *popup = TColorWheelPopupForm::shared();
    const QPointer<TkavroRGBCell> self(this);
    popup->openFor(
        this, color(),
        [self](quint32 c) {
            if (self)
                self->onColorChange(c);
        },
        DesignOne(), popupSelectType());
    donotsend = false;
}

void TkavroRGBCell::colorPicked(int r, int g, int b)
{
    if (!sceneItem)
        return;
    sceneItem->setRval(r);
    sceneItem->setGval(g);
    sceneItem->setBval(b);
}

void TkavroRGBCell::onColorChange(quint32 C)
{
    showColor(C);
    const int r = channelOf(C, 0);
    const int g = channelOf(C, 1);
    const int b = channelOf(C, 2);
    colorPicked(r, g, b);
    if (donotsend)
        return;
    TkavroPageComponent *pc = pagecomponent();
    if (kavro::cellClockMs() - lastManualSend > kSendGapMs && (pc || sceneItem))
        sendColor();
    colorchangedmanual = true;
    if (pc) {
        pc->setCurrentIValue(r);
        pc->setCurrentIValue2(g);
        pc->setCurrentIValue3(b);
    }
}

void TkavroRGBCell::sendColor()
{
    const quint32 c = color();
    if (sceneItem) {
        // A scene entry's colour is previewed at the pace it would be sent.
        sceneItemChanged();
        lastManualSend = kavro::cellClockMs();
        LastValueSend = c;
        return;
    }
    const QString *const groups[3] = {&RSe, &GSe, &BSe};
    const bool any = std::any_of(std::begin(groups), std::end(groups),
                                 [](const QString *g) { return !g->isEmpty(); });
    if (any) {
        auto &actions = kavro::cellActions();
        actions.initMultiSend();
        for (int ch = 0; ch < 3; ++ch) {
            if (!groups[ch]->isEmpty())
                actions.setValueForGroup(*groups[ch], kEIS, QString::number(channelOf(c, ch)),
                                         this);
        }
        actions.doMultiSend();
    }
    lastManualSend = kavro::cellClockMs();
    LastValueSend = c;
}

void TkavroRGBCell::onColorTimer(QObject *)
{
    if (!colorchangedmanual || !isVis())
        return;
    if (LastValueSend && *LastValueSend == color())
        return;
    if (kavro::cellClockMs() - lastManualSend <= kSendGapMs)
        return;
    if (pagecomponent() || sceneItem)
        sendColor();
    colorchangedmanual = false;
}

void TkavroRGBCell::setChannelSlot(int ch, int v)
{
    TkavroPageComponent *pc = pagecomponent();
    if (!pc)
        return;
    if (ch == 0)
        pc->setCurrentIValue(v);
    else if (ch == 1)
        pc->setCurrentIValue2(v);
    else
        pc->setCurrentIValue3(v);
}

bool TkavroRGBCell::takeChannel(int ch, const QString &value)
{
    bool ok = false;
    int v = value.trimmed().toInt(&ok);
    if (!ok)
        return false;
    // The light may still be fading to the user's own colour.
    if (kavro::cellClockMs() - lastManualSend <= kStatusHoldMs)
        return true;
    // A channel is one byte: what is stored is what is shown.
    v = std::clamp(v, 0, 255);
    donotsend = true;
    const int shift = channelShift(ch);
    const quint32 c = (color() & ~(0xFFu << shift)) | (quint32(v) << shift);
    setChannelSlot(ch, v);
    showColor(c);
    // The device's colour replaces any pick still waiting for the timer;
    // it must not be sent back.
    colorchangedmanual = false;
    update();
    donotsend = false;
    return true;
}

void TkavroRGBCell::processStatusString(const QString &group, const QString &value,
                                        const QString &ttype)
{
    TkavroBaseCell::processStatusString(group, value, ttype);
    // Also while the row is not on screen: it shows the device's colour the
    // moment it appears.
    if (!pagecomponent() || value.isEmpty())
        return;
    for (int ch = 0; ch < 3; ++ch) {
        const QString &g = statusGroup(ch);
        if (g.isEmpty() || g != group)
            continue;
        // A value that is no number ends the line's processing.
        if (!takeChannel(ch, value))
            return;
    }
}

void TkavroRGBCell::setValue(const QString &, const QString &, const QString &value, int tag)
{
    if (tag < 0 || tag > 2 || !pagecomponent() || value.isEmpty())
        return;
    if (statusGroup(tag).isEmpty())
        return;
    takeChannel(tag, value);
}

void TkavroRGBCell::RefreshValues()
{
    TkavroBaseCell::RefreshValues();
    if (!pagecomponent())
        return;
    auto &actions = kavro::cellActions();
    for (int ch = 0; ch < 3; ++ch) {
        if (!statusGroup(ch).isEmpty())
            actions.getValueForGroup(statusGroup(ch), this, ch);
    }
}

QStringList TkavroRGBCell::statusIds() const
{
    return statusIdsOf(pagecomponent());
}

QStringList TkavroRGBCell::statusIdsOf(const TkavroPageComponent *pc)
{
    if (!pc)
        return {};
    QStringList ids = TkavroBaseCell::statusIdsOf(pc);
    for (const char *key : kStatusKeys) {
        const QString g = kavro::lookupExtra(pc->extra(), QLatin1String(key));
        if (!g.isEmpty() && !ids.contains(g))
            ids << g;
    }
    return ids;
}
