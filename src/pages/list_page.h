#pragma once

#include "page.h"

#include <QImage>
#include <QList>
#include <QScrollArea>

#include <deque>
#include <functional>
#include <memory>

class TkavroBaseCell;
class TkavroPageComponent;
class TkavroPageController;
class TkavroStatusRouter;
class QTimer;
namespace kavro {
struct StatusLine;
}

// A page of rows: one cell per row component of the page's section, stacked
// top to bottom in a vertically scrolling box.
//
// Rows are built from the top as far as they can be seen (plus a margin),
// the rest as they scroll into view. A row not built yet takes the status
// lines of its ids and keeps the last of each; its cell, once built, starts
// from the component's values in the status cache and then gets those lines,
// so it shows what it would have shown had it been there from the start.
class TkavroListPage : public QScrollArea, public IkavroPage
{
    Q_OBJECT
public:
    // Makes the cell of one row component under parent; prevShadow tells
    // whether the row above ends a card with a shadow. page is the list page
    // the row is made for, null for a cell made elsewhere (a photo page's
    // popup). The caller gives the value and the extra text afterwards.
    using CellFactory = std::function<TkavroBaseCell *(QWidget *parent, TkavroListPage *page,
                                                       TkavroPageComponent *pc, bool prevShadow)>;
    // The status ids a cell of the class would show for a component.
    using StatusIdsFunction = std::function<QStringList(const TkavroPageComponent *pc)>;
    // Installs the cell class of a component type (the cell library does
    // this for its classes); types without one show as plain rows. Without
    // ids the class shows the ids of a plain row.
    static void registerCellClass(const QString &type, CellFactory factory,
                                  StatusIdsFunction ids = {});

    static constexpr int kDelayedInitMs = 300;

    TkavroListPage(TkavroPageController *AOwner, TkavroPageComponent *pci);
    ~TkavroListPage() override;

    TkavroPageComponent *pc() const { return m_pc; }
    // The cells built so far, top to bottom.
    const QList<TkavroBaseCell *> &cells() const { return m_cells; }
    // Rows of the page, built or not.
    int rowCount() const { return int(m_cells.size() + m_pending.size()); }
    // Builds the rows that are not built yet.
    void buildAllRows();
    // The widget the cells are children of.
    QWidget *content() const { return widget(); }

    TkavroBaseCell *createCell(TkavroPageComponent *component, bool prevShadow);
    // A row's cell for a component, made under parent with its class, caption,
    // stored value and extra text: what a list page shows as that row. page
    // may be null (a cell outside list pages).
    static TkavroBaseCell *makeCell(TkavroPageComponent *component, QWidget *parent,
                                    TkavroListPage *page, bool prevShadow);
    // The status ids the row's cell would show for a component.
    static QStringList statusIdsOfRow(const TkavroPageComponent *pc);
    void setStatusRouter(TkavroStatusRouter *router, const QList<int> &pagePath);

    // IkavroPage
    void SetfgColor(quint32 c) override;
    void SetbgColor(quint32 c) override;
    void SetspColor(quint32 c) override;
    quint32 GetfgColor() const override { return FfgColor; }
    quint32 GetbgColor() const override { return FbgColor; }
    quint32 GetspColor() const override { return FspColor; }
    void iconsVisibilityUpdate() override;
    void RebuildPage() override;
    void doLayout(QObject *Sender) override;
    void doLayoutFR() override;
    void doLayoutFR2() override;
    void doLayoutE(QObject *Sender, bool forceRepaint) override;
    void GotoPage(TkavroPageComponent *pagecomponent) override;
    void GoneToPage(TkavroPageComponent *pagecomponent) override;
    bool Confirm(QObject *Sender, const QString &msg) override;
    void setBGimage(const QImage &bmp, int mode) override;
    void DoResize(QObject *Sender) override;
    void DoRealign(QObject *Sender) override;
    void processStatusData(const QString &S) override;
    void RefreshValues(QObject *Sender) override;
    void RefreshImages() override;
    void HideWebsites() override;
    void ShowWebsites() override;
    void willShow() override;
    void willHide() override;
    void didShow() override;
    void userActive() override;
    void removeAllSenders() override;
    bool isVis() const override;
    qint64 lastScrollMs() const override { return m_lastScroll; }

    // Finds the page a "subpage" row opens; the layout's base page is the
    // root of the search.
    // The page a row opens: a "subpage" row names it by number in the
    // profile's page tree; null when there is no such page.
    static TkavroPageComponent *resolvePageLink(TkavroPageComponent *pagecomponent);
    static void setBasePageSource(std::function<TkavroPageComponent *()> source);

    const QImage &backgroundImage() const { return m_BGbitmap; }
    int bgImageMode() const { return m_bgImageMode; }
    int pageIconColor = 0;

    // Called when the rows were first painted: the margin below them grows.
    void firstPainted();

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    struct PendingRow;

    void clearCells();
    void appendCell(TkavroBaseCell *cell);
    // Builds rows until the built ones reach y (content coordinates).
    void buildRowsTo(int y);
    void buildVisibleRows();
    TkavroBaseCell *buildNextRow();
    int builtHeight() const;
    void updateTail();
    void markPageCell(TkavroBaseCell *cell, bool marked);
    void offerToPendingRows(const kavro::StatusLine &line);
    quint32 cellBackground() const;
    void DelayedInit();
    void ViewPortPositionChange();
    void registerCells();

    TkavroPageComponent *m_pc = nullptr;
    TkavroPageController *xOwner = nullptr;
    QList<TkavroBaseCell *> m_cells;
    // Rows below the built ones, in order.
    std::deque<std::unique_ptr<PendingRow>> m_pending;
    // Stands for the rows not built yet, at the end of the page.
    QWidget *m_tail = nullptr;
    // What built-later cells catch up on: the rows' visibility was applied,
    // values were refreshed, the page is shown, websites are hidden.
    bool m_visibilityApplied = false;
    bool m_refreshed = false;
    bool m_shown = false;
    bool m_websitesHidden = false;
    bool m_painted = false;
    TkavroPageComponent *m_markedPage = nullptr;
    QImage m_BGbitmap;
    int m_bgImageMode = 0;
    quint32 FfgColor = 0xFF000000;
    quint32 FbgColor = 0xFFFFFFFF;
    quint32 FspColor = 0xFFE0E0E0;
    QTimer *m_delayedtask = nullptr;
    bool m_dodi = false;
    qint64 m_lastScroll = 0;
    TkavroStatusRouter *m_router = nullptr;
    QList<int> m_pagePath;
};
