// Shared main of the benchmarks: a Qt application object and private data
// and config folders, like the tests.
#include <benchmark/benchmark.h>

#include <QDir>
#include <QGuiApplication>
#ifdef KAVRO_BENCH_WIDGETS
#include <QApplication>
#endif
#include <QSettings>
#include <QTemporaryDir>

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QTemporaryDir home(QDir::tempPath() + QStringLiteral("/kavro-bench-XXXXXX"));
    qputenv("XDG_DATA_HOME", QDir(home.path()).filePath(QStringLiteral("data")).toUtf8());
    qputenv("XDG_CONFIG_HOME", QDir(home.path()).filePath(QStringLiteral("config")).toUtf8());
    QCoreApplication::setApplicationName(QStringLiteral("kavro"));
    {
        // Clients the benchmarks start search for a device on loopback only
        // and call no web address but loopback.
        QSettings config(QDir(home.path()).filePath(QStringLiteral("config/kavro/kavro.conf")),
                         QSettings::IniFormat);
        config.setValue(QStringLiteral("discovery/broadcastAddress"), QStringLiteral("127.0.0.1"));
        config.setValue(QStringLiteral("discovery/targetPort"), 9);
        config.setValue(QStringLiteral("webapi/baseUrl"), QStringLiteral("https://127.0.0.1:9"));
    }
#ifdef KAVRO_BENCH_WIDGETS
    QApplication app(argc, argv);
#else
    QGuiApplication app(argc, argv);
#endif
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
