/*
 * Holds the tree of pages, sections and rows built from a profile, and the state each one needs to
 * be shown. Init resets a component, reads its page colours and its visibility and enable
 * conditions from the extra text, and zeroes its current values. refreshValuesDept walks the tree
 * asking the controller for values; answers come back through setValue and processStatusString.
 * Current values are not fields but slots in TkavroStatusCache named "<account>.<status
 * key>.<suffix>", so every component with the same key and account shares them. setGrouping marks
 * where the cards of a page start and end, and getNumberOfCells counts the gaps between them.
 */
#include "page_component.h"

#include "component_files.h"
#include "controller_interface.h"
#include "kavro_base.h"
#include "status_cache.h"

#include <QDateTime>
#include <QSet>

#include <cmath>
#include <limits>

using kavro::lookupExtra;
using kavro::strToFloatDef;
using kavro::strToInt64Def;
using kavro::strToIntDef;

namespace {

// Clock used by nowDays for every component in the process; null means the system clock.
TkavroPageComponent::NowFunction s_now = nullptr;

// Result is in days, as slowRefreshDue turns differences into seconds by multiplying by 86400.
double nowDays()
{
    return s_now ? s_now() : kavro::dayCountSince1899(QDateTime::currentDateTime());
}

// Without a controller the account is 0, so slot names then start with "0.".
int activeAccount()
{
    const IkavroController *c = IkavroController::instance();
    return c ? c->accountnr() : 0;
}

// Integer slots take the floor of the value, kept inside the integer range.
int floorToInt(double v)
{
    // Examples: 2.7 gives 2, -0.5 gives -1, and 1e12 gives the largest int instead of overflowing
    // the cast.
    const double f = std::floor(v);
    if (f <= double(std::numeric_limits<int>::min()))
        return std::numeric_limits<int>::min();
    if (f >= double(std::numeric_limits<int>::max()))
        return std::numeric_limits<int>::max();
    return int(f);
}

// Value of an extra-text item split on "=": the text between the first and
// the second "=".
QString itemValue(const QStringList &parts)
{
    return parts.size() >= 2 ? parts.at(1) : QString();
}

bool isOneOf(const QString &type, std::initializer_list<const char *> types)
{
    for (const char *t : types) {
        if (type == QLatin1String(t))
            return true;
    }
    return false;
}

} // namespace

TkavroPageComponent::TkavroPageComponent(QObject *owner) : QObject(owner) {}

// Owned children go with the Qt parent; shared ones belong to their owner.
TkavroPageComponent::~TkavroPageComponent() = default;

// Process-wide: it changes the clock for every component; pass nullptr to go back to the system
// clock.
void TkavroPageComponent::setNowFunction(NowFunction f)
{
    s_now = f;
}

// The flags are reset before any extra text is read, so a second Init starts clean. The I1 and F1
// slots written here are shared with every component that has the same status key, so they are
// zeroed for all of them.
void TkavroPageComponent::Init()
{
    linked = false;
    bgColorSet = false;
    fgColorSet = false;
    spColorSet = false;
    bgBarColorSet = false;
    fgBarColorSet = false;
    camIv = 0;
    pageIconColor = 0;
    FtopOfGroup = false;
    FbottomOfGroup = false;
    inPhotoPage = false;
    setCurrentIValue(0);
    setCurrentFValue(0);
    if (FcType == QLatin1String("camera")) {
        camFv = 0;
        // Example: "size=640x480" gives camFv 480/640 = 0.75; a negative width gives 0.7; a zero
        // or missing side leaves camFv 0.
        const QStringList size =
            lookupExtra(Fextra, QStringLiteral("size")).split(QLatin1Char('x'));
        if (size.size() >= 2) {
            const double w = strToFloatDef(size.at(0), 0);
            const double h = strToFloatDef(size.at(1), 0);
            if (w != 0 && h != 0)
                camFv = w > 0 ? h / w : 0.7;
        }
        bool mobo = false;
        // Only the found flag from lookupExtra counts; the returned value is ignored.
        lookupExtra(Fextra, QStringLiteral("MoboT24"), &mobo);
        camIv = mobo ? 90 : 0;
    }
    fillColors();
    initVisEn();
}

// Depth-first walk over the children. The seen set stops a child reached twice, or an existing
// loop, from being walked again. True when target is this component or lies anywhere below it.
bool TkavroPageComponent::reaches(const TkavroPageComponent *target) const
{
    QSet<const TkavroPageComponent *> seen;
    std::vector<const TkavroPageComponent *> todo{this};
    while (!todo.empty()) {
        const TkavroPageComponent *n = todo.back();
        todo.pop_back();
        if (n == target)
            return true;
        if (seen.contains(n))
            continue;
        seen.insert(n);
        for (const TkavroPageComponent *c : n->Fchilderen)
            todo.push_back(c);
    }
    return false;
}

// A component that already has a Qt parent keeps it, so a child shared between lists is deleted
// with its first owner only.
void TkavroPageComponent::adopt(TkavroPageComponent *pc)
{
    if (!pc->parent())
        pc->setParent(this);
}

bool TkavroPageComponent::addChildComponent(TkavroPageComponent *pc)
{
    // Refuses null and any pc that already contains this, including this itself, so the tree
    // cannot become a loop. The same pc may be added twice.
    if (!pc || pc->reaches(this))
        return false;
    adopt(pc);
    Fchilderen.push_back(pc);
    return true;
}

void TkavroPageComponent::setValue(const QString &svalue, int Tag)
{
    // Any value above 0 means 1; 0, negatives and text that is no number mean 0. Only a change of
    // visibility makes the controller rebuild its visible list; enable changes do not.
    if (Tag == kEnableTag || Tag == kVisibleTag) {
        const qint8 state = strToIntDef(svalue, 0) > 0 ? 1 : 0;
        if (Tag == kEnableTag) {
            enval = state;
        } else if (visval != state) {
            visval = state;
            if (IkavroController *c = IkavroController::instance())
                c->resetVisiblePageComponents();
        }
        return;
    }
    // Text that is no number counts as 0.
    const double f = strToFloatDef(svalue, 0);
    const QString &t = FcType;
    // Tag 0 is the status group and tag 1 the "ct" id, as requested by refreshValuesDept.
    if (isOneOf(t, {"tempcontrol", "freecontrol"})) {
        if (Tag == 0)
            setCurrentFValue(f);
        else if (Tag == 1)
            setCurrentFValue2(f);
        return;
    }
    // Tags 0, 1 and 2 are the answers for the Rst, Gst and Bst ids.
    if (t == QLatin1String("rgb")) {
        if (Tag == 0)
            setCurrentIValue(floorToInt(f));
        else if (Tag == 1)
            setCurrentIValue2(floorToInt(f));
        else if (Tag == 2)
            setCurrentIValue3(floorToInt(f));
        return;
    }
    // All other types take only the answer to their status group, tag 0.
    if (Tag != 0)
        return;
    if (isOneOf(t, {"switch", "time"})) {
        setCurrentIValue(floorToInt(f));
    } else if (t == QLatin1String("dimmer")) {
        setCurrentIValue(floorToInt(f));
        setCurrentFValue(f);
    } else if (isOneOf(t, {"tempc", "inten", "wind", "press", "humid", "freevalue"})) {
        setCurrentFValue(f);
    } else if (isOneOf(t, {"flextext", "albumcover", "weatherinfo", "ocppcharger", "semelement"})) {
        setCurrentSValue(svalue);
    }
}

int TkavroPageComponent::getNumberOfSections() const
{
    int n = 0;
    for (const TkavroPageComponent *c : Fchilderen) {
        if (c->FcType == QLatin1String("section"))
            ++n;
    }
    return n;
}

// secnr counts sections only, from 0; a number past the last section gives nullptr.
TkavroPageComponent *TkavroPageComponent::getSection(int secnr) const
{
    int n = 0;
    for (TkavroPageComponent *c : Fchilderen) {
        if (c->FcType == QLatin1String("section")) {
            if (n == secnr)
                return c;
            ++n;
        }
    }
    return nullptr;
}

bool TkavroPageComponent::isRowType(const QString &type)
{
    return isOneOf(type,
                   {"emptystartup", "switch",      "dimmer",      "page",        "subpage",
                    "sendvalue",    "tempc",       "inten",       "wind",        "press",
                    "humid",        "tempcontrol", "rgb",         "camera",      "time",
                    "freevalue",    "freecontrol", "flextext",    "iconrow",     "text",
                    "sonos",        "rtc",         "url",         "graph",       "groupheader",
                    "albumcover",   "staticimage", "weatherinfo", "ocppcharger", "semelement"});
}

// Counts row-type children and adds one for each gap before a row that starts a card, when the row
// before it has a shadow margin and is neither a spacer nor a group header. Example: rows A and B,
// A with FBottomShadowMargin, B with FtopOfGroup give 3. Because count > 1 is tested after
// counting c, the first row never adds a gap. prev is the previous child of any type.
int TkavroPageComponent::getNumberOfCells() const
{
    int count = 0;
    const TkavroPageComponent *prev = nullptr;
    for (const TkavroPageComponent *c : Fchilderen) {
        if (isRowType(c->FcType))
            ++count;
        // A gap between two cards takes the place of one row.
        if (c->FtopOfGroup && count > 1 && prev && !prev->isSpacer() &&
            prev->FcType != QLatin1String("groupheader") && prev->FBottomShadowMargin)
            ++count;
        prev = c;
    }
    return count;
}

// cellnr counts row-type children only, from 0; gaps counted by getNumberOfCells have no cell
// here.
TkavroPageComponent *TkavroPageComponent::getCell(int cellnr) const
{
    int counter = -1;
    for (TkavroPageComponent *c : Fchilderen) {
        if (isRowType(c->FcType)) {
            ++counter;
            if (counter == cellnr)
                return c;
        }
    }
    return nullptr;
}

std::vector<TkavroPageComponent *> TkavroPageComponent::rowCells() const
{
    std::vector<TkavroPageComponent *> rows;
    for (TkavroPageComponent *c : Fchilderen) {
        if (isRowType(c->FcType))
            rows.push_back(c);
    }
    return rows;
}

// withpc goes in front of cell number cellnr and takes that number; the cell that had it stays in
// the list right after it. Refused when either is null or withpc already contains this.
bool TkavroPageComponent::replaceCell(int cellnr, TkavroPageComponent *withpc)
{
    const TkavroPageComponent *cell = getCell(cellnr);
    if (!cell || !withpc || withpc->reaches(this))
        return false;
    const auto it = std::find(Fchilderen.begin(), Fchilderen.end(), cell);
    adopt(withpc);
    Fchilderen.insert(it, withpc);
    return true;
}

// Without a controller nothing is asked for.
void TkavroPageComponent::requestValue(const QString &group, int tag)
{
    if (IkavroController *c = IkavroController::instance())
        c->getValueForGroup(group, this, tag);
}

// The F1 slot holds the time of the last request in days. Example: F1 = now minus 0.01 days gives
// 864 seconds, compared with kSlowRefreshSeconds. When due, F1 is moved to now before the request
// goes out, so the next call waits again.
bool TkavroPageComponent::slowRefreshDue()
{
    const double now = nowDays();
    if ((now - currentFValue()) * 86400.0 < kSlowRefreshSeconds)
        return false;
    setCurrentFValue(now);
    return true;
}

// d limits depth: sections pass it on unchanged, pages and subpages only go down while d > 0 and
// pass d - 1. Visibility and enable ids are asked for before the component's own value.
void TkavroPageComponent::refreshValuesDept(int d)
{
    refreshVisEnStatus();
    const QString &t = FcType;
    if (t == QLatin1String("section")) {
        for (TkavroPageComponent *c : Fchilderen)
            c->refreshValuesDept(d);
    } else if (isOneOf(t, {"page", "subpage"}) && d > 0) {
        for (TkavroPageComponent *c : Fchilderen)
            c->refreshValuesDept(d - 1);
    }

    if (isOneOf(t, {"switch", "dimmer", "tempc", "inten", "wind", "press", "humid", "freevalue",
                    "time", "flextext", "albumcover"})) {
        requestValue(Fstatusgroup, 0);
    } else if (t == QLatin1String("rtc")) {
        // Without a value no rtc request is made.
        if (!Fvalue.isEmpty())
            requestValue(QStringLiteral("rtc") + Fvalue, 0);
    } else if (t == QLatin1String("weatherinfo")) {
        if (slowRefreshDue())
            requestValue(Fstatusgroup, 0);
    } else if (t == QLatin1String("ocppcharger")) {
        // The charger's own id is its number times 100 plus 99.
        // Chargers are numbered from 0: any whole number is one.
        bool ok = false;
        // Example: "3" gives "cid399". The upper bound keeps n * 100 + 99 inside qint64; negatives
        // and text that is no number ask for nothing.
        const qint64 n = Fstatusgroup.trimmed().toLongLong(&ok);
        if (ok && n >= 0 && n <= (std::numeric_limits<qint64>::max() - 99) / 100)
            requestValue(QStringLiteral("cid") + QString::number(n * 100 + 99), 0);
    } else if (t == QLatin1String("semelement")) {
        if (slowRefreshDue()) {
            // A status group of 0, or one that is no number, asks for the overview instead of one
            // element.
            const qint64 sid = strToInt64Def(Fstatusgroup, 0);
            if (sid != 0) {
                if (IkavroController *c = IkavroController::instance())
                    c->getSEMjson(this, sid);
            } else {
                requestValue(QLatin1String(kSemOverviewId), 0);
            }
        }
    } else if (isOneOf(t, {"tempcontrol", "freecontrol"})) {
        requestValue(Fstatusgroup, 0);
        bool found = false;
        // The second id is asked for only when the "ct" key is present, even if its value is
        // empty.
        const QString ct = lookupExtra(Fextra, QStringLiteral("ct"), &found);
        if (found)
            requestValue(ct, 1);
    } else if (t == QLatin1String("rgb")) {
        // Index into keys is also the tag, so setValue can tell the three channels apart.
        const char *keys[] = {"Rst", "Gst", "Bst"};
        for (int tag = 0; tag < 3; ++tag) {
            bool found = false;
            const QString id = lookupExtra(Fextra, QLatin1String(keys[tag]), &found);
            if (found)
                requestValue(id, tag);
        }
    }
}

// Only pages match or are descended; the search goes into the children of the first child only.
// The result runs from this page down to the match. Example: maxdep equal to curdep checks this
// page alone.
QList<TkavroPageComponent *> TkavroPageComponent::findPage(int pageNr, int curdep, int maxdep)
{
    if (FcType != QLatin1String("page"))
        return {};
    if (Fvalue == QString::number(pageNr))
        return {this};
    if (curdep < maxdep && !Fchilderen.empty()) {
        for (TkavroPageComponent *c : Fchilderen.front()->Fchilderen) {
            QList<TkavroPageComponent *> path = c->findPage(pageNr, curdep + 1, maxdep);
            if (!path.isEmpty()) {
                path.prepend(this);
                return path;
            }
        }
    }
    return {};
}

// Same walk as findPage, matching FName instead of Fvalue.
QList<TkavroPageComponent *> TkavroPageComponent::findPageByName(const QString &pageName,
                                                                 int curdep, int maxdep)
{
    if (FcType != QLatin1String("page"))
        return {};
    if (FName == pageName)
        return {this};
    if (curdep < maxdep && !Fchilderen.empty()) {
        for (TkavroPageComponent *c : Fchilderen.front()->Fchilderen) {
            QList<TkavroPageComponent *> path = c->findPageByName(pageName, curdep + 1, maxdep);
            if (!path.isEmpty()) {
                path.prepend(this);
                return path;
            }
        }
    }
    return {};
}

// Empty for anything but a page.
QString TkavroPageComponent::getPIN() const
{
    if (FcType != QLatin1String("page"))
        return {};
    return lookupExtra(Fextra, QStringLiteral("PIN"));
}

// The image value must be an integer after its first two characters, otherwise the reference stays
// invalid. A missing IconID gives 0; invert is set through lookupExtra's found flag.
TkavroPageImageRef TkavroPageComponent::getPageImage() const
{
    TkavroPageImageRef ref;
    if (FcType != QLatin1String("page"))
        return ref;
    bool found = false;
    const QString image = lookupExtra(Fextra, QStringLiteral("Image"), &found);
    bool ok = false;
    const int number = image.mid(2).toInt(&ok);
    if (!found || !ok)
        return ref;
    ref.valid = true;
    ref.number = number;
    ref.iconId = strToIntDef(lookupExtra(Fextra, QStringLiteral("IconID")), 0);
    lookupExtra(Fextra, QStringLiteral("IInv"), &ref.invert);
    return ref;
}

// Only pages have colours. Items look like "bgColorR=200"; a value is masked to one byte, so 300
// becomes 44. Setting any one channel marks the whole group set, and its other channels take the
// defaults below. Groups that stay unset, apart from fgColor, keep the colour they had.
void TkavroPageComponent::fillColors()
{
    if (FcType != QLatin1String("page"))
        return;
    bgImageID = -1;
    bgImageDisplayType = 0;

    // One colour group: four channels with their defaults, in the order
    // red, green, blue, alpha as the keys end.
    struct Group
    {
        const char *prefix;
        bool *set;
        kavro::TAlphaColor *color;
        int channel[4];
    };
    Group groups[] = {
        {"bgColor", &bgColorSet, &bgColor, {255, 255, 255, 255}},
        {"fgColor", &fgColorSet, &fgColor, {0, 0, 0, 255}},
        {"spColor", &spColorSet, &spColor, {255, 255, 255, 0}},
        {"bgBarColor", &bgBarColorSet, &bgBarColor, {0, 0, 150, 255}},
        {"fgBarColor", &fgBarColorSet, &fgBarColor, {0, 0, 0, 255}},
    };
    static const char kChannels[4] = {'R', 'G', 'B', 'A'};

    for (const QString &item : Fextra.split(QLatin1Char(','))) {
        // Items of one character or without "=" carry no value.
        if (item.size() <= 1)
            continue;
        const QStringList parts = item.split(QLatin1Char('='));
        if (parts.size() < 2)
            continue;
        const QString &key = parts.at(0);
        const QString value = itemValue(parts);
        if (key == QLatin1String("bgImageID")) {
            bgImageID = strToIntDef(value, -1);
            continue;
        }
        if (key == QLatin1String("bgImageDisplayType")) {
            bgImageDisplayType = strToIntDef(value, 0);
            continue;
        }
        if (key == QLatin1String("indicolor")) {
            pageIconColor = value == QLatin1String("white")   ? 1
                            : value == QLatin1String("black") ? 2
                                                              : 0;
            continue;
        }
        for (Group &g : groups) {
            const QLatin1String prefix(g.prefix);
            // The key must be the prefix plus exactly one letter, so "bgColorRed" is ignored, and
            // a last letter that is no channel sets nothing.
            if (key.size() != prefix.size() + 1 || !key.startsWith(prefix))
                continue;
            const QChar last = key.back();
            for (int i = 0; i < 4; ++i) {
                if (last != QLatin1Char(kChannels[i]))
                    continue;
                *g.set = true;
                // A channel that is no number keeps its default.
                bool ok = false;
                const int v = value.trimmed().toInt(&ok);
                if (ok)
                    g.channel[i] = v & 0xFF;
            }
        }
    }

    // makeColor takes alpha first, as the call below shows: the default foreground is opaque
    // black.
    if (!fgColorSet)
        fgColor = kavro::makeColor(255, 0, 0, 0);
    for (const Group &g : groups) {
        if (*g.set)
            *g.color = kavro::makeColor(quint8(g.channel[3]), quint8(g.channel[0]),
                                        quint8(g.channel[1]), quint8(g.channel[2]));
    }
}

namespace {
// The last item "key=value" of a comma list whose key is key; the value ends
// at a second "=". Works on views, so looking a key up allocates nothing.
bool findExtraItem(QStringView text, QStringView key, QStringView *value)
{
    // The loop runs to start == size, so a trailing empty item is still looked at. Each match
    // overwrites the last, so "a=1,b=2,a=3" gives "3" for key a. Empty text gives not found.
    bool found = false;
    qsizetype start = 0;
    while (start <= text.size()) {
        qsizetype end = text.indexOf(u',', start);
        if (end < 0)
            end = text.size();
        const QStringView item = text.mid(start, end - start);
        if (item.size() >= 2) {
            const qsizetype eq = item.indexOf(u'=');
            if (eq >= 0 && item.left(eq) == key) {
                const QStringView rest = item.mid(eq + 1);
                const qsizetype eq2 = rest.indexOf(u'=');
                *value = eq2 >= 0 ? rest.left(eq2) : rest;
                found = true;
            }
        }
        start = end + 1;
    }
    return found;
}
} // namespace

// With preferRaw, an item found in Fextraraw wins even when its value is empty; Fextra is used
// only when raw has no such key.
QString TkavroPageComponent::getExtraValue(const QString &param, bool preferRaw) const
{
    QStringView value;
    if (preferRaw && findExtraItem(Fextraraw, param, &value))
        return value.toString();
    return findExtraItem(Fextra, param, &value) ? value.toString() : QString();
}

// Clears the flags of the children and, through sections, of their rows; this component's own
// flags are left as they are. The check on this stops a section that lists itself from recursing
// forever.
void TkavroPageComponent::clearGroupingDeep()
{
    for (TkavroPageComponent *c : Fchilderen) {
        c->FtopOfGroup = false;
        c->inPhotoPage = false;
        c->FbottomOfGroup = false;
        c->FBottomShadowMargin = false;
        if (c->FcType == QLatin1String("section") && c != this)
            c->clearGroupingDeep();
    }
}

// Only design type 1 uses cards; any other leaves every flag cleared.
void TkavroPageComponent::setGrouping(int designType)
{
    clearGroupingDeep();
    if (designType != 1)
        return;
    groupChildren();
}

void TkavroPageComponent::groupChildren()
{
    // A page's rows live in its sections: each section groups its own rows.
    for (TkavroPageComponent *c : Fchilderen)
        if (c->FcType == QLatin1String("section") && c != this)
            c->groupChildren();

    // isVisible can send requests, and a row whose state is still unknown or pending counts as
    // hidden here.
    std::vector<TkavroPageComponent *> shown;
    for (TkavroPageComponent *c : Fchilderen) {
        if (c->isVisible())
            shown.push_back(c);
    }
    const auto isGroupHeader = [](const TkavroPageComponent *c) {
        return c->FcType == QLatin1String("groupheader");
    };
    // Camera, graph and url rows each form their own card and close the one before. Link rows do
    // too, except that consecutive links share one card. Example: switch, page, page, dimmer: both
    // pages are marked top and bottom, only the second gets the shadow margin, the switch gets
    // bottom with shadow and the dimmer gets top.
    for (size_t i = 0; i < shown.size(); ++i) {
        TkavroPageComponent *c = shown[i];
        TkavroPageComponent *prev = i > 0 ? shown[i - 1] : nullptr;
        TkavroPageComponent *next = i + 1 < shown.size() ? shown[i + 1] : nullptr;
        if (isOneOf(c->FcType, {"camera", "graph", "url"})) {
            c->FtopOfGroup = c->FbottomOfGroup = c->FBottomShadowMargin = true;
            if (prev)
                prev->FbottomOfGroup = prev->FBottomShadowMargin = true;
            if (next)
                next->FtopOfGroup = true;
        } else if (c->isPageLinkType()) {
            c->FtopOfGroup = c->FbottomOfGroup = c->FBottomShadowMargin = true;
            if (prev) {
                prev->FbottomOfGroup = true;
                if (!prev->isPageLinkType())
                    prev->FBottomShadowMargin = true;
            }
            if (next) {
                next->FtopOfGroup = true;
                // Consecutive link rows form one card.
                if (next->isPageLinkType())
                    c->FBottomShadowMargin = false;
            }
        } else if (isGroupHeader(c) || c->isSpacer()) {
            if (prev)
                prev->FbottomOfGroup = prev->FBottomShadowMargin = true;
            if (next)
                next->FtopOfGroup = true;
        }
    }
    if (!shown.empty()) {
        shown.front()->FtopOfGroup = true;
        shown.back()->FbottomOfGroup = true;
        shown.back()->FBottomShadowMargin = true;
    }
    // Headers and spacers are never part of a card themselves, even when a neighbour marked them.
    for (TkavroPageComponent *c : Fchilderen) {
        if (isGroupHeader(c) || c->isSpacer())
            c->FtopOfGroup = c->FbottomOfGroup = false;
    }
}

bool TkavroPageComponent::isSpacer() const
{
    // "spacer" may appear anywhere in the extra text, in any case.
    return FcType == QLatin1String("time") &&
           Fextra.contains(QLatin1String("spacer"), Qt::CaseInsensitive);
}

bool TkavroPageComponent::isPageLinkType() const
{
    if (isOneOf(FcType, {"page", "subpage"}))
        return true;
    // A sendvalue counts only with "gotoAccount" in its extra text and "gotoacpl=1" in the raw
    // text.
    return FcType == QLatin1String("sendvalue") && Fextra.contains(QLatin1String("gotoAccount")) &&
           Fextraraw.contains(QLatin1String("gotoacpl=1"));
}

void TkavroPageComponent::initVisEn()
{
    // Defaults: mode 1 (always), no ids, and state -1, meaning not known yet.
    en = 1;
    vis = 1;
    encid = 0;
    viscid = 0;
    enval = -1;
    visval = -1;
    // The mode keeps the low byte of the number: 258 gives 2. Text that is no number keeps the
    // default.
    const auto readMode = [this](const char *key, quint8 &mode) {
        const QString text = getExtraValue(QLatin1String(key), true);
        bool ok = false;
        const int v = text.trimmed().toInt(&ok);
        if (ok)
            mode = quint8(v & 0xFF);
    };
    const auto readId = [this](const char *key, quint64 &id) {
        const QString text = getExtraValue(QLatin1String(key), true).trimmed();
        // "-1" and text that is no number leave the id at 0, meaning none.
        if (text == QLatin1String("-1"))
            return;
        bool ok = false;
        const quint64 v = text.toULongLong(&ok, 10);
        if (ok)
            id = v;
    };
    readMode("en", en);
    readMode("vis", vis);
    readId("encid", encid);
    readId("viscid", viscid);
}

void TkavroPageComponent::refreshVisEnStatus()
{
    // Only modes 2 and 3 depend on an id's value.
    if ((en == 2 || en == 3) && encid != 0)
        requestValue(QString::number(encid), kEnableTag);
    if ((vis == 2 || vis == 3) && viscid != 0)
        requestValue(QString::number(viscid), kVisibleTag);
}

// Mode 0 never holds and 1 always does. Mode 2 holds when the state is 1, mode 3 when it is 0; any
// other mode holds once a state is known. An unknown state (-1) asks for the id's value, becomes
// pending (-2) and gives false until setValue stores an answer. With no id the state stays pending
// until resetbasevisen.
bool TkavroPageComponent::conditionHolds(quint8 mode, quint64 cid, qint8 &state, int tag)
{
    if (mode == 0)
        return false;
    if (mode == 1)
        return true;
    if (state == -1) {
        if (cid != 0)
            requestValue(QString::number(cid), tag);
        state = -2;
        return false;
    }
    if (state == -2)
        return false;
    if (mode == 2)
        return state == 1;
    if (mode == 3)
        return state == 0;
    return true;
}

bool TkavroPageComponent::isEnabled()
{
    return conditionHolds(en, encid, enval, kEnableTag);
}

bool TkavroPageComponent::isVisible()
{
    return conditionHolds(vis, viscid, visval, kVisibleTag);
}

// Pending states go back to unknown, so the next check asks again.
void TkavroPageComponent::resetbasevisen()
{
    if (enval == -2)
        enval = -1;
    if (visval == -2)
        visval = -1;
}

// d = 0 resets this component only; each level down uses one step. Modes 0 and 1 need no state and
// are left alone.
void TkavroPageComponent::resetVisEnToAppOpenD(int d)
{
    if (d < 0)
        return;
    if (vis != 0 && vis != 1)
        visval = -1;
    if (en != 0 && en != 1)
        enval = -1;
    for (TkavroPageComponent *c : Fchilderen)
        c->resetVisEnToAppOpenD(d - 1);
}

void TkavroPageComponent::processStatusString(const QString &group, const QString &value,
                                              const QString &vtype, int d)
{
    // Pages always pass the answer on, sections only while d > 0, each with d - 1. The id is
    // compared as its decimal text, so "017" does not match 17.
    if (FcType == QLatin1String("page") || (FcType == QLatin1String("section") && d > 0)) {
        for (TkavroPageComponent *c : Fchilderen)
            c->processStatusString(group, value, vtype, d - 1);
    }
    if ((vis == 2 || vis == 3) && !group.isEmpty() && group == QString::number(viscid))
        setValue(value, kVisibleTag);
    if ((en == 2 || en == 3) && !group.isEmpty() && group == QString::number(encid))
        setValue(value, kEnableTag);
}

QString TkavroPageComponent::getStatusKey() const
{
    // A status group of "0" means the key is taken from "RSt" in the extra text.
    if (Fstatusgroup == QLatin1String("0"))
        return lookupExtra(Fextra, QStringLiteral("RSt"));
    return Fstatusgroup;
}

QString TkavroPageComponent::slotName(const char *suffix) const
{
    // Example: account 2 and status group "17" give "2.17.I1" for the I1 slot.
    return QString::number(activeAccount()) + QLatin1Char('.') + getStatusKey() +
           QLatin1String(suffix);
}

int TkavroPageComponent::currentIValue() const
{
    // Every getter and setter below goes through the status cache, so all components with the same
    // status key and account read and write the same values.
    return TkavroStatusCache::instance().getInt(slotName(".I1"));
}

void TkavroPageComponent::setCurrentIValue(int v)
{
    TkavroStatusCache::instance().setInt(slotName(".I1"), v);
}

int TkavroPageComponent::currentIValue2() const
{
    return TkavroStatusCache::instance().getInt(slotName(".I2"));
}

void TkavroPageComponent::setCurrentIValue2(int v)
{
    TkavroStatusCache::instance().setInt(slotName(".I2"), v);
}

int TkavroPageComponent::currentIValue3() const
{
    return TkavroStatusCache::instance().getInt(slotName(".I3"));
}

void TkavroPageComponent::setCurrentIValue3(int v)
{
    TkavroStatusCache::instance().setInt(slotName(".I3"), v);
}

double TkavroPageComponent::currentFValue() const
{
    return TkavroStatusCache::instance().getFloat(slotName(".F1"));
}

void TkavroPageComponent::setCurrentFValue(double v)
{
    TkavroStatusCache::instance().setFloat(slotName(".F1"), v);
}

double TkavroPageComponent::currentFValue2() const
{
    return TkavroStatusCache::instance().getFloat(slotName(".F2"));
}

void TkavroPageComponent::setCurrentFValue2(double v)
{
    TkavroStatusCache::instance().setFloat(slotName(".F2"), v);
}

double TkavroPageComponent::currentFValue3() const
{
    return TkavroStatusCache::instance().getFloat(slotName(".F3"));
}

void TkavroPageComponent::setCurrentFValue3(double v)
{
    TkavroStatusCache::instance().setFloat(slotName(".F3"), v);
}

QString TkavroPageComponent::currentSValue() const
{
    return TkavroStatusCache::instance().getString(slotName(".S1"));
}

void TkavroPageComponent::setCurrentSValue(const QString &v)
{
    TkavroStatusCache::instance().setString(slotName(".S1"), v);
}

bool TkavroPageComponent::SaveToFile(const QString &fn) const
{
    QString error;
    // The error text is dropped; the user sees only a fixed warning.
    if (kavro::saveComponentFile(fn, *this, &error))
        return true;
    kavro::showWarning(QStringLiteral("Could not write local components file."));
    return false;
}

std::unique_ptr<TkavroPageComponent> TkavroPageComponent::LoadFromFile(const QString &fn,
                                                                       QString *error)
{
    // error is passed through untouched to the file reader.
    return kavro::loadComponentFile(fn, error);
}
