#pragma once

#include "app_config.h"

#include <QString>

// Scrambling of the secret fields of the settings file, and the hashed form
// of the settings PIN.
namespace kavro {

struct ScrambleParams
{
    quint16 multiplier;
    quint16 addend;
};

// Constants from the program's QSettings file (or their defaults).
ScrambleParams scrambleParams();

QString scrambleText(const QString &text, quint16 key, ScrambleParams p);
// Empty when the text holds a pair that is not hexadecimal (or an odd digit).
QString unscrambleText(const QString &hex, quint16 key, ScrambleParams p);

QString scrambleField(const QString &text, TkavroConfig::ScrambleField field);
QString unscrambleField(const QString &hex, TkavroConfig::ScrambleField field);

// The settings PIN is kept as "pbkdf2-sha256$<iterations>$<salt hex>$<hash hex>".
// A PIN stored in the clear by older versions is still accepted.
QString hashPIN(const QString &pin);
bool isHashedPIN(const QString &stored);
bool pinMatches(const QString &stored, const QString &typed);

} // namespace kavro
