// kavroctl: talks to a kavro device with the client's own controller code,
// without a window. See --help.
#include "kavro_base.h"
#include "languages.h"
#include "log.h"
#include "quib.h"
#include "request.h"
#include "sinks.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QRegularExpression>
#include <QSocketNotifier>
#include <QTimer>

#include <csignal>
#include <cstdio>
#include <unistd.h>

namespace {

enum Exit
{
    Ok = 0,
    Usage = 2,
    Refused = 3,
    CertificateRejected = 4,
    Unreachable = 5,
    DeviceError = 6,
};

void out(const QString &s)
{
    std::fputs(s.toUtf8().constData(), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

void err(const QString &s)
{
    std::fputs(("kavroctl: " + s).toUtf8().constData(), stderr);
    std::fputc('\n', stderr);
}

// Prints the value answers of status requests.
class Printer : public QObject, public IkavroCellSink
{
public:
    int answers = 0;
    void setValue(const QString &group, const QString &, const QString &value, int) override
    {
        out(group + QLatin1Char('=') + value);
        ++answers;
    }
};

int sigPipe[2] = {-1, -1};
void onSignal(int)
{
    const char c = 1;
    [[maybe_unused]] ssize_t n = ::write(sigPipe[1], &c, 1);
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication::setApplicationName(QStringLiteral("kavro"));
    QCoreApplication app(argc, argv);

    QCommandLineParser p;
    p.setApplicationDescription(
        QStringLiteral("Talks to a kavro device.\n\n"
                       "Commands:\n"
                       "  status GROUP...        print the current value of each status group\n"
                       "  send GROUP EIS VALUE   send a value to a KNX group (EIS e.g. 1.001)\n"
                       "  scene N                print the definition of scene N\n"
                       "  watch                  print pushed status lines until interrupted\n"
                       "  profiles               print the profiles the device offers\n\n"
                       "The password and shared key come from the environment variables\n"
                       "KAVRO_PASSWORD and KAVRO_SHARED_KEY, never from the command line.\n\n"
                       "Exit codes: 0 done, 2 usage, 3 credentials refused, 4 certificate\n"
                       "rejected, 5 device unreachable, 6 other device error."));
    p.addHelpOption();
    const QCommandLineOption account(QStringLiteral("account"),
                                     QStringLiteral("Use account N of the settings file."),
                                     QStringLiteral("N"));
    const QCommandLineOption host(QStringLiteral("host"), QStringLiteral("Device address."),
                                  QStringLiteral("HOST"));
    const QCommandLineOption port(QStringLiteral("port"), QStringLiteral("Device port (2199)."),
                                  QStringLiteral("PORT"), QStringLiteral("2199"));
    const QCommandLineOption user(QStringLiteral("user"), QStringLiteral("Device user name."),
                                  QStringLiteral("USER"));
    const QCommandLineOption cert(
        QStringLiteral("cert"),
        QStringLiteral("Pinned SHA-256 fingerprint of the device certificate (64 hex digits)."),
        QStringLiteral("SHA256"));
    const QCommandLineOption timeout(QStringLiteral("timeout"),
                                     QStringLiteral("Give up after MS milliseconds (10000)."),
                                     QStringLiteral("MS"), QStringLiteral("10000"));
    p.addOptions({account, host, port, user, cert, timeout});
    p.addPositionalArgument(QStringLiteral("command"), QStringLiteral("status, send, scene, watch "
                                                                      "or profiles"));
    p.process(app);

    const QStringList args = p.positionalArguments();
    const QString command = args.value(0);
    const bool known = (command == QLatin1String("status") && args.size() >= 2) ||
                       (command == QLatin1String("send") && args.size() == 4) ||
                       (command == QLatin1String("scene") && args.size() == 2) ||
                       (command == QLatin1String("watch") && args.size() == 1) ||
                       (command == QLatin1String("profiles") && args.size() == 1);
    if (!known || (p.isSet(account) == p.isSet(host))) {
        err(QStringLiteral("give --account N or --host HOST, and a command (see --help)"));
        return Usage;
    }

    kavro::initBase();
    kavro::loadLanguage(QStringLiteral("en"));
    kavro::MessageHooks hooks;
    hooks.showMessage = [](const QString &, const QString &m) { err(m); };
    hooks.askQuestion = [](const QString &, const QString &m) {
        err(m);
        return false;
    };
    hooks.askChoice = [](const QString &m, const QString &, const QString &, const QString &) {
        err(m);
        return false;
    };
    kavro::setMessageHooks(hooks);

    TQuib quib;
    // A rejected certificate is reported, not replaced behind the user's back.
    quib.fetchAppCert = nullptr;
    if (p.isSet(account)) {
        quib.loadSettings(kavro::dataFilePath(QLatin1String(TkavroSettingsFile::kFileName)));
        bool ok = false;
        const int n = p.value(account).toInt(&ok);
        if (!ok || n < 0 || size_t(n) >= quib.data.accounts.size()) {
            err(QStringLiteral("no account %1 in the settings file").arg(p.value(account)));
            return Usage;
        }
        quib.data.accountnr = n;
    } else {
        auto a = std::make_unique<TkavroSettings>();
        a->LocalHost = p.value(host);
        a->LocalPort = p.value(port).toInt();
        a->Username = p.value(user);
        a->Password = qEnvironmentVariable("KAVRO_PASSWORD");
        a->SharedKey = qEnvironmentVariable("KAVRO_SHARED_KEY");
        a->appcert = p.value(cert);
        quib.data.accounts.clear();
        quib.data.accounts.push_back(std::move(a));
        quib.data.accountnr = 0;
    }

    int exitCode = Ok;
    bool finished = false;
    auto finish = [&](int code) {
        if (finished)
            return;
        finished = true;
        exitCode = code;
        QTimer::singleShot(0, &app, &QCoreApplication::quit);
    };
    TkavroConnector &c = *quib.kavroConnector;
    bool certRejected = false;
    auto onFailed = c.onConnectionFailed;
    c.onConnectionFailed = [&](int e, int s, const QString &t) {
        onFailed(e, s, t);
        if (certRejected) {
            const TkavroSettings *a = quib.activeAccount();
            err(QStringLiteral("the device's certificate was rejected (not the pinned one); "
                               "validation code %1")
                    .arg(a ? a->MVC : -1));
            finish(CertificateRejected);
        } else if (e == 106) {
            err(QStringLiteral("the device refused the connection (check user name, password "
                               "and shared key)"));
            finish(Refused);
        } else {
            err(QStringLiteral("could not reach the device (error %1)").arg(e));
            finish(Unreachable);
        }
    };
    auto onSsl = c.onSSLFail;
    c.onSSLFail = [&] {
        certRejected = true;
        onSsl();
    };
    auto onReqFailed = c.onRequestFailed;
    c.onRequestFailed = [&](TkavroRequest *r) {
        const int e = r->ErrorNr, s = r->statusCode;
        onReqFailed(r);
        if (e == 110 && (s == 401 || s == 406 || s == 407)) {
            err(QStringLiteral("the device refused the request (status %1)").arg(s));
            finish(Refused);
        } else {
            err(QStringLiteral("the request failed (error %1, status %2)").arg(e).arg(s));
            finish(DeviceError);
        }
    };
    auto onDisconnected = c.onConnectionDisconnected;
    c.onConnectionDisconnected = [&](const QString &t) {
        onDisconnected(t);
        err(QStringLiteral("the device closed the connection"));
        finish(Unreachable);
    };

    Printer printer;
    auto onSucceeded = c.onRequestSucces;
    c.onRequestSucces = [&](TkavroRequest *r) {
        const int kind = r->toDo;
        const QString text = r->requestResultString;
        onSucceeded(r);
        if (command == QLatin1String("send") && kind == 4) {
            out(QStringLiteral("OK"));
            finish(Ok);
        } else if (command == QLatin1String("status") && printer.answers >= args.size() - 1) {
            finish(Ok);
        }
        Q_UNUSED(text);
    };
    quib.onProfilesLoaded = [&](const QString &text) {
        out(text);
        finish(Ok);
    };
    quib.onDocument = [&](int kind, TkavroRequest *r) {
        if (kind == 7) {
            out(r->requestResultString);
            finish(Ok);
        }
    };
    quib.onStatusText = [&](const QString &text) {
        if (command == QLatin1String("watch"))
            for (const QString &line :
                 text.split(QRegularExpression(QStringLiteral("\r\n|\r|\n")), Qt::SkipEmptyParts))
                out(line);
    };

    c.onConnectionSucces = [&, onOk = c.onConnectionSucces](int s, const QString &t) {
        onOk(s, t);
        if (command == QLatin1String("status")) {
            for (const QString &g : args.mid(1))
                quib.getValueForGroup(g, &printer, 0);
        } else if (command == QLatin1String("send")) {
            quib.setValueForGroup(args[1], args[2], args[3], nullptr);
        } else if (command == QLatin1String("scene")) {
            quib.getScene(args[1].toInt(), nullptr);
        } else if (command == QLatin1String("profiles")) {
            quib.getProfiles(nullptr);
        }
    };

    // watch runs until SIGINT or SIGTERM; the rest until done or timed out.
    if (::pipe(sigPipe) == 0) {
        std::signal(SIGINT, onSignal);
        std::signal(SIGTERM, onSignal);
    }
    QSocketNotifier notifier(sigPipe[0], QSocketNotifier::Read);
    QObject::connect(&notifier, &QSocketNotifier::activated, &app, [&] { finish(Ok); });
    if (command != QLatin1String("watch"))
        QTimer::singleShot(p.value(timeout).toInt(), &app, [&] {
            err(QStringLiteral("no answer in time"));
            finish(Unreachable);
        });

    quib.Reconnect();
    if (!finished && !quib.connecting) {
        err(QStringLiteral("the account has no address, user name or password"));
        return Usage;
    }
    app.exec();
    quib.Disconnect();
    return exitCode;
}
