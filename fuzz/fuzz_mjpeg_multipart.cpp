// Feeds arbitrary camera streams to the multipart frame reader in chunks
// whose sizes come from the input, and checks its limits.
#include "mjpeg_stream.h"

#include <QByteArray>

#include <cstddef>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    using namespace kavro::mjpeg;
    if (size < 2)
        return 0;
    // The first byte is the chunk size, the first line after it the boundary.
    const int chunk = 1 + data[0];
    const QByteArray bytes(reinterpret_cast<const char *>(data + 1), qsizetype(size - 1));
    const qsizetype nl = bytes.indexOf('\n');
    const QByteArray boundary = nl < 0 ? QByteArray() : bytes.left(std::min<qsizetype>(nl, 80));
    const QByteArray stream = nl < 0 ? bytes : bytes.mid(nl + 1);
    TMultipartReader reader(boundary);
    for (qsizetype i = 0; i < stream.size(); i += chunk) {
        reader.feed(stream.mid(i, chunk));
        QByteArray frame;
        TMultipartReader::Result r;
        while ((r = reader.next(frame)) == TMultipartReader::Result::Frame)
            if (frame.size() > kMaxFrameBytes || frame.isEmpty())
                std::abort();
        if (r == TMultipartReader::Result::Error)
            break;
        // What waits is a line, a frame or the start of the next one.
        if (reader.pending() > kMaxFrameBytes + kMaxLineBytes + chunk)
            std::abort();
    }
    return 0;
}
