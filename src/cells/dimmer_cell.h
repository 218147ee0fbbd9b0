#pragma once

#include "base_cell.h"

class TkavroDimmerCell : public TkavroBaseCell
{
    Q_OBJECT
public:
    TkavroDimmerCell(QWidget *AOwner, TkavroPageComponent *pc);
    ~TkavroDimmerCell() override;
    static QStringList statusIdsOf(const TkavroPageComponent *pc);
};
