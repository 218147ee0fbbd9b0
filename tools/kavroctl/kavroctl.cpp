// kavroctl: talks to a kavro device with the client's own controller code,
// without a window. See --help.
#include "arguments.h"
#include "con_thread.h"
#include "http_call.h"
#include "kavro_base.h"
#include "languages.h"
#include "log.h"
#include "quib.h"
#include "request.h"
#include "sinks.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QRegularExpression>
#include <QSet>
#include <QSocketNotifier>
#include <QTimer>

#include <chrono>
#include <condition_variable>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <limits>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <unistd.h>

namespace {

// Process exit codes, returned by main or handed to finish and the Deadline; they match the table
// in the help text.
enum Exit
{
    Ok = 0,
    Usage = 2,
    Refused = 3,
    CertificateRejected = 4,
    Unreachable = 5,
    DeviceError = 6,
    // SIGINT (2) gives 130 and SIGTERM (15) gives 143.
    Interrupted = 128, // plus the signal number, as shells report it
};

// The time the end of a run (closing the connection, stopping the workers)
// may take before the process ends anyway.
constexpr qint64 kTeardownMs = 500;

// Flushes after every line, so a reader on a pipe, such as one following watch, gets each line at
// once, and a later _exit by the Deadline loses no printed output.
void out(const QString &s)
{
    std::fputs(s.toUtf8().constData(), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

// Adds the program prefix; stderr is unbuffered by default in C, so no flush is needed.
void err(const QString &s)
{
    std::fputs(("kavroctl: " + s).toUtf8().constData(), stderr);
    std::fputc('\n', stderr);
}

// Prints the value answers of status requests and notes which of the
// requested ids (by tag) got a value.
class Printer : public QObject, public IkavroCellSink
{
public:
    // Tags are indexes into the status ids, passed as the third argument of getValueForGroup; the
    // success handler reads this set to tell which ids got no value line.
    QSet<int> answered;
    // Prints "group=value"; the unnamed third parameter is ignored.
    void setValue(const QString &group, const QString &, const QString &value, int tag) override
    {
        out(group + QLatin1Char('=') + value);
        answered.insert(tag);
    }
};

// Ends the process at a deadline whatever its threads are doing: a worker
// stuck in a name lookup or a handshake cannot keep a run alive past its
// time. The watching thread is never joined; the process ends with it.
class Deadline
{
public:
    // The thread holds its own copy of the shared State, so the State outlives this object when it
    // is destroyed at the end of main.
    Deadline() : m_state(std::make_shared<State>())
    {
        std::thread([s = m_state] {
            std::unique_lock lock(s->mutex);
            for (;;) {
                // The deadline is tested on each wakeup. One loop therefore handles a spurious
                // wakeup, an arm made before the thread first locks, and a re-arm to an earlier
                // time.
                if (s->at && Clock::now() >= *s->at) {
                    if (s->message) {
                        // Only write and _exit are used. _exit skips atexit handlers, static
                        // destructors and stdio flushing, so the process ends without touching
                        // state that other threads may hold.
                        [[maybe_unused]] const ssize_t n =
                            ::write(STDERR_FILENO, s->message, std::strlen(s->message));
                    }
                    ::_exit(s->code);
                }
                // Waiting releases the mutex. This lets arm and disarm change the state and wake
                // the thread to read it again; with no deadline set, the thread sleeps until it is
                // armed.
                if (s->at)
                    s->cv.wait_until(lock, *s->at);
                else
                    s->cv.wait(lock);
            }
        }).detach();
    }

    // From now on: end with code after ms, writing message (a literal) first.
    void arm(qint64 ms, int code, const char *message = nullptr)
    {
        // The time, code and message change under one lock, so the thread never pairs a new time
        // with an old code; a later arm replaces an earlier one.
        std::lock_guard lock(m_state->mutex);
        m_state->at = Clock::now() + std::chrono::milliseconds(ms);
        m_state->code = code;
        // Only the pointer is stored, so the text must stay valid for the life of the process, as
        // a literal does.
        m_state->message = message;
        m_state->cv.notify_all();
    }
    void disarm()
    {
        std::lock_guard lock(m_state->mutex);
        // With the time cleared, the thread waits without a limit; the code and message stay until
        // the next arm.
        m_state->at.reset();
        m_state->cv.notify_all();
    }

private:
    using Clock = std::chrono::steady_clock;
    struct State
    {
        std::mutex mutex;
        std::condition_variable cv;
        std::optional<Clock::time_point> at;
        int code = 0;
        const char *message = nullptr;
    };
    std::shared_ptr<State> m_state;
};

// SIGINT and SIGTERM reach the event loop through a pipe, as their number.
int sigPipe[2] = {-1, -1};
// Runs inside the signal handler, so it only writes one byte to the pipe and leaves the rest to
// the event loop.
void onSignal(int sig)
{
    const char c = char(sig);
    // The write end is non-blocking: if the pipe is full, the byte is dropped rather than blocking
    // the handler.
    [[maybe_unused]] ssize_t n = ::write(sigPipe[1], &c, 1);
}

bool openSignalPipe()
{
    if (::pipe(sigPipe) != 0)
        return false;
    // Close-on-exec keeps the pipe out of child processes; non-blocking mode keeps both the
    // handler's write and the notifier's read from ever waiting.
    for (int fd : sigPipe) {
        ::fcntl(fd, F_SETFD, FD_CLOEXEC);
        ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK);
    }
    // Handlers are installed only once the pipe exists, since onSignal writes to it.
    std::signal(SIGINT, onSignal);
    std::signal(SIGTERM, onSignal);
    return true;
}

QString signalName(int sig)
{
    return sig == SIGINT    ? QStringLiteral("SIGINT")
           : sig == SIGTERM ? QStringLiteral("SIGTERM")
                            : QStringLiteral("signal %1").arg(sig);
}

} // namespace

// Checks every argument first, then arms a Deadline and builds one account. Next it wraps the
// controller's callbacks so each still runs before this program's handling. It then connects and
// runs the event loop until finish queues a quit; the exit code is the first one given to finish.
int main(int argc, char **argv)
{
    QCoreApplication::setApplicationName(QStringLiteral("kavro"));
    QCoreApplication app(argc, argv);

    QCommandLineParser p;
    p.setApplicationDescription(QStringLiteral(
        "Talks to a kavro device.\n\n"
        "Commands:\n"
        "  status ID...           print the current value of each status id (a number,\n"
        "                         or rtc or cid followed by a number); an id the device\n"
        "                         answers without a value prints \"ID: no value\"\n"
        "  send GROUP EIS VALUE   send a value to a KNX group address (1/1/0 or 1/256;\n"
        "                         EIS a datapoint type such as 1.001)\n"
        "  scene N                print the definition of scene N\n"
        "  watch                  print pushed status lines until interrupted\n"
        "  profiles               print the profiles the device offers\n\n"
        "The password and shared key come from the environment variables\n"
        "KAVRO_PASSWORD and KAVRO_SHARED_KEY, never from the command line.\n"
        "Every command but watch ends within --timeout (connecting, the TLS\n"
        "handshake and the answer included); watch must connect within it.\n\n"
        "Exit codes:\n"
        "  0    done (watch: also when ended by SIGINT or SIGTERM)\n"
        "  2    usage error (a bad option, command or value), or an account or\n"
        "       settings file that cannot be used\n"
        "  3    credentials refused\n"
        "  4    certificate rejected\n"
        "  5    device unreachable, or no answer within --timeout\n"
        "  6    other device error, or a status id answered without a value\n"
        "  130  interrupted by SIGINT, 143 by SIGTERM (128 + the signal number)"));
    const QCommandLineOption help = p.addHelpOption();
    const QCommandLineOption account(QStringLiteral("account"),
                                     QStringLiteral("Use account N of the settings file."),
                                     QStringLiteral("N"));
    const QCommandLineOption host(
        QStringLiteral("host"),
        QStringLiteral("Device address: an IPv4 or IPv6 address or a host name."),
        QStringLiteral("HOST"));
    const QCommandLineOption port(QStringLiteral("port"),
                                  QStringLiteral("Device port, 1 to 65535 (2199)."),
                                  QStringLiteral("PORT"), QStringLiteral("2199"));
    const QCommandLineOption user(QStringLiteral("user"), QStringLiteral("Device user name."),
                                  QStringLiteral("USER"));
    const QCommandLineOption cert(
        QStringLiteral("cert"),
        QStringLiteral("Pinned SHA-256 fingerprint of the device certificate (64 hex digits)."),
        QStringLiteral("SHA256"));
    const QCommandLineOption timeout(
        QStringLiteral("timeout"),
        QStringLiteral("Give up after MS milliseconds, a whole number from 1 (10000)."),
        QStringLiteral("MS"), QStringLiteral("10000"));
    p.addOptions({account, host, port, user, cert, timeout});
    p.addPositionalArgument(QStringLiteral("command"), QStringLiteral("status, send, scene, watch "
                                                                      "or profiles"));
    // parse, unlike process, leaves the error to this code, so a bad option ends with Usage (2).
    if (!p.parse(QCoreApplication::arguments())) {
        err(p.errorText());
        return Usage;
    }
    // showHelp prints the help and ends the process with the code given.
    if (p.isSet(help) || p.isSet(QStringLiteral("help-all")))
        p.showHelp(Ok);

    // Every value is checked here, before any file or network is touched.
    const QStringList args = p.positionalArguments();
    // value(0) yields an empty string when there are no positional arguments, and that matches no
    // command.
    const QString command = args.value(0);
    // Counts include the command word: status needs at least one id, send exactly a group, a code
    // and a value, scene one number, and watch and profiles nothing more.
    const bool known = (command == QLatin1String("status") && args.size() >= 2) ||
                       (command == QLatin1String("send") && args.size() == 4) ||
                       (command == QLatin1String("scene") && args.size() == 2) ||
                       (command == QLatin1String("watch") && args.size() == 1) ||
                       (command == QLatin1String("profiles") && args.size() == 1);
    // Exactly one of --account and --host must be given; both or neither is a usage error.
    if (!known || (p.isSet(account) == p.isSet(host))) {
        err(QStringLiteral("give --account N or --host HOST, and a command (see --help)"));
        return Usage;
    }
    // Capped at the largest int because the time is handed to QTimer as an int; adding kTeardownMs
    // in qint64 cannot overflow.
    const auto timeoutMs =
        kavroctl::parseWholeNumber(p.value(timeout), 1, std::numeric_limits<int>::max());
    if (!timeoutMs) {
        err(QStringLiteral("--timeout must be a whole number of milliseconds from 1 to %1, not "
                           "\"%2\"")
                .arg(std::numeric_limits<int>::max())
                .arg(p.value(timeout)));
        return Usage;
    }
    // The port has a default, so it is checked even with --account, where it is not used.
    const auto portNr = kavroctl::parseWholeNumber(p.value(port), 1, 65535);
    if (!portNr) {
        err(QStringLiteral("--port must be a whole number from 1 to 65535, not \"%1\"")
                .arg(p.value(port)));
        return Usage;
    }
    if (p.isSet(host) && !kavroctl::isValidHost(p.value(host))) {
        err(QStringLiteral("--host \"%1\" is neither an IP address nor a host name")
                .arg(p.value(host)));
        return Usage;
    }
    // No --cert gives an empty pin, not a failure; only a pin that is given but malformed is
    // refused.
    const auto pin = p.isSet(cert) ? kavroctl::normalizeCertPin(p.value(cert))
                                   : std::optional<QString>(QString());
    if (!pin) {
        err(QStringLiteral("--cert must be the SHA-256 fingerprint in 64 hexadecimal digits"));
        return Usage;
    }
    // With --host the number is 0, the index of the one account built below.
    const auto accountNr =
        p.isSet(account)
            ? kavroctl::parseWholeNumber(p.value(account), 0, std::numeric_limits<int>::max())
            : std::optional<qint64>(0);
    if (!accountNr) {
        err(QStringLiteral("--account must be a whole number from 0, not \"%1\"")
                .arg(p.value(account)));
        return Usage;
    }
    const QStringList ids = command == QLatin1String("status") ? args.mid(1) : QStringList();
    for (const QString &id : ids)
        if (!kavroctl::isStatusId(id)) {
            err(QStringLiteral("\"%1\" is no status id (a number, or rtc or cid followed by a "
                               "number)")
                    .arg(id));
            return Usage;
        }
    if (command == QLatin1String("send")) {
        if (!kavroctl::isKnxGroupAddress(args[1])) {
            err(QStringLiteral("\"%1\" is no KNX group address (0-31/0-7/0-255 or 0-31/0-2047)")
                    .arg(args[1]));
            return Usage;
        }
        if (!kavroctl::isEisCode(args[2])) {
            err(QStringLiteral("\"%1\" is no EIS code (a datapoint type such as 1.001)")
                    .arg(args[2]));
            return Usage;
        }
    }
    // args[1] is read only for scene, which has exactly two arguments, so both this index and the
    // one in the error message below are in range.
    const auto sceneNr =
        command == QLatin1String("scene")
            ? kavroctl::parseWholeNumber(args[1], 0, std::numeric_limits<int>::max())
            : std::optional<qint64>(0);
    if (!sceneNr) {
        err(QStringLiteral("the scene must be a whole number, not \"%1\"").arg(args[1]));
        return Usage;
    }
    const bool watching = command == QLatin1String("watch");

    // From here on the run ends within its time, even if a worker is stuck.
    QElapsedTimer sinceStart;
    sinceStart.start();
    Deadline deadline;
    // Backstop for the noAnswer timer: at the default 10000 ms it forces exit code 5 at 10500 ms
    // if the event loop cannot end the run itself.
    deadline.arm(*timeoutMs + kTeardownMs, Unreachable, "kavroctl: no answer in time\n");

    kavro::initBase();
    kavro::loadLanguage(QStringLiteral("en"));
    // Messages go to stderr, and every question or choice is answered false, so the controller
    // never waits for a user.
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

    // Declared before the controller, so that it runs after the controller
    // has let its connection workers go: they get up to the teardown time to
    // end before the program exits (OpenSSL's own clean-up at exit must not
    // meet a worker still using it).
    struct WorkersEnd
    {
        ~WorkersEnd()
        {
            // One budget serves both waits: if the connection workers take 300 ms, the HTTP
            // workers get at most the remaining 200.
            QDeadlineTimer workers(kTeardownMs);
            TkavroConThread::waitForWorkers(int(workers.remainingTime()));
            THTTPcall::waitForWorkers(int(workers.remainingTime()));
        }
    } workersEnd;
    TQuib quib;
    // A rejected certificate is reported, not replaced behind the user's back.
    quib.fetchAppCert = nullptr;
    if (p.isSet(account)) {
        const QString path = kavro::dataFilePath(QLatin1String(TkavroSettingsFile::kFileName));
        const TkavroSettingsLoadResult loaded = quib.loadSettings(path);
        if (!loaded.complete) {
            // Its accounts may be cut short: nothing is used or written back.
            err(QStringLiteral("the settings file %1 could not be read (%2); %3")
                    .arg(path, loaded.error.isEmpty() ? QStringLiteral("damaged") : loaded.error,
                         loaded.backupPath.isEmpty()
                             ? QStringLiteral("no copy of it could be kept")
                             : QStringLiteral("a copy is kept as %1").arg(loaded.backupPath)));
            return Usage;
        }
        // accountNr is at least 0, so the cast cannot wrap; with two accounts in the file, only 0
        // and 1 are accepted.
        if (size_t(*accountNr) >= quib.data.accounts.size()) {
            err(QStringLiteral("no account %1 in the settings file").arg(*accountNr));
            return Usage;
        }
        quib.data.accountnr = int(*accountNr);
    } else {
        // With --host, one account built in memory replaces the list; an unset KAVRO_PASSWORD or
        // KAVRO_SHARED_KEY gives an empty string.
        auto a = std::make_unique<TkavroSettings>();
        a->LocalHost = p.value(host);
        a->LocalPort = int(*portNr);
        a->Username = p.value(user);
        a->Password = qEnvironmentVariable("KAVRO_PASSWORD");
        a->SharedKey = qEnvironmentVariable("KAVRO_SHARED_KEY");
        a->appcert = *pin;
        quib.data.accounts.clear();
        quib.data.accounts.push_back(std::move(a));
        quib.data.accountnr = 0;
    }

    int exitCode = Ok;
    bool finished = false;
    // Only the first call counts, so a later event such as a disconnect during shutdown cannot
    // change the exit code. The quit is queued, so it also takes effect when finish runs before
    // app.exec has started.
    auto finish = [&](int code) {
        if (finished)
            return;
        finished = true;
        exitCode = code;
        QTimer::singleShot(0, &app, &QCoreApplication::quit);
    };
    // Each handler below keeps a copy of the controller's own handler and calls it first, adding
    // only the printing and the exit code.
    TkavroConnector &c = *quib.kavroConnector;
    bool certRejected = false;
    auto onFailed = c.onConnectionFailed;
    c.onConnectionFailed = [&](int e, int s, const QString &t) {
        onFailed(e, s, t);
        // The certificate flag is tested first, so a failure after a rejected certificate exits
        // with 4 whatever its error number; error 106 exits with 3, and every other error with 5.
        if (certRejected) {
            // Without an active account, the validation code shows as -1.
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
        // Only sets a flag; the exit code is chosen when onConnectionFailed is called.
        certRejected = true;
        onSsl();
    };
    auto onReqFailed = c.onRequestFailed;
    c.onRequestFailed = [&](TkavroRequest *r) {
        // Error and status are copied before the wrapped handler is given r, and only these copies
        // are used after it.
        const int e = r->ErrorNr, s = r->statusCode;
        onReqFailed(r);
        // Error 110 with status 401, 406 or 407 exits with 3; any other failure, for example
        // status 500, exits with 6.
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
        // Treated as unreachable; if the run has already finished, finish ignores it.
        onDisconnected(t);
        err(QStringLiteral("the device closed the connection"));
        finish(Unreachable);
    };

    Printer printer;
    // Counts successful status answers only: a failed one goes to onRequestFailed, which ends the
    // run with its own code.
    int statusAnswers = 0;
    bool someWithoutValue = false;
    auto onSucceeded = c.onRequestSucces;
    c.onRequestSucces = [&](TkavroRequest *r) {
        // Kind and tag are read before the wrapped handler runs; a kind 4 success ends a send, and
        // kind 1 successes count toward status.
        const int kind = r->toDo;
        const int tag = r->tag;
        onSucceeded(r);
        if (command == QLatin1String("send") && kind == 4) {
            out(QStringLiteral("OK"));
            finish(Ok);
        } else if (!ids.isEmpty() && kind == 1) {
            // An answer without a value line for the id is delivered to
            // nobody: it is reported here instead of waiting for one.
            if (!printer.answered.contains(tag) && tag >= 0 && tag < ids.size()) {
                out(ids[tag] + QStringLiteral(": no value"));
                someWithoutValue = true;
            }
            if (++statusAnswers >= ids.size())
                finish(someWithoutValue ? DeviceError : Ok);
        }
    };
    quib.onProfilesLoaded = [&](const QString &text) {
        out(text);
        finish(Ok);
    };
    quib.onDocument = [&](int kind, TkavroRequest *r) {
        // Only documents of kind 7 are printed and end the run; others are ignored.
        if (kind == 7) {
            out(r->requestResultString);
            finish(Ok);
        }
    };
    quib.onStatusText = [&](const QString &text) {
        // Pushed text is printed only by watch, one line per CRLF, CR or LF break, with empty
        // lines dropped.
        if (watching)
            for (const QString &line :
                 text.split(QRegularExpression(QStringLiteral("\r\n|\r|\n")), Qt::SkipEmptyParts))
                out(line);
    };

    // Limits the whole run for every command, and only the connection for watch, which stops it
    // once connected.
    QTimer noAnswer;
    noAnswer.setSingleShot(true);
    // A coarse timer may fire up to 5 % early: the time asked for is a minimum.
    noAnswer.setTimerType(Qt::PreciseTimer);
    QObject::connect(&noAnswer, &QTimer::timeout, &app, [&] {
        err(QStringLiteral("no answer in time"));
        finish(Unreachable);
    });
    c.onConnectionSucces = [&, onOk = c.onConnectionSucces](int s, const QString &t) {
        onOk(s, t);
        // Status sends one request per id, tagged with its index, which the Printer and the
        // success handler use to match answers to ids.
        if (command == QLatin1String("status")) {
            for (int i = 0; i < ids.size(); ++i)
                quib.getValueForGroup(ids[i], &printer, i);
        } else if (command == QLatin1String("send")) {
            quib.setValueForGroup(args[1], args[2], args[3], nullptr);
        } else if (command == QLatin1String("scene")) {
            quib.getScene(int(*sceneNr), nullptr);
        } else if (command == QLatin1String("profiles")) {
            quib.getProfiles(nullptr);
        } else if (watching && !finished) {
            // Once connected, watch runs until it is interrupted.
            noAnswer.stop();
            // Disarming the Deadline as well lets watch outlive --timeout; the !finished test
            // leaves both limits in place when the run is already ending.
            deadline.disarm();
        }
    };

    // SIGINT and SIGTERM end watch normally; any other run was cut short.
    std::unique_ptr<QSocketNotifier> notifier;
    // Without the pipe there is no notifier, and SIGINT and SIGTERM end the process by their
    // default action.
    if (openSignalPipe()) {
        notifier = std::make_unique<QSocketNotifier>(sigPipe[0], QSocketNotifier::Read);
        QObject::connect(notifier.get(), &QSocketNotifier::activated, &app, [&] {
            char sig = 0;
            // One byte per signal; a failed or short read is ignored.
            if (::read(sigPipe[0], &sig, 1) != 1)
                return;
            // In watch a signal is the normal end and exits 0; otherwise SIGTERM exits 143, and a
            // signal after the run has finished is ignored.
            if (watching) {
                finish(Ok);
            } else if (!finished) {
                err(QStringLiteral("interrupted (%1)").arg(signalName(sig)));
                finish(Interrupted + sig);
            }
        });
    }
    // Only the time left is set: with --timeout 10000 and 40 ms already spent loading settings,
    // the timer runs 9960 ms, and it never goes below 0.
    noAnswer.start(int(std::max<qint64>(0, *timeoutMs - sinceStart.elapsed())));

    quib.Reconnect();
    // If nothing has finished and no connection is under way, Reconnect had nothing to connect
    // with; returning here skips the event loop.
    if (!finished && !quib.connecting) {
        err(QStringLiteral("the account has no address, user name or password"));
        return Usage;
    }
    // Runs until finish queues a quit.
    app.exec();
    // Closing down waits for the workers, but never long.
    deadline.arm(kTeardownMs, exitCode);
    quib.Disconnect();
    // Locals are then destroyed in reverse order, quib before workersEnd, whose destructor waits
    // for the workers.
    return exitCode;
}
