#pragma once

#include <QImage>
#include <QtGlobal>

class QObject;
class QString;
class QWidget;
class TkavroPageComponent;

// The body of a page controller: a list page or a photo page. Cells find it
// by walking up their parents (see kavro::findPage).
class IkavroPage
{
public:
    virtual ~IkavroPage() = default;

    virtual void SetfgColor(quint32 c) = 0;
    virtual void SetbgColor(quint32 c) = 0;
    virtual void SetspColor(quint32 c) = 0;
    virtual quint32 GetfgColor() const = 0;
    virtual quint32 GetbgColor() const = 0;
    virtual quint32 GetspColor() const = 0;
    virtual void iconsVisibilityUpdate() = 0;
    virtual void RebuildPage() = 0;
    virtual void doLayout(QObject *Sender) = 0;
    virtual void doLayoutFR() = 0;
    virtual void doLayoutFR2() = 0;
    virtual void doLayoutE(QObject *Sender, bool forceRepaint) = 0;
    virtual void GotoPage(TkavroPageComponent *pagecomponent) = 0;
    virtual void GoneToPage(TkavroPageComponent *pagecomponent) = 0;
    virtual bool Confirm(QObject *Sender, const QString &msg) = 0;
    virtual void setBGimage(const QImage &bmp, int mode) = 0;
    virtual void DoResize(QObject *Sender) = 0;
    virtual void DoRealign(QObject *Sender) = 0;
    virtual void processStatusData(const QString &S) = 0;
    virtual void RefreshValues(QObject *Sender) = 0;
    virtual void RefreshImages() = 0;
    virtual void HideWebsites() = 0;
    virtual void ShowWebsites() = 0;
    virtual void willShow() = 0;
    virtual void willHide() = 0;
    virtual void didShow() = 0;
    virtual void userActive() = 0;
    virtual void removeAllSenders() = 0;
    virtual bool isVis() const = 0;

    // Controller clock (ms) of the last scroll of the page; taps on its cells
    // within 400 ms of it are held back. 0 when the page never scrolled.
    virtual qint64 lastScrollMs() const { return 0; }
};

namespace kavro {
// The nearest parent of w (w excluded) that is a page, or nullptr.
IkavroPage *findPage(const QWidget *w);
} // namespace kavro
