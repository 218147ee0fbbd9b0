/*
 * A page stack widget for tests. It records the names of the pages it is asked to show, keeps them
 * as its label text joined with "/", and counts refreshes, so a test can read back what the window
 * asked of it.
 */
#pragma once

#include "frame_panel.h"
#include "page_component.h"

#include <QLabel>
#include <QStringList>

// A page stack that keeps what it was asked to show.
class TTestStack : public QLabel, public IkavroPageStackWidget
{
public:
    TTestStack(TkavroPageComponent *first, TkavroPageStackContext c) : context(std::move(c))
    {
        if (first)
            pages << first->Name();
        setText(pages.join(QLatin1Char('/')));
    }
    void refreshValues() override { ++refreshes; }
    void returnToFirstPage() override
    {
        while (pages.size() > 1)
            pages.removeLast();
        setText(pages.join(QLatin1Char('/')));
    }
    void gotoPage(TkavroPageComponent *page, bool asFirstPage) override
    {
        // A first page starts the history over; otherwise the page is pushed onto the history.
        if (asFirstPage)
            pages.clear();
        pages << page->Name();
        setText(pages.join(QLatin1Char('/')));
    }

    TkavroPageStackContext context;
    QStringList pages;
    int refreshes = 0;
};
