#include "cells.h"

#include "list_page.h"
#include "page_component.h"
#include "switch_cell.h"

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
        });
}

} // namespace kavro
