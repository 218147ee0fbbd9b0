#pragma once

#include "cell_actions.h"

#include <QPointer>
#include <QWidget>

namespace kavro {
// A popup that serves every opener: made on first use (when create is set)
// as a hidden child of the window of the popup service, so that it goes with
// the window; moved to the window when that has changed since. Its content
// is shown through the popup service, never the popup itself.
template <class T>
T *sharedCellPopup(QPointer<T> &popup, bool create)
{
    const TkavroCellPopupService &service = cellPopupService();
    QWidget *owner = service.window ? service.window() : nullptr;
    if (!popup && create)
        popup = new T(owner);
    else if (popup && owner && popup->parentWidget() != owner)
        popup->setParent(owner);
    if (popup)
        popup->hide();
    return popup;
}
} // namespace kavro
