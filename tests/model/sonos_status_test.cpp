/*
 * Checks the player status model: decodeStatusText unwraps Base64 text into UTF-8 JSON, readStatus
 * parses it into a TStatusDoc whose members stay unset when absent or of the wrong type, and
 * TPlayerState::apply copies such a document into the control state. The press, volume and seek
 * methods of TPlayerState answer a TCommand, or nothing when the control is not possible, and
 * remember the time passed in as the last command. Statuses that arrive less than one second after
 * that time are not applied, so a slider does not jump back. Free functions build room, grouping
 * and favourite commands and format seek times.
 */
#include "sonos_status.h"

#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

using namespace kavro::sonos;
using namespace Qt::StringLiterals;

namespace {

// The player's own id: readStatus uses it to find the own room in the group list, and the player's
// commands embed it.
const QString kUdn = u"RINCON_1"_s;

// Base64 text of the given bytes, the form decodeStatusText takes.
QString b64(const QByteArray &json)
{
    return QString::fromLatin1(json.toBase64());
}

// curpos 3723000 ms is 1:02:03, and the duration leaves 277000 ms, shown as "- 4:37". The default
// flags give a playing state with prev, next and seek allowed and repeat 2.
QJsonObject basicStatus(const QString &flags = u"Xxxx1-x"_s, int volume = 30, bool muted = false)
{
    return QJsonObject{
        {u"meta"_s, QJsonObject{{u"tx1"_s, u"Song"_s},
                                {u"tx2"_s, u"Artist"_s},
                                {u"tx3"_s, u"Album"_s},
                                {u"img"_s, u"http://player/art.jpg"_s},
                                {u"curpos"_s, 3723000},
                                {u"duration"_s, 4000000},
                                {u"group_name"_s, u"Living room + 1"_s}}},
        {u"base"_s,
         QJsonObject{{u"status"_s, flags}, {u"muted"_s, muted}, {u"volume"_s, volume}}}};
}

// Parses the compact JSON text through readStatus; a failed parse marks the test failed but still
// answers an empty TStatusDoc, so the caller's checks run instead of value() throwing.
TStatusDoc read(const QJsonObject &o)
{
    const QString text = QString::fromUtf8(QJsonDocument(o).toJson(QJsonDocument::Compact));
    const std::optional<TStatusDoc> d = readStatus(text, kUdn);
    EXPECT_TRUE(d.has_value()) << text.toStdString();
    return d.value_or(TStatusDoc{});
}

TEST(SonosStatus, DecodingRefusesWhatIsNoBase64OrNoUtf8)
{
    // Whitespace around the Base64 text is ignored; text that is not Base64, or whose bytes are
    // not valid UTF-8 such as a leading 0xFF 0xFE, decodes to an empty text. readStatus accepts
    // only a JSON object, so an array, broken JSON and empty text give no document.
    EXPECT_EQ(decodeStatusText(b64(R"({"a":1})")), uR"({"a":1})"_s);
    EXPECT_EQ(decodeStatusText(u"  "_s + b64("{}") + u"\n"_s), u"{}"_s);
    EXPECT_TRUE(decodeStatusText(u"not base64!"_s).isEmpty());
    EXPECT_TRUE(decodeStatusText(b64("\xff\xfe{}")).isEmpty());
    EXPECT_FALSE(readStatus(u"[1,2]"_s, kUdn).has_value());
    EXPECT_FALSE(readStatus(u"{broken"_s, kUdn).has_value());
    EXPECT_FALSE(readStatus(QString(), kUdn).has_value());
}

TEST(SonosStatus, FlagStringsSetTheControls)
{
    struct Case
    {
        const char *flags;
        bool playing, prev, next;
        int shuffle, repeat;
        bool seek;
    };
    // Read across the rows: the first character gives playing, the second and third prev and next,
    // the fourth shuffle, the fifth repeat and the seventh seek. An uppercase X, a lowercase x or,
    // for repeat, a 1 select the states; '?' leaves every control off with -1 for shuffle and
    // repeat, and characters after the seventh are ignored.
    const Case cases[] = {
        {"Xxxx1-x", true, true, true, 0, 2, true},
        {"x--X--x", false, false, false, 1, -1, true},
        {"-xxxx--", false, true, true, 0, 0, false},
        {"XxxXX-xEXTRA", true, true, true, 1, 1, true},
        {"???????", false, false, false, -1, -1, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.flags);
        TPlayerState s;
        EXPECT_TRUE(s.applyFlags(QString::fromLatin1(c.flags)));
        EXPECT_EQ(s.playing, c.playing);
        EXPECT_EQ(s.canPrev, c.prev);
        EXPECT_EQ(s.canNext, c.next);
        EXPECT_EQ(s.shuffle, c.shuffle);
        EXPECT_EQ(s.repeati, c.repeat);
        EXPECT_EQ(s.canSeek, c.seek);
    }
    // Shorter than seven characters: nothing changes.
    TPlayerState s;
    s.applyFlags(u"Xxxx1-x"_s);
    // applyFlags answers false and s7 keeps the last accepted string.
    EXPECT_FALSE(s.applyFlags(u"xxxxxx"_s));
    EXPECT_TRUE(s.playing);
    EXPECT_EQ(s.s7, u"Xxxx1-x"_s);
}

TEST(SonosStatus, ReadsTheDocumentsMembersAndTitles)
{
    // Without an ext member the document is not extended and has no favourites; online stays unset
    // when base has no online member.
    QJsonObject o = basicStatus();
    TStatusDoc d = read(o);
    EXPECT_FALSE(d.extended);
    EXPECT_EQ(d.img, u"http://player/art.jpg"_s);
    EXPECT_EQ(d.curpos, 3723000);
    EXPECT_EQ(d.duration, 4000000);
    EXPECT_EQ(d.flags, u"Xxxx1-x"_s);
    EXPECT_FALSE(d.online.has_value());
    EXPECT_EQ(d.volume, 30);
    EXPECT_FALSE(d.favourites.has_value());
    EXPECT_EQ(cellTitle(d), u"Song"_s);
    EXPECT_EQ(viewTitles(d), qMakePair(u"Song"_s, u"Album"_s));

    // Titles: the first non-empty ones, "&quot;" as a quote.
    struct Case
    {
        const char *tx1, *tx2, *tx3, *cell, *line1, *line2;
    };
    // The second row shows the order changing when tx1 is empty: the cell takes tx2 while the
    // lines show tx3 then tx2; with tx1 present the lines are tx1 and tx3.
    const Case cases[] = {
        {"", "Radio &quot;One&quot;", "", "Radio \"One\"", "Radio \"One\"", ""},
        {"", "B", "C", "B", "C", "B"},
        {"A", "", "", "A", "A", ""},
        {"", "", "", "", "", ""},
    };
    for (const Case &c : cases) {
        QJsonObject meta = o.value(u"meta"_s).toObject();
        meta[u"tx1"_s] = QLatin1String(c.tx1);
        meta[u"tx2"_s] = QLatin1String(c.tx2);
        meta[u"tx3"_s] = QLatin1String(c.tx3);
        QJsonObject x = o;
        x[u"meta"_s] = meta;
        const TStatusDoc t = read(x);
        EXPECT_EQ(cellTitle(t), QString::fromUtf8(c.cell));
        EXPECT_EQ(viewTitles(t), qMakePair(QString::fromUtf8(c.line1), QString::fromUtf8(c.line2)));
    }

    // Wrong types are missing members, never a crash; volumes are clamped.
    QJsonObject bad = o;
    // Each member is checked for its own type: status 7 and muted "yes" are dropped, volume 250 is
    // clamped to 100, and online false is kept as a value. meta as an array leaves every title
    // unset and the cell title empty.
    bad[u"base"_s] = QJsonObject{{u"status"_s, 7}, {u"muted"_s, u"yes"_s}, {u"volume"_s, 250},
                                 {u"online"_s, false}};
    bad[u"meta"_s] = QJsonArray{1, 2};
    d = read(bad);
    EXPECT_FALSE(d.flags.has_value());
    EXPECT_FALSE(d.muted.has_value());
    EXPECT_EQ(d.volume, 100);
    EXPECT_EQ(d.online, false);
    EXPECT_FALSE(d.tx1.has_value());
    EXPECT_EQ(cellTitle(d), QString());
}

TEST(SonosStatus, ExtendedListsPutTheOwnRoomFirstAndDropUnsafeTexts)
{
    QJsonObject o = basicStatus();
    // Of the five plinfo entries only two survive: one has a line break in its iid, one lacks com
    // and one is not an object. In grinfo the entry whose device_id holds a carriage return is
    // dropped, and the entry matching kUdn is moved to the front with first set while the others
    // keep their order.
    o[u"ext"_s] = QJsonObject{
        {u"plinfo"_s,
         QJsonArray{QJsonObject{{u"icon"_s, u"fav"_s}, {u"name"_s, u"Radio"_s},
                                {u"iid"_s, u"R:1"_s}, {u"com"_s, u"PLAYFAV"_s}},
                    QJsonObject{{u"icon"_s, u"pl"_s}, {u"name"_s, u"Mix"_s},
                                {u"iid"_s, u"SQ:3"_s}, {u"com"_s, u"PLAYPL"_s}},
                    QJsonObject{{u"icon"_s, u"fav"_s}, {u"name"_s, u"Evil"_s},
                                {u"iid"_s, u"1\nGET /x"_s}, {u"com"_s, u"PLAYFAV"_s}},
                    QJsonObject{{u"name"_s, u"No command"_s}}, u"not an object"_s}},
        {u"grinfo"_s,
         QJsonArray{QJsonObject{{u"device_name"_s, u"Kitchen"_s}, {u"device_id"_s, u"K"_s},
                                {u"inc"_s, true}, {u"device_volume"_s, 12}},
                    QJsonObject{{u"device_name"_s, u"Bad"_s}, {u"device_id"_s, u"B\rX"_s}},
                    QJsonObject{{u"device_name"_s, u"Bath"_s}, {u"device_id"_s, u"BA"_s},
                                {u"device_mute"_s, true}},
                    QJsonObject{{u"device_name"_s, u"Living"_s}, {u"device_id"_s, kUdn},
                                {u"inc"_s, true}, {u"device_volume"_s, 30}}}}};
    const TStatusDoc d = read(o);
    EXPECT_TRUE(d.extended);
    ASSERT_TRUE(d.favourites.has_value());
    ASSERT_EQ(d.favourites->size(), 2);
    EXPECT_EQ(d.favourites->at(0), (TFavItem{1, u"Radio"_s, u"R:1"_s, u"PLAYFAV"_s}));
    // The icon "fav" reads as 1 and "pl" as 2.
    EXPECT_EQ(d.favourites->at(1).icon, 2);
    ASSERT_TRUE(d.rooms.has_value());
    QStringList ids;
    for (const TRoomItem &r : *d.rooms)
        ids << r.id;
    EXPECT_EQ(ids, (QStringList{kUdn, u"K"_s, u"BA"_s}));
    EXPECT_TRUE(d.rooms->at(0).first);
    EXPECT_FALSE(d.rooms->at(1).first);
    EXPECT_TRUE(d.rooms->at(2).muted);
    EXPECT_EQ(d.rooms->at(1).volume, 12);
    // The favourite's command joins the player's id, com and iid as the expected text shows, with
    // the value "x".
    EXPECT_EQ(favouriteCommand(kUdn, d.favourites->at(1)),
              (TCommand{u"execcommandSONOSRINCON_1\u00a7PLAYPLSQ:3X"_s, u"x"_s}));
}

TEST(SonosStatus, StatusesWithinOneSecondOfACommandKeepTheControls)
{
    TPlayerState s;
    const TStatusDoc first = read(basicStatus(u"Xxxx1-x"_s, 30));
    // The first status is complete and sets the volume, the seek position and the group name.
    EXPECT_TRUE(s.apply(first, 10000).complete);
    EXPECT_EQ(s.volume, 30);
    EXPECT_EQ(s.seekCurPos, 3723000);
    EXPECT_EQ(s.groupName, u"Living room + 1"_s);

    // setVolume rounds 55.4 to 55, sets the volume at once and takes 20000 as the time of the last
    // command.
    EXPECT_EQ(s.setVolume(kUdn, 55.4, 20000),
              (TCommand{u"execcommandSONOSRINCON_1\u00a7SVOLUME"_s, u"55"_s}));
    // 500 ms later a status with the old volume does not move the slider.
    EXPECT_FALSE(s.apply(read(basicStatus(u"Xxxx1-x"_s, 30)), 20500).applied);
    EXPECT_EQ(s.volume, 55);
    // Once the second has passed statuses apply again.
    EXPECT_TRUE(s.apply(read(basicStatus(u"Xxxx1-x"_s, 40)), 21000).applied);
    EXPECT_EQ(s.volume, 40);

    // An offline player, then one without "online" (reachable).
    QJsonObject off = basicStatus();
    QJsonObject base = off[u"base"_s].toObject();
    base[u"online"_s] = false;
    off[u"base"_s] = base;
    // online false is taken as given; a later status without the member sets online back to true.
    s.apply(read(off), 30000);
    EXPECT_FALSE(s.online);
    s.apply(read(basicStatus()), 31000);
    EXPECT_TRUE(s.online);

    // A missing mandatory member ends the status there: what came before stays.
    QJsonObject partial = basicStatus(u"x--x--x"_s, 70);
    base = partial[u"base"_s].toObject();
    base.remove(u"muted"_s);
    partial[u"base"_s] = base;
    // Flags come before muted and are applied, so playing turns false; volume comes after muted
    // and keeps 30. apply reports that the status was applied but not complete.
    const TPlayerState::TApplied a = s.apply(read(partial), 40000);
    EXPECT_TRUE(a.applied);
    EXPECT_FALSE(a.complete);
    EXPECT_FALSE(s.playing);
    EXPECT_EQ(s.volume, 30) << "the volume after the missing member stays";
}

TEST(SonosStatus, ButtonPressesSendTheExactCommands)
{
    TPlayerState s;
    s.applyFlags(u"Xxxx1-x"_s);
    const QString p = u"execcommandSONOSRINCON_1\u00a7"_s;
    // Play twice while playing: pause, then play.
    EXPECT_EQ(s.pressPlay(kUdn, 1), (TCommand{p + u"PAUSE"_s, u"x"_s}));
    EXPECT_FALSE(s.playing);
    // lastManualSend holds the time passed to the last press that produced a command.
    EXPECT_EQ(s.pressPlay(kUdn, 2), (TCommand{p + u"PLAY"_s, u"x"_s}));
    EXPECT_EQ(s.lastManualSend, 2);
    EXPECT_EQ(s.pressNext(kUdn, 3), (TCommand{p + u"NEXT"_s, u"x"_s}));
    EXPECT_EQ(s.pressPrev(kUdn, 3), (TCommand{p + u"PREVIOUS"_s, u"x"_s}));
    EXPECT_EQ(s.pressMute(kUdn, 3), (TCommand{p + u"MUTE"_s, u"x"_s}));
    EXPECT_EQ(s.pressMute(kUdn, 3), (TCommand{p + u"UNMUTE"_s, u"x"_s}));
    // The shuffle value names the new state: from shuffle 0 the first press answers "Shuffle", the
    // second "No shuffle".
    EXPECT_EQ(s.pressShuffle(kUdn, 3), (TCommand{p + u"SHUFFLE"_s, u"Shuffle"_s}));
    EXPECT_EQ(s.pressShuffle(kUdn, 3), (TCommand{p + u"SHUFFLE"_s, u"No shuffle"_s}));
    // Repeat one → off → all → one.
    EXPECT_EQ(s.pressRepeat(kUdn, 3), (TCommand{p + u"REPEAT"_s, u"No repeat"_s}));
    EXPECT_EQ(s.pressRepeat(kUdn, 3), (TCommand{p + u"REPEAT"_s, u"Repeat all"_s}));
    EXPECT_EQ(s.pressRepeat(kUdn, 3), (TCommand{p + u"REPEAT"_s, u"Repeat one"_s}));

    // What is not possible sends nothing and does not count as a command.
    TPlayerState none;
    // With only the first character set, none of prev, next, shuffle or repeat is possible.
    none.applyFlags(u"x------"_s);
    EXPECT_FALSE(none.pressNext(kUdn, 5));
    EXPECT_FALSE(none.pressPrev(kUdn, 5));
    EXPECT_FALSE(none.pressShuffle(kUdn, 5));
    EXPECT_FALSE(none.pressRepeat(kUdn, 5));
    EXPECT_NE(none.lastManualSend, 5);

    // Room commands carry the room's id; grouping the player's.
    EXPECT_EQ(roomMute(u"K"_s, true), (TCommand{u"execcommandSONOSK\u00a7DEVICEMUTE"_s, u"x"_s}));
    // roomVolume clamps 130 to 100.
    EXPECT_EQ(roomVolume(u"K"_s, 130),
              (TCommand{u"execcommandSONOSK\u00a7DEVICESVOLUME"_s, u"100"_s}));
    EXPECT_EQ(roomJoin(kUdn, u"K"_s, true),
              (TCommand{p + u"ADDDEVICETOMYGROUPK"_s, u"x"_s}));
    EXPECT_EQ(roomJoin(kUdn, u"K"_s, false),
              (TCommand{p + u"REMOVEDEVICEFROMMYGROUPK"_s, u"x"_s}));
    // Texts that could break a request line are never sent.
    EXPECT_FALSE(command(u"UDN\n"_s, u"PLAY"_s));
    // U+2028, a line separator, counts as breaking text just as a newline does; an empty id gives
    // no command either.
    EXPECT_FALSE(roomMute(u"A\u2028B"_s, true));
    EXPECT_FALSE(command(QString(), u"PLAY"_s));
}

TEST(SonosStatus, SeekDisplayAndSeekClicks)
{
    // elapsedText cuts to whole seconds, so 59999 ms shows 0:59, and hours appear only from
    // 3600000 ms. remainingText puts "- " in front and shows a negative time as 0:00. seekFraction
    // clamps to 0..1 and answers 0 for a zero total.
    EXPECT_EQ(elapsedText(3723000), u"1:02:03"_s);
    EXPECT_EQ(remainingText(4000000 - 3723000), u"- 4:37"_s);
    EXPECT_EQ(elapsedText(0), u"0:00"_s);
    EXPECT_EQ(elapsedText(59999), u"0:59"_s);
    EXPECT_EQ(elapsedText(3600000), u"1:00:00"_s);
    EXPECT_EQ(remainingText(-5), u"- 0:00"_s);
    EXPECT_DOUBLE_EQ(seekFraction(500, 1000), 0.5);
    EXPECT_DOUBLE_EQ(seekFraction(5000, 1000), 1.0);
    EXPECT_DOUBLE_EQ(seekFraction(5, 0), 0.0);

    TPlayerState s;
    s.applyFlags(u"Xxxx1-x"_s);
    s.seekMaxPos = 200000;
    const QString seek = u"execcommandSONOSRINCON_1\u00a7SEEK"_s;
    // seekAt scales the click over the bar width to seekMaxPos: 100 of 400 on 200000 gives 50000.
    EXPECT_EQ(s.seekAt(kUdn, 100, 400, 1), (TCommand{seek, u"50000"_s}));
    // Clicks beyond the bar's ends are clamped to it.
    EXPECT_EQ(s.seekAt(kUdn, 480, 400, 1), (TCommand{seek, u"200000"_s}));
    EXPECT_EQ(s.seekAt(kUdn, -30, 400, 1), (TCommand{seek, u"0"_s}));
    // A zero width, seekMaxPos 99 and flags without seek all give no command.
    EXPECT_FALSE(s.seekAt(kUdn, 10, 0, 1));
    s.seekMaxPos = 99;
    EXPECT_FALSE(s.seekAt(kUdn, 10, 400, 1));
    s.seekMaxPos = 200000;
    s.applyFlags(u"Xxxx1--"_s);
    EXPECT_FALSE(s.seekAt(kUdn, 10, 400, 1));

    // The timer moves along while playing, never past the end.
    s.seekCurPos = 199500;
    // 199500 would pass the end after a tick, so it is held at seekMaxPos 200000; when not playing
    // the position does not move.
    s.seekTick();
    EXPECT_EQ(s.seekCurPos, 200000);
    s.playing = false;
    s.seekCurPos = 1000;
    s.seekTick();
    EXPECT_EQ(s.seekCurPos, 1000);
}

} // namespace
