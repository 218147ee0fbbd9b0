// Requests per second over one persistent connection to the fake device,
// against the floor: a bare TLS request-answer loop to the same fake.
#include "app_config.h"
#include "connector.h"
#include "device_protocol.h"
#include "fake_device.h"
#include "fake_thread.h"
#include "request.h"
#include "settings.h"
#include "test_pki.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QSslConfiguration>
#include <QSslSocket>

namespace {

// Stores the test CA issuer in the configuration, then starts the fake device. Each benchmark
// builds its own Setup, so the device lives only as long as that benchmark.
struct Setup
{
    FakeDevice device;
    Setup()
    {
        TkavroConfig::setValue(QLatin1String(TkavroConfig::kDeviceCaIssuerKey),
                               TestPki::caIssuerOneLine());
        device.start();
    }
};

// This byte sequence closes each answer. It is matched whole, so a trailer split across two reads
// is still found once both parts are in the buffer.
const QByteArray kTrailer("\xC2\xA7"
                          "ENDRESULT"
                          "\xC2\xA7"
                          "\xC2\xA7"
                          "NEXTCOMMAND");

// Reads until the stream has shown the trailer; false on a dead socket.
bool readUntilTrailer(QSslSocket &s, QByteArray &buffer)
{
    while (!buffer.contains(kTrailer)) {
        // Three seconds without new bytes count as a dead socket.
        if (!s.waitForReadyRead(3000))
            return false;
        buffer += s.readAll();
    }
    // Bytes after the trailer stay in the buffer, so the start of a following answer read together
    // with this one is kept for the next call.
    buffer.remove(0, buffer.indexOf(kTrailer) + kTrailer.size());
    return true;
}

void BM_BareTlsRequestLoop(benchmark::State &state)
{
    Setup setup;
    QSslSocket s;
    QSslConfiguration conf = QSslConfiguration::defaultConfiguration();
    // Peer verification is off, so only the request-answer loop is measured.
    conf.setPeerVerifyMode(QSslSocket::VerifyNone);
    s.setSslConfiguration(conf);
    s.connectToHostEncrypted(QStringLiteral("127.0.0.1"), setup.device.port());
    if (!s.waitForEncrypted(5000)) {
        state.SkipWithError("no TLS connection");
        return;
    }
    // The setPC version 2 frame goes first, and its answer is read and dropped before the clock
    // starts. The timed requests reuse the same frame with only the command changed.
    kavro::proto::TRequestFrame f;
    f.command = QStringLiteral("setPC");
    f.version = 2;
    s.write(kavro::proto::frameRequest(f));
    QByteArray buffer;
    readUntilTrailer(s, buffer);
    f.command = QStringLiteral("/iphone/value");
    const QByteArray request = kavro::proto::frameRequest(f);
    for (auto _ : state) {
        s.write(request);
        if (!readUntilTrailer(s, buffer)) {
            state.SkipWithError("connection lost");
            return;
        }
    }
    state.SetItemsProcessed(state.iterations());
}

void BM_PersistentRequests(benchmark::State &state)
{
    Setup setup;
    TkavroSettings account;
    account.LocalHost = QStringLiteral("127.0.0.1");
    account.LocalPort = setup.device.port();
    // appcert gets the SHA-256 hex of the fake device's certificate.
    account.appcert = TestPki::sha256Hex(TestPki::deviceCert().certificate);
    TkavroConnector connector;
    connector.settings = &account;
    int answered = 0;
    connector.onRequestSucces = [&](TkavroRequest *) { ++answered; };
    connector.Connect();
    // Runs the event loop for up to 5 s until status reaches 2. Otherwise the benchmark is
    // skipped.
    if (!FakeThread::waitUntil([&] { return connector.status == 2; }, 5000)) {
        state.SkipWithError("no persistent connection");
        return;
    }
    TkavroRequest r;
    r.postcom = QStringLiteral("/iphone/value");
    r.postver = 2;
    // Each iteration sends one request and spins the event loop until onRequestSucces has counted
    // one more answer, so requests go strictly one at a time. An answer that never succeeds blocks
    // here, with no timeout.
    for (auto _ : state) {
        const int before = answered;
        connector.Request(&r, true);
        while (answered == before)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    }
    state.SetItemsProcessed(state.iterations());
    connector.Disconnect();
}

} // namespace

// Both use wall time and run for at least 2 s, since most of each round is spent waiting on the
// socket or the event loop rather than the processor.
BENCHMARK(BM_BareTlsRequestLoop)->Unit(benchmark::kMicrosecond)->MinTime(2.0)->UseRealTime();
BENCHMARK(BM_PersistentRequests)->Unit(benchmark::kMicrosecond)->MinTime(2.0)->UseRealTime();
