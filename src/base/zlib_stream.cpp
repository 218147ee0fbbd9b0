/*
 * Wraps zlib for whole-buffer compression and bounded inflation, and writes files through
 * QSaveFile so the old content is replaced only by a complete new one. Inflation runs in 16 KB
 * chunks and checks the running size against maxSize before each append. Every failure answers
 * nullopt or false with an optional error text.
 */
#include "zlib_stream.h"

#include <QFile>
#include <QSaveFile>

#include <zlib.h>

namespace kavro {

QByteArray zlibCompress(const QByteArray &data, int level)
{
    // compressBound is the worst-case output size; the buffer is cut back to what compress2 wrote,
    // and a failing compress2 answers an empty array.
    uLongf size = compressBound(uLong(data.size()));
    QByteArray out(qsizetype(size), Qt::Uninitialized);
    const int rc =
        compress2(reinterpret_cast<Bytef *>(out.data()), &size,
                  reinterpret_cast<const Bytef *>(data.constData()), uLong(data.size()), level);
    if (rc != Z_OK)
        return {};
    out.resize(qsizetype(size));
    return out;
}

std::optional<QByteArray> zlibInflate(const QByteArray &stream, qsizetype maxSize, QString *error)
{
    auto fail = [error](const QString &why) -> std::optional<QByteArray> {
        if (error)
            *error = why;
        return std::nullopt;
    };
    z_stream zs{};
    if (inflateInit(&zs) != Z_OK)
        return fail(QStringLiteral("zlib: cannot start inflating"));
    zs.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(stream.constData()));
    zs.avail_in = uInt(stream.size());

    QByteArray out;
    char chunk[16384];
    int rc = Z_OK;
    while (rc != Z_STREAM_END) {
        zs.next_out = reinterpret_cast<Bytef *>(chunk);
        zs.avail_out = sizeof chunk;
        rc = inflate(&zs, Z_NO_FLUSH);
        if (rc != Z_OK && rc != Z_STREAM_END) {
            const QString msg = zs.msg ? QString::fromLatin1(zs.msg) : QString::number(rc);
            inflateEnd(&zs);
            // Z_BUF_ERROR means inflate could make no progress, which with all input handed over
            // means the data ended before the stream did.
            if (rc == Z_BUF_ERROR)
                return fail(QStringLiteral("zlib: stream cut short"));
            return fail(QStringLiteral("zlib: ") + msg);
        }
        const qsizetype produced = qsizetype(sizeof chunk - zs.avail_out);
        // Checked before appending, so out never grows past maxSize: with maxSize 20000 a first
        // full chunk of 16384 passes, and a second (32768 in all) fails.
        if (out.size() + produced > maxSize) {
            inflateEnd(&zs);
            return fail(QStringLiteral("zlib: inflated data larger than %1 bytes").arg(maxSize));
        }
        out.append(chunk, produced);
        // No input left and nothing produced while the end is not reached: the stream is
        // incomplete, and the loop stops here rather than going round again.
        if (rc == Z_OK && produced == 0 && zs.avail_in == 0) {
            inflateEnd(&zs);
            return fail(QStringLiteral("zlib: stream cut short"));
        }
    }
    const bool trailing = zs.avail_in != 0;
    inflateEnd(&zs);
    if (trailing)
        return fail(QStringLiteral("zlib: unexpected bytes after the stream"));
    return out;
}

bool writeFileAtomically(const QString &path, const QByteArray &bytes, QString *error)
{
    const auto ownerOnly = QFileDevice::ReadOwner | QFileDevice::WriteOwner;
    {
        // A file that already holds these bytes is not written (nor synced) again.
        QFile existing(path);
        // Sizes are compared first so a file of another size is never read; the owner-only
        // permissions are still applied when nothing is written.
        if (existing.size() == bytes.size() && existing.open(QIODevice::ReadOnly) &&
            existing.readAll() == bytes) {
            QFile::setPermissions(path, ownerOnly);
            return true;
        }
    }
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) {
        if (error)
            *error = file.errorString();
        return false;
    }
    if (file.write(bytes) != bytes.size()) {
        if (error)
            *error = file.errorString();
        // Drops the temporary file, so the target keeps its old content.
        file.cancelWriting();
        return false;
    }
    if (!file.commit()) {
        if (error)
            *error = file.errorString();
        return false;
    }
    QFile::setPermissions(path, ownerOnly);
    return true;
}

} // namespace kavro
