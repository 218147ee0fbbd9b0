// Frames per second of a 1920x1080 quality-80 MJPEG stream from the fake
// camera on loopback, decoded and handed to the view, against the floor:
// the same frames decoded by libjpeg-turbo alone in one loop. The camera
// sends as fast as the client reads (argument 0; the camera's writing then
// competes with the decoding for the processor) or every 5 ms (argument 5,
// faster than the floor). The display run also reports how far the frame
// shown was behind the newest frame the camera had sent (in frames, kernel
// socket buffers included).
#include "fake_camera.h"
#include "fake_thread.h"
#include "mjpeg_decoder.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QBuffer>
#include <QEventLoop>
#include <QImage>
#include <QTimer>
#include <QPainter>

#include <turbojpeg.h>

#include <algorithm>
#include <vector>

namespace {

constexpr int kFrames = 32; // distinct frames, sent in turn
const QSize kSize(1920, 1080);

// A picture with the detail of a camera's (gradients, texture, edges), its
// number drawn along the top as sixteen black or white blocks.
QByteArray cameraLikeFrame(int number)
{
    QImage img(kSize, QImage::Format_RGB32);
    quint32 seed = 2463534242u + quint32(number) * 977u;
    for (int y = 0; y < img.height(); ++y) {
        auto *line = reinterpret_cast<QRgb *>(img.scanLine(y));
        for (int x = 0; x < img.width(); ++x) {
            seed ^= seed << 13;
            seed ^= seed >> 17;
            seed ^= seed << 5;
            const int noise = int(seed & 31) - 16;
            const int r = std::clamp((x * 255) / img.width() + noise, 0, 255);
            const int g = std::clamp((y * 255) / img.height() + noise, 0, 255);
            const int b = std::clamp(((x + y + number * 40) / 8 % 2) * 120 + 60 + noise, 0, 255);
            line[x] = qRgb(r, g, b);
        }
    }
    QPainter p(&img);
    const int cell = img.width() / 16;
    for (int bit = 0; bit < 16; ++bit)
        p.fillRect(bit * cell, 0, cell, cell, (number >> bit) & 1 ? Qt::black : Qt::white);
    p.end();
    QByteArray out;
    QBuffer buffer(&out);
    buffer.open(QIODevice::WriteOnly);
    img.save(&buffer, "JPEG", 80);
    return out;
}

const QList<QByteArray> &frames()
{
    static const QList<QByteArray> list = [] {
        QList<QByteArray> l;
        for (int i = 0; i < kFrames; ++i)
            l << cameraLikeFrame(i);
        return l;
    }();
    return list;
}

// The frame number the fake camera drew along the top of a picture.
int frameNumber(const QImage &img)
{
    const int cell = std::max(1, img.width() / 16);
    int n = 0;
    for (int bit = 0; bit < 16; ++bit)
        if (qGray(img.pixel(bit * cell + cell / 2, cell / 2)) < 128)
            n |= 1 << bit;
    return n;
}

void BM_JpegDecodeFloor(benchmark::State &state)
{
    frames(); // made before the clock runs
    tjhandle h = tjInitDecompress();
    std::vector<unsigned char> out(size_t(kSize.width()) * kSize.height() * 4);
    qsizetype i = 0;
    for (auto _ : state) {
        const QByteArray &f = frames()[i++ % kFrames];
        if (tjDecompress2(h, reinterpret_cast<const unsigned char *>(f.constData()),
                          static_cast<unsigned long>(f.size()), out.data(), kSize.width(),
                          kSize.width() * 4, kSize.height(), TJPF_BGRX, 0) != 0) {
            state.SkipWithError("decode failed");
            break;
        }
        benchmark::DoNotOptimize(out.data());
    }
    tjDestroy(h);
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_JpegDecodeFloor)->Unit(benchmark::kMillisecond);

void BM_MjpegDisplay(benchmark::State &state)
{
    frames();
    FakeCamera camera;
    if (!camera.start()) {
        state.SkipWithError("no fake camera");
        return;
    }
    FakeStreamOptions o;
    // 0: as fast as the client reads; else the camera's own pace.
    o.intervalMs = int(state.range(0));
    FakeHttpAnswer stream = FakeHttpAnswer::mjpegStream(o);
    stream.pictures = frames();
    camera.setAnswer(QStringLiteral("/video"), stream);

    TMJPEGDecoder decoder;
    int shown = 0;
    int maxBehind = 0;
    decoder.OnFrame = [&](TMJPEGDecoder *, const QImage &frame) {
        ++shown;
        // Frames the camera had sent beyond the one shown (modulo the cycle).
        const int newest = (camera.framesSent() - 1) % kFrames;
        const int behind = (newest - frameNumber(frame) + kFrames) % kFrames;
        if (shown > 3)
            maxBehind = std::max(maxBehind, behind);
    };
    decoder.Connect(camera.baseUrl() + QStringLiteral("/video"));
    if (!FakeThread::waitUntil([&] { return shown >= 3; }, 20000)) {
        state.SkipWithError("no frames");
        return;
    }
    int total = 0;
    for (auto _ : state) {
        const int target = shown + 1;
        while (shown < target)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
        ++total;
    }
    state.SetItemsProcessed(total);
    state.counters["max_frames_behind"] = maxBehind;
    state.counters["decoded"] = decoder.framesDecoded();
    state.counters["sent"] = camera.framesSent();
    state.counters["shown"] = shown;
    state.counters["frame_kB"] = double(frames().first().size()) / 1024;
    decoder.Disconnect();
}
BENCHMARK(BM_MjpegDisplay)->Arg(0)->Arg(5)->Unit(benchmark::kMillisecond)->UseRealTime();

// Processor time of a camera with a still picture between two pictures:
// the worker sleeps until the next one is due.
void BM_IdleStillCamera(benchmark::State &state)
{
    FakeCamera camera;
    if (!camera.start()) {
        state.SkipWithError("no fake camera");
        return;
    }
    camera.setAnswer(QStringLiteral("/snap.jpg"), FakeHttpAnswer::stillPicture());
    TMJPEGDecoder decoder;
    decoder.refreshMs = 3000;
    int shown = 0;
    decoder.OnFrame = [&](TMJPEGDecoder *, const QImage &) { ++shown; };
    decoder.Connect(camera.baseUrl() + QStringLiteral("/snap.jpg"));
    if (!FakeThread::waitUntil([&] { return shown >= 1; }, 5000)) {
        state.SkipWithError("no picture");
        return;
    }
    for (auto _ : state) {
        // Two seconds without a picture due, the main loop waiting.
        QEventLoop loop;
        QTimer::singleShot(2000, &loop, &QEventLoop::quit);
        loop.exec();
    }
    decoder.Disconnect();
}
// Process CPU time (every thread, the fake camera's included) against wall
// time: near zero while idle.
BENCHMARK(BM_IdleStillCamera)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1)
    ->MeasureProcessCPUTime()
    ->UseRealTime();

} // namespace
