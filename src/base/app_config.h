#pragma once

#include <QString>
#include <QVariant>

// Values that act as keys, hosts or pins and that the program leaves to the
// installer. Each has a built-in default and can be set in the program's
// QSettings file ($XDG_CONFIG_HOME/kavro/kavro.conf), which also holds the
// client's device id.
class TkavroConfig
{
public:
    // Scrambled fields of an account record, each with a key of its own.
    enum class ScrambleField
    {
        Username,
        Password,
        SharedKey,
        SN,
        LocalHost,
        AppToken
    };

    static QString webApiBaseUrl();
    // A PEM file of authorities trusted for the web API besides the system's;
    // empty for none.
    static QString webApiCaFile();
    static quint16 scrambleMultiplier();
    static quint16 scrambleAddend();
    static quint16 scrambleKey(ScrambleField field);
    static QString relayHashMarker();
    static QString deviceCaIssuer();
    static QString relayCertPin();
    // Where the device search sends its broadcast, the UDP port it binds and
    // the port it sends to (tests point them at loopback).
    static QString discoveryAddress();
    static quint16 discoveryPort();
    static quint16 discoveryTargetPort();

    // Alerts reach the desktop's notifications while the window is not
    // active.
    static bool desktopNotifications();
    // Closing the window leaves the client running in the desktop's tray
    // (where there is one); off by default.
    static bool keepInTray();

    // Generic access to the same file.
    static QVariant value(const QString &key, const QVariant &defaultValue);
    static void setValue(const QString &key, const QVariant &value);
    static QString filePath();

    // Keys and defaults, for the README and for tests.
    static constexpr const char *kWebApiBaseUrlKey = "webapi/baseUrl";
    static constexpr const char *kWebApiBaseUrlDefault = "https://api.kavro.net";
    static constexpr const char *kWebApiCaFileKey = "webapi/caFile";
    static constexpr const char *kScrambleMultiplierKey = "scramble/multiplier";
    static constexpr quint16 kScrambleMultiplierDefault = 46349;
    static constexpr const char *kScrambleAddendKey = "scramble/addend";
    static constexpr quint16 kScrambleAddendDefault = 27961;
    static constexpr const char *kRelayHashMarkerKey = "relay/hashMarker";
    static constexpr const char *kRelayHashMarkerDefault = "K";
    static constexpr const char *kDeviceCaIssuerKey = "device/caIssuer";
    static constexpr const char *kDeviceCaIssuerDefault = "/C=NL/O=kavro/CN=kavro Device CA";
    static constexpr const char *kRelayCertPinKey = "relay/certPin";
    static constexpr const char *kRelayCertPinDefault =
        "3E:91:0C:5A:7B:22:D4:8F:61:A0:9C:E7:45:1B:F3:28:"
        "96:DD:0E:73:C1:5F:8A:B4:27:E9:60:3D:12:AF:C8:54";
    static constexpr const char *kDiscoveryAddressKey = "discovery/broadcastAddress";
    static constexpr const char *kDiscoveryAddressDefault = "255.255.255.255";
    static constexpr const char *kDiscoveryPortKey = "discovery/port";
    static constexpr quint16 kDiscoveryPortDefault = 2198;
    static constexpr const char *kDiscoveryTargetPortKey = "discovery/targetPort";
    static constexpr const char *kDesktopNotificationsKey = "alerts/desktopNotifications";
    static constexpr const char *kKeepInTrayKey = "window/keepInTray";
};
