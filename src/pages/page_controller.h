#pragma once

#include <QWidget>

#include <functional>

class IkavroPage;
class TkavroListPage;
class TkavroPageComponent;
class TkavroPageHeader;
class TkavroPages;
class TkavroStatusRouter;

// A page body that takes its status lines from a status router itself (a
// photo page registers its icons); list pages register their cells through
// the controller.
class IkavroRoutedPage
{
public:
    virtual ~IkavroRoutedPage() = default;
    virtual void setStatusRouter(TkavroStatusRouter *router, const QList<int> &pagePath) = 0;
};

// One entry of a page stack: the header bar and the page body (a list page,
// or a photo page once one is installed for its kind).
class TkavroPageController : public QWidget
{
    Q_OBJECT
public:
    static constexpr quint32 kDefaultHeaderBg = 0xFF728CA7;
    static constexpr quint32 kDefaultSeparator = 0xFFE0E0E0;

    TkavroPageController(TkavroPages *AOwner, TkavroPageComponent *pci);
    ~TkavroPageController() override;

    TkavroPageComponent *pc() const { return m_pc; }
    TkavroPageHeader *pageHeader() const { return m_pageHeader; }
    TkavroListPage *listpage() const { return m_listpage; }
    // The body as a page, or nullptr before it is built.
    IkavroPage *page() const;

    void gotoPage(TkavroPageComponent *pagecomponent);
    void GoneToPage(TkavroPageComponent *pagecomponent);
    void back();
    void setBackButton(const QString &name);
    void setPreferFullView(bool yn);
    bool Confirm(QObject *Sender, const QString &msg);
    void rescale(double gsf);
    void buildPage();

    void doLayout();
    void doLayoutE();
    void DoRealign();
    void iconsVisibilityUpdate();
    void processStatusData(const QString &S);
    void RefreshValues(QObject *Sender);
    void RefreshImages();
    void HideWebsites();
    void ShowWebsites();
    void willShow();
    void didShow();
    void willHide();
    void userActive();
    // Answers to the requests of this page's cells reach nobody any more
    // (a page sliding out of its stack).
    void removeAllSenders();
    TkavroPageHeader *getStatusIconHeader() const { return m_pageHeader; }
    bool isVis() const;

    // Builds the body of photo pages (iex 1); without one they show as lists.
    using BodyFactory = std::function<QWidget *(TkavroPageController *, TkavroPageComponent *)>;
    static void setPhotoPageFactory(BodyFactory factory);

    // Registers the body's cells with a status router at this place in the layout.
    void setStatusRouter(TkavroStatusRouter *router, const QList<int> &pagePath);

    bool hasFullScreenEndButton = false;
    bool animating = false;

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void releaseBody();
    void applyColors();

    TkavroPageHeader *m_pageHeader = nullptr;
    TkavroListPage *m_listpage = nullptr;
    QWidget *m_body = nullptr;
    TkavroPages *xOwner = nullptr;
    TkavroPageComponent *m_pc = nullptr;
    TkavroStatusRouter *m_router = nullptr;
    QList<int> m_pagePath;
};
