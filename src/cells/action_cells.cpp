/*
 * Builds the tappable rows of a list page: value-sending buttons, page links and two-line
 * scene-editor items, with shared helpers for the page arrow and the left icon. A send-value row
 * turns its settings string into fields in Setextra; a tap then waits kActionDelayMs and runs
 * DoAction, which picks the first matching action from demo exit, address, account, menu, scene
 * and plain value. In pulse mode the press itself sends the value, and mouse down, mouse up,
 * leaving the row and two timers together make the up value go out once per press.
 */
#include "action_cells.h"

#include "cell_actions.h"
#include "design.h"
#include "icon_table.h"
#include "kavro_base.h"
#include "languages.h"
#include "local_images.h"
#include "page.h"
#include "page_component.h"
#include "profile_parser.h"
#include "text_util.h"

#include <QLabel>
#include <QMouseEvent>
#include <QPointer>
#include <QTimer>

#include <algorithm>
#include <cmath>

namespace kavro {

QLabel *makePageArrow(TkavroBaseCell *cell)
{
    if (!cell->DesignOne()) {
        auto *arrow = new QLabel(QStringLiteral("\u203A"));
        QFont f = arrow->font();
        f.setPointSize(22);
        arrow->setFont(f);
        setTextColor(arrow, 0xFF8899AA);
        return arrow;
    }
    // 50 high less 15 above and below.
    const int side = int(20 * cell->SF() + 0.5);
    auto *arrow = new QLabel(cell);
    arrow->setFixedSize(side, side);
    arrow->setAlignment(Qt::AlignCenter);
    arrow->setAttribute(Qt::WA_TransparentForMouseEvents);
    if (const TIconEntry *e = findIconEntry(QStringLiteral("design01pageindi"))) {
        // The picture is rendered at twice the side before iconPixmap fits it to the label.
        arrow->setPixmap(iconPixmap(renderIconEntry(*e, QSize(side * 2, side * 2)), arrow->size(),
                                    arrow->devicePixelRatioF(),
                                    TkavroDesign::instance().color(PaletteRole::Accent)));
    }
    return arrow;
}

bool applyRowIcon(TkavroBaseCell *cell, const QString &e, QString &iconKey)
{
    bool found = false;
    const int iconId = strToIntDef(lookupExtra(e, QStringLiteral("IconID")), 0);
    const QString image = lookupExtra(e, QStringLiteral("Image"));
    lookupExtra(e, QStringLiteral("IInv"), &found);
    const bool inv = found;
    // An icon ID wins and uses number 999; otherwise "IM241" yields characters two to four, 241.
    // An Image shorter than five characters or without digits there gives 0 and no icon.
    const int nr = iconId > 0 ? 999 : (image.size() >= 5 ? strToIntDef(image.mid(2, 3), 0) : 0);
    const QString key = QStringLiteral("%1/%2/%3").arg(nr).arg(iconId).arg(inv);
    // The key joins number, ID and inverted flag, so the same settings again leave the icon alone
    // and answer false.
    if (nr <= 0 || key == iconKey)
        return false;
    iconKey = key;
    cell->setIcon(true, nr, iconId > 0 ? iconId : 0, inv);
    return true;
}

} // namespace kavro

namespace {

const QString kAreYouSure = QStringLiteral("Are you sure?");

double seconds(const QString &text)
{
    QString t = text;
    // Accepts a comma as decimal separator: "1,5" becomes 1.5 seconds; text that is no number
    // gives 0.
    t.replace(QLatin1Char(','), QLatin1Char('.'));
    return kavro::strToFloatDef(t, 0);
}

} // namespace

// ---- send value -------------------------------------------------------------------

TkavroSendValueCell::TkavroSendValueCell(QWidget *AOwner, TkavroPageComponent *pc)
    : TkavroBaseCell(AOwner, pc)
{
    if (pc && pc->isPageLinkType()) {
        m_arrow = kavro::makePageArrow(this);
        setRightBox(m_arrow);
        // Link rows do not flash.
        if (DesignOne())
            selectanimation = false;
    }
    if (pc)
        Setextra(pc->extra());
}

TkavroSendValueCell::~TkavroSendValueCell() = default;

void TkavroSendValueCell::applyIcon(const QString &rest)
{
    bool found = false;
    // Unlike applyRowIcon, the built-in number is read from rest only when it starts with "IM".
    // The key also holds the side, so a change of side rebuilds the icon.
    const int iconId =
        kavro::strToIntDef(kavro::lookupExtra(rest, QStringLiteral("IconID"), &found), 0);
    kavro::lookupExtra(rest, QStringLiteral("IInv"), &found);
    const bool inv = found;
    int nr = 0;
    int id = 0;
    if (iconId > 0) {
        nr = 999;
        id = iconId;
    } else if (rest.size() >= 5 && rest.startsWith(QLatin1String("IM"))) {
        nr = kavro::strToIntDef(rest.mid(2, 3), 0);
    }
    // Link rows and rows with an arrow put the icon on the left whatever rest says.
    const bool left = rest.contains(QLatin1String("left")) ||
                      (pagecomponent() && pagecomponent()->isPageLinkType()) || m_arrow;
    const QString key = QStringLiteral("%1/%2/%3/%4").arg(nr).arg(id).arg(inv).arg(left);
    if (nr <= 0 || key == m_iconKey)
        return;
    m_iconKey = key;
    setIcon(left, nr, id, inv);
}

void TkavroSendValueCell::Setextra(const QString &e)
{
    TkavroBaseCell::Setextra(e);
    // The first five characters are the value type; the settings follow.
    SetEIS(e.left(5));
    const QString rest = e.mid(5);
    // stopdemo is sought in the whole string, every other setting only after the five-character
    // type; an empty rest returns before them and keeps the values set earlier.
    stopdemo = e.contains(QLatin1String("stopdemo"));
    if (rest.isEmpty())
        return;
    bool found = false;
    kavro::lookupExtra(rest, QStringLiteral("confirm"), &found);
    confirmb = found;
    kavro::lookupExtra(rest, QStringLiteral("puls"), &found);
    puls = found;
    pulsMin = seconds(kavro::lookupExtra(rest, QStringLiteral("pulsMin")));
    pulsMax = seconds(kavro::lookupExtra(rest, QStringLiteral("pulsMax")));
    upValue = kavro::lookupExtra(rest, QStringLiteral("upValue"));
    upGroup = kavro::lookupExtra(rest, QStringLiteral("upGroup"));
    upEis = kavro::lookupExtra(rest, QStringLiteral("upEIS"));
    openurls = kavro::decodeHexUrl(kavro::lookupExtra(rest, QStringLiteral("url")));
    gotoAccount =
        kavro::strToIntDef(kavro::lookupExtra(rest, QStringLiteral("gotoAccount"), &found), -1);
    // An absent key gives -1, as does a value that is no number.
    if (!found)
        gotoAccount = -1;
    gotoSN = kavro::lookupExtra(rest, QStringLiteral("gotoacsn"));
    gotoPN = kavro::lookupExtra(rest, QStringLiteral("gotoacpn"));
    gotoMenu = kavro::strToIntDef(kavro::lookupExtra(rest, QStringLiteral("gotoMenu"), &found), -1);
    if (!found)
        gotoMenu = -1;
    const QString scene = kavro::lookupExtra(rest, QStringLiteral("sceneID"), &found);
    sceneId = kavro::strToIntDef(scene, 0);
    // A scene number that is no number starts nothing, nor sends the row's value.
    sceneInvalid = found && !scene.trimmed().isEmpty() && sceneId <= 0;
    if (sceneId > 0)
        animationType = 2;
    scenelearn = kavro::lookupExtra(rest, QStringLiteral("scenelearn")) == QLatin1String("1");
    applyIcon(rest);
}

void TkavroSendValueCell::RefreshImages()
{
    Setextra(Fextra);
}

void TkavroSendValueCell::SelectCell(QObject *)
{
    if (!baseSelectSteps() || !isEnabled)
        return;
    // A pulse row asked for its confirmation when it was pressed.
    if (confirmb && !puls && !Confirm(this, kavro::translate(kAreYouSure)))
        return;
    // The action runs after the delay; the QPointer skips it when the row is gone by then.
    QPointer<TkavroSendValueCell> self(this);
    QTimer::singleShot(kActionDelayMs, this, [self] {
        if (self)
            self->DoAction();
    });
}

void TkavroSendValueCell::send(const QString &group, const QString &eis, const QString &value)
{
    if (!sendsToDevice())
        return;
    kavro::cellActions().setValueForGroup(group, eis, value, this);
}

void TkavroSendValueCell::DoAction()
{
    if (!isEnabled)
        return;
    userActive();
    TkavroPageComponent *pc = pagecomponent();
    // The order decides which action wins. A menu jump does not return, so the row still sends its
    // scene or value afterwards, while an account jump ends the action.
    if (stopdemo) {
        kavro::cellActions().gotoAccount(kavro::cellActions().activeAccount());
        return;
    }
    if (!openurls.isEmpty()) {
        kavro::openURL(openurls);
        return;
    }
    if (gotoMenu < 0) {
        if (gotoAccount >= 0) {
            kavro::cellActions().gotoAccountPage(gotoAccount, gotoPN);
            return;
        }
        if (!gotoSN.isEmpty()) {
            kavro::cellActions().gotoAccountSN(gotoSN, gotoPN);
            return;
        }
    } else {
        kavro::cellActions().gotoMenu(gotoMenu);
    }
    // Pulse rows send on press and release instead, so the tap itself sends nothing more.
    if (puls || sceneInvalid)
        return;
    if (sceneId > 0) {
        // A learn-scene row held longer than kLongPushMs asks to learn the scene instead of
        // starting it.
        if (scenelearn && longpush) {
            if (kavro::askConfirm(
                    kavro::translate(QStringLiteral("Please confirm learn scenario."))))
                kavro::cellActions().learnScene(sceneId);
            return;
        }
        send(QStringLiteral("0/0/0"), QStringLiteral("5.010"), QString::number(sceneId));
        return;
    }
    if (pc)
        send(pc->sendgroup(), FEIS, pc->value());
}

void TkavroSendValueCell::CellMouseDown()
{
    userActive();
    // Reset on each press so flags of the previous press cannot carry over.
    startDown = kavro::cellClockMs();
    pulsDown = true;
    longpush = false;
    upSent = false;
    if (!puls || !isEnabled)
        return;
    // Asked before anything moves. The finger has left the row for the
    // question, so an answered question ends the hold as a release does.
    bool asked = false;
    if (confirmb) {
        // pulsDown is false while the question is open, so a leave event meanwhile does not end
        // the hold; a refusal sends nothing and starts no timer.
        pulsDown = false;
        if (!Confirm(this, kavro::translate(kAreYouSure)))
            return;
        asked = true;
        pulsDown = true;
    }
    auto startTimer = [this](QTimer *&timer, double secs, void (TkavroSendValueCell::*tick)()) {
        if (secs <= 0)
            return;
        if (!timer) {
            timer = new QTimer(this);
            connect(timer, &QTimer::timeout, this, tick);
        }
        // Seconds to milliseconds, rounded: 1.5 becomes 1500; a zero or negative setting starts no
        // timer. Each timer is made once and restarted on every press.
        timer->start(int(std::lround(secs * 1000)));
    };
    startTimer(minTimer, pulsMin, &TkavroSendValueCell::onMinTimer);
    startTimer(maxTimer, pulsMax, &TkavroSendValueCell::onMaxTimer);
    if (TkavroPageComponent *pc = pagecomponent())
        send(pc->sendgroup(), FEIS, pc->value());
    // The press ends at once: with pulsMin 0 the up value goes straight out, otherwise the min
    // timer sends it unless the minimum has already passed.
    if (asked)
        CellMouseUp();
}

void TkavroSendValueCell::CellMouseUp()
{
    userActive();
    const qint64 held = kavro::cellClockMs() - startDown;
    // held counts from startDown: a 1200 ms hold marks a long push.
    if (pulsDown && held > kLongPushMs)
        longpush = true;
    // A release before the minimum leaves the up value to onMinTimer: with pulsMin 2 and a release
    // at 1500 ms it goes out when the timer fires at 2000 ms.
    if (puls && isEnabled && pulsDown && (pulsMin == 0 || held > pulsMin * 1000)) {
        sendUpValue();
        if (maxTimer)
            maxTimer->stop();
    }
    pulsDown = false;
}

void TkavroSendValueCell::onMinTimer()
{
    // Only after release; a row still held waits for its release or for the max timer.
    if (isEnabled && puls && !pulsDown) {
        sendUpValue();
        minTimer->stop();
    }
}

void TkavroSendValueCell::onMaxTimer()
{
    // The maximum ends the hold while the finger is still down, so the later release sends nothing
    // more.
    if (isEnabled && puls && pulsDown) {
        sendUpValue();
        pulsDown = false;
        maxTimer->stop();
    }
}

void TkavroSendValueCell::sendUpValue()
{
    // Once per press: whichever of release, minimum and maximum comes first.
    if (!isEnabled || upSent)
        return;
    userActive();
    upSent = true;
    if (minTimer)
        minTimer->stop();
    // The up telegram needs both a group and a value; an empty upEIS goes out as it is.
    if (!upGroup.isEmpty() && !upValue.isEmpty())
        send(upGroup, upEis, upValue);
}

void TkavroSendValueCell::mousePressEvent(QMouseEvent *event)
{
    // Only the left button drives the pulse logic; the base class still sees every button.
    if (event->button() == Qt::LeftButton)
        CellMouseDown();
    TkavroBaseCell::mousePressEvent(event);
}

void TkavroSendValueCell::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton)
        CellMouseUp();
    TkavroBaseCell::mouseReleaseEvent(event);
}

void TkavroSendValueCell::leaveEvent(QEvent *event)
{
    // Leaving a held row counts as letting it go.
    if (pulsDown)
        CellMouseUp();
    TkavroBaseCell::leaveEvent(event);
}

// ---- page link ----------------------------------------------------------------------

TkavroPageCell::TkavroPageCell(QWidget *AOwner, TkavroPageComponent *pc)
    : TkavroBaseCell(AOwner, pc)
{
    m_arrow = kavro::makePageArrow(this);
    setRightBox(m_arrow);
    // Page rows do not flash; the list page marks the page shown instead.
    if (DesignOne())
        selectanimation = false;
}

void TkavroPageCell::Setextra(const QString &e)
{
    TkavroBaseCell::Setextra(e);
    kavro::applyRowIcon(this, e, m_iconKey);
}

void TkavroPageCell::RefreshImages()
{
    Setextra(Fextra);
}

void TkavroPageCell::SelectCell(QObject *)
{
    if (!baseSelectSteps() || !isEnabled)
        return;
    // Without a page the tap does nothing beyond the base steps.
    if (IkavroPage *p = page())
        p->GotoPage(pagecomponent());
}

// ---- scene editor item ------------------------------------------------------------------

TkavroPartCell::TkavroPartCell(QWidget *AOwner) : TkavroBaseCell(AOwner, nullptr)
{
    forceClassic = true;
    // The base labels give way to the two labels made below.
    leftLabel()->hide();
    rightLabel()->hide();
    m_top = new QLabel(this);
    m_top->setTextFormat(Qt::PlainText);
    m_top->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    // Transparent for the mouse so taps reach the cell and its SelectCell.
    m_top->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_bottom = new QLabel(this);
    m_bottom->setTextFormat(Qt::PlainText);
    m_bottom->setAlignment(Qt::AlignLeft | Qt::AlignBottom);
    m_bottom->setAttribute(Qt::WA_TransparentForMouseEvents);
    // The name in the cell's font, the second line a little smaller.
    m_top->setFont(leftLabel()->font());
    QFont small = leftLabel()->font();
    // Two points smaller but never under 7: 12 gives 10, 8 gives 7.
    small.setPointSizeF(std::max(7.0, small.pointSizeF() - 2));
    m_bottom->setFont(small);
    doLayout(this);
}

void TkavroPartCell::doLayout(QObject *Sender)
{
    TkavroBaseCell::doLayout(Sender);
    // Text starts 5 pixels right of the left box or 15 from the edge, and ends 5 pixels before the
    // right box or the edge.
    const int left = leftBox() ? leftBox()->geometry().right() + 5 : 15;
    const int right = rightBox() ? rightBox()->x() - 5 : width() - 5;
    const int w = std::max(0, right - left);
    const int h = innerHeight();
    // With an inner height of 60 the name covers y 4 to 34 and the second line y 30 to 56.
    m_top->setGeometry(left, 4, w, h / 2);
    m_bottom->setGeometry(left, h / 2, w, h / 2 - 4);
}

void TkavroPartCell::resizeEvent(QResizeEvent *event)
{
    TkavroBaseCell::resizeEvent(event);
    doLayout(this);
}

void TkavroPartCell::SelectCell(QObject *)
{
    if (!baseSelectSteps())
        return;
    // The list hears of the tap only when onPartSelectItem is set.
    if (onPartSelectItem)
        onPartSelectItem(sceneItem);
}
