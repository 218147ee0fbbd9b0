/*
 * Saves and loads the app's settings as one record of stream strings that starts with a version
 * tag. SaveToStream writes every field of the current version in a fixed order, and LoadFromStream
 * reads them in the same order. Items added in later versions are read only when the record's
 * version includes them, so older records load with defaults for the rest. Some fields pass
 * through scrambleField on save and unscrambleField on load. setLocal and setRemote parse
 * "host:port" text.
 */
#include "settings.h"

#include "scramble.h"
#include "stream_items.h"
#include "text_util.h"

using Field = TkavroConfig::ScrambleField;

namespace {
// Flags are stored as the strings "1" and "0".
QString flag(bool on)
{
    return on ? QStringLiteral("1") : QStringLiteral("0");
}
} // namespace

TkavroSettings::TkavroSettings() = default;

// For example, "box:8080" gives ("box", 8080) and "box" gives ("box", 2199). ":80" has its colon
// at 0, so the whole text becomes the host with 2199. "box:x" gives nullopt. The port range is not
// checked.
std::optional<QPair<QString, qint32>> TkavroSettings::splitHostPort(const QString &text)
{
    const qsizetype colon = text.indexOf(QLatin1Char(':'));
    if (colon < 1)
        return QPair<QString, qint32>{text, 2199};
    bool ok = false;
    const int port = text.mid(colon + 1).trimmed().toInt(&ok, 10);
    if (!ok)
        return std::nullopt;
    return QPair<QString, qint32>{text.left(colon), port};
}

// On a parse failure the stored host and port are left unchanged.
bool TkavroSettings::setLocal(const QString &host)
{
    const auto hp = splitHostPort(host);
    if (!hp)
        return false;
    LocalHost = hp->first;
    LocalPort = hp->second;
    return true;
}

bool TkavroSettings::setRemote(const QString &host)
{
    const auto hp = splitHostPort(host);
    if (!hp)
        return false;
    RemoteHost = hp->first;
    RemotePort = hp->second;
    return true;
}

void TkavroSettings::SaveToStream(QByteArray &out) const
{
    auto put = [&out](const QString &s) { kavro::writeStreamString(s, out); };
    auto num = [&put](qint64 v) { put(QString::number(v)); };
    put(QStringLiteral("xsv%1").arg(kRecordVersion));
    put(Accountname);
    // The write order must match the read order in LoadFromStream item for item.
    put(kavro::scrambleField(Username, Field::Username));
    put(kavro::scrambleField(Password, Field::Password));
    put(kavro::scrambleField(SharedKey, Field::SharedKey));
    put(kavro::scrambleField(SN, Field::SN));
    put(kavro::scrambleField(LocalHost, Field::LocalHost));
    put(kavro::scrambleField(AppToken, Field::AppToken));
    num(LocalPort);
    put(RemoteHost);
    num(RemotePort);
    num(returnToPage);
    num(returnToPageTime);
    put(MD5);
    num(Profile);
    put(flag(mainConfigSEMEnabled));
    put(flag(mainConfigScenesEnabled));
    put(flag(mainConfigSchedulerEnabled));
    put(flag(mainConfigAlertsEnabled));
    put(flag(mainConfigSimulationEnabled));
    put(flag(deviceHasSEMSetup));
    num(preferedDesign);
    num(allowFullColorIcons);
    num(forceDesign);
    // Four "0" placeholders; LoadFromStream reads and discards four strings for version 3 and up.
    for (int i = 0; i < 4; ++i)
        put(QStringLiteral("0"));
    num(AlertSinceWhen);
    num(cliID);
    put(flag(useRLX));
    put(appcert);
    num(designType);
    num(designColorScheme);
    put(flag(autoDarkMode));
    // A profile count, then an Id and Name pair for each profile.
    num(profiles.size());
    for (const TkavroProfileItem &p : profiles) {
        num(p.Id);
        put(p.Name);
    }
}

bool TkavroSettings::LoadFromStream(TStreamItemReader &in)
{
    const QString tag = in.readString();
    if (!in.ok())
        return false;
    bool numeric = false;
    const int v = tag.startsWith(QLatin1String("xsv")) ? tag.mid(3).toInt(&numeric) : 0;
    // Accepts only an exact, canonical number from 1 up to the current version. For example,
    // "xsv07" fails because "07" differs from "7", and "xsv0" fails as below 1.
    if (!numeric || v < 1 || v > kRecordVersion || tag.mid(3) != QString::number(v)) {
        in.fail(QStringLiteral("Error in settings file"));
        return false;
    }
    // Items of later versions are absent and keep their defaults; records
    // older than 10 predate the design choice.
    if (v < 10) {
        designType = 0;
        designColorScheme = 0;
    }
    // From version 7 on, these fields are unscrambled; older records hold them as written. SN and
    // AppToken exist only from versions 11 and 14, and are always unscrambled.
    auto secret = [&in, v](Field field) {
        const QString s = in.readString();
        return v >= 7 ? kavro::unscrambleField(s, field) : s;
    };
    // notZero treats any text other than "0" as true, the empty string included, while isOne
    // accepts only "1".
    auto notZero = [](const QString &s) { return s != QLatin1String("0"); };
    auto isOne = [](const QString &s) { return s == QLatin1String("1"); };

    Accountname = in.readString();
    Username = secret(Field::Username);
    Password = secret(Field::Password);
    SharedKey = secret(Field::SharedKey);
    if (v >= 11)
        SN = kavro::unscrambleField(in.readString(), Field::SN);
    LocalHost = secret(Field::LocalHost);
    if (v >= 14)
        AppToken = kavro::unscrambleField(in.readString(), Field::AppToken);
    LocalPort = in.readInt32();
    RemoteHost = in.readString();
    RemotePort = in.readInt32();
    if (v >= 4)
        returnToPage = in.readInt32();
    if (v >= 8)
        returnToPageTime = in.readInt32();
    MD5 = in.readString();
    Profile = in.readInt32();
    if (v >= 13)
        mainConfigSEMEnabled = notZero(in.readString());
    if (v >= 16) {
        mainConfigScenesEnabled = notZero(in.readString());
        mainConfigSchedulerEnabled = notZero(in.readString());
        mainConfigAlertsEnabled = notZero(in.readString());
        mainConfigSimulationEnabled = notZero(in.readString());
    }
    if (v >= 12) {
        deviceHasSEMSetup = notZero(in.readString());
        preferedDesign = in.readInt32();
    }
    if (v >= 15) {
        allowFullColorIcons = in.readInt32();
        forceDesign = in.readInt32();
    }
    if (v >= 3)
        for (int i = 0; i < 4; ++i)
            in.readString();
    // Unix seconds, read as 64 bits so that dates after 2038 load.
    if (v >= 2)
        AlertSinceWhen = in.readInt64();
    if (v >= 5)
        cliID = in.readInt64();
    if (v >= 6)
        useRLX = isOne(in.readString());
    if (v >= 9)
        appcert = in.readString();
    if (v >= 10) {
        designType = in.readInt32();
        designColorScheme = in.readInt32();
        autoDarkMode = isOne(in.readString());
    }
    const qint32 count = in.readInt32();
    // A negative count fails the stream, and then no profiles are read.
    if (count < 0)
        in.fail(QStringLiteral("Error in settings file"));
    // Profiles are cleared even if reading fails. The loop stops at the first failure, and a
    // profile read while failing is not added.
    profiles.clear();
    for (qint32 i = 0; i < count && in.ok(); ++i) {
        TkavroProfileItem p;
        p.Id = in.readInt32();
        p.Name = in.readString();
        if (in.ok())
            profiles.append(p);
    }
    // Fields assigned before a failure keep their new values even when this returns false.
    return in.ok();
}
