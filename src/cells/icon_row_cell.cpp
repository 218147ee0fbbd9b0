/*
 * Shows up to kMaxIcons icon buttons in one list row, each a TRowIcon set up from
 * "iconN<attr>=value" items of the row's extra text. Setextra creates the icons and feeds each
 * attribute to its icon. It shows only icons with a background and lays them out evenly. A click
 * follows the icon's type: a jump to an account, page or menu, opening a URL, sending or learning
 * a scene, or a group command. Without a type, the click toggles the icon and sends its select or
 * unselect telegram, with an optional timed pulse back. Selection also follows status values
 * checked against each icon's rule and kept in the status cache, so new icons show a known state
 * at once.
 */
#include "icon_row_cell.h"

#include "cell_actions.h"
#include "design.h"
#include "icon_table.h"
#include "kavro_base.h"
#include "keyboard_access.h"
#include "languages.h"
#include "local_images.h"
#include "page_component.h"
#include "plate_button.h"
#include "profile_parser.h"
#include "status_cache.h"
#include "text_util.h"
#include "value_cells.h"

#include <QMouseEvent>
#include <QPainter>
#include <QTimer>

#include <algorithm>
#include <cmath>
#include <optional>

namespace {

// This group and EIS receive the scene number of an "se" icon that has no select group of its own.
const QString kSceneGroup = QStringLiteral("0/0/0");
const QString kSceneEIS = QStringLiteral("5.010");

// A whole decimal number; nullopt for anything else.
std::optional<int> wholeNumber(const QString &text)
{
    // The text is trimmed, so " 7 " gives 7, while "3.5" and an empty text give nullopt.
    bool ok = false;
    const int v = text.trimmed().toInt(&ok);
    return ok ? std::optional<int>(v) : std::nullopt;
}

// The key=value items of an extra text, in order.
QList<QPair<QString, QString>> items(const QString &e)
{
    QList<QPair<QString, QString>> out;
    // Parts with no '=' or with an empty key (eq <= 0) are skipped. The key is trimmed but the
    // value is not, so " icon0type=ga" gives key "icon0type".
    for (const QString &part : e.split(QLatin1Char(','))) {
        const qsizetype eq = part.indexOf(QLatin1Char('='));
        if (eq <= 0)
            continue;
        out.append({part.left(eq).trimmed(), part.mid(eq + 1)});
    }
    return out;
}

// "icon3stat" → 3 and "stat"; -1 for keys that name no icon.
int iconIndex(const QString &key, QString *attribute)
{
    // Only one digit is read, so indexes run 0–9; "icon12stat" gives index 1 with attribute
    // "2stat".
    if (key.size() < 6 || !key.startsWith(QLatin1String("icon")) || !key.at(4).isDigit())
        return -1;
    *attribute = key.mid(5);
    return key.at(4).digitValue();
}

// A status rule: "gt", "lt", "eq", or any other condition for "not equal".
template <class T>
bool ruleHolds(const QString &condition, T value, T reference)
{
    if (condition == QLatin1String("gt"))
        return value > reference;
    if (condition == QLatin1String("lt"))
        return value < reference;
    if (condition == QLatin1String("eq"))
        return value == reference;
    // Any other condition, an empty one included, means "not equal".
    return value != reference;
}

bool isJumpType(const QString &t)
{
    // These jump types are the icons that unsetAllGotoPages unselects.
    return t == QLatin1String("ga") || t == QLatin1String("gp") || t == QLatin1String("gm");
}

quint32 roleColor(kavro::PaletteRole role)
{
    return kavro::TkavroDesign::instance().color(role);
}

} // namespace

// ---- one icon ----------------------------------------------------------------------------

TRowIcon::TRowIcon(TkavroIconRowCell *row) : QWidget(row), m_row(row)
{
    // Each icon stays hidden until Setextra finds that it has a background.
    hide();
    pulstimer = new QTimer(this);
    // The pulse timer gets its interval at each start in IconClick.
    pulstimer->setSingleShot(true);
    connect(pulstimer, &QTimer::timeout, this, [this] { PulsEnd(); });
    m_unselectTimer = new QTimer(this);
    m_unselectTimer->setSingleShot(true);
    m_unselectTimer->setInterval(kMomentaryMs);
    // This momentary selection is undone after kMomentaryMs by doSelectup.
    connect(m_unselectTimer, &QTimer::timeout, this, [this] { doSelectup(); });
    // Space or Enter: a tap; the menu key: a long press (learns a scene).
    TkavroKeyControl key;
    // Clearing longpress keeps Space or Enter from ever learning a scene.
    key.activate = [this] {
        longpress = false;
        IconClick();
    };
    key.longPress = [this] {
        longpress = true;
        IconClick();
    };
    key.name = [this] {
        const QString caption = m_row->accessibleCaption();
        // The name is the icon's 1-based position after the row's caption, e.g. "Lights 2";
        // without a caption it is just "2".
        const QString nr = QString::number(m_row->icons().indexOf(this) + 1);
        return caption.isEmpty() ? nr : caption + QLatin1Char(' ') + nr;
    };
    // Icons without a status id report -1; the others report their selection as 0 or 1.
    key.checked = [this] { return statusid.isEmpty() ? -1 : int(FSelected); };
    kavro::makeKeyboardControl(this, std::move(key));
}

void TRowIcon::setBGUnsel(const QString &bgcu)
{
    m_bgUnselName = bgcu;
    hasBackground = true;
    refreshImages();
}

void TRowIcon::setBGSel(const QString &bgcs)
{
    m_bgSelName = bgcs;
    refreshImages();
}

void TRowIcon::setFGSel(const QString &s)
{
    m_fgSelSpec = s;
    refreshImages();
}

void TRowIcon::setFGUnsel(const QString &s, bool fgcolorinv)
{
    m_fgUnselSpec = s;
    m_fgUnselInv = fgcolorinv;
    refreshImages();
}

QImage TRowIcon::foregroundFor(const QString &spec, bool inverted, bool *fullColour) const
{
    *fullColour = false;
    // "number-id-inverted"
    const QStringList parts = spec.split(QLatin1Char('-'));
    const int nr = kavro::strToIntDef(parts.value(0), 0);
    const int id = kavro::strToIntDef(parts.value(1), 0);
    // A number below 1 gives a null image, which paintEvent then skips.
    if (nr <= 0)
        return {};
    const QSize size(128, 128);
    const bool design = m_row->DesignOne();
    TLocalImages *images = kavro::cellImages();
    QImage img;
    if (images) {
        // The inverted variant is requested from the local images only in the classic design.
        // Without local images, any number except 999 is looked up in the icon table.
        img = images->getIcon(nr, id, !design && inverted, size);
    } else if (nr != 999) {
        if (const kavro::TIconEntry *e = kavro::findIconEntry(kavro::numberedIconName(nr)))
            img = kavro::renderIconEntry(*e, size);
    }
    // A full-colour device picture keeps its colours.
    *fullColour = nr == 999 && images && images->isFullColor(id);
    return img;
}

void TRowIcon::refreshImages()
{
    const bool design = m_row->DesignOne();
    if (design) {
        // Design one uses the same plate for both states; the names decide only whether a plate is
        // drawn at all.
        const QImage plate = kavro::cellResourceImage(QStringLiteral("design01buttonbg"), {128, 128});
        bgBmpUnsel = m_bgUnselName.isEmpty() ? QImage() : plate;
        bgBmpSel = m_bgSelName.isEmpty() ? QImage() : plate;
    } else {
        bgBmpUnsel = m_bgUnselName.isEmpty() ? QImage()
                                             : kavro::cellResourceImage(m_bgUnselName, {128, 128});
        bgBmpSel = m_bgSelName.isEmpty() ? QImage()
                                         : kavro::cellResourceImage(m_bgSelName, {128, 128});
    }
    const auto inverted = [](const QString &spec) {
        return spec.split(QLatin1Char('-')).value(2) == QLatin1String("1");
    };
    fgBmpSel = foregroundFor(m_fgSelSpec, inverted(m_fgSelSpec), &fgFullColorSel);
    // A high icon number on a light row is drawn light as well.
    const int unselNr = kavro::strToIntDef(m_fgUnselSpec.split(QLatin1Char('-')).value(0), 0);
    fgBmpUnsel = foregroundFor(m_fgUnselSpec,
                               inverted(m_fgUnselSpec) || (unselNr >= 100 && m_fgUnselInv),
                               &fgFullColorUnsel);
    update();
}

QImage TRowIcon::shownBackground() const
{
    return FSelected ? bgBmpSel : bgBmpUnsel;
}

QImage TRowIcon::shownForeground() const
{
    return FSelected ? fgBmpSel : fgBmpUnsel;
}

quint32 TRowIcon::shownForegroundTint() const
{
    const bool usable = m_buttonEnabled && !readonly;
    if (m_row->DesignOne()) {
        // A full-colour picture gets tint 0 in design one.
        if (FSelected ? fgFullColorSel : fgFullColorUnsel)
            return 0;
        if (!usable)
            return roleColor(FSelected ? kavro::PaletteRole::RowButtonDisabledIcon
                                       : kavro::PaletteRole::DisabledControl);
        return roleColor(FSelected ? kavro::PaletteRole::RoundButtonIconPressed
                                   : kavro::PaletteRole::RoundButtonIcon);
    }
    if (!usable)
        return 0xFF808080;
    const QString &spec = FSelected ? m_fgSelSpec : m_fgUnselSpec;
    const bool inv = spec.split(QLatin1Char('-')).value(2) == QLatin1String("1");
    // In the classic design, an usable icon is tinted white when its spec's third part is "1" and
    // black otherwise; an unusable one is grey.
    return inv ? 0xFFFFFFFF : 0xFF000000;
}

void TRowIcon::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const bool design = m_row->DesignOne();
    const QRect r = rect();
    if (design) {
        const bool usable = m_buttonEnabled && !readonly;
        // The plate colour depends on both selection and usability, so a read-only or disabled
        // icon never uses the round-button roles.
        const kavro::PaletteRole role =
            FSelected ? (usable ? kavro::PaletteRole::RoundButtonPressed
                                : kavro::PaletteRole::RowButtonSelected)
                      : (usable ? kavro::PaletteRole::RoundButton
                                : kavro::PaletteRole::RowButtonSelectedIcon);
        const QImage bg = shownBackground();
        if (!bg.isNull()) {
            p.drawPixmap(r, kavro::iconPixmap(bg, r.size(), devicePixelRatioF(), roleColor(role)));
        } else if (!(FSelected ? m_bgSelName : m_bgUnselName).isEmpty()) {
            p.setPen(Qt::NoPen);
            p.setBrush(QColor::fromRgba(roleColor(role)));
            const double radius = 12 * m_row->SF();
            p.drawRoundedRect(QRectF(r), radius, radius);
        }
    } else {
        const QImage bg = shownBackground();
        if (!bg.isNull())
            p.drawPixmap(r, kavro::iconPixmap(bg, r.size(), devicePixelRatioF()));
    }
    const QImage fg = shownForeground();
    if (fg.isNull())
        return;
    int inset = design ? 8 : 4;
    // Small design-one icons get a proportional inset; for example, width 49 at SF 1 gives an
    // inset of 7.
    if (design && width() < 56 * m_row->SF())
        inset = width() / 7;
    const QRect area = r.adjusted(inset, inset, -inset, -inset);
    if (!area.isEmpty())
        p.drawPixmap(area, kavro::iconPixmap(fg, area.size(), devicePixelRatioF(),
                                             shownForegroundTint()));
}

QString TRowIcon::cacheName() const
{
    // For example, account 2 and status id "1/2/3" of type int give "2.1/2/3.I1"; float values use
    // "F1".
    return QStringLiteral("%1.%2.%3")
        .arg(kavro::cellActions().activeAccount())
        .arg(statusid,
             statusvaluetype == QLatin1String("f") ? QStringLiteral("F1") : QStringLiteral("I1"));
}

void TRowIcon::setStat(const QString &s)
{
    const QStringList parts = s.split(QLatin1Char('-'));
    // A rule needs four parts, id-condition-value-type; a shorter one is ignored and the previous
    // rule stays.
    if (parts.size() < 4)
        return;
    statusid = parts.at(0);
    statuscondition = parts.at(1);
    statusvaluetype = parts.at(3) == QLatin1String("f") ? QStringLiteral("f") : QStringLiteral("i");
    // Both reference values are parsed, and a part that is no number gives 0. For example,
    // "1/2/3-gt-20.5-f" gives float 20.5 and int 0, and only the float one is used.
    statusvaluefloat = TkavroFreeValueCell::readNumber(parts.at(2)).value_or(0);
    statusvalueint = wholeNumber(parts.at(2)).value_or(0);
    // A cached value is applied at once, so the icon shows its state before the device answers.
    evaluateCached();
}

void TRowIcon::evaluateCached()
{
    if (statusid.isEmpty())
        return;
    const TkavroStatusCache &cache = TkavroStatusCache::instance();
    if (!cache.contains(cacheName()))
        return;
    if (statusvaluetype == QLatin1String("f"))
        setStatusFloat(cache.getFloat(cacheName()));
    else
        setStatusInt(cache.getInt(cacheName()));
}

void TRowIcon::setStatusInt(int val)
{
    setStatus(ruleHolds(statuscondition, val, statusvalueint));
}

void TRowIcon::setStatusFloat(double val)
{
    setStatus(ruleHolds(statuscondition, val, statusvaluefloat));
}

void TRowIcon::setStatusStr(const QString &val)
{
    // A value that is no number keeps the state.
    TkavroStatusCache &cache = TkavroStatusCache::instance();
    if (statusvaluetype == QLatin1String("f")) {
        const std::optional<double> v = TkavroFreeValueCell::readNumber(val);
        if (!v)
            return;
        cache.setFloat(cacheName(), *v);
        setStatusFloat(*v);
    } else {
        const std::optional<int> v = wholeNumber(val);
        if (!v)
            return;
        cache.setInt(cacheName(), *v);
        setStatusInt(*v);
    }
}

void TRowIcon::setStatus(bool selected)
{
    // An unchanged state causes no repaint.
    if (FSelected == selected)
        return;
    FSelected = selected;
    update();
}

void TRowIcon::doSelectup()
{
    // The pending timeout is stopped, so an explicit unselect is not repeated later.
    m_unselectTimer->stop();
    setStatus(false);
}

void TRowIcon::selectForAMoment()
{
    setStatus(true);
    // Restarting the timer lets each new momentary selection last the full kMomentaryMs.
    m_unselectTimer->start();
}

void TRowIcon::sendTelegram(const QString &group, const QString &eis, const QString &value)
{
    // Preview rows send nothing, but their icons still change the state they show.
    if (m_row->preview)
        return;
    kavro::cellActions().setValueForGroup(group, eis, value, m_row);
}

void TRowIcon::LearnScene()
{
    // A scene number that is no number teaches nothing.
    if (const std::optional<int> id = wholeNumber(actionv))
        kavro::cellActions().learnScene(*id);
}

void TRowIcon::PulsEnd()
{
    pulstimer->stop();
    // The timer ends a pulse. With puls 1, unselecting is followed by selecting again; with puls
    // 0, selecting is followed by unselecting.
    if (puls == 1) {
        if (slsl())
            sendTelegram(slgr, sles, slva);
        setStatus(true);
    } else if (puls == 0) {
        if (unsl())
            sendTelegram(unslgr, unsles, unslva);
        setStatus(false);
    }
}

void TRowIcon::IconClick()
{
    // Read-only and disabled icons ignore both clicks and keys.
    if (readonly || !m_buttonEnabled)
        return;
    m_row->userActive();
    if (!btype.isEmpty()) {
        // Any typed click first unselects every jump icon in the row, so after a "gp" click only
        // that page icon stays selected.
        m_row->unsetAllGotoPages();
        if (btype == QLatin1String("ga")) {
            // "ga" jumps without selecting the icon; a scene or page number that is no whole
            // number makes no jump.
            if (const std::optional<int> nr = wholeNumber(actionv))
                kavro::cellActions().gotoAccount(*nr);
            return;
        }
        if (btype == QLatin1String("gp")) {
            if (const std::optional<int> nr = wholeNumber(actionv))
                kavro::cellActions().gotoPageNr(*nr);
            setStatus(true);
            return;
        }
        if (btype == QLatin1String("gm")) {
            if (const std::optional<int> nr = wholeNumber(actionv))
                kavro::cellActions().gotoMenu(*nr);
            selectForAMoment();
            return;
        }
        if (btype == QLatin1String("gw")) {
            kavro::openURL(actionv);
            selectForAMoment();
            return;
        }
        if (btype == QLatin1String("se")) {
            // A long press on a learnable scene asks for confirmation and then learns the scene
            // instead of sending it.
            if (longpress && scenelearn) {
                if (kavro::askConfirm(kavro::translate(QStringLiteral("Are you sure?"))))
                    LearnScene();
            } else if (!actionv.isEmpty()) {
                // The icon's own select group wins. Otherwise the scene number goes to
                // kSceneGroup; for example, actionv "4" sends "4" with kSceneEIS.
                if (!slgr.isEmpty())
                    sendTelegram(slgr, sles, slva);
                else if (const std::optional<int> id = wholeNumber(actionv))
                    sendTelegram(kSceneGroup, kSceneEIS, QString::number(*id));
            }
            // An icon with a status id stays selected until a status value says otherwise.
            if (statusid.isEmpty())
                selectForAMoment();
            else
                setStatus(true);
            return;
        }
        if (btype == QLatin1String("sc")) {
            if (!actionv.isEmpty())
                sendTelegram(actionv, QStringLiteral("x"),
                             actionev.isEmpty() ? QStringLiteral("x") : actionev);
            selectForAMoment();
            return;
        }
    }
    // A toggle: unselect or select, with a pulse back when asked for.
    if (FSelected) {
        if (unsl())
            sendTelegram(unslgr, unsles, unslva);
        // When unselecting with puls 1, the timer is armed so that PulsEnd selects the icon again.
        if (puls == 1 && pulst >= 0)
            pulstimer->start(pulst);
    } else {
        if (slsl())
            sendTelegram(slgr, sles, slva);
        // When selecting with puls 0, the icon unselects after pulst seconds; for example, pulst 2
        // starts a 2000 ms timer.
        if (puls == 0 && pulst >= 0)
            pulstimer->start(pulst * 1000);
    }
    // The shown state flips whether or not a telegram went out.
    setStatus(!FSelected);
}

void TRowIcon::setButtonEnabled(bool e)
{
    m_buttonEnabled = e;
    update();
}

void TRowIcon::mousePressEvent(QMouseEvent *event)
{
    // Every press is accepted, even one that is ignored, so it stops at the icon.
    event->accept();
    if (event->button() != Qt::LeftButton || readonly || !m_buttonEnabled)
        return;
    onmousedown = kavro::cellClockMs();
    ismousedown = true;
    longpress = false;
}

void TRowIcon::mouseReleaseEvent(QMouseEvent *event)
{
    event->accept();
    if (event->button() != Qt::LeftButton || readonly || !m_buttonEnabled || !ismousedown)
        return;
    ismousedown = false;
    // A long press is decided at release: the button was held longer than kLongPressMs.
    longpress = kavro::cellClockMs() - onmousedown > kLongPressMs;
    // Releasing outside the icon cancels the click.
    if (rect().contains(event->position().toPoint()))
        IconClick();
}

void TRowIcon::leaveEvent(QEvent *event)
{
    // Leaving the icon ends the press, so releasing after coming back does nothing.
    ismousedown = false;
    QWidget::leaveEvent(event);
}

// ---- the row -------------------------------------------------------------------------------

TkavroIconRowCell::TkavroIconRowCell(QWidget *AOwner, TkavroPageComponent *pc)
    : TkavroBaseCell(AOwner, pc)
{
    if (DesignOne())
        iconmarge2 = 12 * SF();
    if (pc)
        Setextra(pc->extra());
}

TkavroIconRowCell::~TkavroIconRowCell()
{
    // Freed in reverse order.
    while (!m_icons.isEmpty())
        delete m_icons.takeLast();
}

void TkavroIconRowCell::Setextra(const QString &e)
{
    TkavroBaseCell::Setextra(e);
    const QColor fg = QColor::fromRgba(FfgColor);
    // A colour is light when its channels add up to more than 384; for example, (200, 200, 0)
    // gives 400, which is light.
    m_lightFg = fg.red() + fg.green() + fg.blue() > 384;
    // The count is held within [0, kMaxIcons]. Icons are only ever added, so a later, smaller
    // count keeps the icons already built.
    const int n = std::clamp(kavro::strToIntDef(kavro::lookupExtra(e, QStringLiteral("nroficons")), 0),
                             0, kMaxIcons);
    while (m_icons.size() < n)
        m_icons.append(new TRowIcon(this));

    for (const auto &[key, value] : items(e)) {
        QString attr;
        const int i = iconIndex(key, &attr);
        // Items of icons beyond the current count are ignored.
        if (i < 0 || i >= m_icons.size())
            continue;
        TRowIcon *icon = m_icons.at(i);
        if (attr == QLatin1String("bgcu"))
            icon->setBGUnsel(value);
        else if (attr == QLatin1String("bgcs"))
            icon->setBGSel(value);
        else if (attr == QLatin1String("icim"))
            icon->setFGUnsel(value, m_lightFg);
        else if (attr == QLatin1String("isim"))
            icon->setFGSel(value);
        else if (attr == QLatin1String("stat"))
            icon->setStat(value);
        else if (attr == QLatin1String("usgr"))
            icon->unslgr = value;
        else if (attr == QLatin1String("uses"))
            icon->unsles = value;
        else if (attr == QLatin1String("usva"))
            icon->unslva = value;
        else if (attr == QLatin1String("slgr"))
            icon->slgr = value;
        else if (attr == QLatin1String("sles"))
            icon->sles = value;
        else if (attr == QLatin1String("slva"))
            icon->slva = value;
        else if (attr == QLatin1String("type"))
            icon->btype = value;
        else if (attr == QLatin1String("gpv") || attr == QLatin1String("gmv") ||
                 attr == QLatin1String("gav") || attr == QLatin1String("sceneid") ||
                 attr == QLatin1String("scv"))
            icon->actionv = value;
        else if (attr == QLatin1String("gwv"))
            icon->actionv = kavro::decodeHexUrl(value);
        else if (attr == QLatin1String("scev"))
            icon->actionev = value;
        else if (attr == QLatin1String("svro") || attr == QLatin1String("swro") ||
                 attr == QLatin1String("shro"))
            icon->readonly = true;
        else if (attr == QLatin1String("scenelearn"))
            icon->scenelearn = value == QLatin1String("1");
        else if (attr == QLatin1String("swpuls"))
            icon->puls = kavro::strToIntDef(value, -1);
        else if (attr == QLatin1String("swpulst"))
            icon->pulst = kavro::strToIntDef(value, 1);
    }
    for (TRowIcon *icon : std::as_const(m_icons))
        icon->setVisible(icon->hasBackground);
    if (pagecomponent())
        setEnabledChanged(isEnabled && pagecomponent()->isEnabled());
    layoutIcons();
}

void TkavroIconRowCell::RefreshImages()
{
    for (TRowIcon *icon : std::as_const(m_icons))
        icon->refreshImages();
}

void TkavroIconRowCell::RefreshValues()
{
    TkavroBaseCell::RefreshValues();
    // Each icon with a status id asks for its group; icons that share a group each ask once.
    for (TRowIcon *icon : std::as_const(m_icons))
        if (!icon->statusid.isEmpty())
            kavro::cellActions().getValueForGroup(icon->statusid, this, 0);
}

void TkavroIconRowCell::processStatusString(const QString &group, const QString &value,
                                            const QString &ttype)
{
    TkavroBaseCell::processStatusString(group, value, ttype);
    // Status strings take the same path as values, with an empty EIS and tag 0.
    setValue(group, QString(), value, 0);
}

void TkavroIconRowCell::setValue(const QString &id, const QString &eis, const QString &value,
                                 int tag)
{
    TkavroBaseCell::setValue(id, eis, value, tag);
    for (TRowIcon *icon : std::as_const(m_icons))
        if (!icon->statusid.isEmpty() && icon->statusid == id)
            icon->setStatusStr(value);
}

void TkavroIconRowCell::setEnabledChanged(bool e)
{
    TkavroBaseCell::setEnabledChanged(e);
    for (TRowIcon *icon : std::as_const(m_icons))
        icon->setButtonEnabled(e);
}

QStringList TkavroIconRowCell::statusIds() const
{
    QStringList ids = TkavroBaseCell::statusIds();
    for (TRowIcon *icon : std::as_const(m_icons))
        if (!icon->statusid.isEmpty() && !ids.contains(icon->statusid))
            ids << icon->statusid;
    return ids;
}

QStringList TkavroIconRowCell::statusIdsOf(const TkavroPageComponent *pc)
{
    QStringList ids = TkavroBaseCell::statusIdsOf(pc);
    if (!pc)
        return ids;
    // The same count and "stat" items as Setextra are read without building icons, so the ids are
    // known before the row exists.
    const int n = std::clamp(
        kavro::strToIntDef(kavro::lookupExtra(pc->extra(), QStringLiteral("nroficons")), 0), 0,
        kMaxIcons);
    for (const auto &[key, value] : items(pc->extra())) {
        QString attr;
        const int i = iconIndex(key, &attr);
        if (i < 0 || i >= n || attr != QLatin1String("stat"))
            continue;
        const QStringList parts = value.split(QLatin1Char('-'));
        if (parts.size() >= 4 && !parts.at(0).isEmpty() && !ids.contains(parts.at(0)))
            ids << parts.at(0);
    }
    return ids;
}

void TkavroIconRowCell::unsetAllGotoPages()
{
    for (TRowIcon *icon : std::as_const(m_icons))
        if (isJumpType(icon->btype))
            icon->doSelectup();
}

void TkavroIconRowCell::doLayout(QObject *Sender)
{
    TkavroBaseCell::doLayout(Sender);
    layoutIcons();
}

void TkavroIconRowCell::resizeEvent(QResizeEvent *event)
{
    TkavroBaseCell::resizeEvent(event);
    layoutIcons();
}

void TkavroIconRowCell::layoutIcons()
{
    const int n = int(m_icons.size());
    if (n == 0)
        return;
    const double w = width();
    const double h = innerHeight();
    // The icon size is bounded by the height less the vertical margins and by one slot of the
    // width less the side margins. For example, w 400, h 100, n 4, iconmarge 5 and iconmarge2 12
    // give min(76, 87.5) = 76. The slot width counts every icon, shown or not.
    iconsize = std::max(0.0, std::min(h - 2 * iconmarge2, (w - 2 * iconmarge) / n - 2 * iconmarge));
    QList<TRowIcon *> shown;
    for (TRowIcon *icon : std::as_const(m_icons))
        if (icon->hasBackground)
            shown << icon;
    const int a = int(shown.size());
    if (a == 0)
        return;
    // Visible icons share the row evenly.
    const double gap = (w - iconsize * a) / a;
    const int side = int(std::lround(iconsize));
    for (int i = 0; i < a; ++i) {
        const double x = gap / 2 + (iconsize + gap) * i;
        shown.at(i)->setGeometry(int(std::lround(x)), int(std::lround((h - iconsize) / 2)), side,
                                 side);
        // Raising puts each icon above the row's other child widgets.
        shown.at(i)->raise();
    }
}
