/*
 * Checks the status text parser, first line by line and then on whole texts, and then checks that
 * TkavroStatusRouter gives Status and Group values to registered receivers exactly as a plain
 * reference walk over the layout would. The reference walk hands the whole text to every page of a
 * frame tree, and each Recorder logs what it accepts into one shared list. The router's log for
 * the same text must match that list entry for entry. Seeded random layouts and texts cover the
 * general case. Fixed cases cover value fields, receivers that vanish or are handed over in the
 * middle of a text, moves between routers, and alerts that reach a hook ahead of any receiver.
 */
#include "status_router.h"
#include "status_text.h"

#include <gtest/gtest.h>

#include <QRandomGenerator>
#include <QRegularExpression>
#include <QSet>

#include <algorithm>
#include <memory>
#include <vector>

using kavro::StatusLine;
using kavro::StatusLineKind;

namespace {

// ---------------------------------------------------------------------------
// Lines and fields

StatusLine value(StatusLineKind kind, const char *id, const char *type, const char *v,
                 const char *rest)
{
    // For an expected Status or Group line, value is the fourth space-separated field and rest is
    // everything after the third space, so "S 12 S Good morning" gives value "Good" and rest "Good
    // morning".
    StatusLine l;
    l.kind = kind;
    l.id = QString::fromUtf8(id);
    l.type = QString::fromUtf8(type);
    l.value = QString::fromUtf8(v);
    l.rest = QString::fromUtf8(rest);
    return l;
}

// hasValue is set only when a value is passed, so alert(..., "") differs from an alert with no
// value, which the "AB 7 12 " case relies on.
StatusLine alert(bool snap, int id, int dif, int snapshot, int cam, const char *v = nullptr)
{
    StatusLine l;
    l.kind = StatusLineKind::Alert;
    l.withSnapshot = snap;
    l.alertId = id;
    l.diftime = dif;
    l.snapshotId = snapshot;
    l.camera = cam;
    if (v) {
        l.value = QString::fromUtf8(v);
        l.hasValue = true;
    }
    return l;
}

// Expected result for lines that carry no fields, where only the kind is compared.
StatusLine kindOnly(StatusLineKind kind)
{
    StatusLine l;
    l.kind = kind;
    return l;
}

// One row of the parse table: the raw line and the StatusLine that parseStatusLine must return for
// it.
struct LineCase
{
    const char *line;
    StatusLine expected;
};

TEST(StatusText, LineTable)
{
    const auto S = StatusLineKind::Status;
    const auto G = StatusLineKind::Group;
    // In these rows the kind is case-sensitive and read from the first field. "S" and "G" are
    // read, first fields starting with A are alerts, those starting with A1 (such as "A1x") are
    // picture alerts, and anything else is Other. A picture alert without a fourth number gets
    // snapshotId -1, while an id beyond int range, a hex number or an empty field from a double
    // space makes the alert Malformed.
    const LineCase cases[] = {
        {"S 67 F 21.5", value(S, "67", "F", "21.5", "21.5")},
        {"S 22 I 1", value(S, "22", "I", "1", "1")},
        {"S 12 S Good morning", value(S, "12", "S", "Good", "Good morning")},
        {"S rtc4 F 19.5", value(S, "rtc4", "F", "19.5", "19.5")},
        {"S cid844424930131972 X {\"a\": 1}",
         value(S, "cid844424930131972", "X", "{\"a\":", "{\"a\": 1}")},
        // Two spaces give an empty field.
        {"S 67 F ", value(S, "67", "F", "", "")},
        {"S 67  21.5", value(S, "67", "", "21.5", "21.5")},
        {"S 12 S a  b", value(S, "12", "S", "a", "a  b")},
        {"S 12 S  b", value(S, "12", "S", "", " b")},
        {"G 1/2/3 1.001 1", value(G, "1/2/3", "1.001", "1", "1")},
        // Too few fields, or no id.
        {"S 67 F", kindOnly(StatusLineKind::Malformed)},
        {"G 1 I", kindOnly(StatusLineKind::Malformed)},
        {"S  F 1", kindOnly(StatusLineKind::Malformed)},
        // One character or less is no line at all.
        {"", kindOnly(StatusLineKind::Skipped)},
        {"S", kindOnly(StatusLineKind::Skipped)},
        {"A", kindOnly(StatusLineKind::Skipped)},
        // Other kinds pass unread.
        {"X 1 2 3", kindOnly(StatusLineKind::Other)},
        {"SS 1 2 3", kindOnly(StatusLineKind::Other)},
        {"s 1 F 2", kindOnly(StatusLineKind::Other)},
        {"  ", kindOnly(StatusLineKind::Other)},
        // Alerts with a camera picture.
        {"A1 5 0 17 2 Door", alert(true, 5, 0, 17, 2, "Door")},
        {"A1 5 0 17 2 Door open", alert(true, 5, 0, 17, 2, "Door")},
        {"A1 5 0 17 cam Door", alert(true, 5, 0, 17, 0, "Door")},
        {"A1 5 0 17 Door", alert(true, 5, 0, 17, 0, "Door")},
        {"A1 5 0 17", alert(true, 5, 0, 17, 0)},
        {"A1 5 0", alert(true, 5, 0, -1, 0)},
        {"A1x 5 -3 17", alert(true, 5, -3, 17, 0)},
        // Plain alerts.
        {"A 5 0 open", alert(false, 5, 0, -1, 0, "open")},
        {"A 5 0 open now", alert(false, 5, 0, -1, 0, "open")},
        {"A 5 0", alert(false, 5, 0, -1, 0)},
        {"AB 7 12 ", alert(false, 7, 12, -1, 0, "")},
        // Alerts whose numbers are no decimal integers, or too short.
        {"A 5", kindOnly(StatusLineKind::Malformed)},
        {"A x 0", kindOnly(StatusLineKind::Malformed)},
        {"A 5 0x1", kindOnly(StatusLineKind::Malformed)},
        {"A1 5 0 y 2 Door", kindOnly(StatusLineKind::Malformed)},
        {"A 99999999999 0", kindOnly(StatusLineKind::Malformed)},
        {"A  5 0", kindOnly(StatusLineKind::Malformed)},
        {"A -2147483648 2147483647", alert(false, -2147483648, 2147483647, -1, 0)},
    };
    for (const LineCase &c : cases) {
        SCOPED_TRACE(c.line);
        EXPECT_EQ(kavro::parseStatusLine(QString::fromUtf8(c.line)), c.expected);
    }
}

TEST(StatusText, LineEnds)
{
    struct Case
    {
        const char *text;
        QStringList lines;
    };
    // A lone \r, \n or \r\n each ends a line and "\n\r" counts as two ends. A final end adds no
    // empty line and an empty text has no lines, so "\r\n" alone gives exactly one empty line.
    const Case cases[] = {
        {"", {}},
        {"a", {"a"}},
        {"a\n", {"a"}},
        {"a\nb", {"a", "b"}},
        {"a\r\nb\r\n", {"a", "b"}},
        {"a\rb\r", {"a", "b"}},
        {"a\n\rb", {"a", "", "b"}},
        {"a\r\r\nb", {"a", "", "b"}},
        {"a\n\nb", {"a", "", "b"}},
        {"\r\n", {""}},
        {"a\rb\nc\r\nd", {"a", "b", "c", "d"}},
    };
    for (const Case &c : cases) {
        // The text holds control characters, so the trace shows it percent-encoded.
        SCOPED_TRACE(QByteArray(c.text).toPercentEncoding().constData());
        QStringList got;
        const QString text = QString::fromUtf8(c.text);
        for (QStringView v : kavro::splitStatusLines(text))
            got << v.toString();
        EXPECT_EQ(got, c.lines);
    }
}

TEST(StatusText, MalformedLineKeepsTheRest)
{
    // "A x 0" and "S 2" are Malformed, and the empty line between the two CRLFs is Skipped. "X y"
    // stays in lines as Other, so five of the eight lines remain.
    const kavro::StatusText t = kavro::parseStatusText(
        u"S 1 I 1\r\nA x 0\r\nS 2\nA1 5 0 17 2 Door\rS 3 F 2,5\r\n\r\nX y\nG 4 I 0");
    EXPECT_EQ(t.malformed, 2);
    EXPECT_EQ(t.skipped, 1);
    QStringList kinds;
    for (const StatusLine &l : t.lines)
        kinds << QString::number(int(l.kind)) + l.id;
    // Each entry is the kind's integer followed by the id, so "24" is a Group with id 4 and "3" is
    // the alert, which has no id. These rows imply Status 1, Group 2, Alert 3 and Other 4.
    EXPECT_EQ(kinds, (QStringList{"11", "3", "13", "4", "24"}));
    // The comma stays in the value; parsing does no number conversion.
    EXPECT_EQ(t.lines[2].value, u"2,5");
}

// ---------------------------------------------------------------------------
// Routing against the layout's walk

// A receiver that logs what reaches it. The walk offers it every line and it
// keeps those of its ids, like a cell; the router hands it only those.
class Recorder : public IkavroStatusReceiver
{
public:
    Recorder(QString name, QStringList *log, QStringList ids)
        : name(std::move(name)), log(log), ids(std::move(ids))
    {}
    // Logs "name S id|value|type" first and only then runs onStatus, so a hook sees its own line
    // already logged before it changes the router.
    void processStatusString(const QString &group, const QString &value,
                             const QString &ttype) override
    {
        *log << QStringLiteral("%1 S %2|%3|%4").arg(name, group, value, ttype);
        if (onStatus)
            onStatus();
    }
    void processGroupString(const QString &group, const QString &value,
                            const QString &ttype) override
    {
        *log << QStringLiteral("%1 G %2|%3|%4").arg(name, group, value, ttype);
    }
    // What the walk does: offer, and let the receiver compare the id.
    void offerStatus(const QString &g, const QString &v, const QString &t)
    {
        if (ids.contains(g))
            processStatusString(g, v, t);
    }
    void offerGroup(const QString &g, const QString &v, const QString &t)
    {
        if (ids.contains(g))
            processGroupString(g, v, t);
    }

    QString name;
    // Shared by all recorders of a test, so the order across receivers and pages can be compared
    // as one list.
    QStringList *log;
    QStringList ids;
    // Optional hook run after each accepted Status value, used to change registrations in the
    // middle of a text.
    std::function<void()> onStatus;
};

// A photo page has a self receiver and no cells, and a list page has cells. Either kind may have a
// component receiver.
struct Page
{
    bool photo = false;
    std::unique_ptr<Recorder> component; // may be absent
    std::unique_ptr<Recorder> self;      // photo pages
    std::vector<std::unique_ptr<Recorder>> cells;
};

// Only frames with pageFrame set carry pages, and a frame may have both children and pages.
struct Frame
{
    std::vector<std::unique_ptr<Frame>> children;
    bool pageFrame = false;
    std::vector<std::unique_ptr<Page>> stack; // bottom to top
};

// The walk as the layout does it, written plainly: the whole text to each
// page in frame-tree order; each page splits it and offers every line.
void walkPage(Page &p, const QString &text)
{
    // \r\n comes first in the alternation so a CRLF counts as one break. QString::split still
    // yields a trailing empty entry after a final break, which the length check below drops.
    static const QRegularExpression lineEnds(QStringLiteral("\r\n|\r|\n"));
    for (const QString &line : text.split(lineEnds)) {
        const QStringList f = line.split(QLatin1Char(' '));
        // Lines of one character or fewer, and lines with fewer than four space-separated fields,
        // reach nobody. Empty fields from double spaces still count, so "S 67  21.5" passes with
        // an empty type.
        if (line.size() <= 1 || f.size() <= 3)
            continue;
        // Photo pages take only Status lines and give them to the component first, then to the
        // page itself.
        if (p.photo) {
            if (f[0] != u"S")
                continue;
            // Joining fields 3 onward with single spaces rebuilds the remainder exactly, double
            // spaces included, because split kept the empty fields; "S 12 S Good morning" yields
            // "Good morning".
            const QString v = f.mid(3).join(QLatin1Char(' '));
            if (p.component)
                p.component->offerStatus(f[1], v, f[2]);
            p.self->offerStatus(f[1], v, f[2]);
        } else if (f[0] == u"S") {
            // List pages pass only the fourth field. The component sees each Status line before
            // the cells, which follow in cell order.
            if (p.component)
                p.component->offerStatus(f[1], f[3], f[2]);
            for (auto &c : p.cells)
                c->offerStatus(f[1], f[3], f[2]);
        } else if (f[0] == u"G") {
            // Group lines go to the cells alone, never to the component. Alerts and other kinds
            // are ignored by the walk.
            for (auto &c : p.cells)
                c->offerGroup(f[1], f[3], f[2]);
        }
    }
}

void walkFrame(Frame &fr, const QString &text)
{
    // Children are walked before the frame's own pages, depth first, so a parent's pages come
    // after every page below it. The router must reproduce this order.
    for (auto &c : fr.children)
        walkFrame(*c, text);
    // Pages are walked bottom to top, each over the whole text, so every line of one page is
    // delivered before the next page sees any.
    if (fr.pageFrame) {
        for (auto &p : fr.stack)
            walkPage(*p, text);
    }
}

// Pairs a recorder with the place the router is given for it, so registrations can be shuffled and
// still be checked against the walk.
struct Registration
{
    Recorder *r;
    TkavroStatusPlace place;
};

class RandomLayout
{
public:
    // The tree is built here from the same generator that later draws the texts, so both stay
    // fixed for a given seed.
    RandomLayout(quint32 seed, QStringList *log) : rng(seed), log(log) { root = makeFrame(0, {}); }

    QString randomText(int lines)
    {
        static const char *const kinds[] = {"S", "S", "S", "G", "G", "A", "A1", "X", "SS"};
        static const char *const ends[] = {"\n", "\r\n", "\r"};
        QString text;
        for (int i = 0; i < lines; ++i) {
            // Shape 0 (one in ten) makes a line with too few fields, and shape 1 a line too short
            // to read. The rest have four fields, with kinds weighted toward S and G, plus alert,
            // X and SS kinds the walk ignores.
            const int shape = pick(10);
            QString line;
            if (shape == 0) {
                line = QStringLiteral("S %1 F").arg(randomId()); // too few fields
            } else if (shape == 1) {
                line = pick(2) ? QString() : QStringLiteral("S");
            } else {
                line = QLatin1String(kinds[pick(9)]) + u' ' + randomId() + u' ' +
                       QLatin1String(pick(2) ? "F" : "I") + u' ' + QString::number(pick(100));
                // Up to two extras are added, each either a further word, which photo pages keep
                // in their value, or two spaces, which add empty fields.
                for (int extra = pick(3); extra > 0; --extra)
                    line += QLatin1String(pick(2) ? " word" : "  ");
            }
            // Line ends are mixed per line so every break the splitter accepts occurs.
            text += line + QLatin1String(ends[pick(3)]);
        }
        return text;
    }

    std::unique_ptr<Frame> root;
    std::vector<Registration> registrations;

private:
    // Returns a value in [0, n); every random choice goes through the one seeded generator.
    int pick(int n) { return int(rng.bounded(quint32(n))); }

    QString randomId()
    {
        // The ids overlap between recorders, so the same line often reaches several receivers on
        // several pages.
        static const char *const pool[] = {"1", "2", "3", "4", "5", "6", "rtc7", "cid8", "9", "10"};
        return QLatin1String(pool[pick(10)]);
    }

    std::unique_ptr<Recorder> makeRecorder()
    {
        QStringList ids;
        // Zero to three ids, possibly repeated; a recorder with no ids must receive nothing.
        for (int n = pick(4); n > 0; --n)
            ids << randomId();
        // Names run r0, r1, ... in creation order so the log tells receivers apart.
        auto r = std::make_unique<Recorder>(QStringLiteral("r%1").arg(count++), log, ids);
        return r;
    }

    std::unique_ptr<Frame> makeFrame(int depth, const QList<int> &path)
    {
        auto fr = std::make_unique<Frame>();
        // Only frames above depth 3 get children, zero to three each, so the tree has at most four
        // levels.
        const int children = depth < 3 ? pick(4) : 0;
        for (int i = 0; i < children; ++i)
            fr->children.push_back(makeFrame(depth + 1, QList<int>(path) << i));
        // Leaves always hold pages; an inner frame holds pages in half the cases, walked after its
        // children.
        fr->pageFrame = children == 0 || pick(2);
        if (!fr->pageFrame)
            return fr;
        const int pages = 1 + pick(3);
        for (int s = 0; s < pages; ++s) {
            auto p = std::make_unique<Page>();
            p->photo = pick(3) == 0;
            // The place carries the frame path and the stack index, which is what the router has
            // to recover the walk's page order.
            const QList<int> pagePath = TkavroStatusPlace::pagePath(path, s);
            const StatusPageKind kind = p->photo ? StatusPageKind::Photo : StatusPageKind::List;
            // Three pages in four get a component, registered at kComponentSlot.
            if (pick(4)) {
                p->component = makeRecorder();
                registrations.push_back(
                    {p->component.get(), {pagePath, TkavroStatusPlace::kComponentSlot, kind}});
            }
            if (p->photo) {
                p->self = makeRecorder();
                registrations.push_back(
                    {p->self.get(), {pagePath, TkavroStatusPlace::kPageSlot, kind}});
            } else {
                // List pages get zero to six cells, whose slots are their indices in walk order.
                for (int c = pick(7); c > 0; --c) {
                    p->cells.push_back(makeRecorder());
                    registrations.push_back(
                        {p->cells.back().get(), {pagePath, int(p->cells.size()) - 1, kind}});
                }
            }
            fr->stack.push_back(std::move(p));
        }
        return fr;
    }

    QRandomGenerator rng;
    QStringList *log;
    int count = 0;
};

TEST(StatusRouter, EqualsTheLayoutWalk)
{
    // 200 seeds, each with three 40-line texts sent to one router, so registrations persist across
    // texts.
    for (quint32 seed = 1; seed <= 200; ++seed) {
        SCOPED_TRACE(seed);
        QStringList log;
        RandomLayout layout(seed, &log);
        // Registration order must not matter.
        QRandomGenerator shuffle(seed * 7919);
        // Shuffling checks that the router orders receivers by place, not by registration order.
        std::shuffle(layout.registrations.begin(), layout.registrations.end(), shuffle);
        TkavroStatusRouter router;
        for (const Registration &r : layout.registrations)
            router.registerReceiver(r.r, r.place, r.r->ids);
        for (int round = 0; round < 3; ++round) {
            const QString text = layout.randomText(40);
            log.clear();
            walkFrame(*layout.root, text);
            // The reference log is copied and cleared first, so the router's output is compared
            // with it in full, repeats and order included.
            const QStringList walked = log;
            log.clear();
            router.processStatusData(text);
            ASSERT_EQ(log, walked) << qPrintable(text);
        }
    }
}

TEST(StatusRouter, ListAndPhotoValues)
{
    QStringList log;
    Recorder cell(QStringLiteral("cell"), &log, {QStringLiteral("12")});
    Recorder photo(QStringLiteral("photo"), &log, {QStringLiteral("12")});
    Recorder other(QStringLiteral("other"), &log, {QStringLiteral("13")});
    TkavroStatusRouter router;
    const QList<int> page0 = TkavroStatusPlace::pagePath({0}, 0);
    const QList<int> page1 = TkavroStatusPlace::pagePath({1}, 0);
    // The photo receiver is registered first but sits under frame 1, so its value must still come
    // after the cell under frame 0.
    router.registerReceiver(&photo, {page1, TkavroStatusPlace::kPageSlot, StatusPageKind::Photo},
                            photo.ids);
    router.registerReceiver(&cell, {page0, 0, StatusPageKind::List}, cell.ids);
    router.registerReceiver(&other, {page0, 1, StatusPageKind::List}, other.ids);
    // The list cell gets "Good", the single fourth field, for both lines, while the photo page
    // gets "Good morning" and no Group value. "other" matches no id, and all of page 0 comes
    // before page 1.
    router.processStatusData(QStringLiteral("S 12 S Good morning\nG 12 1.001 1\n"));
    EXPECT_EQ(log,
              (QStringList{"cell S 12|Good|S", "cell G 12|1|1.001", "photo S 12|Good morning|S"}));
}

TEST(StatusRouter, UnregisteredAndDestroyedReceiversGetNothing)
{
    QStringList log;
    const QStringList ids{QStringLiteral("67")};
    const QList<int> page = TkavroStatusPlace::pagePath({}, 0);
    TkavroStatusRouter router;
    Recorder first(QStringLiteral("first"), &log, ids);
    Recorder gone(QStringLiteral("gone"), &log, ids);
    auto destroyed = std::make_unique<Recorder>(QStringLiteral("destroyed"), &log, ids);
    auto later = std::make_unique<Recorder>(QStringLiteral("later"), &log, ids);
    router.registerReceiver(&first, {page, 0, StatusPageKind::List}, ids);
    router.registerReceiver(&gone, {page, 1, StatusPageKind::List}, ids);
    router.registerReceiver(destroyed.get(), {page, 2, StatusPageKind::List}, ids);
    router.registerReceiver(later.get(), {page, 3, StatusPageKind::List}, ids);
    EXPECT_EQ(router.receiverCount(), 4);

    router.unregisterReceiver(&gone);
    // The count of two below expects that destroying a registered receiver removes it from the
    // router as well.
    destroyed.reset();
    EXPECT_FALSE(router.isRegistered(&gone));
    EXPECT_EQ(router.receiverCount(), 2);

    // The first receiver's value rebuilds the page: the later cell goes away
    // in the middle of the text and a new one comes.
    std::unique_ptr<Recorder> added;
    // On the first accepted line the hook frees a receiver later in the order and registers a new
    // one. The freed one must get no line, and the new one nothing from this text.
    first.onStatus = [&] {
        if (later) {
            later.reset();
            added = std::make_unique<Recorder>(QStringLiteral("added"), &log, ids);
            router.registerReceiver(added.get(), {page, 4, StatusPageKind::List}, ids);
        }
    };
    router.processStatusData(QStringLiteral("S 67 F 21.5\nS 67 F 22\n"));
    // Only first receives both lines, because later was gone before its turn and added waits for
    // the next text.
    EXPECT_EQ(log, (QStringList{"first S 67|21.5|F", "first S 67|22|F"}));

    log.clear();
    router.processStatusData(QStringLiteral("S 67 F 23"));
    // added now receives too, at slot 4, after first at slot 0.
    EXPECT_EQ(log, (QStringList{"first S 67|23|F", "added S 67|23|F"}));

    // A receiver outliving its router leaves nothing behind.
    auto survivor = std::make_unique<Recorder>(QStringLiteral("survivor"), &log, ids);
    {
        TkavroStatusRouter shortLived;
        shortLived.registerReceiver(survivor.get(), {page, 0, StatusPageKind::List}, ids);
        // Moving to another router leaves the first one.
        router.registerReceiver(survivor.get(), {page, 9, StatusPageKind::List}, ids);
        // A receiver lives in one router at a time: registering it in another takes it out of the
        // old one, in both directions.
        EXPECT_FALSE(shortLived.isRegistered(survivor.get()));
        shortLived.registerReceiver(survivor.get(), {page, 0, StatusPageKind::List}, ids);
        EXPECT_FALSE(router.isRegistered(survivor.get()));
    }
    // shortLived is already destroyed, so freeing survivor must not touch it. The main router
    // still holds first and added.
    survivor.reset();
    EXPECT_EQ(router.receiverCount(), 2);
}

// A receiver handed over in the middle of a text: with the same ids the new
// one takes the rest of the text in the old one's place; with other ids it
// waits for the next text.
TEST(StatusRouter, HandOverKeepsThePlaceAndTheRestOfTheText)
{
    QStringList log;
    const QStringList ids{QStringLiteral("67")};
    const QList<int> page = TkavroStatusPlace::pagePath({}, 0);
    TkavroStatusRouter router;
    // The trigger's id 66 is on another row, and its slot 0 puts it ahead of the placeholder for
    // every line.
    Recorder trigger(QStringLiteral("trigger"), &log, {QStringLiteral("66")});
    auto placeholder = std::make_unique<Recorder>(QStringLiteral("placeholder"), &log, ids);
    Recorder after(QStringLiteral("after"), &log, ids);
    Recorder cell(QStringLiteral("cell"), &log, ids);
    router.registerReceiver(&trigger, {page, 0, StatusPageKind::List}, trigger.ids);
    router.registerReceiver(placeholder.get(), {page, 1, StatusPageKind::List}, ids);
    router.registerReceiver(&after, {page, 2, StatusPageKind::List}, ids);
    // A value of another row builds the placeholder's cell mid-text.
    trigger.onStatus = [&] {
        // With equal ids, cell takes over the placeholder's entry before the placeholder is freed,
        // so the rest of the text goes to cell at slot 1.
        router.handOver(placeholder.get(), &cell, ids);
        placeholder.reset();
    };
    router.processStatusData(QStringLiteral("S 67 I 1\nS 66 I 0\nS 67 I 2\n"));
    // The first line reaches placeholder and after. After the "S 66" line, the third goes to cell
    // in the placeholder's place, still ahead of after.
    EXPECT_EQ(log, (QStringList{"placeholder S 67|1|I", "after S 67|1|I", "trigger S 66|0|I",
                                "cell S 67|2|I", "after S 67|2|I"}));
    EXPECT_TRUE(router.isRegistered(&cell));
    EXPECT_EQ(router.receiverCount(), 3);

    // Other ids: a new entry in the same place, from the next text on.
    Recorder other(QStringLiteral("other"), &log, {QStringLiteral("67"), QStringLiteral("68")});
    // With different ids, handOver removes cell at once and adds other as a new entry, which gets
    // nothing of the text now being processed.
    trigger.onStatus = [&] { router.handOver(&cell, &other, other.ids); };
    log.clear();
    router.processStatusData(QStringLiteral("S 67 I 3\nS 66 I 0\nS 67 I 4\n"));
    EXPECT_EQ(log, (QStringList{"cell S 67|3|I", "after S 67|3|I", "trigger S 66|0|I",
                                "after S 67|4|I"}));
    EXPECT_FALSE(router.isRegistered(&cell));
    // Cleared so no further hand-over fires on later texts.
    trigger.onStatus = nullptr;
    log.clear();
    // other gets 67 in the old slot ahead of after, and 68 because its own ids include it.
    router.processStatusData(QStringLiteral("S 67 I 5\nS 68 I 6\n"));
    EXPECT_EQ(log, (QStringList{"other S 67|5|I", "after S 67|5|I", "other S 68|6|I"}));

    // Not registered here: nothing happens.
    Recorder stranger(QStringLiteral("stranger"), &log, ids);
    // A receiver this router does not know cannot hand over, so cell stays unregistered.
    router.handOver(&stranger, &cell, ids);
    EXPECT_FALSE(router.isRegistered(&cell));
}

TEST(StatusRouter, AlertsReachTheHookFirst)
{
    QStringList log;
    TkavroStatusRouter router;
    // The hook gets the parsed alert fields, and "-" marks an alert without a value.
    router.setAlertHook([&](const StatusLine &a) {
        log << QStringLiteral("alert %1 %2 %3 %4 %5")
                   .arg(a.alertId)
                   .arg(a.diftime)
                   .arg(a.snapshotId)
                   .arg(a.camera)
                   .arg(a.hasValue ? a.value : QStringLiteral("-"));
    });
    Recorder cell(QStringLiteral("cell"), &log, {QStringLiteral("5")});
    router.registerReceiver(&cell, {TkavroStatusPlace::pagePath({}, 0), 0, StatusPageKind::List},
                            cell.ids);
    // "A x 0" is malformed and reaches no one. No alert line goes to the cell, even though the
    // alert id is 5.
    router.processStatusData(
        QStringLiteral("S 5 I 1\r\nA1 5 0 17 2 Door\r\nA x 0\r\nA1 5 0\r\nA 5 0 open\r\n"
                       "S 5 I 0\r\n"));
    // Every alert is reported before any cell value, though a Status line comes first in the text.
    EXPECT_EQ(log, (QStringList{"alert 5 0 17 2 Door", "alert 5 0 -1 0 -", "alert 5 0 -1 0 open",
                                "cell S 5|1|I", "cell S 5|0|I"}));
}

} // namespace
