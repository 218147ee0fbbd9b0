#pragma once

#include <QString>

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
    // The active account's number (-1 without a controller).
    virtual int activeAccount() const;
    // Teaches the device a scene from the current state.
    virtual void learnScene(int sceneID);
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
// Milliseconds of a monotonic clock, for taps and long presses.
qint64 cellClockMs();
} // namespace kavro
