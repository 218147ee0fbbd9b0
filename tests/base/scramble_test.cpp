/*
 * Tests the reversible text scrambling and the settings and PIN helpers around it. scrambleText
 * turns the UTF-8 bytes of a text into upper-case hex, two digits per byte, under a 16-bit key and
 * a ScrambleParams pair. unscrambleText reverses it and gives an empty string for malformed hex.
 * scrambleField takes its key and constants from TkavroConfig, whose reads follow edits made to
 * the settings file by other writers. PINs are stored salted and hashed, and pinMatches still
 * accepts a stored plain PIN.
 */
#include "app_config.h"
#include "scramble.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QSettings>

using namespace kavro;

namespace {
// One fixed pair of constants shared by the scramble tests below.
const ScrambleParams kParams{46349, 27961};
}

TEST(Scramble, RoundTripsAcrossTextsAndKeys)
{
    // Covers empty text, one letter, multi-byte UTF-8 including a character outside the Basic
    // Multilingual Plane, and a 300-character text, under keys 0, a middle value and 0xFFFF.
    const QString texts[] = {QString(), QStringLiteral("a"), QStringLiteral("secret password"),
                             QStringLiteral("äöü €𝄞"), QString(300, QLatin1Char('x'))};
    for (quint16 key : {quint16(0), quint16(0x3A51), quint16(0xFFFF)}) {
        for (const QString &t : texts) {
            const QString hex = scrambleText(t, key, kParams);
            // Two hex digits per UTF-8 byte, so "a" gives 2 characters and "€" gives 6.
            EXPECT_EQ(hex.size(), t.toUtf8().size() * 2);
            EXPECT_EQ(hex, hex.toUpper());
            EXPECT_EQ(unscrambleText(hex, key, kParams), t);
        }
    }
}

TEST(Scramble, OutputDependsOnKeyAndConstants)
{
    const QString t = QStringLiteral("admin");
    EXPECT_NE(scrambleText(t, 1, kParams), scrambleText(t, 2, kParams));
    EXPECT_NE(scrambleText(t, 1, kParams), scrambleText(t, 1, ScrambleParams{3, 5}));
    // The state follows the scrambled byte: a change early alters the rest.
    EXPECT_NE(scrambleText(QStringLiteral("aaaa"), 7, kParams).mid(2),
              scrambleText(QStringLiteral("baaa"), 7, kParams).mid(2));
}

TEST(Scramble, BadHexGivesEmptyText)
{
    const QString good = scrambleText(QStringLiteral("user"), 99, kParams);
    // Four malformed inputs: a non-hex pair, an extra pair with a non-hex digit, an odd length,
    // and a leading space.
    for (const QString &bad : {good.left(2) + QStringLiteral("ZZ") + good.mid(4),
                               good + QStringLiteral("G0"), good.left(3), QStringLiteral(" 0A")}) {
        EXPECT_EQ(unscrambleText(bad, 99, kParams), QString()) << bad.toStdString();
    }
}

TEST(Scramble, ConstantsComeFromTheProgramSettings)
{
    // With no setting stored, the multiplier is the compiled default.
    EXPECT_EQ(TkavroConfig::scrambleMultiplier(), TkavroConfig::kScrambleMultiplierDefault);
    const QString before =
        scrambleField(QStringLiteral("pw"), TkavroConfig::ScrambleField::Password);
    TkavroConfig::setValue(QStringLiteral("scramble/keyPassword"), 1234);
    const QString after =
        scrambleField(QStringLiteral("pw"), TkavroConfig::ScrambleField::Password);
    EXPECT_NE(before, after);
    EXPECT_EQ(unscrambleField(after, TkavroConfig::ScrambleField::Password), QStringLiteral("pw"));
    // A key setting that is not a number falls back to the default key, so the result equals the
    // one from before any setting.
    TkavroConfig::setValue(QStringLiteral("scramble/keyPassword"), QStringLiteral("not a number"));
    EXPECT_EQ(scrambleField(QStringLiteral("pw"), TkavroConfig::ScrambleField::Password), before);
    // Removes the setting so later tests see the default key again.
    TkavroConfig::setValue(QStringLiteral("scramble/keyPassword"), QVariant());
}

// Values are read from a copy of the file that follows every change of the
// file, whoever writes it.
TEST(ProgramSettings, ReadsFollowChangesMadeOutside)
{
    const QString key = QStringLiteral("test/someKey");
    // The default 7 is returned while the key is absent.
    EXPECT_EQ(TkavroConfig::value(key, 7).toInt(), 7);
    for (int v : {1, 2, 3}) {
        QSettings outside(TkavroConfig::filePath(), QSettings::IniFormat);
        outside.setValue(key, v);
        outside.sync();
        EXPECT_EQ(TkavroConfig::value(key, 7).toInt(), v);
    }
    TkavroConfig::setValue(key, 4);
    EXPECT_EQ(TkavroConfig::value(key, 7).toInt(), 4);
    // After the file is removed, reads return the default again.
    QFile::remove(TkavroConfig::filePath());
    EXPECT_EQ(TkavroConfig::value(key, 7).toInt(), 7);
}

TEST(SetupPin, HashedFormAndLegacyPlainPin)
{
    const QString stored = hashPIN(QStringLiteral("1234"));
    EXPECT_TRUE(isHashedPIN(stored));
    // The stored form must not hold the PIN followed by a '$'.
    EXPECT_FALSE(stored.contains(QStringLiteral("1234$")));
    EXPECT_TRUE(pinMatches(stored, QStringLiteral("1234")));
    EXPECT_FALSE(pinMatches(stored, QStringLiteral("1235")));
    EXPECT_FALSE(pinMatches(stored, QString()));
    EXPECT_NE(hashPIN(QStringLiteral("1234")), stored); // salted
    // A stored value that is not in hashed form is compared as plain text.
    EXPECT_TRUE(pinMatches(QStringLiteral("4321"), QStringLiteral("4321")));
    EXPECT_FALSE(pinMatches(QStringLiteral("4321"), QStringLiteral("1234")));
    // A value shaped like a hashed PIN whose parts do not verify never matches.
    EXPECT_FALSE(pinMatches(QStringLiteral("pbkdf2-sha256$x$00$00"), QStringLiteral("x")));
    // An empty PIN gives an empty stored value.
    EXPECT_EQ(hashPIN(QString()), QString());
}
