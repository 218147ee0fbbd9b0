// From push to paint: the time from the moment the device has handed a "#"
// status block to the network to the moment the switch cell that shows it
// has repainted, through the real client (persistent loop, connector,
// controller, layout, page and cell), offscreen. The poll cycle that brings
// the block is not counted. Floor: a bare TLS client on the main thread that
// polls the same fake device and shows the pushed value in a label.
#include "app_config.h"
#include "cells.h"
#include "device_protocol.h"
#include "fake_device.h"
#include "kavro_base.h"
#include "main_window.h"
#include "page_stack_host.h"
#include "profile_parser.h"
#include "profile_store.h"
#include "settings_file.h"
#include "switch_cell.h"
#include "test_pki.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QEvent>
#include <QEventLoop>
#include <QLabel>
#include <QSslConfiguration>
#include <QSslSocket>
#include <QTimer>

#include <algorithm>
#include <atomic>
#include <chrono>

namespace {

using Clock = std::chrono::steady_clock;

// Both the device's write hook and the paint filter take their times from this steady clock, so
// the difference between them is the latency.
qint64 nowNs()
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now().time_since_epoch())
        .count();
}

// Records when a widget receives a paint event.
class PaintWatch : public QObject
{
public:
    // Atomic because the wait loop compares it with writtenAt. A value of 0 means nothing has been
    // painted since the last reset.
    std::atomic<qint64> paintedAt{0};

protected:
    bool eventFilter(QObject *, QEvent *e) override
    {
        if (e->type() == QEvent::Paint)
            paintedAt = nowNs();
        // Returning false lets every event reach the widget, so the filter only observes.
        return false;
    }
};

// Runs the event loop in slices of at most 5 ms until done() holds, so socket reads and paints
// happen while waiting. Returns false once ms milliseconds have passed.
bool spinUntil(const std::function<bool()> &done, int ms)
{
    QDeadlineTimer deadline(ms);
    while (!done()) {
        if (deadline.hasExpired())
            return false;
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
    }
    return true;
}

// One account pointing at the fake device and a cached start page whose
// switch "Light" shows status 12.
void prepareAccount(quint16 port)
{
    TkavroSettingsData d;
    auto a = std::make_unique<TkavroSettings>();
    a->Accountname = QStringLiteral("Home");
    a->LocalHost = QStringLiteral("127.0.0.1");
    a->LocalPort = port;
    a->Username = QStringLiteral("user");
    a->Password = QStringLiteral("secret");
    // appcert gets the SHA-256 hex of the fake device's certificate.
    a->appcert = TestPki::sha256Hex(TestPki::deviceCert().certificate);
    d.accounts.push_back(std::move(a));
    d.accountnr = 0;
    d.introdone = 1;
    TkavroSettingsFile::save(kavro::dataFilePath(QStringLiteral("settings.xcf")), d);
    // Page 1 holds one switch, Light, on status group 12. That is the same 12 that appears in the
    // strings measurePushes pushes.
    const QString xml =
        QStringLiteral("<components><layout><frame><type>p</type><pt>r</pt><id>1</id><page>1</page>"
                       "</frame></layout><startpage>1</startpage>"
                       "<component><page>1</page><order>1</order><type>page</type><desc>Home</desc>"
                       "</component><component><page>1</page><order>2</order><type>switch</type>"
                       "<desc>Light</desc><statusgroup>12</statusgroup><sendgroup>1/1/1</sendgroup>"
                       "</component></components>");
    QString error;
    std::unique_ptr<TkavroProfile> profile = kavro::parseProfileXml(xml, &error);
    if (!profile || !kavro::saveProfileFiles(*profile, 0, QString(), &error))
        qFatal("push to paint: profile not prepared: %s", qPrintable(error));
}

// Pushes a changing value and times each push from the device's write to the
// paint; the median and the 90th percentile go to the counters.
void measurePushes(benchmark::State &state, FakeDevice &device, PaintWatch &watch,
                   const std::function<bool(int)> &shows)
{
    std::atomic<qint64> writtenAt{0};
    // The hook records the moment the device has written the status block. It is removed after the
    // loop, so it no longer refers to the local writtenAt.
    device.setStatusWrittenHook([&writtenAt] { writtenAt = nowNs(); });
    std::vector<double> ms;
    int value = 0;
    for (auto _ : state) {
        // The value alternates 1, 0, 1, ..., so every push changes what is shown and forces a
        // repaint.
        value ^= 1;
        writtenAt = 0;
        watch.paintedAt = 0;
        device.pushStatus(QStringLiteral("S 12 I %1").arg(value));
        // Three conditions must all hold: the write has happened, a paint has come after it, and
        // the widget shows the new value. A paint of the old value that comes before the write
        // does not end the wait.
        if (!spinUntil(
                [&] { return writtenAt != 0 && watch.paintedAt > writtenAt && shows(value); },
                5000)) {
            state.SkipWithError("the pushed value was not painted");
            break;
        }
        // Only the span from write to paint becomes the manual iteration time, so the poll cycle
        // that fetches the block is left out.
        const double seconds = double(watch.paintedAt - writtenAt) / 1e9;
        state.SetIterationTime(seconds);
        ms.push_back(seconds * 1000);
    }
    device.setStatusWrittenHook({});
    if (ms.empty())
        return;
    std::sort(ms.begin(), ms.end());
    // With 40 iterations, the median is ms[20] and the 90th percentile is ms[36] of the sorted
    // list.
    state.counters["median_ms"] = ms[ms.size() / 2];
    state.counters["p90_ms"] = ms[ms.size() * 9 / 10];
}

FakeDevice &startDevice(FakeDevice &device)
{
    // The CA issuer is stored before start, and the device is returned so that the call can be
    // chained.
    TkavroConfig::setValue(QLatin1String(TkavroConfig::kDeviceCaIssuerKey),
                           TestPki::caIssuerOneLine());
    // Only pushes produce status blocks.
    device.setQuietIdlePolls(true);
    device.start();
    return device;
}

void BM_PushToPaint(benchmark::State &state)
{
    FakeDevice device;
    startDevice(device);
    prepareAccount(device.port());
    kavro::registerCells();
    TkavroMainForm w({QStringLiteral("--size=700x500")});
    w.setPageStackFactory(TkavroPageStackHost::factory());
    w.showStart();
    TkavroSwitchCell *cell = nullptr;
    // Waits up to 10 s for a visible switch labelled Light and for more than two polls, so the
    // connection is already polling when the first push goes out.
    if (!spinUntil(
            [&] {
                for (TkavroSwitchCell *c : w.findChildren<TkavroSwitchCell *>())
                    if (c->isVisible() && c->leftLabel()->text() == QLatin1String("Light"))
                        cell = c;
                return cell && device.pollCount() > 2;
            },
            10000)) {
        state.SkipWithError("no connected switch");
        return;
    }
    PaintWatch watch;
    // The filter goes on every child as well as the cell, because a paint event sent to a child
    // widget does not pass through a filter installed on its parent.
    for (QWidget *part : cell->findChildren<QWidget *>())
        part->installEventFilter(&watch);
    cell->installEventFilter(&watch);
    // A round succeeds only once onoff() matches the pushed value, with 1 meaning on.
    measurePushes(state, device, watch, [cell](int v) { return cell->onoff() == (v == 1); });
}

void BM_PushToPaintFloor(benchmark::State &state)
{
    FakeDevice device;
    startDevice(device);
    QLabel label(QStringLiteral("-"));
    label.resize(200, 40);
    label.show();
    QSslSocket s;
    QSslConfiguration conf = QSslConfiguration::defaultConfiguration();
    conf.setPeerVerifyMode(QSslSocket::VerifyNone);
    s.setSslConfiguration(conf);
    s.connectToHostEncrypted(QStringLiteral("127.0.0.1"), device.port());
    if (!s.waitForEncrypted(5000)) {
        state.SkipWithError("no TLS connection");
        return;
    }
    kavro::proto::TRequestFrame setUp;
    setUp.command = QStringLiteral("setPC");
    setUp.version = 2;
    s.write(kavro::proto::frameRequest(setUp));
    // Here only the first part of the trailer ends a block. Each complete block is cut from the
    // buffer, and only the text after its last '#' goes to the label.
    const QByteArray end("\xC2\xA7"
                         "ENDRESULT"
                         "\xC2\xA7");
    QByteArray buffer;
    QObject::connect(&s, &QSslSocket::readyRead, &label, [&] {
        buffer += s.readAll();
        qsizetype at;
        while ((at = buffer.indexOf(end)) >= 0) {
            const QByteArray block = buffer.left(at);
            buffer.remove(0, at + end.size());
            const qsizetype hash = block.lastIndexOf('#');
            // A block with no '#', or with nothing after it, leaves the label as it was.
            if (hash >= 0 && block.size() > hash + 1)
                label.setText(QString::fromUtf8(block.mid(hash + 1)));
        }
    });
    QTimer poll;
    // Every 100 ms the floor sends a bare "*" line as its poll, and the pushed block comes back in
    // the answer to such a poll.
    QObject::connect(&poll, &QTimer::timeout, &s, [&] { s.write("*\r\n"); });
    poll.start(100);
    PaintWatch watch;
    label.installEventFilter(&watch);
    measurePushes(state, device, watch,
                  [&label](int v) { return label.text() == QStringLiteral("S 12 I %1").arg(v); });
}

} // namespace

// Both run 40 fixed iterations on manual time, so the reported time is only the write-to-paint
// span that measurePushes sets in each round.
BENCHMARK(BM_PushToPaintFloor)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(40);
BENCHMARK(BM_PushToPaint)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(40);
