#include "app_config.h"

#include <QSettings>

#include <memory>

namespace {
std::unique_ptr<QSettings> programSettings()
{
    return std::make_unique<QSettings>(QSettings::NativeFormat, QSettings::UserScope,
                                       QStringLiteral("kavro"), QStringLiteral("kavro"));
}

quint16 readWord(const char *key, quint16 def)
{
    bool ok = false;
    const uint v = TkavroConfig::value(QLatin1String(key), def).toUInt(&ok);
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
    return {"scramble/keyUsername", 0x3A51};
}
} // namespace

QVariant TkavroConfig::value(const QString &key, const QVariant &defaultValue)
{
    return programSettings()->value(key, defaultValue);
}

void TkavroConfig::setValue(const QString &key, const QVariant &value)
{
    auto s = programSettings();
    s->setValue(key, value);
    s->sync();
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
