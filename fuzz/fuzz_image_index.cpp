// Feeds arbitrary bytes to the image index reader, both as raw typed values
// and as a zlib stream. Whatever reads without error must write back to the
// same records, and a failed read never leaves records behind.
#include "image_index.h"

#include <QByteArray>
#include <QString>

#include <cstddef>
#include <cstdint>
#include <cstdlib>

namespace {

void check(bool condition)
{
    if (!condition)
        std::abort();
}

void run(const kavro::TImageIndexResult &result)
{
    if (!result.ok) {
        check(result.records.isEmpty() && !result.error.isEmpty());
        return;
    }
    for (const TImageInfo &r : result.records) {
        check(!r.loading);
        // Unpaired surrogates cannot survive the UTF-8 form.
        if (!r.localName.isValidUtf16() || !r.LoadURL.isValidUtf16())
            return;
    }
    const QByteArray values = kavro::encodeImageIndexValues(result.records);
    const kavro::TImageIndexResult again = kavro::decodeImageIndexValues(values);
    check(again.ok && again.records == result.records);
    check(kavro::encodeImageIndexValues(again.records) == values);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char *>(data), qsizetype(size));
    run(kavro::decodeImageIndexValues(bytes));
    run(kavro::decodeImageIndex(bytes));
    return 0;
}
