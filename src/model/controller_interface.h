#pragma once

#include <QString>

class QObject;

// What the profile model asks of the controller. The controller implements
// it and registers itself; the model never sees the controller's class.
class IkavroController
{
public:
    virtual ~IkavroController() = default;
    virtual void getValueForGroup(const QString &statusgroup, QObject *Sender, int Tag) = 0;
    virtual void getSEMjson(QObject *Sender, qint64 sid) = 0;
    virtual void resetVisiblePageComponents() = 0;
    virtual int accountnr() const = 0;

    // The process-wide controller, or nullptr before it exists.
    static IkavroController *instance();
    static void setInstance(IkavroController *controller);
};
