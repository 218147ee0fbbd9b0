#pragma once

#include <QString>

#include <functional>

class QObject;
class TLocalImages;

// What cells ask of the controller. By default it goes to the process-wide
// controller; tests and previews install their own.
class IkavroCellActions
{
public:
    virtual ~IkavroCellActions() = default;
    virtual void setValueForGroup(const QString &group, const QString &eis, const QString &value,
                                  QObject *sender) = 0;
    virtual void getValueForGroup(const QString &group, QObject *sender, int tag) = 0;
    virtual void removeAllSenders(QObject *sender) = 0;
    virtual void userAction() = 0;
    // Opens the value batch of a refresh when none is open; true when it did.
    virtual bool beginRefresh() = 0;
    virtual void endRefresh() = 0;
    virtual void pageOpened(int pageNr) = 0;
    // The shell's jumps: a menu (1 = the general settings) and an account
    // (negative: a demo). By default they raise the controller's onGotoMenu
    // and onGotoAccount, each only when it is assigned.
    virtual void gotoMenu(int nr);
    virtual void gotoAccount(int nr);
    // An account by number or by serial number, then the page of that name
    // (hexadecimal UTF-8, as profiles carry it; empty: the start page).
    virtual void gotoAccountPage(int nr, const QString &page);
    virtual void gotoAccountSN(const QString &sn, const QString &page);
    // Asks the device for a picture by its address (album covers); the
    // answer reaches the sender as an image sink.
    virtual void getSonosImage(const QString &url, QObject *sender);
    // The energy manager: an appliance's state (sid 0: the appliance list)
    // and a command for an appliance; answers reach the sender as a cell.
    virtual void getSEMjson(qint64 sid, QObject *sender);
    virtual void execOnSEM(qint64 sid, const QString &command, QObject *sender);
    // Opens the page of that number in the layout.
    virtual void gotoPageNr(int nr);
    // The active account's number (-1 without a controller).
    virtual int activeAccount() const;
    // Teaches the device a scene from the current state.
    virtual void learnScene(int sceneID);
    // A value for a component id (valuetype 1 integer, 2 float, 3 text),
    // and the batch that sends several values in one request.
    virtual void setValueForCID(const QString &value, const QString &CID, int valuetype,
                                QObject *sender);
    virtual void initMultiSend();
    virtual void doMultiSend();
    // Lets the device show scene entries without storing them (preview
    // lines, each ending in a line feed).
    virtual void previewComponents(const QString &lines, QObject *sender);
    // Asks the device for its energy chart page; the HTML reaches the sender
    // as a value with tag 42.
    virtual void getSEMhtml(QObject *sender, bool combined, int phase, int chart);
};

class QWidget;

// The shell's popup-window service as the cells see it: show puts a popup's
// content on screen over the window (closing by a tap on the background),
// close takes it away when it is the content on screen. Unset members mean
// there is no window to show popups in.
struct TkavroCellPopupService
{
    std::function<void(QWidget *content)> show;
    std::function<void(QWidget *content)> close;
    // The window the popups belong to (their owner); may be null.
    std::function<QWidget *()> window;
};

// The layout's overlay for full-screen content (the audio players' full
// view): get shows it over the pages, brought to the front, and returns it;
// hide hides it. Unset members: there is no layout to cover.
struct TkavroTopFrameService
{
    std::function<QWidget *()> get;
    std::function<void()> hide;
    const void *owner = nullptr; // who installed it
};

namespace kavro {
// The installed actions, or the forwarder to the controller.
IkavroCellActions &cellActions();
// Installs actions (not owned); nullptr restores the forwarder.
void setCellActions(IkavroCellActions *actions);
// The local image cache cells draw from: the installed one, else the
// controller's; nullptr when there is none.
TLocalImages *cellImages();
void setCellImages(TLocalImages *images);
// The controller's page scale (GSF); 1 when there is no controller or no scale.
double cellPageScale();
// Milliseconds of a monotonic clock, for taps, long presses and the rate
// limits of sliders; never 0.
qint64 cellClockMs();
// A time of that clock long before any other: "never" for the time of a
// cell's last send, so that nothing holds back a new row's first send or
// the answers to its first refresh.
inline constexpr qint64 kNeverMs = -(qint64(1) << 60);
// Replaces that clock (tests); an empty function restores it.
void setCellClock(std::function<qint64()> clock);
// The popup-window service; setCellPopupService({}) removes it.
const TkavroCellPopupService &cellPopupService();
void setCellPopupService(TkavroCellPopupService service);
const TkavroTopFrameService &topFrameService();
void setTopFrameService(TkavroTopFrameService service);
} // namespace kavro
