/*
 * Turns the per-account image index into a typed-value list and back, as raw values, wrapped in
 * zlib, or as a file. Every writer goes through writeRecords, so it always emits the newest record
 * form, with marker -3 ahead of the version. Every reader goes through readImageIndex, which also
 * accepts the two older forms. On any damage a reader returns an error and no records, never a
 * partial list.
 */
#include "image_index.h"

#include "typed_stream.h"

#include <QFileInfo>

namespace kavro {

namespace {

TImageIndexResult failed(const QString &text)
{
    TImageIndexResult result;
    result.ok = false;
    result.error = text;
    return result;
}

// The fields go out in exactly the order readImageIndex reads them for marker -3.
void writeRecords(TTypedWriter &w, const QList<TImageInfo> &records)
{
    w.writeListBegin();
    for (const TImageInfo &r : records) {
        w.writeInteger(r.identifier);
        w.writeString(r.localName);
        w.writeInteger(r.profile);
        w.writeInteger(kImageRecordMarker);
        w.writeInteger(r.version);
        w.writeString(r.LoadURL);
        w.writeBoolean(r.loaded);
        w.writeInteger(r.itype);
        w.writeBoolean(r.animated);
        w.writeBoolean(r.fullcolor);
    }
    w.writeListEnd();
}

} // namespace

QByteArray encodeImageIndexValues(const QList<TImageInfo> &records)
{
    TTypedWriter w;
    writeRecords(w, records);
    return w.bytes();
}

QByteArray encodeImageIndex(const QList<TImageInfo> &records)
{
    TTypedWriter w;
    writeRecords(w, records);
    return w.zlibBytes();
}

TImageIndexResult readImageIndex(TTypedReader &r)
{
    QList<TImageInfo> records;
    if (!r.expectList())
        return failed(QStringLiteral("image index: no list at the start (%1)").arg(r.errorText()));
    while (!r.endOfList()) {
        // The limit is checked before each record, so reading stops at the first record beyond it.
        if (records.size() >= kImageIndexMaxRecords)
            return failed(
                QStringLiteral("image index: more than %1 records").arg(kImageIndexMaxRecords));
        TImageInfo info;
        info.identifier = r.readInteger();
        info.localName = r.readString();
        info.profile = r.readInteger();
        // The value after profile decides the form. After -3 come version, address, loaded, type
        // and both flags; after -2 come version, address, loaded and type. Any value from -1 up is
        // itself the version, followed only by loaded and type.
        const qint32 marker = r.readInteger();
        if (marker < -1) {
            info.version = r.readInteger();
            info.LoadURL = r.readString();
        } else {
            info.version = marker;
        }
        info.loaded = r.readBoolean();
        info.itype = r.readInteger();
        if (marker < -2) {
            info.animated = r.readBoolean();
            info.fullcolor = r.readBoolean();
        }
        // A record cut short by an error is not kept; the damage is reported below.
        if (!r.ok())
            break;
        records.append(std::move(info));
    }
    if (r.ok())
        r.expectEnd();
    if (!r.ok())
        return failed(QStringLiteral("image index: damaged at byte %1 after %2 records: %3")
                          .arg(r.position())
                          .arg(records.size())
                          .arg(r.errorText()));
    // Bytes left after the end of the list make the whole index invalid.
    if (!r.atEnd())
        return failed(QStringLiteral("image index: unexpected data after the list at byte %1")
                          .arg(r.position()));
    TImageIndexResult result;
    result.records = std::move(records);
    return result;
}

TImageIndexResult decodeImageIndexValues(const QByteArray &values)
{
    TTypedReader r(values);
    return readImageIndex(r);
}

TImageIndexResult decodeImageIndex(const QByteArray &zlibStream)
{
    TTypedReader r = TTypedReader::fromZlib(zlibStream);
    if (!r.ok())
        return failed(QStringLiteral("image index: %1").arg(r.errorText()));
    return readImageIndex(r);
}

TImageIndexResult loadImageIndexFile(const QString &path)
{
    // A missing file returns the default result: ok and no records.
    if (!QFileInfo::exists(path))
        return {};
    TTypedReader r = TTypedReader::fromFile(path);
    if (!r.ok())
        return failed(QStringLiteral("image index: %1").arg(r.errorText()));
    return readImageIndex(r);
}

bool saveImageIndexFile(const QString &path, const QList<TImageInfo> &records, QString *error)
{
    TTypedWriter w;
    writeRecords(w, records);
    return w.saveToFile(path, error);
}

} // namespace kavro
