#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

// One custom image announced by the device's profile.
struct TImageInfo
{
    qint32 identifier = 0; // "limageID": the number pages and cells ask for
    QString localName;     // the installer's name; stored, never a file name
    qint32 profile = 0;    // device profile the image belongs to
    qint32 version = 0;    // another version makes the client fetch it again
    qint32 itype = 0;      // 0 picture, 1 icon
    bool animated = false;
    bool fullcolor = false; // an icon that keeps its own colours
    bool loaded = false;    // the image file is in the cache
    bool loading = false;   // a fetch is under way or failed; never stored
    QString LoadURL;        // download address; empty = fetch through the device

    bool operator==(const TImageInfo &) const = default;
};

// The index of an account's custom images, "ImageInfo." + account + ".dat":
// a typed-value stream holding one list with one record per image.
namespace kavro {

class TTypedReader;

// Record form marker written before the version: -3 announces the address
// and both flags, -2 the address only; an older record has no marker.
inline constexpr qint32 kImageRecordMarker = -3;

// A damaged or hostile file cannot make the reader build more records.
inline constexpr int kImageIndexMaxRecords = 100000;

struct TImageIndexResult
{
    QList<TImageInfo> records; // empty whenever ok is false
    bool ok = true;
    QString error;
};

// The typed values of an index (list, records, end of list), without zlib.
QByteArray encodeImageIndexValues(const QList<TImageInfo> &records);
// The index as stored in a file: the typed values in a zlib stream.
QByteArray encodeImageIndex(const QList<TImageInfo> &records);

// Reads the list from a reader positioned at its start. Accepts all three
// record forms. A bad value, a short stream or bytes after the list give an
// error and no records.
TImageIndexResult readImageIndex(TTypedReader &reader);
TImageIndexResult decodeImageIndexValues(const QByteArray &values);
TImageIndexResult decodeImageIndex(const QByteArray &zlibStream);

// A missing file is an empty index without error.
TImageIndexResult loadImageIndexFile(const QString &path);
// Replaces the file atomically.
bool saveImageIndexFile(const QString &path, const QList<TImageInfo> &records,
                        QString *error = nullptr);

} // namespace kavro
