#pragma once

#include <QString>

// What the account panel of the settings holds, checked before any of it is
// taken into an account: hosts with their ports, credentials and the relay
// choice. Pure functions; the texts are English keys for translate.
namespace kavro {

inline constexpr qint32 kDefaultDevicePort = 2199;
inline constexpr qsizetype kMinPasswordLength = 6;
// Longest password, user name, shared key, account name and host taken; a
// longer text is refused whole rather than cut.
inline constexpr qsizetype kMaxAccountFieldLength = 256;

// The text of a host edit: trimmed, then "host" or "host:port".
struct THostInput
{
    bool ok = false;
    QString host;
    qint32 port = kDefaultDevicePort;
    QString error; // English key when not ok
};
THostInput parseHostInput(const QString &text);
// How a host is shown in its edit: alone with the default port, else "host:port".
QString formatHostInput(const QString &host, qint32 port);

struct TAccountInput
{
    QString name;
    QString user;
    QString password;
    QString sharedKey;
    QString localHost;  // as typed, port included
    QString remoteHost; // as typed, port included
    bool useRLX = false;
};

struct TAccountValues
{
    QString name;
    QString user;
    QString password;
    QString sharedKey;
    QString localHost;
    qint32 localPort = kDefaultDevicePort;
    QString remoteHost;
    qint32 remotePort = kDefaultDevicePort;
    bool useRLX = false;
};

// The first problem found, or the values to store.
struct TAccountCheck
{
    bool ok = false;
    QString field; // English key of the field at fault; empty for a general problem
    QString error; // English key
    TAccountValues values;
};
TAccountCheck validateAccountInput(const TAccountInput &in);

} // namespace kavro
