#pragma once

#include <QJsonObject>
#include <QList>
#include <QString>

#include <optional>

// The audio players' status and commands, without widgets: reading the
// status documents the device publishes, the player state the controls show,
// what a button press sends, and the texts of the seek display.
namespace kavro::sonos {

// The start of every player command's group text.
inline constexpr char kCommandPrefix[] = "execcommandSONOS";
// The status groups a view asks for: the extended one until one arrived.
inline constexpr char kExtendedPrefix[] = "sonosext-";
inline constexpr char kBasicPrefix[] = "sonosbas-";
// A status arriving this soon after the user's last command leaves the
// controls as the user set them.
inline constexpr qint64 kManualHoldMs = 1000;
// The seek display's timer step while playing.
inline constexpr qint64 kSeekTickMs = 1000;

// One favourite or playlist of the extended status.
struct TFavItem
{
    int icon = 1; // 1 favourite, 2 playlist
    QString name;
    QString iid;
    QString com;
    bool operator==(const TFavItem &) const = default;
};

// One room of the extended status.
struct TRoomItem
{
    QString name;
    QString id;
    bool inGroup = false;
    bool muted = false;
    int volume = 0;
    bool first = false; // the player itself: listed first, cannot leave
    bool operator==(const TRoomItem &) const = default;
};

// A status document as read: each member present or not. Lists are set only
// when the extended part carries them; rows with unusable texts are dropped.
struct TStatusDoc
{
    bool extended = false;
    std::optional<QString> tx1, tx2, tx3, img, groupName, flags;
    std::optional<qint64> curpos, duration;
    std::optional<bool> online, muted;
    std::optional<int> volume;
    std::optional<QList<TFavItem>> favourites;
    std::optional<QList<TRoomItem>> rooms;
};

// The status value: Base64 (standard alphabet) of a JSON object. The decoded
// text (empty when the value is not valid Base64 or not UTF-8).
QString decodeStatusText(const QString &value);
// Reads a decoded status text; nullopt when it is not a JSON object. udn
// marks the room of the player itself (moved to the top of the rooms).
std::optional<TStatusDoc> readStatus(const QString &json, const QString &udn);
// A status text is the extended one when it holds "\"ext\":".
bool isExtendedText(const QString &json);

// "&quot;" shown as a double quote.
QString showText(const QString &s);
// The cell's title: the first non-empty of tx1, tx2, tx3.
QString cellTitle(const TStatusDoc &d);
// The full view's two lines: the first non-empty of tx1, tx3, tx2 and the
// next non-empty one after it in that order.
QPair<QString, QString> viewTitles(const TStatusDoc &d);

// Texts sent to the device travel in line-framed request bodies: texts with
// control characters (or empty ones) are refused.
bool isSafeCommandText(const QString &s);

// A command: the group text and the value.
struct TCommand
{
    QString group;
    QString value;
    bool operator==(const TCommand &) const = default;
};
// "execcommandSONOS" + id + "§" + word, with value ("x" when empty).
// nullopt when id or word are not safe command texts.
std::optional<TCommand> command(const QString &id, const QString &word,
                                const QString &value = QString());

// What the controls show, shared by the list row, the compact panel and the
// full view.
struct TPlayerState
{
    QString s7 = QStringLiteral("-------");
    bool playing = false;
    bool canPrev = false;
    bool canNext = false;
    bool canSeek = false;
    int shuffle = -1; // -1 not available, 0 off, 1 on
    int repeati = -1; // -1 not available, 0 off, 1 all, 2 one
    bool muted = false;
    int volume = 0;
    bool online = true;
    qint64 seekCurPos = 0;
    qint64 seekMaxPos = 0;
    QString groupName;
    // The monotonic time of the user's last command (kavro::kNeverMs-like).
    qint64 lastManualSend = -(qint64(1) << 60);

    // Applies a flag string; shorter than seven characters changes nothing.
    bool applyFlags(const QString &flags);

    // What applying a status did: false in applied when the user's last
    // command was too recent (only the titles were taken) or when a member
    // the status must carry was missing (the members before it stay).
    struct TApplied
    {
        bool applied = false;
        bool complete = false;
    };
    // Step 6 of taking a status (titles and art are the caller's): position,
    // flags, online, mute, volume and group name, unless the user's last
    // command is younger than kManualHoldMs at nowMs.
    TApplied apply(const TStatusDoc &d, qint64 nowMs);

    // The button presses: what to send (nullopt: nothing), with the state
    // changed as the press shows it. nowMs is noted as the last command.
    std::optional<TCommand> pressPlay(const QString &udn, qint64 nowMs);
    std::optional<TCommand> pressPrev(const QString &udn, qint64 nowMs);
    std::optional<TCommand> pressNext(const QString &udn, qint64 nowMs);
    std::optional<TCommand> pressMute(const QString &udn, qint64 nowMs);
    std::optional<TCommand> pressShuffle(const QString &udn, qint64 nowMs);
    std::optional<TCommand> pressRepeat(const QString &udn, qint64 nowMs);
    std::optional<TCommand> setVolume(const QString &udn, double value, qint64 nowMs);
    // A click at x on a seek bar width pixels wide (clamped to the bar):
    // nothing unless the duration exceeds 99 ms and seeking is possible.
    std::optional<TCommand> seekAt(const QString &udn, double x, double width, qint64 nowMs);
    // The seek timer: one step forward while playing, capped at the duration.
    void seekTick();
};

// Elapsed "m:ss" or "h:mm:ss"; remaining "- m:ss" or "- h:mm:ss".
QString elapsedText(qint64 ms);
QString remainingText(qint64 ms);
// The filled part of the seek bar, 0–1 (0 for a duration of 0).
double seekFraction(qint64 pos, qint64 duration);

// The per-room commands carry the room's device id in place of the player.
std::optional<TCommand> roomMute(const QString &deviceId, bool mute);
std::optional<TCommand> roomVolume(const QString &deviceId, int volume);
std::optional<TCommand> roomJoin(const QString &udn, const QString &deviceId, bool join);
std::optional<TCommand> favouriteCommand(const QString &udn, const TFavItem &item);

} // namespace kavro::sonos
