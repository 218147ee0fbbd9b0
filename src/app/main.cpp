// kavro desktop client: start-up.
#include "cells.h"
#include "command_line.h"
#include "con_thread.h"
#include "http_call.h"
#include "kavro_base.h"
#include "log.h"
#include "main_window.h"
#include "mjpeg_decoder.h"
#include "page_stack_host.h"
#include "pages.h"
#include "rtsp_player.h"
#include "sem_form.h"
#include "web_cell.h"
#include "window_modes.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QIcon>
#include <QPointer>

#include <cstdio>
#include <memory>

int main(int argc, char **argv)
{
    QStringList args;
    for (int i = 1; i < argc; ++i)
        args << QString::fromLocal8Bit(argv[i]);
    // Help needs no display.
    if (kavro::parseCommandLine(args, {}, {}).help) {
        std::fputs(qPrintable(kavro::commandLineHelp()), stdout);
        return 0;
    }

    const QByteArray platform = kavro::window::preferredPlatform(
        !qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY"), !qEnvironmentVariableIsEmpty("DISPLAY"),
        !qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"));
    if (!platform.isEmpty())
        qputenv("QT_QPA_PLATFORM", platform);

    // Camera streams and alert sounds share one media backend, chosen by the
    // first media object.
    TRtspPlayer::preferGStreamer();

    QApplication::setApplicationName(QStringLiteral("kavro"));
    QApplication app(argc, argv);
    // The installed desktop entry's name, so that Wayland desktops match the
    // window to it.
    QGuiApplication::setDesktopFileName(QStringLiteral("net.kavro.kavro"));
    QApplication::setWindowIcon(
        QIcon::fromTheme(QStringLiteral("kavro"), QIcon(QStringLiteral(":/app/kavro.svg"))));
    if (QGuiApplication::platformName() == QLatin1String("wayland"))
        std::fputs(qPrintable(kavro::window::placementWarning()), stderr);

    int rc = 0;
    {
        kavro::registerCells();
        TkavroWebCell::install();
        TkavroMainForm::setDefaultPageStackFactory(TkavroPageStackHost::factory());
        auto window = std::make_unique<TkavroMainForm>(args);
        // The energy manager's window needs the browser, which only the
        // program links.
        QPointer<TSEMForm> sem;
        window->onOpenDialog = [&sem, w = window.get()](const QString &name) {
            if (name != QLatin1String("SEM") || !w->quib())
                return;
            if (!sem) {
                sem = new TSEMForm(*w->quib(), w);
                sem->setWindowModality(Qt::WindowModal);
            }
            sem->Init();
            sem->show();
            sem->move(w->geometry().center() - sem->rect().center());
        };
        window->showStart();
        TkavroPages::setSlidesEnabled(true);
        rc = app.exec();
    }
    // Connection workers and web calls still on their way get up to a second
    // to end before the application object goes.
    QDeadlineTimer workers(1000);
    TkavroConThread::waitForWorkers(int(workers.remainingTime()));
    THTTPcall::waitForWorkers(int(workers.remainingTime()));
    TMJPEGDecoder::waitForWorkers(int(workers.remainingTime()));
    kavro::finalizeBase();
    kavro::closeLog();
    return rc;
}
