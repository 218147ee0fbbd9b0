#pragma once

#include <QByteArray>
#include <QString>

// Receivers of answers that the controller routes to a request's sender.
// A sender is a QObject; the controller finds what it can receive with
// dynamic_cast to these interfaces.

// A page component: one value for one of its own questions.
class IkavroValueSink
{
public:
    virtual ~IkavroValueSink() = default;
    virtual void setValue(const QString &value, int tag) = 0;
};

// A cell: a value for a status group, with its value type when known.
class IkavroCellSink
{
public:
    virtual ~IkavroCellSink() = default;
    virtual void setValue(const QString &group, const QString &eis, const QString &value,
                          int tag) = 0;
};

// A photo (floor-plan) page: a status line for one of its icons.
class IkavroStatusStringSink
{
public:
    virtual ~IkavroStatusStringSink() = default;
    virtual void processStatusString(const QString &group, const QString &value, int tag) = 0;
};

// Anything that shows a picture fetched for it (photo-page icon, image cell).
class IkavroImageSink
{
public:
    virtual ~IkavroImageSink() = default;
    virtual void imageLoaded(const QByteArray &data) = 0;
};

// The layout: the outcome of the picture request of an alert.
class IkavroSnapshotSink
{
public:
    virtual ~IkavroSnapshotSink() = default;
    virtual void snapshotsucces(int snapid, const QByteArray &data) = 0;
    virtual void snapshotfailed(int snapid) = 0;
};
