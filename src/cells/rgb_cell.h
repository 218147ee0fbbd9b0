#pragma once

#include "base_cell.h"

// A colour light driven through three channels, red, green and blue.
class TkavroRGBCell : public TkavroBaseCell
{
    Q_OBJECT
public:
    TkavroRGBCell(QWidget *AOwner, TkavroPageComponent *pc);
    ~TkavroRGBCell() override;
    // The ids a colour cell of pc shows: the channels' status groups.
    static QStringList statusIdsOf(const TkavroPageComponent *pc);
};
