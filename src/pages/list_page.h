#pragma once

#include "page.h"

#include <QImage>
#include <QList>
#include <QScrollArea>

#include <functional>

class TkavroBaseCell;
class TkavroPageComponent;
class TkavroPageController;
class TkavroStatusRouter;
class QTimer;

// A page of rows: one cell per row component of the page's section, stacked
// top to bottom in a vertically scrolling box.
class TkavroListPage : public QScrollArea, public IkavroPage
{
    Q_OBJECT
public:
    // Makes the cell of one row component; prevShadow tells whether the row
    // above ends a card with a shadow. The page gives the value and the
    // extra text afterwards.
    using CellFactory = std::function<TkavroBaseCell *(TkavroListPage *page,
                                                       TkavroPageComponent *pc, bool prevShadow)>;
    // Installs the cell class of a component type (the cell library does
    // this for its classes); types without one show as plain rows.
    static void registerCellClass(const QString &type, CellFactory factory);

    static constexpr int kDelayedInitMs = 300;

    TkavroListPage(TkavroPageController *AOwner, TkavroPageComponent *pci);
    ~TkavroListPage() override;

    TkavroPageComponent *pc() const { return m_pc; }
    const QList<TkavroBaseCell *> &cells() const { return m_cells; }
    // The widget the cells are children of.
    QWidget *content() const { return widget(); }

    TkavroBaseCell *createCell(TkavroPageComponent *component, bool prevShadow);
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
    static void setBasePageSource(std::function<TkavroPageComponent *()> source);

    const QImage &backgroundImage() const { return m_BGbitmap; }
    int bgImageMode() const { return m_bgImageMode; }
    int pageIconColor = 0;

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void clearCells();
    quint32 cellBackground() const;
    void DelayedInit();
    void ViewPortPositionChange();
    void registerCells();

    TkavroPageComponent *m_pc = nullptr;
    TkavroPageController *xOwner = nullptr;
    QList<TkavroBaseCell *> m_cells;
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
