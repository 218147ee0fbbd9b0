// Distributing status text: the same 10,000 lines applied to layouts of 500
// and 5,000 receivers. The cost per line must stay flat as the layout grows.
// Floor: parsing the same text alone. For contrast, offering every line to
// every receiver as a plain walk would.
#include "status_router.h"
#include "status_text.h"

#include <benchmark/benchmark.h>

#include <QRandomGenerator>

#include <memory>
#include <vector>

namespace {

constexpr int kLines = 10000;
constexpr int kCellsPerPage = 20;
constexpr int kPagesPerStack = 8;

// Ids 0 … 499 change; a tenth of the lines concern ids nobody shows.
QString generateText()
{
    QRandomGenerator rng(4711);
    QString text;
    for (int i = 0; i < kLines; ++i) {
        const int n = int(rng.bounded(500u));
        if (i % 10 == 9)
            text += QStringLiteral("S rtc%1 F %2.5\n").arg(n).arg(i % 30);
        else if (i % 3 == 0)
            text += QStringLiteral("S %1 I %2\r\n").arg(n).arg(i % 2);
        else
            text += QStringLiteral("S %1 F %2,%3\n").arg(n).arg(i % 30).arg(i % 10);
    }
    return text;
}

// A cell reduced to what every cell does: compare, and keep the value.
class Cell : public IkavroStatusReceiver
{
public:
    explicit Cell(QString id) : id(std::move(id)) {}
    void processStatusString(const QString &group, const QString &value, const QString &) override
    {
        if (group == id) {
            last = value;
            ++hits;
        }
    }
    QString id;
    QString last;
    qint64 hits = 0;
};

// Receiver i shows status id i, on a list page of kCellsPerPage cells.
std::vector<std::unique_ptr<Cell>> makeCells(int n, TkavroStatusRouter *router)
{
    std::vector<std::unique_ptr<Cell>> cells;
    for (int i = 0; i < n; ++i) {
        cells.push_back(std::make_unique<Cell>(QString::number(i)));
        if (router) {
            const int page = i / kCellsPerPage;
            TkavroStatusPlace place;
            place.page =
                TkavroStatusPlace::pagePath({page / kPagesPerStack}, page % kPagesPerStack);
            place.slot = i % kCellsPerPage;
            router->registerReceiver(cells.back().get(), place, {cells.back()->id});
        }
    }
    return cells;
}

void perLine(benchmark::State &state)
{
    state.SetItemsProcessed(state.iterations() * kLines);
    state.counters["per_line"] = benchmark::Counter(
        kLines, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

void BM_StatusDistribute(benchmark::State &state)
{
    const QString text = generateText();
    TkavroStatusRouter router;
    const auto cells = makeCells(int(state.range(0)), &router);
    router.processStatusData(text); // ranks the layout once
    for (auto _ : state)
        router.processStatusData(text);
    qint64 hits = 0;
    for (const auto &c : cells)
        hits += c->hits;
    benchmark::DoNotOptimize(hits);
    perLine(state);
}

// The floor: the same text parsed into records, delivered to nobody.
void BM_StatusParse(benchmark::State &state)
{
    const QString text = generateText();
    for (auto _ : state) {
        kavro::StatusText t = kavro::parseStatusText(text);
        benchmark::DoNotOptimize(t);
    }
    perLine(state);
}

// Every line offered to every receiver, each comparing its id.
void BM_StatusBroadcast(benchmark::State &state)
{
    const QString text = generateText();
    const auto cells = makeCells(int(state.range(0)), nullptr);
    for (auto _ : state) {
        const kavro::StatusText t = kavro::parseStatusText(text);
        for (const kavro::StatusLine &l : t.lines) {
            for (const auto &c : cells)
                c->processStatusString(l.id, l.value, l.type);
        }
    }
    perLine(state);
}

} // namespace

BENCHMARK(BM_StatusDistribute)->Arg(500)->Arg(5000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StatusParse)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StatusBroadcast)->Arg(500)->Arg(5000)->Unit(benchmark::kMillisecond);
