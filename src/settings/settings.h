#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

#include <memory>
#include <optional>

class TStreamItemReader;
class TRelaySession;

// One profile offered by a device.
struct TkavroProfileItem
{
    qint32 Id = 0;
    QString Name;
};

// One account: how to reach a device, its credentials, what the client
// learned from the device and the web API, and per-account display choices.
class TkavroSettings
{
public:
    TkavroSettings();

    QString LocalHost;
    QString RemoteHost;
    qint32 LocalPort = 2199;
    qint32 RemotePort = 2199;
    QString Username;
    QString Password;
    QString SharedKey;
    QString Accountname;
    QString SN;
    QString MD5;
    qint32 Profile = 0;
    QList<TkavroProfileItem> profiles;
    qint64 AlertSinceWhen = 0;
    bool useRLX = false;
    qint64 hashValidto = 0;  // not saved
    bool nextNewHash = true; // not saved
    qint64 cliID = 0;
    QString RLXHashID; // not saved
    qint32 RLXdevID = 0;
    qint32 RLXHashVN = 0;
    QString RLXhost;
    qint32 RLXport = 0;
    // The relay token shared with the connections that use it; made by the
    // connection layer on first use (not saved).
    std::shared_ptr<TRelaySession> relaySession;
    QString appcert;
    qint32 manMVC = -1; // not saved
    qint32 MVC = -1;    // not saved
    QString AppToken;
    qint32 returnToPage = 0;
    qint32 returnToPageTime = 60;
    qint32 designType = 1;
    qint32 designColorScheme = 1;
    bool autoDarkMode = false;
    bool mainConfigScenesEnabled = true;
    bool mainConfigSchedulerEnabled = true;
    bool mainConfigAlertsEnabled = true;
    bool mainConfigSimulationEnabled = true;
    bool deviceHasSEMSetup = false;
    bool mainConfigSEMEnabled = true;
    qint32 preferedDesign = -2;
    qint32 allowFullColorIcons = 0;
    qint32 forceDesign = 0;

    // "host" or "host:port". False (nothing changed) when the port is no number.
    bool setLocal(const QString &host);
    bool setRemote(const QString &host);
    static std::optional<QPair<QString, qint32>> splitHostPort(const QString &text);

    // The account record of the settings file (tag "xsv16").
    void SaveToStream(QByteArray &out) const;
    // Reads one record; false on an unknown tag or a damaged item. Items read
    // before the error stay set.
    bool LoadFromStream(TStreamItemReader &in);

    static constexpr int kRecordVersion = 16;
};
