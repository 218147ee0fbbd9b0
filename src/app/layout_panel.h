#pragma once

#include "component_files.h"
#include "frame_panel.h"
#include "quib.h"
#include "sinks.h"
#include "status_router.h"

#include <QPointer>
#include <QTimer>
#include <QWidget>

#include <memory>

class TkavroAlertFrame;

// The active account's whole layout: the frame tree filling the window's
// client area, the refresh of shown values every three seconds, the
// distribution of status text, navigation by page number, and the alerts
// the device pushes (banner, sound, picture, the alert's page).
class TkavroLayout : public QWidget, public IkavroLayoutHost, public IkavroSnapshotSink
{
    Q_OBJECT
public:
    static constexpr int kRefreshMs = 3000;

    // The frame tree is copied; basePage stays the controller's. Without a
    // frame tree the layout shows nothing.
    TkavroLayout(TQuib *quib, TkavroPageComponent *basePage, const TkavroFrameData *rootFrame,
                 TkavroPageStackFactory factory, QWidget *parent);
    ~TkavroLayout() override;

    TkavroFrame *frame() const { return m_frame; }

    // The page numbered pnr, else the start page; nullptr without a base page.
    TkavroPageComponent *getPageComponent(int pnr) const;
    QWidget *makePageStack(TkavroPageComponent *firstPage, TkavroFrame *frame);

    void doLayout();
    // Opens a page from a page of sender's stack (nullptr: from outside) in
    // the frame with id target (-1: sender's own stack, -2: the base frame);
    // a hidden or unknown target falls back to the sender's stack, then to
    // the first visible page frame.
    void GotoPage(TkavroFrame *sender, TkavroPageComponent *pc, int target);
    void GotoPageNr(int i);
    void gotoPageName(const QString &name);
    // Every page frame back to its first page.
    void returnToPage();
    // The window is about to close: nothing is refreshed any more.
    void appWillClose();

    // An alert line: the alert of the profile with that id is shown unless
    // its repeat limit holds it back. diftime (the alert's age) is not used.
    void processAlert(int AlertID, int diftime, int snapshotcam, int snapshotid,
                      const QString &value);
    TkavroAlertFrame *alertframe() const { return m_alertframe; }
    // The overlay for full-screen content: shown over the pages and returned.
    QWidget *getTopFrame();
    void hideTopFrame();
    QWidget *topFrame() const { return m_topFrame; }
    int lastsnapid() const { return m_lastsnapid; }
    // An alert's text as the banner shows it, for the desktop notification
    // (not for "-" and ".", which show no text).
    std::function<void(const QString &text)> onAlertShown;
    // How many times a failed alert picture is asked for again, and the
    // pause before each request.
    static constexpr int kSnapshotRetries = 3;
    int snapshotRetryDelayMs = 1000;

    // IkavroSnapshotSink
    void snapshotsucces(int snapid, const QByteArray &data) override;
    void snapshotfailed(int snapid) override;

    // IkavroLayoutHost
    void processStatusData(const QString &text) override;
    void RefreshValues() override;
    void showPage(int pageNr) override;
    void refreshImages() override;
    bool hasPages() const override;

protected:
    void resizeEvent(QResizeEvent *e) override;

private:
    void gotoPages(const QList<TkavroPageComponent *> &path);
    void getSnapShotDelayed();

    QPointer<TQuib> m_quib;
    QPointer<TkavroPageComponent> m_basePage;
    std::unique_ptr<TkavroFrameData> m_frameData;
    TkavroPageStackFactory m_factory;
    TkavroFrame *m_frame = nullptr;
    kavro::frames::GeometryMap m_geometry;
    TkavroStatusRouter m_router;
    QTimer m_refreshTimer;
    TkavroAlertFrame *m_alertframe = nullptr;
    QWidget *m_topFrame = nullptr;
    int m_snapshotfailedcount = 0;
    int m_lastsnapshotcam = 0;
    int m_lastsnapid = -1;
};
