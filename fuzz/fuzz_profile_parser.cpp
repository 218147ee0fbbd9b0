// Feeds arbitrary bytes to the profile reader. Whatever it accepts must fit
// the account files: the tree, the frames and the alerts it built are written
// as the cache files hold them and must read back.
#include "component_files.h"
#include "page_component.h"
#include "profile_parser.h"
#include "status_cache.h"
#include "typed_stream.h"

#include <QByteArray>

#include <cstddef>
#include <cstdint>
#include <cstdlib>

namespace {

using kavro::TTypedReader;
using kavro::TTypedWriter;

void check(bool condition)
{
    if (!condition)
        std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    // New nodes write their first value slots.
    TkavroStatusCache::instance().clear();
    const QByteArray bytes(reinterpret_cast<const char *>(data), qsizetype(size));
    QString error;
    const auto profile = kavro::parseProfileXml(bytes, &error);
    if (!profile) {
        check(!error.isEmpty());
        return 0;
    }
    check(profile->root != nullptr);
    check(profile->pageCount <= kavro::kMaxProfilePages);

    TTypedWriter tree;
    kavro::writeComponentTree(tree, *profile->root);
    TTypedReader treeIn(tree.bytes());
    check(kavro::readComponentTree(treeIn) != nullptr);

    if (profile->startFrame) {
        TTypedWriter frames;
        kavro::writeFrameTree(frames, *profile->startFrame);
        TTypedReader framesIn(frames.bytes());
        const auto back = kavro::readFrameTree(framesIn);
        check(back != nullptr && *back == *profile->startFrame);
    }

    TTypedWriter alerts;
    kavro::writeAlerts(alerts, profile->alerts);
    TTypedReader alertsIn(alerts.bytes());
    const auto back = kavro::readAlerts(alertsIn);
    check(back != nullptr && back->alerts.size() == profile->alerts.alerts.size());
    return 0;
}
