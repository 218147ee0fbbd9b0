/*
 * Sorts the camera's content type into a stream or a still picture, and cuts a multipart body into
 * frames as its bytes arrive. The reader keeps fed bytes in one buffer with a read position. step
 * walks a part's header lines, then its Content-Length bytes, or skips to the next boundary line
 * when no length was given. next and newest both drive step, which reports a frame as an offset
 * and size in the buffer. The first error clears the buffer and stays.
 */
#include "mjpeg_stream.h"

#include <QList>

namespace kavro::mjpeg {

namespace {

// Strips every leading '-', so "--frame" and "frame" compare alike; a string of dashes only
// becomes empty.
QByteArray withoutLeadingDashes(QByteArray s)
{
    qsizetype i = 0;
    while (i < s.size() && s.at(i) == '-')
        ++i;
    return s.mid(i);
}

} // namespace

TAnswerKind classifyContentType(const QString &contentType)
{
    TAnswerKind k;
    const QList<QStringView> parts = QStringView(contentType).split(u';');
    k.mediaType = parts.value(0).trimmed().toString();
    // The media type is compared case-sensitively, so "image/jpeg; q=1" matches but "Image/JPEG"
    // does not.
    if (k.mediaType == QLatin1String("multipart/x-mixed-replace")) {
        k.ok = true;
        k.stream = true;
        for (qsizetype i = 1; i < parts.size(); ++i) {
            const QStringView p = parts[i].trimmed();
            // The parameter name matches in any case; when boundary= comes more than once the last
            // one wins.
            if (!p.startsWith(u"boundary=", Qt::CaseInsensitive))
                continue;
            QStringView b = p.mid(9).trimmed();
            if (b.size() >= 2 && b.startsWith(u'"') && b.endsWith(u'"'))
                b = b.mid(1, b.size() - 2);
            // Quotes go only as a pair; leading dashes stay here until the reader's constructor
            // strips them.
            k.boundary = b.toLatin1().left(200);
        }
        return k;
    }
    static const struct
    {
        const char *type;
        TImageType image;
    } still[] = {{"image/jpeg", TImageType::Jpeg}, {"image/jpg", TImageType::Jpeg},
                 {"image/gif", TImageType::Gif},   {"image/bmp", TImageType::Bmp},
                 {"image/png", TImageType::Png}};
    for (const auto &s : still) {
        if (k.mediaType == QLatin1String(s.type)) {
            k.ok = true;
            k.imageType = s.image;
        }
    }
    return k;
}

TMultipartReader::TMultipartReader(QByteArray boundary)
    : m_boundary(withoutLeadingDashes(std::move(boundary)))
{
}

void TMultipartReader::feed(const QByteArray &bytes)
{
    if (m_error.isEmpty())
        m_buffer += bytes;
}

TMultipartReader::Result TMultipartReader::fail(const QString &why)
{
    // Only the first reason is kept; the buffer is dropped, as every later step answers Error
    // without reading it.
    if (m_error.isEmpty())
        m_error = why;
    m_buffer.clear();
    m_pos = 0;
    return Result::Error;
}

void TMultipartReader::compact()
{
    if (m_holdCompaction)
        return;
    // Consumed bytes are removed only past 64 KiB and when they are over half the buffer: position
    // 70000 in 100000 bytes compacts, the same position in 150000 bytes waits, so small frames do
    // not move the buffer each time.
    if (m_pos > 64 * 1024 && m_pos * 2 > m_buffer.size()) {
        m_buffer.remove(0, m_pos);
        m_pos = 0;
    }
}

bool TMultipartReader::takeLine(QByteArray &line, bool &tooLong)
{
    tooLong = false;
    const qsizetype end = m_buffer.indexOf('\n', m_pos);
    if (end < 0) {
        // With no line end yet, an unfinished line already over kMaxLineBytes is reported, so the
        // caller stops instead of buffering it without end.
        tooLong = pending() > kMaxLineBytes;
        return false;
    }
    qsizetype n = end - m_pos;
    if (n > 0 && m_buffer.at(end - 1) == '\r')
        --n;
    if (n > kMaxLineBytes) {
        tooLong = true;
        return false;
    }
    line = m_buffer.mid(m_pos, n);
    m_pos = end + 1;
    return true;
}

bool TMultipartReader::isBoundaryLine(const QByteArray &line) const
{
    if (!line.startsWith("--"))
        return false;
    // Dashes are stripped before the prefix test, so a closing "--b--" also matches; with no
    // boundary, any line starting with "--" counts.
    return m_boundary.isEmpty() || withoutLeadingDashes(line).startsWith(m_boundary);
}

TMultipartReader::Result TMultipartReader::next(QByteArray &frame)
{
    qsizetype at = 0, size = 0;
    const Result r = step(at, size);
    if (r == Result::Frame) {
        // Copied before compact, which may move the bytes the offset points at.
        frame = m_buffer.mid(at, size);
        compact();
    }
    return r;
}

TMultipartReader::Result TMultipartReader::newest(QByteArray &frame)
{
    qsizetype at = -1, size = 0;
    Result r;
    qsizetype frameAt = 0, frameSize = 0;
    // Compaction waits until the newest frame is copied out.
    m_holdCompaction = true;
    // Each Frame overwrites the previous offsets, so only the last complete frame is copied; step
    // compacts on its NeedMore paths, which is why compaction is held during this loop.
    while ((r = step(frameAt, frameSize)) == Result::Frame) {
        at = frameAt;
        size = frameSize;
    }
    m_holdCompaction = false;
    // An error discards the frames found in this call.
    if (r == Result::Error)
        return r;
    if (at < 0) {
        compact();
        return Result::NeedMore;
    }
    frame = m_buffer.mid(at, size);
    compact();
    return Result::Frame;
}

TMultipartReader::Result TMultipartReader::step(qsizetype &at, qsizetype &size)
{
    if (!m_error.isEmpty())
        return Result::Error;
    for (;;) {
        switch (m_state) {
        case State::Data:
            // The whole part must be buffered before it is handed out. Afterwards Headers reads
            // the CRLF after the data as an empty line, which is passed over because m_inPart is
            // false and no length is set.
            if (pending() < m_length) {
                compact();
                return Result::NeedMore;
            }
            at = m_pos;
            size = m_length;
            m_pos += m_length;
            m_length = 0;
            m_inPart = false;
            m_state = State::Headers;
            ++m_frames;
            return Result::Frame;
        case State::Skip: {
            // At the start of a line: a boundary line ends the skipped part.
            const qsizetype end = m_buffer.indexOf('\n', m_pos);
            // No full line: the bytes are kept only while they could still begin a boundary line,
            // that is while they start with "--" or are a single '-' so far.
            if (end < 0) {
                const QByteArray start = m_buffer.mid(m_pos, m_boundary.size() + 4);
                const bool mayBeBoundary =
                    start.size() < 2 ? start == QByteArray("--").left(start.size())
                                     : start.startsWith("--");
                // m_skipLine makes the tail of the dropped line, once its line end arrives, never
                // count as a boundary, even if it starts with "--".
                if (!mayBeBoundary || pending() > kMaxLineBytes) {
                    // Not a boundary line: what is here is dropped; the rest
                    // of the line follows.
                    m_buffer.clear();
                    m_pos = 0;
                    m_skipLine = true;
                }
                compact();
                return Result::NeedMore;
            }
            const bool restOfLine = m_skipLine;
            m_skipLine = false;
            qsizetype n = end - m_pos;
            if (n > 0 && m_buffer.at(end - 1) == '\r')
                --n;
            const QByteArray line = m_buffer.mid(m_pos, std::min<qsizetype>(n, kMaxLineBytes));
            m_pos = end + 1;
            if (!restOfLine && isBoundaryLine(line.trimmed())) {
                m_state = State::Headers;
                m_inPart = true;
            }
            continue;
        }
        case State::Headers: {
            QByteArray line;
            bool tooLong = false;
            if (!takeLine(line, tooLong)) {
                if (tooLong)
                    return fail(QStringLiteral("a header line of the stream is longer than %1 bytes")
                                    .arg(kMaxLineBytes));
                compact();
                return Result::NeedMore;
            }
            line = line.trimmed().toLower();
            if (line.isEmpty()) {
                // Blank line: a known length starts the data; a part whose lines gave no length is
                // skipped and counted; a blank line between parts is just passed over.
                if (m_length > 0) {
                    m_state = State::Data;
                } else if (m_inPart) {
                    // A part without a length cannot be framed: it is skipped.
                    ++m_skipped;
                    m_inPart = false;
                    m_state = State::Skip;
                }
                continue;
            }
            m_inPart = true;
            if (line.startsWith("content-length:")) {
                bool ok = false;
                // 15 is the length of "content-length:". A value that is no number, zero or
                // negative leaves the length 0, so the part is skipped at its blank line. A later
                // Content-Length line replaces an earlier one.
                const qint64 n = line.mid(15).trimmed().toLongLong(&ok);
                if (ok && n > kMaxFrameBytes)
                    return fail(QStringLiteral("a frame of %1 bytes is larger than %2 bytes")
                                    .arg(n)
                                    .arg(kMaxFrameBytes));
                m_length = ok && n > 0 ? n : 0;
            }
            continue;
        }
        }
    }
}

} // namespace kavro::mjpeg
