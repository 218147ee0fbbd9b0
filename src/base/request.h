#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

class TkavroRequest;
using TkavroRequestList = std::vector<std::unique_ptr<TkavroRequest>>;

// One command sent to the device and, after the answer, its result. The
// controller creates and owns every request; connections never free one.
class TkavroRequest
{
public:
    TkavroRequest();
    ~TkavroRequest();
    Q_DISABLE_COPY_MOVE(TkavroRequest)

    QString postcom;
    qint32 postver = 0;
    qint32 postsubver = -1;
    std::optional<QStringList> postbody; // nullopt: one empty body line
    QDateTime onTime;
    QPointer<QObject> sender; // not owned; clears itself when the sender goes away
    qint32 toDo = 0;
    bool doReturn = false;
    qint32 nid = 0;
    QString snid;
    qint32 tag = 0;
    bool simuPlayback = false;
    qint32 ErrorNr = 0;
    qint32 statusCode = 0;
    qint32 contentType = 0;
    QString requestResultString;
    QByteArray requestData;
    std::optional<TkavroRequestList> subrequests; // members of a batched request
    TkavroRequest *relatedRequest = nullptr;      // twin, not owned
    qint32 relatedStatusCode = 0;

    // Links two requests as twins sent over the local and the remote route.
    static void linkTwins(TkavroRequest *a, TkavroRequest *b);

    // The controller installs this to forget a request that is being freed.
    using ForgetHook = std::function<void(TkavroRequest *)>;
    static void setForgetHook(ForgetHook hook);

private:
    void unlinkTwin();
};
