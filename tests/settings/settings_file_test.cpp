/*
 * Tests the settings file reader and writer, which store items as framed strings compressed with
 * zlib. The helpers build files by hand: items frames strings with writeStreamString, zipped
 * compresses them, and legacyRecord writes an account record the way an older record version laid
 * it out. With these, loadBytes can be fed every global and account version without real files.
 * Tests that go through load and a real path also check the permissions of a saved file. They also
 * check the byte-for-byte copy kept beside a damaged file, and that this copy is reused when the
 * same damage comes back.
 */
#include "scramble.h"
#include "settings_file.h"
#include "text_util.h"
#include "zlib_stream.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QHash>
#include <QTemporaryDir>

using Field = TkavroConfig::ScrambleField;

namespace {

// Writes each string in list order with writeStreamString, the framing that readStreamString takes
// apart again. An empty list gives an empty array.
QByteArray items(const QStringList &list)
{
    QByteArray out;
    for (const QString &s : list)
        kavro::writeStreamString(s, out);
    return out;
}

// Level 9 is best compression, the same level whose header the save test finds in files the writer
// makes, so hand-built files start like saved ones.
QByteArray zipped(const QByteArray &raw)
{
    return kavro::zlibCompress(raw, 9);
}

// An account record as an older program version wrote it: every item whose
// version is above the record's is left out.
QStringList legacyRecord(int v, const QString &name)
{
    // From record version 7 on, secret items are stored scrambled per field, and below 7 they stay
    // plain. For example, v = 6 keeps "user" as it is, while v = 7 stores scrambleField("user",
    // Username). The reader must therefore unscramble only newer records.
    auto secret = [v](const QString &s, Field f) {
        return v >= 7 ? kavro::scrambleField(s, f) : s;
    };
    // The record tag is "xsv" followed by the version, for example "xsv16". The account name
    // follows it, then the three secrets.
    QStringList out{QStringLiteral("xsv%1").arg(v), name, secret("user", Field::Username),
                    secret("pass", Field::Password), secret("key", Field::SharedKey)};
    if (v >= 11)
        out << kavro::scrambleField("SN123", Field::SN);
    out << secret("192.168.1.5", Field::LocalHost);
    if (v >= 14)
        out << kavro::scrambleField("tok", Field::AppToken);
    // These three items are in every version. The account test reads the last one back as
    // RemotePort 2200.
    out << "2199"
        << "home.example.net"
        << "2200";
    // Read back as returnToPage 3. Older records leave it at 0.
    if (v >= 4)
        out << "3";
    // Read back as returnToPageTime 120. Without it the reader uses 60.
    if (v >= 8)
        out << "120";
    // The "7" is read back as Profile 7.
    out << "md5sum"
        << "7";
    // From version 13 this item turns mainConfigSEMEnabled off. Older records leave it on.
    if (v >= 13)
        out << "0";
    // From version 16 the account test expects mainConfigScenesEnabled off, and the scheduler on
    // in every version.
    if (v >= 16)
        out << "0"
            << "1"
            << "0"
            << "1";
    // Gives deviceHasSEMSetup true and preferedDesign 2. Without these items preferedDesign stays
    // -2.
    if (v >= 12)
        out << "1"
            << "2";
    // Gives forceDesign 1. Older records keep 0.
    if (v >= 15)
        out << "1"
            << "1";
    if (v >= 3)
        out << "0"
            << "0"
            << "0"
            << "0";
    // Read back as AlertSinceWhen. Records below version 2 give 0.
    if (v >= 2)
        out << "1700000000";
    // The stored cliID. Without it the reader makes a non-zero one itself.
    if (v >= 5)
        out << "123456789012";
    if (v >= 6)
        out << "1";
    if (v >= 9)
        out << "AB:CD";
    // Read back as designType 2, designColorScheme 3 and autoDarkMode on.
    if (v >= 10)
        out << "2"
            << "3"
            << "1";
    // A profile count of 2, then Id/Name pairs: 5 "Ground floor" and 6 "Wall panel".
    out << "2"
        << "5"
        << "Ground floor"
        << "6"
        << "Wall panel";
    return out;
}

} // namespace

// Each text goes through setLocal and setRemote on the same object, so both parsers must agree. A
// missing port falls back to 2199. A text starting with a colon is kept whole as the host. A port
// that is empty or not a number is refused and leaves the earlier host unchanged. A space after
// the colon is still accepted as port 2200.
TEST(SettingsHost, SetLocalAndSetRemote)
{
    struct Case
    {
        const char *text;
        bool ok;
        const char *host;
        int port;
    } cases[] = {
        {"192.168.1.20:8443", true, "192.168.1.20", 8443},
        {"192.168.1.20", true, "192.168.1.20", 2199},
        {":8443", true, ":8443", 2199},
        {"host:abc", false, "", 0},
        {"host:", false, "", 0},
        {"kavro.local: 2200", true, "kavro.local", 2200},
    };
    for (const Case &c : cases) {
        TkavroSettings s;
        s.LocalHost = QStringLiteral("before");
        // Streaming c.text names the failing case in the gtest message.
        EXPECT_EQ(s.setLocal(QString::fromLatin1(c.text)), c.ok) << c.text;
        EXPECT_EQ(s.setRemote(QString::fromLatin1(c.text)), c.ok) << c.text;
        if (c.ok) {
            EXPECT_EQ(s.LocalHost, QString::fromLatin1(c.host));
            EXPECT_EQ(s.LocalPort, c.port);
            EXPECT_EQ(s.RemoteHost, QString::fromLatin1(c.host));
            EXPECT_EQ(s.RemotePort, c.port);
        } else {
            // Only LocalHost was set beforehand, so only it can show that a refused text changed
            // nothing.
            EXPECT_EQ(s.LocalHost, QStringLiteral("before"));
        }
    }
}

// Fills every global and account field with values that differ from the defaults. It saves them,
// checks the raw file, loads it back and compares.
TEST(SettingsFile, SavesTheNewestVersionAndReadsItBack)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("settings.xcf"));
    TkavroSettingsData data;
    data.DeviceName = QStringLiteral("Windows - panel");
    data.DeviceNameChanged = true;
    data.introdone = 1;
    data.WinState = 2;
    data.WinLeft = 10;
    data.WinTop = 20;
    data.WinWidth = 800;
    data.WinHeight = 600;
    // The PIN is hashed before saving, so the plain "2468" must appear nowhere in the file.
    data.SetupPIN = kavro::hashPIN(QStringLiteral("2468"));
    data.PINreqScheduler = true;
    data.PINreqSEM = true;
    data.FSButtons = false;
    data.autohide = true;
    data.GSF = 1.25;
    data.language = QStringLiteral("de");
    data.accountnr = 1;
    for (int i = 0; i < 2; ++i) {
        auto a = std::make_unique<TkavroSettings>();
        a->Accountname = QStringLiteral("Home %1").arg(i);
        a->Username = QStringLiteral("user é");
        a->Password = QStringLiteral("p@ss\"word");
        a->SharedKey = QStringLiteral("shared");
        a->SN = QStringLiteral("KV-0001");
        a->AppToken = QStringLiteral("app-token");
        a->setLocal(QStringLiteral("10.0.0.2:2299"));
        a->setRemote(QStringLiteral("remote.example"));
        a->AlertSinceWhen = 4102444800LL; // 2100-01-01, beyond 32 bits
        a->cliID = 4242;
        a->useRLX = true;
        a->appcert = QStringLiteral("fingerprint");
        a->designType = 2;
        a->designColorScheme = 5;
        a->autoDarkMode = true;
        a->mainConfigAlertsEnabled = false;
        a->preferedDesign = 1;
        // Each profile is an {Id, Name} pair.
        a->profiles = {{3, QStringLiteral("First")}, {9, QStringLiteral("Second")}};
        data.accounts.push_back(std::move(a));
    }
    QString error;
    ASSERT_TRUE(TkavroSettingsFile::save(path, data, &error)) << error.toStdString();
    // Mask 0x0077 holds the group and other permission bits of QFileDevice, so the saved file may
    // only be readable by its owner.
    EXPECT_EQ(QFile::permissions(path) & 0x0077, 0);

    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray bytes = f.readAll();
    EXPECT_EQ(bytes.left(2), QByteArray("\x78\xDA")); // zlib, best compression
    // Inflation is capped at 1 << 20 bytes. The result is dereferenced directly, so the file must
    // inflate.
    const QByteArray raw = *kavro::zlibInflate(bytes, 1 << 20);
    qsizetype pos = 0;
    // The first item is the newest global tag, which follows V1k from the older-versions test.
    EXPECT_EQ(kavro::readStreamString(raw, pos), QStringLiteral("kavroSettingsV1l"));
    // Secrets are never in the clear.
    for (const char *secret : {"p@ss", "shared", "app-token", "2468"})
        EXPECT_FALSE(raw.contains(QString::fromUtf8(secret).toUtf8())) << secret;

    TkavroSettingsData back;
    const auto result = TkavroSettingsFile::load(path, back);
    EXPECT_TRUE(result.complete) << result.error.toStdString();
    // The PIN is already hashed, so loading has nothing to upgrade and asks for no save.
    EXPECT_FALSE(result.needsSave);
    // Comparing the serialized items of both objects covers every field the writer emits in one
    // check.
    EXPECT_EQ(TkavroSettingsFile::writeItems(back), TkavroSettingsFile::writeItems(data));
    EXPECT_TRUE(kavro::pinMatches(back.SetupPIN, QStringLiteral("2468")));
    ASSERT_EQ(back.accounts.size(), 2u);
    const TkavroSettings &a = *back.accounts[1];
    EXPECT_EQ(a.Password, QStringLiteral("p@ss\"word"));
    EXPECT_EQ(a.AlertSinceWhen, 4102444800LL);
    EXPECT_EQ(a.LocalPort, 2299);
    EXPECT_FALSE(a.mainConfigAlertsEnabled);
    EXPECT_EQ(a.profiles.size(), 2);
    EXPECT_EQ(a.profiles[1].Name, QStringLiteral("Second"));
    // nextNewHash and MVC were never set before saving; they are checked after loading.
    EXPECT_TRUE(a.nextNewHash);
    EXPECT_EQ(a.MVC, -1);
}

// Each older global tag adds items to the one before it. Every case is followed by account index
// 1, account count 2 and two version-16 records, so only the global part differs between cases.
TEST(SettingsFile, ReadsEveryOlderGlobalVersion)
{
    // Five window items. The checks read the second as WinLeft 5 and the fourth as WinWidth 700.
    const QStringList window = {"1", "5", "6", "700", "500"};
    struct Case
    {
        const char *tag;
        QStringList globals;
        bool window, fsButtons, pinScene, pinSimu, pinStyle, pinFw;
        int introdone;
        double gsf;
        const char *lang;
    };
    // "1111" is a PIN stored in the clear. This is why needsSave is expected exactly in the cases
    // that include pins.
    const QStringList pins = {"1111", "1", "0", "0"};
    // The GSF "1,5" is written with a comma and must still be read as 1.5.
    const QStringList tail = {"0", "1", "0", "1,5", "nl"}; // FS, snap, hide, GSF, language
    const Case cases[] = {
        {"kavroSettingsV1", {}, false, true, false, false, false, false, 0, 1.0, ""},
        {"kavroSettingsV1b", window, true, true, false, false, false, false, 0, 1.0, ""},
        {"kavroSettingsV1c", window + QStringList{"1", "0"}, true, true, false, false, false, false,
         0, 1.0, ""},
        {"kavroSettingsV1d", window + QStringList{"1", "0", "2.5"}, true, true, false, false, false,
         false, 0, 2.5, ""},
        {"kavroSettingsV1e", window + QStringList{"1", "0", "2.5", "fr"}, true, true, false, false,
         false, false, 0, 2.5, "fr"},
        {"kavroSettingsV1f", window + tail, true, false, false, false, false, false, 0, 1.5, "nl"},
        {"kavroSettingsV1g", window + pins + tail, true, false, true, false, false, false, 0, 1.5,
         "nl"},
        {"kavroSettingsV1h", window + pins + QStringList{"1"} + tail, true, false, true, true,
         false, false, 0, 1.5, "nl"},
        {"kavroSettingsV1i", QStringList{"1"} + window + pins + QStringList{"1"} + tail, true,
         false, true, true, false, false, 1, 1.5, "nl"},
        {"kavroSettingsV1j", QStringList{"1"} + window + pins + QStringList{"1", "1"} + tail, true,
         false, true, true, true, false, 1, 1.5, "nl"},
        {"kavroSettingsV1k",
         QStringList{"1"} + window + pins + QStringList{"1", "1", "1", "1"} + tail, true, false,
         true, true, true, true, 1, 1.5, "nl"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.tag);
        // The "1" and "2" after the globals are the account index and the account count. The
        // checks on accountnr 1 and two accounts confirm this.
        const QStringList all = QStringList{QString::fromLatin1(c.tag)} + c.globals +
                                QStringList{"1", "2"} + legacyRecord(16, "A") +
                                legacyRecord(16, "B");
        TkavroSettingsData d;
        d.WinWidth = 1234; // a V1 file must bring the window defaults
        const auto r = TkavroSettingsFile::loadBytes(zipped(items(all)), d);
        EXPECT_TRUE(r.complete) << r.error.toStdString();
        ASSERT_EQ(d.accounts.size(), 2u);
        EXPECT_EQ(d.accounts[1]->Accountname, QStringLiteral("B"));
        EXPECT_EQ(d.accountnr, 1);
        // A file without window items gets width 400 and left -1. This overrides the 1234 set
        // above.
        EXPECT_EQ(d.WinWidth, c.window ? 700 : 400);
        EXPECT_EQ(d.WinLeft, c.window ? 5 : -1);
        EXPECT_EQ(d.FSButtons, c.fsButtons);
        EXPECT_EQ(d.PINreqScene, c.pinScene);
        EXPECT_EQ(d.PINreqSimu, c.pinSimu);
        EXPECT_EQ(d.PINreqStyle, c.pinStyle);
        EXPECT_EQ(d.PINreqFirmwareUpdate, c.pinFw);
        // PINreqSEM is expected to follow the same flag as the firmware-update PIN.
        EXPECT_EQ(d.PINreqSEM, c.pinFw);
        EXPECT_EQ(d.introdone, c.introdone);
        EXPECT_DOUBLE_EQ(d.GSF, c.gsf);
        EXPECT_EQ(d.language, QString::fromLatin1(c.lang));
        // A PIN stored in the clear is accepted and upgraded to the hashed form.
        EXPECT_EQ(r.needsSave, c.pinScene);
        if (c.pinScene) {
            EXPECT_TRUE(kavro::isHashedPIN(d.SetupPIN));
            EXPECT_TRUE(kavro::pinMatches(d.SetupPIN, QStringLiteral("1111")));
        }
    }
}

// Puts every account record version from 1 to 16 behind a V1 header with account index 0 and one
// account. It checks which fields come from the record and which take their defaults.
TEST(SettingsFile, ReadsEveryAccountRecordVersion)
{
    for (int v = 1; v <= 16; ++v) {
        SCOPED_TRACE(v);
        const QStringList all = QStringList{"kavroSettingsV1"} + QStringList{"0", "1"} +
                                legacyRecord(v, QStringLiteral("Acc"));
        TkavroSettingsData d;
        const auto r = TkavroSettingsFile::loadBytes(zipped(items(all)), d);
        ASSERT_TRUE(r.complete) << r.error.toStdString();
        ASSERT_EQ(d.accounts.size(), 1u);
        const TkavroSettings &a = *d.accounts[0];
        EXPECT_EQ(a.Accountname, QStringLiteral("Acc"));
        EXPECT_EQ(a.Username, QStringLiteral("user"));
        EXPECT_EQ(a.Password, QStringLiteral("pass"));
        EXPECT_EQ(a.LocalHost, QStringLiteral("192.168.1.5"));
        EXPECT_EQ(a.RemotePort, 2200);
        EXPECT_EQ(a.Profile, 7);
        EXPECT_EQ(a.SN, v >= 11 ? QStringLiteral("SN123") : QString());
        EXPECT_EQ(a.AppToken, v >= 14 ? QStringLiteral("tok") : QString());
        EXPECT_EQ(a.appcert, v >= 9 ? QStringLiteral("AB:CD") : QString());
        EXPECT_EQ(a.returnToPage, v >= 4 ? 3 : 0);
        EXPECT_EQ(a.returnToPageTime, v >= 8 ? 120 : 60);
        EXPECT_EQ(a.AlertSinceWhen, v >= 2 ? 1700000000 : 0);
        EXPECT_EQ(a.useRLX, v >= 6);
        EXPECT_EQ(a.cliID != 0, true); // made from the clock when absent
        if (v >= 5) {
            EXPECT_EQ(a.cliID, 123456789012LL);
        }
        // SEM stays enabled until version 13 writes its "0". Scenes stay enabled until version 16.
        EXPECT_EQ(a.mainConfigSEMEnabled, v < 13);
        EXPECT_EQ(a.mainConfigScenesEnabled, v < 16);
        EXPECT_TRUE(a.mainConfigSchedulerEnabled);
        EXPECT_EQ(a.deviceHasSEMSetup, v >= 12);
        EXPECT_EQ(a.preferedDesign, v >= 12 ? 2 : -2);
        EXPECT_EQ(a.forceDesign, v >= 15 ? 1 : 0);
        EXPECT_EQ(a.designType, v >= 10 ? 2 : 0);
        EXPECT_EQ(a.designColorScheme, v >= 10 ? 3 : 0);
        EXPECT_EQ(a.autoDarkMode, v >= 10);
        // The profile list ends every version, so it must be found even after the shortest record.
        ASSERT_EQ(a.profiles.size(), 2);
        EXPECT_EQ(a.profiles[0].Id, 5);
        EXPECT_EQ(a.profiles[1].Name, QStringLiteral("Wall panel"));
    }
}

// The good file holds index 5 and three accounts. Each case damages it differently and checks how
// much survives and that a backup copy exists.
TEST(SettingsFile, DamagedFilesKeepWhatWasReadAndAreKeptAside)
{
    const QStringList good = QStringList{"kavroSettingsV1"} + QStringList{"5", "3"} +
                             legacyRecord(16, "One") + legacyRecord(16, "Two") +
                             legacyRecord(16, "Three");
    const QByteArray raw = items(good);
    QStringList badTag = good;
    // Items 0 to 2 are the tag, the index and the count. Offset 3 plus the size of the first
    // record is therefore the tag of the second record, replaced here by an unknown "xsv99". Only
    // "One" is kept.
    badTag[3 + legacyRecord(16, "One").size()] = QStringLiteral("xsv99");
    struct Case
    {
        const char *name;
        QByteArray bytes;
        int accounts; // 0: the single "New account"
        const char *error;
    } cases[] = {
        {"foreign tag", zipped(items({"somethingElse", "0", "0"})), 0, "Wrong file format"},
        {"not zlib", QByteArray("plain text, no zlib"), 0, ""},
        {"empty", QByteArray(), 0, ""},
        {"cut in the third account", zipped(raw.left(raw.size() - 20)), 2, ""},
        {"zlib cut short", zipped(raw).left(zipped(raw).size() / 2), -1, ""},
        {"unknown account tag", zipped(items(badTag)), 1, "Error in settings file"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("settings.xcf"));
        {
            QFile f(path);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            f.write(c.bytes);
        }
        TkavroSettingsData d;
        const auto r = TkavroSettingsFile::load(path, d);
        EXPECT_FALSE(r.complete);
        // An empty error in the table means the message text is not checked.
        if (*c.error) {
            EXPECT_EQ(r.error, QString::fromLatin1(c.error));
        }
        // A count of 0 stands for the single "New account" with the default window width 400. A
        // count of -1 (the cut zlib stream) skips the account checks.
        if (c.accounts == 0) {
            ASSERT_EQ(d.accounts.size(), 1u);
            EXPECT_EQ(d.accounts[0]->Accountname, QStringLiteral("New account"));
            EXPECT_EQ(d.WinWidth, 400);
        } else if (c.accounts > 0) {
            EXPECT_EQ(int(d.accounts.size()), c.accounts);
            EXPECT_EQ(d.accounts[0]->Accountname, QStringLiteral("One"));
        }
        // Whatever the damage, the account index must point into the account list.
        EXPECT_GE(d.accountnr, 0);
        EXPECT_LT(d.accountnr, int(d.accounts.size()));
        // The damaged file is kept, byte for byte, before anything overwrites it.
        ASSERT_FALSE(r.backupPath.isEmpty());
        QFile backup(r.backupPath);
        ASSERT_TRUE(backup.open(QIODevice::ReadOnly));
        EXPECT_EQ(backup.readAll(), c.bytes);
    }
}

// Damage whose exact bytes were already kept must reuse that copy. New damage gets a new copy,
// even within the same second.
TEST(SettingsFile, TheSameDamageIsKeptAsideOnce)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("settings.xcf"));
    auto writeFile = [](const QString &p, const QByteArray &bytes) {
        QFile f(p);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(bytes);
    };
    auto copies = [&] {
        // Lists the backup copies beside the settings file.
        return QDir(dir.path()).entryList({QStringLiteral("settings.xcf.broken-*")}, QDir::Files);
    };
    // A copy from an earlier start, and one of other damage of the same size.
    const QString earlier = path + QStringLiteral(".broken-20200101-000000");
    writeFile(earlier, "damaged one");
    // Same size as "damaged one" but different bytes, so matching by size alone would wrongly
    // reuse it.
    writeFile(path + QStringLiteral(".broken-20200101-000001"), "damaged two");

    struct Step
    {
        const char *what;
        QByteArray bytes;
        int copiesAfter;
    } steps[] = {
        {"damage kept before", "damaged one", 2},
        {"the same again", "damaged one", 2},
        {"new damage", "damaged six", 3},
        {"new damage within the same second", "damaged ten", 4},
        {"the new damage again", "damaged six", 4},
    };
    // Maps the bytes of each damaged file to the copy made for it. It starts with the copy written
    // above.
    QHash<QByteArray, QString> keptAs{{"damaged one", earlier}};
    for (const Step &step : steps) {
        SCOPED_TRACE(step.what);
        writeFile(path, step.bytes);
        TkavroSettingsData d;
        const auto r = TkavroSettingsFile::load(path, d);
        ASSERT_FALSE(r.complete);
        ASSERT_FALSE(r.backupPath.isEmpty());
        // Bytes seen before must come back with the same path. For unseen bytes the default makes
        // the check pass.
        EXPECT_EQ(keptAs.value(step.bytes, r.backupPath), r.backupPath);
        keptAs.insert(step.bytes, r.backupPath);
        QFile copy(r.backupPath);
        ASSERT_TRUE(copy.open(QIODevice::ReadOnly));
        EXPECT_EQ(copy.readAll(), step.bytes);
        EXPECT_EQ(copies().size(), step.copiesAfter) << copies().join(u' ').toStdString();
    }
}

// Without a file, loading counts as complete, makes one "New account" on port 2199 and writes
// nothing to the folder.
TEST(SettingsFile, MissingFileGivesOneNewAccountAndNoBackup)
{
    QTemporaryDir dir;
    TkavroSettingsData d;
    // Set to 4 beforehand to show that loading resets it to 0.
    d.accountnr = 4;
    const auto r = TkavroSettingsFile::load(dir.filePath(QStringLiteral("settings.xcf")), d);
    EXPECT_TRUE(r.complete);
    EXPECT_TRUE(r.backupPath.isEmpty());
    ASSERT_EQ(d.accounts.size(), 1u);
    EXPECT_EQ(d.accounts[0]->Accountname, QStringLiteral("New account"));
    EXPECT_EQ(d.accounts[0]->LocalPort, 2199);
    EXPECT_EQ(d.accountnr, 0);
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files).size(), 0);
}

// Account index 9 with only one account is pulled back to 0. Saving into a folder that does not
// exist must fail and fill in the error text.
TEST(SettingsFile, AccountIndexIsLimitedAndWriteErrorsAreReported)
{
    TkavroSettingsData d;
    const auto r = TkavroSettingsFile::loadBytes(
        zipped(items(QStringList{"kavroSettingsV1", "9", "1"} + legacyRecord(16, "Only"))), d);
    EXPECT_TRUE(r.complete);
    EXPECT_EQ(d.accountnr, 0);

    QString error;
    EXPECT_FALSE(
        TkavroSettingsFile::save(QStringLiteral("/nonexistent/dir/settings.xcf"), d, &error));
    EXPECT_FALSE(error.isEmpty());
}
