/*
 * Holds the client's process-wide services: where its data and pictures live, the device id and
 * name, the version number, a marker file, and four slots of handlers the shell installs (message
 * boxes, address opener, sound player, window hooks). Each slot is a function-local static, so it
 * exists from its first use whatever the order of static start-up. A helper whose handler is empty
 * does nothing and answers false. openURL classifies its text through resolveOpenTarget and hands
 * only accepted targets to the opener. initBase prepares the data folders, loads the status cache
 * and fills the language list; finalizeBase stops the delayed tasks.
 */
#include "kavro_base.h"

#include "languages.h"
#include "log.h"
#include "scramble.h"
#include "status_cache.h"
#include "task_delayed.h"
#include "text_util.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHostInfo>
#include <QRegularExpression>
#include <QSettings>
#include <QStandardPaths>
#include <QUrl>
#include <QUuid>

namespace kavro {

namespace {
MessageHooks &hooks()
{
    static MessageHooks h;
    return h;
}

std::function<bool(const QString &)> &urlOpener()
{
    static std::function<bool(const QString &)> opener;
    return opener;
}

std::function<void(const QString &)> &soundPlayer()
{
    static std::function<void(const QString &)> player;
    return player;
}

WindowHooks &windowHooks()
{
    static WindowHooks hooks;
    return hooks;
}

// mkpath also creates missing parents. The permissions limit the folder to its owner (0700) and
// are applied again on every call, so an existing folder's mode is reset too.
void makePrivateFolder(const QString &path)
{
    QDir().mkpath(path);
    QFile::setPermissions(path,
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
}
} // namespace

QString getDataFolder()
{
    // When Qt names no writable data location, the XDG default under the home folder is used. The
    // folder keeps its trailing "/", so dataFilePath can join a name directly.
    QString base = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    if (base.isEmpty())
        base = QDir::homePath() + QStringLiteral("/.local/share");
    const QString folder = base + QStringLiteral("/kavro/");
    if (!QFileInfo::exists(folder))
        makePrivateFolder(folder);
    return folder;
}

QString dataFilePath(const QString &name)
{
    // The name is joined as given, without any check of its form.
    return getDataFolder() + name;
}

QString appFolderFor(const QString &programFolder)
{
    // The program's own folder comes first. For /usr/bin, which has no Images,
    // "/usr/bin/../share/kavro" cleans to /usr/share/kavro/ and is tested next. When neither has
    // Images, the program folder is answered, always with a trailing slash.
    const QString beside = QDir::cleanPath(programFolder) + QLatin1Char('/');
    if (QFileInfo(beside + QStringLiteral("Images")).isDir())
        return beside;
    // An installed program (<prefix>/bin) keeps its pictures in
    // <prefix>/share/kavro, found relative to the program and never through a
    // path fixed at build time.
    const QString shared =
        QDir::cleanPath(beside + QStringLiteral("../share/kavro")) + QLatin1Char('/');
    if (QFileInfo(shared + QStringLiteral("Images")).isDir())
        return shared;
    return beside;
}

QString getAppFolder()
{
    return appFolderFor(QCoreApplication::applicationDirPath());
}

void initBase()
{
    const QString folder = getDataFolder();
    // Applied even when getDataFolder found the folder already there, so both folders end up
    // owner-only on every start.
    makePrivateFolder(folder);
    makePrivateFolder(folder + QStringLiteral("LImages"));
    TkavroStatusCache::instance().load(folder + QStringLiteral("status.xlf"));
    initLanguageList();
}

void finalizeBase()
{
    shutdownDelayedTasks();
}

QString getDeviceID()
{
    // The id lives under "RegID" in the user-scope "kavro" settings and is made once. It is a
    // braced upper-case UUID, or, if the generator yields the null UUID, a fixed prefix plus 16
    // random characters. sync writes it at once instead of when settings is destroyed.
    QSettings settings(QSettings::NativeFormat, QSettings::UserScope, QStringLiteral("kavro"),
                       QStringLiteral("kavro"));
    QString id = settings.value(QStringLiteral("RegID")).toString();
    if (id.isEmpty()) {
        const QUuid uuid = QUuid::createUuid();
        id = uuid.isNull() ? QStringLiteral("UnknownWinUUID") + randomString(16)
                           : uuid.toString(QUuid::WithBraces).toUpper();
        settings.setValue(QStringLiteral("RegID"), id);
        settings.sync();
    }
    return id;
}

QString getDeviceName()
{
    // 253 characters is the longest DNS host name. An empty host name becomes "unknown" behind the
    // fixed platform label.
    const QString name = QHostInfo::localHostName().left(253);
    return QStringLiteral("Windows - ") + (name.isEmpty() ? QStringLiteral("unknown") : name);
}

AppVersion getAppVersion()
{
    return {KAVRO_VERSION_MAJOR, KAVRO_VERSION_MINOR, KAVRO_VERSION_RELEASE, KAVRO_VERSION_BUILD};
}

int appVersionNumber()
{
    const AppVersion v = getAppVersion();
    // For 2.5.13 this gives 2*1000000 + 5*1000 + 13 = 2005013. Minor and release must stay below
    // 1000 or they run into the next field; build is left out.
    return v.major * 1000000 + v.minor * 1000 + v.release;
}

void setMarkerFile(bool on)
{
    const QString path = dataFilePath(QStringLiteral("GPXF"));
    // On writes a one-byte file, truncating any old content; off deletes it. Failures are ignored,
    // and markerFileExists tests only that the file is there.
    if (on) {
        QFile f(path);
        if (f.open(QIODevice::WriteOnly | QIODevice::Truncate))
            f.write("1");
    } else {
        QFile::remove(path);
    }
}

bool markerFileExists()
{
    return QFileInfo::exists(dataFilePath(QStringLiteral("GPXF")));
}

void setMessageHooks(MessageHooks h)
{
    hooks() = std::move(h);
}

void showWarning(const QString &message)
{
    if (hooks().showMessage)
        hooks().showMessage(translate(QStringLiteral("Warning")), translate(message));
}

bool askWarning(const QString &message)
{
    // Short-circuits: without a handler nothing is asked and the answer is false, so a missing
    // interface counts as "no".
    return hooks().askQuestion &&
           hooks().askQuestion(translate(QStringLiteral("Warning")), translate(message));
}

bool askConfirm(const QString &message)
{
    return hooks().askQuestion &&
           hooks().askQuestion(translate(QStringLiteral("Confirm")), translate(message));
}

bool askPIN(const QString &storedPin)
{
    if (!hooks().askPIN)
        return false;
    // The handler never receives the PIN itself, only a closure that holds a copy of storedPin and
    // compares each typed text with it through pinMatches.
    return hooks().askPIN(
        translate(QStringLiteral("Authentication required")),
        [storedPin](const QString &typed) { return pinMatches(storedPin, typed); });
}

bool askChoice(const QString &message, const QString &title, const QString &button1,
               const QString &button2)
{
    return hooks().askChoice && hooks().askChoice(translate(message), translate(title),
                                                  translate(button1), translate(button2));
}

OpenTarget resolveOpenTarget(const QString &text)
{
    OpenTarget t;
    // The prefix test is case-sensitive and runs on the raw text, so " open x" or "Open x" is
    // handled as an address. The path is taken after XML unescaping; an empty path is rejected.
    if (text.startsWith(QLatin1String("open "))) {
        const QString path = xmlUnescape(text).mid(5).trimmed();
        if (path.isEmpty())
            return t;
        t.kind = OpenTarget::Kind::LocalFile;
        t.target = path;
        return t;
    }
    QString address = text.trimmed();
    // Another scheme ("file://", "ftp://") is refused, not turned into http.
    static const QRegularExpression otherScheme(QStringLiteral("^[A-Za-z][A-Za-z0-9+.-]*://"));
    if (otherScheme.match(address).hasMatch() &&
        !address.startsWith(QLatin1String("http://"), Qt::CaseInsensitive) &&
        !address.startsWith(QLatin1String("https://"), Qt::CaseInsensitive))
        return t;
    if (!address.startsWith(QLatin1String("http://"), Qt::CaseInsensitive) &&
        !address.startsWith(QLatin1String("https://"), Qt::CaseInsensitive))
        address.prepend(QLatin1String("http://"));
    const QUrl url(address, QUrl::StrictMode);
    const QString scheme = url.scheme().toLower();
    if (!url.isValid() || url.host().isEmpty() ||
        (scheme != QLatin1String("http") && scheme != QLatin1String("https")))
        return t;
    t.kind = OpenTarget::Kind::Url;
    t.target = url.toString(QUrl::FullyEncoded);
    return t;
}

void setUrlOpener(std::function<bool(const QString &)> opener)
{
    urlOpener() = std::move(opener);
}

bool openURL(const QString &text)
{
    const OpenTarget t = resolveOpenTarget(text);
    // A rejected text is logged. An address goes straight to the opener. A local file must exist,
    // must not be executable and must not be a .desktop launcher, and the user must confirm its
    // path. Both kinds answer false when no opener is installed.
    switch (t.kind) {
    case OpenTarget::Kind::Rejected:
        Log(QStringLiteral("Refused to open: ") + text);
        return false;
    case OpenTarget::Kind::Url:
        return urlOpener() && urlOpener()(t.target);
    case OpenTarget::Kind::LocalFile: {
        const QFileInfo info(t.target);
        if (!info.exists() || info.isExecutable() || info.suffix() == QLatin1String("desktop")) {
            Log(QStringLiteral("Refused to open: ") + t.target);
            return false;
        }
        if (!askConfirm(translate(QStringLiteral("Are you sure?")) + QLatin1Char('\n') + t.target))
            return false;
        return urlOpener() && urlOpener()(QUrl::fromLocalFile(info.absoluteFilePath()).toString());
    }
    }
    return false;
}

void setSoundPlayer(std::function<void(const QString &)> player)
{
    soundPlayer() = std::move(player);
}

bool isPlainName(const QString &name)
{
    // Any name containing two dots is refused, "a..b" as well as "..". Empty names and names with
    // a NUL character are refused too.
    return !name.isEmpty() && !name.contains(QLatin1Char('/')) &&
           !name.contains(QLatin1Char('\\')) && name != QLatin1String(".") &&
           !name.contains(QLatin1String("..")) && !name.contains(QChar(0));
}

QString soundFile(const QString &name)
{
    // Only letters, digits, '-' and '_': a base name, never a path or a
    // resource alias.
    static const QRegularExpression plain(
        QRegularExpression::anchoredPattern(QStringLiteral("[A-Za-z0-9_-]{1,64}")));
    if (plain.match(name).hasMatch()) {
        const QString shipped = QStringLiteral(":/sounds/") + name + QStringLiteral(".wav");
        if (QFile::exists(shipped))
            return shipped;
    }
    return QStringLiteral(":/sounds/default.wav");
}

void playSound(const QString &name)
{
    // An alert without a sound plays none.
    if (soundPlayer() && !name.isEmpty())
        soundPlayer()(soundFile(name));
}

void setWindowHooks(WindowHooks hooks)
{
    windowHooks() = std::move(hooks);
}

void wakeDisplay()
{
    if (windowHooks().wakeDisplay)
        windowHooks().wakeDisplay();
}

void bringToFront()
{
    if (windowHooks().bringToFront)
        windowHooks().bringToFront();
}

} // namespace kavro
