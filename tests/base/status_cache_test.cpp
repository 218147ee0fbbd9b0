#include "status_cache.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

TEST(StatusCache, TypedAccessAndCaseInsensitiveNames)
{
    TkavroStatusCache c;
    c.setString(QStringLiteral("12.S1"), QStringLiteral("text"));
    c.setInt(QStringLiteral("12.I1"), 42);
    c.setFloat(QStringLiteral("12.F1"), 21.5);
    c.setString(QStringLiteral("12.s1"), QStringLiteral("replaced"));
    EXPECT_EQ(c.count(), 3);
    EXPECT_EQ(c.getString(QStringLiteral("12.S1")), QStringLiteral("replaced"));
    EXPECT_EQ(c.getInt(QStringLiteral("12.i1")), 42);
    EXPECT_DOUBLE_EQ(c.getFloat(QStringLiteral("12.F1")), 21.5);
    EXPECT_EQ(c.getInt(QStringLiteral("12.S1")), 0); // no number
    EXPECT_EQ(c.getInt(QStringLiteral("missing")), 0);
    EXPECT_DOUBLE_EQ(c.getFloat(QStringLiteral("missing")), 0.0);
    c.setString(QStringLiteral("x"), QStringLiteral("2,5"));
    EXPECT_DOUBLE_EQ(c.getFloat(QStringLiteral("x")), 2.5);
}

TEST(StatusCache, DeleteByNumberMatchesTheWholeNumberBeforeTheDot)
{
    TkavroStatusCache c;
    for (const char *n : {"12.I1", "12.F1", "120.I1", "1.I1", "12", "x12.I1"})
        c.setInt(QString::fromLatin1(n), 1);
    c.deleteNumber(12);
    EXPECT_FALSE(c.contains(QStringLiteral("12.I1")));
    EXPECT_FALSE(c.contains(QStringLiteral("12.F1")));
    EXPECT_FALSE(c.contains(QStringLiteral("12")));
    EXPECT_TRUE(c.contains(QStringLiteral("120.I1")));
    EXPECT_TRUE(c.contains(QStringLiteral("1.I1")));
    EXPECT_TRUE(c.contains(QStringLiteral("x12.I1")));
    c.setInt(QStringLiteral("12.I1"), 5); // the index still works after deleting
    EXPECT_EQ(c.getInt(QStringLiteral("12.I1")), 5);
    c.deleteNumber(4294967308LL); // 64-bit ids
    EXPECT_EQ(c.count(), 4);
}

TEST(StatusCache, SaveAndReloadGiveBackTheSameEntries)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("status.xlf"));
    TkavroStatusCache c;
    const QList<QPair<QString, QString>> entries = {{"1.S1", "line one\nline two"},
                                                    {"2.S1", "back\\slash \\n literal"},
                                                    {"3.S1", "cr\r\nlf"},
                                                    {"4.S1", "a=b=c"},
                                                    {"5.S1", ""},
                                                    {"6.S1", "ünïcödé €"}};
    for (const auto &[k, v] : entries)
        c.setString(k, v);
    ASSERT_TRUE(c.save(path));
    EXPECT_EQ(QFile::permissions(path) & 0x0077, 0); // owner only

    TkavroStatusCache d;
    ASSERT_TRUE(d.load(path));
    EXPECT_EQ(d.count(), entries.size());
    for (const auto &[k, v] : entries)
        EXPECT_EQ(d.getString(k), v) << k.toStdString();
}

TEST(StatusCache, LoadToleratesOddFilesAndSaveReportsErrors)
{
    const auto parsed = TkavroStatusCache::parse("\xEF\xBB\xBF"
                                                 "a=1\r\n\r\nnoequals\nb=\n=v\n");
    ASSERT_EQ(parsed.size(), 4);
    EXPECT_EQ(parsed[0], (QPair<QString, QString>{"a", "1"}));
    EXPECT_EQ(parsed[1], (QPair<QString, QString>{"noequals", ""}));
    EXPECT_EQ(parsed[3], (QPair<QString, QString>{"", "v"}));

    TkavroStatusCache c;
    EXPECT_TRUE(c.load(QStringLiteral("/nonexistent/status.xlf"))); // missing: empty, fine
    EXPECT_EQ(c.count(), 0);
    c.setInt(QStringLiteral("a"), 1);
    EXPECT_FALSE(c.save(QStringLiteral("/nonexistent/dir/status.xlf")));
}
