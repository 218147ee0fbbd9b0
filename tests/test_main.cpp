// Shared GoogleTest main for every kavro test binary.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QGuiApplication>
#ifdef KAVRO_TEST_WIDGETS
#include <QApplication>
#endif
#include <QSettings>
#include <QTemporaryDir>

#include <memory>

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");

    // Every test binary gets its own data and config folders.
    QTemporaryDir home(QDir::tempPath() + QStringLiteral("/kavro-test-XXXXXX"));
    if (home.isValid()) {
        qputenv("XDG_DATA_HOME", QDir(home.path()).filePath(QStringLiteral("data")).toUtf8());
        qputenv("XDG_CONFIG_HOME", QDir(home.path()).filePath(QStringLiteral("config")).toUtf8());
        qputenv("XDG_CACHE_HOME", QDir(home.path()).filePath(QStringLiteral("cache")).toUtf8());
    }

    testing::InitGoogleTest(&argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("kavro"));
#ifdef KAVRO_TEST_WIDGETS
    QApplication app(argc, argv);
#else
    QGuiApplication app(argc, argv);
#endif
    {
        // A web call that a test did not point at a fake goes nowhere but
        // the loopback interface.
        QSettings config(QSettings::NativeFormat, QSettings::UserScope, QStringLiteral("kavro"),
                         QStringLiteral("kavro"));
        if (!config.contains(QStringLiteral("webapi/baseUrl")))
            config.setValue(QStringLiteral("webapi/baseUrl"),
                            QStringLiteral("https://127.0.0.1:9"));
        // Nor does the device search of a window that a test shows.
        if (!config.contains(QStringLiteral("discovery/broadcastAddress"))) {
            config.setValue(QStringLiteral("discovery/broadcastAddress"),
                            QStringLiteral("127.0.0.1"));
            config.setValue(QStringLiteral("discovery/targetPort"), 9);
        }
    }
    return RUN_ALL_TESTS();
}
