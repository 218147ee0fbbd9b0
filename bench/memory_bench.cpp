// Settled memory: the resident memory of the client showing a cached account
// whose start page holds no, 500 or 5,000 rows, once it has stopped changing,
// against a plain Qt program that shows the same number of visible rows.
// Both are measured in the same iteration; the counters are in MiB and
// `ratio` is client / plain.
#include "cached_account.h"

#include <benchmark/benchmark.h>

#include <QDeadlineTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>

#include <cmath>

namespace {

constexpr int kWidth = 800;
constexpr int kHeight = 700;
// Rows of 50 below a 50-high header, the last one cut.
constexpr int kVisibleRows = (kHeight - 50 + 49) / 50;

QString preparedDataHome(int rows)
{
    static QTemporaryDir dir;
    const QString data = kavro::bench::benchDataHome(dir.path()) + QStringLiteral("-%1").arg(rows);
    static QStringList made;
    if (!made.contains(data)) {
        kavro::bench::writeCachedAccount(data, rows);
        made << data;
    }
    return data;
}

// VmRSS of a process in KiB; -1 when it cannot be read.
qint64 residentKiB(qint64 pid)
{
    QFile f(QStringLiteral("/proc/%1/status").arg(pid));
    if (!f.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : f.readAll().split('\n')) {
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').value(0).toLongLong();
    }
    return -1;
}

// Starts the program and waits until its resident memory has not changed by
// more than 1 % for a second (at most 20 s); answers that figure in KiB, or
// -1 when the program ended or never settled.
qint64 settledKiB(const QString &program, const QStringList &args, const QString &dataHome)
{
    QProcess p;
    kavro::bench::prepareProcess(p, dataHome);
    p.start(program, args);
    if (!p.waitForStarted(10000))
        return -1;
    QDeadlineTimer deadline(20000);
    qint64 last = -1;
    int steady = 0;
    qint64 result = -1;
    while (!deadline.hasExpired() && p.state() == QProcess::Running) {
        QThread::msleep(100);
        const qint64 now = residentKiB(p.processId());
        if (now > 0 && last > 0 && std::llabs(now - last) * 100 <= last) {
            if (++steady >= 10) {
                result = now;
                break;
            }
        } else {
            steady = 0;
        }
        last = now;
    }
    p.terminate();
    if (!p.waitForFinished(10000)) {
        p.kill();
        p.waitForFinished(5000);
    }
    return result;
}

void BM_SettledMemory(benchmark::State &state)
{
    const QString size = QStringLiteral("--size=%1x%2").arg(kWidth).arg(kHeight);
    const QString home = preparedDataHome(int(state.range(0)));
    double client = 0;
    double plain = 0;
    for (auto _ : state) {
        const qint64 c = settledKiB(QStringLiteral(KAVRO_CLIENT_BINARY), {size}, home);
        const qint64 f = settledKiB(QStringLiteral(KAVRO_PLAIN_ROWS_BINARY),
                                    {size, QStringLiteral("--rows=%1").arg(kVisibleRows)}, home);
        if (c < 0 || f <= 0) {
            state.SkipWithError("a program did not settle");
            return;
        }
        client += double(c);
        plain += double(f);
    }
    const double n = double(state.iterations());
    state.counters["client_MiB"] = client / n / 1024;
    state.counters["plain_MiB"] = plain / n / 1024;
    state.counters["ratio"] = client / plain;
}
BENCHMARK(BM_SettledMemory)
    ->Arg(0)
    ->Arg(500)
    ->Arg(5000)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);

} // namespace
