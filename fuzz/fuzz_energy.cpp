// Energy manager and charger values from the device.
#include "energy.h"

#include <cstddef>
#include <cstdint>

// Each input is read two ways, and every reader's result is handed on to the text and picture
// helpers that use it.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    using namespace kavro::energy;
    const QByteArray bytes(reinterpret_cast<const char *>(data), qsizetype(size));
    // Base64 turns any bytes into ASCII, so the flow and charger readers get well-formed text
    // here, while the other readers get the bytes as UTF-8.
    const QString asBase64 = QString::fromLatin1(bytes.toBase64());
    const QString text = QString::fromUtf8(bytes);
    // Only flow values that read are passed on; the battery fill derived from them drives the
    // animation, still picture and fill text.
    if (const auto v = readFlowValues(asBase64)) {
        const double fill = batteryFill(*v);
        batteryAnimation(v->C, fill);
        batteryStill(fill);
        fillText(fill);
        powerText(v->A);
    }
    // The raw UTF-8 text also goes to the flow reader, with its result dropped.
    readFlowValues(text);
    if (const auto e = readElement(text, true)) {
        statusText(*e, QStringLiteral("Active"), QStringLiteral("Turn off at"),
                   QStringLiteral("Scheduled for"));
        typeIcon(e->subtype);
        showsPrioButton(*e);
    }
    if (const auto list = readApplianceList(text)) {
        for (const QJsonValue &v : *list)
            elementText(v.toObject());
    }
    if (const auto s = readChargerStatus(asBase64)) {
        chargerPicture(s->status);
        currentText(s->current);
        chargerButton(s->status, true, true, true);
        chargerTap(s->status);
    }
    return 0;
}
