#pragma once

#include "status_text.h"

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <vector>

class TkavroStatusRouter;

// Something on a page that shows status values: a cell, a page's own
// component (its visibility and enabling conditions) or a photo page (its
// icons). It takes the lines of the status ids it registered, with the same
// hooks a cell has. A receiver leaves its router when it is destroyed.
class IkavroStatusReceiver
{
public:
    IkavroStatusReceiver() = default;
    IkavroStatusReceiver(const IkavroStatusReceiver &) = delete;
    IkavroStatusReceiver &operator=(const IkavroStatusReceiver &) = delete;
    virtual ~IkavroStatusReceiver();

    // An "S" line: status id, value, value type.
    virtual void processStatusString(const QString &group, const QString &value,
                                     const QString &ttype) = 0;
    // A "G" line, offered to the cells of list pages; nothing acts on it by default.
    virtual void processGroupString(const QString &group, const QString &value,
                                    const QString &ttype);

private:
    friend class TkavroStatusRouter;
    TkavroStatusRouter *m_statusRouter = nullptr;
};

// How the page a receiver sits on reads a line.
enum class StatusPageKind
{
    // "S" and "G" lines; the value is field 4 alone.
    List,
    // "S" lines only; the value is the whole rest of the line.
    Photo,
};

// Where a receiver sits in the layout, which decides the order in which a
// status text reaches it.
//
// The layout hands the whole text to each page in turn, in frame-tree order:
// a frame's children (in order) first, then, for a page frame, its page stack
// from bottom to top. `page` is that path: the child index at every frame
// level from the root, then kStackStep and the page's index in the stack (see
// pagePath). Within a page every line goes to the page component first, then
// to the photo page itself, then to the cells by index.
struct TkavroStatusPlace
{
    static constexpr int kStackStep = 0x7fffffff;
    static constexpr int kComponentSlot = -2;
    static constexpr int kPageSlot = -1;

    QList<int> page;
    int slot = 0; // kComponentSlot, kPageSlot or the cell's index on its page
    StatusPageKind pageKind = StatusPageKind::List;

    static QList<int> pagePath(const QList<int> &framePath, int stackIndex);
};

// Status text distribution. Receivers register the status ids they show;
// alert lines go to the alert hook, every other line only to the receivers
// of its id, in the order in which offering the whole text to every page and
// every receiver in turn would have reached them. So the cost per line
// follows the number of receivers of its id, not the size of the layout.
//
// Receivers may register, unregister or be destroyed while a text is being
// delivered: one destroyed or unregistered gets nothing more; one registered
// meanwhile waits for the next text. Main thread only.
class TkavroStatusRouter
{
public:
    using AlertHook = std::function<void(const kavro::StatusLine &alert)>;

    TkavroStatusRouter();
    ~TkavroStatusRouter();
    TkavroStatusRouter(const TkavroStatusRouter &) = delete;
    TkavroStatusRouter &operator=(const TkavroStatusRouter &) = delete;

    void setAlertHook(AlertHook hook) { m_alertHook = std::move(hook); }

    // Registers a receiver, or replaces its place and ids; a receiver
    // registered with another router leaves that one. Empty ids are ignored.
    void registerReceiver(IkavroStatusReceiver *receiver, const TkavroStatusPlace &place,
                          const QStringList &ids);
    void unregisterReceiver(IkavroStatusReceiver *receiver);
    // `to` takes the place of `from` (which leaves) with the given ids. When
    // they are the ids `from` had, lines of a text being delivered that had
    // not yet reached `from` reach `to`; otherwise `to` waits for the next
    // text. Nothing happens when `from` is not registered here.
    void handOver(IkavroStatusReceiver *from, IkavroStatusReceiver *to, const QStringList &ids);
    bool isRegistered(const IkavroStatusReceiver *receiver) const;
    int receiverCount() const { return int(m_byReceiver.size()); }

    // A status text: alert lines first, in order, then the value lines.
    void processStatusData(const QString &text);
    void distribute(const kavro::StatusText &text);

private:
    struct Entry;
    struct Delivery;

    void removeEntry(Entry *e);
    static QStringList cleanIds(const QStringList &ids);
    void rankEntries();

    AlertHook m_alertHook;
    QHash<const IkavroStatusReceiver *, Entry *> m_byReceiver;
    QHash<QString, std::vector<Entry *>> m_byId;
    std::vector<std::unique_ptr<Entry>> m_entries;
    // Entries removed while a text is being delivered are freed afterwards.
    std::vector<std::unique_ptr<Entry>> m_removed;
    quint64 m_nextSeq = 0;
    int m_delivering = 0;
    bool m_ranked = true;
};
