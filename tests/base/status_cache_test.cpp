/*
 * Tests TkavroStatusCache, a store of status values kept as text under names, with typed getters
 * and a file form of name=value lines. Names compare case-insensitively. Numbers are read from the
 * stored text, with a comma accepted as the decimal point and 0 for missing or non-numeric
 * entries. save writes an owner-only file and does not rewrite it when nothing changed. load reads
 * it back through parse, which drops oversized and non-UTF-8 lines and counts them, and it refuses
 * files above kMaxFileSize. These drops are logged, so the last test opens a log and counts its
 * lines.
 */
#include "status_cache.h"

#include "log.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <algorithm>

#include <sys/stat.h>

TEST(StatusCache, TypedAccessAndCaseInsensitiveNames)
{
    TkavroStatusCache c;
    c.setString(QStringLiteral("12.S1"), QStringLiteral("text"));
    c.setInt(QStringLiteral("12.I1"), 42);
    c.setFloat(QStringLiteral("12.F1"), 21.5);
    // The same name in a different case replaces the entry, so the count stays at 3.
    c.setString(QStringLiteral("12.s1"), QStringLiteral("replaced"));
    EXPECT_EQ(c.count(), 3);
    EXPECT_EQ(c.getString(QStringLiteral("12.S1")), QStringLiteral("replaced"));
    EXPECT_EQ(c.getInt(QStringLiteral("12.i1")), 42);
    EXPECT_DOUBLE_EQ(c.getFloat(QStringLiteral("12.F1")), 21.5);
    // Text that is not a number reads as 0 through getInt.
    EXPECT_EQ(c.getInt(QStringLiteral("12.S1")), 0); // no number
    EXPECT_EQ(c.getInt(QStringLiteral("missing")), 0);
    EXPECT_DOUBLE_EQ(c.getFloat(QStringLiteral("missing")), 0.0);
    // A comma works as the decimal point.
    c.setString(QStringLiteral("x"), QStringLiteral("2,5"));
    EXPECT_DOUBLE_EQ(c.getFloat(QStringLiteral("x")), 2.5);
}

TEST(StatusCache, DeleteByNumberMatchesTheWholeNumberBeforeTheDot)
{
    TkavroStatusCache c;
    // deleteNumber removes names whose part before the dot is exactly the number, or the whole
    // name if it has no dot. "120.I1", "1.I1" and "x12.I1" stay.
    for (const char *n : {"12.I1", "12.F1", "120.I1", "1.I1", "12", "x12.I1"})
        c.setInt(QString::fromLatin1(n), 1);
    c.deleteNumber(12);
    EXPECT_FALSE(c.contains(QStringLiteral("12.I1")));
    EXPECT_FALSE(c.contains(QStringLiteral("12.F1")));
    EXPECT_FALSE(c.contains(QStringLiteral("12")));
    EXPECT_TRUE(c.contains(QStringLiteral("120.I1")));
    EXPECT_TRUE(c.contains(QStringLiteral("1.I1")));
    EXPECT_TRUE(c.contains(QStringLiteral("x12.I1")));
    // The name index must stay consistent for sets after a delete.
    c.setInt(QStringLiteral("12.I1"), 5); // the index still works after deleting
    EXPECT_EQ(c.getInt(QStringLiteral("12.I1")), 5);
    // 4294967308 is 2^32 + 12. It must not match the re-added "12.I1", so the count stays at 4:
    // six entries, minus three deleted, plus one added.
    c.deleteNumber(4294967308LL); // 64-bit ids
    EXPECT_EQ(c.count(), 4);
}

TEST(StatusCache, SaveAndReloadGiveBackTheSameEntries)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("status.xlf"));
    TkavroStatusCache c;
    // The first name begins with U+FEFF, which a reader takes for a byte order mark.
    const QList<QPair<QString, QString>> entries = {{"\uFEFF0.S1", "mark"},
                                                    {"1.S1", "line one\nline two"},
                                                    {"2.S1", "back\\slash \\n literal"},
                                                    {"3.S1", "cr\r\nlf"},
                                                    {"4.S1", "a=b=c"},
                                                    {"5.S1", ""},
                                                    {"6.S1", "ünïcödé €"}};
    for (const auto &[k, v] : entries)
        c.setString(k, v);
    ASSERT_TRUE(c.save(path));
    // 0x0077 selects the group and other bits of the Qt permission flags; none may be set.
    EXPECT_EQ(QFile::permissions(path) & 0x0077, 0); // owner only

    TkavroStatusCache d;
    ASSERT_TRUE(d.load(path));
    EXPECT_EQ(d.count(), entries.size());
    for (const auto &[k, v] : entries)
        EXPECT_EQ(d.getString(k), v) << k.toStdString();
}

// Closing twice in a row does not rewrite an unchanged file; a change is
// written, and the file is kept private either way.
TEST(StatusCache, AnUnchangedCacheLeavesTheFileAsItIs)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("status.xlf"));
    // Returns the file's inode number, or 0 if stat fails. A new inode after save means the file
    // was replaced.
    const auto inode = [&] {
        struct stat st
        {
        };
        return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? st.st_ino : ino_t(0);
    };
    TkavroStatusCache c;
    c.setInt(QStringLiteral("0.5.I1"), 1);
    ASSERT_TRUE(c.save(path));
    const ino_t first = inode();
    ASSERT_NE(first, ino_t(0));
    // Grants read access to others, to check that a save with nothing to write still takes it
    // away.
    QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                    QFileDevice::ReadOther);
    ASSERT_TRUE(c.save(path));
    // The inode is the same, so the file was not rewritten, yet the other-read bit is gone.
    EXPECT_EQ(inode(), first);
    EXPECT_EQ(QFileInfo(path).permissions() & QFileDevice::ReadOther, QFileDevice::Permissions());

    c.setInt(QStringLiteral("0.5.I1"), 0);
    ASSERT_TRUE(c.save(path));
    EXPECT_NE(inode(), first);
    TkavroStatusCache back;
    ASSERT_TRUE(back.load(path));
    // Integers are stored as text, so getString reads "0".
    EXPECT_EQ(back.getString(QStringLiteral("0.5.I1")), QStringLiteral("0"));
}

TEST(StatusCache, LoadToleratesOddFilesAndSaveReportsErrors)
{
    // Of five lines, four give entries: the blank line is dropped, a line without '=' gives a name
    // with an empty value, and "=v" gives an empty name.
    const auto parsed = TkavroStatusCache::parse("\xEF\xBB\xBF"
                                                 "a=1\r\n\r\nnoequals\nb=\n=v\n");
    ASSERT_EQ(parsed.size(), 4);
    EXPECT_EQ(parsed[0], (QPair<QString, QString>{"a", "1"}));
    EXPECT_EQ(parsed[1], (QPair<QString, QString>{"noequals", ""}));
    EXPECT_EQ(parsed[3], (QPair<QString, QString>{"", "v"}));

    TkavroStatusCache c;
    // A missing file loads as an empty cache and counts as success.
    EXPECT_TRUE(c.load(QStringLiteral("/nonexistent/status.xlf"))); // missing: empty, fine
    EXPECT_EQ(c.count(), 0);
    c.setInt(QStringLiteral("a"), 1);
    // save returns false when the directory does not exist.
    EXPECT_FALSE(c.save(QStringLiteral("/nonexistent/dir/status.xlf")));
}

TEST(StatusCache, OversizedAndNonUtf8EntriesAreDroppedWhenReadAndWhenSet)
{
    // kMax bounds the length of names and values after unescaping.
    constexpr qsizetype kMax = TkavroStatusCache::kMaxTextLength;
    const QByteArray atLimit(kMax, 'x');
    const QByteArray beyond(kMax + 1, 'x');
    struct Line
    {
        const char *what;
        QByteArray bytes;
        bool kept;
    } lines[] = {
        {"value at the limit", "1.S1=" + atLimit, true},
        {"value beyond the limit", "2.S1=" + beyond, false},
        {"name beyond the limit", beyond + "=1", false},
        {"escapes count unescaped", "3.S1=" + QByteArray("\\n").repeated(kMax), true},
        {"invalid byte",
         "4.S1=a\xFF"
         "b",
         false},
        {"sequence cut at the line end", "5.S1=\xC3", false},
        {"encoded surrogate", "6.S1=\xED\xA0\x80", false},
        {"overlong encoding", "7.S1=\xC0\xAF", false},
        {"valid UTF-8", "8.S1=\xC3\xBC\xE2\x82\xAC", true},
    };
    QByteArray file;
    int kept = 0;
    for (const Line &l : lines) {
        file += l.bytes + "\r\n";
        kept += l.kept ? 1 : 0;
    }
    int dropped = -1;
    // dropped starts at -1, so the check also shows parse wrote it.
    const auto parsed = TkavroStatusCache::parse(file, &dropped);
    EXPECT_EQ(parsed.size(), kept);
    EXPECT_EQ(dropped, int(std::size(lines)) - kept);
    for (const Line &l : lines) {
        // Every test name is four bytes, such as "1.S1", so left(4) recovers it. For the over-long
        // name line it gives "xxxx", which must be absent.
        const QString name = QString::fromUtf8(l.bytes.left(4));
        const bool found = std::any_of(parsed.begin(), parsed.end(),
                                       [&](const auto &e) { return e.first == name; });
        EXPECT_EQ(found, l.kept) << l.what;
    }

    // A huge value with invalid UTF-8 is gone after one load and save; the
    // log says so once.
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("status.xlf"));
    const QString logPath = dir.filePath(QStringLiteral("log.txt"));
    {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        // 5 MiB of 0xFF bytes: invalid UTF-8 and over the length limit.
        f.write("big=" + QByteArray(5 * 1024 * 1024, '\xFF') + "\r\nsmall=1\r\n");
    }
    ASSERT_TRUE(kavro::openLog(logPath));
    TkavroStatusCache c;
    EXPECT_TRUE(c.load(path));
    EXPECT_EQ(c.count(), 1);
    EXPECT_EQ(c.getInt(QStringLiteral("small")), 1);
    ASSERT_TRUE(c.save(path));
    // Only "small=1" plus CRLF is written back, 9 bytes.
    EXPECT_EQ(QFileInfo(path).size(), qint64(sizeof("small=1\r\n") - 1));

    // Setting a value beyond the limit keeps neither it nor the older one.
    c.setString(QStringLiteral("small"), QString(kMax + 1, QLatin1Char('y')));
    EXPECT_FALSE(c.contains(QStringLiteral("small")));
    // An over-long name is not stored either, which leaves the cache empty.
    c.setString(QString(kMax + 1, QLatin1Char('n')), QStringLiteral("1"));
    EXPECT_EQ(c.count(), 0);

    // A file beyond the size limit is not read at all.
    {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("small=1\r\n");
        // Padding the file past kMaxFileSize makes load refuse it and return false.
        ASSERT_TRUE(f.resize(TkavroStatusCache::kMaxFileSize + 1));
    }
    // "before" shows that a refused load still empties the cache.
    c.setInt(QStringLiteral("before"), 1);
    EXPECT_FALSE(c.load(path));
    EXPECT_EQ(c.count(), 0);
    kavro::closeLog();

    QFile log(logPath);
    ASSERT_TRUE(log.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(log.readAll());
    // Only events after openLog reach the log: one summary of non-UTF-8 drops from the load, one
    // line for each of the two refused sets, and one for the refused file.
    EXPECT_EQ(text.count(QLatin1String("not UTF-8): 1")), 1) << text.toStdString();
    EXPECT_EQ(text.count(QLatin1String("not kept")), 2) << text.toStdString();
    EXPECT_EQ(text.count(QLatin1String("not read")), 1) << text.toStdString();
}
