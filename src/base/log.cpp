/*
 * Writes timestamped lines to one process-wide log file and hands each text to an optional viewer.
 * All state lives in a single function-local LogState guarded by its mutex, and Log does nothing
 * until openLog has succeeded. The viewer is copied under the lock but called through queueOnMain
 * after the lock is released, so the callback never runs with the mutex held.
 */
#include "log.h"

#include "task_delayed.h"

#include <QFile>
#include <QMutex>
#include <QTime>

namespace kavro {

namespace {
struct LogState
{
    QMutex mutex;
    QFile file;
    std::function<void(const QString &)> viewer;
};

LogState &state()
{
    static LogState s;
    return s;
}
} // namespace

bool openLog(const QString &path)
{
    LogState &s = state();
    QMutexLocker lock(&s.mutex);
    if (s.file.isOpen())
        s.file.close();
    s.file.setFileName(path);
    const bool existed = s.file.exists();
    // Append mode keeps earlier lines, and only a file that this call created is narrowed to owner
    // access.
    if (!s.file.open(QIODevice::WriteOnly | QIODevice::Append))
        return false;
    if (!existed)
        s.file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    return true;
}

void closeLog()
{
    LogState &s = state();
    QMutexLocker lock(&s.mutex);
    s.file.close();
}

bool isLogOpen()
{
    LogState &s = state();
    QMutexLocker lock(&s.mutex);
    return s.file.isOpen();
}

void setLogViewer(std::function<void(const QString &)> viewer)
{
    LogState &s = state();
    QMutexLocker lock(&s.mutex);
    s.viewer = std::move(viewer);
}

void Log(const QString &text)
{
    LogState &s = state();
    std::function<void(const QString &)> viewer;
    {
        QMutexLocker lock(&s.mutex);
        if (!s.file.isOpen())
            return;
        const QString line = QTime::currentTime().toString(QStringLiteral("HH:mm:ss")) +
                             QStringLiteral(" - ") + text + QStringLiteral("\r\n");
        s.file.write(line.toUtf8());
        s.file.flush();
        viewer = s.viewer;
    }
    if (viewer)
        queueOnMain([viewer, text] { viewer(text); });
}

} // namespace kavro
