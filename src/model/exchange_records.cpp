/*
 * Change-tracked setters, lookup, deep copy and ordering of scene entries, plus sun-relative
 * schedule times and the colour of a schedule's description. Scene entries form trees through
 * owning subs with raw parent back-pointers. clone and takeSceneItem keep that ownership intact
 * while copying or moving whole subtrees. The setters only ever raise the shared changed flag;
 * clearing it is left to callers.
 */
#include "exchange_records.h"

#include <algorithm>

namespace {

// Assigns and raises changed only when the value differs. An equal value leaves both untouched,
// and changed is never cleared here.
template <class T>
void setChanged(T &field, const T &v, bool &changed)
{
    if (field != v) {
        field = v;
        changed = true;
    }
}

} // namespace

void SceneListItem::setRval(int v)
{
    setChanged(m_rval, v, changed);
}

void SceneListItem::setGval(int v)
{
    setChanged(m_gval, v, changed);
}

void SceneListItem::setBval(int v)
{
    setChanged(m_bval, v, changed);
}

void SceneListItem::setIval(int v)
{
    setChanged(m_ival, v, changed);
}

void SceneListItem::setFval(double v)
{
    setChanged(m_fval, v, changed);
}

void SceneListItem::setSval(const QString &v)
{
    setChanged(m_sval, v, changed);
}

void SceneListItem::setCommand(const QString &v)
{
    setChanged(m_command, v, changed);
}

SceneListItem *SceneListItem::findCommandItem(const QString &c)
{
    if (cid == c)
        return this;
    for (const auto &s : subs) {
        if (SceneListItem *found = s->findCommandItem(c))
            return found;
    }
    return nullptr;
}

std::unique_ptr<SceneListItem> SceneListItem::clone() const
{
    auto c = std::make_unique<SceneListItem>();
    c->m_rval = m_rval;
    c->m_gval = m_gval;
    c->m_bval = m_bval;
    c->m_ival = m_ival;
    c->m_fval = m_fval;
    c->m_sval = m_sval;
    c->m_command = m_command;
    c->id = id;
    c->cid = cid;
    c->name = name;
    c->candelete = candelete;
    c->changed = changed;
    c->options = options;
    c->rtype = rtype;
    c->ivalmin = ivalmin;
    c->ivalmax = ivalmax;
    c->fvalmin = fvalmin;
    c->fvalmax = fvalmax;
    c->iscommand = iscommand;
    c->svalcvs = svalcvs;
    // The root copy keeps the original's parent pointer as it is, and only the subs below are
    // re-pointed at the copy. The returned tree is therefore not linked into that parent's subs.
    c->parent = parent;
    c->hidden = hidden;
    for (const auto &s : subs) {
        auto sc = s->clone();
        sc->parent = c.get();
        c->subs.push_back(std::move(sc));
    }
    return c;
}

void SchedulerTime::updateTime(int sunrisetime, int sunsettime)
{
    // With neither flag set, hour and min keep whatever they held before.
    if (!sunrise && !sunset)
        return;
    // Clock arithmetic: 16:55 plus 15 minutes is 17:10, not "16:70".
    const int sun = sunrise ? sunrisetime : sunsettime;
    // HHMM becomes minutes since midnight and then wraps into 0..1439; the second + 1440 undoes
    // C++'s negative remainder. Example: 0010 with diffmin -30 gives -20, and -20 % 1440 is -20,
    // plus 1440 is 1420, so 23:40. Sunrise time wins when both flags are set.
    const int minutes = (((sun / 100) * 60 + sun % 100 + diffmin) % 1440 + 1440) % 1440;
    hour = minutes / 60;
    min = minutes % 60;
}

void SchedulerListItem::CopyFrom(const SchedulerListItem &s)
{
    *this = s;
    times.clear();
    for (const SchedulerTime &t : s.times) {
        SchedulerTime c;
        c.CopyFrom(t);
        times.append(c);
    }
    actions.clear();
    for (const SchedulerAction &a : s.actions) {
        SchedulerAction c;
        c.CopyFrom(a);
        actions.append(c);
    }
    // After the copy the item counts as unedited and unattached, while sceneItem, sceneItemEnable
    // and each action's sceneItem still point at the source's scene entries.
    changed = false;
    parent = nullptr;
}

QColor SchedulerListItem::getDescColor() const
{
    // Checks run in priority order: componentID -3, then enabled 3, then any enabledComponent,
    // then enabled 1 and 0. Anything else, such as enabled 2 without an enabledComponent, returns
    // black.
    if (componentID == -3)
        return QColor(0, 0, 0);
    if (enabled == 3)
        return QColor(0xA9, 0xA9, 0xA9);
    if (enabledComponent != -1)
        return QColor(0x00, 0x00, 0x8B);
    if (enabled == 1)
        return QColor(0x00, 0x44, 0x00);
    if (enabled == 0)
        return QColor(0x8B, 0x00, 0x00);
    return QColor(0, 0, 0);
}

namespace kavro {

void sortSceneItems(SceneItems &items, int (*typeKey)(int type))
{
    if (!typeKey)
        typeKey = [](int t) { return t < 0 ? 1000 - t : t; };
    std::stable_sort(
        items.begin(), items.end(),
        [&](const std::unique_ptr<SceneListItem> &a, const std::unique_ptr<SceneListItem> &b) {
            // When exactly one of the two is a command, a sorts first only if it is that command.
            if (a->iscommand != b->iscommand)
                return a->iscommand;
            if (!a->iscommand && a->rtype != b->rtype)
                return typeKey(a->rtype) < typeKey(b->rtype);
            // Two commands always reach this line, while two components reach it only when their
            // type keys tie.
            return QString::compare(a->name, b->name, Qt::CaseSensitive) < 0;
        });
    for (auto &e : items)
        sortSceneItems(e->subs, typeKey);
}

std::unique_ptr<SceneListItem> takeSceneItem(SceneItems &items, const SceneListItem *item)
{
    for (auto it = items.begin(); it != items.end(); ++it) {
        if (it->get() == item) {
            std::unique_ptr<SceneListItem> out = std::move(*it);
            items.erase(it);
            return out;
        }
        // Erasing invalidates the iterator, and the function returns at once after it. The taken
        // entry's parent pointer is left as it was.
        if (auto out = takeSceneItem((*it)->subs, item))
            return out;
    }
    return nullptr;
}

} // namespace kavro
