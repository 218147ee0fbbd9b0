/*
 * Reads the XML replies about scenes, commands, schedules, parts, simulation and alerts into
 * result structs, and writes scene, schedule and simulation documents back. Each parser first
 * builds a small tree of elements with buildTree, which enforces depth, element and text limits.
 * It then walks that tree with a Walk whose enter callback reacts to element names anywhere in
 * document order. Values come only from an element's direct children, and the first bad or missing
 * required value stops the walk and becomes the error. finish then sets error and complete on the
 * result, giving a walk error priority over a tree error. Elements whose end tag was never read
 * are skipped, so a cut-short reply still gives every record that arrived whole, marked
 * incomplete. Scene commands read as raw "cid,value" text are resolved afterwards against a parsed
 * command tree by resolveSceneCommands, and the writers turn the edited items back into text.
 */
#include "exchange_docs.h"

#include <QDate>
#include <QXmlStreamReader>

#include <cmath>
#include <functional>

namespace kavro {

namespace {

// Most characters of text one reply may hold in all its elements together.
constexpr qsizetype kMaxTotalText = 16 * 1024 * 1024;

// One element of a reply, kept only as long as the reader runs. The rules
// read a record's values from its direct children, so the reply is held as
// a small tree of element names and texts; its size is bounded by the limits
// above.
struct Node
{
    // The element's local name, compared as the rules' element names.
    QString name;
    // Kept only while the element has no children. A child's arrival clears it, so mixed content
    // keeps no text.
    QString text; // character data of an element without child elements
    std::vector<std::unique_ptr<Node>> children;
    // The reader's line at the start tag, used in the walk's error messages.
    qint64 line = 0;
    // Rules skip elements left open by a reply that was cut short or broken, so no record is built
    // from half its children.
    bool closed = false; // its end tag was read
    bool hasElements = false;

    // The first direct child with that name, so a repeated child is read only once. The search is
    // linear, which is fine because records have few children.
    const Node *child(QLatin1StringView n) const
    {
        for (const auto &c : children) {
            if (c->name == n)
                return c.get();
        }
        return nullptr;
    }
};

struct Tree
{
    // The root that holds the top-level elements. It is marked closed at once because the reader
    // never gives it an end tag.
    Node doc;
    QString error;
};

// Records a single error and stops the read. The tree read so far is kept, so callers can still
// use its closed elements.
Tree buildTree(const QString &xml)
{
    Tree t;
    t.doc.closed = true;
    QXmlStreamReader r(xml);
    // The open elements, innermost last, with the root always at the bottom.
    std::vector<Node *> stack{&t.doc};
    int elements = 0;
    qsizetype totalText = 0;
    auto fail = [&](const QString &why) {
        t.error = QStringLiteral("line %1: %2").arg(r.lineNumber()).arg(why);
    };
    // A fail() inside the switch only breaks out of the switch. The non-empty error then ends this
    // loop.
    while (!r.atEnd() && t.error.isEmpty()) {
        switch (r.readNext()) {
        case QXmlStreamReader::StartElement: {
            // The stack holds the root plus every open element, so a new element is refused once
            // kMaxExchangeDepth elements are already open. This also bounds the recursion in
            // Walk::run.
            if (int(stack.size()) > kMaxExchangeDepth) {
                fail(QStringLiteral("elements nested deeper than %1").arg(kMaxExchangeDepth));
                break;
            }
            if (++elements > kMaxExchangeElements) {
                fail(QStringLiteral("more than %1 elements").arg(kMaxExchangeElements));
                break;
            }
            auto n = std::make_unique<Node>();
            n->name = r.name().toString();
            n->line = r.lineNumber();
            Node *parent = stack.back();
            parent->hasElements = true;
            // Text gathered before the parent's first child is given back to the total, so layout
            // white space between elements does not use up the document budget.
            totalText -= parent->text.size();
            parent->text.clear();
            stack.push_back(n.get());
            parent->children.push_back(std::move(n));
            break;
        }
        case QXmlStreamReader::EndElement:
            stack.back()->closed = true;
            // QXmlStreamReader reports a mismatched end tag as an error instead of an EndElement,
            // so this pop always matches the push of the same element and never removes the root.
            stack.pop_back();
            break;
        case QXmlStreamReader::Characters: {
            Node *n = stack.back();
            // Text at document level, or after an element has children, is dropped.
            if (n == &t.doc || n->hasElements)
                break;
            const auto chunk = r.text();
            if (n->text.size() + chunk.size() > kMaxExchangeText) {
                // Layout white space around child elements does not count.
                if (r.isWhitespace())
                    break;
                fail(QStringLiteral("text of <%1> longer than %2 characters")
                         .arg(n->name)
                         .arg(kMaxExchangeText));
                break;
            }
            // The total counts only text that is kept, across all elements, and is checked after
            // the per-element limit.
            totalText += chunk.size();
            if (totalText > kMaxTotalText) {
                fail(QStringLiteral("document too large"));
                break;
            }
            n->text += chunk;
            break;
        }
        default:
            break;
        }
    }
    // Limit errors come first. A reader error is turned into a message only when no limit was hit,
    // and a premature end gets its own short text.
    if (t.error.isEmpty() && r.hasError()) {
        if (r.error() == QXmlStreamReader::PrematureEndOfDocumentError)
            fail(QStringLiteral("document cut short"));
        else
            fail(QStringLiteral("not well-formed: %1").arg(r.errorString()));
    }
    return t;
}

std::optional<int> toInt(const QString &s)
{
    bool ok = false;
    // Base 10 only, after trimming, so "0x10" or "12a" fails instead of being read in part.
    const int v = s.trimmed().toInt(&ok, 10);
    if (!ok)
        return std::nullopt;
    return v;
}

// A point or a comma as separator, whatever the system's; unreadable is 0.
double toDecimal(QString s)
{
    s = s.trimmed();
    s.replace(QLatin1Char(','), QLatin1Char('.'));
    bool ok = false;
    const double v = s.toDouble(&ok);
    if (!ok || !std::isfinite(v))
        return 0;
    return v;
}

// The rules of one reader walk the tree in document order. The first
// failing rule stops the walk.
class Walk
{
public:
    bool failed() const { return !m_error.isEmpty(); }
    const QString &error() const { return m_error; }

    void fail(const Node &n, const QString &why)
    {
        // Only the first failure is kept, so later rules that run before the walk stops cannot
        // replace its message.
        if (m_error.isEmpty())
            m_error = QStringLiteral("line %1: %2").arg(n.line).arg(why);
    }

    // The integer of an element's own text.
    std::optional<int> intOf(const Node &n)
    {
        const auto v = toInt(n.text);
        if (!v)
            fail(n, QStringLiteral("<%1> is not an integer").arg(n.name));
        return v;
    }

    // An integer child: absent gives nullopt (and fails when required); a
    // present child that is not an integer fails.
    std::optional<int> intChild(const Node &n, QLatin1StringView name, bool required)
    {
        // Only direct children are searched. A value nested deeper counts as absent.
        const Node *c = n.child(name);
        if (!c) {
            if (required)
                fail(n, QStringLiteral("<%1> without <%2>").arg(n.name, name));
            return std::nullopt;
        }
        return intOf(*c);
    }

    std::optional<QString> textChild(const Node &n, QLatin1StringView name, bool required)
    {
        const Node *c = n.child(name);
        if (!c) {
            if (required)
                fail(n, QStringLiteral("<%1> without <%2>").arg(n.name, name));
            return std::nullopt;
        }
        // An empty element gives an empty string, not nullopt. Only absence gives nullopt.
        return c->text;
    }

    std::optional<double> decimalChild(const Node &n, QLatin1StringView name, bool required)
    {
        const auto t = textChild(n, name, required);
        if (!t)
            return std::nullopt;
        return toDecimal(*t);
    }

    // Shorthands that set a field only when the child is there.
    void setInt(const Node &n, QLatin1StringView name, bool required, int &field)
    {
        // A failed or absent child leaves the field at its default or its earlier value.
        if (const auto v = intChild(n, name, required))
            field = *v;
    }
    void setText(const Node &n, QLatin1StringView name, bool required, QString &field)
    {
        if (const auto v = textChild(n, name, required))
            field = *v;
    }
    void setDecimal(const Node &n, QLatin1StringView name, bool required, double &field)
    {
        if (const auto v = decimalChild(n, name, required))
            field = *v;
    }

    // enter answers false to skip the element's subtree (and its leave).
    using Enter = std::function<bool(const Node &)>;
    using Leave = std::function<void(const Node &)>;

    // Each child is offered to enter. A child it accepts is walked and then passed to leave, so
    // enter sees parents before their descendants and leave sees them after. A failure in enter,
    // in the subtree or in leave stops the whole walk at once.
    void run(const Node &n, const Enter &enter, const Leave &leave = {})
    {
        for (const auto &c : n.children) {
            if (failed())
                return;
            if (!enter(*c))
                continue;
            run(*c, enter, leave);
            if (failed())
                return;
            if (leave)
                leave(*c);
        }
    }

private:
    QString m_error;
};

template <class R>
void finish(R &result, const Tree &tree, const Walk &walk)
{
    // A walk failure usually comes from a closed element and is more exact, so it wins over the
    // tree's error. An empty error means the reply was read whole and every rule passed.
    result.error = walk.failed() ? walk.error() : tree.error;
    result.complete = result.error.isEmpty();
}

bool isScript(int type)
{
    // Component types -5 to -8. A scheduler entry with component -5 and rvalue 1 to 3 is mapped
    // into this range by parseschedulersXML.
    return type <= -5 && type >= -8;
}

// Component types the scene editor has a cell for.
bool isKnownComponentType(int type)
{
    // Items of any other type are still read but marked hidden.
    switch (type) {
    case -8:
    case -7:
    case -6:
    case -5:
    case -2:
    case -1:
    case 0:
    case 1:
    case 2:
    case 3:
    case 4:
    case 5:
    case 31:
    case 32:
    case 36:
        return true;
    default:
        return false;
    }
}

bool isKnownScheduleTarget(int componentID)
{
    // Besides the positive ids, only -1, -2, the command target -10 and the script types count.
    return componentID > 0 || componentID == -1 || componentID == -2 || componentID == -10 ||
           isScript(componentID);
}

void appendScriptsGroup(SceneItems &list, SceneItems &scripts, const QString &scriptsName)
{
    // No group is added when there are no scripts, so a list without scripts gets no empty entry.
    if (scripts.empty())
        return;
    auto group = std::make_unique<SceneListItem>();
    group->name = scriptsName;
    // The group is an item itself, typed 1 and flagged as a command, with the scripts moved under
    // it as subs.
    group->rtype = 1;
    group->iscommand = true;
    group->subs = std::move(scripts);
    list.push_back(std::move(group));
}

// The values of a "component" element, each only when its child is there.
std::unique_ptr<SceneListItem> readComponent(Walk &w, const Node &n)
{
    auto e = std::make_unique<SceneListItem>();
    w.setInt(n, QLatin1StringView("id"), false, e->id);
    w.setText(n, QLatin1StringView("name"), false, e->name);
    w.setInt(n, QLatin1StringView("type"), false, e->rtype);
    w.setInt(n, QLatin1StringView("options"), false, e->options);
    // Colour and value parts go through their setters only when their child exists, so absent ones
    // keep the item's defaults.
    if (const auto v = w.intChild(n, QLatin1StringView("ivalue"), false))
        e->setIval(*v);
    if (const auto v = w.decimalChild(n, QLatin1StringView("fvalue"), false))
        e->setFval(*v);
    if (const auto v = w.intChild(n, QLatin1StringView("rvalue"), false))
        e->setRval(*v);
    if (const auto v = w.intChild(n, QLatin1StringView("gvalue"), false))
        e->setGval(*v);
    if (const auto v = w.intChild(n, QLatin1StringView("bvalue"), false))
        e->setBval(*v);
    e->hidden = !isKnownComponentType(e->rtype);
    // Cleared last, after every setter has run, so a freshly read item starts as unchanged.
    e->changed = false;
    return e;
}

std::unique_ptr<SceneListItem> readCommandEntry(const Node &n)
{
    auto e = std::make_unique<SceneListItem>();
    e->iscommand = true;
    // The element's whole text, for example a cid and a value joined by a comma.
    // resolveSceneCommands splits it later against the command tree.
    e->setCommand(n.text);
    e->changed = false;
    return e;
}

// Drops the characters a text may not carry into a document: controls
// other than line breaks and tabs.
bool allowedInDocument(QChar c)
{
    // Tab, CR and LF are the only control characters kept. escapeExchangeText writes CR and LF as
    // character references before this test is reached.
    return c.unicode() >= 0x20 || c == QLatin1Char('\t') || c == QLatin1Char('\n') ||
           c == QLatin1Char('\r');
}

QString withoutLineBreaks(const QString &s)
{
    QString out;
    out.reserve(s.size());
    for (QChar c : s) {
        if (c != QLatin1Char('\r') && c != QLatin1Char('\n'))
            out.append(c);
    }
    return out;
}

// Writes "<tag>value</tag>" and a newline. The value must already be escaped.
void line(QString &out, QLatin1StringView tag, const QString &value)
{
    out += QLatin1Char('<');
    out += tag;
    out += QLatin1Char('>');
    out += value;
    out += QLatin1String("</");
    out += tag;
    out += QLatin1String(">\n");
}

void line(QString &out, QLatin1StringView tag, int value)
{
    line(out, tag, QString::number(value));
}

// The command element's text of a schedule or action target: the target
// command's id and value; a command the tree did not know goes back as it
// was read.
QString targetCommandText(int componentID, const SceneListItem *sceneItem,
                          const QString &commandval, const QString &command)
{
    // Only the command target -10 carries a command text. Every other target writes an empty
    // command element.
    if (componentID != -10)
        return QString();
    // A command matched in the tree is written as its current cid and the value chosen for it, for
    // example "12,on".
    if (sceneItem)
        return sceneItem->cid + QLatin1Char(',') + commandval;
    return command;
}

} // namespace

SceneListResult parseScenesXML(const QString &xml)
{
    SceneListResult result;
    const Tree tree = buildTree(xml);
    Walk w;
    // "allownewscenes" anywhere sets canAdd. Each closed "scene" needs an id and a name, and its
    // "candelete" child counts by presence alone.
    w.run(tree.doc, [&](const Node &n) {
        if (n.name == QLatin1String("allownewscenes")) {
            result.canAdd = true;
        } else if (n.name == QLatin1String("scene")) {
            if (!n.closed)
                return false;
            auto e = std::make_unique<SceneListItem>();
            w.setInt(n, QLatin1StringView("id"), true, e->id);
            w.setText(n, QLatin1StringView("name"), true, e->name);
            e->candelete = n.child(QLatin1StringView("candelete")) != nullptr;
            // A scene with a missing or bad field is not added. The failure also ends the walk.
            if (!w.failed())
                result.scenes.push_back(std::move(e));
        }
        return true;
    });
    finish(result, tree, w);
    return result;
}

SceneDetailResult parseSceneXML(const QString &xml, const QString &scriptsName)
{
    SceneDetailResult result;
    SceneItems scripts;
    const Tree tree = buildTree(xml);
    Walk w;
    // Closed "command" elements always join the scene. Closed "component" elements are sorted by
    // their "enabled" child.
    w.run(tree.doc, [&](const Node &n) {
        if (n.name == QLatin1String("newscene")) {
            result.isNewScene = true;
            w.setInt(n, QLatin1StringView("id"), false, result.newId);
            w.setText(n, QLatin1StringView("name"), false, result.newName);
        } else if (n.name == QLatin1String("scenedetail")) {
            w.setInt(n, QLatin1StringView("id"), false, result.sceneId);
        } else if (n.name == QLatin1String("command")) {
            if (!n.closed)
                return false;
            result.inScene.push_back(readCommandEntry(n));
        } else if (n.name == QLatin1String("component")) {
            if (!n.closed)
                return false;
            auto e = readComponent(w, n);
            const auto enabled = w.intChild(n, QLatin1StringView("enabled"), false);
            // A component without "enabled" is dropped quietly. A bad value has failed the walk,
            // which then ends.
            if (w.failed() || !enabled)
                return true;
            // Only enabled = 1 is in the scene. Any other value sends scripts to their group and
            // everything else to the not-in-scene list.
            if (*enabled == 1)
                result.inScene.push_back(std::move(e));
            else if (isScript(e->rtype))
                scripts.push_back(std::move(e));
            else
                result.notInScene.push_back(std::move(e));
        }
        return true;
    });
    // The scripts group is appended after all other components, so it is always the last entry of
    // notInScene.
    appendScriptsGroup(result.notInScene, scripts, scriptsName);
    finish(result, tree, w);
    return result;
}

CommandTreeResult parseCommandsXML(const QString &xml)
{
    CommandTreeResult result;
    // current is the COMMAND being walked, parent the command whose sub-list is being filled, and
    // currentList where the next COMMAND goes. Trace for COMMAND A holding COMMANDS with COMMAND
    // B: entering A appends it to the top list and makes it current. Entering the inner COMMANDS
    // makes A the parent and A's subs the list. B is appended there. Leaving that COMMANDS moves
    // parent back to A's parent (null) and the list back to the top list.
    SceneListItem *current = nullptr;
    SceneListItem *parent = nullptr;
    SceneItems *currentList = &result.commands;
    const Tree tree = buildTree(xml);
    Walk w;
    auto enter = [&](const Node &n) {
        if (n.name == QLatin1String("COMMAND")) {
            if (!n.closed)
                return false;
            auto e = std::make_unique<SceneListItem>();
            e->parent = parent;
            w.setText(n, QLatin1StringView("CID"), false, e->cid);
            w.setText(n, QLatin1StringView("DESC"), false, e->name);
            w.setInt(n, QLatin1StringView("TYPE"), false, e->rtype);
            // The VALUE child is read by the TYPE already read, wherever the children stand in
            // order. An empty VALUE leaves the number at its default, and only types 4 and 5 keep
            // text.
            if (const Node *v = n.child(QLatin1StringView("VALUE"))) {
                if (e->rtype == 2 && !v->text.isEmpty()) {
                    if (const auto i = w.intOf(*v))
                        e->setIval(*i);
                } else if (e->rtype == 3 && !v->text.isEmpty()) {
                    e->setFval(toDecimal(v->text));
                } else if (e->rtype == 4 || e->rtype == 5) {
                    e->setSval(v->text);
                }
            }
            w.setText(n, QLatin1StringView("CSV"), false, e->svalcvs);
            // MIN and MAX are read the same way and apply only to types 2 and 3. Empty limits are
            // skipped.
            for (const bool isMax : {false, true}) {
                const Node *v =
                    n.child(isMax ? QLatin1StringView("MAX") : QLatin1StringView("MIN"));
                if (!v || v->text.isEmpty())
                    continue;
                if (e->rtype == 2) {
                    if (const auto i = w.intOf(*v))
                        (isMax ? e->ivalmax : e->ivalmin) = *i;
                } else if (e->rtype == 3) {
                    (isMax ? e->fvalmax : e->fvalmin) = toDecimal(v->text);
                }
            }
            if (w.failed())
                return false;
            e->iscommand = true;
            e->changed = false;
            current = e.get();
            currentList->push_back(std::move(e));
        } else if (n.name == QLatin1String("COMMANDS")) {
            // A COMMANDS outside any COMMAND keeps the list where it is, so top-level COMMANDS
            // wrappers add no level.
            if (current) {
                parent = current;
                currentList = &current->subs;
            }
        }
        return true;
    };
    auto leave = [&](const Node &n) {
        if (n.name == QLatin1String("COMMAND")) {
            current = nullptr;
        } else if (n.name == QLatin1String("COMMANDS")) {
            if (parent)
                parent = parent->parent;
            currentList = parent ? &parent->subs : &result.commands;
        }
    };
    w.run(tree.doc, enter, leave);
    finish(result, tree, w);
    return result;
}

namespace {

std::optional<SchedulerTime> readTime(Walk &w, const Node &n)
{
    SchedulerTime t;
    // Required fields fail the walk when missing, and nullopt then makes the caller drop the time.
    // sunrise and sunset count by presence alone.
    w.setInt(n, QLatin1StringView("sdid"), true, t.sdid);
    w.setInt(n, QLatin1StringView("action"), true, t.action);
    w.setInt(n, QLatin1StringView("wday"), true, t.wday);
    t.sunrise = n.child(QLatin1StringView("sunrise")) != nullptr;
    t.sunset = n.child(QLatin1StringView("sunset")) != nullptr;
    w.setInt(n, QLatin1StringView("diffmin"), false, t.diffmin);
    w.setInt(n, QLatin1StringView("hour"), false, t.hour);
    w.setInt(n, QLatin1StringView("min"), false, t.min);
    if (w.failed())
        return std::nullopt;
    return t;
}

std::optional<SchedulerAction> readAction(Walk &w, const Node &n)
{
    SchedulerAction a;
    // Every field but command is required, so one missing field fails the whole reply.
    w.setInt(n, QLatin1StringView("nr"), true, a.nr);
    w.setInt(n, QLatin1StringView("id"), true, a.aid);
    w.setText(n, QLatin1StringView("name"), true, a.name);
    w.setText(n, QLatin1StringView("color"), true, a.color);
    w.setInt(n, QLatin1StringView("sceneID"), true, a.sceneID);
    w.setInt(n, QLatin1StringView("componentID"), true, a.componentID);
    w.setInt(n, QLatin1StringView("ivalue"), true, a.ivalue);
    w.setDecimal(n, QLatin1StringView("fvalue"), true, a.fvalue);
    w.setInt(n, QLatin1StringView("rvalue"), true, a.rvalue);
    w.setInt(n, QLatin1StringView("gvalue"), true, a.gvalue);
    w.setInt(n, QLatin1StringView("bvalue"), true, a.bvalue);
    w.setText(n, QLatin1StringView("command"), false, a.command);
    if (w.failed())
        return std::nullopt;
    return a;
}

} // namespace

SchedulesResult parseschedulersXML(const QString &xml, int lastSunrisetime, int lastSunsettime)
{
    SchedulesResult result;
    // A reply without sun times keeps the caller's last known ones.
    result.sunrisetime = lastSunrisetime;
    result.sunsettime = lastSunsettime;
    bool weeknday = false;
    const Tree tree = buildTree(xml);
    Walk w;
    w.run(tree.doc, [&](const Node &n) {
        if (n.name == QLatin1String("addnotallowed")) {
            result.addNotAllowed = true;
        } else if (n.name == QLatin1String("sun")) {
            result.sun = true;
            weeknday = true;
        } else if (n.name == QLatin1String("sunrisetime") ||
                   n.name == QLatin1String("sunsettime")) {
            if (!n.closed)
                return false;
            if (const auto v = w.intOf(n))
                (n.name == QLatin1String("sunrisetime") ? result.sunrisetime : result.sunsettime) =
                    *v;
        } else if (n.name == QLatin1String("schedule")) {
            if (!n.closed)
                return false;
            auto s = std::make_unique<SchedulerListItem>();
            w.setInt(n, QLatin1StringView("nr"), true, s->nr);
            w.setText(n, QLatin1StringView("name"), true, s->name);
            w.setInt(n, QLatin1StringView("type"), false, s->stype);
            // Any "fromdd" child marks a period schedule, which overrides the read enabled value
            // with 3.
            const bool period = n.child(QLatin1StringView("fromdd")) != nullptr;
            w.setInt(n, QLatin1StringView("fromdd"), false, s->fromdd);
            w.setInt(n, QLatin1StringView("todd"), false, s->todd);
            w.setInt(n, QLatin1StringView("year"), true, s->year);
            w.setInt(n, QLatin1StringView("month"), true, s->month);
            w.setInt(n, QLatin1StringView("day"), true, s->day);
            w.setInt(n, QLatin1StringView("wday"), true, s->wday);
            w.setInt(n, QLatin1StringView("hour"), true, s->hour);
            w.setInt(n, QLatin1StringView("minute"), true, s->minute);
            w.setInt(n, QLatin1StringView("sceneID"), true, s->sceneID);
            w.setInt(n, QLatin1StringView("componentID"), true, s->componentID);
            w.setInt(n, QLatin1StringView("ivalue"), true, s->ivalue);
            w.setDecimal(n, QLatin1StringView("fvalue"), true, s->fvalue);
            w.setInt(n, QLatin1StringView("rvalue"), true, s->rvalue);
            w.setInt(n, QLatin1StringView("gvalue"), true, s->gvalue);
            w.setInt(n, QLatin1StringView("bvalue"), true, s->bvalue);
            w.setInt(n, QLatin1StringView("enabled"), true, s->enabled);
            if (period)
                s->enabled = 3;
            w.setInt(n, QLatin1StringView("enabledComponent"), true, s->enabledComponent);
            w.setInt(n, QLatin1StringView("enabledComponentOptions"), true, s->enabledOptions);
            w.setText(n, QLatin1StringView("command"), true, s->command);
            if (const Node *times = n.child(QLatin1StringView("times"))) {
                // Every child of "times" or "actions" is read as one entry, whatever its name.
                for (const auto &c : times->children) {
                    if (const auto t = readTime(w, *c))
                        s->times.append(*t);
                }
            }
            if (const Node *actions = n.child(QLatin1StringView("actions"))) {
                for (const auto &c : actions->children) {
                    if (const auto a = readAction(w, *c))
                        s->actions.append(*a);
                }
            }
            if (w.failed())
                return false;
            s->sunenabled = result.sun;
            s->weeknday = weeknday;
            s->sunsettime = result.sunsettime;
            s->sunrisetime = result.sunrisetime;
            // Component -5 with rvalue 1, 2 or 3 becomes -6, -7 or -8. For example, rvalue 2 gives
            // -7, and writeScheduleDocument maps it back.
            if (s->componentID == -5 && s->rvalue >= 1 && s->rvalue <= 3)
                s->componentID = -5 - s->rvalue;
            s->candelete = true;
            // Day and week schedulers act through their actions.
            s->hidden = s->stype < 0 || s->stype > 2 ||
                        (s->stype == 0 && !isKnownScheduleTarget(s->componentID));
            result.schedules.push_back(std::move(s));
        }
        return true;
    });
    finish(result, tree, w);
    // addnotallowed is carried only on the first schedule.
    if (!result.schedules.empty()) {
        result.schedules.front()->addnotallowed = result.addNotAllowed;
    } else if (result.complete) {
        // A whole reply without schedules still yields one item of type -1, which carries the sun
        // settings and the add flag.
        auto s = std::make_unique<SchedulerListItem>();
        s->stype = -1;
        s->sunenabled = result.sun;
        s->weeknday = weeknday;
        s->sunsettime = result.sunsettime;
        s->sunrisetime = result.sunrisetime;
        s->addnotallowed = result.addNotAllowed;
        result.schedules.push_back(std::move(s));
    }
    return result;
}

PartsResult parsePartsXML(const QString &xml, const QString &scriptsName)
{
    PartsResult result;
    SceneItems scripts;
    const Tree tree = buildTree(xml);
    Walk w;
    w.run(tree.doc, [&](const Node &n) {
        // Only "action" elements, at any depth, become parts. Everything else is walked through.
        if (n.name != QLatin1String("action"))
            return true;
        if (!n.closed)
            return false;
        auto e = std::make_unique<SceneListItem>();
        w.setInt(n, QLatin1StringView("id"), false, e->id);
        w.setText(n, QLatin1StringView("name"), false, e->name);
        w.setInt(n, QLatin1StringView("options"), false, e->options);
        w.setInt(n, QLatin1StringView("type"), false, e->rtype);
        if (w.failed())
            return false;
        e->hidden = !isKnownComponentType(e->rtype);
        (isScript(e->rtype) ? scripts : result.parts).push_back(std::move(e));
        return true;
    });
    appendScriptsGroup(result.parts, scripts, scriptsName);
    finish(result, tree, w);
    return result;
}

SimulationResult parseSimulationXML(const QString &xml)
{
    SimulationResult result;
    // This reply is checked before any parsing and gives ok = false with no entries.
    if (xml.startsWith(QLatin1String("NO ACCESS"))) {
        result.ok = false;
        return result;
    }
    const Tree tree = buildTree(xml);
    Walk w;
    w.run(tree.doc, [&](const Node &n) {
        // Every closed "id" element, at any depth, becomes one entry that carries only its id.
        if (n.name == QLatin1String("id")) {
            if (!n.closed)
                return false;
            if (const auto v = w.intOf(n)) {
                auto e = std::make_unique<SceneListItem>();
                e->id = *v;
                result.entries.push_back(std::move(e));
            }
        } else if (n.name == QLatin1String("readonly")) {
            result.readOnly = true;
        } else if (n.name == QLatin1String("status")) {
            if (!n.closed)
                return false;
            if (const auto v = w.intOf(n))
                result.status = *v;
        }
        return true;
    });
    finish(result, tree, w);
    return result;
}

AlertLogResult parseAlertLogXML(const QString &xml)
{
    AlertLogResult result;
    const Tree tree = buildTree(xml);
    Walk w;
    // All alert fields are optional. A present snapshot or snapdevice that is not an integer fails
    // the walk.
    w.run(tree.doc, [&](const Node &n) {
        if (n.name != QLatin1String("alert"))
            return true;
        if (!n.closed)
            return false;
        auto a = std::make_unique<AlertLogItem>();
        w.setText(n, QLatin1StringView("message"), false, a->Message);
        w.setText(n, QLatin1StringView("when"), false, a->When);
        w.setText(n, QLatin1StringView("snapac"), false, a->snapac);
        w.setInt(n, QLatin1StringView("snapshot"), false, a->snapshot);
        w.setInt(n, QLatin1StringView("snapdevice"), false, a->snapdevice);
        if (w.failed())
            return false;
        result.alerts.push_back(std::move(a));
        return true;
    });
    finish(result, tree, w);
    return result;
}

SceneDocumentResult parseSceneDocument(const QString &xml)
{
    SceneDocumentResult result;
    int components = 0, commands = 0;
    std::optional<int> count, ccount;
    const Tree tree = buildTree(xml);
    Walk w;
    w.run(tree.doc, [&](const Node &n) {
        if (n.name == QLatin1String("scene")) {
            w.setInt(n, QLatin1StringView("id"), false, result.sceneId);
            // If several "scene" elements appear, the counts of the last one are used.
            count = w.intChild(n, QLatin1StringView("count"), false);
            ccount = w.intChild(n, QLatin1StringView("ccount"), false);
        } else if (n.name == QLatin1String("command")) {
            if (!n.closed)
                return false;
            result.entries.push_back(readCommandEntry(n));
            ++commands;
        } else if (n.name == QLatin1String("component")) {
            if (!n.closed)
                return false;
            auto e = readComponent(w, n);
            if (w.failed())
                return false;
            result.entries.push_back(std::move(e));
            ++components;
        }
        return true;
    });
    finish(result, tree, w);
    // The counts are checked only when the reply was read whole and declares them. A mismatch
    // turns a complete result into a failed one.
    if (result.complete && ((count && *count != components) || (ccount && *ccount != commands))) {
        result.complete = false;
        result.error = QStringLiteral("counts do not match the components and commands");
    }
    return result;
}

void resolveSceneCommands(const QList<SceneListItem *> &inScene,
                          const QList<SceneListItem *> &commandTree)
{
    for (SceneListItem *e : inScene) {
        if (e->iscommand) {
            // The command text is split at the first comma. "12,5" gives cid "12" and value "5",
            // and text without a comma is all cid.
            const QString text = e->command();
            const qsizetype comma = text.indexOf(QLatin1Char(','));
            const QString cid = comma < 0 ? text : text.left(comma);
            const QString value = comma < 0 ? QString() : text.mid(comma + 1);
            SceneListItem *known = nullptr;
            for (SceneListItem *top : commandTree) {
                // An empty cid matches nothing, and the entry ends up hidden.
                if (cid.isEmpty())
                    break;
                if ((known = top->findCommandItem(cid)))
                    break;
            }
            if (!known) {
                e->hidden = true;
            } else {
                e->hidden = false;
                // The command keeps only the cid. commandValueText joins it with the value again
                // when writing.
                e->setCommand(cid);
                e->cid = cid;
                // A sub-command is named after its parent too, for example "Heating - Mode".
                e->name = known->parent ? known->parent->name + QLatin1String(" - ") + known->name
                                        : known->name;
                e->rtype = known->rtype;
                e->ivalmin = known->ivalmin;
                e->ivalmax = known->ivalmax;
                e->fvalmin = known->fvalmin;
                e->fvalmax = known->fvalmax;
                e->svalcvs = known->svalcvs;
                // The value is read by the known command's type, as in parseCommandsXML. An
                // unreadable integer keeps the old value.
                if (e->rtype == 2 && !value.isEmpty()) {
                    if (const auto v = toInt(value))
                        e->setIval(*v);
                } else if (e->rtype == 3 && !value.isEmpty()) {
                    e->setFval(toDecimal(value));
                } else if (e->rtype == 4 || e->rtype == 5) {
                    e->setSval(value);
                }
            }
        }
        // Every entry, components included, is marked unchanged after resolving.
        e->changed = false;
    }
}

QString exchangeDecimal(double v)
{
    // Non-finite values and both zeros are written as "0".
    if (!std::isfinite(v) || v == 0)
        return QStringLiteral("0");
    // Fifteen significant digits with a point, whatever the locale: 0.1 gives "0.1" and 1e20 gives
    // "1e+20".
    return QString::number(v, 'g', 15);
}

QString commandValueText(const SceneListItem &e)
{
    // Types 2 to 5 get ",value" after the cid. Other types write the bare command.
    switch (e.rtype) {
    case 2:
        return e.command() + QLatin1Char(',') + QString::number(e.ival());
    case 3:
        return e.command() + QLatin1Char(',') + exchangeDecimal(e.fval());
    case 4:
    case 5:
        return e.command() + QLatin1Char(',') + e.sval();
    default:
        return e.command();
    }
}

QString escapeExchangeText(const QString &s)
{
    QString out;
    out.reserve(s.size());
    for (QChar c : s) {
        switch (c.unicode()) {
        case '&':
            out += QLatin1String("&amp;");
            break;
        case '<':
            out += QLatin1String("&lt;");
            break;
        case '>':
            out += QLatin1String("&gt;");
            break;
        case '"':
            out += QLatin1String("&quot;");
            break;
        case '\'':
            out += QLatin1String("&apos;");
            break;
        // Line breaks are written as character references so that a parser keeps them in the text.
        // Other control characters except tab are dropped.
        case '\r':
            out += QLatin1String("&#13;");
            break;
        case '\n':
            out += QLatin1String("&#10;");
            break;
        default:
            if (allowedInDocument(c))
                out += c;
        }
    }
    return out;
}

QString writeSceneDocument(int sceneId, const QList<SceneListItem *> &entries)
{
    QList<const SceneListItem *> commands, components;
    // Commands are written first, then components. count and ccount are what parseSceneDocument
    // checks against.
    for (const SceneListItem *e : entries)
        (e->iscommand ? commands : components).append(e);
    QString out = QStringLiteral("<scene>\n");
    line(out, QLatin1StringView("id"), sceneId);
    line(out, QLatin1StringView("count"), int(components.size()));
    line(out, QLatin1StringView("ccount"), int(commands.size()));
    out += QLatin1String("<components>\n");
    // Commands are escaped because their text may hold markup characters, for example in a type 4
    // or 5 value.
    for (const SceneListItem *e : commands)
        line(out, QLatin1StringView("command"), escapeExchangeText(commandValueText(*e)));
    for (const SceneListItem *e : components) {
        out += QLatin1String("<component>\n");
        line(out, QLatin1StringView("id"), e->id);
        line(out, QLatin1StringView("name"), escapeExchangeText(e->name));
        line(out, QLatin1StringView("type"), e->rtype);
        line(out, QLatin1StringView("ivalue"), e->ival());
        line(out, QLatin1StringView("fvalue"), exchangeDecimal(e->fval()));
        line(out, QLatin1StringView("rvalue"), e->rval());
        line(out, QLatin1StringView("gvalue"), e->gval());
        line(out, QLatin1StringView("bvalue"), e->bval());
        out += QLatin1String("</component>\n");
    }
    out += QLatin1String("</components>\n</scene>\n");
    return out;
}

QString previewLine(const SceneListItem &e)
{
    // Hidden entries write nothing, and so does a component of negative type.
    if (e.hidden)
        return QString();
    // A command line puts -10 and zeros in the seven number fields before its text. Line breaks
    // are removed so the entry stays on one line.
    if (e.iscommand)
        return QLatin1String("0 -10 0 0 0 0 0 ") + withoutLineBreaks(commandValueText(e)) +
               QLatin1Char('\n');
    if (e.rtype < 0)
        return QString();
    // For example, id 7, type 1, ival 100 and zeros elsewhere give "7 1 100 0 0 0 0".
    return QStringList{QString::number(e.id),     QString::number(e.rtype),
                       QString::number(e.ival()), exchangeDecimal(e.fval()),
                       QString::number(e.rval()), QString::number(e.gval()),
                       QString::number(e.bval())}
               .join(QLatin1Char(' ')) +
           QLatin1Char('\n');
}

QString writeScheduleDocument(const SchedulerListItem &s, const ScheduleWriteOptions &o)
{
    // A positive year in the options is used. Otherwise today's year is taken.
    const int currentYear = o.currentYear > 0 ? o.currentYear : QDate::currentDate().year();
    int componentID = s.componentID;
    int rvalue = s.rvalue;
    // This reverses parseschedulersXML's mapping: component -7 is written as component -5 with
    // rvalue 2.
    if (componentID <= -6 && componentID >= -8) {
        rvalue = -5 - componentID;
        componentID = -5;
    }
    int hour = s.hour;
    int minute = s.minute;
    // For hours 253 and 254 the minute carries the offset, rounded and moved up by 128, so an
    // offset of -15.4 gives minute 113. Without an offset the read minute is kept.
    if (hour == 253 || hour == 254) {
        if (o.sunOffsetMinutes)
            minute = int(std::lround(*o.sunOffsetMinutes)) + 128;
    } else {
        // Negative hours and minutes are written as 255.
        if (hour < 0)
            hour = 255;
        if (minute < 0)
            minute = 255;
    }
    int enabled = s.enabled;
    int enabledComponent = s.enabledComponent;
    // No enabling component is written as -1, and the schedule as disabled.
    if (enabledComponent == 0) {
        enabledComponent = -1;
        enabled = 0;
    }
    QString out = QStringLiteral("<schedule>\n");
    line(out, QLatin1StringView("nr"), s.nr);
    line(out, QLatin1StringView("type"), s.stype);
    line(out, QLatin1StringView("name"), escapeExchangeText(s.name));
    line(out, QLatin1StringView("enabled"), enabled);
    line(out, QLatin1StringView("enabledComponent"), enabledComponent);
    line(out, QLatin1StringView("enabledComponentOptions"), s.enabledOptions);
    line(out, QLatin1StringView("enabledFrom"), s.fromdd);
    line(out, QLatin1StringView("enabledTo"), s.todd);
    // A year before the current one is written as 0.
    line(out, QLatin1StringView("year"), s.year < currentYear ? 0 : s.year);
    line(out, QLatin1StringView("month"), s.month);
    line(out, QLatin1StringView("day"), s.day);
    line(out, QLatin1StringView("wday"), s.wday);
    line(out, QLatin1StringView("hour"), hour);
    line(out, QLatin1StringView("minute"), minute);
    line(out, QLatin1StringView("sceneID"), s.sceneID);
    line(out, QLatin1StringView("componentID"), componentID);
    line(out, QLatin1StringView("ivalue"), s.ivalue);
    line(out, QLatin1StringView("fvalue"), exchangeDecimal(s.fvalue));
    line(out, QLatin1StringView("rvalue"), rvalue);
    line(out, QLatin1StringView("gvalue"), s.gvalue);
    line(out, QLatin1StringView("bvalue"), s.bvalue);
    line(
        out, QLatin1StringView("command"),
        escapeExchangeText(targetCommandText(s.componentID, s.sceneItem, s.commandval, s.command)));
    // Only types 1 and 2 write their actions and times. Other types omit both blocks.
    if (s.stype == 1 || s.stype == 2) {
        out += QLatin1String("<actions>\n");
        for (const SchedulerAction &a : s.actions) {
            out += QLatin1String("<action>\n");
            line(out, QLatin1StringView("nr"), a.nr);
            line(out, QLatin1StringView("id"), a.aid);
            line(out, QLatin1StringView("name"), escapeExchangeText(a.name));
            line(out, QLatin1StringView("color"), escapeExchangeText(a.color));
            line(out, QLatin1StringView("sceneID"), a.sceneID);
            line(out, QLatin1StringView("componentID"), a.componentID);
            line(out, QLatin1StringView("ivalue"), a.ivalue);
            line(out, QLatin1StringView("fvalue"), exchangeDecimal(a.fvalue));
            line(out, QLatin1StringView("rvalue"), a.rvalue);
            line(out, QLatin1StringView("gvalue"), a.gvalue);
            line(out, QLatin1StringView("bvalue"), a.bvalue);
            line(out, QLatin1StringView("command"),
                 escapeExchangeText(
                     targetCommandText(a.componentID, a.sceneItem, a.commandval, a.command)));
            out += QLatin1String("</action>\n");
        }
        out += QLatin1String("</actions>\n<times>\n");
        for (const SchedulerTime &t : s.times) {
            out += QLatin1String("<time>\n");
            line(out, QLatin1StringView("sdid"), t.sdid);
            line(out, QLatin1StringView("action"), t.action);
            line(out, QLatin1StringView("wday"), t.wday);
            line(out, QLatin1StringView("hour"), t.hour);
            line(out, QLatin1StringView("min"), t.min);
            if (t.sunrise)
                out += QLatin1String("<sunrise></sunrise>\n");
            if (t.sunset)
                out += QLatin1String("<sunset></sunset>\n");
            // diffmin is written only with a sunrise or sunset marker, which is also when readTime
            // makes sense of it.
            if (t.sunrise || t.sunset)
                line(out, QLatin1StringView("diffmin"), t.diffmin);
            out += QLatin1String("</time>\n");
        }
        out += QLatin1String("</times>\n");
    }
    out += QLatin1String("</schedule>");
    return out;
}

QString writeScheduleDeleteDocument(int nr)
{
    // Only the number and an empty delete marker are sent.
    return QStringLiteral("<schedule>\n<nr>%1</nr>\n<delete></delete>\n</schedule>\n").arg(nr);
}

QString writeSimulationDocument(const QList<SceneListItem *> &entries)
{
    QString out = QStringLiteral("<?xml version=\\\"1.0\\\" encoding=\\\"UTF-8\\\"?>\n<ids>\n");
    // Only the ids of the entries are written, one element each, in list order.
    for (const SceneListItem *e : entries)
        line(out, QLatin1StringView("id"), e->id);
    out += QLatin1String("</ids>\n");
    return out;
}

} // namespace kavro
