#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

// Raw zlib streams (RFC 1950: header, deflate data, Adler-32 trailer), the
// container of the settings file and of every per-account cache file.
namespace kavro {

inline constexpr int kZlibDefaultLevel = -1; // zlib's default, level 6
inline constexpr int kZlibBestLevel = 9;

QByteArray zlibCompress(const QByteArray &data, int level);

// Inflates a whole stream. Refuses, with an error text, a stream that is
// corrupt, cut short, followed by other bytes or larger than maxSize once
// inflated, so a damaged file never turns into a huge allocation.
std::optional<QByteArray> zlibInflate(const QByteArray &stream, qsizetype maxSize,
                                      QString *error = nullptr);

// Writes bytes to a file atomically (temporary file, then rename) with
// owner-only permissions. Answers false and an error text on failure.
bool writeFileAtomically(const QString &path, const QByteArray &bytes, QString *error = nullptr);

} // namespace kavro
