#pragma once

#include <QByteArray>
#include <QString>

// The camera's answer, as pure functions: what the answer's content type
// makes of it (a stream of frames or one still picture), and the frames of
// a multipart/x-mixed-replace body read as its bytes arrive. Nothing here
// allocates what the peer merely claims: a frame is at most kMaxFrameBytes
// and a line at most kMaxLineBytes, anything larger is a protocol error.
namespace kavro::mjpeg {

inline constexpr qsizetype kMaxFrameBytes = 16 * 1024 * 1024;
inline constexpr qsizetype kMaxLineBytes = 8 * 1024;

enum class TImageType
{
    None = 0,
    Jpeg = 1,
    Png = 2,
    Bmp = 3,
    Gif = 4
};

struct TAnswerKind
{
    bool ok = false;
    bool stream = false; // multipart/x-mixed-replace
    TImageType imageType = TImageType::None;
    QByteArray boundary; // of a stream, without the leading "--"; empty when not given
    QString mediaType;   // as the camera named it, trimmed and cut before ";"
};
// "multipart/x-mixed-replace" is a stream; "image/jpeg", "image/jpg",
// "image/png", "image/bmp" and "image/gif" a still picture; anything else
// is not ok.
TAnswerKind classifyContentType(const QString &contentType);

// The frames of a multipart body. Each part has header lines (its
// "Content-Length" among them), an empty line and exactly that many bytes.
// A part without a length is skipped up to the next boundary line.
class TMultipartReader
{
public:
    enum class Result
    {
        NeedMore,
        Frame,
        Error
    };

    explicit TMultipartReader(QByteArray boundary = {});

    void feed(const QByteArray &bytes);
    // The next frame (in frame) or the first error; NeedMore until more
    // bytes arrive. After an error every call answers Error.
    Result next(QByteArray &frame);
    // The newest of the frames that are complete now; the older ones are
    // passed over without being copied. NeedMore when none is complete.
    Result newest(QByteArray &frame);
    const QString &error() const { return m_error; }
    // Bytes fed and not yet taken.
    qsizetype pending() const { return m_buffer.size() - m_pos; }
    int framesRead() const { return m_frames; }
    int partsSkipped() const { return m_skipped; }

private:
    enum class State
    {
        Headers,
        Data,
        Skip
    };
    Result fail(const QString &why);
    // Frames: their place in the buffer when only the newest is taken.
    Result step(qsizetype &at, qsizetype &size);
    // The next line without its line end; false when none is complete.
    bool takeLine(QByteArray &line, bool &tooLong);
    bool isBoundaryLine(const QByteArray &line) const;
    void compact();

    QByteArray m_boundary;
    QByteArray m_buffer;
    qsizetype m_pos = 0;
    State m_state = State::Headers;
    qint64 m_length = 0;
    bool m_inPart = false;   // a boundary or header line of this part was seen
    bool m_skipLine = false; // skipping: the rest of a line that is no boundary
    bool m_holdCompaction = false;
    int m_frames = 0;
    int m_skipped = 0;
    QString m_error;
};

} // namespace kavro::mjpeg
