#include "rgb_cell.h"

TkavroRGBCell::TkavroRGBCell(QWidget *AOwner, TkavroPageComponent *pc) : TkavroBaseCell(AOwner, pc) {}
TkavroRGBCell::~TkavroRGBCell() = default;
QStringList TkavroRGBCell::statusIdsOf(const TkavroPageComponent *pc)
{
    return TkavroBaseCell::statusIdsOf(pc);
}
