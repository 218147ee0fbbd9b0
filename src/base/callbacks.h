#pragma once

#include <QList>
#include <QString>

#include <functional>

#include <memory>
#include <vector>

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
// The document events hand over the records they read: a receiver moves
// out of the lists what it keeps; what is left is freed after the call.
using SceneItemList = std::vector<std::unique_ptr<SceneListItem>>;
using SchedulerItemList = std::vector<std::unique_ptr<SchedulerListItem>>;
using AlertItemList = std::vector<std::unique_ptr<AlertLogItem>>;
using SLIProc = std::function<void(SceneItemList &l)>;
using SIMUProc = std::function<void(bool a, SceneItemList &l, bool ro, int s)>;
using SLIBProc = std::function<void(SceneItemList &l, bool canadd)>;
using SDLProc = std::function<void(int sceneid, SceneItemList &l, SceneItemList &l2)>;
using SCLProc = std::function<void(SchedulerItemList &l)>;
using ALProc = std::function<void(AlertItemList &l)>;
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
