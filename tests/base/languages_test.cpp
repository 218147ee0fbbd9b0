/*
 * Tests the translation layer: parsing of the quoted key = value table format, lookups through
 * translate() with their case and line-break rules, loading and unloading of per-language resource
 * tables, the language list, QCoreApplication::translate going through the table, and the helpers
 * that name action types, HVAC modes, months, weekdays and sun offsets. Whatever loadLanguage or
 * unloadLanguage last did decides what later translate calls and naming helpers return, so every
 * fixture test starts and ends with English loaded. keysOf reads a table straight from the
 * resources, apart from the loaded one, so key order can be compared across languages.
 */
#include "languages.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QFile>
#include <QSet>

using namespace kavro;

namespace {
// SetUp fails the test at once if English cannot load. TearDown reloads English so a test that
// switched to German or unloaded the table leaves nothing behind for the next test.
class Languages : public ::testing::Test
{
protected:
    void SetUp() override { ASSERT_TRUE(loadLanguage(QStringLiteral("en"))); }
    void TearDown() override { loadLanguage(QStringLiteral("en")); }
};

// Returns the keys of one language's resource table in file order, or an empty list when the
// resource cannot be opened. The path is ":/lang/LS" plus the upper-cased code, so "de" reads
// ":/lang/LSDE".
QList<QString> keysOf(const QString &code)
{
    QFile f(QStringLiteral(":/lang/LS") + code.toUpper());
    if (!f.open(QIODevice::ReadOnly))
        return {};
    QList<QString> keys;
    // Only the key of each pair is kept, and duplicates stay, so the order and count comparisons
    // below see them.
    for (const auto &e : parseLanguageTable(f.readAll()))
        keys.append(e.first);
    return keys;
}
} // namespace

TEST(LanguageTable, ParsesTheLineFormat)
{
    // The input starts with a UTF-8 byte order mark and mixes CRLF, lone CR and LF line ends. It
    // has eight lines and only six give entries, so the two comment lines are the ones dropped.
    const QByteArray text = "\xEF\xBB\xBF/* comment */\r\n"
                            "// \"x\" has no separator\n"
                            "\"A\" = \"one\";\n"
                            "\"B\" = \"two \\n lines\";\r"
                            "\"C\" = \"no closing\n"
                            "\" = \"empty key\";\n"
                            "\"quote\"inside\" = \"v\"x\";\n"
                            "\"short\" = \"\n";
    const TranslationEntries e = parseLanguageTable(text);
    ASSERT_EQ(e.size(), 6);
    EXPECT_EQ(e[0], (QPair<QString, QString>{"A", "one"}));
    // The escape "\\n" stays as a backslash and an n in the parsed value; it becomes a line break
    // only through translate(), as LookupRules shows.
    EXPECT_EQ(e[1], (QPair<QString, QString>{"B", "two \\n lines"}));
    EXPECT_EQ(e[2],
              (QPair<QString, QString>{"C", "no closi"})); // loses two characters all the same
    // A line that starts with a quote and then " = " is kept as an entry with an empty key, not
    // dropped.
    EXPECT_EQ(e[3].first, QString());
    // Quotes inside the key and inside the value are kept as part of the text.
    EXPECT_EQ(e[4], (QPair<QString, QString>{"quote\"inside", "v\"x"}));
    // A value that has only its opening quote comes out empty.
    EXPECT_EQ(e[5], (QPair<QString, QString>{"short", ""}));
}

TEST_F(Languages, LookupRules)
{
    // Each case pairs a key with the text translate must return while the English table is loaded.
    struct Case
    {
        const char *key;
        const char *want;
    } cases[] = {
        {"HVAC mode 0", "Automatic"},
        {"on", "on"},               // found through the entry "On"
        {"On", "On"},               // first letter follows the key
        {"hvac MODE 1", "comfort"}, // case-insensitive, lower-case first letter
        {"Not a key at all", "Not a key at all"},
        {"lower key", "lower key"},
        {"", ""},
        {"Fullscreen", "FullScreen"},
        {"a\\nb", "a\nb"}, // untranslated keys get line breaks too
        {"x\\Ny", "x\ny"},
        // Keys that are names keep the translation's own first letter.
        {"intro_text001", "Welcome to your smart home"},
        {"intro_text009", "Next"},
    };
    // The key is streamed with each failure so a failing case can be told apart from the others.
    for (const Case &c : cases)
        EXPECT_EQ(translate(QString::fromUtf8(c.key)), QString::fromUtf8(c.want)) << c.key;
    // The translated text must hold a real newline and no backslash-n sequence.
    EXPECT_TRUE(translate(QStringLiteral("HelpFirstSetup")).contains(QLatin1Char('\n')));
    EXPECT_FALSE(translate(QStringLiteral("HelpFirstSetup")).contains(QLatin1String("\\n")));
}

TEST_F(Languages, KeysThatDifferOnlyInCaseKeepTheirOwnTexts)
{
    // The German table has separate entries for "to" and "To". The exact key must win over a
    // case-insensitive match, so the two texts still differ after lower-casing.
    ASSERT_TRUE(loadLanguage(QStringLiteral("de")));
    EXPECT_NE(translate(QStringLiteral("to")).toLower(), translate(QStringLiteral("To")).toLower());
}

TEST_F(Languages, WithoutTableKeysComeBack)
{
    // With no table loaded translate returns each key unchanged, even "on", which the English
    // table would reach through "On".
    unloadLanguage();
    EXPECT_EQ(translate(QStringLiteral("HVAC mode 0")), QStringLiteral("HVAC mode 0"));
    EXPECT_EQ(translate(QStringLiteral("on")), QStringLiteral("on"));
}

TEST_F(Languages, MissingResourceClearsTableAndCallersFallBack)
{
    // The current-language setting and the loaded table are separate. A failed load clears the
    // table but leaves currentLanguage() at "de", so loading currentLanguage() again brings the
    // texts back. The setting is put back to "en" at the end because TearDown reloads only the
    // table.
    setCurrentLanguage(QStringLiteral("de"));
    ASSERT_TRUE(loadLanguage(QStringLiteral("de")));
    EXPECT_EQ(translate(QStringLiteral("Yes")), QStringLiteral("Ja"));
    // "xx" has no resource, so loadLanguage returns false and the German table is gone as well.
    EXPECT_FALSE(loadLanguage(QStringLiteral("xx")));
    EXPECT_EQ(translate(QStringLiteral("Yes")), QStringLiteral("Yes"));
    ASSERT_TRUE(loadLanguage(currentLanguage())); // what every caller does
    EXPECT_EQ(translate(QStringLiteral("Yes")), QStringLiteral("Ja"));
    setCurrentLanguage(QStringLiteral("en"));
}

TEST_F(Languages, EveryLanguageIsCompleteAndParallelToEnglish)
{
    // English is the reference: each language in languageList must have exactly the same keys in
    // the same order.
    const QList<QString> english = keysOf(QStringLiteral("en"));
    // The lower bound stops a truncated or empty English resource from making the comparison pass
    // trivially.
    ASSERT_GE(english.size(), 440);
    QSet<QString> englishSet(english.begin(), english.end());
    for (const TMLang &lang : languageList()) {
        SCOPED_TRACE(lang.code.toStdString());
        const QList<QString> keys = keysOf(lang.code);
        EXPECT_EQ(keys, english);
        ASSERT_TRUE(loadLanguage(lang.code));
        if (lang.code != QLatin1String("en")) {
            // Real translations, not copies of the English texts.
            int same = 0;
            // Counts keys whose translation is the key itself. With 440 English keys the limit is
            // 440 / 3 = 146, so at most 145 may match.
            for (const QString &k : english)
                same += translate(k) == k;
            EXPECT_LT(same, english.size() / 3);
        }
    }
}

TEST_F(Languages, LanguageListOrder)
{
    const auto &list = languageList();
    QStringList codes;
    for (const auto &l : list)
        codes << l.code;
    // The order is the one languageList returns. Entries 2 and 7 are checked for names written in
    // their own language and script.
    EXPECT_EQ(codes, (QStringList{"en", "de", "fr", "nl", "it", "es", "sv", "ru"}));
    EXPECT_EQ(list[2].name, QStringLiteral("Français"));
    EXPECT_EQ(list[7].name, QStringLiteral("русский"));
}

TEST_F(Languages, ToolkitTranslatesDesignedTextsThroughTheTable)
{
    ASSERT_TRUE(loadLanguage(QStringLiteral("de")));
    // With German loaded, texts designed under the "Form" context come back translated, and a text
    // missing from the table comes back unchanged.
    EXPECT_EQ(QCoreApplication::translate("Form", "Cancel"), QStringLiteral("Abbrechen"));
    EXPECT_EQ(QCoreApplication::translate("Form", "Unknown caption"),
              QStringLiteral("Unknown caption"));
}

TEST_F(Languages, NamingFunctions)
{
    // Action type numbers, negative ones included, map to English names. Types 2 and 4 share a
    // name, and numbers without a name, such as 6 and -2, give an empty string.
    const std::pair<int, const char *> actions[] = {{0, "Switch"},
                                                    {1, "Dimmer"},
                                                    {2, "Send value"},
                                                    {4, "Send value"},
                                                    {5, "Color control"},
                                                    {31, "Thermostat mode"},
                                                    {32, "Temperature"},
                                                    {36, "Blind"},
                                                    {-1, "Scenario"},
                                                    {-5, "Script"},
                                                    {-6, "Start script"},
                                                    {-7, "Restart script"},
                                                    {-8, "Stop script"},
                                                    {6, ""},
                                                    {-2, ""}};
    for (const auto &[type, want] : actions)
        EXPECT_EQ(actionTypeName(type), QString::fromUtf8(want)) << type;

    // HVAC modes run from 0 to 4, and 5 gives an empty string. Months run from 1 to 12 and
    // weekdays from 1 (Sunday) to 7. A number out of range gives "*".
    EXPECT_EQ(hvacModeName(0), QStringLiteral("Automatic"));
    EXPECT_EQ(hvacModeName(4), QStringLiteral("Protection"));
    EXPECT_EQ(hvacModeName(5), QString());
    EXPECT_EQ(monthName(1), QStringLiteral("Jan"));
    EXPECT_EQ(monthName(12), QStringLiteral("Dec"));
    EXPECT_EQ(monthName(13), QStringLiteral("*"));
    EXPECT_EQ(weekdayName(1), QStringLiteral("Sun"));
    EXPECT_EQ(weekdayName(7), QStringLiteral("Sat"));
    EXPECT_EQ(weekdayName(0), QStringLiteral("*"));

    // The byte stands for 128 plus an offset in minutes. For example 98 gives 98 - 128 = -30 mins,
    // 68 gives -60, written " -1 hour", and 8 gives -120, written " -2 hours". Offsets that are
    // not whole hours stay in minutes, as 0 gives -128 and 129 gives " +1 mins".
    const std::pair<int, const char *> offsets[] = {
        {98, " -30 mins"},   {158, " +30 mins"}, {128, " +/- 0 mins"}, {8, " -2 hours"},
        {68, " -1 hour"},    {188, " +1 hour"},  {248, " +2 hours"},   {0, " -128 mins"},
        {255, " +127 mins"}, {129, " +1 mins"}};
    for (const auto &[b, want] : offsets)
        EXPECT_EQ(sunOffsetText(b), QString::fromUtf8(want)) << b;

    ASSERT_TRUE(loadLanguage(QStringLiteral("de")));
    // monthName goes through translate, so with German loaded it follows the German table.
    EXPECT_EQ(monthName(3), translate(QStringLiteral("Mar")));
    EXPECT_NE(monthName(3), QStringLiteral("Mar"));
}
