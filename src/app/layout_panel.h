#pragma once

#include "component_files.h"
#include "frame_panel.h"
#include "quib.h"
#include "status_router.h"

#include <QPointer>
#include <QTimer>
#include <QWidget>

#include <memory>

// The active account's whole layout: the frame tree filling the window's
// client area, the refresh of shown values every three seconds, the
// distribution of status text, and navigation by page number.
class TkavroLayout : public QWidget, public IkavroLayoutHost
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

    QPointer<TQuib> m_quib;
    QPointer<TkavroPageComponent> m_basePage;
    std::unique_ptr<TkavroFrameData> m_frameData;
    TkavroPageStackFactory m_factory;
    TkavroFrame *m_frame = nullptr;
    kavro::frames::GeometryMap m_geometry;
    TkavroStatusRouter m_router;
    QTimer m_refreshTimer;
};
