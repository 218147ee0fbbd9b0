#include "dimmer_cell.h"

TkavroDimmerCell::TkavroDimmerCell(QWidget *AOwner, TkavroPageComponent *pc) : TkavroBaseCell(AOwner, pc) {}
TkavroDimmerCell::~TkavroDimmerCell() = default;
QStringList TkavroDimmerCell::statusIdsOf(const TkavroPageComponent *pc)
{
    return TkavroBaseCell::statusIdsOf(pc);
}
