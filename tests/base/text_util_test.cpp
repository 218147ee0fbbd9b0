/*
 * Tests the text helpers: a length-prefixed UTF-16 string format for byte streams, XML unescaping,
 * URL form encoding, lenient number parsing with defaults, splitting and substring search, an
 * extra-settings lookup, hex and SHA-256 helpers, ARGB colour helpers including a
 * colour-temperature curve, millisecond and day counts from a fixed origin, and a random letter
 * generator.
 */
#include "text_util.h"

#include <gtest/gtest.h>

#include <QDateTime>

using namespace kavro;

TEST(TextUtil, StreamStringLayoutAndRoundTrip)
{
    QByteArray out;
    writeStreamString(QStringLiteral("Aé"), out);
    // A 4-byte little-endian count of UTF-16 units, then each unit little-endian. "Aé" is 2 units,
    // so 4 + 2 * 2 = 8 bytes.
    EXPECT_EQ(out, QByteArray("\x02\x00\x00\x00"
                              "A\x00"
                              "\xE9\x00",
                              8));
    // An empty string is written as a zero count only.
    writeStreamString(QString(), out);
    qsizetype pos = 0;
    EXPECT_EQ(readStreamString(out, pos), QStringLiteral("Aé"));
    EXPECT_EQ(readStreamString(out, pos), QString());
    EXPECT_EQ(pos, out.size());
    // At the end of the data the result tests false.
    EXPECT_FALSE(readStreamString(out, pos)); // nothing left
}

TEST(TextUtil, StreamStringRejectsCountsBeyondTheData)
{
    // The count 0x7FFFFFFF units is far more than the 2 bytes that follow, so the read is rejected
    // and pos is not moved.
    const QByteArray bad("\xFF\xFF\xFF\x7F"
                         "ab",
                         6);
    qsizetype pos = 0;
    EXPECT_FALSE(readStreamString(bad, pos));
    EXPECT_EQ(pos, 0);
    // The count of 2 needs 4 bytes but only 3 follow, so this read is rejected as well.
    const QByteArray cut("\x02\x00\x00\x00"
                         "A\x00"
                         "B",
                         7);
    EXPECT_FALSE(readStreamString(cut, pos));
}

TEST(TextUtil, XmlUnescapeKeepsOrder)
{
    EXPECT_EQ(xmlUnescape(QStringLiteral("&quot;a&apos; &lt;b&gt; &amp;c")),
              QStringLiteral("\"a' <b> &c"));
    // "&amp;" goes last, so an escaped entity comes out as written.
    EXPECT_EQ(xmlUnescape(QStringLiteral("&amp;lt;")), QStringLiteral("&lt;"));
}

TEST(TextUtil, UrlEncode)
{
    // Spaces become '+', letters and !'()*-._~ pass through, and every other character is
    // percent-encoded from its UTF-8 bytes in upper-case hex, so é becomes %C3%A9.
    EXPECT_EQ(urlEncode(QStringLiteral("a b!'()*-._~z")), QStringLiteral("a+b!'()*-._~z"));
    EXPECT_EQ(urlEncode(QStringLiteral("x&y=z/é")), QStringLiteral("x%26y%3Dz%2F%C3%A9"));
    EXPECT_EQ(urlEncode(QStringLiteral("\r\n")), QStringLiteral("%0D%0A"));
}

TEST(TextUtil, NumberParsing)
{
    struct Case
    {
        const char *text;
        double want;
    } cases[] = {{"1,5", 1.5}, {" 2.25 ", 2.25}, {"-3", -3.0}, {"abc", 7.0},
                 {"", 7.0},    {"1,2,3", 7.0},   {"nan", 7.0}, {"1e3", 1000.0}};
    for (const Case &c : cases)
        EXPECT_DOUBLE_EQ(strToFloatDef(QString::fromUtf8(c.text), 7.0), c.want) << c.text;

    EXPECT_EQ(strToIntDef(QStringLiteral(" 42 "), -1), 42);
    // strToIntDef gives the default for a fraction or a value beyond 32 bits; strToInt64Def takes
    // the large value.
    EXPECT_EQ(strToIntDef(QStringLiteral("4.2"), -1), -1);
    EXPECT_EQ(strToIntDef(QStringLiteral("99999999999"), -1), -1);
    EXPECT_EQ(strToInt64Def(QStringLiteral("99999999999"), -1), 99999999999LL);
    EXPECT_EQ(floatToStrPoint(1.5), QStringLiteral("1.5"));
    // Whole numbers are written without a fraction.
    EXPECT_EQ(floatToStrPoint(2.0), QStringLiteral("2"));
}

TEST(TextUtil, SplittingAndSearching)
{
    // splitStrict splits at every comma, ignores quotes, and keeps spaces and a trailing empty
    // field.
    EXPECT_EQ(splitStrict(QLatin1Char(','), QStringLiteral("a,\"b,c\", d,")),
              (QStringList{"a", "\"b", "c\"", " d", ""}));
    // Only numbers inside fvalue elements get a comma, including the last one without a closing
    // tag.
    EXPECT_EQ(fvalueCommas(QStringLiteral("<fvalue>1.5</fvalue><x>2.5</x><fvalue>3.25")),
              QStringLiteral("<fvalue>1,5</fvalue><x>2.5</x><fvalue>3,25"));
    // textBetween takes the first pair of markers, and gives an empty string when the end marker
    // is missing.
    EXPECT_EQ(textBetween(QStringLiteral("a[b]c[d]"), QStringLiteral("["), QStringLiteral("]")),
              QStringLiteral("b"));
    EXPECT_EQ(textBetween(QStringLiteral("a[b"), QStringLiteral("["), QStringLiteral("]")),
              QString());
    EXPECT_EQ(textAfter(QStringLiteral("key: value"), QStringLiteral(": ")),
              QStringLiteral("value"));
    EXPECT_EQ(textAfter(QStringLiteral("abc"), QStringLiteral("x")), QString());
}

TEST(TextUtil, LookupExtraTakesLastMatchIgnoringCase)
{
    bool found = false;
    // The extra text is a list of name=value items split by commas. Names compare
    // case-insensitively and the last match wins.
    EXPECT_EQ(
        lookupExtra(QStringLiteral("icon=3,Color=red,color=blue"), QStringLiteral("COLOR"), &found),
        QStringLiteral("blue"));
    EXPECT_TRUE(found);
    // The value is everything after the first '='.
    EXPECT_EQ(lookupExtra(QStringLiteral("a=1,b=x=y"), QStringLiteral("b")), QStringLiteral("x=y"));
    // An item without '=' is not a match.
    lookupExtra(QStringLiteral("a=1,noequals"), QStringLiteral("noequals"), &found);
    EXPECT_FALSE(found);
}

TEST(TextUtil, HexAndHash)
{
    EXPECT_EQ(byteToHex(0x0A), QStringLiteral("0A"));
    EXPECT_EQ(byteToHex(0xFF), QStringLiteral("FF"));
    // hexPairToByte accepts both letter cases; a non-hex digit gives a result that tests false.
    EXPECT_EQ(hexPairToByte(QLatin1Char('a'), QLatin1Char('F')), 0xAF);
    EXPECT_FALSE(hexPairToByte(QLatin1Char('g'), QLatin1Char('0')));
    EXPECT_EQ(sha256Hex("abc"),
              QStringLiteral("ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"));
}

TEST(TextUtil, Colours)
{
    // makeColor packs alpha, red, green and blue from the high byte down.
    EXPECT_EQ(makeColor(0x80, 1, 2, 3), 0x80010203u);
    EXPECT_TRUE(isLightColor(makeColor(255, 154, 0, 0)));
    // The sums 153 + 153 + 78 = 384 and 130 + 130 + 125 = 385 fall on either side of the light
    // threshold. Red 154 with no green or blue also counts as light.
    EXPECT_FALSE(isLightColor(makeColor(255, 153, 153, 78))); // sum 384
    EXPECT_TRUE(isLightColor(makeColor(255, 130, 130, 125))); // sum 385
    // Warm end, the switch point and the cold end of the curve.
    EXPECT_EQ(kelvinToColor(2100), makeColor(255, 255, 215, 120));
    EXPECT_EQ(kelvinToColor(6500), makeColor(255, 185, 233, 254));
    // 4300 is midway between 2100 and 6500; the red channel there is 247.
    const TAlphaColor mid = kelvinToColor(4300); // e = 0.5
    EXPECT_EQ(mid >> 24, 255u);
    EXPECT_EQ((mid >> 16) & 0xFF, 247u);
    // Far outside the range the channels clamp instead of wrapping.
    EXPECT_EQ(kelvinToColor(20000) & 0xFF, 255u);
    EXPECT_EQ(kelvinToColor(-50000) & 0xFF, 0u);
}

TEST(TextUtil, DateOriginAndRandom)
{
    const QDateTime origin(QDate(1899, 12, 30), QTime(0, 0), Qt::LocalTime);
    // 12:00 two days after the origin counts as 2.5 days.
    EXPECT_EQ(msecsSince1899(origin), 0);
    EXPECT_DOUBLE_EQ(dayCountSince1899(QDateTime(QDate(1900, 1, 1), QTime(12, 0))), 2.5);
    const QString r = randomString(32);
    EXPECT_EQ(r.size(), 32);
    for (QChar c : r)
        EXPECT_TRUE((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'));
    // Two draws of 32 letters must differ.
    EXPECT_NE(randomString(32), r);
}
