/*
 * Simulates four audio players whose state lives in m_players and changes only when asked.
 * statusFor and command both first call advance, which moves the play position forward by the time
 * since the player was last looked at. statusFor then renders the player with document, while
 * command changes the player and names the status group to push. Play time never runs on its own,
 * so a status read after a long pause catches up in one step, across as many tracks as that time
 * covers. The output is the Base64 of compact JSON.
 */
#include "demo_players.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <algorithm>

namespace {
// Separates the player id from the command word in a command group.
const QChar kSection(0x00A7);
const QLatin1String kCommand("execcommandSONOS");
} // namespace

TDemoPlayers::TDemoPlayers()
{
    // Every player shares this track list; the last track is 3723000 ms, that is 1 h 2 min 3 s.
    m_tracks = {
        {QStringLiteral("Morning Light"), QStringLiteral("The Quiet Rooms"),
         QStringLiteral("Open Windows"), 214000},
        {QStringLiteral("Kitchen Radio"), QStringLiteral("Hannah Vale"),
         QStringLiteral("Small Hours"), 187000},
        {QStringLiteral("Slow River"), QStringLiteral("Northern Lines"),
         QStringLiteral("Atlas"), 263000},
        {QStringLiteral("Evening Walk"), QStringLiteral("The Quiet Rooms"),
         QStringLiteral("Open Windows"), 3723000},
    };
    const QStringList udns = {QStringLiteral("DEMO-PLAYER-LIVINGROOM"),
                              QStringLiteral("DEMO-PLAYER-HOUSE"),
                              QStringLiteral("DEMO-PLAYER-KITCHEN"),
                              QStringLiteral("DEMO-PLAYER-BEDROOM")};
    const QStringList rooms = {QStringLiteral("Living room"), QStringLiteral("House"),
                               QStringLiteral("Kitchen"), QStringLiteral("Bedroom")};
    // Player i starts on track i modulo the track count, at 61 s, 78 s, 95 s or 112 s, with volume
    // 20 to 50. Only the first two play and only the kitchen is grouped. since stays 0, so the
    // first advance only stamps the time.
    for (int i = 0; i < udns.size(); ++i) {
        Player p;
        p.udn = udns.at(i);
        p.room = rooms.at(i);
        p.track = i % m_tracks.size();
        p.positionMs = 61000 + 17000 * i;
        p.playing = i < 2;
        p.volume = 20 + 10 * i;
        p.inGroup = i == 2;
        m_players.append(p);
    }
}

const TDemoPlayers::Player *TDemoPlayers::player(const QString &udn) const
{
    for (const Player &p : m_players) {
        if (p.udn == udn)
            return &p;
    }
    return nullptr;
}

void TDemoPlayers::advance(Player &p, qint64 nowMs)
{
    // The position moves only for a playing player that was already stamped with an earlier time.
    // For example, track 0 (214000 ms) at 61000, stamped at 1000 and read at 200000, reaches
    // 260000, wraps to 46000 and moves on to track 1.
    if (p.playing && p.since != 0 && nowMs > p.since) {
        p.positionMs += nowMs - p.since;
        const qint64 length = m_tracks.at(p.track).durationMs;
        while (p.positionMs >= length) {
            p.positionMs -= length;
            // Repeat one restarts the same track instead of moving on.
            if (p.repeat != 2)
                p.track = (p.track + 1) % m_tracks.size();
        }
    }
    // Stamped even when nothing moved, so a paused player, or a clock that went back, counts from
    // now on the next call.
    p.since = nowMs;
}

QString TDemoPlayers::document(const Player &p, bool extended, qint64)
{
    const Track &t = m_tracks.at(p.track);
    QString flags;
    // Only the play, shuffle and repeat characters change; the others are fixed.
    flags += p.playing ? QLatin1Char('X') : QLatin1Char('x');
    flags += QLatin1String("xx");
    flags += p.shuffle ? QLatin1Char('X') : QLatin1Char('x');
    flags += p.repeat == 1 ? QLatin1Char('X') : p.repeat == 2 ? QLatin1Char('1') : QLatin1Char('x');
    flags += QLatin1String("-x");
    QJsonObject meta{{QStringLiteral("tx1"), t.title},
                     {QStringLiteral("tx2"), t.artist},
                     {QStringLiteral("tx3"), t.album},
                     {QStringLiteral("img"), QString()},
                     {QStringLiteral("curpos"), double(p.positionMs)},
                     {QStringLiteral("duration"), double(t.durationMs)},
                     {QStringLiteral("group_name"), p.room}};
    QJsonObject base{{QStringLiteral("status"), flags},
                     {QStringLiteral("online"), true},
                     {QStringLiteral("muted"), p.muted},
                     {QStringLiteral("volume"), p.volume}};
    QJsonObject root{{QStringLiteral("meta"), meta}, {QStringLiteral("base"), base}};
    if (extended) {
        QJsonArray favourites;
        // Every player offers the same four favourites, each played with the PLAYFAV command.
        const char *const names[][3] = {{"fav", "Morning radio", "R:0/0/1"},
                                        {"fav", "Jazz classics", "R:0/0/2"},
                                        {"pl", "Dinner party", "SQ:3"},
                                        {"pl", "Workout", "SQ:7"}};
        for (const auto &n : names)
            favourites.append(QJsonObject{{QStringLiteral("icon"), QLatin1String(n[0])},
                                          {QStringLiteral("name"), QLatin1String(n[1])},
                                          {QStringLiteral("iid"), QLatin1String(n[2])},
                                          {QStringLiteral("com"), QStringLiteral("PLAYFAV")}});
        QJsonArray rooms;
        for (const Player &other : m_players) {
            // The house player appears only in its own room list, never in another player's.
            if (other.udn == QLatin1String("DEMO-PLAYER-HOUSE") && p.udn != other.udn)
                continue;
            // A room counts as included when it is this player or is grouped.
            rooms.append(QJsonObject{{QStringLiteral("device_name"), other.room},
                                     {QStringLiteral("device_id"), other.udn},
                                     {QStringLiteral("inc"), other.udn == p.udn || other.inGroup},
                                     {QStringLiteral("device_mute"), other.muted},
                                     {QStringLiteral("device_volume"), other.volume}});
        }
        root.insert(QStringLiteral("ext"), QJsonObject{{QStringLiteral("plinfo"), favourites},
                                                       {QStringLiteral("grinfo"), rooms}});
    }
    return QString::fromLatin1(QJsonDocument(root).toJson(QJsonDocument::Compact).toBase64());
}

QString TDemoPlayers::statusFor(const QString &group, qint64 nowMs)
{
    bool extended = false;
    QString udn;
    // Both prefixes are 9 characters long, hence mid(9); the rest is the player id.
    if (group.startsWith(QLatin1String("sonosext-"))) {
        extended = true;
        udn = group.mid(9);
    } else if (group.startsWith(QLatin1String("sonosbas-"))) {
        udn = group.mid(9);
    } else {
        return {};
    }
    // Reading a status advances the player, so repeated reads move its position.
    for (Player &p : m_players) {
        if (p.udn == udn) {
            advance(p, nowMs);
            return document(p, extended, nowMs);
        }
    }
    return {};
}

QString TDemoPlayers::command(const QString &group, const QString &value, qint64 nowMs)
{
    if (!group.startsWith(kCommand))
        return {};
    const QString rest = group.mid(kCommand.size());
    const qsizetype cut = rest.indexOf(kSection);
    // Rejects groups without the separator and those with an empty id.
    if (cut <= 0)
        return {};
    const QString id = rest.left(cut);
    const QString word = rest.mid(cut + 1);
    Player *p = nullptr;
    for (Player &q : m_players) {
        if (q.udn == id)
            p = &q;
    }
    if (!p)
        return {};
    // Advanced before the change, so the time played so far counts for the old state. This happens
    // even when the word turns out to be unknown and nothing else changes.
    advance(*p, nowMs);
    const int n = int(m_tracks.size());
    if (word == QLatin1String("PLAY"))
        p->playing = true;
    else if (word == QLatin1String("PAUSE"))
        p->playing = false;
    else if (word == QLatin1String("NEXT")) {
        p->track = (p->track + 1) % n;
        p->positionMs = 0;
    } else if (word == QLatin1String("PREVIOUS")) {
        // Adding n - 1 keeps the index non-negative: from track 0 it goes to track 3.
        p->track = (p->track + n - 1) % n;
        p->positionMs = 0;
    } else if (word == QLatin1String("MUTE") || word == QLatin1String("DEVICEMUTE"))
        p->muted = true;
    else if (word == QLatin1String("UNMUTE") || word == QLatin1String("DEVICEUNMUTE"))
        p->muted = false;
    else if (word == QLatin1String("SVOLUME") || word == QLatin1String("DEVICESVOLUME"))
        p->volume = std::clamp(value.toInt(), 0, 100);
    else if (word == QLatin1String("SHUFFLE"))
        p->shuffle = value == QLatin1String("Shuffle");
    else if (word == QLatin1String("REPEAT"))
        p->repeat = value == QLatin1String("Repeat all") ? 1 : value == QLatin1String("Repeat one") ? 2 : 0;
    else if (word == QLatin1String("SEEK"))
        p->positionMs = std::clamp<qint64>(value.toLongLong(), 0, m_tracks.at(p->track).durationMs);
    else if (word.startsWith(QLatin1String("ADDDEVICETOMYGROUP")) ||
             word.startsWith(QLatin1String("REMOVEDEVICEFROMMYGROUP"))) {
        const bool join = word.startsWith(QLatin1String("ADD"));
        // 18 and 23 are the lengths of the two prefixes. What follows is the id of the player that
        // joins or leaves; an unknown id changes nothing.
        const QString other = word.mid(join ? 18 : 23);
        for (Player &q : m_players) {
            if (q.udn == other)
                q.inGroup = join;
        }
    } else if (word.startsWith(QLatin1String("PLAYFAV"))) {
        // Any favourite jumps two tracks ahead and plays from the start.
        p->track = (p->track + 2) % n;
        p->positionMs = 0;
        p->playing = true;
    } else {
        return {};
    }
    // The commanding player's basic status is named, even when the command changed another
    // player's grouping.
    return QStringLiteral("sonosbas-") + p->udn;
}
