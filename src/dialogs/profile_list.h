#pragma once

#include "settings.h"

#include <QList>
#include <QString>

// The device's list of profiles, as the profile-list command answers it: one
// profile a line, its id (an integer up to the first blank), the blank and
// its name. Pure functions.
namespace kavro {

// Lines end with a line feed (a carriage return before it is dropped);
// empty lines and lines that do not begin with a number are left out.
QList<TkavroProfileItem> parseProfileList(const QString &reply);
// A profile name as the list shows it: the folder sign becomes "☰".
QString profileDisplayName(const QString &name);

} // namespace kavro
