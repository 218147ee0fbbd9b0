#pragma once

#include "cell_actions.h"

#include <QObject>
#include <QString>
#include <QStringList>

// Records what cells ask of the controller, as "send group eis value",
// "cid id valuetype value", "multi begin" and "multi end" lines in a log that
// tests may share with other fakes.
class FakeCellActions : public IkavroCellActions
{
public:
    explicit FakeCellActions(QStringList *log = nullptr) : m_log(log ? log : &m_own)
    {
        kavro::setCellActions(this);
    }
    ~FakeCellActions() override { kavro::setCellActions(nullptr); }

    void setValueForGroup(const QString &group, const QString &eis, const QString &value,
                          QObject *sender) override
    {
        m_log->append(QStringLiteral("send %1 %2 %3").arg(group, eis, value));
        lastSender = sender;
    }
    void setValueForCID(const QString &value, const QString &CID, int valuetype,
                        QObject *sender) override
    {
        m_log->append(QStringLiteral("cid %1 %2 %3").arg(CID).arg(valuetype).arg(value));
        lastSender = sender;
    }
    void initMultiSend() override { m_log->append(QStringLiteral("multi begin")); }
    void doMultiSend() override { m_log->append(QStringLiteral("multi end")); }
    void getValueForGroup(const QString &group, QObject *, int tag) override
    {
        asks.append(QStringLiteral("%1/%2").arg(group).arg(tag));
    }
    void removeAllSenders(QObject *sender) override { removed.append(sender); }
    void userAction() override { ++userActions; }
    bool beginRefresh() override { return false; }
    void endRefresh() override {}
    void pageOpened(int nr) override { opened.append(nr); }

    QStringList sends() const
    {
        QStringList out;
        for (const QString &l : *m_log) {
            if (l.startsWith(QLatin1String("send ")) || l.startsWith(QLatin1String("cid ")) ||
                l.startsWith(QLatin1String("multi ")))
                out << l;
        }
        return out;
    }
    QStringList &log() { return *m_log; }

    QStringList asks;
    QList<int> opened;
    QObject *lastSender = nullptr;
    // Senders whose requests were dropped, in order (compare, never use).
    QList<QObject *> removed;
    int userActions = 0;

private:
    QStringList m_own;
    QStringList *m_log;
};
