// The rules of pushed alerts: repeat limits, placeholders, the banner box.
#include "alert_rules.h"
#include "component_files.h"
#include "firmware_answers.h"

#include <gtest/gtest.h>

namespace {

using namespace kavro::alert;

// Codes at or below 0 mean no limit. Codes 1 to 6 step up from a minute to a day, and anything
// above 6 stays at a day, as 99 shows.
TEST(AlertRules, RepeatLimitsByCode)
{
    const std::pair<int, int> table[] = {{-1, 0},   {0, 0},     {1, 60},    {2, 300},   {3, 900},
                                         {4, 3600}, {5, 10800}, {6, 86400}, {99, 86400}};
    for (const auto &[code, seconds] : table)
        EXPECT_EQ(repeatLimitSeconds(code), seconds) << code;

    TkavroAlert a;
    a.maxEvery = 2; // five minutes
    // Times are counted in days, so a gap of 299 seconds is written as 299.0 / 86400. With code 2
    // (300 seconds), 299 seconds since lastDone blocks the alert, and exactly 300 seconds lets it
    // through again.
    const double now = 46000.5;
    EXPECT_TRUE(mayShow(a, now)); // never shown
    a.lastDone = now - 299.0 / 86400;
    EXPECT_FALSE(mayShow(a, now)); // a second within "maxEvery" shows nothing
    a.lastDone = now - 300.0 / 86400;
    EXPECT_TRUE(mayShow(a, now));
    // Code 0 never blocks, even for an alert shown this very moment.
    a.maxEvery = 0;
    a.lastDone = now;
    EXPECT_TRUE(mayShow(a, now));
}

// [d] gives day and month, [D] adds the four-digit year, [t] gives hours and minutes, [T] adds
// seconds, and [x] gives the value. Every part is padded to two digits.
TEST(AlertRules, PlaceholdersTable)
{
    const QDateTime now(QDate(2026, 3, 4), QTime(7, 5, 9));
    struct Case
    {
        const char *message;
        const char *value;
        const char *text;
    };
    // The value is put in only once and is not scanned again, so the value "[t]" stays as written.
    const Case cases[] = {
        {"Front door opened", "", "Front door opened"},
        {"Temperature [x] C", "31.5", "Temperature 31.5 C"},
        {"[d] [D] [t] [T]", "", "04-03 04-03-2026 07:05 07:05:09"},
        {"Door at [t] on [D]", "", "Door at 07:05 on 04-03-2026"},
        {"Value [x]", "", "Value "},
        {"[X] [y] [x", "1", "[X] [y] [x"}, // case-sensitive, unknown and cut ones stay
        {"[x][x]", "[t]", "[t][t]"},       // a value is never read as a placeholder
        {"-", "5", "-"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(fillPlaceholders(QLatin1String(c.message), QLatin1String(c.value), now),
                  QLatin1String(c.text))
            << c.message;

    // 10,000 placeholders: the text stays within its bound.
    const QString many = QStringLiteral("[D]").repeated(10000);
    // Output is cut to kMaxAlertText characters, whether the growth comes from date placeholders
    // or from a long value.
    EXPECT_EQ(fillPlaceholders(many, QString(), now).size(), kMaxAlertText);
    EXPECT_EQ(fillPlaceholders(QStringLiteral("[x]").repeated(10000),
                               QStringLiteral("v").repeated(100000), now)
                  .size(),
              kMaxAlertText);
}

// At this screen the plain box is 400x250 and the full box is 800x560. For a 100x100 screen the
// full box is still 150x100, and for a 3000x2000 screen it stops at 1000x800.
TEST(AlertRules, BannerBoxSizes)
{
    EXPECT_EQ(boxSize({1000, 700}, false), QSize(400, 250));
    EXPECT_EQ(boxSize({1000, 700}, true), QSize(800, 560));
    EXPECT_EQ(boxSize({100, 100}, true), QSize(150, 100));
    EXPECT_EQ(boxSize({3000, 2000}, true), QSize(1000, 800));
}

TEST(FirmwareAnswers, VersionsSerialsAndProgress)
{
    using namespace kavro::firmware;
    // The number packs three parts: 4002013 = 4*1000000 + 2*1000 + 13, which gives "4.2.13".
    EXPECT_EQ(versionText(4002013), QStringLiteral("4.2.13"));
    const DeviceInfo info = parseDeviceInfo(QStringLiteral("SN=kv-0001\nCFWV=2007013\nother\n"));
    EXPECT_EQ(info.serialNumbers, QStringList{QStringLiteral("kv-0001")});
    EXPECT_EQ(info.version, 2007013);
    // A single line is no key line.
    EXPECT_TRUE(parseDeviceInfo(QStringLiteral("CFWV=2007013")).serialNumbers.isEmpty());
    EXPECT_FALSE(parseDeviceInfo(QStringLiteral("CFWV=2007013")).version);
    // A CFWV value that is no number reads as version 0.
    EXPECT_EQ(parseDeviceInfo(QStringLiteral("CFWV=x\n")).version, 0);

    // A version is read only after an "OK" line, so the same key on its own gives 0.
    EXPECT_EQ(parseAvailableVersion(QStringLiteral("OK\nFWVersion=2008001\n")), 2008001);
    EXPECT_EQ(parseAvailableVersion(QStringLiteral("FWVersion=2008001")), 0);
    // Progress from 1 to 100 is kept as it is, 0 and negative values become 2, and the key is
    // case-sensitive: "FW status" gives no value.
    EXPECT_EQ(parseUpdateStatus(QStringLiteral("OK\nfw status 45\n")), 45);
    EXPECT_EQ(parseUpdateStatus(QStringLiteral("OK\nfw status 0\n")), 2);
    EXPECT_EQ(parseUpdateStatus(QStringLiteral("OK\nfw status -3\n")), 2);
    EXPECT_EQ(parseUpdateStatus(QStringLiteral("OK\nfw status 100\n")), 100);
    EXPECT_FALSE(parseUpdateStatus(QStringLiteral("OK\nFW status 45\n")));
}

} // namespace
