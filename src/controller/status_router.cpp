/*
 * Routes each parsed status line only to the receivers registered for its id, in the order that a
 * walk over every page and receiver would reach them. The router owns one entry per receiver,
 * indexed both by receiver and by each id, and each receiver keeps a pointer back, so destroying
 * either side unlinks the other. Page rank and order are recomputed only after registrations
 * change. Entries removed mid-delivery are parked until the outermost delivery ends, so pending
 * deliveries never point at freed memory.
 */
#include "status_router.h"

#include <algorithm>
#include <tuple>

IkavroStatusReceiver::~IkavroStatusReceiver()
{
    if (m_statusRouter)
        m_statusRouter->unregisterReceiver(this);
}

void IkavroStatusReceiver::processGroupString(const QString &, const QString &, const QString &) {}

// Because kStackStep is the largest int, a stack page sorts after every child of its frame: frame
// path {0,2} with stack index 1 gives {0,2,kStackStep,1}, which comes after {0,2,5}.
QList<int> TkavroStatusPlace::pagePath(const QList<int> &framePath, int stackIndex)
{
    QList<int> path = framePath;
    path << kStackStep << stackIndex;
    return path;
}

struct TkavroStatusRouter::Entry
{
    IkavroStatusReceiver *receiver = nullptr; // null once removed
    TkavroStatusPlace place;
    QStringList ids;
    // This is the registration count; it breaks ties between entries with the same page and slot,
    // so a later registration comes later.
    quint64 seq = 0;
    size_t index = 0; // in m_entries
    // Position in the layout's walk, recomputed after registrations change.
    int pageRank = 0;
    // This is the position in the full sorted order, used as the last key when deliveries are
    // sorted.
    int order = 0;
};

struct TkavroStatusRouter::Delivery
{
    int pageRank;
    int line;
    int order;
    Entry *entry;
};

TkavroStatusRouter::TkavroStatusRouter() = default;

TkavroStatusRouter::~TkavroStatusRouter()
{
    // Clearing the back pointers keeps the receivers' destructors from calling into the freed
    // router.
    for (const auto &e : m_entries) {
        if (e->receiver)
            e->receiver->m_statusRouter = nullptr;
    }
}

void TkavroStatusRouter::registerReceiver(IkavroStatusReceiver *receiver,
                                          const TkavroStatusPlace &place, const QStringList &ids)
{
    if (!receiver)
        return;
    if (receiver->m_statusRouter && receiver->m_statusRouter != this)
        receiver->m_statusRouter->unregisterReceiver(receiver);
    // Re-registering drops the old entry, so the receiver gets a new seq and moves after any
    // equals in its slot.
    if (Entry *old = m_byReceiver.value(receiver))
        removeEntry(old);

    auto e = std::make_unique<Entry>();
    e->receiver = receiver;
    e->place = place;
    e->seq = m_nextSeq++;
    e->index = m_entries.size();
    e->ids = cleanIds(ids);
    for (const QString &id : std::as_const(e->ids))
        m_byId[id].push_back(e.get());
    m_byReceiver.insert(receiver, e.get());
    receiver->m_statusRouter = this;
    m_entries.push_back(std::move(e));
    // A text already being delivered has built its delivery list, so the new entry waits for the
    // next text.
    m_ranked = false;
}

void TkavroStatusRouter::unregisterReceiver(IkavroStatusReceiver *receiver)
{
    if (Entry *e = m_byReceiver.value(receiver))
        removeEntry(e);
}

void TkavroStatusRouter::handOver(IkavroStatusReceiver *from, IkavroStatusReceiver *to,
                                  const QStringList &ids)
{
    Entry *e = m_byReceiver.value(from);
    if (!e || !to || to == from)
        return;
    // In these cases `to` gets a fresh entry. The pending deliveries of `from` point at the
    // removed entry, whose receiver is null, so they are skipped.
    if (cleanIds(ids) != e->ids || m_byReceiver.contains(to) ||
        (to->m_statusRouter && to->m_statusRouter != this)) {
        const TkavroStatusPlace place = e->place;
        removeEntry(e);
        registerReceiver(to, place, ids);
        return;
    }
    // Same ids: the entry, its place and its pending deliveries pass to `to`.
    m_byReceiver.remove(from);
    from->m_statusRouter = nullptr;
    e->receiver = to;
    m_byReceiver.insert(to, e);
    to->m_statusRouter = this;
}

// Drops empty and repeated ids while keeping first-occurrence order: {"a","","a","b"} gives
// {"a","b"}, so handOver's comparison also depends on id order.
QStringList TkavroStatusRouter::cleanIds(const QStringList &ids)
{
    QStringList clean;
    for (const QString &id : ids) {
        if (!id.isEmpty() && !clean.contains(id))
            clean << id;
    }
    return clean;
}

bool TkavroStatusRouter::isRegistered(const IkavroStatusReceiver *receiver) const
{
    return m_byReceiver.contains(receiver);
}

void TkavroStatusRouter::removeEntry(Entry *e)
{
    for (const QString &id : std::as_const(e->ids)) {
        auto it = m_byId.find(id);
        if (it == m_byId.end())
            continue;
        auto &list = it.value();
        list.erase(std::remove(list.begin(), list.end(), e), list.end());
        if (list.empty())
            m_byId.erase(it);
    }
    m_byReceiver.remove(e->receiver);
    e->receiver->m_statusRouter = nullptr;
    // Nulling the receiver makes the delivery loop skip any pending delivery for this entry.
    e->receiver = nullptr;

    // Swap with the last entry so removal stays cheap in large layouts.
    const size_t i = e->index;
    // When no delivery is running, owned frees the entry as it goes out of scope.
    std::unique_ptr<Entry> owned = std::move(m_entries[i]);
    if (i + 1 != m_entries.size()) {
        m_entries[i] = std::move(m_entries.back());
        m_entries[i]->index = i;
    }
    m_entries.pop_back();
    // A pending delivery may still point at it: keep it until the text is done.
    if (m_delivering > 0)
        m_removed.push_back(std::move(owned));
}

// Sorting by page path, slot and seq puts the component slot (-2) before the photo page (-1) and
// then the cells. pageRank rises with each new page path, and order is the sorted index: pages A,
// A, B give ranks 0, 0, 1 and orders 0, 1, 2.
void TkavroStatusRouter::rankEntries()
{
    std::vector<Entry *> sorted;
    sorted.reserve(m_entries.size());
    for (const auto &e : m_entries)
        sorted.push_back(e.get());
    std::sort(sorted.begin(), sorted.end(), [](const Entry *a, const Entry *b) {
        return std::tie(a->place.page, a->place.slot, a->seq) <
               std::tie(b->place.page, b->place.slot, b->seq);
    });
    int rank = -1;
    const QList<int> *previous = nullptr;
    for (size_t i = 0; i < sorted.size(); ++i) {
        Entry *e = sorted[i];
        if (!previous || *previous != e->place.page)
            ++rank;
        previous = &e->place.page;
        e->pageRank = rank;
        e->order = int(i);
    }
    m_ranked = true;
}

void TkavroStatusRouter::processStatusData(const QString &text)
{
    distribute(kavro::parseStatusText(text));
}

void TkavroStatusRouter::distribute(const kavro::StatusText &text)
{
    using kavro::StatusLineKind;

    // Alerts are taken out of the whole text before any value reaches a page.
    if (m_alertHook) {
        for (const kavro::StatusLine &l : text.lines) {
            if (l.kind == StatusLineKind::Alert)
                m_alertHook(l);
        }
    }

    if (!m_ranked)
        rankEntries();

    std::vector<Delivery> deliveries;
    for (qsizetype i = 0; i < text.lines.size(); ++i) {
        const kavro::StatusLine &l = text.lines[i];
        if (l.kind != StatusLineKind::Status && l.kind != StatusLineKind::Group)
            continue;
        const auto it = m_byId.constFind(l.id);
        if (it == m_byId.cend())
            continue;
        for (Entry *e : it.value()) {
            // Group values are offered to the cells of list pages only.
            if (l.kind == StatusLineKind::Group &&
                (e->place.pageKind == StatusPageKind::Photo || e->place.slot < 0))
                continue;
            deliveries.push_back(Delivery{e->pageRank, int(i), e->order, e});
        }
    }
    // Each page takes the whole text before the next page sees it; within a
    // page each line goes to its receivers in turn.
    std::sort(deliveries.begin(), deliveries.end(), [](const Delivery &a, const Delivery &b) {
        return std::tie(a.pageRank, a.line, a.order) < std::tie(b.pageRank, b.line, b.order);
    });

    // This is a counter rather than a flag, so a receiver that starts another distribution nested
    // inside this one doesn't free parked entries early.
    ++m_delivering;
    for (const Delivery &d : deliveries) {
        // The receiver is read at delivery time, so after a same-id handOver the remaining lines
        // reach the new receiver.
        IkavroStatusReceiver *r = d.entry->receiver;
        if (!r)
            continue;
        const kavro::StatusLine &l = text.lines[d.line];
        if (l.kind == StatusLineKind::Group)
            r->processGroupString(l.id, l.value, l.type);
        else if (d.entry->place.pageKind == StatusPageKind::Photo)
            r->processStatusString(l.id, l.rest, l.type);
        else
            r->processStatusString(l.id, l.value, l.type);
    }
    if (--m_delivering == 0)
        m_removed.clear();
}
