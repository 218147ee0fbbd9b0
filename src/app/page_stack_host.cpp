/*
 * Adapts TkavroPages to the page-frame widget interface. The constructor copies the frame's target
 * and visibility hooks from the context, wraps its page-opening callback so the pages argument is
 * dropped, and attaches the status router only when one is given. The factory hands each frame a
 * new host as a plain widget.
 */
#include "page_stack_host.h"

TkavroPageStackHost::TkavroPageStackHost(TkavroPageComponent *firstPage,
                                         const TkavroPageStackContext &ctx)
    : TkavroPages(nullptr, firstPage)
{
    frameTarget = ctx.frameTarget;
    frameIsVis = ctx.frameIsVis;
    if (ctx.gotoPage)
        gotoPageHandler = [open = ctx.gotoPage](TkavroPages *, TkavroPageComponent *page,
                                                int target) { open(page, target); };
    if (ctx.router)
        setStatusRouter(ctx.router, ctx.framePath);
}

void TkavroPageStackHost::refreshValues()
{
    RefreshValues(nullptr);
}

void TkavroPageStackHost::returnToFirstPage()
{
    // Pops until only the first page remains; a stack of one page, or none, is left alone.
    while (count() > 1)
        popPage();
}

void TkavroPageStackHost::gotoPage(TkavroPageComponent *page, bool asFirstPage)
{
    PushPage(page, asFirstPage);
}

TkavroPageStackFactory TkavroPageStackHost::factory()
{
    return [](TkavroPageComponent *firstPage, const TkavroPageStackContext &ctx) -> QWidget * {
        return new TkavroPageStackHost(firstPage, ctx);
    };
}
