#pragma once

#include "frame_panel.h"
#include "pages.h"

// The page stack of a page frame in the window: TkavroPages wired to the
// layout (status router, page targets, visibility of its frame).
class TkavroPageStackHost : public TkavroPages, public IkavroPageStackWidget
{
public:
    TkavroPageStackHost(TkavroPageComponent *firstPage, const TkavroPageStackContext &ctx);

    void refreshValues() override;
    void returnToFirstPage() override;
    void gotoPage(TkavroPageComponent *page, bool asFirstPage) override;

    // The factory the main window uses for its page frames.
    static TkavroPageStackFactory factory();
};
