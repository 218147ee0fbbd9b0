// Cold start: from starting the client process to the first painted page of
// a cached 300-row account (switches and values), against the floor of a
// bare Qt window with one label started and painted the same way.
#include "cached_account.h"

#include <benchmark/benchmark.h>

#include <QDir>
#include <QElapsedTimer>
#include <QProcess>
#include <QTemporaryDir>

#include <algorithm>
#include <vector>

namespace {

// A private data folder with one account and the cached files of a profile
// whose start page holds 300 rows.
const QString &preparedDataHome()
{
    static QTemporaryDir dir;
    static const QString home = [] {
        const QString data = kavro::bench::benchDataHome(dir.path());
        kavro::bench::writeCachedAccount(data, 300);
        return data;
    }();
    return home;
}

// Milliseconds from starting the program to its normal end; -1 on failure.
double runOnce(const QString &program, const QStringList &args, const QString &dataHome)
{
    QProcess p;
    kavro::bench::prepareProcess(p, dataHome);
    QElapsedTimer t;
    t.start();
    p.start(program, args);
    if (!p.waitForFinished(60000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0)
        return -1;
    return double(t.nsecsElapsed()) / 1e6;
}

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

// The client and the floor (a bare window with one label, shown, painted
// once, closed) run in turns, so that a slower moment of the machine weighs
// on both. The time is the client's; `floor_ms` is the floor's median and
// `ratio` the median of client / floor over the pairs.
void BM_ColdStart(benchmark::State &state)
{
    const QStringList args{QStringLiteral("--size=800x700"), QStringLiteral("--quit-when-shown")};
    std::vector<double> floors;
    std::vector<double> ratios;
    for (auto _ : state) {
        const double c = runOnce(QStringLiteral(KAVRO_CLIENT_BINARY), args, preparedDataHome());
        const double b = runOnce(QStringLiteral(KAVRO_BARE_WINDOW_BINARY), {}, preparedDataHome());
        if (c < 0 || b <= 0) {
            state.SkipWithError("a program did not end normally");
            return;
        }
        floors.push_back(b);
        ratios.push_back(c / b);
        state.SetIterationTime(c / 1e3);
    }
    state.counters["floor_ms"] = median(floors);
    state.counters["ratio"] = median(ratios);
}
BENCHMARK(BM_ColdStart)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(20);

} // namespace
