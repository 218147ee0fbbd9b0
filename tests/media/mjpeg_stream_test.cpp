// The camera answer's content type and the multipart frame reader.
#include "mjpeg_stream.h"

#include <gtest/gtest.h>

#include <QList>

using namespace kavro::mjpeg;

namespace {

// One row of the content-type table: the header text given to classifyContentType and every field
// of the answer kind it must return.
struct KindCase
{
    const char *contentType;
    bool ok;
    bool stream;
    TImageType image;
    // Expected boundary as the header gives it. Quotes are removed but leading dashes are kept, so
    // "\"--my b\"" gives "--my b". A multipart type without a boundary parameter gives an empty
    // boundary.
    const char *boundary;
};

TEST(MjpegAnswer, ContentTypes)
{
    // Surrounding spaces and parameters after the media type do not change the result, "image/jpg"
    // counts as Jpeg like "image/jpeg", and an empty or unknown type is not ok.
    const KindCase cases[] = {
        {"multipart/x-mixed-replace; boundary=frame", true, true, TImageType::None, "frame"},
        {"multipart/x-mixed-replace;boundary=\"--my b\"", true, true, TImageType::None, "--my b"},
        {" multipart/x-mixed-replace ", true, true, TImageType::None, ""},
        {"image/jpeg", true, false, TImageType::Jpeg, ""},
        {"image/jpg; q=1", true, false, TImageType::Jpeg, ""},
        {"image/png", true, false, TImageType::Png, ""},
        {"image/gif", true, false, TImageType::Gif, ""},
        {"image/bmp", true, false, TImageType::Bmp, ""},
        {"text/html", false, false, TImageType::None, ""},
        {"IMAGE/JPEG", false, false, TImageType::None, ""}, // compared exactly
        {"", false, false, TImageType::None, ""},
    };
    for (const KindCase &c : cases) {
        // Names the failing row, because the loop runs the same expectations for every case.
        SCOPED_TRACE(c.contentType);
        const TAnswerKind k = classifyContentType(QString::fromLatin1(c.contentType));
        EXPECT_EQ(k.ok, c.ok);
        EXPECT_EQ(k.stream, c.stream);
        EXPECT_EQ(k.imageType, c.image);
        EXPECT_EQ(k.boundary, QByteArray(c.boundary));
    }
}

// Builds one part: the boundary line, a Content-Type line, an optional Content-Length equal to the
// data size, a blank line, the data and one more line end. For example, part("abc") gives
// "--frame\r\nContent-Type: image/jpeg\r\nContent-Length: 3\r\n\r\nabc\r\n". Passing eol "\n"
// makes every line end of the part a bare line feed.
QByteArray part(const QByteArray &data, const char *boundary = "--frame", bool withLength = true,
                const char *eol = "\r\n")
{
    QByteArray p = QByteArray(boundary) + eol + "Content-Type: image/jpeg" + eol;
    if (withLength)
        p += "Content-Length: " + QByteArray::number(data.size()) + eol;
    return p + eol + data + eol;
}

// Everything fed at once and byte by byte gives the same frames.
QList<QByteArray> readAll(const QByteArray &stream, const QByteArray &boundary, int chunk,
                          QString *error = nullptr)
{
    // Feeds the stream in slices of chunk bytes and drains next() after each slice until it stops
    // giving a Frame. The first Error stops the feeding, and its message goes to error when one is
    // asked for.
    TMultipartReader r(boundary);
    QList<QByteArray> frames;
    for (qsizetype i = 0; i < stream.size(); i += chunk) {
        r.feed(stream.mid(i, chunk));
        QByteArray f;
        TMultipartReader::Result res;
        // The last result is kept so the check below can tell NeedMore apart from Error.
        while ((res = r.next(f)) == TMultipartReader::Result::Frame)
            frames << f;
        if (res == TMultipartReader::Result::Error) {
            if (error)
                *error = r.error();
            break;
        }
    }
    return frames;
}

// Frame a holds a whole boundary line. Getting a back unchanged shows the reader takes each part's
// data by its Content-Length and does not end it at a boundary found inside the data.
TEST(MjpegMultipart, FramesAtEveryCut)
{
    // Binary frames holding line ends, dashes and the boundary's text.
    const QByteArray a = QByteArray("\xFF\xD8\r\n--frame\r\n\n\x00\x01", 14);
    // The middle part uses bare line feeds and its data is nothing but line feeds, so one stream
    // mixes both line-end styles.
    const QByteArray b(3000, '\n');
    const QByteArray c = "\xFF\xD8plain\xFF\xD9";
    const QByteArray stream = part(a) + part(b, "--frame", true, "\n") + part(c);
    // Chunk 1 puts a cut between every pair of bytes, and 100000 is larger than the whole stream,
    // so it is fed in one piece.
    for (int chunk : {1, 2, 3, 7, 64, 100000}) {
        SCOPED_TRACE(chunk);
        EXPECT_EQ(readAll(stream, "frame", chunk), (QList<QByteArray>{a, b, c}));
    }
    // A boundary named with its dashes, or not named at all.
    EXPECT_EQ(readAll(stream, "--frame", 5), (QList<QByteArray>{a, b, c}));
    // An empty boundary still splits the stream into the same three frames.
    EXPECT_EQ(readAll(stream, QByteArray(), 5), (QList<QByteArray>{a, b, c}));
}

TEST(MjpegMultipart, PartWithoutLengthIsSkippedToTheNextBoundary)
{
    // The skipped part's data holds long binary runs and "--" not at a line start.
    QByteArray noLength = QByteArray(20000, 'x') + "a--frame\n\xFF--x";
    // The frame after the skipped part must come out whole, and it must be the only frame.
    const QByteArray good = "\xFF\xD8ok\xFF\xD9";
    // The first part has no Content-Length, so its end can only be found by looking for the next
    // boundary line. Its "a--frame" does not start a line and must not be taken as that boundary.
    const QByteArray stream = part(noLength, "--frame", false) + part(good);
    for (int chunk : {1, 13, 4096, 100000}) {
        SCOPED_TRACE(chunk);
        TMultipartReader r("frame");
        QList<QByteArray> frames;
        for (qsizetype i = 0; i < stream.size(); i += chunk) {
            r.feed(stream.mid(i, chunk));
            QByteArray f;
            while (r.next(f) == TMultipartReader::Result::Frame)
                frames << f;
            // Skipping keeps no more than a line's worth of bytes.
            EXPECT_LE(r.pending(), kMaxLineBytes + chunk + 64);
        }
        // Exactly one frame comes out, and partsSkipped counts the part that had no length.
        EXPECT_EQ(frames, QList<QByteArray>{good});
        EXPECT_EQ(r.partsSkipped(), 1);
    }
}

TEST(MjpegMultipart, OversizeIsAnErrorNotAnAllocation)
{
    QString error;
    // Only "abc" of the announced 200000000 bytes is ever fed, so the Error comes from the
    // declared length alone. The reader does not wait for the data.
    const QByteArray huge = "--frame\r\nContent-Length: 200000000\r\n\r\nabc";
    EXPECT_TRUE(readAll(huge, "frame", 4, &error).isEmpty());
    EXPECT_TRUE(error.contains(QLatin1String("larger"))) << error.toStdString();

    error.clear();
    // A header line kMaxLineBytes + 10 bytes long that never ends must fail at once. Once failed,
    // the reader keeps nothing and gives Error again even for a well-formed part.
    const QByteArray longLine = "--frame\r\nX-Junk: " + QByteArray(kMaxLineBytes + 10, 'j');
    TMultipartReader r("frame");
    r.feed(longLine);
    QByteArray f;
    EXPECT_EQ(r.next(f), TMultipartReader::Result::Error);
    EXPECT_EQ(r.pending(), 0); // nothing kept after an error
    r.feed(part("abc"));
    EXPECT_EQ(r.next(f), TMultipartReader::Result::Error);

    // At the limits exactly, everything is read.
    const QByteArray max(kMaxFrameBytes, 'm');
    // A frame of exactly kMaxFrameBytes is still accepted when it arrives in 1 MiB slices.
    EXPECT_EQ(readAll(part(max), "frame", 1 << 20), QList<QByteArray>{max});
}

TEST(MjpegMultipart, LengthThatIsNoNumberSkipsThePart)
{
    // "many" is no number, so that part is skipped like one without a length, and the next part is
    // read.
    const QByteArray stream = "--frame\r\nContent-Length: many\r\n\r\nxyz\r\n" + part("good");
    EXPECT_EQ(readAll(stream, "frame", 3), QList<QByteArray>{"good"});
}

} // namespace

namespace {

// newest() drains every complete part and returns only the last one. The older ones still count in
// framesRead, so three parts give "three" and a count of 3. The unfinished fourth part gives
// NeedMore until its last bytes arrive. The small pending() afterwards shows the 100000-byte frame
// that was passed over is not kept.
TEST(MjpegMultipart, NewestPassesOverOlderFrames)
{
    TMultipartReader r("frame");
    QByteArray f;
    EXPECT_EQ(r.newest(f), TMultipartReader::Result::NeedMore);
    QByteArray big(100000, 'b');
    r.feed(part("one") + part(big) + part("three") + "--frame\r\nContent-Length: 4\r\n\r\nfo");
    ASSERT_EQ(r.newest(f), TMultipartReader::Result::Frame);
    EXPECT_EQ(f, QByteArray("three"));
    EXPECT_EQ(r.framesRead(), 3);
    EXPECT_EQ(r.newest(f), TMultipartReader::Result::NeedMore);
    r.feed("ur\r\n");
    ASSERT_EQ(r.newest(f), TMultipartReader::Result::Frame);
    EXPECT_EQ(f, QByteArray("four"));
    EXPECT_LT(r.pending(), 10);
}

} // namespace
