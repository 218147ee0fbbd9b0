/*
 * Reads the players' status documents and turns button presses into commands. A status value is
 * first decoded from Base64 to UTF-8 text, then parsed by readStatus into a TStatusDoc in which
 * each member is present or not. TPlayerState::apply copies that document into the state the
 * controls show, unless a press was noted less than kManualHoldMs before. Every press and every
 * room or favourite action builds its TCommand through command(), which refuses texts that
 * isSafeCommandText rejects. The press methods and seekAt note nowMs in lastManualSend, which is
 * what holds back the next status.
 */
#include "sonos_status.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QStringDecoder>

#include <algorithm>
#include <cmath>

namespace kavro::sonos {

namespace {

// A member of another JSON type counts as absent, just like a missing one.
std::optional<QString> stringAt(const QJsonObject &o, const char *name)
{
    const QJsonValue v = o.value(QLatin1String(name));
    if (!v.isString())
        return std::nullopt;
    return v.toString();
}

// JSON numbers are doubles: NaN, infinities and magnitudes above 9.0e15 give nullopt, so llround
// always fits a qint64. Fractions round to the nearest whole number.
std::optional<qint64> integerAt(const QJsonObject &o, const char *name)
{
    const QJsonValue v = o.value(QLatin1String(name));
    if (!v.isDouble())
        return std::nullopt;
    const double d = v.toDouble();
    if (!std::isfinite(d) || std::abs(d) > 9.0e15)
        return std::nullopt;
    return qint64(std::llround(d));
}

std::optional<bool> boolAt(const QJsonObject &o, const char *name)
{
    const QJsonValue v = o.value(QLatin1String(name));
    if (!v.isBool())
        return std::nullopt;
    return v.toBool();
}

// Volumes are kept between 0 and 100; for example 130 gives 100 and -5 gives 0.
int clampVolume(qint64 v)
{
    return int(std::clamp<qint64>(v, 0, 100));
}

// Rows that are not objects are skipped. An icon of "pl" marks a playlist (2); any other value, or
// none, marks a favourite (1).
QList<TFavItem> readFavourites(const QJsonArray &a)
{
    QList<TFavItem> out;
    for (const QJsonValue &v : a) {
        if (!v.isObject())
            continue;
        const QJsonObject o = v.toObject();
        TFavItem item;
        item.icon = o.value(QLatin1String("icon")).toString() == QLatin1String("pl") ? 2 : 1;
        item.name = o.value(QLatin1String("name")).toString();
        item.iid = o.value(QLatin1String("iid")).toString();
        item.com = o.value(QLatin1String("com")).toString();
        // Their texts become part of a command: a row that could break the
        // request is not offered at all.
        if (!isSafeCommandText(item.com) || (!item.iid.isEmpty() && !isSafeCommandText(item.iid)))
            continue;
        out.append(item);
    }
    return out;
}

// Only the first row whose device_id equals a non-empty udn is marked first. A missing
// device_volume counts as 0.
QList<TRoomItem> readRooms(const QJsonArray &a, const QString &udn)
{
    QList<TRoomItem> out;
    int own = -1;
    for (const QJsonValue &v : a) {
        if (!v.isObject())
            continue;
        const QJsonObject o = v.toObject();
        TRoomItem room;
        room.name = o.value(QLatin1String("device_name")).toString();
        room.id = o.value(QLatin1String("device_id")).toString();
        if (!isSafeCommandText(room.id))
            continue;
        room.inGroup = o.value(QLatin1String("inc")).toBool();
        room.muted = o.value(QLatin1String("device_mute")).toBool();
        room.volume = clampVolume(integerAt(o, "device_volume").value_or(0));
        if (own < 0 && !udn.isEmpty() && room.id == udn) {
            room.first = true;
            own = int(out.size());
        }
        out.append(room);
    }
    // If that row was found at index 2, it moves to index 0 and the rows before it shift down one
    // place, keeping their order. At index 0 it is already in place.
    if (own > 0)
        out.move(own, 0);
    return out;
}

} // namespace

// The text is trimmed before decoding. Both a Base64 error and an invalid UTF-8 sequence give an
// empty string, so callers see a single failure value.
QString decodeStatusText(const QString &value)
{
    const QByteArray raw = value.trimmed().toLatin1();
    const auto decoded = QByteArray::fromBase64Encoding(raw, QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded)
        return {};
    QStringDecoder utf8(QStringDecoder::Utf8);
    QString text = utf8(decoded.decoded);
    if (utf8.hasError())
        return {};
    return text;
}

bool isExtendedText(const QString &json)
{
    return json.contains(QLatin1String("\"ext\":"));
}

// extended comes from a check of the raw text, not from the parsed ext member. The lists stay
// nullopt unless ext is an object and plinfo or grinfo is an array in it.
std::optional<TStatusDoc> readStatus(const QString &json, const QString &udn)
{
    QJsonParseError err{};
    const QJsonDocument doc = QJsonDocument::fromJson(json.toUtf8(), &err);
    if (err.error != QJsonParseError::NoError || !doc.isObject())
        return std::nullopt;
    const QJsonObject root = doc.object();
    TStatusDoc d;
    d.extended = isExtendedText(json);
    const QJsonObject meta = root.value(QLatin1String("meta")).toObject();
    const QJsonObject base = root.value(QLatin1String("base")).toObject();
    d.tx1 = stringAt(meta, "tx1");
    d.tx2 = stringAt(meta, "tx2");
    d.tx3 = stringAt(meta, "tx3");
    d.img = stringAt(meta, "img");
    d.curpos = integerAt(meta, "curpos");
    d.duration = integerAt(meta, "duration");
    d.groupName = stringAt(meta, "group_name");
    d.flags = stringAt(base, "status");
    d.online = boolAt(base, "online");
    d.muted = boolAt(base, "muted");
    if (const auto v = integerAt(base, "volume"))
        d.volume = clampVolume(*v);
    const QJsonValue ext = root.value(QLatin1String("ext"));
    if (ext.isObject()) {
        const QJsonObject e = ext.toObject();
        const QJsonValue pl = e.value(QLatin1String("plinfo"));
        if (pl.isArray())
            d.favourites = readFavourites(pl.toArray());
        const QJsonValue gr = e.value(QLatin1String("grinfo"));
        if (gr.isArray())
            d.rooms = readRooms(gr.toArray(), udn);
    }
    return d;
}

QString showText(const QString &s)
{
    QString out = s;
    out.replace(QLatin1String("&quot;"), QLatin1String("\""));
    return out;
}

// With tx1 empty and tx2 "Song", the title is "Song", even when tx3 is set.
QString cellTitle(const TStatusDoc &d)
{
    for (const auto *t : {&d.tx1, &d.tx2, &d.tx3}) {
        if (t->has_value() && !(*t)->isEmpty())
            return showText(**t);
    }
    return {};
}

// The order differs from cellTitle. With tx1 empty, tx2 "Album" and tx3 "Artist", the result is
// ("Artist", "Album"). With only one text, the second line is empty.
QPair<QString, QString> viewTitles(const TStatusDoc &d)
{
    QStringList found;
    for (const auto *t : {&d.tx1, &d.tx3, &d.tx2}) {
        if (t->has_value() && !(*t)->isEmpty())
            found.append(showText(**t));
    }
    return {found.value(0), found.value(1)};
}

// Refuses C0 controls, DEL, any other control character, and the Unicode line and paragraph
// separators, since any of these could break the line-framed request.
bool isSafeCommandText(const QString &s)
{
    if (s.isEmpty())
        return false;
    return std::none_of(s.begin(), s.end(), [](QChar c) {
        return c.unicode() < 0x20 || c.unicode() == 0x7F || c.category() == QChar::Other_Control ||
               c == QChar::LineSeparator || c == QChar::ParagraphSeparator;
    });
}

// An empty value becomes "x", because the safety check refuses empty texts. For example, id "abc"
// with word "PLAY" gives group "execcommandSONOSabc§PLAY" and value "x".
std::optional<TCommand> command(const QString &id, const QString &word, const QString &value)
{
    const QString v = value.isEmpty() ? QStringLiteral("x") : value;
    if (!isSafeCommandText(id) || !isSafeCommandText(word) || !isSafeCommandText(v))
        return std::nullopt;
    return TCommand{.group = QLatin1String(kCommandPrefix) + id + QChar(0x00A7) + word, .value = v};
}

// Reads fixed positions; position 5 is not read. For example, "Xxx-1-x" means playing, previous
// and next possible, shuffle not available (-1), repeat one (2), and seeking possible. Playing,
// shuffle and repeat test an upper-case X, while the "can" flags test a lower-case x.
bool TPlayerState::applyFlags(const QString &flags)
{
    if (flags.size() < 7)
        return false;
    s7 = flags;
    playing = flags.at(0) == QLatin1Char('X');
    canPrev = flags.at(1) == QLatin1Char('x');
    canNext = flags.at(2) == QLatin1Char('x');
    const QChar sh = flags.at(3);
    shuffle = sh == QLatin1Char('X') ? 1 : sh == QLatin1Char('x') ? 0 : -1;
    const QChar rp = flags.at(4);
    repeati = rp == QLatin1Char('X')   ? 1
              : rp == QLatin1Char('1') ? 2
              : rp == QLatin1Char('x') ? 0
                                       : -1;
    canSeek = flags.at(6) == QLatin1Char('x');
    return true;
}

// The early returns make the order matter. Without flags, nothing after the position is set.
// Without muted, the volume and group name stay as they were. complete is true only when flags,
// muted and volume were all present.
TPlayerState::TApplied TPlayerState::apply(const TStatusDoc &d, qint64 nowMs)
{
    TApplied out;
    if (nowMs - lastManualSend < kManualHoldMs)
        return out;
    out.applied = true;
    // Only the full view reads the position and the group name: a status
    // without them still sets the controls.
    if (d.curpos && d.duration) {
        // A negative duration becomes 0, and the position is then kept within 0 to that maximum.
        seekMaxPos = std::max<qint64>(0, *d.duration);
        seekCurPos = std::clamp<qint64>(*d.curpos, 0, seekMaxPos);
    }
    if (!d.flags)
        return out;
    applyFlags(*d.flags);
    // A status that has flags but no online member counts as online.
    online = d.online.value_or(true);
    if (!d.muted)
        return out;
    muted = *d.muted;
    if (!d.volume)
        return out;
    volume = *d.volume;
    if (d.groupName)
        groupName = *d.groupName;
    out.complete = true;
    return out;
}

// The state is toggled before the command is built, so the word sent names the new state: PLAY
// after starting, PAUSE after stopping.
std::optional<TCommand> TPlayerState::pressPlay(const QString &udn, qint64 nowMs)
{
    lastManualSend = nowMs;
    playing = !playing;
    return command(udn, playing ? QStringLiteral("PLAY") : QStringLiteral("PAUSE"));
}

std::optional<TCommand> TPlayerState::pressPrev(const QString &udn, qint64 nowMs)
{
    if (!canPrev)
        return std::nullopt;
    lastManualSend = nowMs;
    return command(udn, QStringLiteral("PREVIOUS"));
}

std::optional<TCommand> TPlayerState::pressNext(const QString &udn, qint64 nowMs)
{
    if (!canNext)
        return std::nullopt;
    lastManualSend = nowMs;
    return command(udn, QStringLiteral("NEXT"));
}

std::optional<TCommand> TPlayerState::pressMute(const QString &udn, qint64 nowMs)
{
    lastManualSend = nowMs;
    muted = !muted;
    return command(udn, muted ? QStringLiteral("MUTE") : QStringLiteral("UNMUTE"));
}

// Sends the new state as a text value, for example "Shuffle" after turning it on from 0.
std::optional<TCommand> TPlayerState::pressShuffle(const QString &udn, qint64 nowMs)
{
    if (shuffle < 0)
        return std::nullopt;
    lastManualSend = nowMs;
    shuffle = shuffle == 1 ? 0 : 1;
    return command(udn, QStringLiteral("SHUFFLE"),
                   shuffle == 1 ? QStringLiteral("Shuffle") : QStringLiteral("No shuffle"));
}

// Cycles 0 → 1 → 2 → 0, and the word is looked up by the new value: off becomes "Repeat all", all
// becomes "Repeat one", and one becomes "No repeat".
std::optional<TCommand> TPlayerState::pressRepeat(const QString &udn, qint64 nowMs)
{
    if (repeati < 0)
        return std::nullopt;
    lastManualSend = nowMs;
    repeati = (repeati + 1) % 3;
    static const char *const words[] = {"No repeat", "Repeat all", "Repeat one"};
    return command(udn, QStringLiteral("REPEAT"), QLatin1String(words[repeati]));
}

// A NaN or infinite value is refused before anything changes. Otherwise the value is rounded and
// clamped: 57.6 sends "58", and 130 sends "100".
std::optional<TCommand> TPlayerState::setVolume(const QString &udn, double value, qint64 nowMs)
{
    if (!std::isfinite(value))
        return std::nullopt;
    lastManualSend = nowMs;
    volume = clampVolume(std::llround(value));
    return command(udn, QStringLiteral("SVOLUME"), QString::number(volume));
}

// For example, x 150 on a bar 600 wide with seekMaxPos 240000 gives f 0.25 and sends "60000".
// !(width > 0) also refuses a NaN width.
std::optional<TCommand> TPlayerState::seekAt(const QString &udn, double x, double width,
                                             qint64 nowMs)
{
    if (seekMaxPos <= 99 || !canSeek || !(width > 0) || !std::isfinite(x))
        return std::nullopt;
    const double f = std::clamp(x / width, 0.0, 1.0);
    lastManualSend = nowMs;
    seekCurPos = std::llround(double(seekMaxPos) * f);
    return command(udn, QStringLiteral("SEEK"), QString::number(seekCurPos));
}

// Advances by kSeekTickMs per call and never passes seekMaxPos.
void TPlayerState::seekTick()
{
    if (playing)
        seekCurPos = std::min(seekCurPos + kSeekTickMs, seekMaxPos);
}

namespace {
// Negative times show as 0:00. For example, 3725000 ms gives "1:02:05", and 65000 ms gives "1:05",
// where minutes have no leading zero.
QString clockText(qint64 ms)
{
    ms = std::max<qint64>(0, ms);
    const qint64 s = ms / 1000 % 60;
    const qint64 m = ms / 60000 % 60;
    const qint64 h = ms / 3600000;
    if (h > 0)
        return QStringLiteral("%1:%2:%3")
            .arg(h)
            .arg(m, 2, 10, QLatin1Char('0'))
            .arg(s, 2, 10, QLatin1Char('0'));
    return QStringLiteral("%1:%2").arg(m).arg(s, 2, 10, QLatin1Char('0'));
}
} // namespace

QString elapsedText(qint64 ms)
{
    return clockText(ms);
}

QString remainingText(qint64 ms)
{
    return QStringLiteral("- ") + clockText(ms);
}

// A position past the duration gives 1, and a negative position gives 0.
double seekFraction(qint64 pos, qint64 duration)
{
    if (duration <= 0)
        return 0;
    return std::clamp(double(std::min(pos, duration)) / double(duration), 0.0, 1.0);
}

std::optional<TCommand> roomMute(const QString &deviceId, bool mute)
{
    return command(deviceId, mute ? QStringLiteral("DEVICEMUTE") : QStringLiteral("DEVICEUNMUTE"));
}

std::optional<TCommand> roomVolume(const QString &deviceId, int volume)
{
    return command(deviceId, QStringLiteral("DEVICESVOLUME"),
                   QString::number(std::clamp(volume, 0, 100)));
}

// deviceId is joined onto the word, so an empty deviceId would still give a non-empty word; it is
// therefore checked on its own as well.
std::optional<TCommand> roomJoin(const QString &udn, const QString &deviceId, bool join)
{
    if (!isSafeCommandText(deviceId))
        return std::nullopt;
    return command(udn, (join ? QStringLiteral("ADDDEVICETOMYGROUP")
                              : QStringLiteral("REMOVEDEVICEFROMMYGROUP")) +
                            deviceId);
}

// The word is com, then iid (which may be empty, as readFavourites allows), then "X". com is
// checked on its own for the same reason deviceId is in roomJoin.
std::optional<TCommand> favouriteCommand(const QString &udn, const TFavItem &item)
{
    if (!isSafeCommandText(item.com))
        return std::nullopt;
    return command(udn, item.com + item.iid + QLatin1Char('X'));
}

} // namespace kavro::sonos
