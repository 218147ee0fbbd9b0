// Audio player status documents from the device.
#include "sonos_status.h"

#include <cstddef>
#include <cstdint>

// Each input is tried twice: first wrapped in Base64, so decodeStatusText gets a value of the
// shape the device sends, then handed over unchanged. A text that readStatus does not accept as a
// document is skipped.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    using namespace kavro::sonos;
    const QByteArray bytes(reinterpret_cast<const char *>(data), qsizetype(size));
    // The bytes as the Base64 value the device sends, and as the decoded text.
    const QString decoded = decodeStatusText(QString::fromLatin1(bytes.toBase64()));
    for (const QString &text : {decoded, decodeStatusText(QString::fromLatin1(bytes))}) {
        const std::optional<TStatusDoc> doc = readStatus(text, QStringLiteral("RINCON_1"));
        if (!doc)
            continue;
        cellTitle(*doc);
        viewTitles(*doc);
        TPlayerState s;
        s.apply(*doc, 5000);
        s.seekTick();
        elapsedText(s.seekCurPos);
        // Remaining time is passed as the maximum minus the current position, whatever the
        // document made of either.
        remainingText(s.seekMaxPos - s.seekCurPos);
        seekFraction(s.seekCurPos, s.seekMaxPos);
        s.seekAt(QStringLiteral("RINCON_1"), 17, 300, 9000);
        // Lists the document does not carry are walked as empty.
        for (const TFavItem &f : doc->favourites.value_or(QList<TFavItem>{}))
            favouriteCommand(QStringLiteral("RINCON_1"), f);
        for (const TRoomItem &r : doc->rooms.value_or(QList<TRoomItem>{})) {
            // Each room is asked for the opposite of its current mute and group state.
            roomMute(r.id, !r.muted);
            roomVolume(r.id, r.volume);
            roomJoin(QStringLiteral("RINCON_1"), r.id, !r.inGroup);
        }
    }
    return 0;
}
