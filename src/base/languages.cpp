/*
 * Keeps one translation table, the language list and the current code in a single function-local
 * state. loadLanguage reads the resource ":/lang/LS<CODE>" through parseLanguageTable into a
 * TranslationTable. translate looks keys up there, then adjusts the first letter's case and turns
 * "\n" into line breaks. Once a table has loaded and an application object exists, a
 * TableTranslator is installed so the toolkit's own lookups use the same table. currentLanguage is
 * stored apart from the table: loadLanguage never changes it, while initDefaultLanguage sets both.
 * The naming functions turn codes (action types, HVAC modes, months, weekdays, sun offsets) into
 * English keys and translate them.
 */
#include "languages.h"

#include <QCoreApplication>
#include <QFile>
#include <QHash>
#include <QLocale>
#include <QTranslator>

#include <memory>
#include <optional>

namespace kavro {

namespace {

struct TranslationTable
{
    // Ordered entries; a key replaced keeps its place. Lookup ignores case,
    // except that a key written exactly so wins over one that differs only
    // in case ("to" and "To" are two texts).
    TranslationEntries entries;
    // Maps a lower-cased key to its position. For keys that differ only in case, it holds
    // whichever was set last.
    QHash<QString, qsizetype> index;
    // Maps each key exactly as written to its position, so "To" and "to" each keep their own
    // entry.
    QHash<QString, qsizetype> exact;

    // With set("To","A") then set("to","b"), entries are [To, to], exact holds both, and index
    // maps "to" to 1. find("TO") then gives "b". An empty value for a key that was never set does
    // nothing.
    void set(const QString &key, const QString &value)
    {
        const QString lower = key.toLower();
        if (value.isEmpty()) {
            // An empty text removes the entry, so it behaves like a missing key.
            if (const auto e = exact.constFind(key); e != exact.cend()) {
                entries.removeAt(*e);
                // Removing an entry shifts the positions after it, so both hashes are rebuilt from
                // the list.
                rebuildIndex();
            }
            return;
        }
        if (const auto e = exact.constFind(key); e != exact.cend()) {
            entries[*e].second = value;
            // Replacing a text keeps its place but makes this key the case-insensitive winner
            // again.
            index.insert(lower, *e);
            return;
        }
        index.insert(lower, entries.size());
        exact.insert(key, entries.size());
        entries.append({key, value});
    }

    // Tries the exact spelling first, then the lower-cased key. A found text is never empty,
    // because set drops empty texts.
    std::optional<QString> find(const QString &key) const
    {
        if (const auto e = exact.constFind(key); e != exact.cend())
            return entries[*e].second;
        const auto it = index.constFind(key.toLower());
        if (it == index.cend())
            return std::nullopt;
        return entries[*it].second;
    }

    void rebuildIndex()
    {
        index.clear();
        exact.clear();
        // Later entries overwrite earlier ones in index, so after a removal the last remaining
        // spelling in file order wins.
        for (qsizetype i = 0; i < entries.size(); ++i) {
            index.insert(entries[i].first.toLower(), i);
            exact.insert(entries[i].first, i);
        }
    }

    void clear()
    {
        entries.clear();
        index.clear();
        exact.clear();
    }
};

struct LanguageState
{
    // Null until the first loadLanguage and again after unloadLanguage.
    std::unique_ptr<TranslationTable> table;
    // The resource the table was read from; loading it again reads nothing.
    QString tableResource;
    QString current = QStringLiteral("en");
    std::array<TMLang, 8> list;
    // Owns the installed translator and keeps it alive for as long as the application may call it.
    std::unique_ptr<QTranslator> hook;
};

LanguageState &state()
{
    static LanguageState s;
    return s;
}

// Lets the toolkit translate designed texts through the same table.
class TableTranslator : public QTranslator
{
public:
    // Context and disambiguation are ignored. A key the table lacks gives an empty string, which
    // Qt takes as "not translated here". A key it has goes through kavro::translate, so the case
    // and line-break rules apply to designed texts too.
    QString translate(const char *, const char *sourceText, const char *, int) const override
    {
        const QString key = QString::fromUtf8(sourceText);
        const auto &table = state().table;
        if (!table || !table->find(key))
            return {};
        return kavro::translate(key);
    }
    // The base class counts a translator with no loaded .qm data as empty; this one always reports
    // having content.
    bool isEmpty() const override { return false; }
};

void installHook()
{
    LanguageState &s = state();
    // Installs only once, and only when an application object exists; a later successful load
    // tries again.
    if (s.hook || !QCoreApplication::instance())
        return;
    s.hook = std::make_unique<TableTranslator>();
    QCoreApplication::installTranslator(s.hook.get());
}

const QString kSeparator = QStringLiteral("\" = \"");

} // namespace

void initLanguageList()
{
    // The fixed order of the list. languageList fills it on first use when its first code is still
    // empty.
    state().list = {{{QStringLiteral("en"), QStringLiteral("English")},
                     {QStringLiteral("de"), QStringLiteral("Deutsch")},
                     {QStringLiteral("fr"), QStringLiteral("Français")},
                     {QStringLiteral("nl"), QStringLiteral("Nederlands")},
                     {QStringLiteral("it"), QStringLiteral("Italiano")},
                     {QStringLiteral("es"), QStringLiteral("Español")},
                     {QStringLiteral("sv"), QStringLiteral("Svenska")},
                     {QStringLiteral("ru"), QStringLiteral("русский")}}};
}

const std::array<TMLang, 8> &languageList()
{
    if (state().list[0].code.isEmpty())
        initLanguageList();
    return state().list;
}

QString currentLanguage()
{
    return state().current;
}

void setCurrentLanguage(const QString &code)
{
    state().current = code;
}

TranslationEntries parseLanguageTable(const QByteArray &utf8)
{
    TranslationEntries out;
    QString text = QString::fromUtf8(utf8);
    if (text.startsWith(QChar(0xFEFF)))
        text.remove(0, 1);
    text.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    text.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    for (const QString &line : text.split(QLatin1Char('\n'))) {
        const qsizetype p = line.indexOf(kSeparator);
        if (p < 0)
            continue;
        // Key: after the opening quote up to the separator. Text: after the
        // separator, without the closing quote and semicolon.
        const QString key = p >= 1 ? line.mid(1, p - 1) : QString();
        const qsizetype from = p + kSeparator.size();
        const qsizetype len = line.size() - from - 2;
        const QString value = len > 0 ? line.mid(from, len) : QString();
        out.append({key, value});
    }
    return out;
}

QString translate(const QString &key)
{
    QString result = key;
    if (const auto &table = state().table) {
        if (auto hit = table->find(key))
            result = *hit;
    }
    // The first letter follows the key's, so "on" and "On" give "on" and
    // "On". A key that is a name rather than a text ("intro_text001",
    // "connectRLXNoToken") leaves the translation as it is written.
    const auto isName = [](const QString &k) {
        if (k.contains(QLatin1Char(' ')))
            return false;
        for (qsizetype i = 1; i < k.size(); ++i) {
            if (k.at(i) == QLatin1Char('_') || k.at(i).isDigit() ||
                (k.at(i).isUpper() && k.at(i - 1).isLower()))
                return true;
        }
        return false;
    };
    if (!key.isEmpty() && !result.isEmpty() && !isName(key)) {
        const QChar first = key.at(0);
        // A first character with no case, such as '*' or a digit, equals its upper case, so the
        // translation's first letter becomes upper case.
        result[0] = first == first.toUpper() ? result.at(0).toUpper() : result.at(0).toLower();
    }
    // A backslash followed by n (or N) in a text is a line break.
    for (qsizetype i = result.indexOf(QLatin1Char('\\')); i >= 0 && i + 1 < result.size();
         i = result.indexOf(QLatin1Char('\\'), i + 1)) {
        const QChar n = result.at(i + 1);
        if (n == QLatin1Char('n') || n == QLatin1Char('N'))
            result.replace(i, 2, QLatin1Char('\n'));
    }
    return result;
}

bool loadLanguage(const QString &code)
{
    LanguageState &s = state();
    // "de" becomes ":/lang/LSDE".
    const QString name = QStringLiteral(":/lang/LS") + code.toUpper();
    // The same resource already loaded is not read again; only the hook is made sure of.
    if (s.table && !code.isEmpty() && s.tableResource == name) {
        installHook();
        return true;
    }
    s.tableResource.clear();
    if (s.table) {
        // The table is emptied before the resource is opened. A failed load leaves an empty but
        // present table, so translate answers the keys themselves, with its case and line-break
        // rules still applied.
        s.table->clear();
    } else {
        s.table = std::make_unique<TranslationTable>();
    }
    QFile resource(name);
    if (code.isEmpty() || !resource.open(QIODevice::ReadOnly))
        return false;
    for (const auto &[key, value] : parseLanguageTable(resource.readAll()))
        s.table->set(key, value);
    s.tableResource = name;
    installHook();
    return true;
}

void unloadLanguage()
{
    state().table.reset();
    state().tableResource.clear();
}

QString initDefaultLanguage()
{
    // "de_DE" gives "de". The "C" locale gives "c", and a one-letter result falls back to "en".
    QString code = QLocale::system().name().left(2).toLower();
    if (code.size() != 2 || code == QLatin1String("c"))
        code = QStringLiteral("en");
    if (!loadLanguage(code))
        loadLanguage(QStringLiteral("en"));
    // The current language and the answer stay the system's code even when its table was missing
    // and English was loaded instead.
    setCurrentLanguage(code);
    return code;
}

QString actionTypeName(int type)
{
    // Types 2 to 4 share one text. An unknown type answers an empty string, not a translated key.
    switch (type) {
    case 0:
        return translate(QStringLiteral("Switch"));
    case 1:
        return translate(QStringLiteral("Dimmer"));
    case 2:
    case 3:
    case 4:
        return translate(QStringLiteral("Send value"));
    case 5:
        return translate(QStringLiteral("Color control"));
    case 31:
        return translate(QStringLiteral("HVAC mode"));
    case 32:
        return translate(QStringLiteral("Temperature"));
    case 36:
        return translate(QStringLiteral("Shutter"));
    case -1:
        return translate(QStringLiteral("Scenario"));
    case -5:
        return translate(QStringLiteral("Script"));
    case -6:
        return translate(QStringLiteral("Start script"));
    case -7:
        return translate(QStringLiteral("Restart script"));
    case -8:
        return translate(QStringLiteral("Stop script"));
    default:
        return {};
    }
}

QString hvacModeName(int mode)
{
    if (mode < 0 || mode > 4)
        return {};
    // Each mode is its own table key, "HVAC mode 0" to "HVAC mode 4".
    return translate(QStringLiteral("HVAC mode %1").arg(mode));
}

QString monthName(int month)
{
    static const char *const names[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                        "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    // Months count from 1, and anything outside 1 to 12 gives the translated "*".
    if (month < 1 || month > 12)
        return translate(QStringLiteral("*"));
    return translate(QLatin1String(names[month - 1]));
}

QString weekdayName(int day)
{
    static const char *const names[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
    // Day 1 is Sunday; anything outside 1 to 7 gives the translated "*".
    if (day < 1 || day > 7)
        return translate(QStringLiteral("*"));
    return translate(QLatin1String(names[day - 1]));
}

QString sunOffsetText(int b)
{
    const QString mins = translate(QStringLiteral("mins"));
    // The byte holds minutes offset by 128, so 128 means no offset. The whole hours, 8, 68, 188
    // and 248 (minus and plus 120 and 60 minutes), are spelled in hours.
    switch (b) {
    case 128:
        return QStringLiteral(" +/- 0 ") + mins;
    case 8:
        return QStringLiteral(" -2 ") + translate(QStringLiteral("hours"));
    case 68:
        return QStringLiteral(" -1 ") + translate(QStringLiteral("hour"));
    case 188:
        return QStringLiteral(" +1 ") + translate(QStringLiteral("hour"));
    case 248:
        return QStringLiteral(" +2 ") + translate(QStringLiteral("hours"));
    default:
        break;
    }
    // Below 128 the number carries its own minus sign: 98 gives " -30 mins", and 158 gives " +30
    // mins" through the last line.
    if (b <= 128)
        return QLatin1Char(' ') + QString::number(b - 128) + QLatin1Char(' ') + mins;
    return QStringLiteral(" +") + QString::number(b - 128) + QLatin1Char(' ') + mins;
}

} // namespace kavro
