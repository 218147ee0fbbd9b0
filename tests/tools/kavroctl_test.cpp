#include "app_config.h"
#include "fake_device.h"
#include "fake_thread.h"
#include "test_pki.h"

#include <gtest/gtest.h>

#include <QProcess>
#include <QTcpServer>

namespace {

class KavroctlTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The child reads the same program settings file (XDG_CONFIG_HOME).
        TkavroConfig::setValue(QLatin1String(TkavroConfig::kDeviceCaIssuerKey),
                               TestPki::caIssuerOneLine());
        ASSERT_TRUE(device.start());
    }
    void TearDown() override { device.stop(); }

    QStringList hostArgs(quint16 port, const QString &pin) const
    {
        return {QStringLiteral("--host"),    QStringLiteral("127.0.0.1"),
                QStringLiteral("--port"),    QString::number(port),
                QStringLiteral("--user"),    QStringLiteral("admin"),
                QStringLiteral("--cert"),    pin,
                QStringLiteral("--timeout"), QStringLiteral("5000")};
    }

    // Runs kavroctl to the end while the test's event loop keeps going.
    int run(const QStringList &args, QString *out = nullptr, QString *errText = nullptr)
    {
        QProcess p;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("KAVRO_PASSWORD"), QStringLiteral("secret"));
        env.insert(QStringLiteral("KAVRO_SHARED_KEY"), QStringLiteral("shared"));
        p.setProcessEnvironment(env);
        p.start(QStringLiteral(KAVROCTL_PATH), args);
        FakeThread::waitUntil([&] { return p.state() == QProcess::NotRunning; }, 15000);
        if (out)
            *out = QString::fromUtf8(p.readAllStandardOutput());
        if (errText)
            *errText = QString::fromUtf8(p.readAllStandardError());
        return p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    }

    FakeDevice device;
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
    for (const FakeRequest &r : device.requests())
        if (r.path == QLatin1String("/iphone/send"))
            send = r;
    ASSERT_EQ(send.path, QStringLiteral("/iphone/send"));
    EXPECT_TRUE(send.persistent);
    EXPECT_EQ(send.bodyValue(QStringLiteral("version")), QStringLiteral("2"));
    EXPECT_EQ(send.bodyValue(QStringLiteral("username")), QStringLiteral("admin"));
    EXPECT_EQ(send.bodyValue(QStringLiteral("password")), QStringLiteral("secret"));
    EXPECT_EQ(send.bodyValue(QStringLiteral("sk")), QStringLiteral("shared"));
    EXPECT_EQ(send.optionLines(), (QStringList{"md5=", "group=1/1/0", "eis=1.001", "value=1", ""}));
}

TEST_F(KavroctlTest, WatchPrintsPushedLinesUntilStopped)
{
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("KAVRO_PASSWORD"), QStringLiteral("secret"));
    p.setProcessEnvironment(env);
    p.start(QStringLiteral(KAVROCTL_PATH), hostArgs(device.port(), pin) + QStringList{"watch"});
    ASSERT_TRUE(device.waitForPolls(1, 10000));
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
    p.terminate();
    ASSERT_TRUE(FakeThread::waitUntil([&] { return p.state() == QProcess::NotRunning; }, 5000));
    EXPECT_EQ(p.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(p.exitCode(), 0);
}

TEST_F(KavroctlTest, StatusAndClearExitCodes)
{
    device.setAnswer(QStringLiteral("/iphone/status"),
                     FakeAnswer::text(QStringLiteral("statusgroup=12\r\nvalue: 75\r\n")));
    QString out, errText;
    EXPECT_EQ(run(hostArgs(device.port(), pin) + QStringList{"status", "12"}, &out), 0);
    EXPECT_EQ(out.trimmed(), QStringLiteral("12=75"));

    QString wrong = pin;
    wrong[0] = wrong[0] == QLatin1Char('a') ? QLatin1Char('b') : QLatin1Char('a');
    EXPECT_EQ(run(hostArgs(device.port(), wrong) + QStringList{"profiles"}, &out, &errText), 4);
    EXPECT_TRUE(errText.contains(QLatin1String("certificate"))) << errText.toStdString();

    QTcpServer s;
    s.listen(QHostAddress::LocalHost, 0);
    const quint16 closed = s.serverPort();
    s.close();
    EXPECT_EQ(run(hostArgs(closed, pin) + QStringList{"profiles"}, &out, &errText), 5);

    device.setPersistentReply("HTTP/1.1 401 Unauthorized\r\n");
    EXPECT_EQ(run(hostArgs(device.port(), pin) + QStringList{"profiles"}, &out, &errText), 3);

    EXPECT_EQ(run({QStringLiteral("status")}), 2);
    EXPECT_EQ(run({QStringLiteral("--help")}, &out), 0);
    EXPECT_TRUE(out.contains(QLatin1String("KAVRO_PASSWORD")));
}
