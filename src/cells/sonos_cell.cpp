/*
 * Sonos player controls in three forms: a list cell, a full-screen view opened from that cell or
 * from a photo page, and a small plate on a photo icon. Each form holds a TSonosControlSet, which
 * owns the transport buttons and the volume slider, keeps a TPlayerState, turns presses into
 * commands sent through cellActions().setValueForGroup and redraws from the state. Status text
 * reaches setValue, is decoded, parsed for the player's UDN and applied to the state. While a
 * status is applied, updatingstatus is set so slider moves made by the program send nothing. The
 * cell hands each status to its open full-screen view, which also rebuilds its favourites and
 * rooms lists.
 */
#include "sonos_cell.h"

#include "cell_actions.h"
#include "design.h"
#include "keyboard_access.h"
#include "list_page.h"
#include "local_images.h"
#include "log.h"
#include "page_component.h"
#include "photo_page.h"
#include "plate_button.h"
#include "track_bar.h"
#include "value_cells.h"

#include <QHash>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPropertyAnimation>
#include <QScrollArea>
#include <QTimer>
#include <QVBoxLayout>
#include <QVariantAnimation>

#include <algorithm>
#include <cmath>

using namespace kavro::sonos;

namespace {

QString udnOf(const TkavroPageComponent *pc)
{
    // A null component gives an empty UDN, and every caller in this file then treats the player as
    // absent.
    return pc ? pc->getExtraValue(QStringLiteral("udn"), true).trimmed() : QString();
}

// A status line belongs to a player when its id holds the player's UDN.
bool isPlayersStatus(const QString &id, const QString &udn)
{
    // An empty UDN never matches, although every string contains it, and ids holding "UPNPuuid"
    // are refused even when they also hold the UDN.
    return !udn.isEmpty() && id.contains(udn) && !id.contains(QLatin1String("UPNPuuid"));
}

// A translucent sheet over a player that cannot be reached now; the controls
// under it still take presses.
QWidget *makeOfflineView(QWidget *owner)
{
    auto *w = new QWidget(owner);
    // Mouse events pass through the sheet, so the player can still be driven while it shows.
    w->setAttribute(Qt::WA_TransparentForMouseEvents);
    w->setAutoFillBackground(true);
    QPalette p = w->palette();
    // Grey at alpha 110 of 255, so the controls stay visible beneath it.
    p.setColor(QPalette::Window, QColor(128, 128, 128, 110));
    w->setPalette(p);
    // Starts hidden; each owner sets it from the state's online flag and raises it after layout.
    w->hide();
    return w;
}

// The seek bar: the bar and its filled part; a release reports where.
class TSeekBar : public QWidget
{
public:
    // Receives the release point's x in the bar's own coordinates; the owner turns it into a seek
    // target with the bar width.
    std::function<void(double x)> onRelease;
    // Share of the bar drawn filled; paintEvent multiplies the width by it directly, with no
    // clamping here.
    double fraction = 0;
    quint32 colour = 0xFFFFFFFF;
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        // A 4 px track centred vertically; for a 16 px tall widget its top is 6.
        const QRectF bar(0, height() / 2.0 - 2, width(), 4);
        QColor c = QColor::fromRgba(colour);
        QColor dim = c;
        // The unfilled track uses the same colour at 30 % opacity, and the filled part uses it at
        // full strength.
        dim.setAlphaF(0.3);
        p.setPen(Qt::NoPen);
        p.setBrush(dim);
        p.drawRoundedRect(bar, 2, 2);
        p.setBrush(c);
        p.drawRoundedRect(QRectF(bar.left(), bar.top(), bar.width() * fraction, bar.height()), 2,
                          2);
    }
    // Accepting the press keeps the mouse grab on the bar, so the matching release arrives here
    // and not at the parent.
    void mousePressEvent(QMouseEvent *e) override { e->accept(); }
    void mouseReleaseEvent(QMouseEvent *e) override
    {
        if (e->button() == Qt::LeftButton && onRelease)
            onRelease(e->position().x());
    }
};

} // namespace

// ---------------------------------------------------------------------------
// TSonosButton

namespace {
// What a picture button does, for assistive technology.
QString buttonName(const QString &picture)
{
    // Built once. An unknown picture name gets an empty accessible name, since value() returns a
    // default QString.
    static const QHash<QString, QString> names = {
        {QStringLiteral("sonosplay"), QStringLiteral("Play")},
        {QStringLiteral("sonospause"), QStringLiteral("Pause")},
        {QStringLiteral("sonosprev"), QStringLiteral("Previous")},
        {QStringLiteral("sonosnext"), QStringLiteral("Next")},
        {QStringLiteral("sonosspeaker"), QStringLiteral("Mute")},
        {QStringLiteral("sonosmute"), QStringLiteral("Unmute")},
        {QStringLiteral("sonosshuffle"), QStringLiteral("Shuffle")},
        {QStringLiteral("sonosrepeat"), QStringLiteral("Repeat")},
        {QStringLiteral("sonosrepeat1"), QStringLiteral("Repeat one")},
        {QStringLiteral("sonosfullscreen"), QStringLiteral("Full screen")},
        {QStringLiteral("sonosqueue"), QStringLiteral("Favourites")},
        {QStringLiteral("sonosroom"), QStringLiteral("Rooms")},
        {QStringLiteral("backx"), QStringLiteral("Back")},
    };
    return names.value(picture);
}
} // namespace

TSonosButton::TSonosButton(const QString &picture, QWidget *parent)
    : TkavroTintedPicture(parent, picture)
{
    // Black until the owner applies its foreground colour through setTint.
    setTint(0xFF000000);
    setCursor(Qt::PointingHandCursor);
    TkavroKeyControl key;
    // Keyboard activation emits the same clicked signal as a mouse click, so both paths share one
    // handler.
    key.activate = [this] { emit clicked(); };
    kavro::makeKeyboardControl(this, std::move(key));
    setAccessibleName(buttonName(picture));
}

void TSonosButton::setPicture(const QString &name)
{
    TkavroTintedPicture::setPicture(name);
    setAccessibleName(buttonName(name));
}

void TSonosButton::mousePressEvent(QMouseEvent *event)
{
    // Other buttons fall through to QWidget's default handling and never dim the picture or arm a
    // click.
    if (event->button() != Qt::LeftButton)
        return QWidget::mousePressEvent(event);
    event->accept();
    m_down = true;
    setDimmed(true);
}

void TSonosButton::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton)
        return QWidget::mouseReleaseEvent(event);
    event->accept();
    // A click needs a press seen here and a release inside the button. A release outside only
    // undims the picture.
    const bool was = m_down;
    m_down = false;
    setDimmed(false);
    if (was && rect().contains(event->position().toPoint()))
        emit clicked();
}

// ---------------------------------------------------------------------------
// TSonosControlSet

TSonosControlSet::TSonosControlSet(QWidget *owner, bool shuffleRepeat,
                                   std::function<void()> activity)
    : sender(owner), m_activity(std::move(activity))
{
    // The buttons are children of owner, which positions them; the set keeps plain pointers only.
    // Every connection uses owner as context, so it is cut when owner is destroyed.
    muteButton = new TSonosButton(QStringLiteral("sonosspeaker"), owner);
    prevButton = new TSonosButton(QStringLiteral("sonosprev"), owner);
    playButton = new TSonosButton(QStringLiteral("sonosplay"), owner);
    nextButton = new TSonosButton(QStringLiteral("sonosnext"), owner);
    QObject::connect(muteButton, &TSonosButton::clicked, owner, [this] { onMuteButtonClick(); });
    QObject::connect(prevButton, &TSonosButton::clicked, owner, [this] { onPrevButtonClick(); });
    QObject::connect(playButton, &TSonosButton::clicked, owner, [this] { onPlayButtonClick(); });
    QObject::connect(nextButton, &TSonosButton::clicked, owner, [this] { onNextButtonClick(); });
    // Without shuffleRepeat these two stay null; setTint and showState check for that, and only
    // owners built with true put them in their button rows.
    if (shuffleRepeat) {
        shuffleButton = new TSonosButton(QStringLiteral("sonosshuffle"), owner);
        repeatButton = new TSonosButton(QStringLiteral("sonosrepeat"), owner);
        QObject::connect(shuffleButton, &TSonosButton::clicked, owner,
                         [this] { onShuffleButtonClick(); });
        QObject::connect(repeatButton, &TSonosButton::clicked, owner,
                         [this] { onRepeatButtonClick(); });
    }
    slider = new TkavroTrackBar(Qt::Horizontal, owner);
    slider->setAccessibleName(QStringLiteral("Volume"));
    slider->setRange(0, 100);
    // Changes made during a drag are skipped here and sent once on sliderReleased; changes by key
    // or click send at once.
    QObject::connect(slider, &QSlider::valueChanged, owner, [this] {
        if (!slider->isSliderDown())
            onSliderChange();
    });
    QObject::connect(slider, &QSlider::sliderReleased, owner, [this] { onSliderChange(); });
    // Shows the default state until the first status arrives.
    showState();
}

qint64 TSonosControlSet::now()
{
    // Time stamp handed to the player state on each press and each applied status.
    return kavro::cellClockMs();
}

void TSonosControlSet::send(const std::optional<TCommand> &c, QObject *sender)
{
    // An empty optional means the state chose to send nothing for this press, so nothing goes out.
    if (!c)
        return;
    // The players' commands carry no data-point type.
    kavro::cellActions().setValueForGroup(c->group, QString(), c->value, sender);
}

void TSonosControlSet::showState()
{
    // The previous flag is saved and restored because callers such as processJson have already set
    // it. Clearing it here would let the slider's setValue below send a volume command.
    const bool was = updatingstatus;
    updatingstatus = true;
    playButton->setPicture(state.playing ? QStringLiteral("sonospause")
                                         : QStringLiteral("sonosplay"));
    prevButton->setOpacity(state.canPrev ? 1 : 0.5);
    nextButton->setOpacity(state.canNext ? 1 : 0.5);
    muteButton->setPicture(state.muted ? QStringLiteral("sonosmute")
                                       : QStringLiteral("sonosspeaker"));
    if (shuffleButton) {
        // A negative shuffle value hides the button; only 1 shows it at full opacity.
        shuffleButton->setVisible(state.shuffle >= 0);
        shuffleButton->setOpacity(state.shuffle == 1 ? 1 : 0.5);
    }
    if (repeatButton) {
        repeatButton->setVisible(state.repeati >= 0);
        // Value 2 switches to the repeat-one picture; 1 and 2 show full opacity, 0 shows half.
        repeatButton->setPicture(state.repeati == 2 ? QStringLiteral("sonosrepeat1")
                                                    : QStringLiteral("sonosrepeat"));
        repeatButton->setOpacity(state.repeati >= 1 ? 1 : 0.5);
    }
    // While the user drags, incoming volume does not move the thumb out from under the finger.
    if (!slider->isSliderDown())
        slider->setValue(state.volume);
    updatingstatus = was;
}

void TSonosControlSet::setTint(quint32 argb)
{
    // Shuffle and repeat may be null, so each pointer is checked before tinting.
    for (TSonosButton *b :
         {muteButton, shuffleButton, prevButton, playButton, nextButton, repeatButton}) {
        if (b)
            b->setTint(argb);
    }
}

void TSonosControlSet::onPlayButtonClick()
{
    // Each handler first reports activity, then asks the state for the command built from UDN and
    // the press time, then sends it with the owner as sender.
    m_activity();
    send(state.pressPlay(UDN, now()), sender);
    // Redraws from the state as it stands after the press, without waiting for the next status.
    // Prev and next do not redraw.
    showState();
}

void TSonosControlSet::onPrevButtonClick()
{
    m_activity();
    send(state.pressPrev(UDN, now()), sender);
}

void TSonosControlSet::onNextButtonClick()
{
    m_activity();
    send(state.pressNext(UDN, now()), sender);
}

void TSonosControlSet::onMuteButtonClick()
{
    m_activity();
    send(state.pressMute(UDN, now()), sender);
    showState();
}

void TSonosControlSet::onShuffleButtonClick()
{
    m_activity();
    send(state.pressShuffle(UDN, now()), sender);
    showState();
}

void TSonosControlSet::onRepeatButtonClick()
{
    m_activity();
    send(state.pressRepeat(UDN, now()), sender);
    showState();
}

void TSonosControlSet::onSliderChange()
{
    // Returns while a status is being applied, and when the slider already equals the state's
    // volume, so echoing the player's own level sends nothing.
    if (updatingstatus || slider->value() == state.volume)
        return;
    m_activity();
    send(state.setVolume(UDN, slider->value(), now()), sender);
}

// ---------------------------------------------------------------------------
// TfavplItem

TfavplItem::TfavplItem(TSonosFSView *fs, const TFavItem &i, QWidget *parent)
    : QWidget(parent), item(i), m_fs(fs)
{
    // Icon kind 2 uses the queue picture and every other kind the favourite picture.
    image = new TSonosButton(
        item.icon == 2 ? QStringLiteral("sonosqueue") : QStringLiteral("sonosfavorite"), this);
    // The picture and the label let mouse events through, so the release lands on the row itself.
    image->setAttribute(Qt::WA_TransparentForMouseEvents);
    Nlabel = new QLabel(item.name, this);
    Nlabel->setTextFormat(Qt::PlainText);
    Nlabel->setAttribute(Qt::WA_TransparentForMouseEvents);
    // Rows are 50 px tall; layout() places the 30 px icon centred in that height.
    setFixedHeight(50);
    setCursor(Qt::PointingHandCursor);
    // The row is the button; its picture only decorates it.
    image->setFocusPolicy(Qt::NoFocus);
    TkavroKeyControl key;
    // Keyboard activation plays the item exactly as a click does, through the full-screen view.
    key.activate = [this] { m_fs->onFavPlClick(this); };
    key.name = [this] { return item.name; };
    kavro::makeKeyboardControl(this, std::move(key));
}

void TfavplItem::layout()
{
    image->setGeometry(10, 10, 30, 30);
    // The label runs from x 50 to 10 px short of the right edge, and its width never drops below
    // zero.
    Nlabel->setGeometry(50, 0, std::max(0, width() - 60), height());
}

void TfavplItem::mouseReleaseEvent(QMouseEvent *event)
{
    // Only a left release inside the row plays the item.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
        m_fs->onFavPlClick(this);
}

void TfavplItem::paintEvent(QPaintEvent *)
{
    // Children are placed on every paint, so they follow the width the scroll list gives the row.
    layout();
    QPainter p(this);
    // A faint white line on the bottom pixel separates one row from the next.
    p.setPen(QColor(255, 255, 255, 50));
    p.drawLine(0, height() - 1, width(), height() - 1);
}

// ---------------------------------------------------------------------------
// TgroupItem

TgroupItem::TgroupItem(TSonosFSView *fs, const TRoomItem &r, QWidget *parent)
    : QWidget(parent), room(r), m_fs(fs)
{
    // The check and mute pictures are chosen by setFirst below.
    Nlabel = new QLabel(room.name, this);
    Nlabel->setTextFormat(Qt::PlainText);
    incButton = new TSonosButton(QString(), this);
    muteButton = new TSonosButton(QString(), this);
    vslider = new TkavroTrackBar(Qt::Horizontal, this);
    vslider->setAccessibleName(room.name + QStringLiteral(": Volume"));
    vslider->setRange(0, 100);
    // This setValue reaches onSliderChange, which returns because the value equals room.volume, so
    // building a row sends nothing.
    vslider->setValue(room.volume);
    connect(incButton, &TSonosButton::clicked, this, [this] { onClickEnable(); });
    connect(muteButton, &TSonosButton::clicked, this, [this] { onClickMute(); });
    // As in the control set, a drag sends only on release.
    connect(vslider, &QSlider::sliderReleased, this, [this] { onSliderChange(); });
    connect(vslider, &QSlider::valueChanged, this, [this] {
        if (!vslider->isSliderDown())
            onSliderChange();
    });
    setFirst(room.first);
    // The start height comes from membership; endani then shows or hides the second line to match.
    setFixedHeight(targetHeight());
    endani();
}

int TgroupItem::targetHeight() const
{
    // A room that belongs to the group, or is the player itself, is tall. Only tall rows show mute
    // and volume.
    return room.inGroup || room.first ? kTallHeight : kShortHeight;
}

void TgroupItem::setFirst(bool first)
{
    room.first = first;
    // The player's own room shows as checked but at half opacity, because it cannot be unchecked.
    incButton->setPicture(room.inGroup || first ? QStringLiteral("sonoscheckon")
                                                : QStringLiteral("sonoscheckoff"));
    incButton->setOpacity(first ? 0.5 : 1);
    // The mute picture is refreshed here as well, so onClickMute reuses this method to redraw.
    muteButton->setPicture(room.muted ? QStringLiteral("sonosmute")
                                      : QStringLiteral("sonosspeaker"));
}

// The top 50 px hold the check and the name; the line at y 60 holds mute and volume.
void TgroupItem::layout()
{
    incButton->setGeometry(10, 10, 30, 30);
    Nlabel->setGeometry(50, 0, std::max(0, width() - 60), 50);
    muteButton->setGeometry(10, 60, 30, 30);
    vslider->setGeometry(50, 60, std::max(0, width() - 70), 30);
}

void TgroupItem::endani()
{
    // Visibility follows the real height, so at the end of an animation the controls match where
    // the row stopped.
    const bool tall = height() >= kTallHeight;
    muteButton->setVisible(tall);
    vslider->setVisible(tall);
    layout();
}

void TgroupItem::onClickEnable()
{
    m_fs->UserActive();
    if (room.first)
        return; // the player itself cannot leave its group
    // Membership is toggled locally before the status confirms it. A later status that differs
    // rebuilds all rows.
    const bool join = !room.inGroup;
    room.inGroup = join;
    // Only reached when room.first is false; this call redraws the check picture for the new
    // membership.
    setFirst(false);
    auto *ani = new QVariantAnimation(this);
    ani->setDuration(kAnimationMs);
    // A join grows the row from short to tall over kAnimationMs, and a leave shrinks it.
    ani->setStartValue(join ? kShortHeight : kTallHeight);
    ani->setEndValue(join ? kTallHeight : kShortHeight);
    if (join) {
        // On a join the second line stays hidden during growth, and endani shows it once the row
        // is tall.
        muteButton->hide();
        vslider->hide();
    }
    connect(ani, &QVariantAnimation::valueChanged, this,
            [this](const QVariant &v) { setFixedHeight(v.toInt()); });
    connect(ani, &QVariantAnimation::finished, this, [this] { endani(); });
    // The animation is a child of the row and deletes itself once it stops.
    ani->start(QAbstractAnimation::DeleteWhenStopped);
    // Sent with the view as sender, and followed by a status refresh from the cell or photo page.
    TSonosControlSet::send(roomJoin(m_fs->UDN(), room.id, join), m_fs);
    m_fs->refreshMeta();
}

void TgroupItem::onClickMute()
{
    m_fs->UserActive();
    // Toggled locally, with the picture redrawn through setFirst before the player replies.
    room.muted = !room.muted;
    setFirst(room.first);
    TSonosControlSet::send(roomMute(room.id, room.muted), m_fs);
    m_fs->refreshMeta();
}

void TgroupItem::onSliderChange()
{
    // An unchanged value does nothing. This guard alone stops setValue calls made by the program
    // from sending, because these rows have no updatingstatus flag.
    if (vslider->value() == room.volume)
        return;
    m_fs->UserActive();
    room.volume = vslider->value();
    TSonosControlSet::send(roomVolume(room.id, room.volume), m_fs);
    m_fs->refreshMeta();
}

void TgroupItem::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setPen(QColor(255, 255, 255, 50));
    p.drawLine(0, height() - 1, width(), height() - 1);
}

// ---------------------------------------------------------------------------
// TSonosFSView

TSonosFSView::TSonosFSView(QWidget *AOwner)
    : QWidget(AOwner), m_controls(this, true, [this] { UserActive(); })
{
    // paintEvent fills every pixel, so Qt need not clear the background first.
    setAttribute(Qt::WA_OpaquePaintEvent);
    exitButton = new TSonosButton(QStringLiteral("backx"), this);
    favplButton = new TSonosButton(QStringLiteral("sonosqueue"), this);
    roomButton = new TSonosButton(QStringLiteral("sonosroom"), this);
    // The opacity of these two buttons also serves as the open state: 1 means the panel is open
    // and 0.5 means closed (see roomViewOpen).
    favplButton->setOpacity(0.5);
    roomButton->setOpacity(0.5);
    connect(exitButton, &TSonosButton::clicked, this, [this] { onExitButtonClick(); });
    connect(favplButton, &TSonosButton::clicked, this, [this] { onFavPLButtonClick(); });
    connect(roomButton, &TSonosButton::clicked, this, [this] { onRoomButtonClick(); });

    auto label = [this](int px, bool bold) {
        auto *l = new QLabel(this);
        l->setTextFormat(Qt::PlainText);
        l->setAlignment(Qt::AlignCenter);
        QFont f = l->font();
        f.setPixelSize(px);
        f.setBold(bold);
        l->setFont(f);
        return l;
    };
    musicLabel1 = label(20, true);
    musicLabel2 = label(16, false);
    seekLabel1 = label(12, false);
    seekLabel2 = label(12, false);
    seekLabel1->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    seekLabel2->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    seekLabel1->setText(QStringLiteral("0:00"));
    seekLabel2->setText(QStringLiteral("0:00"));
    groupsTitle = label(14, false);

    auto *bar = new TSeekBar(this);
    bar->onRelease = [this](double x) { seekMouseUp(x); };
    // seekBar always holds this TSeekBar, which the static_casts elsewhere in the view depend on.
    seekBar = bar;

    // The two sliding lists, each a scroll box under a title.
    auto makePanel = [this](QScrollArea *&area, QWidget *&list, QLabel **title) {
        auto *panel = new QWidget(this);
        panel->setAutoFillBackground(true);
        QPalette p = panel->palette();
        p.setColor(QPalette::Window, QColor(30, 30, 30, 235));
        p.setColor(QPalette::WindowText, Qt::white);
        panel->setPalette(p);
        auto *box = new QVBoxLayout(panel);
        // The 50 px top margin leaves the top buttons uncovered by the list.
        box->setContentsMargins(0, 50, 0, 0);
        if (title) {
            *title = new QLabel(panel);
            (*title)->setTextFormat(Qt::PlainText);
            (*title)->setAlignment(Qt::AlignCenter);
            box->addWidget(*title);
        }
        area = new QScrollArea(panel);
        area->setFrameShape(QFrame::NoFrame);
        area->setWidgetResizable(true);
        area->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        // The list has no parent until setWidget, which makes the scroll area its owner.
        list = new QWidget;
        auto *rows = new QVBoxLayout(list);
        rows->setContentsMargins(0, 0, 0, 0);
        rows->setSpacing(0);
        // The trailing stretch keeps the rows at the top; the rebuild methods insert each row
        // before it (count() - 1).
        rows->addStretch(1);
        area->setWidget(list);
        area->viewport()->setAutoFillBackground(false);
        list->setAutoFillBackground(false);
        box->addWidget(area, 1);
        panel->hide();
        return panel;
    };
    // Only the rooms panel has a title line; the favourites panel gets nullptr.
    popupPanel1 = makePanel(groupsLV, m_roomList, &groupsTitle1);
    popupPanel2 = makePanel(favplsLV, m_favList, nullptr);

    offlineView1 = makeOfflineView(this);

    // The timer always runs, and each tick does nothing unless the state says the player is
    // playing.
    seekTimer = new QTimer(this);
    seekTimer->setInterval(int(kSeekTickMs));
    connect(seekTimer, &QTimer::timeout, this, [this] { updateSeekPositionTimer(); });
    seekTimer->start();
    setForeground(0xFFFFFFFF);
}

TSonosFSView::~TSonosFSView()
{
    // Drops any pending requests that name this view as sender, so no reply is delivered to a
    // deleted view.
    kavro::cellActions().removeAllSenders(this);
}

void TSonosFSView::setUDN(const QString &udn)
{
    m_controls.UDN = udn;
}

void TSonosFSView::setForeground(quint32 argb)
{
    m_fg = argb;
    m_controls.setTint(argb);
    for (TSonosButton *b : {exitButton, favplButton, roomButton})
        b->setTint(argb);
    for (QLabel *l : {musicLabel1, musicLabel2, seekLabel1, seekLabel2, groupsTitle})
        kavro::setTextColor(l, argb);
    // The seek bar reads its colour at paint time, so update() below repaints it in the new
    // colour.
    static_cast<TSeekBar *>(seekBar)->colour = argb;
    update();
}

void TSonosFSView::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    doLayout();
}

// Builds upward from the bottom edge. With h = 800, the volume row sits at y 736, the buttons at
// 676, the seek bar at 642 with its times at 656, the artist line at 608 and the title at 578.
void TSonosFSView::doLayout()
{
    const int w = width();
    const int h = height();
    const int cx = w / 2;
    const int b = 44;
    exitButton->setGeometry(10, 10, 36, 36);
    roomButton->setGeometry(w - 100, 10, 36, 36);
    favplButton->setGeometry(w - 50, 10, 36, 36);
    groupsTitle->setGeometry(60, 10, std::max(0, w - 170), 36);

    // From the bottom: volume, buttons, seek bar, titles; the art fills the rest.
    int y = h - 20 - b;
    m_controls.muteButton->setGeometry(cx - 170, y + 4, 36, 36);
    m_controls.slider->setGeometry(cx - 124, y, 294, b);
    y -= b + 16;
    const int step = 64;
    TSonosButton *row[] = {m_controls.shuffleButton, m_controls.prevButton, m_controls.playButton,
                           m_controls.nextButton, m_controls.repeatButton};
    for (int i = 0; i < 5; ++i)
        row[i]->setGeometry(cx + (i - 2) * step - b / 2, y, b, b);
    y -= 34;
    const int barw = std::min(w - 40, 400);
    seekBar->setGeometry(cx - barw / 2, y, barw, 16);
    seekLabel1->setGeometry(cx - barw / 2, y + 14, 100, 16);
    seekLabel2->setGeometry(cx + barw / 2 - 100, y + 14, 100, 16);
    y -= 34;
    musicLabel2->setGeometry(20, y, std::max(0, w - 40), 24);
    y -= 30;
    musicLabel1->setGeometry(20, y, std::max(0, w - 40), 28);
    offlineView1->setGeometry(rect());

    // Both panels are at most 360 px wide. Only open panels are moved to their resting place;
    // closed ones keep their off-screen position.
    const int pw = std::min(w, 360);
    popupPanel1->resize(pw, h);
    popupPanel2->resize(pw, h);
    if (roomViewOpen())
        popupPanel1->move(0, 0);
    if (favPLViewOpen())
        popupPanel2->move(w - pw, 0);
    // Keeps the back button above any panel that has slid in.
    exitButton->raise();
    layoutRooms();
    update();
}

void TSonosFSView::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.fillRect(rect(), QColor(24, 24, 24));
    // The album art between the top buttons and the titles, square.
    const int top = 56;
    const int bottom = musicLabel1->geometry().top() - 10;
    // The art is the largest square between y 56 and 10 px above the title. For a width of 480
    // with the title at 578, the side is min(440, 512) = 440, and it is placed at y 92.
    const int side = std::max(0, std::min(width() - 40, bottom - top));
    // With no room left, the plain dark fill is all that is drawn.
    if (side <= 0)
        return;
    const QRect art((width() - side) / 2, top + (bottom - top - side) / 2, side, side);
    if (!m_metaImage.isNull()) {
        p.setRenderHint(QPainter::SmoothPixmapTransform);
        // Scaled to keep its aspect ratio and centred in the square, so a non-square cover leaves
        // bars.
        const QImage scaled = m_metaImage.scaled(art.size(), Qt::KeepAspectRatio,
                                                 Qt::SmoothTransformation);
        p.drawImage(art.center() - scaled.rect().center(), scaled);
    } else {
        // No art: a faint note on a faint square.
        p.fillRect(art, QColor(255, 255, 255, 20));
        // The placeholder note is a quarter of the square's size, tinted white and drawn at 25 %
        // opacity.
        QImage note = kavro::cellResourceImage(QStringLiteral("sonosqueue"), art.size() / 4);
        if (!note.isNull()) {
            TLocalImages::colorBitmap(note, 0xFFFFFFFF);
            p.setOpacity(0.25);
            p.drawImage(art.center() - note.rect().center(), note);
        }
    }
}

void TSonosFSView::onExitButtonClick()
{
    // The first available owner closes the view: the cell, then the photo page, then the onExit
    // callback that the cell sets when there is no top frame.
    UserActive();
    if (cell)
        cell->endFullScreen();
    else if (photopage)
        photopage->endSonosFS();
    else if (onExit)
        onExit();
}

void TSonosFSView::processJson(const QString &s)
{
    const std::optional<TStatusDoc> doc = readStatus(s, m_controls.UDN);
    if (!doc)
        return; // parse errors leave the view as it is
    // Held for the whole update so that slider changes from showState send nothing. It is cleared,
    // not restored, at the end.
    m_controls.updatingstatus = true;
    const auto [line1, line2] = viewTitles(*doc);
    musicLabel1->setText(line1);
    musicLabel2->setText(line2);
    // A cover is requested only for a non-empty URL that differs from the last one. m_imgurl is
    // stored even when it is too short to fetch, so the same URL is not tried again.
    if (doc->img && !doc->img->isEmpty() && *doc->img != m_imgurl) {
        m_imgurl = *doc->img;
        if (m_imgurl.size() > 7)
            kavro::cellActions().getSonosImage(m_imgurl, this);
    }
    // The titles above are always updated. Controls, seek, group name and lists change only when
    // the state accepts the document, and the lists only when the document is complete.
    const TPlayerState::TApplied applied = m_controls.state.apply(*doc, TSonosControlSet::now());
    if (applied.applied) {
        m_controls.showState();
        updateSeekPosition();
        if (doc->groupName) {
            groupsTitle->setText(showText(*doc->groupName));
            groupsTitle1->setText(showText(*doc->groupName));
        }
        if (applied.complete) {
            if (doc->favourites)
                rebuildFavourites(*doc->favourites);
            if (doc->rooms)
                rebuildRooms(*doc->rooms);
        }
    }
    m_controls.updatingstatus = false;
    // The offline sheet follows the online flag even when the document was not applied.
    offlineView1->setVisible(!m_controls.state.online);
    offlineView1->raise();
    exitButton->raise();
}

void TSonosFSView::rebuildFavourites(const QList<TFavItem> &items)
{
    // Unchanged items keep the existing rows, along with their scroll position. Any difference
    // deletes every row and rebuilds the list.
    QList<TFavItem> old;
    for (TfavplItem *i : favpl)
        old.append(i->item);
    if (old == items)
        return;
    qDeleteAll(favpl);
    favpl.clear();
    auto *rows = static_cast<QVBoxLayout *>(m_favList->layout());
    for (const TFavItem &item : items) {
        auto *row = new TfavplItem(this, item, m_favList);
        kavro::setTextColor(row->Nlabel, 0xFFFFFFFF);
        row->image->setTint(0xFFFFFFFF);
        // Inserted before the trailing stretch, so the rows keep the incoming order.
        rows->insertWidget(rows->count() - 1, row);
        favpl.append(row);
    }
}

void TSonosFSView::rebuildRooms(const QList<TRoomItem> &rooms)
{
    // Rows carry local changes such as a toggled group membership, so a status that disagrees with
    // them rebuilds the list.
    QList<TRoomItem> old;
    for (TgroupItem *g : groups)
        old.append(g->room);
    if (old == rooms)
        return;
    qDeleteAll(groups);
    groups.clear();
    auto *rows = static_cast<QVBoxLayout *>(m_roomList->layout());
    for (const TRoomItem &room : rooms) {
        auto *row = new TgroupItem(this, room, m_roomList);
        kavro::setTextColor(row->Nlabel, 0xFFFFFFFF);
        row->incButton->setTint(0xFFFFFFFF);
        row->muteButton->setTint(0xFFFFFFFF);
        rows->insertWidget(rows->count() - 1, row);
        groups.append(row);
    }
    layoutRooms();
}

void TSonosFSView::layoutRooms()
{
    for (TgroupItem *g : groups)
        g->layout();
}

void TSonosFSView::updateSeekPosition()
{
    const TPlayerState &s = m_controls.state;
    static_cast<TSeekBar *>(seekBar)->fraction = seekFraction(s.seekCurPos, s.seekMaxPos);
    seekBar->update();
    // Elapsed time is capped at the total. With a current position of 75 and a maximum of 60, the
    // labels show 60 elapsed and 0 remaining.
    const qint64 pos = std::min(s.seekCurPos, s.seekMaxPos);
    seekLabel1->setText(elapsedText(pos));
    seekLabel2->setText(remainingText(s.seekMaxPos - pos));
}

void TSonosFSView::updateSeekPositionTimer()
{
    // A paused player keeps its shown position. While playing, seekTick advances the state once
    // every kSeekTickMs.
    if (!m_controls.state.playing)
        return;
    m_controls.state.seekTick();
    updateSeekPosition();
}

void TSonosFSView::seekMouseUp(double x)
{
    UserActive();
    // The state builds the seek command from the release x and the bar width.
    TSonosControlSet::send(
        m_controls.state.seekAt(m_controls.UDN, x, seekBar->width(), TSonosControlSet::now()),
        this);
    updateSeekPosition();
}

bool TSonosFSView::roomViewOpen() const
{
    // Reads the open state from the button's opacity: 1 is open, 0.5 is closed.
    return roomButton->opacity() > 0.75;
}

bool TSonosFSView::favPLViewOpen() const
{
    return favplButton->opacity() > 0.75;
}

void TSonosFSView::slide(QWidget *panel, int from, int to, bool hideAtEnd)
{
    // The panel is placed at the start position first, so no frame shows it at its old place.
    panel->move(from, 0);
    panel->show();
    panel->raise();
    exitButton->raise();
    // The animation belongs to the panel and deletes itself when it stops.
    auto *ani = new QPropertyAnimation(panel, "pos", panel);
    ani->setDuration(kSlideMs);
    ani->setStartValue(QPoint(from, 0));
    ani->setEndValue(QPoint(to, 0));
    // When a panel is reopened before its slide-out ends, the open check keeps it from being
    // hidden.
    if (hideAtEnd)
        connect(ani, &QPropertyAnimation::finished, panel, [panel, this] {
            // A panel opened again meanwhile stays.
            if ((panel == popupPanel1 && !roomViewOpen()) ||
                (panel == popupPanel2 && !favPLViewOpen()))
                panel->hide();
        });
    ani->start(QAbstractAnimation::DeleteWhenStopped);
}

void TSonosFSView::onFavPLButtonClick()
{
    UserActive();
    if (favPLViewOpen())
        hideFavPLView();
    else
        showFavPLView();
}

void TSonosFSView::onRoomButtonClick()
{
    UserActive();
    if (roomViewOpen())
        hideRoomView();
    else
        showRoomView();
}

void TSonosFSView::showRoomView()
{
    // Only one side panel is open at a time, so the other is closed first.
    if (favPLViewOpen())
        hideFavPLView();
    roomButton->setOpacity(1);
    // Slides in from just past the left edge to x 0.
    slide(popupPanel1, -popupPanel1->width(), 0, false);
    // The rows are laid out after a short delay, once the panel has been shown at its size.
    QTimer::singleShot(5, this, [this] { layoutRooms(); });
}

void TSonosFSView::hideRoomView()
{
    roomButton->setOpacity(0.5);
    slide(popupPanel1, popupPanel1->x(), -popupPanel1->width(), true);
}

void TSonosFSView::showFavPLView()
{
    if (roomViewOpen())
        hideRoomView();
    favplButton->setOpacity(1);
    // Slides in from the right edge until its right side meets the view's edge.
    slide(popupPanel2, width(), width() - popupPanel2->width(), false);
}

void TSonosFSView::hideFavPLView()
{
    favplButton->setOpacity(0.5);
    slide(popupPanel2, popupPanel2->x(), width(), true);
}

void TSonosFSView::onFavPlClick(TfavplItem *item)
{
    UserActive();
    // Activity is reported even for a null item, which then does nothing else.
    if (!item)
        return;
    // Records a manual send in the state before the favourite command goes out.
    m_controls.state.lastManualSend = TSonosControlSet::now();
    TSonosControlSet::send(favouriteCommand(m_controls.UDN, item->item), this);
    hideFavPLView();
}

void TSonosFSView::refreshMeta()
{
    // Asks the owning cell or photo page to request a new status.
    if (cell)
        cell->RefreshValues();
    else if (photopage)
        photopage->RefreshValues(this);
}

void TSonosFSView::UserActive()
{
    // Reports activity to the actions service and to whichever owner is set.
    kavro::cellActions().userAction();
    if (cell)
        cell->userActive();
    else if (photopage)
        photopage->userActive();
}

void TSonosFSView::imageLoaded(const QByteArray &data)
{
    parseImage(data);
}

void TSonosFSView::parseImage(const QByteArray &data)
{
    // Empty data clears the cover, and paintEvent then draws the placeholder.
    m_metaImage = data.isEmpty() ? QImage() : TLocalImages::parseDataToBitmap(data);
    update();
}

// ---------------------------------------------------------------------------
// TkavroSonosCell

TkavroSonosCell::TkavroSonosCell(QWidget *AOwner, TkavroPageComponent *pc)
    : TkavroBaseCell(AOwner, pc), m_controls(this, true, [this] { userActive(); })
{
    m_controls.UDN = udnOf(pc);
    musicLabel = new TxFlexLabel(this);
    fsButton = new TSonosButton(QStringLiteral("sonosfullscreen"), this);
    connect(fsButton, &TSonosButton::clicked, this, [this] { onFSButtonClick(); });
    offlineView = makeOfflineView(this);
    // A provisional 120 px height, scaled; layoutRow later sets the measured one.
    setRowHeight(int(120 * SF()));
    updateColors();
}

TkavroSonosCell::~TkavroSonosCell()
{
    // An open full-screen view is unlinked first so it cannot call back into this cell, then
    // deleted later, and the top frame is hidden.
    if (m_sfv) {
        m_sfv->cell = nullptr;
        m_sfv->deleteLater();
        if (const auto &top = kavro::topFrameService(); top.hide)
            top.hide();
    }
}

QStringList TkavroSonosCell::statusIdsOf(const TkavroPageComponent *pc)
{
    const QString udn = udnOf(pc);
    if (udn.isEmpty())
        return {};
    // The extended-status id, the basic-status id and the bare UDN. An empty UDN gives no ids at
    // all.
    return {QLatin1String(kExtendedPrefix) + udn, QLatin1String(kBasicPrefix) + udn, udn};
}

QStringList TkavroSonosCell::statusIds() const
{
    return statusIdsOf(pagecomponent());
}

void TkavroSonosCell::resizeEvent(QResizeEvent *event)
{
    TkavroBaseCell::resizeEvent(event);
    layoutRow();
}

void TkavroSonosCell::doLayout(QObject *Sender)
{
    TkavroBaseCell::doLayout(Sender);
    layoutRow();
}

void TkavroSonosCell::layoutRow()
{
    const double sf = SF() > 0 ? SF() : 1;
    // Lays out inside the card when there is one, else across the row's inner height.
    const QRect area = hasCard() ? cardRect() : QRect(0, 0, width(), innerHeight());
    // In the design look the controls line up with the names of the other cards.
    const int x0 = DesignOne() ? int(kDesignLabelLeft * sf) : int(10 * sf);
    const int x1 = DesignOne() ? width() - int(kDesignValueRight * sf) : width() - int(10 * sf);
    const int w = std::max(0, x1 - x0);
    const int b = int(36 * sf);
    int y = area.top() + int(8 * sf);
    fsButton->setGeometry(x0 + w - b, y, b, b);
    musicLabel->setGeometry(x0, y, std::max(0, w - b - int(8 * sf)), b);
    musicLabel->DoResize(this);
    y += b + int(8 * sf);
    TSonosButton *row[] = {m_controls.shuffleButton, m_controls.prevButton,
                           m_controls.playButton, m_controls.nextButton,
                           m_controls.repeatButton};
    // Steps are 52 px scaled, fewer when the width is short. For sf = 1 and w = 300 the step is 52
    // and the row of five spans 260 px.
    const int step = std::min(int(52 * sf), w / 5);
    for (int i = 0; i < 5; ++i)
        row[i]->setGeometry(x0 + i * step, y, std::min(b, step), b);
    // Mute and volume beside the buttons when there is room, else below.
    int vx = x0 + 5 * step + int(10 * sf);
    int vy = y;
    if (x0 + w - vx < int(160 * sf)) {
        vx = x0;
        vy = y + b + int(4 * sf);
    }
    m_controls.muteButton->setGeometry(vx, vy, b, b);
    m_controls.slider->setGeometry(vx + b + int(6 * sf), vy,
                                   std::max(0, x0 + w - vx - b - int(6 * sf)), b);
    // In that example the row is 8 + 36 + 8 + 36 + 4 + 36 + 8 = 136 px tall.
    const int bottom = vy + b + int(8 * sf);
    // The height is set only when it differs from the current one, and never while donotsetheight
    // holds.
    if (bottom - area.top() != innerHeight() && !donotsetheight)
        setRowHeight(bottom - area.top());
    offlineView->setGeometry(area);
    offlineView->raise();
}

void TkavroSonosCell::processStatusString(const QString &group, const QString &value,
                                          const QString &ttype)
{
    // Statuses are ignored while the cell is hidden, has no component, has no UDN or the value is
    // empty. ttype is not used.
    if (!isVis() || !pagecomponent() || m_controls.UDN.isEmpty() || value.isEmpty())
        return;
    if (isPlayersStatus(group, m_controls.UDN))
        setValue(group, QString(), value, 0);
}

void TkavroSonosCell::RefreshValues()
{
    TkavroBaseCell::RefreshValues();
    if (m_controls.UDN.isEmpty())
        return;
    // Asks for the extended status until one has arrived, and then for the basic one only.
    const char *prefix = m_extStatus.isEmpty() ? kExtendedPrefix : kBasicPrefix;
    kavro::cellActions().getValueForGroup(QLatin1String(prefix) + m_controls.UDN, this, 0);
}

void TkavroSonosCell::setValue(const QString &id, const QString &eis, const QString &value,
                               int tag)
{
    Q_UNUSED(id);
    Q_UNUSED(eis);
    Q_UNUSED(tag);
    if (!isVis() || !pagecomponent())
        return;
    // Ids are not checked here; processStatusString has already filtered them.
    const QString json = decodeStatusText(value);
    if (json.isEmpty())
        return;
    // The open view gets the JSON first and parses it on its own, so it updates even if this
    // cell's own parse fails.
    if (m_sfv)
        m_sfv->processJson(json);
    const std::optional<TStatusDoc> doc = readStatus(json, m_controls.UDN);
    if (!doc)
        return;
    (doc->extended ? m_extStatus : m_basStatus) = json;
    m_controls.updatingstatus = true;
    musicLabel->setText(cellTitle(*doc));
    if (m_controls.state.apply(*doc, TSonosControlSet::now()).applied)
        m_controls.showState();
    m_controls.updatingstatus = false;
    showOffline();
}

void TkavroSonosCell::showOffline()
{
    // The sheet also covers a disabled cell, not only an offline player.
    offlineView->setVisible(!m_controls.state.online || !isEnabled);
    offlineView->raise();
}

void TkavroSonosCell::SetfgColor(quint32 c)
{
    TkavroBaseCell::SetfgColor(c);
    updateColors();
}

void TkavroSonosCell::setEnabledChanged(bool e)
{
    TkavroBaseCell::setEnabledChanged(e);
    showOffline();
}

void TkavroSonosCell::updateColors()
{
    // Falls back to black when no foreground colour is set.
    quint32 c = FfgColor != 0 ? FfgColor : 0xFF000000;
    if (DesignOne()) {
        const quint32 accent = kavro::TkavroDesign::instance().color(kavro::PaletteRole::Accent);
        if (accent != 0)
            c = accent;
        const int scheme = kavro::TkavroDesign::instance().colorScheme();
        // Schemes 1 to 6 choose their own two-digit style, and any other scheme uses 1. For
        // example, scheme 3 gives "trackbarstyleD01C03".
        m_controls.slider->setStyleLookup(
            QStringLiteral("trackbarstyleD01C%1")
                .arg(scheme >= 1 && scheme <= 6 ? scheme : 1, 2, 10, QLatin1Char('0')));
    } else {
        m_controls.slider->setStyleLookup(QStringLiteral("trackbarstyle"));
    }
    m_controls.setTint(c);
    fsButton->setTint(c);
    // The title in the font and colour of the other rows' names.
    if (musicLabel->FLabelx) {
        musicLabel->FLabelx->setFont(leftLabel()->font());
        kavro::setTextColor(musicLabel->FLabelx,
                       leftLabel()->palette().color(QPalette::WindowText).rgba());
        musicLabel->DoResize(this);
    }
}

void TkavroSonosCell::onFSButtonClick()
{
    userActive();
    setFS(true);
}

void TkavroSonosCell::setFS(bool fulls)
{
    if (!fulls) {
        endFullScreen();
        return;
    }
    // A second request while a view is open does nothing.
    if (m_sfv)
        return;
    const auto &top = kavro::topFrameService();
    // The view covers the top frame's widget when there is one, otherwise this cell's window,
    // which then needs onExit to close it.
    QWidget *host = top.get ? top.get() : nullptr;
    auto *view = new TSonosFSView(host ? host : window());
    if (!host)
        view->onExit = [this] { endFullScreen(); };
    view->cell = this;
    view->setUDN(m_controls.UDN);
    view->setGeometry(view->parentWidget()->rect());
    view->show();
    view->raise();
    view->doLayout();
    m_sfv = view;
    // Stored statuses are replayed, extended before basic, so the view shows the player at once.
    if (!m_extStatus.isEmpty())
        view->processJson(m_extStatus);
    if (!m_basStatus.isEmpty())
        view->processJson(m_basStatus);
}

void TkavroSonosCell::endFullScreen()
{
    TSonosFSView *view = m_sfv;
    if (!view)
        return;
    // Unlinked and hidden first, so later statuses and exit clicks no longer reach it.
    m_sfv = nullptr;
    view->cell = nullptr;
    view->hide();
    // Events still running on the view finish before it goes.
    QTimer::singleShot(TSonosFSView::kFreeDelayMs, view, &QObject::deleteLater);
    if (const auto &top = kavro::topFrameService(); top.hide)
        top.hide();
}

// ---------------------------------------------------------------------------
// TkavroSonosCompact

TkavroSonosCompact::TkavroSonosCompact(QWidget *AOwner, TkavroPageComponent *pc)
    : QWidget(AOwner), m_pc(pc), m_controls(this, false, [this] { userActive(); })
{
    // No shuffle or repeat here, so only prev, play, next, mute and volume are laid out.
    m_controls.UDN = udnOf(pc);
    offlineView = makeOfflineView(this);
    setFGColor(0xFFFFFFFF);
}

void TkavroSonosCompact::paintEvent(QPaintEvent *)
{
    // A dark plate keeps the buttons readable on any plan picture.
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0, 0, 0, 140));
    p.drawRoundedRect(QRectF(rect()), 8, 8);
}

void TkavroSonosCompact::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    doLayout();
}

void TkavroSonosCompact::doLayout()
{
    const int w = width();
    const int h = height();
    // Buttons on the upper half, mute and volume on the lower one.
    const int b = std::max(8, std::min(h / 2 - 4, w / 4));
    const int gap = std::max(0, (w - 3 * b) / 4);
    TSonosButton *row[] = {m_controls.prevButton, m_controls.playButton, m_controls.nextButton};
    for (int i = 0; i < 3; ++i)
        row[i]->setGeometry(gap + i * (b + gap), 2, b, b);
    const int y = h - b - 2;
    m_controls.muteButton->setGeometry(4, y, b, b);
    // Volume fills what is left of the lower line after mute; in the example it is 142 px wide
    // starting at x 54.
    m_controls.slider->setGeometry(b + 8, y, std::max(0, w - b - 12), b);
    offlineView->setGeometry(rect());
    offlineView->raise();
}

void TkavroSonosCompact::RefreshValues()
{
    // The plate follows the component's enabled state on every refresh.
    if (m_pc)
        setEnabledChanged(m_pc->isEnabled());
    if (m_controls.UDN.isEmpty())
        return;
    const char *prefix = m_extStatus.isEmpty() ? kExtendedPrefix : kBasicPrefix;
    kavro::cellActions().getValueForGroup(QLatin1String(prefix) + m_controls.UDN, this, 0);
}

void TkavroSonosCompact::setValue(const QString &id, const QString &, const QString &value, int)
{
    // Unlike the cell, the plate checks both the id and its own visibility here.
    if (!isVisible() || !isPlayersStatus(id, m_controls.UDN))
        return;
    const QString json = decodeStatusText(value);
    const std::optional<TStatusDoc> doc = readStatus(json, m_controls.UDN);
    if (!doc)
        return;
    (doc->extended ? m_extStatus : m_basStatus) = json;
    m_controls.updatingstatus = true;
    if (m_controls.state.apply(*doc, TSonosControlSet::now()).applied)
        m_controls.showState();
    m_controls.updatingstatus = false;
    offlineView->setVisible(!m_controls.state.online);
}

void TkavroSonosCompact::setFGColor(quint32 c)
{
    // A zero colour means white.
    m_controls.setTint(c != 0 ? c : 0xFFFFFFFF);
}

void TkavroSonosCompact::setEnabledChanged(bool e)
{
    m_enabled = e;
    setEnabled(e);
}

void TkavroSonosCompact::userActive()
{
    kavro::cellActions().userAction();
    // Activity is reported to the nearest enclosing photo page only.
    for (QWidget *w = parentWidget(); w; w = w->parentWidget()) {
        if (auto *page = qobject_cast<TkavroPhotoPage *>(w)) {
            page->userActive();
            return;
        }
    }
}

// ---------------------------------------------------------------------------

namespace kavro {

void registerSonosCells()
{
    // The cell class is registered under "sonos" together with the function that lists its status
    // ids.
    TkavroListPage::registerCellClass(
        QStringLiteral("sonos"),
        [](QWidget *parent, TkavroListPage *, TkavroPageComponent *pc, bool) -> TkavroBaseCell * {
            return new TkavroSonosCell(parent, pc);
        },
        &TkavroSonosCell::statusIdsOf);
    // Photo icons for a player get the compact plate as their child.
    TkavroPhotoIcon::setCompactPlayerFactory([](TkavroPhotoIcon *icon, TkavroPageComponent *pc) {
        return new TkavroSonosCompact(icon, pc);
    });
}

} // namespace kavro
