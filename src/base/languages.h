#pragma once

#include <QList>
#include <QPair>
#include <QString>

#include <array>

// The translation tables and the naming functions. Every text the user sees
// is written in code as an English key and passed through translate.
struct TMLang
{
    QString code; // two letters, lower case
    QString name; // the language's own name
};

namespace kavro {

using TranslationEntries = QList<QPair<QString, QString>>;

// The eight languages, in their fixed order.
void initLanguageList();
const std::array<TMLang, 8> &languageList();

// The code of the table now loaded ("en" by default).
QString currentLanguage();
void setCurrentLanguage(const QString &code);

// Entries of one table in the resource line format, in file order.
TranslationEntries parseLanguageTable(const QByteArray &utf8);

QString translate(const QString &key);
// Loads the table ":/lang/LS" + CODE; false (with the table cleared) when
// there is no such resource.
bool loadLanguage(const QString &code);
// Drops the table: translate then answers the keys themselves.
void unloadLanguage();
// Loads the user's language, or English; answers the chosen code.
QString initDefaultLanguage();

QString actionTypeName(int type);
QString hvacModeName(int mode);
QString monthName(int month);
QString weekdayName(int day);
QString sunOffsetText(int offsetByte);

} // namespace kavro
