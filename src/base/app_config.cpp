/*
 * Reads and writes the client's program settings through QSettings in the native user-scope
 * format, and caches every key in one process-wide snapshot guarded by a mutex. value reads the
 * whole file again when its stamp (device, inode, size and modification time in nanoseconds)
 * differs from the stamp it recorded. setValue writes and syncs through a new QSettings object and
 * marks the snapshot stale. The typed getters on top of value trim, validate and fall back to
 * defaults, among them the scramble words, which are read per field, and the discovery ports.
 */
#include "app_config.h"

#include <QFile>
#include <QHash>
#include <QMutex>
#include <QSettings>

#include <memory>

#include <sys/stat.h>

namespace {
// Each call makes its own object for the organisation and application "kavro"; all of them refer
// to the same file.
std::unique_ptr<QSettings> programSettings()
{
    return std::make_unique<QSettings>(QSettings::NativeFormat, QSettings::UserScope,
                                       QStringLiteral("kavro"), QStringLiteral("kavro"));
}

// What identifies one version of the file: a write replaces the file, so a
// change shows in its inode, size or modification time.
struct TFileStamp
{
    bool exists = false;
    dev_t dev = 0;
    ino_t ino = 0;
    qint64 size = -1;
    qint64 mtimeNs = -1;
    bool operator==(const TFileStamp &) const = default;
};

TFileStamp stampOf(const QString &path)
{
    struct stat st
    {
    };
    // A file that cannot be examined gives the default stamp with exists false, so a file that
    // stays missing compares equal and is not read again after the first read.
    if (::stat(QFile::encodeName(path).constData(), &st) != 0)
        return {};
    return {true, st.st_dev, st.st_ino, qint64(st.st_size),
            qint64(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec};
}

// The file's values, read again only when the file changes: scrambling an
// account's fields reads several keys each time.
struct TSnapshot
{
    QMutex lock;
    QString path;
    bool read = false;
    TFileStamp stamp;
    QHash<QString, QVariant> values;
};

TSnapshot &snapshot()
{
    // Never destroyed: a worker thread may still read a value while the
    // program ends.
    static TSnapshot *s = new TSnapshot;
    return *s;
}

quint16 readWord(const char *key, quint16 def)
{
    bool ok = false;
    const uint v = TkavroConfig::value(QLatin1String(key), def).toUInt(&ok);
    // Values that fail to convert or are above 0xFFFF give def; for example "12" gives 12, while
    // 70000 or "-1" give def.
    return ok && v <= 0xFFFF ? quint16(v) : def;
}

struct FieldKey
{
    const char *key;
    quint16 def;
};

FieldKey fieldKey(TkavroConfig::ScrambleField field)
{
    switch (field) {
    case TkavroConfig::ScrambleField::Username:
        return {"scramble/keyUsername", 0x3A51};
    case TkavroConfig::ScrambleField::Password:
        return {"scramble/keyPassword", 0x5C17};
    case TkavroConfig::ScrambleField::SharedKey:
        return {"scramble/keySharedKey", 0x6E29};
    case TkavroConfig::ScrambleField::SN:
        return {"scramble/keySN", 0x1D83};
    case TkavroConfig::ScrambleField::LocalHost:
        return {"scramble/keyLocalHost", 0x47B5};
    case TkavroConfig::ScrambleField::AppToken:
        return {"scramble/keyAppToken", 0x2F6D};
    }
    // Reached only for a value outside the enum's cases, which falls back to the user-name entry.
    return {"scramble/keyUsername", 0x3A51};
}
} // namespace

QVariant TkavroConfig::value(const QString &key, const QVariant &defaultValue)
{
    TSnapshot &s = snapshot();
    QMutexLocker locked(&s.lock);
    // The path is looked up on first use and kept for every later stamp check.
    if (s.path.isEmpty())
        s.path = programSettings()->fileName();
    const TFileStamp stamp = stampOf(s.path);
    // The first call always reads; later calls read again only when the stamp differs, and
    // clearing first makes keys removed from the file disappear.
    if (!s.read || stamp != s.stamp) {
        const auto settings = programSettings();
        s.values.clear();
        for (const QString &k : settings->allKeys())
            s.values.insert(k, settings->value(k));
        s.stamp = stamp;
        s.read = true;
    }
    return s.values.value(key, defaultValue);
}

void TkavroConfig::setValue(const QString &key, const QVariant &value)
{
    TSnapshot &snap = snapshot();
    // The snapshot lock is held during the write too, so a value call from another thread of this
    // process cannot reread the file while it is being written.
    QMutexLocker locked(&snap.lock);
    auto s = programSettings();
    s->setValue(key, value);
    s->sync();
    // Marking the snapshot unread forces the next value call to reread even when the new stamp
    // equals the old one, for example a write of the same size within the file system's time
    // resolution.
    snap.read = false;
}

QString TkavroConfig::filePath()
{
    return programSettings()->fileName();
}

QString TkavroConfig::webApiBaseUrl()
{
    QString url = value(QLatin1String(kWebApiBaseUrlKey), QLatin1String(kWebApiBaseUrlDefault))
                      .toString()
                      .trimmed();
    // Every trailing slash is removed, so a value ending in two slashes loses both.
    while (url.endsWith(QLatin1Char('/')))
        url.chop(1);
    return url;
}

QString TkavroConfig::webApiCaFile()
{
    return value(QLatin1String(kWebApiCaFileKey), QString()).toString().trimmed();
}

quint16 TkavroConfig::scrambleMultiplier()
{
    return readWord(kScrambleMultiplierKey, kScrambleMultiplierDefault);
}

quint16 TkavroConfig::scrambleAddend()
{
    return readWord(kScrambleAddendKey, kScrambleAddendDefault);
}

quint16 TkavroConfig::scrambleKey(ScrambleField field)
{
    const FieldKey k = fieldKey(field);
    return readWord(k.key, k.def);
}

QString TkavroConfig::relayHashMarker()
{
    const QString m =
        value(QLatin1String(kRelayHashMarkerKey), QLatin1String(kRelayHashMarkerDefault))
            .toString();
    // Only a single ASCII character is accepted; an empty, longer or non-ASCII value gives the
    // default marker.
    return m.size() == 1 && m.at(0).unicode() < 128 ? m : QLatin1String(kRelayHashMarkerDefault);
}

QString TkavroConfig::deviceCaIssuer()
{
    return value(QLatin1String(kDeviceCaIssuerKey), QLatin1String(kDeviceCaIssuerDefault))
        .toString();
}

QString TkavroConfig::relayCertPin()
{
    return value(QLatin1String(kRelayCertPinKey), QLatin1String(kRelayCertPinDefault)).toString();
}

QString TkavroConfig::discoveryAddress()
{
    const QString a =
        value(QLatin1String(kDiscoveryAddressKey), QLatin1String(kDiscoveryAddressDefault))
            .toString()
            .trimmed();
    // An empty or whitespace-only value gives the default address.
    return a.isEmpty() ? QLatin1String(kDiscoveryAddressDefault) : a;
}

quint16 TkavroConfig::discoveryPort()
{
    const quint16 p = readWord(kDiscoveryPortKey, kDiscoveryPortDefault);
    // Port 0 and unreadable values both end at the default port.
    return p == 0 ? kDiscoveryPortDefault : p;
}

quint16 TkavroConfig::discoveryTargetPort()
{
    // The target port falls back to the same default as the discovery port.
    const quint16 p = readWord(kDiscoveryTargetPortKey, kDiscoveryPortDefault);
    return p == 0 ? kDiscoveryPortDefault : p;
}

bool TkavroConfig::desktopNotifications()
{
    return value(QLatin1String(kDesktopNotificationsKey), true).toBool();
}

bool TkavroConfig::keepInTray()
{
    return value(QLatin1String(kKeepInTrayKey), false).toBool();
}
