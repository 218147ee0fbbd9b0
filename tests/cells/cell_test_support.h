#pragma once

#include "cell_actions.h"
#include "page_component.h"

#include <QList>
#include <QPointer>
#include <QStringList>
#include <QWidget>
#include <QString>

#include <memory>

// One row of a test page.
struct CellRow
{
    QString type, name, status, send, extra;
};

// A page with one section holding the rows, ready for a page stack.
inline std::unique_ptr<TkavroPageComponent> makeCellPage(const QList<CellRow> &rows)
{
    auto page = std::make_unique<TkavroPageComponent>();
    page->setCType(QStringLiteral("page"));
    page->setName(QStringLiteral("Home"));
    page->Init();
    auto *section = new TkavroPageComponent(page.get());
    section->setCType(QStringLiteral("section"));
    section->Init();
    page->addChildComponent(section);
    for (const CellRow &r : rows) {
        auto *c = new TkavroPageComponent(section);
        c->setCType(r.type);
        c->setName(r.name);
        c->setStatusgroup(r.status);
        c->setSendgroup(r.send);
        c->setExtra(r.extra);
        c->setExtraraw(r.extra);
        c->Init();
        section->addChildComponent(c);
    }
    return page;
}

// The window's popup service: remembers the content it shows; the popups
// belong to its window, so every test starts with a new shared popup.
class FakeCellPopupHost
{
public:
    FakeCellPopupHost()
    {
        window.resize(800, 700);
        TkavroCellPopupService s;
        s.show = [this](QWidget *content) {
            log << QStringLiteral("show");
            shown = content;
        };
        s.close = [this](QWidget *content) {
            if (shown == content) {
                log << QStringLiteral("close");
                shown = nullptr;
            }
        };
        s.window = [this] { return &window; };
        kavro::setCellPopupService(s);
    }
    ~FakeCellPopupHost() { kavro::setCellPopupService({}); }

    QWidget window;
    QPointer<QWidget> shown;
    QStringList log;
};
