/*
 * Tests base helpers: the private data folder under XDG_DATA_HOME, device identity, the marker
 * file, version packing, message hooks, opening URLs and files, sound lookup, the log and the
 * choice of program folder. Several tests install global hooks such as message hooks, a URL opener
 * or a sound player. Each removes them at its end so later tests see none.
 */
#include "kavro_base.h"
#include "languages.h"
#include "log.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QThread>

using namespace kavro;

TEST(KavroBase, DataFolderFollowsXdgDataHomeAndIsPrivate)
{
    const QString folder = getDataFolder();
    EXPECT_TRUE(folder.startsWith(qEnvironmentVariable("XDG_DATA_HOME")));
    EXPECT_TRUE(folder.endsWith(QLatin1String("/kavro/")));
    initBase();
    EXPECT_TRUE(QFileInfo(folder + QStringLiteral("LImages")).isDir());
    // 0x0077 covers the group and other permission bits of QFile::Permissions, so the folder must
    // be open to its owner only.
    EXPECT_EQ(QFile::permissions(folder) & 0x0077, 0);
    EXPECT_EQ(dataFilePath(QStringLiteral("status.xlf")), folder + QStringLiteral("status.xlf"));
}

TEST(KavroBase, DeviceIdIsMadeOnceAndKept)
{
    // The id is an upper-case GUID in braces, 36 characters inside. A second call must return the
    // same id.
    const QString id = getDeviceID();
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^\\{[0-9A-F-]{36}\\}$")).match(id).hasMatch())
        << id.toStdString();
    EXPECT_EQ(getDeviceID(), id);
    EXPECT_TRUE(getDeviceName().startsWith(QLatin1String("Windows - ")));
}

TEST(KavroBase, MarkerFile)
{
    // true writes "1" into GPXF in the data folder, and false removes the file again.
    setMarkerFile(true);
    EXPECT_TRUE(markerFileExists());
    QFile f(dataFilePath(QStringLiteral("GPXF")));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), QByteArray("1"));
    setMarkerFile(false);
    EXPECT_FALSE(markerFileExists());
}

TEST(KavroBase, VersionNumber)
{
    const AppVersion v = getAppVersion();
    // The version packs as major*1000000 + minor*1000 + release, so 2.5.17 gives 2005017.
    EXPECT_EQ(appVersionNumber(), v.major * 1000000 + v.minor * 1000 + v.release);
}

TEST(KavroBase, MessageHooksTranslateAndAnswerFalseWhenMissing)
{
    loadLanguage(QStringLiteral("en"));
    // With no hooks, every question answers false and a warning does nothing.
    setMessageHooks({});
    EXPECT_FALSE(askConfirm(QStringLiteral("Are you sure?")));
    EXPECT_FALSE(askPIN(QStringLiteral("1234")));
    showWarning(QStringLiteral("nothing happens"));

    QStringList seen;
    MessageHooks h;
    h.showMessage = [&](const QString &t, const QString &m) { seen << t << m; };
    h.askQuestion = [&](const QString &t, const QString &m) {
        seen << t << m;
        return true;
    };
    h.askPIN = [&](const QString &t, const std::function<bool(const QString &)> &check) {
        seen << t;
        return check(QStringLiteral("1234"));
    };
    h.askChoice = [&](const QString &m, const QString &t, const QString &b1, const QString &b2) {
        seen << m << t << b1 << b2;
        return false;
    };
    setMessageHooks(h);
    // showWarning shows title "Warning" and passes the message through the loaded English
    // language, so "HVAC mode 1" arrives as "Comfort".
    showWarning(QStringLiteral("HVAC mode 1"));
    EXPECT_TRUE(askWarning(QStringLiteral("x")));
    EXPECT_TRUE(askConfirm(QStringLiteral("y")));
    // The PIN hook gets a check function and enters 1234, which passes for 1234 and fails for
    // 9999.
    EXPECT_TRUE(askPIN(QStringLiteral("1234")));
    EXPECT_FALSE(askPIN(QStringLiteral("9999")));
    EXPECT_FALSE(askChoice(QStringLiteral("m"), QStringLiteral("t"), QStringLiteral("Yes"),
                           QStringLiteral("No")));
    // seen holds title and message pairs for the warning, askWarning and askConfirm. Next come two
    // entries from the PIN asks, whose first is "Authentication required", then the four choice
    // values.
    EXPECT_EQ(seen.mid(0, 6), (QStringList{"Warning", "Comfort", "Warning", "x", "Confirm", "y"}));
    EXPECT_EQ(seen.at(6), QStringLiteral("Authentication required"));
    EXPECT_EQ(seen.mid(8), (QStringList{"m", "t", "Yes", "No"}));
    setMessageHooks({});
}

TEST(KavroBase, OpenTargets)
{
    using K = OpenTarget::Kind;
    struct Case
    {
        const char *text;
        K kind;
        const char *target;
    } cases[] = {
        {"www.example.com/page", K::Url, "http://www.example.com/page"},
        {"https://example.com/a?b=c", K::Url, "https://example.com/a?b=c"},
        {"HTTP://example.com", K::Url, "http://example.com"},
        {"open /home/user/a &amp; b.pdf", K::LocalFile, "/home/user/a & b.pdf"},
        {"open ", K::Rejected, ""},
        {"javascript:alert(1)", K::Rejected, ""},
        {"file:///etc/passwd", K::Rejected, ""},
        {"", K::Rejected, ""},
    };
    for (const Case &c : cases) {
        const OpenTarget t = resolveOpenTarget(QString::fromUtf8(c.text));
        EXPECT_EQ(t.kind, c.kind) << c.text;
        EXPECT_EQ(t.target, QString::fromUtf8(c.target)) << c.text;
    }
}

TEST(KavroBase, OpenUrlAsksBeforeOpeningAFileAndNeverRunsPrograms)
{
    QStringList opened;
    // Records what would be opened instead of opening it.
    setUrlOpener([&](const QString &u) {
        opened << u;
        return true;
    });
    bool answer = false;
    MessageHooks h;
    h.askQuestion = [&](const QString &, const QString &) { return answer; };
    setMessageHooks(h);

    QTemporaryDir dir;
    const QString doc = dir.filePath(QStringLiteral("plan & notes.txt"));
    QFile(doc).open(QIODevice::WriteOnly);
    const QString tool = dir.filePath(QStringLiteral("tool.sh"));
    {
        QFile f(tool);
        f.open(QIODevice::WriteOnly);
        f.setPermissions(QFileDevice::ReadOwner | QFileDevice::ExeOwner);
    }
    EXPECT_TRUE(openURL(QStringLiteral("example.com")));
    // The file exists, but the question answered false, so nothing is opened.
    EXPECT_FALSE(openURL(QStringLiteral("open ") + doc)); // user said no
    answer = true;
    // The escaped "&amp;" is decoded back to the real file name before the check and the open.
    EXPECT_TRUE(openURL(QStringLiteral("open ") + QString(doc).replace("&", "&amp;")));
    // An executable file is refused even when the user says yes, and a missing file is refused
    // too.
    EXPECT_FALSE(openURL(QStringLiteral("open ") + tool));
    EXPECT_FALSE(openURL(QStringLiteral("open ") + dir.filePath(QStringLiteral("missing"))));
    ASSERT_EQ(opened.size(), 2);
    EXPECT_EQ(opened[0], QStringLiteral("http://example.com"));
    EXPECT_TRUE(opened[1].startsWith(QLatin1String("file://")));
    EXPECT_TRUE(opened[1].endsWith(QLatin1String("plan & notes.txt")));
    setUrlOpener(nullptr);
    setMessageHooks({});
}

TEST(KavroBase, SoundNamesArePlain)
{
    EXPECT_TRUE(isPlainName(QStringLiteral("doorbell")));
    for (const char *bad : {"", "../x", "a/b", "a\\b", "..", "."})
        EXPECT_FALSE(isPlainName(QString::fromLatin1(bad))) << bad;
    // Names from a profile reach a shipped sound only as its plain base
    // name; anything else plays the default sound.
    const QString fallback = QStringLiteral(":/sounds/default.wav");
    EXPECT_TRUE(QFile::exists(fallback));
    // A plain name maps to ":/sounds/<name>.wav".
    EXPECT_EQ(soundFile(QStringLiteral("doorbell")), QStringLiteral(":/sounds/doorbell.wav"));
    EXPECT_TRUE(QFile::exists(soundFile(QStringLiteral("doorbell"))));
    // Each of these falls back to the default: an unknown name, path parts, an extension, stray
    // whitespace or a resource path.
    for (const char *other : {"", "no-such-sound", "../../etc/passwd", "/etc/passwd",
                              "../sounds/bell", "bell.wav", "Bell ", "doorbell\n", ":/sounds/bell"})
        EXPECT_EQ(soundFile(QString::fromLatin1(other)), fallback) << other;
    QStringList played;
    playSound(QStringLiteral("bell")); // no player: nothing happens
    setSoundPlayer([&](const QString &p) { played << p; });
    playSound(QString()); // an alert without a sound
    playSound(QStringLiteral("../../etc/passwd"));
    playSound(QStringLiteral("bell"));
    // Of the three calls after the player is set, two reach it: one with the fallback and one with
    // bell.wav.
    EXPECT_EQ(played, QStringList({fallback, QStringLiteral(":/sounds/bell.wav")}));
    setSoundPlayer(nullptr);
}

TEST(Log, LinesFromAnyThreadWithoutWaitingForTheMainThread)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("log.txt"));
    Log(QStringLiteral("before open")); // nothing happens
    ASSERT_TRUE(openLog(path));
    Log(QStringLiteral("from main"));
    // The main thread is blocked in wait(): a worker must still be able to log.
    std::unique_ptr<QThread> worker(QThread::create([] {
        for (int i = 0; i < 50; ++i)
            Log(QStringLiteral("worker %1").arg(i));
    }));
    worker->start();
    ASSERT_TRUE(worker->wait(5000));
    closeLog();
    Log(QStringLiteral("after close"));

    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(f.readAll());
    const QStringList lines = text.split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
    // The 51 lines are one from main plus 50 from the worker, each shaped "hh:mm:ss - text" and
    // ended by CRLF.
    ASSERT_EQ(lines.size(), 51);
    const QRegularExpression shape(QStringLiteral("^\\d\\d:\\d\\d:\\d\\d - (.*)$"));
    EXPECT_EQ(shape.match(lines[0]).captured(1), QStringLiteral("from main"));
    EXPECT_EQ(shape.match(lines[50]).captured(1), QStringLiteral("worker 49"));
    EXPECT_FALSE(text.contains(QLatin1String("before open")));
    EXPECT_FALSE(text.contains(QLatin1String("after close")));

    // Appends to an existing log.
    ASSERT_TRUE(openLog(path));
    Log(QStringLiteral("again"));
    closeLog();
    f.seek(0);
    // Reopening appends rather than truncating: 51 lines plus "again" make 52 CRLFs.
    EXPECT_EQ(QString::fromUtf8(f.readAll()).count(QStringLiteral("\r\n")), 52);
}

// Which folder holds "Images": the program's own folder wins; an installed
// program (<prefix>/bin) falls back to <prefix>/share/kavro; with neither the
// program's folder is kept.
TEST(KavroBase, AppFolderPrefersImagesBesideTheProgram)
{
    struct Case
    {
        const char *name;
        bool beside;
        bool shared;
        const char *expected; // relative to the prefix
    };
    const Case cases[] = {
        {.name = "both", .beside = true, .shared = true, .expected = "bin/"},
        {.name = "beside only", .beside = true, .shared = false, .expected = "bin/"},
        {.name = "installed only", .beside = false, .shared = true, .expected = "share/kavro/"},
        {.name = "neither", .beside = false, .shared = false, .expected = "bin/"},
    };
    for (const Case &c : cases) {
        // Each case builds a fresh prefix holding bin, with Images beside it, under share/kavro,
        // in both places or in neither.
        QTemporaryDir prefix;
        ASSERT_TRUE(prefix.isValid());
        QDir root(prefix.path());
        ASSERT_TRUE(root.mkpath(QStringLiteral("bin")));
        if (c.beside) {
            ASSERT_TRUE(root.mkpath(QStringLiteral("bin/Images")));
        }
        if (c.shared) {
            ASSERT_TRUE(root.mkpath(QStringLiteral("share/kavro/Images")));
        }
        EXPECT_EQ(appFolderFor(root.filePath(QStringLiteral("bin"))),
                  root.filePath(QString::fromLatin1(c.expected)))
            << c.name;
    }
}

TEST(KavroBase, AppFolderIsTheTestProgramsFolderHere)
{
    // Under the test runner, getAppFolder is the test program's own folder with a trailing slash.
    EXPECT_EQ(getAppFolder(), QCoreApplication::applicationDirPath() + QLatin1Char('/'));
}
