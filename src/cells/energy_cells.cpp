/*
 * Provides the energy rows of a list page: a flow overview of grid, home, production and battery,
 * a single appliance row of an energy manager, and a charger row. Each cell names the status ids
 * it listens to. Values for those ids are parsed by kavro::energy helpers, and only a successful
 * parse is stored as the component's current string value and shown, so a rejected value leaves
 * the display as it was. RefreshValues asks again when the stored data is missing or stale. Taps
 * and round buttons become device commands through cellActions. registerEnergyCells plugs the cell
 * types into the list page factory and the photo page.
 */
#include "energy_cells.h"

#include "cell_actions.h"
#include "design.h"
#include "languages.h"
#include "list_page.h"
#include "local_images.h"
#include "page_component.h"
#include "photo_page.h"
#include "plate_button.h"
#include "text_util.h"

#include <QDateTime>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QVariantAnimation>

#include <algorithm>
#include <cmath>

using namespace kavro::energy;

namespace {

std::function<qint64()> &clockOverride()
{
    // Shared by every energy cell; it returns seconds since the epoch, and when it is empty the
    // system clock is used.
    static std::function<qint64()> clock;
    return clock;
}

qint64 nowSecs()
{
    return clockOverride() ? clockOverride()() : QDateTime::currentSecsSinceEpoch();
}

// A picture of a row or the overview; the taps go to what is under it.
TkavroTintedPicture *makePicture(QWidget *owner)
{
    auto *p = new TkavroTintedPicture(owner);
    p->setAttribute(Qt::WA_TransparentForMouseEvents);
    return p;
}

QLabel *makeLabel(QWidget *owner, int px, Qt::Alignment align)
{
    auto *l = new QLabel(owner);
    l->setTextFormat(Qt::PlainText);
    l->setAlignment(align);
    QFont f = l->font();
    f.setPixelSize(px);
    l->setFont(f);
    l->setAttribute(Qt::WA_TransparentForMouseEvents);
    return l;
}

// A lightness above 0.6 counts as light; suffix() uses this to choose the arrow pictures.
bool isLight(quint32 argb)
{
    const QColor c = QColor::fromRgba(argb);
    return c.lightnessF() > 0.6;
}

// The text colour of the rows: the design's in the design look.
quint32 textColour(quint32 fallback)
{
    auto &d = kavro::TkavroDesign::instance();
    if (d.designType() == 1) {
        // Only in design type 1, and only when the palette gives a non-zero colour; otherwise the
        // caller's colour is used, and a zero fallback becomes opaque black.
        const quint32 c = d.color(kavro::PaletteRole::Text);
        if (c != 0)
            return c;
    }
    return fallback != 0 ? fallback : 0xFF000000;
}

// The round buttons of the rows (priority, fast charging, unplug): a
// plate that shows the selected state, the picture tinted.
TkavroPlateButton *makeRoundButton(QWidget *owner, std::function<void()> onClick)
{
    auto *b = new TkavroPlateButton(owner);
    b->setLatched(true); // selected is the row's state, not the mouse's
    b->setImageMargin(8);
    // The owner is the connection's context, so the click stops reaching the callback once the
    // owner is destroyed.
    QObject::connect(b, &TkavroPlateButton::released, owner, std::move(onClick));
    // Stays hidden until a row's state calls for it.
    b->hide();
    return b;
}

void showRoundButton(TkavroPlateButton *b, const QString &picture, bool selected, quint32 tint)
{
    // The classic plate colours; design type 1 replaces both with palette colours.
    quint32 plate = 0xFFF0F0F5;
    quint32 platePressed = 0xFF00B0F5;
    auto &d = kavro::TkavroDesign::instance();
    if (d.designType() == 1) {
        plate = d.color(kavro::PaletteRole::RoundButton);
        platePressed = d.color(kavro::PaletteRole::RoundButtonPressed);
    }
    b->setColors(plate, tint, platePressed, 0xFFFFFFFF);
    b->setImage(kavro::cellResourceImage(picture, QSize(64, 64)));
    b->setCornerRadius(1000); // drawn as a circle (the radius is capped at half the side)
    b->setPressed(selected);
}

} // namespace

// ---------------------------------------------------------------------------
// TkavroSEMOverview

TkavroSEMOverview::TkavroSEMOverview(QWidget *owner, TkavroPageComponent *pc)
    : QWidget(owner), m_pc(pc)
{
    gridiv = makePicture(this);
    gridarrowiv = makePicture(this);
    homebg = makePicture(this);
    homefg = makePicture(this);
    prodarrowiv = makePicture(this);
    prodiv = makePicture(this);
    bativ = makePicture(this);
    gridiv->setPicture(QStringLiteral("sem_grid"));
    homebg->setPicture(QStringLiteral("sem_home_bg"));
    homefg->setPicture(QStringLiteral("sem_usage"));
    batlabel1 = makeLabel(this, 12, Qt::AlignCenter);
    batlabel2 = makeLabel(this, 12, Qt::AlignCenter);
    useLabel = makeLabel(this, 14, Qt::AlignCenter);
    prodarrowlabel = makeLabel(this, 12, Qt::AlignCenter);
    gridarrowlabel = makeLabel(this, 12, Qt::AlignCenter);
    // Opacity goes 0.35 → 1.0 at the midpoint → 0.35 over 1600 ms and repeats without end (-1).
    // Both arrows share one animation, so they pulse in step.
    m_pulse = new QVariantAnimation(this);
    m_pulse->setStartValue(0.35);
    m_pulse->setKeyValueAt(0.5, 1.0);
    m_pulse->setEndValue(0.35);
    m_pulse->setDuration(1600);
    m_pulse->setLoopCount(-1);
    connect(m_pulse, &QVariantAnimation::valueChanged, this, [this](const QVariant &v) {
        gridarrowiv->setOpacity(v.toDouble());
        prodarrowiv->setOpacity(v.toDouble());
    });
    if (pc) {
        // The raw extra is preferred when it is not empty. A stored value of at least 2 characters
        // is replayed, so the last known flows show at once.
        setExtra(pc->extraraw().isEmpty() ? pc->extra() : pc->extraraw());
        if (pc->currentSValue().size() >= 2)
            setValue(pc->currentSValue());
    }
    // Runs even without a component, so the pictures and labels are filled from the default
    // values.
    updateViewData();
}

void TkavroSEMOverview::setExtra(const QString &text)
{
    // Reset on every call, so a key that is missing from the text means off (and iconnr 1). e.g.
    // "hasprod=1,hasbattery=0,wind=2" turns on production and wind and turns off the battery;
    // items without '=' are skipped.
    hasBat = hasProd = hasWind = false;
    iconnr = 1;
    for (const QString &item : text.split(QLatin1Char(','))) {
        const qsizetype eq = item.indexOf(QLatin1Char('='));
        if (eq < 0)
            continue;
        const QString key = item.left(eq).trimmed();
        const int v = kavro::strToIntDef(item.mid(eq + 1).trimmed(), 0);
        if (key == QLatin1String("wind"))
            hasWind = v > 0;
        else if (key == QLatin1String("hasprod"))
            hasProd = v > 0;
        else if (key == QLatin1String("hasbattery"))
            hasBat = v > 0;
        else if (key == QLatin1String("iconnr"))
            iconnr = v;
    }
    // Colours first, because the production picture depends on hasWind; then Layout, because
    // hasProd and hasBat change the columns and the battery area.
    updateViewColors();
    Layout();
}

void TkavroSEMOverview::setValue(const QString &value)
{
    const std::optional<TFlowValues> v = readFlowValues(value);
    if (!v)
        return; // not a value of the overview: nothing changes
    // Stored only after the parse succeeds, so the component never keeps a value that could not be
    // read.
    if (m_pc)
        m_pc->setCurrentSValue(value);
    m_v = *v;
    updateViewData();
}

QString TkavroSEMOverview::suffix() const
{
    auto &d = kavro::TkavroDesign::instance();
    // The arrow picture set depends on the design type, the colour scheme and whether the
    // foreground is light.
    return arrowSuffix(d.designType() == 1, d.colorScheme(), isLight(m_fg));
}

void TkavroSEMOverview::updateViewData()
{
    const QString sfx = suffix();
    gridarrowiv->setPicture(gridArrow(m_v.A, sfx));
    prodarrowiv->setPicture(productionArrow(m_v.B, sfx));
    gridarrowlabel->setText(powerText(m_v.A));
    prodarrowlabel->setText(powerText(m_v.B));
    const double fill = batteryFill(m_v);
    const QString moving = batteryAnimation(m_v.C, fill);
    // A moving battery picture comes with its power text. Otherwise a still picture chosen by fill
    // level is shown and the power label is cleared.
    if (!moving.isEmpty()) {
        bativ->setPicture(moving);
        bativ->setTint(textColour(m_fg));
        batlabel2->setText(powerText(m_v.C));
    } else {
        bativ->setPicture(batteryStill(fill));
        bativ->setTint(textColour(m_fg));
        batlabel2->clear();
    }
    batlabel1->setText(fillText(fill));
    useLabel->setText(kavro::translate(QStringLiteral("Consumption")) + QLatin1Char(' ') +
                      QString::number(m_v.F, 'f', 1) + QStringLiteral(" kW"));
    // The pulse runs only while grid or production power is non-zero. It is started only when not
    // already running, so repeated updates do not restart the cycle.
    const bool flowing = m_v.A != 0 || m_v.B != 0;
    if (flowing && m_pulse->state() != QAbstractAnimation::Running)
        m_pulse->start();
    else if (!flowing)
        m_pulse->stop();
    Layout();
}

void TkavroSEMOverview::setFgColor(quint32 argb)
{
    // Zero means no colour was set and is treated as black.
    m_fg = argb != 0 ? argb : 0xFF000000;
    updateViewColors();
    updateViewData();
}

void TkavroSEMOverview::updateViewColors()
{
    const quint32 c = textColour(m_fg);
    // The home background takes the text colour at alpha 0x80, about half opacity.
    homebg->setTint((c & 0x00FFFFFF) | 0x80000000);
    for (TkavroTintedPicture *p : {homefg, gridiv, prodiv})
        p->setTint(c);
    prodiv->setPicture(hasWind ? QStringLiteral("sem_prod_turbine")
                               : QStringLiteral("sem_prod_solar"));
    for (QLabel *l : {batlabel1, batlabel2, useLabel, prodarrowlabel, gridarrowlabel})
        kavro::setTextColor(l, c);
}

void TkavroSEMOverview::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    Layout();
}

void TkavroSEMOverview::Layout()
{
    const int w = width();
    const int h = height();
    // Nothing to place before the widget has a size.
    if (w <= 0 || h <= 0)
        return;
    // Top: the consumption; a row of grid, arrow, home, arrow, production;
    // the battery below the home.
    const int top = 22;
    useLabel->setGeometry(0, 0, w, top);
    // e.g. w 500, h 222 with battery and production: rowH = int(200 × 0.62) = 124, batH = 76, 5
    // columns of 100, side = min(100, 108) = 100, y = 22 + 12 + 6 = 40. Each arrow is 66 px; the
    // battery is 72 px at x 214, y 146.
    const int rowH = hasBat ? int((h - top) * 0.62) : h - top;
    const int batH = hasBat ? h - top - rowH : 0;
    const int cols = hasProd ? 5 : 3;
    const int cw = w / cols;
    const int side = std::max(8, std::min(cw, rowH - 16));
    const int y = top + (rowH - side) / 2 + 6;
    auto place = [&](QWidget *wdg, int col, int s) {
        wdg->setGeometry(col * cw + (cw - s) / 2, y + (side - s) / 2, s, s);
    };
    place(gridiv, 0, side);
    place(gridarrowiv, 1, side * 2 / 3);
    // Each arrow's text sits in a 16 px band just above the picture row, in the arrow's column.
    gridarrowlabel->setGeometry(cw, y - 14, cw, 16);
    place(homebg, 2, side);
    place(homefg, 2, side * 2 / 3);
    prodarrowiv->setVisible(hasProd);
    prodiv->setVisible(hasProd);
    prodarrowlabel->setVisible(hasProd);
    if (hasProd) {
        place(prodarrowiv, 3, side * 2 / 3);
        prodarrowlabel->setGeometry(3 * cw, y - 14, cw, 16);
        place(prodiv, 4, side);
    }
    // Spelled out as QWidget* because the list mixes a picture with labels.
    for (QWidget *b : std::initializer_list<QWidget *>{bativ, batlabel1, batlabel2})
        b->setVisible(hasBat);
    if (hasBat) {
        const int bs = std::max(8, batH - 4);
        bativ->setGeometry(2 * cw + (cw - bs) / 2, top + rowH, bs, bs);
        batlabel1->setGeometry(2 * cw + (cw + bs) / 2, top + rowH, cw, bs / 2);
        batlabel2->setGeometry(2 * cw + (cw + bs) / 2, top + rowH + bs / 2, cw, bs / 2);
    }
}

// ---------------------------------------------------------------------------
// TkavroSEMOverviewCell

TkavroSEMOverviewCell::TkavroSEMOverviewCell(QWidget *AOwner, TkavroPageComponent *pc)
    : TkavroBaseCell(AOwner, pc)
{
    leftLabel()->hide();
    rightLabel()->hide();
    m_overview = new TkavroSEMOverview(this, pc);
    setRowHeight(int(240 * SF()));
}

void TkavroSEMOverviewCell::setClock(std::function<qint64()> clock)
{
    clockOverride() = std::move(clock);
}

QStringList TkavroSEMOverviewCell::statusIdsOf(const TkavroPageComponent *)
{
    // The component is not used: an overview always listens to kOverviewId both with and without
    // the "cid" prefix.
    return {QStringLiteral("cid") + QLatin1String(kOverviewId), QLatin1String(kOverviewId)};
}

QStringList TkavroSEMOverviewCell::statusIds() const
{
    return statusIdsOf(pagecomponent());
}

void TkavroSEMOverviewCell::processStatusString(const QString &group, const QString &value,
                                                const QString &)
{
    // Every status goes through setValue, which drops ids this cell does not listen to.
    setValue(group, QString(), value, 0);
}

void TkavroSEMOverviewCell::setValue(const QString &id, const QString &, const QString &value, int)
{
    if (!statusIds().contains(id))
        return;
    if (TkavroPageComponent *c = pagecomponent())
        c->setCurrentIValue(int(std::min<qint64>(nowSecs(), std::numeric_limits<int>::max())));
    m_overview->setValue(value);
}

void TkavroSEMOverviewCell::RefreshValues()
{
    TkavroBaseCell::RefreshValues();
    TkavroPageComponent *c = pagecomponent();
    if (!c)
        return;
    const qint64 last = c->currentIValue();
    // Asks when no time is recorded (negative), when the last value is older than kRefreshSecs, or
    // when no stored value of at least 2 characters exists. The time is set only when a value
    // arrives, so each refresh asks again until one does.
    if (last < 0 || nowSecs() - last > kRefreshSecs || c->currentSValue().size() < 2)
        kavro::cellActions().getValueForGroup(QStringLiteral("cid") + QLatin1String(kOverviewId),
                                              this, 0);
}

void TkavroSEMOverviewCell::SetfgColor(quint32 c)
{
    TkavroBaseCell::SetfgColor(c);
    m_overview->setFgColor(c);
}

void TkavroSEMOverviewCell::resizeEvent(QResizeEvent *event)
{
    TkavroBaseCell::resizeEvent(event);
    place();
}

void TkavroSEMOverviewCell::doLayout(QObject *Sender)
{
    TkavroBaseCell::doLayout(Sender);
    place();
}

void TkavroSEMOverviewCell::place()
{
    // The inset is 20 scaled in design one and 10 otherwise; width and height never go below zero.
    const int inset = int((DesignOne() ? 20 : 10) * SF());
    m_overview->setGeometry(inset, inset, std::max(0, width() - 2 * inset),
                            std::max(0, innerHeight() - 2 * inset));
}

// ---------------------------------------------------------------------------
// TkavroSEMElementCell

TkavroSEMElementCell::TkavroSEMElementCell(QWidget *AOwner, TkavroPageComponent *pc, quint64 id)
    : TkavroBaseCell(AOwner, pc)
{
    // A row without a component always draws in the classic look.
    forceClassic = !pc;
    leftLabel()->hide();
    rightLabel()->hide();
    // Taken from the status group when a component exists, otherwise from the id argument. A
    // status group that is not a number gives 0, and with 0 the row ignores statuses, refreshes
    // and actions.
    npcid = pc ? pc->statusgroup().trimmed().toULongLong() : id;
    typeicon = makePicture(this);
    typeicon->setPicture(typeIcon(0));
    statusicon = makePicture(this);
    topLabel = makeLabel(this, 16, Qt::AlignLeft | Qt::AlignVCenter);
    bottomLabel = makeLabel(this, 12, Qt::AlignLeft | Qt::AlignVCenter);
    button = makeRoundButton(this, [this] { onButtonClick(); });
    setRowHeight(int(60 * SF()));
    // The stored value is replayed only when it starts like a JSON object.
    if (pc && pc->currentSValue().startsWith(QLatin1Char('{')))
        setValue(QString::number(npcid), QString(), pc->currentSValue(), 0);
}

QStringList TkavroSEMElementCell::statusIdsOf(const TkavroPageComponent *pc)
{
    const quint64 id = pc ? pc->statusgroup().trimmed().toULongLong() : 0;
    if (id == 0)
        return {};
    // Both the bare number and the "cid"-prefixed form are listened to.
    return {QString::number(id), QStringLiteral("cid") + QString::number(id)};
}

QStringList TkavroSEMElementCell::statusIds() const
{
    if (npcid == 0)
        return {};
    return {QString::number(npcid), QStringLiteral("cid") + QString::number(npcid)};
}

void TkavroSEMElementCell::processStatusString(const QString &group, const QString &value,
                                               const QString &)
{
    setValue(group, QString(), value, 0);
}

void TkavroSEMElementCell::setValue(const QString &id, const QString &, const QString &value, int)
{
    if (npcid == 0 || !statusIds().contains(id))
        return;
    // The parse is given the current allowEnable, so the value already known takes part in reading
    // the new one.
    const std::optional<TSEMElement> e = readElement(value, m_e.allowEnable);
    if (!e)
        return; // not an appliance object: nothing changes
    if (TkavroPageComponent *c = pagecomponent())
        c->setCurrentSValue(value);
    m_e = *e;
    m_have = true;
    showState();
}

void TkavroSEMElementCell::showState()
{
    topLabel->setText(m_e.name);
    typeicon->setPicture(typeIcon(m_e.subtype));
    statusicon->setPicture(statusIcon(m_e));
    bottomLabel->setText(statusText(m_e, kavro::translate(QStringLiteral("Active")),
                                    kavro::translate(QStringLiteral("Turn off at ")).trimmed(),
                                    kavro::translate(QStringLiteral("Scheduled for ")).trimmed()));
    button->setVisible(showsPrioButton(m_e));
    buttonselected = m_e.prio;
    // Recolours because showRoundButton reads buttonselected; layoutRow follows because the
    // button's visibility moves the status icon.
    SetfgColor(FfgColor);
    layoutRow();
}

void TkavroSEMElementCell::RefreshValues()
{
    TkavroBaseCell::RefreshValues();
    if (npcid == 0)
        return;
    const qint64 now = nowSecs();
    // The first refresh always asks. After that it asks only once kRefreshSecs have passed since
    // the last request, whether or not an answer came.
    if (m_firsttime || now - m_lastAsked > kRefreshSecs) {
        m_firsttime = false;
        m_lastAsked = now;
        kavro::cellActions().getSEMjson(qint64(npcid), this);
    }
}

void TkavroSEMElementCell::SelectCell(QObject *Sender)
{
    TkavroBaseCell::SelectCell(Sender);
    // The tap toggles enable only once data has arrived, while the appliance is not active and
    // enabling is allowed.
    if (!m_have || m_e.active || !m_e.allowEnable)
        return;
    DoAction(m_e.enabled ? TSEMAction::Disable : TSEMAction::Enable);
}

void TkavroSEMElementCell::onButtonClick()
{
    userActive();
    // Clicks do nothing while the button is hidden or the cell is disabled.
    if (!button->isVisible() || !isEnabled)
        return;
    DoAction(buttonselected ? TSEMAction::PrioOff : TSEMAction::PrioOn);
}

void TkavroSEMElementCell::DoAction(TSEMAction action)
{
    // Nothing is sent without an id or when sendsToDevice refuses.
    if (npcid == 0 || !sendsToDevice())
        return;
    kavro::cellActions().execOnSEM(qint64(npcid), semCommand(npcid, action), this);
}

void TkavroSEMElementCell::SetfgColor(quint32 c)
{
    TkavroBaseCell::SetfgColor(c);
    quint32 t = textColour(c);
    if (!isEnabled)
        t = (t & 0x00FFFFFF) | (((t >> 24) / 2) << 24); // half the alpha
    for (QLabel *l : {topLabel, bottomLabel})
        kavro::setTextColor(l, t);
    typeicon->setTint(t);
    statusicon->setTint(t);
    showRoundButton(button, QStringLiteral("sem_icon_prio"), buttonselected, t);
}

void TkavroSEMElementCell::setEnabledChanged(bool e)
{
    TkavroBaseCell::setEnabledChanged(e);
    SetfgColor(FfgColor);
}

void TkavroSEMElementCell::resizeEvent(QResizeEvent *event)
{
    TkavroBaseCell::resizeEvent(event);
    layoutRow();
}

void TkavroSEMElementCell::doLayout(QObject *Sender)
{
    TkavroBaseCell::doLayout(Sender);
    layoutRow();
}

void TkavroSEMElementCell::layoutRow()
{
    // A scale of zero or below is treated as 1.
    const double sf = SF() > 0 ? SF() : 1;
    const int h = innerHeight();
    const int x0 = int((DesignOne() ? kDesignLabelLeft : 10) * sf);
    // The icon is the row height minus 30 scaled, at least 8.
    const int icon = std::max(8, h - int(30 * sf));
    typeicon->setGeometry(x0, (h - icon) / 2, icon, icon);
    const int bs = int(40 * sf);
    const int right = width() - int((DesignOne() ? kDesignValueRight : 10) * sf);
    button->setGeometry(right - bs, (h - bs) / 2, bs, bs);
    const int ss = int(24 * sf);
    // The status icon sits left of the button, 8 scaled apart, only while the button is visible.
    // The labels fill the space between the type icon and the status icon.
    const int statusRight = button->isVisible() ? right - bs - int(8 * sf) : right;
    statusicon->setGeometry(statusRight - ss, (h - ss) / 2, ss, ss);
    const int lx = x0 + icon + int(12 * sf);
    const int lw = std::max(0, statusRight - ss - int(8 * sf) - lx);
    // Top text in the upper half, status text in the lower half, each with 6 scaled of margin.
    topLabel->setGeometry(lx, int(6 * sf), lw, h / 2 - int(6 * sf));
    bottomLabel->setGeometry(lx, h / 2, lw, h / 2 - int(6 * sf));
}

// ---------------------------------------------------------------------------
// TkavroOCPPChargerCell

namespace {
// A charger's number: its status group as a whole number, -1 when it is none.
qint64 chargerNumber(const TkavroPageComponent *pc)
{
    if (!pc)
        return -1;
    bool ok = false;
    const qint64 n = pc->statusgroup().trimmed().toLongLong(&ok);
    // e.g. " 12 " gives 12, while "-3" and "abc" both give -1.
    return ok && n >= 0 ? n : -1;
}
} // namespace

TkavroOCPPChargerCell::TkavroOCPPChargerCell(QWidget *AOwner, TkavroPageComponent *pc)
    : TkavroBaseCell(AOwner, pc)
{
    rightLabel()->hide();
    // Chargers show the component's name in the left label; the right one stays hidden.
    leftLabel()->setText(pc ? pc->Name() : QString());
    ocpp_id = chargerNumber(pc);
    statusicon = makePicture(this);
    currentLabel = makeLabel(this, 11, Qt::AlignCenter);
    button = makeRoundButton(this, [this] { onButtonClick(); });
    // Opacity goes 0.4 → 1.0 → 0.4 over 1400 ms and repeats without end while the charger shows a
    // current.
    m_charging = new QVariantAnimation(this);
    m_charging->setStartValue(0.4);
    m_charging->setKeyValueAt(0.5, 1.0);
    m_charging->setEndValue(0.4);
    m_charging->setDuration(1400);
    m_charging->setLoopCount(-1);
    connect(m_charging, &QVariantAnimation::valueChanged, this,
            [this](const QVariant &v) { statusicon->setOpacity(v.toDouble()); });
    if (pc) {
        // As in the overview: the raw extra is preferred, and a stored value of at least 2
        // characters is shown right away.
        Setextra(pc->extraraw().isEmpty() ? pc->extra() : pc->extraraw());
        if (pc->currentSValue().size() >= 2)
            setValue(pc->statusgroup(), QString(), pc->currentSValue(), 0);
    }
    updateCellStatus();
}

QStringList TkavroOCPPChargerCell::statusIdsOf(const TkavroPageComponent *pc)
{
    QStringList ids;
    if (!pc)
        return ids;
    // The trimmed status group when it is not empty, then the charger's value id when
    // chargerValueId gives one.
    if (!pc->statusgroup().trimmed().isEmpty())
        ids << pc->statusgroup().trimmed();
    const QString cid = chargerValueId(chargerNumber(pc));
    if (!cid.isEmpty())
        ids << cid;
    return ids;
}

QStringList TkavroOCPPChargerCell::statusIds() const
{
    return statusIdsOf(pagecomponent());
}

void TkavroOCPPChargerCell::Setextra(const QString &e)
{
    TkavroBaseCell::Setextra(e);
    const auto on = [&](const char *key) {
        // A flag is on only when its trimmed value is exactly "1".
        return kavro::lookupExtra(e, QLatin1String(key)).trimmed() == QLatin1String("1");
    };
    showfast = on("fastcharge");
    showunplug = on("unplug");
    fastsetup = on("fastsetup");
}

void TkavroOCPPChargerCell::processStatusString(const QString &group, const QString &value,
                                                const QString &)
{
    // Ids are filtered here; setValue itself reads any value it is given.
    if (statusIds().contains(group))
        setValue(group, QString(), value, 0);
}

void TkavroOCPPChargerCell::setValue(const QString &, const QString &, const QString &value, int)
{
    const std::optional<TChargerStatus> s = readChargerStatus(value);
    if (!s)
        return;
    if (TkavroPageComponent *c = pagecomponent())
        c->setCurrentSValue(value);
    m_s = *s;
    updateCellStatus();
}

void TkavroOCPPChargerCell::updateCellStatus()
{
    statusicon->setPicture(chargerPicture(m_s.status));
    // The current label and the pulse exist only while the status shows a current. Stopping resets
    // the opacity to full, so the icon is not left faded.
    const bool charging = chargerShowsCurrent(m_s.status);
    currentLabel->setVisible(charging);
    currentLabel->setText(charging ? currentText(m_s.current) : QString());
    if (charging && m_charging->state() != QAbstractAnimation::Running)
        m_charging->start();
    else if (!charging) {
        m_charging->stop();
        statusicon->setOpacity(1);
    }
    // The button kind comes from the status and the three extra flags; None hides it.
    m_button = chargerButton(m_s.status, showunplug, showfast, fastsetup);
    button->setVisible(m_button != TChargerButton::None);
    // Layout before showButton, since the button's visibility moves the status icon and its label.
    layoutRow();
    showButton();
}

void TkavroOCPPChargerCell::RefreshValues()
{
    TkavroBaseCell::RefreshValues();
    const QString cid = chargerValueId(ocpp_id);
    // Unlike the other energy rows, this asks on every refresh, with no staleness check.
    if (!cid.isEmpty())
        kavro::cellActions().getValueForGroup(cid, this, 0);
}

void TkavroOCPPChargerCell::SelectCell(QObject *Sender)
{
    TkavroBaseCell::SelectCell(Sender);
    // The tap's action depends on the status. Nothing happens for None, and otherwise only after
    // the user confirms.
    const TChargerAction a = chargerTap(m_s.status);
    if (a == TChargerAction::None)
        return;
    const QString question = kavro::translate(a == TChargerAction::Stop
                                                  ? QStringLiteral("Stop charging?")
                                                  : QStringLiteral("Start charging?"));
    if (Confirm(this, question))
        DoAction(a);
}

void TkavroOCPPChargerCell::onButtonClick()
{
    userActive();
    if (m_button == TChargerButton::Unplug)
        DoAction(TChargerAction::Unplug);
    else if (m_button == TChargerButton::Fast)
        DoAction(m_s.fast ? TChargerAction::FastOff : TChargerAction::FastOn);
}

void TkavroOCPPChargerCell::DoAction(TChargerAction action)
{
    // The group is derived from the charger number and the action; an empty group, or a refusal
    // from sendsToDevice, sends nothing. Otherwise "1" is written to that group.
    const QString group = chargerGroup(ocpp_id, action);
    if (group.isEmpty() || !sendsToDevice())
        return;
    kavro::cellActions().setValueForGroup(group, QString(), QStringLiteral("1"), this);
}

void TkavroOCPPChargerCell::SetfgColor(quint32 c)
{
    TkavroBaseCell::SetfgColor(c);
    const quint32 t = textColour(c);
    statusicon->setTint(t);
    kavro::setTextColor(currentLabel, t);
    showButton();
}

void TkavroOCPPChargerCell::showButton()
{
    // Picture "ocpp08" for the unplug button, "ocpp09" otherwise. The plate shows selected only
    // for the fast button while fast charging is on.
    showRoundButton(button,
                    m_button == TChargerButton::Unplug ? QStringLiteral("ocpp08")
                                                       : QStringLiteral("ocpp09"),
                    m_button == TChargerButton::Fast && m_s.fast, textColour(FfgColor));
}

void TkavroOCPPChargerCell::resizeEvent(QResizeEvent *event)
{
    TkavroBaseCell::resizeEvent(event);
    layoutRow();
}

void TkavroOCPPChargerCell::doLayout(QObject *Sender)
{
    TkavroBaseCell::doLayout(Sender);
    layoutRow();
}

void TkavroOCPPChargerCell::layoutRow()
{
    const double sf = SF() > 0 ? SF() : 1;
    const int h = innerHeight();
    const int right = width() - int((DesignOne() ? kDesignValueRight : 10) * sf);
    const int bs = int(40 * sf);
    button->setGeometry(right - bs, (h - bs) / 2, bs, bs);
    const int is = int(36 * sf);
    // The status icon sits 10 scaled left of a visible button and is raised 6 scaled, leaving room
    // for the current label beneath it.
    const int iconRight = button->isVisible() ? right - bs - int(10 * sf) : right;
    statusicon->setGeometry(iconRight - is, (h - is) / 2 - int(6 * sf), is, is);
    currentLabel->setGeometry(iconRight - is - int(10 * sf), (h + is) / 2 - int(6 * sf),
                              is + int(20 * sf), int(14 * sf));
}

// ---------------------------------------------------------------------------

namespace kavro {

void registerEnergyCells()
{
    // An energy row without an appliance id is the flow overview.
    const auto isOverview = [](const TkavroPageComponent *pc) {
        // No component, an empty status group, or "0" all mean the overview.
        return !pc || pc->statusgroup().trimmed().isEmpty() ||
               pc->statusgroup().trimmed() == QLatin1String("0");
    };
    // One "semelement" class chooses per component between the overview and an appliance row. The
    // same test chooses which status ids are returned, so the cell that is created and its
    // subscriptions always match.
    TkavroListPage::registerCellClass(
        QStringLiteral("semelement"),
        [isOverview](QWidget *parent, TkavroListPage *, TkavroPageComponent *pc,
                     bool) -> TkavroBaseCell * {
            if (isOverview(pc))
                return new TkavroSEMOverviewCell(parent, pc);
            return new TkavroSEMElementCell(parent, pc);
        },
        [isOverview](const TkavroPageComponent *pc) {
            return isOverview(pc) ? TkavroSEMOverviewCell::statusIdsOf(pc)
                                  : TkavroSEMElementCell::statusIdsOf(pc);
        });
    TkavroListPage::registerCellClass(
        QStringLiteral("ocppcharger"),
        [](QWidget *parent, TkavroListPage *, TkavroPageComponent *pc, bool) -> TkavroBaseCell * {
            return new TkavroOCPPChargerCell(parent, pc);
        },
        &TkavroOCPPChargerCell::statusIdsOf);
    // Icons on the photo page get the overview widget alone, without a list cell around it.
    TkavroPhotoIcon::setEnergyOverviewFactory([](TkavroPhotoIcon *icon, TkavroPageComponent *pc) {
        return new TkavroSEMOverview(icon, pc);
    });
}

} // namespace kavro
