// Reading a profile of 5,000 components against its floor, a bare streaming
// pass over the same document; and building the model from the cache files
// that profile was stored in.
#include "component_files.h"
#include "page_component.h"
#include "profile_parser.h"
#include "profile_store.h"
#include "status_cache.h"

#include <benchmark/benchmark.h>

#include <QTemporaryDir>
#include <QXmlStreamReader>

namespace {

// Every 20th component index opens a new page, so 5,000 components make 250 pages.
constexpr int kRowsPerPage = 20;

// A profile as a device sends it: two frames, a few alerts, the options and
// `components` component elements, one page element per kRowsPerPage.
QString generateProfile(int components)
{
    QString x = QStringLiteral(
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<components>\n"
        "<layout><frame><type>h</type><id>1</id><frames>"
        "<frame><type>p</type><pt>x</pt><pv>320</pv><id>2</id><page>1</page></frame>"
        "<frame><type>p</type><id>3</id><page>2</page></frame></frames></frame></layout>\n"
        "<alerts>");
    // Ten alerts, numbered 0 to 9, give the parser an alerts section to read alongside the
    // components.
    for (int a = 0; a < 10; ++a) {
        x += QStringLiteral("<alert><alertservice>%1</alertservice><alertname>Alert %1</alertname>"
                            "<alertmessage>Something happened</alertmessage>"
                            "<alertgotopage>1</alertgotopage></alert>")
                 .arg(a);
    }
    x += QStringLiteral("</alerts>\n<md5>0123456789abcdef</md5><startpage>1</startpage>"
                        "<returnpage>1</returnpage><design_pref>1004</design_pref>\n");
    static const char *const kTypes[] = {"switch",  "dimmer",   "value",
                                         "shutter", "roomtemp", "subpage"};
    for (int i = 0; i < components; ++i) {
        // For i = 45 this gives page 3, order 6. For i = 40 the order is 1, so that index becomes
        // the page element of page 3.
        const int page = i / kRowsPerPage + 1;
        const int order = i % kRowsPerPage + 1;
        // The index with order 1 becomes the page element and adds no row. Each page therefore
        // holds one page element and 19 rows, and 5,000 components yield 4,750 rows.
        if (order == 1) {
            x += QStringLiteral("<component><page>%1</page><order>1</order><type>page</type>"
                                "<desc>Page %1</desc><extra>bgColorR=10,bgColorG=20,"
                                "bgColorB=30,Image=IM241</extra><rawextra>IconID=5</rawextra>"
                                "<iex>0</iex></component>\n")
                     .arg(page);
            continue;
        }
        // Types cycle over the six names by index. <value> holds the previous page number, or 1 on
        // page 1, so pages 1 and 2 both get 1 and page 3 gets 2.
        const char *type = kTypes[i % 6];
        x += QStringLiteral("<component><page>%1</page><order>%2</order><type>%3</type>"
                            "<sendgroup>1/%2/%4</sendgroup><desc>Row %4</desc>"
                            "<statusgroup>2/%2/%4</statusgroup><value>%5</value>"
                            "<extra>en=2,encid=%4,vis=0</extra><rawextra>IconID=3</rawextra>"
                            "<iex>0</iex></component>\n")
                 .arg(page)
                 .arg(order)
                 .arg(QLatin1String(type))
                 .arg(i)
                 .arg(page > 1 ? page - 1 : 1);
    }
    x += QStringLiteral("<limages><limage><limageID>4</limageID><limageVersion>1</limageVersion>"
                        "<limageLocalName>plan.png</limageLocalName></limage></limages>\n"
                        "</components>\n");
    return x;
}

void BM_ProfileParse(benchmark::State &state)
{
    // The document is built before the loop, so only parsing is timed.
    const QString xml = generateProfile(int(state.range(0)));
    for (auto _ : state) {
        // The status cache is cleared in every round, so each parse starts from the same empty
        // cache rather than one filled by the previous iteration.
        TkavroStatusCache::instance().clear();
        auto p = kavro::parseProfileXml(xml);
        // A failed parse marks the run as errored, but the loop goes on. A profile that parsed but
        // whose storable() is false counts as a failure too.
        if (!p || !p->storable())
            state.SkipWithError("profile not read");
        benchmark::DoNotOptimize(p);
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
    // xml.size() counts UTF-16 units of two bytes each, so the byte rate refers to the string as
    // held in memory. The same rule in BM_XmlScan keeps the two rates comparable.
    state.SetBytesProcessed(state.iterations() * xml.size() * 2);
}

// The floor: the same document through the streaming reader, doing nothing.
void BM_XmlScan(benchmark::State &state)
{
    const QString xml = generateProfile(int(state.range(0)));
    for (auto _ : state) {
        QXmlStreamReader r(xml);
        qint64 elements = 0;
        while (!r.atEnd()) {
            // Start elements are counted only so that the loop yields a result for DoNotOptimize.
            // Items are still reported per component, so the rate lines up with BM_ProfileParse.
            if (r.readNext() == QXmlStreamReader::StartElement)
                ++elements;
        }
        if (r.hasError())
            state.SkipWithError("bad document");
        benchmark::DoNotOptimize(elements);
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
    state.SetBytesProcessed(state.iterations() * xml.size() * 2);
}

void BM_LoadLayout(benchmark::State &state)
{
    QTemporaryDir dir;
    // Parsing and writing the cache files happen once, outside the timed loop. A failure here
    // skips the benchmark before any iteration.
    const auto p = kavro::parseProfileXml(generateProfile(int(state.range(0))));
    if (!dir.isValid() || !p || !kavro::saveProfileFiles(*p, 0, dir.path())) {
        state.SkipWithError("profile files not written");
        return;
    }
    for (auto _ : state) {
        TkavroStatusCache::instance().clear();
        // Each round reads the same files back from the temporary folder, starting from an emptied
        // status cache.
        TkavroCachedLayout l = kavro::loadLayoutFiles(0, dir.path());
        if (!l.ok())
            state.SkipWithError("profile files not read");
        benchmark::DoNotOptimize(l);
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

} // namespace

// All three run at 5,000 components, so their times compare directly.
BENCHMARK(BM_ProfileParse)->Arg(5000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_XmlScan)->Arg(5000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LoadLayout)->Arg(5000)->Unit(benchmark::kMillisecond);
