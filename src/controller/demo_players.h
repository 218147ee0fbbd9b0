#pragma once

#include <QHash>
#include <QString>
#include <QStringList>

// The audio players of the demo homes: a few rooms that play, pause, skip,
// mute and change volume when told, with favourites and room grouping. They
// answer in the device's own form (Base64 of the status document).
class TDemoPlayers
{
public:
    TDemoPlayers();

    // The status value for a "sonosext-"/"sonosbas-" group; empty for other
    // groups and unknown players. nowMs moves the play position along.
    QString statusFor(const QString &group, qint64 nowMs);
    // A player command ("execcommandSONOS" + id + "§" + word); returns the
    // group whose fresh status should be pushed, empty when the group is no
    // command of a known player or room.
    QString command(const QString &group, const QString &value, qint64 nowMs);

    struct Track
    {
        QString title, artist, album;
        qint64 durationMs = 0;
    };
    struct Player
    {
        QString udn;
        QString room;
        int track = 0;
        qint64 positionMs = 0;
        qint64 since = 0; // when positionMs was taken
        bool playing = false;
        bool muted = false;
        int volume = 25;
        bool shuffle = false;
        int repeat = 0; // 0 off, 1 all, 2 one
        bool inGroup = false;
    };
    const Player *player(const QString &udn) const;

private:
    void advance(Player &p, qint64 nowMs);
    QString document(const Player &p, bool extended, qint64 nowMs);

    QList<Track> m_tracks;
    QList<Player> m_players; // the first is the demo homes' own player
};
