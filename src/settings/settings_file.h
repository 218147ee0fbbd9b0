#pragma once

#include "settings.h"

#include <QByteArray>
#include <QString>

#include <memory>
#include <vector>

// The global preferences and the account list stored in "settings.xcf".
struct TkavroSettingsData
{
    QString DeviceName;
    bool DeviceNameChanged = false;
    qint32 introdone = 0;
    qint32 WinState = 0;
    qint32 WinLeft = -1;
    qint32 WinTop = -1;
    qint32 WinWidth = 400;
    qint32 WinHeight = 650;
    QString SetupPIN; // hashed form; see kavro::hashPIN
    bool PINreqScene = false;
    bool PINreqScheduler = false;
    bool PINreqAlert = false;
    bool PINreqSimu = false;
    bool PINreqStyle = false;
    bool PINreqFirmwareUpdate = false;
    bool PINreqSEM = false;
    bool FSButtons = true;
    bool autosnap = false;
    bool autohide = false;
    double GSF = 1.0;
    QString language; // the code read from or written to the file
    qint32 accountnr = 0;
    std::vector<std::unique_ptr<TkavroSettings>> accounts;

    void setWindowDefaults();
};

struct TkavroSettingsLoadResult
{
    bool complete = true;   // the whole file was read
    QString error;          // why reading stopped ("Wrong file format", ...)
    bool needsSave = false; // something was upgraded (a PIN stored in the clear)
    QString backupPath;     // where a damaged file was kept aside
};

// Reading and writing "settings.xcf": one zlib stream of length-prefixed
// UTF-16 items, global part "kavroSettingsV1l" and one record per account.
class TkavroSettingsFile
{
public:
    static constexpr const char *kFileName = "settings.xcf";
    static constexpr const char *kVersionTag = "kavroSettingsV1l";
    static constexpr qsizetype kMaxInflatedSize = 16 * 1024 * 1024;

    // Items of the file (the inflated stream) into data. Clears the account
    // list and DeviceNameChanged first; whatever was read before an error stays.
    static TkavroSettingsLoadResult readItems(const QByteArray &items, TkavroSettingsData &data);
    static QByteArray writeItems(const TkavroSettingsData &data);

    // The whole file: inflates, reads, then makes the result usable (one
    // "New account" when none was read, accountnr in range, a client id).
    // A file that exists but cannot be read whole is copied aside first
    // ("settings.xcf.broken-<date>-<time>"), unless a copy with the same
    // bytes is already there; backupPath names the copy either way.
    static TkavroSettingsLoadResult load(const QString &path, TkavroSettingsData &data);
    static TkavroSettingsLoadResult loadBytes(const QByteArray &fileBytes,
                                              TkavroSettingsData &data);
    // Atomic write, owner-only permissions. False and an error text on failure.
    static bool save(const QString &path, const TkavroSettingsData &data, QString *error = nullptr);

private:
    // One "New account" when none was read, accountnr in range, client ids.
    static void finish(TkavroSettingsData &data);
};
