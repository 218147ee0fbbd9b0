#include "shutter_popup.h"

void TJalzPopupForm::install() {}
