/*
 * Turns the settings file into TkavroSettingsData and back. Loading inflates the zlib bytes, reads
 * the version tag, then reads the global items in the order itemsForTag gives for that tag, then
 * the selected account index, an account count and one record per account through
 * TkavroSettings::LoadFromStream. Writing always emits the newest tag and every global item in the
 * newest order, so an older file is upgraded by its next save. Both load and loadBytes end in
 * finish, so the caller gets at least one account, an in-range accountnr and nonzero client ids. A
 * file that exists but cannot be read whole is copied aside before a later save can replace it.
 */
#include "settings_file.h"

#include "log.h"
#include "scramble.h"
#include "stream_items.h"
#include "text_util.h"
#include "zlib_stream.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>

namespace {

// Global items in file order, per version tag.
enum class Item
{
    // The enumerator order is not the file order; itemsForTag gives the order for each tag, and
    // Window stands for five numbers.
    DeviceName,
    DeviceNameChanged,
    Introdone,
    Window,
    SetupPIN,
    PINreqScene,
    PINreqScheduler,
    PINreqAlert,
    PINreqSimu,
    PINreqStyle,
    PINreqFirmwareUpdate,
    PINreqSEM,
    FSButtons,
    Autosnap,
    Autohide,
    GSF,
    Language,
};

// Maps a version tag to the global items that follow it, in read order, or nullopt for an unknown
// tag; for example V1g reads Window, the four pins3 items and the five tail items, ten entries in
// all.
std::optional<std::vector<Item>> itemsForTag(const QString &tag)
{
    using enum Item;
    const std::vector<Item> pins3 = {SetupPIN, PINreqScene, PINreqScheduler, PINreqAlert};
    // Concatenates the parts in the order given, so the list order is the file order.
    auto join = [](std::initializer_list<std::vector<Item>> parts) {
        std::vector<Item> all;
        for (const auto &p : parts)
            all.insert(all.end(), p.begin(), p.end());
        return all;
    };
    const std::vector<Item> tail = {FSButtons, Autosnap, Autohide, GSF, Language};
    // V1 has no global items, so readItems falls back to setWindowDefaults for the window.
    if (tag == QLatin1String("kavroSettingsV1"))
        return std::vector<Item>{};
    if (tag == QLatin1String("kavroSettingsV1b"))
        return std::vector<Item>{Window};
    if (tag == QLatin1String("kavroSettingsV1c"))
        return std::vector<Item>{Window, Autosnap, Autohide};
    if (tag == QLatin1String("kavroSettingsV1d"))
        return std::vector<Item>{Window, Autosnap, Autohide, GSF};
    if (tag == QLatin1String("kavroSettingsV1e"))
        return std::vector<Item>{Window, Autosnap, Autohide, GSF, Language};
    if (tag == QLatin1String("kavroSettingsV1f"))
        return join({{Window}, tail});
    if (tag == QLatin1String("kavroSettingsV1g"))
        return join({{Window}, pins3, tail});
    if (tag == QLatin1String("kavroSettingsV1h"))
        return join({{Window}, pins3, {PINreqSimu}, tail});
    if (tag == QLatin1String("kavroSettingsV1i"))
        return join({{Introdone, Window}, pins3, {PINreqSimu}, tail});
    if (tag == QLatin1String("kavroSettingsV1j"))
        return join({{Introdone, Window}, pins3, {PINreqSimu, PINreqStyle}, tail});
    if (tag == QLatin1String("kavroSettingsV1k"))
        return join({{Introdone, Window},
                     pins3,
                     {PINreqSimu, PINreqStyle, PINreqFirmwareUpdate, PINreqSEM},
                     tail});
    // Only the current tag carries DeviceName and DeviceNameChanged; this list must match the
    // order writeItems writes.
    if (tag == QLatin1String(TkavroSettingsFile::kVersionTag))
        return join({{DeviceName, DeviceNameChanged, Introdone, Window},
                     pins3,
                     {PINreqSimu, PINreqStyle, PINreqFirmwareUpdate, PINreqSEM},
                     tail});
    return std::nullopt;
}

// Booleans are stored as the text "1" or "0"; readItems takes any text other than "0" as true,
// except DeviceNameChanged, which needs exactly "1".
QString flag(bool on)
{
    return on ? QStringLiteral("1") : QStringLiteral("0");
}

// An earlier copy of a damaged file ("<name>.broken-<date>-<time>") holding
// exactly these bytes; empty when there is none.
QString keptCopyOf(const QString &path, const QByteArray &bytes)
{
    const QFileInfo file(path);
    const QFileInfoList copies = file.dir().entryInfoList(
        {file.fileName() + QStringLiteral(".broken-*")}, QDir::Files | QDir::Hidden, QDir::Name);
    for (const QFileInfo &copy : copies) {
        // The size is compared first so that only copies of equal size are read in full.
        if (copy.size() != bytes.size())
            continue;
        QFile f(copy.filePath());
        // A copy that cannot be opened is skipped, not treated as a match.
        if (f.open(QIODevice::ReadOnly) && f.readAll() == bytes)
            return copy.filePath();
    }
    return {};
}

// Copies a damaged file aside, owner-only; the path of the copy, or empty.
QString keepCopy(const QString &path)
{
    // The name has one-second precision; the plain name is tried first, then "-1" up to "-99", and
    // after 100 taken names the result is empty.
    const QString stem = path + QStringLiteral(".broken-") +
                         QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-HHmmss"));
    // Another damaged file kept in the same second gets a number.
    for (int n = 0; n < 100; ++n) {
        const QString backup = n == 0 ? stem : stem + QStringLiteral("-%1").arg(n);
        if (QFileInfo::exists(backup))
            continue;
        // A failed copy gives up at once instead of trying the next name.
        if (!QFile::copy(path, backup))
            return {};
        // The copy holds the same account data as the settings file, passwords included, so it is
        // limited to the owner.
        QFile::setPermissions(backup, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
        return backup;
    }
    return {};
}

} // namespace

// The same values as the field initializers; used when a file has no Window item and when finish
// creates the first account.
void TkavroSettingsData::setWindowDefaults()
{
    WinState = 0;
    WinLeft = -1;
    WinTop = -1;
    WinWidth = 400;
    WinHeight = 650;
}

TkavroSettingsLoadResult TkavroSettingsFile::readItems(const QByteArray &items,
                                                       TkavroSettingsData &data)
{
    TkavroSettingsLoadResult result;
    // The account list is cleared so that a failed read never leaves accounts from an earlier
    // load; these three flags are reset because older tags do not carry them, while other globals
    // keep their prior values when their item is absent.
    data.accounts.clear();
    data.DeviceNameChanged = false;
    data.PINreqFirmwareUpdate = false;
    data.PINreqSEM = false;

    TStreamItemReader in(items);
    const QString tag = in.readString();
    // The tag is looked up only if it was read, so a stream cut short reports the reader's error
    // instead of "Wrong file format".
    const auto layout = in.ok() ? itemsForTag(tag) : std::nullopt;
    if (!layout) {
        result.complete = false;
        result.error = in.ok() ? QStringLiteral("Wrong file format") : in.errorText();
        return result;
    }
    auto notZero = [](const QString &s) { return s != QLatin1String("0"); };
    if (std::find(layout->begin(), layout->end(), Item::Window) == layout->end())
        data.setWindowDefaults();

    // There is no check inside the loop: once the reader fails, later reads give empty text or 0,
    // and the error is reported after the accounts.
    for (Item item : *layout) {
        switch (item) {
        case Item::DeviceName:
            data.DeviceName = in.readString();
            break;
        case Item::DeviceNameChanged:
            // Exactly "1" counts as set here, unlike the notZero flags below.
            data.DeviceNameChanged = in.readString() == QLatin1String("1");
            break;
        case Item::Introdone:
            data.introdone = in.readInt32();
            break;
        case Item::Window:
            // The window is five numbers in this fixed order, the same order writeItems uses.
            data.WinState = in.readInt32();
            data.WinLeft = in.readInt32();
            data.WinTop = in.readInt32();
            data.WinWidth = in.readInt32();
            data.WinHeight = in.readInt32();
            break;
        case Item::SetupPIN: {
            // A PIN kept in plain text is hashed now, and needsSave asks the caller to write the
            // file so the plain form is replaced; an empty PIN stays empty.
            const QString pin = in.readString();
            if (!pin.isEmpty() && !kavro::isHashedPIN(pin)) {
                data.SetupPIN = kavro::hashPIN(pin);
                result.needsSave = true;
            } else {
                data.SetupPIN = pin;
            }
            break;
        }
        case Item::PINreqScene:
            data.PINreqScene = notZero(in.readString());
            break;
        case Item::PINreqScheduler:
            data.PINreqScheduler = notZero(in.readString());
            break;
        case Item::PINreqAlert:
            data.PINreqAlert = notZero(in.readString());
            break;
        case Item::PINreqSimu:
            data.PINreqSimu = notZero(in.readString());
            break;
        case Item::PINreqStyle:
            data.PINreqStyle = notZero(in.readString());
            break;
        case Item::PINreqFirmwareUpdate:
            data.PINreqFirmwareUpdate = notZero(in.readString());
            break;
        case Item::PINreqSEM:
            data.PINreqSEM = notZero(in.readString());
            break;
        case Item::FSButtons:
            data.FSButtons = notZero(in.readString());
            break;
        case Item::Autosnap:
            data.autosnap = notZero(in.readString());
            break;
        case Item::Autohide:
            data.autohide = notZero(in.readString());
            break;
        case Item::GSF:
            // The current GSF is passed as the fallback for text that does not parse, so a bad
            // scale does not fail the reader.
            data.GSF = kavro::strToFloatDef(in.readString(), data.GSF);
            break;
        case Item::Language:
            data.language = in.readString();
            break;
        }
    }
    // After the globals come the selected account index and the account count; the loop stops
    // early at the first reader error.
    data.accountnr = in.readInt32();
    const qint32 count = in.readInt32();
    for (qint32 i = 0; i < count && in.ok(); ++i) {
        auto account = std::make_unique<TkavroSettings>();
        // A record that fails ends the list; accounts read before it are kept.
        if (!account->LoadFromStream(in))
            break;
        data.accounts.push_back(std::move(account));
    }
    // complete depends only on the reader's state, not on the value LoadFromStream returned.
    if (!in.ok()) {
        result.complete = false;
        result.error = in.errorText();
    }
    return result;
}

// Writes the newest tag, then every global item in the order itemsForTag gives for kVersionTag,
// with numbers as decimal text and flags as "1" or "0", then accountnr, the count and each account
// record; a change of order here must be matched there.
QByteArray TkavroSettingsFile::writeItems(const TkavroSettingsData &data)
{
    QByteArray out;
    auto put = [&out](const QString &s) { kavro::writeStreamString(s, out); };
    auto num = [&put](qint64 v) { put(QString::number(v)); };
    put(QLatin1String(kVersionTag));
    put(data.DeviceName);
    put(flag(data.DeviceNameChanged));
    num(data.introdone);
    num(data.WinState);
    num(data.WinLeft);
    num(data.WinTop);
    num(data.WinWidth);
    num(data.WinHeight);
    put(data.SetupPIN);
    put(flag(data.PINreqScene));
    put(flag(data.PINreqScheduler));
    put(flag(data.PINreqAlert));
    put(flag(data.PINreqSimu));
    put(flag(data.PINreqStyle));
    put(flag(data.PINreqFirmwareUpdate));
    put(flag(data.PINreqSEM));
    put(flag(data.FSButtons));
    put(flag(data.autosnap));
    put(flag(data.autohide));
    put(kavro::floatToStrPoint(data.GSF));
    put(data.language);
    num(data.accountnr);
    // The count comes before the records so readItems knows how many records to read.
    num(qint64(data.accounts.size()));
    for (const auto &account : data.accounts)
        account->SaveToStream(out);
    return out;
}

TkavroSettingsLoadResult TkavroSettingsFile::loadBytes(const QByteArray &fileBytes,
                                                       TkavroSettingsData &data)
{
    TkavroSettingsLoadResult result;
    QString error;
    // Inflation is given kMaxInflatedSize as its limit; when it gives nothing, its error text
    // becomes the result's error.
    const auto items = kavro::zlibInflate(fileBytes, kMaxInflatedSize, &error);
    if (items) {
        result = readItems(*items, data);
    } else {
        // The same reset readItems does, so the data is consistent when the stream could not be
        // inflated.
        data.accounts.clear();
        data.DeviceNameChanged = false;
        result.complete = false;
        result.error = error;
    }
    // finish runs on both paths, so data is usable even after a failed read.
    finish(data);
    return result;
}

void TkavroSettingsFile::finish(TkavroSettingsData &data)
{
    // For example, an empty or unreadable file gives one account named "New account", accountnr 0
    // and the window defaults.
    if (data.accounts.empty()) {
        auto account = std::make_unique<TkavroSettings>();
        account->Accountname = QStringLiteral("New account");
        data.accounts.push_back(std::move(account));
        data.accountnr = 0;
        data.setWindowDefaults();
    }
    // The list is never empty here, so the upper bound is at least 0 and clamp has a valid range;
    // with 3 accounts a stored 7 becomes 2 and -1 becomes 0.
    data.accountnr = std::clamp(data.accountnr, 0, qint32(data.accounts.size()) - 1);
    // Each account without a client id gets the current time in milliseconds since 1899.
    for (auto &account : data.accounts)
        if (account->cliID == 0)
            account->cliID = kavro::msecsSince1899(QDateTime::currentDateTime());
}

TkavroSettingsLoadResult TkavroSettingsFile::load(const QString &path, TkavroSettingsData &data)
{
    QFile file(path);
    // A missing file counts as a first start: a default result with no error, one new account, and
    // nothing is copied aside.
    if (!file.exists()) {
        data.accounts.clear();
        data.DeviceNameChanged = false;
        finish(data);
        return {};
    }
    QByteArray bytes;
    // If the file cannot be opened, bytes stays empty and is passed on as it is.
    if (file.open(QIODevice::ReadOnly))
        bytes = file.readAll();
    TkavroSettingsLoadResult result = loadBytes(bytes, data);
    if (!result.complete) {
        // Keep the damaged file so that no account is lost when the next
        // save replaces it; the same damage is kept once, not at every start.
        result.backupPath = keptCopyOf(path, bytes);
        // A new copy is made only when no earlier copy holds the same bytes, so the same damage is
        // not copied at each start.
        if (result.backupPath.isEmpty())
            result.backupPath = keepCopy(path);
        // When copying also failed, backupPath is empty and the log shows that.
        kavro::Log(QStringLiteral("Settings file could not be read whole (%1); kept as %2")
                       .arg(result.error, result.backupPath));
    }
    return result;
}

bool TkavroSettingsFile::save(const QString &path, const TkavroSettingsData &data, QString *error)
{
    // Compressed at the best level; an empty result is treated as a failure and nothing is
    // written.
    const QByteArray bytes = kavro::zlibCompress(writeItems(data), kavro::kZlibBestLevel);
    QString why;
    if (bytes.isEmpty() || !kavro::writeFileAtomically(path, bytes, &why)) {
        kavro::Log(QStringLiteral("Error writing settings to file: ") + why);
        // The caller's error text is set only when a pointer was given.
        if (error)
            *error = why;
        return false;
    }
    return true;
}
