#include "cells.h"

#include "action_cells.h"
#include "dimmer_cell.h"
#include "empty_start_cell.h"
#include "icon_row_cell.h"
#include "list_page.h"
#include "page_component.h"
#include "rgb_cell.h"
#include "rtc_cells.h"
#include "shutter_popup.h"
#include "switch_cell.h"
#include "value_cells.h"

#include <QLabel>

namespace kavro {

void registerCells()
{
    TkavroListPage::registerCellClass(
        QStringLiteral("switch"),
        [](TkavroListPage *page, TkavroPageComponent *pc, bool) -> TkavroBaseCell * {
            auto *cell = new TkavroSwitchCell(page->content(), pc);
            cell->leftLabel()->setText(pc->Name());
            return cell;
        },
        &TkavroSwitchCell::statusIdsOf);
    TkavroListPage::registerCellClass(
        QStringLiteral("dimmer"),
        [](TkavroListPage *page, TkavroPageComponent *pc, bool) -> TkavroBaseCell * {
            return new TkavroDimmerCell(page->content(), pc);
        },
        &TkavroDimmerCell::statusIdsOf);
    TkavroListPage::registerCellClass(
        QStringLiteral("rgb"),
        [](TkavroListPage *page, TkavroPageComponent *pc, bool) -> TkavroBaseCell * {
            auto *cell = new TkavroRGBCell(page->content(), pc);
            cell->leftLabel()->setText(pc->Name());
            return cell;
        },
        &TkavroRGBCell::statusIdsOf);
    TkavroListPage::registerCellClass(
        QStringLiteral("iconrow"),
        [](TkavroListPage *page, TkavroPageComponent *pc, bool) -> TkavroBaseCell * {
            return new TkavroIconRowCell(page->content(), pc);
        },
        &TkavroIconRowCell::statusIdsOf);
    TJalzPopupForm::install();
    registerValueCells();
    registerRtcCells();
    auto named = [](TkavroBaseCell *cell, TkavroPageComponent *pc) {
        cell->leftLabel()->setText(pc->Name());
        return cell;
    };
    TkavroListPage::registerCellClass(
        QStringLiteral("sendvalue"),
        [named](TkavroListPage *page, TkavroPageComponent *pc, bool) -> TkavroBaseCell * {
            return named(new TkavroSendValueCell(page->content(), pc), pc);
        });
    for (const char *type : {"page", "subpage"})
        TkavroListPage::registerCellClass(
            QLatin1String(type),
            [named](TkavroListPage *page, TkavroPageComponent *pc, bool) -> TkavroBaseCell * {
                return named(new TkavroPageCell(page->content(), pc), pc);
            });
    // The welcome screen takes the height of the page's visible part.
    TkavroListPage::registerCellClass(
        QStringLiteral("emptystartup"),
        [](TkavroListPage *page, TkavroPageComponent *pc, bool) -> TkavroBaseCell * {
            return new TkavroEmptyStartCell(page->content(), pc, page->viewport());
        });
}

} // namespace kavro
