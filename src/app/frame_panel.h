#pragma once

#include "component_files.h"
#include "frame_sizing.h"
#include "page_component.h"

#include <QPointer>
#include <QWidget>

#include <functional>
#include <vector>

class TkavroLayout;

// What a frame needs from the page stack it hosts. A stack widget that does
// not offer it is replaced by a new one when its frame must show another page.
class IkavroPageStackWidget
{
public:
    virtual ~IkavroPageStackWidget() = default;
    virtual void refreshValues() = 0;
    virtual void returnToFirstPage() = 0;
    virtual void gotoPage(TkavroPageComponent *page, bool asFirstPage) = 0;
    virtual void refreshImages() {}
};

class TkavroFrame;
class TkavroStatusRouter;

// Where a new page stack sits and how it reaches the layout.
struct TkavroPageStackContext
{
    TkavroFrame *frame = nullptr;         // the page frame that hosts the stack
    TkavroStatusRouter *router = nullptr; // the layout's status distribution
    QList<int> framePath;                 // child index at each frame level from the root
    int frameTarget = -1;                 // the frame's target for pages opened from it
    // Opens a page from one of this stack's pages with a target frame id
    // (-1: this stack, -2: the base frame).
    std::function<void(TkavroPageComponent *page, int target)> gotoPage;
    // The frame is shown (it and every frame above it).
    std::function<bool()> frameIsVis;
};

// Makes the page stack of a page frame, showing firstPage (may be null).
using TkavroPageStackFactory =
    std::function<QWidget *(TkavroPageComponent *firstPage, const TkavroPageStackContext &ctx)>;

// One frame of the screen: it divides its area among child frames or hosts
// one page stack. Sizes come from kavro::frames::layoutTree; the panel only
// applies them. Children are clipped to the frame.
class TkavroFrame : public QWidget
{
    Q_OBJECT
public:
    // data belongs to the layout and outlives the frame.
    TkavroFrame(const TkavroFrameData *data, TkavroLayout *layout, QWidget *parent);
    ~TkavroFrame() override;

    const TkavroFrameData *data() const { return m_data; }
    const std::vector<TkavroFrame *> &childeren() const { return m_childeren; }
    bool isPageFrame() const { return m_data->frameType == QLatin1String("p"); }
    // The page stack of a page frame, or nullptr.
    QWidget *page() const { return m_page; }

    // Places this frame and its descendants from the tree geometry; origin
    // is this frame's parent's position in the root's coordinates.
    void applyGeometry(const kavro::frames::GeometryMap &g, QPoint origin);

    TkavroFrame *frameFor(const TkavroFrameData *d);
    // Every page frame shows its first page again (a new stack).
    void InitPages();
    // Shows pc on this frame's stack; asFirstPage when it came from another stack.
    void gotoPage(TkavroPageComponent *pc, bool asFirstPage);
    // Child index at each level from the root frame.
    QList<int> framePath() const;
    // Shown, and so is every frame above it.
    bool isVis() const;
    void RefreshValues();
    void refreshImages();
    bool hasPages() const;

private:
    void setStack(TkavroPageComponent *pc);

    const TkavroFrameData *m_data;
    TkavroLayout *m_layout;
    std::vector<TkavroFrame *> m_childeren; // owned as Qt children
    QPointer<QWidget> m_page;
    QPointer<TkavroPageComponent> m_current;
};
