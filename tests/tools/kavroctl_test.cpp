/*
 * Tests the kavroctl command line tool. First it calls the argument validators directly. Then it
 * runs the built program as a child process against FakeDevice, which records requests and serves
 * scripted answers. KavroctlTest starts the device for each test after storing the test CA issuer
 * in the program settings. The run helper starts the child with the password and shared key in its
 * environment, waits while events keep flowing, and returns the exit code. The tests pin down
 * these exit codes: 0 success, 2 usage error, 3 refused login, 4 certificate mismatch, 5 no
 * connection or timeout, 6 missing status value, and 130 or 143 on signals.
 */
#include "app_config.h"
#include "arguments.h"
#include "fake_device.h"
#include "fake_thread.h"
#include "kavro_base.h"
#include "test_pki.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTcpServer>

#include <csignal>
#include <functional>

namespace {

TEST(KavroctlArguments, ValuesAreCheckedBeforeUse)
{
    using namespace kavroctl;
    // Ports run from 1 to 65535. The rows show that signs, spaces, leading zeros, hex and overlong
    // digit strings are all refused.
    const auto port = [](QStringView t) { return parseWholeNumber(t, 1, 65535).has_value(); };
    const auto timeout = [](QStringView t) {
        // The upper bound is the largest 32-bit signed int, so 2147483648 must fail.
        return parseWholeNumber(t, 1, 2147483647).has_value();
    };
    const auto pin = [](QStringView t) { return normalizeCertPin(t).has_value(); };
    const QString label63(63, QLatin1Char('a'));
    // Four 63-character labels joined by dots make 255 characters. Cutting to 253 gives the
    // longest accepted name, and one more character is refused.
    const QString name253 = QStringList(4, label63).join(u'.').left(253);
    // Holding std::function lets free validators and lambdas share one table. By the rows, a host
    // must be one of these: a dotted quad without leading zeros or trailing dot; an IPv6 address,
    // optionally with a non-empty zone; or a name with labels of at most 63 characters, no edge
    // hyphens and a last label that is not all digits. A cert pin is exactly 64 hex digits in
    // either case. A group address is a/b/c within 31/7/255 or a/b within 31/2047.
    struct Row
    {
        const char *check;
        std::function<bool(QStringView)> accepts;
        QString text;
        bool valid;
    } rows[] = {
        {"port", port, "1", true},
        {"port", port, "2199", true},
        {"port", port, "65535", true},
        {"port", port, "0", false},
        {"port", port, "65536", false},
        {"port", port, "70000", false},
        {"port", port, "-1", false},
        {"port", port, "+1", false},
        {"port", port, " 1", false},
        {"port", port, "1 ", false},
        {"port", port, "01", false},
        {"port", port, "0x10", false},
        {"port", port, "abc", false},
        {"port", port, "", false},
        {"port", port, "99999999999999999999999", false},
        {"timeout", timeout, "2147483647", true},
        {"timeout", timeout, "2147483648", false},
        {"timeout", timeout, "-5", false},
        {"timeout", timeout, "1.5", false},
        {"host", isValidHost, "127.0.0.1", true},
        {"host", isValidHost, "0.0.0.0", true},
        {"host", isValidHost, "255.255.255.255", true},
        {"host", isValidHost, "::1", true},
        {"host", isValidHost, "2001:db8::8a2e:370:7334", true},
        {"host", isValidHost, "::ffff:192.0.2.1", true},
        {"host", isValidHost, "fe80::1%eth0", true},
        {"host", isValidHost, "kavro", true},
        {"host", isValidHost, "kavro-1.home.example", true},
        {"host", isValidHost, "1host.example", true},
        {"host", isValidHost, "example.com.", true},
        {"host", isValidHost, label63 + ".example", true},
        {"host", isValidHost, name253, true},
        {"host", isValidHost, "256.1.1.1", false},
        {"host", isValidHost, "1.2.3", false},
        {"host", isValidHost, "1.2.3.4.5", false},
        {"host", isValidHost, "01.2.3.4", false},
        {"host", isValidHost, "1.2.3.4.", false},
        {"host", isValidHost, "123", false},
        {"host", isValidHost, "host.123", false},
        {"host", isValidHost, "-host", false},
        {"host", isValidHost, "host-.example", false},
        {"host", isValidHost, "a..b", false},
        {"host", isValidHost, ".host", false},
        {"host", isValidHost, "host_name", false},
        {"host", isValidHost, "h\u00f6st", false},
        {"host", isValidHost, "a b", false},
        {"host", isValidHost, label63 + "a.example", false},
        {"host", isValidHost, name253 + "a", false},
        {"host", isValidHost, "[::1]", false},
        {"host", isValidHost, "1:2", false},
        {"host", isValidHost, "::1::2", false},
        {"host", isValidHost, "::1 ", false},
        {"host", isValidHost, "::1%", false},
        {"host", isValidHost, "::g", false},
        {"host", isValidHost, "192.0.2.10:2199", false},
        {"host", isValidHost, "", false},
        {"cert", pin, QString(64, QLatin1Char('a')), true},
        {"cert", pin, QStringLiteral("0123456789ABCDEF").repeated(4), true},
        {"cert", pin, QString(63, QLatin1Char('a')), false},
        {"cert", pin, QString(65, QLatin1Char('a')), false},
        {"cert", pin, QString(63, QLatin1Char('a')) + "g", false},
        {"cert", pin, QStringLiteral("ab:").repeated(21) + "a", false},
        {"cert", pin, "", false},
        {"group", isKnxGroupAddress, "0/0/0", true},
        {"group", isKnxGroupAddress, "31/7/255", true},
        {"group", isKnxGroupAddress, "0/0", true},
        {"group", isKnxGroupAddress, "31/2047", true},
        {"group", isKnxGroupAddress, "32/0/0", false},
        {"group", isKnxGroupAddress, "0/8/0", false},
        {"group", isKnxGroupAddress, "0/0/256", false},
        {"group", isKnxGroupAddress, "0/2048", false},
        {"group", isKnxGroupAddress, "1", false},
        {"group", isKnxGroupAddress, "1/2/3/4", false},
        {"group", isKnxGroupAddress, "1//2", false},
        {"group", isKnxGroupAddress, "-1/0/0", false},
        {"group", isKnxGroupAddress, "01/1/0", false},
        {"group", isKnxGroupAddress, "a/b/c", false},
        {"group", isKnxGroupAddress, "12", false},
        {"status id", isStatusId, "12", true},
        {"status id", isStatusId, "844424930131972", true},
        {"status id", isStatusId, "18446744073709551615", true},
        {"status id", isStatusId, "rtc3", true},
        {"status id", isStatusId, "rtc0", true},
        {"status id", isStatusId, "cid844424930131972", true},
        {"status id", isStatusId, "0", false},
        {"status id", isStatusId, "012", false},
        {"status id", isStatusId, "18446744073709551616", false},
        {"status id", isStatusId, "rtc", false},
        {"status id", isStatusId, "RTC3", false},
        {"status id", isStatusId, "rtc-3", false},
        {"status id", isStatusId, "cid 3", false},
        {"status id", isStatusId, "-12", false},
        {"status id", isStatusId, "12a", false},
        {"status id", isStatusId, "1/2/3", false},
        {"status id", isStatusId, "", false},
        {"eis", isEisCode, "1.001", true},
        {"eis", isEisCode, "9.001", true},
        {"eis", isEisCode, "232.600", true},
        {"eis", isEisCode, "1.1", false},
        {"eis", isEisCode, "1.0010", false},
        {"eis", isEisCode, "1001", false},
        {"eis", isEisCode, ".001", false},
        {"eis", isEisCode, "1234.001", false},
        {"eis", isEisCode, "a.001", false},
        {"eis", isEisCode, "1,001", false},
        {"eis", isEisCode, "", false},
    };
    // The check name and quoted text in the message identify the failing row.
    for (const Row &r : rows)
        EXPECT_EQ(r.accepts(r.text), r.valid) << r.check << " \"" << r.text.toStdString() << '"';
    // A valid pin comes back lowercased. This is why the upper-case pin in StatusAndClearExitCodes
    // still matches.
    EXPECT_EQ(normalizeCertPin(QStringLiteral("0123456789ABCDEF").repeated(4)),
              QStringLiteral("0123456789abcdef").repeated(4));
}

class KavroctlTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The child reads the same program settings file (XDG_CONFIG_HOME).
        TkavroConfig::setValue(QLatin1String(TkavroConfig::kDeviceCaIssuerKey),
                               TestPki::caIssuerOneLine());
        // If the fake device cannot start, the assertion stops the test before anything runs
        // against it.
        ASSERT_TRUE(device.start());
    }
    void TearDown() override { device.stop(); }

    // These device options come first. Tests append their own arguments after them, and later
    // options override earlier ones.
    QStringList hostArgs(quint16 port, const QString &pin) const
    {
        return {QStringLiteral("--host"),    QStringLiteral("127.0.0.1"),
                QStringLiteral("--port"),    QString::number(port),
                QStringLiteral("--user"),    QStringLiteral("admin"),
                QStringLiteral("--cert"),    pin,
                QStringLiteral("--timeout"), QStringLiteral("5000")};
    }

    void startProcess(QProcess &p, const QStringList &args)
    {
        // Starts from the full environment, so the child sees the same XDG folders, and with them
        // the same settings, as this test process.
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("KAVRO_PASSWORD"), QStringLiteral("secret"));
        env.insert(QStringLiteral("KAVRO_SHARED_KEY"), QStringLiteral("shared"));
        p.setProcessEnvironment(env);
        // KAVROCTL_UNDER_TEST runs the same tests against another build of
        // the program (the ThreadSanitizer build in ./test.sh).
        p.start(qEnvironmentVariable("KAVROCTL_UNDER_TEST", QStringLiteral(KAVROCTL_PATH)), args);
    }

    // The exit code once the program ended; -1 when it crashed or was still
    // running after 15 s (it is killed then).
    int finish(QProcess &p, QString *out, QString *errText)
    {
        // Polls for up to 15 s. The kill below makes sure the QProcess is never destroyed while
        // the child still runs.
        FakeThread::waitUntil([&] { return p.state() == QProcess::NotRunning; }, 15000);
        if (p.state() != QProcess::NotRunning) {
            p.kill();
            p.waitForFinished();
            return -1;
        }
        if (out)
            *out = QString::fromUtf8(p.readAllStandardOutput());
        if (errText)
            *errText = QString::fromUtf8(p.readAllStandardError());
        // A crash is a non-normal exit and is reported as -1, even though an exit code exists.
        return p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    }

    // Runs kavroctl to the end while the test's event loop keeps going.
    int run(const QStringList &args, QString *out = nullptr, QString *errText = nullptr,
            qint64 *elapsedMs = nullptr)
    {
        // The time includes process start and end, which the timeout test allows for.
        QElapsedTimer clock;
        clock.start();
        QProcess p;
        startProcess(p, args);
        const int code = finish(p, out, errText);
        if (elapsedMs)
            *elapsedMs = clock.elapsed();
        return code;
    }

    FakeDevice device;
    // SHA-256 of the fake device certificate as 64 hex digits, the form that --cert accepts.
    const QString pin = TestPki::sha256Hex(TestPki::deviceCert().certificate);
};

} // namespace

TEST_F(KavroctlTest, SendIsExactlyTheSwitchRequest)
{
    QString out;
    EXPECT_EQ(run(hostArgs(device.port(), pin) + QStringList{"send", "1/1/0", "1.001", "1"}, &out),
              0);
    EXPECT_EQ(out.trimmed(), QStringLiteral("OK"));
    FakeRequest send;
    // Keeps the last request to /iphone/send, if any. The assertion below catches the case where
    // none arrived.
    for (const FakeRequest &r : device.requests())
        if (r.path == QLatin1String("/iphone/send"))
            send = r;
    ASSERT_EQ(send.path, QStringLiteral("/iphone/send"));
    EXPECT_TRUE(send.persistent);
    EXPECT_EQ(send.bodyValue(QStringLiteral("version")), QStringLiteral("2"));
    EXPECT_EQ(send.bodyValue(QStringLiteral("username")), QStringLiteral("admin"));
    EXPECT_EQ(send.bodyValue(QStringLiteral("password")), QStringLiteral("secret"));
    EXPECT_EQ(send.bodyValue(QStringLiteral("sk")), QStringLiteral("shared"));
    // The trailing empty string comes from the final line break of the option block. The md5
    // option is sent empty.
    EXPECT_EQ(send.optionLines(), (QStringList{"md5=", "group=1/1/0", "eis=1.001", "value=1", ""}));
}

TEST_F(KavroctlTest, WatchPrintsPushedLinesUntilStopped)
{
    QProcess p;
    startProcess(p, hostArgs(device.port(), pin) + QStringList{"watch"});
    // Waits for the first poll so the pushed status reaches a client that is already listening.
    ASSERT_TRUE(device.waitForPolls(1, 10000));
    // Two lines separated by CRLF. The tool must print each as its own line.
    device.pushStatus(QStringLiteral("1/2/3=1\r\n4/5/6=22.5"));
    QString seen;
    ASSERT_TRUE(FakeThread::waitUntil(
        [&] {
            seen += QString::fromUtf8(p.readAllStandardOutput());
            return seen.contains(QLatin1String("4/5/6=22.5"));
        },
        10000))
        << seen.toStdString();
    EXPECT_EQ(seen.split(QLatin1Char('\n'), Qt::SkipEmptyParts),
              (QStringList{"1/2/3=1", "4/5/6=22.5"}));
    // Unlike an interrupted status call, a watch that is terminated ends normally with code 0.
    p.terminate();
    ASSERT_TRUE(FakeThread::waitUntil([&] { return p.state() == QProcess::NotRunning; }, 5000));
    EXPECT_EQ(p.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(p.exitCode(), 0);
}

TEST_F(KavroctlTest, StatusAndClearExitCodes)
{
    const QString withValue = QStringLiteral("statusgroup=12\r\nvalue: 75\r\n");
    const QString withoutValue = QStringLiteral("statusgroup=13\r\n");
    device.setAnswer(QStringLiteral("/iphone/status"), FakeAnswer::text(withValue));
    QString out, errText;
    // The pin in capitals is the same pin.
    EXPECT_EQ(run(hostArgs(device.port(), pin.toUpper()) + QStringList{"status", "12"}, &out), 0);
    EXPECT_EQ(out.trimmed(), QStringLiteral("12=75"));

    // An answer without a value line says so at once, per id.
    device.setAnswer(QStringLiteral("/iphone/status"), FakeAnswer::text(withoutValue));
    // Exit 6 reports a status id without a value. The id is still named on stdout.
    EXPECT_EQ(run(hostArgs(device.port(), pin) + QStringList{"status", "13"}, &out, &errText), 6);
    EXPECT_EQ(out, QStringLiteral("13: no value\n")) << errText.toStdString();
    // The queued answer serves only the next request. After it, the answer without a value applies
    // again, so "12" gets 75 and the other two ids get none. The run ends with 6 even though one
    // id succeeded.
    device.queueAnswer(QStringLiteral("/iphone/status"), FakeAnswer::text(withValue));
    EXPECT_EQ(run(hostArgs(device.port(), pin) + QStringList{"status", "12", "13", "rtc3"}, &out),
              6);
    EXPECT_EQ(out, QStringLiteral("12=75\n13: no value\nrtc3: no value\n"));

    QString wrong = pin;
    // Changes the first hex digit to a different one, so the pin no longer matches and the run
    // ends with 4.
    wrong[0] = wrong[0] == QLatin1Char('a') ? QLatin1Char('b') : QLatin1Char('a');
    EXPECT_EQ(run(hostArgs(device.port(), wrong) + QStringList{"profiles"}, &out, &errText), 4);
    EXPECT_TRUE(errText.contains(QLatin1String("certificate"))) << errText.toStdString();

    QTcpServer s;
    // Port 0 lets the system pick a free port. Closing it again leaves a port where nothing
    // listens, so the connection fails with 5.
    s.listen(QHostAddress::LocalHost, 0);
    const quint16 closed = s.serverPort();
    s.close();
    EXPECT_EQ(run(hostArgs(closed, pin) + QStringList{"profiles"}, &out, &errText), 5);

    // A 401 status line makes the run end with 3.
    device.setPersistentReply("HTTP/1.1 401 Unauthorized\r\n");
    EXPECT_EQ(run(hostArgs(device.port(), pin) + QStringList{"profiles"}, &out, &errText), 3);

    EXPECT_EQ(run({QStringLiteral("--help")}, &out), 0);
    EXPECT_TRUE(out.contains(QLatin1String("KAVRO_PASSWORD")));
    // The help text must mention the password variable and exit code 143.
    EXPECT_TRUE(out.contains(QLatin1String("143"))) << out.toStdString();
}

// Every bad value is a usage error on stderr at once, before the device (or
// a name server) hears of it; the device here would never answer.
TEST_F(KavroctlTest, BadValuesAreUsageErrorsBeforeAnyConnection)
{
    // With no answers at all, any connection would hang. A connection count of zero at the end
    // shows that every check ran before connecting.
    device.setDefaultAnswer(FakeAnswer::noAnswer());
    const QStringList status{"status", "12"};
    struct Row
    {
        QStringList args; // after the device's options; later options win
        const char *message;
    } rows[] = {
        {QStringList{"--timeout", "-5"} + status, "--timeout"},
        {QStringList{"--timeout", "0"} + status, "--timeout"},
        {QStringList{"--timeout", "abc"} + status, "--timeout"},
        {QStringList{"--timeout", "2147483648"} + status, "--timeout"},
        {QStringList{"--port", "70000"} + status, "--port"},
        {QStringList{"--port", "-1"} + status, "--port"},
        {QStringList{"--port", "abc"} + status, "--port"},
        {QStringList{"--port", "0"} + status, "--port"},
        {QStringList{"--host", "256.1.1.1"} + status, "--host"},
        {QStringList{"--host", "bad_host.example"} + status, "--host"},
        {QStringList{"--host", "-x.example"} + status, "--host"},
        {QStringList{"--cert", "abc"} + status, "--cert"},
        {QStringList{"--cert", QString(64, QLatin1Char('g'))} + status, "--cert"},
        {QStringList{"status", "12", "1/2/3"}, "status id"},
        {QStringList{"status", "rtc"}, "status id"},
        {QStringList{"send", "32/0/0", "1.001", "1"}, "group address"},
        {QStringList{"send", "1/2048", "1.001", "1"}, "group address"},
        {QStringList{"send", "12", "1.001", "1"}, "group address"},
        {QStringList{"send", "1/1/0", "1.1", "1"}, "EIS"},
        {QStringList{"scene", "x"}, "scene"},
        {QStringList{"--bogus"} + status, "bogus"},
        {QStringList{"status"}, "command"},
    };
    for (const Row &r : rows) {
        SCOPED_TRACE(r.args.join(u' ').toStdString());
        QString out, errText;
        // Every bad value gives exit 2, names the offending option or argument on stderr, and
        // prints nothing to stdout.
        EXPECT_EQ(run(hostArgs(device.port(), pin) + r.args, &out, &errText), 2);
        EXPECT_TRUE(errText.contains(QLatin1String(r.message))) << errText.toStdString();
        EXPECT_TRUE(out.isEmpty());
    }
    EXPECT_EQ(device.connectionCount(), 0);
}

// A device that accepts and never answers: the run ends with its time, or
// when it is interrupted, and says why.
TEST_F(KavroctlTest, SilentDeviceEndsWithinTheTimeoutOrWhenInterrupted)
{
    device.setAnswer(QStringLiteral("/iphone/status"), FakeAnswer::noAnswer());
    QStringList args = hostArgs(device.port(), pin) + QStringList{"status", "12"};
    // Lowers the timeout to 500 ms so the elapsed-time bounds below can be checked.
    args[args.indexOf(QStringLiteral("--timeout")) + 1] = QStringLiteral("500");
    QString out, errText;
    qint64 elapsed = 0;
    EXPECT_EQ(run(args, &out, &errText, &elapsed), 5);
    EXPECT_TRUE(errText.contains(QLatin1String("no answer in time"))) << errText.toStdString();
    EXPECT_GE(elapsed, 500);
    EXPECT_LT(elapsed, 500 + 1500); // process start and end included

    const struct
    {
        int signal;
        int exitCode;
        const char *name;
    } interrupts[] = {{SIGTERM, 143, "SIGTERM"}, {SIGINT, 130, "SIGINT"}};
    for (const auto &i : interrupts) {
        SCOPED_TRACE(i.name);
        // Clearing old requests makes the wait below see only this run's status request.
        device.clearRequests();
        QProcess p;
        startProcess(p, hostArgs(device.port(), pin) + QStringList{"status", "12"});
        // Waiting until the request arrives means the signal hits while the tool is waiting for an
        // answer.
        ASSERT_TRUE(FakeThread::waitUntil(
            [&] { return device.paths().contains(QStringLiteral("/iphone/status")); }, 10000));
        // Uses POSIX kill directly, so each signal can be chosen.
        ASSERT_EQ(::kill(pid_t(p.processId()), i.signal), 0);
        EXPECT_EQ(finish(p, &out, &errText), i.exitCode);
        EXPECT_TRUE(errText.contains(QLatin1String("interrupted"))) << errText.toStdString();
        EXPECT_TRUE(errText.contains(QLatin1String(i.name))) << errText.toStdString();
    }
}

TEST_F(KavroctlTest, DamagedSettingsFileIsReportedAndKeptOnce)
{
    // The same data path the child reads through its settings, so the damaged file written here is
    // the one it loads.
    const QString path = kavro::dataFilePath(QStringLiteral("settings.xcf"));
    QDir folder = QFileInfo(path).dir();
    const QStringList copyPattern{QStringLiteral("settings.xcf.broken-*")};
    // Old copies are removed first, because the count below must be exactly one.
    for (const QString &old : folder.entryList(copyPattern, QDir::Files))
        folder.remove(old);
    {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write("plain text, no zlib");
    }
    QString first;
    for (int i = 0; i < 2; ++i) {
        QString errText;
        // With only --account the tool reads its settings file. A damaged file ends the run with
        // usage code 2 before any connection.
        EXPECT_EQ(run({"--account", "0", "status", "12"}, nullptr, &errText), 2);
        EXPECT_TRUE(errText.contains(QLatin1String("settings file")) &&
                    errText.contains(QLatin1String("could not be read")))
            << errText.toStdString();
        const QStringList copies = folder.entryList(copyPattern, QDir::Files);
        ASSERT_EQ(copies.size(), 1) << copies.join(u' ').toStdString();
        EXPECT_TRUE(errText.contains(folder.filePath(copies[0]))) << errText.toStdString();
        if (i == 0)
            first = copies[0];
        // The second run must name the same copy as the first, not make a new one.
        EXPECT_EQ(copies[0], first);
    }
    // Removes the damaged file and its copy so later tests in this binary find neither.
    QFile::remove(path);
    QFile::remove(folder.filePath(first));
}
