/*
 * Fills the list page's table of row types. Each call to TkavroListPage::registerCellClass pairs a
 * type name with a factory lambda that builds the cell for a page component, and for some types
 * also the class's statusIdsOf function. Other cell classes, popups and pages register their own
 * types through the install and register functions called in between. The local named helper sets
 * a cell's left label to the component's name and hands the cell back, so a factory stays one
 * expression.
 */
#include "cells.h"

#include "action_cells.h"
#include "camera_cell.h"
#include "dimmer_cell.h"
#include "empty_start_cell.h"
#include "energy_cells.h"
#include "graph_cell.h"
#include "icon_row_cell.h"
#include "list_page.h"
#include "page_component.h"
#include "photo_page.h"
#include "rgb_cell.h"
#include "rtc_cells.h"
#include "shutter_popup.h"
#include "sonos_cell.h"
#include "switch_cell.h"
#include "value_cells.h"
#include "weather_cell.h"

#include <QLabel>

namespace kavro {

void registerCells()
{
    // Switch rows get the component's name on their left label as soon as they are built;
    // statusIdsOf is handed over as the class's own function for the row's status ids.
    TkavroListPage::registerCellClass(
        QStringLiteral("switch"),
        [](QWidget *parent, TkavroListPage *page, TkavroPageComponent *pc, bool) -> TkavroBaseCell * {
            auto *cell = new TkavroSwitchCell(parent, pc);
            cell->leftLabel()->setText(pc->Name());
            return cell;
        },
        &TkavroSwitchCell::statusIdsOf);
    TkavroListPage::registerCellClass(
        QStringLiteral("dimmer"),
        [](QWidget *parent, TkavroListPage *page, TkavroPageComponent *pc, bool) -> TkavroBaseCell * {
            // Dimmer cells are returned as built, with no label text set here, unlike switch and
            // rgb cells.
            return new TkavroDimmerCell(parent, pc);
        },
        &TkavroDimmerCell::statusIdsOf);
    TkavroListPage::registerCellClass(
        QStringLiteral("rgb"),
        [](QWidget *parent, TkavroListPage *page, TkavroPageComponent *pc, bool) -> TkavroBaseCell * {
            auto *cell = new TkavroRGBCell(parent, pc);
            cell->leftLabel()->setText(pc->Name());
            return cell;
        },
        &TkavroRGBCell::statusIdsOf);
    TkavroListPage::registerCellClass(
        QStringLiteral("iconrow"),
        [](QWidget *parent, TkavroListPage *page, TkavroPageComponent *pc, bool) -> TkavroBaseCell * {
            // Icon rows are also returned without a label, and register their own statusIdsOf.
            return new TkavroIconRowCell(parent, pc);
        },
        &TkavroIconRowCell::statusIdsOf);
    // Each of these calls registers its own row types or forms through its own function.
    TJalzPopupForm::install();
    TkavroCameraCell::install();
    registerSonosCells();
    registerEnergyCells();
    TkavroWeatherCell::install();
    TkavroGraphCell::install();
    TkavroPhotoPage::install();
    registerValueCells();
    registerRtcCells();
    // Takes any cell and component, writes the name onto the left label and returns the same cell
    // pointer.
    auto named = [](TkavroBaseCell *cell, TkavroPageComponent *pc) {
        cell->leftLabel()->setText(pc->Name());
        return cell;
    };
    // sendvalue is registered without a status-id function, unlike switch, dimmer, rgb and
    // iconrow.
    TkavroListPage::registerCellClass(
        QStringLiteral("sendvalue"),
        [named](QWidget *parent, TkavroListPage *page, TkavroPageComponent *pc, bool) -> TkavroBaseCell * {
            return named(new TkavroSendValueCell(parent, pc), pc);
        });
    // page and subpage both build a TkavroPageCell, so the two names give the same row.
    for (const char *type : {"page", "subpage"})
        TkavroListPage::registerCellClass(
            QLatin1String(type),
            [named](QWidget *parent, TkavroListPage *page, TkavroPageComponent *pc, bool) -> TkavroBaseCell * {
                return named(new TkavroPageCell(parent, pc), pc);
            });
    // The welcome screen takes the height of the page's visible part.
    TkavroListPage::registerCellClass(
        QStringLiteral("emptystartup"),
        [](QWidget *parent, TkavroListPage *page, TkavroPageComponent *pc, bool) -> TkavroBaseCell * {
            // The page is read here for its viewport, so this factory needs a non-null page.
            return new TkavroEmptyStartCell(parent, pc, page->viewport());
        });
}

} // namespace kavro
