#pragma once

#include <QList>
#include <QString>

#include <functional>

class QImage;
class TkavroRequest;
struct SceneListItem;
struct SchedulerListItem;
struct SchedulerTime;
struct AlertLogItem;

// Event types shared by all subsystems. An empty function means "not
// assigned": events are raised only when assigned.
using TNProc = std::function<void()>;
using TSProc = std::function<void(const QString &text)>;
using TISProc = std::function<void(int status, const QString &text)>;
using TFProc = std::function<void(int error, int status, const QString &text)>;
using TRProc = std::function<void(TkavroRequest *req)>;
using TIProc = std::function<void(int i)>;
using SLIProc = std::function<void(const QList<SceneListItem *> &l)>;
using SIMUProc = std::function<void(bool a, const QList<SceneListItem *> &l, bool ro, int s)>;
using SLIBProc = std::function<void(const QList<SceneListItem *> &l, bool canadd)>;
using SDLProc = std::function<void(int sceneid, const QList<SceneListItem *> &l,
                                   const QList<SceneListItem *> &l2)>;
using SCLProc = std::function<void(const QList<SchedulerListItem *> &l)>;
using ALProc = std::function<void(const QList<AlertLogItem *> &l)>;
using SSIProc = std::function<void(SceneListItem *item)>;
using SCSProc = std::function<void(quint32 color)>;
using OCCFunc = std::function<bool()>;
using SVLProc =
    std::function<void(const QString &id, const QString &eis, const QString &value, int tag)>;
using OCTCProc = std::function<void(int w, int v)>;
using STICProc = std::function<void(const SchedulerTime &st)>;
using SSSProc = std::function<void(int id, const QImage &bmp)>;

// Told of each value a cell or dialog sets, and of the end of the batch.
struct TSetValueListener
{
    SVLProc setValue;
    TNProc allSet;
};
