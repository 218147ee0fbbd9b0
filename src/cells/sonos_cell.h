#pragma once

#include "base_cell.h"
#include "plate_button.h"
#include "sinks.h"
#include "sonos_status.h"

#include <QImage>
#include <QPointer>
#include <QWidget>

#include <functional>

class QLabel;
class QScrollArea;
class QTimer;
class QVBoxLayout;
class TkavroTrackBar;
class TxFlexLabel;
class TSonosFSView;
class TkavroPhotoPage;

// A picture button of the audio players: a built-in picture by name, tinted
// with the foreground colour and drawn at an opacity (0.5 for a control that
// is off or not possible now).
class TSonosButton : public TkavroTintedPicture
{
    Q_OBJECT
public:
    TSonosButton(const QString &picture, QWidget *parent);
    // Also names the button for assistive technology.
    void setPicture(const QString &name);

signals:
    void clicked();

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    bool m_down = false;
};

// The playback controls every player view shares: the buttons, the volume
// slider and the player state they show. A press changes the state as it
// shows it and sends the command through the cell actions.
class TSonosControlSet
{
public:
    // shuffleRepeat: the view has shuffle and repeat buttons. activity is
    // called first on every press.
    TSonosControlSet(QWidget *owner, bool shuffleRepeat, std::function<void()> activity);

    kavro::sonos::TPlayerState state;
    QString UDN;
    bool updatingstatus = false;
    QObject *sender = nullptr;

    TSonosButton *muteButton = nullptr;
    TSonosButton *shuffleButton = nullptr;
    TSonosButton *prevButton = nullptr;
    TSonosButton *playButton = nullptr;
    TSonosButton *nextButton = nullptr;
    TSonosButton *repeatButton = nullptr;
    TkavroTrackBar *slider = nullptr;

    // Pictures, opacities, visibility and the slider from the state.
    void showState();
    void setTint(quint32 argb);
    // The monotonic clock the commands are timed by.
    static qint64 now();
    static void send(const std::optional<kavro::sonos::TCommand> &c, QObject *sender);

    void onPlayButtonClick();
    void onPrevButtonClick();
    void onNextButtonClick();
    void onMuteButtonClick();
    void onShuffleButtonClick();
    void onRepeatButtonClick();
    void onSliderChange();

private:
    std::function<void()> m_activity;
};

// A favourite or playlist row of the full view.
class TfavplItem : public QWidget
{
    Q_OBJECT
public:
    TfavplItem(TSonosFSView *fs, const kavro::sonos::TFavItem &item, QWidget *parent);
    kavro::sonos::TFavItem item;
    QLabel *Nlabel = nullptr;
    TSonosButton *image = nullptr;
    void layout();

protected:
    void mouseReleaseEvent(QMouseEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    TSonosFSView *m_fs;
};

// A room row of the full view: join or leave the group, mute, volume.
class TgroupItem : public QWidget
{
    Q_OBJECT
public:
    static constexpr int kShortHeight = 50;
    static constexpr int kTallHeight = 100;
    static constexpr int kAnimationMs = 200;

    TgroupItem(TSonosFSView *fs, const kavro::sonos::TRoomItem &room, QWidget *parent);
    kavro::sonos::TRoomItem room;
    QLabel *Nlabel = nullptr;
    TSonosButton *incButton = nullptr;
    TSonosButton *muteButton = nullptr;
    TkavroTrackBar *vslider = nullptr;
    void layout();
    void setFirst(bool first);
    void onClickMute();
    void onClickEnable();
    void onSliderChange();
    int targetHeight() const;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void endani();
    TSonosFSView *m_fs;
};

// The full view of a player: album art, two title lines, the seek bar with
// elapsed and remaining time, all buttons, volume, and the sliding lists of
// rooms (left) and favourites (right).
class TSonosFSView : public QWidget, public IkavroImageSink
{
    Q_OBJECT
public:
    static constexpr int kSlideMs = 300;
    static constexpr int kFreeDelayMs = 2000;

    explicit TSonosFSView(QWidget *AOwner);
    ~TSonosFSView() override;

    QPointer<class TkavroSonosCell> cell;
    QPointer<TkavroPhotoPage> photopage;
    // Called by the exit button when no cell or photo page opened the view.
    std::function<void()> onExit;

    void setUDN(const QString &udn);
    const QString &UDN() const { return m_controls.UDN; }
    void doLayout();
    void processJson(const QString &s);
    void onExitButtonClick();
    void updateSeekPosition();
    void updateSeekPositionTimer();
    // A release on the seek bar at x.
    void seekMouseUp(double x);
    void onFavPLButtonClick();
    void onRoomButtonClick();
    void showRoomView();
    void showFavPLView();
    void hideRoomView();
    void hideFavPLView();
    bool roomViewOpen() const;
    bool favPLViewOpen() const;
    void onFavPlClick(TfavplItem *item);
    void refreshMeta();
    void UserActive();
    void setForeground(quint32 argb);

    // IkavroImageSink: the album art.
    void imageLoaded(const QByteArray &data) override;
    void parseImage(const QByteArray &data);

    TSonosControlSet &controls() { return m_controls; }
    const QString &imgurl() const { return m_imgurl; }
    const QImage &metaImage() const { return m_metaImage; }
    QLabel *musicLabel1 = nullptr;
    QLabel *musicLabel2 = nullptr;
    QLabel *seekLabel1 = nullptr;
    QLabel *seekLabel2 = nullptr;
    QLabel *groupsTitle = nullptr;
    QWidget *seekBar = nullptr;
    TSonosButton *exitButton = nullptr;
    TSonosButton *favplButton = nullptr;
    TSonosButton *roomButton = nullptr;
    QWidget *popupPanel1 = nullptr; // rooms
    QWidget *popupPanel2 = nullptr; // favourites
    QWidget *offlineView1 = nullptr;
    QList<TfavplItem *> favpl;
    QList<TgroupItem *> groups;

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void rebuildFavourites(const QList<kavro::sonos::TFavItem> &items);
    void rebuildRooms(const QList<kavro::sonos::TRoomItem> &rooms);
    void layoutRooms();
    void slide(QWidget *panel, int from, int to, bool hideAtEnd);

    TSonosControlSet m_controls;
    QString m_imgurl;
    QImage m_metaImage;
    QTimer *seekTimer = nullptr;
    QWidget *m_favList = nullptr;
    QWidget *m_roomList = nullptr;
    QScrollArea *favplsLV = nullptr;
    QScrollArea *groupsLV = nullptr;
    QLabel *groupsTitle1 = nullptr;
    quint32 m_fg = 0xFFFFFFFF;
};

// A player as a list row: title, play/pause, previous, next, shuffle,
// repeat, mute, volume and the button to the full view.
class TkavroSonosCell : public TkavroBaseCell
{
    Q_OBJECT
public:
    TkavroSonosCell(QWidget *AOwner, TkavroPageComponent *pc);
    ~TkavroSonosCell() override;

    static QStringList statusIdsOf(const TkavroPageComponent *pc);
    QStringList statusIds() const override;

    void doLayout(QObject *Sender) override;
    void processStatusString(const QString &group, const QString &value,
                             const QString &ttype) override;
    void RefreshValues() override;
    void setValue(const QString &id, const QString &eis, const QString &value, int tag) override;
    void SetfgColor(quint32 c) override;
    void setEnabledChanged(bool e) override;

    void onFSButtonClick();
    void setFS(bool fulls);
    void endFullScreen();
    void updateColors();

    TSonosControlSet &controls() { return m_controls; }
    TSonosFSView *sfv() const { return m_sfv; }
    const QString &UDN() const { return m_controls.UDN; }
    const QString &extStatus() const { return m_extStatus; }
    const QString &basStatus() const { return m_basStatus; }
    TxFlexLabel *musicLabel = nullptr;
    TSonosButton *fsButton = nullptr;
    QWidget *offlineView = nullptr;

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void layoutRow();
    void showOffline();

    TSonosControlSet m_controls;
    QString m_extStatus;
    QString m_basStatus;
    QPointer<TSonosFSView> m_sfv;
};

// The small player inside a floor-plan icon: previous, play/pause, next,
// mute and volume. The icon feeds it like a cell.
class TkavroSonosCompact : public QWidget
{
    Q_OBJECT
public:
    TkavroSonosCompact(QWidget *AOwner, TkavroPageComponent *pc);

    void doLayout();
    void RefreshValues();
    // The icon's status line; the view takes statuses of its player only.
    Q_INVOKABLE void setValue(const QString &id, const QString &eis, const QString &value, int tag);
    Q_INVOKABLE void setFGColor(quint32 c);
    void setEnabledChanged(bool e);
    void userActive();

    TSonosControlSet &controls() { return m_controls; }
    const QString &extStatus() const { return m_extStatus; }
    QWidget *offlineView = nullptr;

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    TkavroPageComponent *m_pc;
    TSonosControlSet m_controls;
    QString m_extStatus;
    QString m_basStatus;
    bool m_enabled = true;
};

namespace kavro {
// The photo page side of the players: the full view opened from a plan
// icon, fed with the icon's statuses.
void registerSonosCells();
} // namespace kavro
