// Feeds arbitrary extra strings to the web row's settings reader, and the
// addresses it finds to the address check and the error page.
#include "web_page_text.h"

#include <QByteArray>
#include <QString>

#include <cstddef>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    using namespace kavro::web;
    const QString text =
        QString::fromUtf8(QByteArray(reinterpret_cast<const char *>(data), qsizetype(size)));
    const TWebCellExtra x = readWebCellExtra(text);
    for (const QString &address : {x.urlIn, x.urlEx, text}) {
        (void)isAllowedWebAddress(address);
        // Nothing of the address or the error text turns into markup.
        const QString page = loadErrorPage(address, text, -301);
        const QString empty = loadErrorPage(QString(), QString(), -301);
        if (page.count(QLatin1Char('<')) != empty.count(QLatin1Char('<')))
            std::abort();
    }
    const TWebCellGeometry g = webCellGeometry(int(size) * 7, x.maxw, x.maxh, size % 2 == 1);
    if (g.browser.width() < 0 || g.browser.height() < 0 || g.cellHeight < 0)
        std::abort();
    (void)semChartPage(text, size % 3 == 0);
    return 0;
}
