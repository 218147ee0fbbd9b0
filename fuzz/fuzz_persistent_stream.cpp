// Feeds arbitrary bytes, in arbitrary pieces, to the splitter of the
// persistent stream: the same bytes must give the same events however they
// are cut.
#include "device_protocol.h"

#include <QByteArray>

#include <cstddef>
#include <cstdint>
#include <cstdlib>

using namespace kavro::proto;

namespace {
std::vector<std::pair<int, QString>> run(const QByteArray &bytes, int chunk, bool answerExpected)
{
    TPersistentStreamSplitter s;
    std::vector<std::pair<int, QString>> events;
    for (qsizetype i = 0; i < bytes.size(); i += chunk) {
        s.feed(bytes.mid(i, chunk));
        while (auto e = s.next(answerExpected))
            events.emplace_back(int(e->kind) + (e->afterStatus ? 10 : 0), e->text);
    }
    return events;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 1)
        return 0;
    const int chunk = 1 + data[0] % 7;
    const QByteArray bytes(reinterpret_cast<const char *>(data + 1), qsizetype(size - 1));
    for (bool answerExpected : {true, false})
        if (run(bytes, chunk, answerExpected) != run(bytes, int(bytes.size()) + 1, answerExpected))
            std::abort();
    return 0;
}
