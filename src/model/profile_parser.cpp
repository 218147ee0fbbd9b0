/*
 * Reads a profile XML document in one streaming pass into a TkavroProfile: flags, alerts, local
 * images, a frame tree and a tree of pages. ProfileWalker::walk feeds start, end and character
 * events. startElement classifies each element by name, opens a record for alert, frame, component
 * and limage elements, and marks the direct children of a record as its fields. Text is gathered
 * in one shared buffer while any field or value element is open, and endElement applies it. build
 * then caps and moves alerts and images, copies the frame tree within bounds, groups component
 * records into pages and sections, fills sub-page rows from their target pages, and hangs every
 * page under a base node. parse returns nullptr on any XML error.
 */
#include "profile_parser.h"

#include "kavro_base.h"
#include "page_component.h"
#include "text_util.h"

#include <QStringView>
#include <QXmlStreamReader>

#include <utility>
#include <vector>

TkavroProfile::TkavroProfile() = default;
TkavroProfile::~TkavroProfile() = default;
TkavroProfile::TkavroProfile(TkavroProfile &&) noexcept = default;
TkavroProfile &TkavroProfile::operator=(TkavroProfile &&) noexcept = default;

// build puts the start page first under the root's single section, so the first child of that
// section is the start page. The answer is nullptr when there is no valid start page, no root, or
// an empty tree.
TkavroPageComponent *TkavroProfile::startPage() const
{
    if (!hasStartPage || !root || root->childeren().empty())
        return nullptr;
    const TkavroPageComponent *section = root->childeren().front();
    return section->childeren().empty() ? nullptr : section->childeren().front();
}

namespace kavro {

namespace {

// What an element name means wherever it stands.
enum class Kind : quint8
{
    // A name not in kNames; such an element sets no flag and opens no record, but it can still be
    // a field of its parent record.
    Other,
    Beta,
    SemSetup,
    DisableScenes,
    DisableScheduler,
    DisableAlertLog,
    DisableSimulation,
    DisableSem,
    ReturnPage,
    ReturnPageTime,
    StartPage,
    Md5,
    DesignPref,
    AllowFullColorIcons,
    ForceDesign,
    Alert,
    Frame,
    Frames,
    Component,
    LImage,
};

// Pairs an element name with its Kind for the lookup table below.
struct NamedKind
{
    QLatin1String name;
    Kind kind;
};

// Sizes are known at compile time, so a lookup compares lengths first and
// characters only for a name of the same length.
constexpr NamedKind kNames[] = {
    {QLatin1String("component"), Kind::Component},
    {QLatin1String("frame"), Kind::Frame},
    {QLatin1String("alert"), Kind::Alert},
    {QLatin1String("limage"), Kind::LImage},
    {QLatin1String("frames"), Kind::Frames},
    {QLatin1String("beta"), Kind::Beta},
    {QLatin1String("semsetup"), Kind::SemSetup},
    {QLatin1String("disablescenes"), Kind::DisableScenes},
    {QLatin1String("disablescheduler"), Kind::DisableScheduler},
    {QLatin1String("disablealertlog"), Kind::DisableAlertLog},
    {QLatin1String("disablesimulation"), Kind::DisableSimulation},
    {QLatin1String("disablesem"), Kind::DisableSem},
    {QLatin1String("returnpage"), Kind::ReturnPage},
    {QLatin1String("returnpagetime"), Kind::ReturnPageTime},
    {QLatin1String("startpage"), Kind::StartPage},
    {QLatin1String("md5"), Kind::Md5},
    {QLatin1String("design_pref"), Kind::DesignPref},
    {QLatin1String("allow_fullcolor_icons"), Kind::AllowFullColorIcons},
    {QLatin1String("force_design"), Kind::ForceDesign},
};

// Exact, case-sensitive match of UTF-16 units against Latin-1 bytes. "Frame" does not match
// "frame", and a character above Latin-1 never matches.
bool sameName(QStringView n, QLatin1String name)
{
    // Sizes differ cheaply before any character is compared, which is also what keeps "frame" and
    // "frames" apart.
    if (n.size() != name.size())
        return false;
    for (qsizetype i = 0; i < n.size(); ++i) {
        if (n[i].unicode() != uchar(name[i].toLatin1()))
            return false;
    }
    return true;
}

// Linear search over kNames with the first match winning; an unknown name is Kind::Other.
Kind kindOf(QStringView n)
{
    for (const NamedKind &k : kNames) {
        if (sameName(n, k.name))
            return k.kind;
    }
    return Kind::Other;
}

// Elements whose own text becomes a profile flag in applyValue.
bool capturesText(Kind k)
{
    switch (k) {
    case Kind::ReturnPage:
    case Kind::ReturnPageTime:
    case Kind::StartPage:
    case Kind::Md5:
    case Kind::DesignPref:
    case Kind::AllowFullColorIcons:
    case Kind::ForceDesign:
        return true;
    default:
        return false;
    }
}

// Position of name in a record's field list, or -1.
template <size_t N>
int fieldIndex(const QLatin1String (&names)[N], QStringView n)
{
    // The index returned is the field number that applyField switches on, so the order of a field
    // list must match the cases there.
    for (size_t i = 0; i < N; ++i) {
        if (sameName(n, names[i]))
            return int(i);
    }
    return -1;
}

// Field lists of the record kinds. Each index is also a bit in the record's seen mask, so a list
// can have at most 32 names.
constexpr QLatin1String kAlertFields[] = {
    QLatin1String("alertservice"), QLatin1String("alertname"),    QLatin1String("alertmessage"),
    QLatin1String("alertsound"),   QLatin1String("alertconnect"), QLatin1String("alertgotopage"),
    QLatin1String("alertmaxevery")};
constexpr QLatin1String kFrameFields[] = {
    QLatin1String("type"),   QLatin1String("baseframeid"), QLatin1String("pt"),
    QLatin1String("pv"),     QLatin1String("pm"),          QLatin1String("id"),
    QLatin1String("target"), QLatin1String("page"),        QLatin1String("align")};
constexpr QLatin1String kComponentFields[] = {
    QLatin1String("page"),      QLatin1String("order"), QLatin1String("type"),
    QLatin1String("sendgroup"), QLatin1String("desc"),  QLatin1String("statusgroup"),
    QLatin1String("value"),     QLatin1String("extra"), QLatin1String("rawextra"),
    QLatin1String("iex")};
constexpr QLatin1String kImageFields[] = {
    QLatin1String("limageID"),        QLatin1String("limageVersion"),
    QLatin1String("limageProfile"),   QLatin1String("limageType"),
    QLatin1String("limageAnimated"),  QLatin1String("limageFullcolor"),
    QLatin1String("limageLocalName"), QLatin1String("limageURL")};

// An integer element; surrounding blanks are allowed, anything else reads as def.
int toInt(QStringView text, int def = 0)
{
    bool ok = false;
    const int v = text.trimmed().toInt(&ok, 10);
    return ok ? v : def;
}

struct ComponentRecord
{
    // Fields stay at their defaults when their element is absent; buildPages skips records whose
    // page or order is not above zero.
    int page = 0;
    int order = 0;
    int iex = 0;
    QString type, sendgroup, desc, statusgroup, value, extra, rawextra;
    // Bit i is set once field i has been taken, so a later element with the same name is ignored.
    quint32 seen = 0;
};

struct AlertRecord
{
    TkavroAlert alert;
    quint32 seen = 0;
};

struct ImageRecord
{
    TImageInfo info;
    quint32 seen = 0;
};

struct FrameNode
{
    // The childeren of data stay empty here; buildFrames fills them from children.
    TkavroFrameData data; // without children
    // Indices into m_frames. Each index is larger than its owner's, because a frame only joins the
    // list of a frame opened before it.
    std::vector<int> children;
    quint32 seen = 0;
};

// One open element of the walk.
struct Open
{
    Kind kind = Kind::Other;
    // -1 when the element is not a record or was refused, as with a frame past the limit.
    int record = -1; // this element's record (alert, frame, component, image)
    Kind fieldOf = Kind::Other;
    // fieldOf, fieldRecord and field are set only for the first element of each field name
    // directly under a record.
    int fieldRecord = -1; // record of the parent when this is one of its fields
    int field = -1;
    // Stays -1 when the element neither fills a field nor carries a flag value, so its end applies
    // nothing.
    qsizetype textStart = -1; // start in the text buffer while capturing
};

class ProfileWalker
{
public:
    explicit ProfileWalker(TkavroProfile &p) : m_p(p) {}

    bool walk(QXmlStreamReader &xml, QString *error);
    void build();

private:
    void startElement(QStringView name);
    void endElement();
    void applyField(Kind kind, int record, int field, QStringView text);
    void applyValue(Kind kind, QStringView text);
    void openFrame();
    void openFrameList();
    void buildFrames();
    void buildPages();
    void addPlaceholderPage();
    TkavroPageComponent *newNode(const QString &type);
    TkavroPageComponent *newRow(const ComponentRecord &c);
    void fillPage(TkavroPageComponent *page, const ComponentRecord &c) const;
    bool roomForNodes(qint64 n) const { return m_nodes + n <= kMaxTreeNodes; }

    TkavroProfile &m_p;
    std::vector<Open> m_stack;
    // Text of every open capturing element. A nested element's text also belongs to the elements
    // around it, because each element reads from its own textStart to the end of the buffer.
    QString m_text;
    // Number of open capturing elements; the buffer is emptied only when it drops to zero.
    int m_capturing = 0;

    std::vector<ComponentRecord> m_components;
    std::vector<AlertRecord> m_alerts;
    std::vector<ImageRecord> m_images;

    std::vector<FrameNode> m_frames;
    int m_startFrame = -1;
    // Set by each frame element, so a <frames> list belongs to the frame opened most recently.
    int m_lastFrame = -1; // -1: none, or one that stays out of the tree
    // Set to -1 when a list opens after a refused frame; the frames that follow then stay out of
    // the tree.
    int m_listOwner = -1; // frame whose child list takes the frames that follow
    // Never cleared again, so once one list is open, later frames always join the current owner's
    // list.
    bool m_listOpen = false;

    // Pages in page-number order, each with its first section.
    std::vector<std::unique_ptr<TkavroPageComponent>> m_pages;
    std::vector<TkavroPageComponent *> m_sections;
    // Counts nodes against kMaxTreeNodes, starting with the base page and its section that build
    // adds.
    qint64 m_nodes = 2; // the base node and its section
};

// Runs until the end of the document or the first XML error. On an error, the message with its
// line and column goes to error, if given, and false is returned.
bool ProfileWalker::walk(QXmlStreamReader &xml, QString *error)
{
    while (!xml.atEnd()) {
        switch (xml.readNext()) {
        case QXmlStreamReader::StartElement:
            startElement(xml.name());
            break;
        case QXmlStreamReader::EndElement:
            endElement();
            break;
        case QXmlStreamReader::Characters:
            // Character events outside any capturing element are dropped.
            if (m_capturing > 0)
                m_text += xml.text();
            break;
        default:
            break;
        }
    }
    if (xml.hasError()) {
        if (error) {
            *error = QStringLiteral("%1 (line %2, column %3)")
                         .arg(xml.errorString())
                         .arg(xml.lineNumber())
                         .arg(xml.columnNumber());
        }
        return false;
    }
    return true;
}

// Pushes one Open for every start element, so endElement can pop it again whatever kind of element
// it was.
void ProfileWalker::startElement(QStringView name)
{
    Open o;
    o.kind = kindOf(name);

    // A direct child of a record element is one of its fields; the first of
    // each name counts.
    if (!m_stack.empty()) {
        const Open &parent = m_stack.back();
        // Only a record element makes its children fields; the children of a refused frame or of
        // an unknown element are not fields.
        if (parent.record >= 0) {
            int f = -1;
            quint32 *seen = nullptr;
            switch (parent.kind) {
            case Kind::Alert:
                f = fieldIndex(kAlertFields, name);
                seen = &m_alerts[size_t(parent.record)].seen;
                break;
            case Kind::Frame:
                f = fieldIndex(kFrameFields, name);
                seen = &m_frames[size_t(parent.record)].seen;
                break;
            case Kind::Component:
                f = fieldIndex(kComponentFields, name);
                seen = &m_components[size_t(parent.record)].seen;
                break;
            case Kind::LImage:
                f = fieldIndex(kImageFields, name);
                seen = &m_images[size_t(parent.record)].seen;
                break;
            default:
                break;
            }
            // The first <alertname> in an alert takes field 1 and sets bit 1. A second one finds
            // the bit set and leaves field at -1, so its text is not captured for the alert.
            if (f >= 0 && !(*seen & (1u << f))) {
                *seen |= 1u << f;
                o.fieldOf = parent.kind;
                o.fieldRecord = parent.record;
                o.field = f;
            }
        }
    }

    // Flag elements take effect at their start tag, so an empty <beta/> is enough.
    TkavroProfileFlags &fl = m_p.flags;
    switch (o.kind) {
    case Kind::Beta:
        fl.beta = true;
        break;
    case Kind::SemSetup:
        fl.deviceHasSEMSetup = true;
        break;
    case Kind::DisableScenes:
        fl.mainConfigScenesEnabled = false;
        break;
    case Kind::DisableScheduler:
        fl.mainConfigSchedulerEnabled = false;
        break;
    case Kind::DisableAlertLog:
        fl.mainConfigAlertsEnabled = false;
        break;
    case Kind::DisableSimulation:
        fl.mainConfigSimulationEnabled = false;
        break;
    case Kind::DisableSem:
        fl.mainConfigSEMEnabled = false;
        break;
    case Kind::Alert:
        o.record = int(m_alerts.size());
        m_alerts.emplace_back();
        break;
    case Kind::Component:
        o.record = int(m_components.size());
        m_components.emplace_back();
        break;
    case Kind::LImage:
        o.record = int(m_images.size());
        m_images.emplace_back();
        break;
    // openFrame may refuse the frame when the limit is reached and leave m_lastFrame at -1.
    case Kind::Frame:
        openFrame();
        o.record = m_lastFrame;
        if (o.record < 0)
            o.kind = Kind::Other; // a frame past the limits: its fields go nowhere
        break;
    case Kind::Frames:
        openFrameList();
        break;
    default:
        break;
    }

    // The element's text starts where the shared buffer ends now.
    if (o.field >= 0 || capturesText(o.kind)) {
        o.textStart = m_text.size();
        ++m_capturing;
    }
    m_stack.push_back(o);
}

void ProfileWalker::endElement()
{
    if (m_stack.empty())
        return;
    // Copied before the pop, since pop_back destroys the stack entry that the reference would
    // point to.
    const Open o = m_stack.back();
    m_stack.pop_back();
    // Elements that captured nothing leave the counter and the buffer untouched.
    if (o.textStart < 0)
        return;
    const QStringView text = QStringView(m_text).mid(o.textStart);
    // A field and a flag value are checked independently; an element that is both gets the same
    // text applied twice.
    if (o.field >= 0)
        applyField(o.fieldOf, o.fieldRecord, o.field, text);
    if (capturesText(o.kind))
        applyValue(o.kind, text);
    // The buffer keeps its capacity for the next element.
    if (--m_capturing == 0)
        m_text.resize(0);
}

// Flag elements have no seen mask, so when an element repeats, the last one wins.
void ProfileWalker::applyValue(Kind kind, QStringView text)
{
    TkavroProfileFlags &fl = m_p.flags;
    switch (kind) {
    case Kind::ReturnPage:
        fl.returnToPage = toInt(text);
        break;
    case Kind::ReturnPageTime:
        fl.returnToPageTime = toInt(text);
        break;
    case Kind::StartPage:
        fl.startpage = toInt(text);
        break;
    case Kind::Md5:
        fl.MD5 = text.toString();
        break;
    case Kind::DesignPref:
        // An unreadable design preference becomes -1; the other integer flags fall back to 0.
        fl.preferedDesign = toInt(text, -1);
        break;
    case Kind::AllowFullColorIcons:
        fl.allowFullColorIcons = toInt(text);
        break;
    case Kind::ForceDesign:
        fl.forceDesign = toInt(text);
        break;
    default:
        break;
    }
}

// Switches on the record kind and then the field index, with the indices matching the order of the
// field lists above.
void ProfileWalker::applyField(Kind kind, int record, int field, QStringView text)
{
    switch (kind) {
    case Kind::Alert: {
        TkavroAlert &a = m_alerts[size_t(record)].alert;
        switch (field) {
        case 0:
            a.ServiceID = toInt(text);
            break;
        case 1:
            a.Name = text.toString();
            break;
        case 2:
            a.Message = text.toString();
            break;
        case 3:
            a.Sound = text.toString();
            break;
        case 4:
            a.Action = text.toString();
            break;
        case 5:
            a.gotoPage = toInt(text);
            break;
        case 6:
            a.maxEvery = toInt(text);
            break;
        }
        break;
    }
    case Kind::Frame: {
        TkavroFrameData &f = m_frames[size_t(record)].data;
        switch (field) {
        case 0:
            f.frameType = text.toString();
            break;
        case 1:
            f.baseframeid = toInt(text);
            break;
        case 2:
            f.framePt = text.toString();
            break;
        case 3:
            f.framePv = toInt(text);
            break;
        case 4:
            f.framePm = toInt(text);
            break;
        case 5:
            f.frameId = toInt(text);
            break;
        case 6:
            f.frameTarget = toInt(text);
            break;
        case 7:
            f.framePage = toInt(text);
            break;
        case 8:
            f.frameAlign = text.toString();
            break;
        }
        break;
    }
    case Kind::Component: {
        ComponentRecord &c = m_components[size_t(record)];
        switch (field) {
        case 0:
            c.page = toInt(text);
            break;
        case 1:
            c.order = toInt(text);
            break;
        case 2:
            c.type = text.toString();
            break;
        case 3:
            c.sendgroup = text.toString();
            break;
        case 4:
            c.desc = text.toString();
            break;
        case 5:
            c.statusgroup = text.toString();
            break;
        case 6:
            c.value = text.toString();
            break;
        case 7:
            c.extra = text.toString();
            break;
        case 8:
            c.rawextra = text.toString();
            break;
        case 9:
            c.iex = toInt(text);
            break;
        }
        break;
    }
    case Kind::LImage: {
        TImageInfo &i = m_images[size_t(record)].info;
        switch (field) {
        case 0:
            i.identifier = toInt(text);
            break;
        case 1:
            i.version = toInt(text);
            break;
        case 2:
            i.profile = toInt(text);
            break;
        case 3:
            i.itype = toInt(text);
            break;
        case 4:
            // Only exactly 1 counts as true; 2 or unreadable text is false.
            i.animated = toInt(text) == 1;
            break;
        case 5:
            i.fullcolor = toInt(text) == 1;
            break;
        // The installer's name is only ever shown or matched, but it comes
        // from outside: anything but a plain name is dropped.
        case 6:
            i.localName = text.toString();
            if (!isPlainName(i.localName))
                i.localName.clear();
            break;
        case 7:
            // decodeHexUrl answers an empty string when the text is not a whole sequence of valid
            // hex pairs.
            i.LoadURL = decodeHexUrl(text.toString());
            break;
        }
        break;
    }
    default:
        break;
    }
}

// The first frame is the start frame; a later one joins the open child list,
// or stays out of the tree when no list is open. Frames beyond the limits of
// the layout file stay out too.
void ProfileWalker::openFrame()
{
    // Storage is bounded at 2*kMaxFrames+1 frames. Past that, m_lastFrame becomes -1, so the
    // frame's fields and any list opened after it have no target.
    if (m_frames.size() >= size_t(2 * kMaxFrames + 1)) {
        m_lastFrame = -1;
        return;
    }
    const int idx = int(m_frames.size());
    m_frames.emplace_back();
    // Only the very first frame becomes the start frame; it never joins a list.
    if (m_startFrame < 0)
        m_startFrame = idx;
    else if (m_listOpen && m_listOwner >= 0)
        m_frames[size_t(m_listOwner)].children.push_back(idx);
    m_lastFrame = idx;
}

// A new child list for the last frame; every frame that follows in the
// document joins it, however the elements are nested.
void ProfileWalker::openFrameList()
{
    // A second list after the same frame clears the children gathered by the first.
    m_listOpen = true;
    m_listOwner = m_lastFrame;
    if (m_listOwner >= 0)
        m_frames[size_t(m_listOwner)].children.clear();
}

// Copies only frames reachable from the start frame, at most kMaxFrames descendants in total and
// no deeper than kMaxTreeDepth. The recursion terminates because child indices always grow.
void ProfileWalker::buildFrames()
{
    if (m_startFrame < 0)
        return;
    // Shared by the whole copy, so the kMaxFrames cap counts frames across every level, not per
    // list.
    int count = 0;
    // Copies a node and the children that fit in the file's bounds.
    struct Builder
    {
        const std::vector<FrameNode> &nodes;
        int &count;
        void copy(int idx, TkavroFrameData &out, int depth)
        {
            const FrameNode &n = nodes[size_t(idx)];
            out = n.data;
            out.childeren.clear();
            // A node at the depth limit keeps its own data but loses its children.
            if (depth + 1 > kMaxTreeDepth)
                return;
            for (int c : n.children) {
                // When the budget runs out, the remaining siblings are dropped, and every
                // enclosing level stops at its own next check.
                if (count >= kMaxFrames)
                    return;
                ++count;
                out.childeren.emplace_back();
                copy(c, out.childeren.back(), depth + 1);
            }
        }
    };
    m_p.startFrame = std::make_unique<TkavroFrameData>();
    Builder{m_frames, count}.copy(m_startFrame, *m_p.startFrame, 0);
}

// The node has no owner yet; it is owned by a unique_ptr or by whichever node first adopts it
// through addChildComponent.
TkavroPageComponent *ProfileWalker::newNode(const QString &type)
{
    auto *n = new TkavroPageComponent;
    n->setCType(type);
    return n;
}

// Init must come after the text fields are set, since it derives colours and rules from them.
TkavroPageComponent *ProfileWalker::newRow(const ComponentRecord &c)
{
    TkavroPageComponent *n = newNode(c.type);
    n->setName(c.desc);
    n->setStatusgroup(c.statusgroup);
    n->setSendgroup(c.sendgroup);
    n->setValueText(c.value);
    n->setExtra(c.extra);
    n->setExtraraw(c.rawextra);
    n->iex = c.iex;
    n->Init();
    return n;
}

// The page's value becomes its number as text, so page 3 gets "3". A second record for the same
// page overwrites the fields of the first.
void ProfileWalker::fillPage(TkavroPageComponent *page, const ComponentRecord &c) const
{
    page->setCType(c.type);
    page->setName(c.desc);
    page->setStatusgroup(c.statusgroup);
    page->setSendgroup(c.sendgroup);
    page->setValueText(QString::number(c.page));
    page->setExtra(c.extra);
    page->setExtraraw(c.rawextra);
    page->iex = c.iex;
    page->Init();
}

// An empty page with one section, counted as two nodes. It stays empty unless a page record for
// its number comes later.
void ProfileWalker::addPlaceholderPage()
{
    std::unique_ptr<TkavroPageComponent> page(newNode(QStringLiteral("page")));
    page->Init();
    TkavroPageComponent *section = newNode(QStringLiteral("section"));
    section->Init();
    page->addChildComponent(section);
    m_sections.push_back(section);
    m_pages.push_back(std::move(page));
    m_nodes += 2;
}

// Rows go into the section of their page in document order; order only has to be above zero and is
// not used for sorting.
void ProfileWalker::buildPages()
{
    const QString pageType = QStringLiteral("page");
    for (const ComponentRecord &c : m_components) {
        if (c.page <= 0 || c.order <= 0 || c.type.isEmpty())
            continue;
        if (c.page > kMaxProfilePages)
            continue;
        const size_t p = size_t(c.page);
        const bool isPage = c.type == pageType;
        // Example: the first record is a row on page 3. It needs 3*2+1 = 7 nodes; if there is
        // room, pages 1 to 3 are added as placeholders and the row goes into section 3.
        if (m_pages.size() < p) {
            // Placeholders up to page P, and page P itself when it is new.
            if (!roomForNodes(qint64(p - m_pages.size()) * 2 + (isPage ? 0 : 1)))
                continue;
            while (m_pages.size() < p)
                addPlaceholderPage();
            if (isPage)
                fillPage(m_pages[p - 1].get(), c);
            else {
                m_sections[p - 1]->addChildComponent(newRow(c));
                ++m_nodes;
            }
            continue;
        }
        if (isPage) {
            // Filling an existing page adds no node, so no room check is needed.
            fillPage(m_pages[p - 1].get(), c);
        } else if (roomForNodes(1)) {
            m_sections[p - 1]->addChildComponent(newRow(c));
            ++m_nodes;
        }
    }
}

// Takes the records gathered by walk and must run after it, once. The order matters: the sub-page
// pass reads the pages before they are released under the base section.
void ProfileWalker::build()
{
    // Alerts beyond kMaxAlerts are dropped, as are images beyond kImageIndexMaxRecords below.
    for (AlertRecord &a : m_alerts) {
        if (m_p.alerts.alerts.size() >= size_t(kMaxAlerts))
            break;
        m_p.alerts.alerts.push_back(std::move(a.alert));
    }
    for (ImageRecord &i : m_images) {
        if (m_p.images.size() >= kImageIndexMaxRecords)
            break;
        m_p.images.append(std::move(i.info));
    }
    buildFrames();
    buildPages();
    // The count includes placeholder pages.
    const int pageCount = int(m_pages.size());
    m_p.pageCount = pageCount;

    // A sub-page row shows the caption, icon and colours of the page it
    // opens. Photo pages keep their rows as they are.
    const QString subpage = QStringLiteral("subpage");
    for (int i = 0; i < pageCount; ++i) {
        if (m_pages[size_t(i)]->iex == 1)
            continue;
        for (TkavroPageComponent *row : m_sections[size_t(i)]->childeren()) {
            if (row->cType() != subpage)
                continue;
            // Every sub-page row on a non-photo page is logged, even one whose target is out of
            // range.
            m_p.subpageLog.append(QStringLiteral("subpage: ") + row->Name() + QStringLiteral(" [") +
                                  row->value() + QStringLiteral("]"));
            // An unreadable value gives 0, which the range check skips.
            const int k = strToIntDef(row->value(), 0);
            if (k < 1 || k > pageCount)
                continue;
            // The target may be a placeholder whose fields are empty.
            const TkavroPageComponent &target = *m_pages[size_t(k - 1)];
            row->setExtra(target.extra());
            row->setName(target.Name());
            // The row's own raw extra comes first and the target's second: "a" and "b" give "a,b".
            row->setExtraraw(row->extraraw() + QLatin1Char(',') + target.extraraw());
            // Init runs again so the derived colours and rules follow the copied fields.
            row->Init();
        }
    }

    const int start = m_p.flags.startpage;
    // A start page is set only when the flag names an existing page; 0 or a number above pageCount
    // leaves it off.
    m_p.hasStartPage = start >= 1 && start <= pageCount;

    auto base = std::make_unique<TkavroPageComponent>();
    base->setCType(QStringLiteral("page"));
    base->setName(QStringLiteral("base"));
    base->setValueText(QStringLiteral("-1"));
    base->Init();
    TkavroPageComponent *section = newNode(QStringLiteral("section"));
    section->Init();
    base->addChildComponent(section);
    if (m_p.hasStartPage) {
        // Released first so the start page is the first child of the section. The loop below skips
        // the released, now empty pointer, so that page is not added twice.
        TkavroPageComponent *sp = m_pages[size_t(start - 1)].release();
        sp->linked = true;
        section->addChildComponent(sp);
    }
    for (std::unique_ptr<TkavroPageComponent> &page : m_pages) {
        if (page)
            section->addChildComponent(page.release());
    }
    // The section now owns every page. m_sections held raw pointers into those pages and is
    // cleared with them.
    m_pages.clear();
    m_sections.clear();
    m_p.root = std::move(base);
}

// Shared by the QString and QByteArray entry points. On a walk error, the partly filled profile is
// discarded.
template <typename Input>
std::unique_ptr<TkavroProfile> parse(const Input &input, QString *error)
{
    auto profile = std::make_unique<TkavroProfile>();
    QXmlStreamReader xml(input);
    ProfileWalker walker(*profile);
    if (!walker.walk(xml, error))
        return nullptr;
    walker.build();
    return profile;
}

} // namespace

std::unique_ptr<TkavroProfile> parseProfileXml(const QString &xml, QString *error)
{
    return parse(xml, error);
}

std::unique_ptr<TkavroProfile> parseProfileXml(const QByteArray &xml, QString *error)
{
    return parse(xml, error);
}

// Adds a send-value row to the first section of the start page, which then owns it. False when
// there is no start page or it has no section. The row gets only initVisEn, not a full Init.
bool appendStopDemoRow(TkavroProfile &profile, const QString &caption)
{
    TkavroPageComponent *start = profile.startPage();
    if (!start || start->childeren().empty())
        return false;
    auto *row = new TkavroPageComponent;
    row->setCType(QStringLiteral("sendvalue"));
    row->setName(caption);
    row->setExtra(QStringLiteral("stopdemo=1"));
    row->initVisEn();
    return start->childeren().front()->addChildComponent(row);
}

// A record preference of -2 wins unless the profile forces its design with forceDesign 1;
// otherwise the profile's design_pref is used. Example: -2 with forceDesign 0 gives -2, and 3 with
// any flags gives flags.preferedDesign.
int profileDesignPreference(int recordPreferedDesign, const TkavroProfileFlags &flags)
{
    if (recordPreferedDesign == -2 && flags.forceDesign != 1)
        return recordPreferedDesign;
    return flags.preferedDesign;
}

// Leading and trailing blanks are ignored. Each pair of characters becomes one byte through
// hexPairToByte, and the bytes are read as UTF-8. Six characters give three bytes; an odd length
// or any invalid pair gives an empty string.
QString decodeHexUrl(const QString &hex)
{
    const QString t = hex.trimmed();
    if (t.size() % 2 != 0)
        return {};
    QByteArray bytes;
    bytes.reserve(t.size() / 2);
    for (qsizetype i = 0; i < t.size(); i += 2) {
        const std::optional<quint8> b = hexPairToByte(t.at(i), t.at(i + 1));
        if (!b)
            return {};
        bytes.append(char(*b));
    }
    return QString::fromUtf8(bytes);
}

} // namespace kavro
