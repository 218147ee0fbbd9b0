// Feeds arbitrary bytes to the readers of the component, layout and alert
// files, both as raw typed values and as a zlib stream. Whatever a reader
// accepts is written again; that form must read back and write the same bytes.
#include "component_files.h"
#include "page_component.h"
#include "status_cache.h"
#include "typed_stream.h"

#include <QByteArray>

#include <cstddef>
#include <cstdint>
#include <cstdlib>

namespace {

using kavro::TTypedReader;
using kavro::TTypedWriter;

constexpr qsizetype kFuzzMaxInflated = 1024 * 1024;

void check(bool condition)
{
    if (!condition)
        std::abort();
}

// Reads with read, writes with write, and checks that the written form is a
// fixed point: it reads back and writes the very same bytes.
template <typename ReadFn, typename WriteFn>
void roundTrip(const TTypedReader &input, ReadFn read, WriteFn write)
{
    TTypedReader r = input;
    QString error;
    const auto first = read(r, &error);
    if (!first) {
        check(!error.isEmpty());
        return;
    }
    TTypedWriter w1;
    write(w1, *first);
    TTypedReader again(w1.bytes());
    const auto second = read(again, &error);
    check(second != nullptr);
    TTypedWriter w2;
    write(w2, *second);
    check(w1.bytes() == w2.bytes());
}

void run(const TTypedReader &input)
{
    roundTrip(
        input, [](TTypedReader &r, QString *e) { return kavro::readComponentTree(r, e); },
        [](TTypedWriter &w, const TkavroPageComponent &t) { kavro::writeComponentTree(w, t); });
    roundTrip(
        input, [](TTypedReader &r, QString *e) { return kavro::readFrameTree(r, e); },
        [](TTypedWriter &w, const TkavroFrameData &f) { kavro::writeFrameTree(w, f); });
    roundTrip(
        input, [](TTypedReader &r, QString *e) { return kavro::readAlerts(r, e); },
        [](TTypedWriter &w, const TkavroAlerts &a) { kavro::writeAlerts(w, a); });
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    // Loading initialises nodes, which writes their first value slots.
    TkavroStatusCache::instance().clear();
    const QByteArray bytes(reinterpret_cast<const char *>(data), qsizetype(size));
    run(TTypedReader(bytes));
    run(TTypedReader::fromZlib(bytes, kFuzzMaxInflated));
    return 0;
}
