#pragma once

#include <QWidget>

// The shared popup that sets a shutter's position and slat angle.
class TJalzPopupForm : public QWidget
{
    Q_OBJECT
public:
    // Makes the popup the switch cells' shutter popup.
    static void install();
};
