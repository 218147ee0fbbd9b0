// The demo simulator: status values, scenes, schedules and statistics of a
// built-in installation, answered in the device's own formats.
#include "demo_controller.h"
#include "demo_weather.h"
#include "energy.h"

#include "languages.h"
#include "request.h"
#include "sinks.h"
#include "text_util.h"

#include <QDateTime>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QTime>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>
#include <utility>

namespace {

// Every document the simulator answers starts with this header, followed by kLF.
const QString kXmlHead = QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>");
const QChar kLF = QLatin1Char('\n');

// Unix time of the first point of every built-in statistics resource.
constexpr qint64 kStatsStart = 1368131400;
// Seconds in seven days: 7 × 86400 = 604800.
constexpr qint64 kWeek = 604800;

// Shortest text that reads back as the same float, never in exponent form,
// with "." as decimal separator whatever the locale.
QString floatText(float v)
{
    char buf[96];
    // Fixed format with no precision gives the shortest digits that read back as the same float,
    // so 17.14f becomes "17.14" and not "17.1399994". The largest float has 39 integer digits,
    // which fits in the buffer.
    const auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed);
    if (r.ec != std::errc())
        return QString::number(double(v), 'g', 9);
    return QString::fromLatin1(buf, r.ptr - buf);
}

float toFloat(double d)
{
    // Doubles beyond the float range are clamped to ±FLT_MAX before conversion, so 1e300 becomes
    // FLT_MAX and not an out-of-range conversion.
    constexpr double top = std::numeric_limits<float>::max();
    return float(std::clamp(d, -top, top));
}

bool readInt(const QString &s, int *out)
{
    // Leading and trailing blanks are trimmed and base 10 is forced: " 42 " gives 42, while "4.2"
    // or "" fail and leave *out untouched.
    bool ok = false;
    const int v = s.trimmed().toInt(&ok, 10);
    if (ok)
        *out = v;
    return ok;
}

// Names in the documents are element text: a user's "&" or "<" must not
// break the document the dialogs read back.
QString xmlText(const QString &s)
{
    return s.toHtmlEscaped();
}

struct GroupIndex
{
    // Group address text as written in the kGroups table, compared exactly by statusForGroup.
    const char *group;
    // Index into statusA that the group writes.
    int index;
};

// Group address → status index of the demo installation.
constexpr GroupIndex kGroups[] = {
    {"0/0/8", 1},   {"1/3/7", 2},   {"0/0/3", 3},   {"1/3/2", 4},   {"1/3/17", 5},  {"1/3/22", 6},
    {"1/3/27", 7},  {"0/0/13", 8},  {"0/1/2", 9},   {"0/4/2", 10},  {"0/3/2", 11},  {"1/0/2", 12},
    {"0/2/2", 13},  {"1/1/2", 14},  {"1/1/7", 15},  {"1/1/17", 16}, {"1/2/2", 17},  {"1/3/12", 68},
    {"1/2/7", 70},  {"2/1/31", 18}, {"0/4/5", 19},  {"0/1/5", 20},  {"0/4/7", 21},  {"1/3/30", 22},
    {"1/2/0", 28},  {"1/2/5", 29},  {"0/3/0", 30},  {"1/0/0", 31},  {"0/0/1", 32},  {"0/0/11", 33},
    {"0/0/6", 34},  {"0/1/0", 35},  {"1/1/15", 36}, {"1/1/5", 37},  {"1/1/0", 38},  {"0/2/0", 39},
    {"0/4/0", 40},  {"1/3/10", 41}, {"1/3/5", 42},  {"1/3/0", 43},  {"1/3/15", 44}, {"1/3/20", 45},
    {"1/3/25", 46}, {"2/1/12", 58}, {"0/5/0", 71},  {"2/0/1", 72},  {"2/1/0", 73},  {"2/1/1", 74},
    {"0/0/16", 75}, {"0/2/5", 76},  {"5/0/1", 85},  {"5/0/2", 86},  {"5/0/3", 87},
};

// The lights and devices the built-in scenes control, in scene order.
struct PartDef
{
    // Status index the part controls when a scene is applied.
    int sid;
    const char *name;
    // Copied into each scene part and written out as the <type> element.
    int stype;
};
// The order is significant: SceneDef::levels is indexed by position here, so levels[0] belongs to
// sid 4 and levels[4] to sid 3.
constexpr PartDef kParts[] = {
    {4, "DM Spots bookcase", 1}, {2, "DM Spots fireplace", 1}, {68, "DM Coffee table", 1},
    {22, "DM Television", 0},    {3, "DM Dining table", 1},    {1, "DM Spots", 1},
    {9, "DM Sink", 1},           {75, "DM Sockets", 0},        {14, "DM Wall lights", 1},
    {15, "DM Closet ligths", 1}, {38, "DM Color wall", 0},     {73, "DM Curtains", 0},
};

// One built-in scene: its name and, per part of kParts, the level it sets
// (-1: the part does not take part).
struct SceneDef
{
    int sid;
    const char *name;
    // One entry per kParts element, so the array size follows kParts.
    int levels[std::size(kParts)];
};
// For example, "Scenario Living room romantic" sets sid 4 to 40, sid 2 to 50, sid 68 to 30 and sid
// 22 to 0, and leaves the other eight parts disabled.
constexpr SceneDef kScenes[] = {
    {23, "Scenario Living room romantic", {40, 50, 30, 0, -1, -1, -1, -1, -1, -1, -1, -1}},
    {77, "Scenario Living room television", {20, 0, 15, 1, -1, -1, -1, -1, -1, -1, -1, -1}},
    {47, "Scenario Kitchen dining", {-1, -1, -1, -1, 80, 30, 0, 0, -1, -1, -1, -1}},
    {24, "Scenario Kitchen cooking", {-1, -1, -1, -1, 40, 100, 100, 1, -1, -1, -1, -1}},
    {54, "Scenario Bedroom wake up", {-1, -1, -1, -1, -1, -1, -1, -1, 70, 100, 1, 0}},
    {51, "Scenario Bedroom romantic", {-1, -1, -1, -1, -1, -1, -1, -1, 20, 0, 1, 1}},
};

// Post lines joined with CRLF; with no post body the result is empty.
QString requestBody(const TkavroRequest *r)
{
    return r->postbody ? r->postbody->join(QStringLiteral("\r\n")) : QString();
}

// The document a save command carries: everything after the "md5=" line.
QString savedDocument(const TkavroRequest *r)
{
    const QString body = requestBody(r);
    const qsizetype eol = body.indexOf(QStringLiteral("\r\n"));
    // A body with no CRLF (only the md5 line, or nothing) yields an empty document.
    return eol < 0 ? QString() : body.mid(eol + 2);
}

QString bodyValue(const TkavroRequest *r, const QString &key)
{
    // The first line that starts with key wins, and the key is cut off: key "sid=" and line
    // "sid=23" give "23". With no such line the result is empty, which readInt rejects.
    for (const QString &line : requestBody(r).split(QStringLiteral("\r\n")))
        if (line.startsWith(key))
            return line.mid(key.size());
    return {};
}

QString element(const QString &data, const char *name, bool *found = nullptr)
{
    // The tags are matched literally with their closing '>', so "<enabled>" never matches
    // "<enabledComponent>". Tags with attributes are not found.
    const QString open = QLatin1Char('<') + QLatin1String(name) + QLatin1Char('>');
    const QString close = QStringLiteral("</") + QLatin1String(name) + QLatin1Char('>');
    const qsizetype a = data.indexOf(open);
    // The close tag is searched only after the first open tag. "<a><id>5</id></a>" with name "id"
    // gives "5".
    const qsizetype b = a < 0 ? -1 : data.indexOf(close, a + open.size());
    // found is false when either tag is missing; an element that is present but empty gives found
    // true and an empty string.
    if (found)
        *found = b >= 0;
    return b < 0 ? QString() : data.mid(a + open.size(), b - a - open.size());
}

} // namespace

// ---- resources ------------------------------------------------------------

QString kavro::demoResourceText(const QString &name)
{
    // Built once on the first call: each file below :/demo, at any depth, is indexed by its
    // case-folded complete base name, so "DemoStats1.xml" is found as "demostats1". When two files
    // share a base name, the one visited last stays.
    static const QHash<QString, QString> index = [] {
        QHash<QString, QString> h;
        QDirIterator it(QStringLiteral(":/demo"), QDir::Files, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString path = it.next();
            h.insert(QFileInfo(path).completeBaseName().toCaseFolded(), path);
        }
        return h;
    }();
    // Lookup is case-insensitive; an unknown name, or a file that cannot be opened, gives an empty
    // string.
    const QString path = index.value(name.toCaseFolded());
    if (path.isEmpty())
        return {};
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    QByteArray bytes = f.readAll();
    // A leading UTF-8 byte order mark is removed before decoding.
    if (bytes.startsWith("\xEF\xBB\xBF"))
        bytes.remove(0, 3);
    return QString::fromUtf8(bytes);
}

// ---- records --------------------------------------------------------------

bool TStatusInfo::setValue(const QString &s)
{
    // Type 1 statuses take integers only; on failure the old value stays and false is returned.
    // Type 2 parses a float with 0 as the default, so "abc" stores 0. Other types accept any text
    // and store nothing.
    switch (t) {
    case 1:
        return readInt(s, &i);
    case 2:
        f = toFloat(kavro::strToFloatDef(s, 0));
        return true;
    default:
        return true;
    }
}

QString TStatusInfo::getValue() const
{
    // Types other than 1 and 2 answer an empty string.
    switch (t) {
    case 1:
        return QString::number(i);
    case 2:
        return floatText(f);
    default:
        return {};
    }
}

void TSceneInfoPart::init(int isid, const QString &iname, int itype, int ien, int iival,
                          float ifval)
{
    sid = isid;
    name = iname;
    stype = itype;
    enabled = ien;
    ival = iival;
    fval = ifval;
}

// An unknown sid leaves the scene with an empty name and no parts. Otherwise every kParts entry
// becomes a part: level -1 gives enabled 0 and ival 0, while level 40 gives enabled 1 and ival 40.
void TSceneinfo::init(int isid)
{
    sid = isid;
    name.clear();
    parts.clear();
    for (const SceneDef &s : kScenes) {
        if (s.sid != isid)
            continue;
        name = QLatin1String(s.name);
        for (size_t k = 0; k < std::size(kParts); ++k) {
            TSceneInfoPart p;
            const int level = s.levels[k];
            p.init(kParts[k].sid, QLatin1String(kParts[k].name), kParts[k].stype,
                   level >= 0 ? 1 : 0, std::max(level, 0), 0);
            parts.append(p);
        }
    }
}

// Each enabled part is written through setDemoStatus, so every level is stored and also queued as
// a pushed status line.
void TSceneinfo::callScenario(TDemoController &demo) const
{
    for (const TSceneInfoPart &p : parts)
        if (p.enabled == 1)
            demo.setDemoStatus(p.sid, QString::number(p.ival));
}

// ---- the simulator ----------------------------------------------------------

TDemoController::TDemoController(TQuib *quib) : QObject(quib), m_quib(quib)
{
    // Replaceable date source used by statsShift.
    today = [] { return QDate::currentDate(); };
    // These start as float statuses (type 2) at 0; the loops below start integer statuses (type
    // 1).
    for (int k : {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 68, 70})
        initDemoStatus(k, QStringLiteral("0"), 2);
    for (int k = 18; k <= 23; ++k)
        initDemoStatus(k, QStringLiteral("0"), 1);
    for (int k = 28; k <= 46; ++k)
        initDemoStatus(k, QStringLiteral("0"), 1);
    for (int k : {58, 69, 71, 72, 73, 74, 75, 76, 78, 86})
        initDemoStatus(k, QStringLiteral("0"), 1);
    initDemoStatus(85, QStringLiteral("140"), 1);
    initDemoStatus(87, QStringLiteral("255"), 1);
    // The local date and time are relabelled as UTC, so the count is local wall time. At 12:00
    // local in UTC+2, the result is 7200 s more than the true epoch.
    wallClock = [] {
        const QDateTime now = QDateTime::currentDateTime();
        return QDateTime(now.date(), now.time(), Qt::UTC).toSecsSinceEpoch();
    };
    // Seeded without a push; clocktimer then pushes it every kClockPushMs through clockTick.
    initDemoStatus(kClockStatus, QString::number(wallClock()), 1);
    clocktimer.setInterval(kClockPushMs);
    connect(&clocktimer, &QTimer::timeout, this, &TDemoController::clockTick);
    clocktimer.start();
    // Float statuses with fixed demo values, stored as text and parsed by setValue.
    const struct
    {
        int index;
        const char *value;
    } floats[] = {{59, "17.14"}, {60, "9139"}, {61, "82452"}, {62, "10429"}, {63, "643"},
                  {64, "2.2"},   {65, "21.3"}, {66, "36.5"},  {67, "19.0"},  {88, "101122"}};
    for (const auto &v : floats)
        initDemoStatus(v.index, QLatin1String(v.value), 2);

    // One scene per kScenes entry, in table order; scheduleActionsText reads the parts of the
    // first one.
    for (const SceneDef &s : kScenes) {
        TSceneinfo scene;
        scene.init(s.sid);
        scenes.push_back(scene);
    }

    TScheduleinfo alarm;
    alarm.sid = 0;
    alarm.name = kavro::translate(QStringLiteral("DM Alarmclock"));
    alarm.enabled = 1;
    alarm.enabledComp = -1;
    alarm.enabledCompOpt = 0;
    alarm.wday = 30; // Monday to Thursday
    alarm.hour = 6;
    alarm.minute = 50;
    alarm.sceneID = -1;
    // compID 14 is the kParts entry "DM Wall lights".
    alarm.compID = 14;
    alarm.ival = 5;
    schedules.push_back(alarm);

    // All document timers fire once per start, and queue restarts them only when idle, so each
    // start answers one batch.
    for (QTimer *t : {&sctimer, &scdtimer, &scctimer, &stimer, &schtimer, &scptimer})
        t->setSingleShot(true);
    stimer.setInterval(statsDelayMs);
    connect(&stimer, &QTimer::timeout, this, &TDemoController::stimerTimed);
    // Each document timer answers its own queue when it fires.
    connect(&sctimer, &QTimer::timeout, this, [this] {
        answerQueued(m_scenesAsked, [this](const Pending &) { return scenesText(); });
    });
    connect(&scdtimer, &QTimer::timeout, this, [this] {
        answerQueued(m_sceneAsked, [this](const Pending &p) { return sceneText(p.sceneID); });
    });
    connect(&scctimer, &QTimer::timeout, this, [this] {
        answerQueued(m_commandsAsked, [this](const Pending &) { return commandsText(); });
    });
    connect(&schtimer, &QTimer::timeout, this, [this] {
        answerQueued(m_schedulesAsked, [this](const Pending &) { return schedulesText(); });
    });
    connect(&scptimer, &QTimer::timeout, this, [this] {
        answerQueued(m_actionsAsked, [this](const Pending &) { return scheduleActionsText(); });
    });

    // Registers the simulator with the controller; the destructor clears this only if it still
    // points here.
    quib->demoHost = this;
}

TDemoController::~TDemoController()
{
    // The controller may be on its way out already; its pointer is then null.
    if (m_quib && m_quib->demoHost == this)
        m_quib->demoHost = nullptr;
}

// ---- statuses ---------------------------------------------------------------

void TDemoController::initDemoStatus(int index, const QString &text, int type)
{
    // Indexes outside statusA are ignored. Unlike setDemoStatus, this sets the type and value
    // without pushing a status line.
    if (index < 0 || index >= int(statusA.size()))
        return;
    statusA[size_t(index)].t = quint8(type);
    statusA[size_t(index)].setValue(text);
}

void TDemoController::setDemoStatus(int index, const QString &text)
{
    if (index < 0 || index >= int(statusA.size()))
        return;
    TStatusInfo &s = statusA[size_t(index)];
    // Any type other than 1 or 2 stores nothing and pushes nothing.
    if (!s.setValue(text))
        return; // no integer for an integer status: nothing changes
    // The pushed line carries the text as given. Index 4 and text "50" on an integer status give
    // "S 4 I 50\n".
    if (s.t == 1)
        delayStatusData(QStringLiteral("S %1 I ").arg(index) + text + kLF);
    else if (s.t == 2)
        delayStatusData(QStringLiteral("S %1 F ").arg(index) + text + kLF);
}

void TDemoController::clockTick()
{
    setDemoStatus(kClockStatus, QString::number(wallClock()));
}

void TDemoController::delayStatusData(const QString &S)
{
    // One timer per line, freed after it fires, so each line arrives pushDelayMs after it was set.
    auto *timer = new QTimer(this);
    timer->setSingleShot(true);
    // Precise, so the lines of one command arrive in the order they were set.
    timer->setTimerType(Qt::PreciseTimer);
    // S is captured by value, so the line outlives the caller's string.
    connect(timer, &QTimer::timeout, this, [this, timer, S] {
        timer->stop();
        timer->deleteLater();
        onDelayTimer(S);
    });
    timer->start(pushDelayMs);
}

void TDemoController::onDelayTimer(const QString &S)
{
    // With no controller the line is discarded.
    if (m_quib)
        m_quib->ProcessStatusDataDemo(S);
}

int TDemoController::statusForGroup(const QString &group)
{
    // Linear search of kGroups; -1 for any group not in the table.
    for (const GroupIndex &g : kGroups)
        if (group == QLatin1String(g.group))
            return g.index;
    return -1;
}

void TDemoController::getValueForGroup(const QString &group, QObject *sender, int tag)
{
    // The controller's demo number is passed on, or 0 when there is no controller.
    getDemoValue(group, sender, tag, m_quib ? m_quib->demo : 0);
}

void TDemoController::setValueForGroup(const QString &group, const QString &eis,
                                       const QString &value, QObject *sender)
{
    setDemoValue(value, group, eis, sender, m_quib ? m_quib->demo : 0);
}

void TDemoController::setValueForCID(const QString &value, const QString &CID, QObject *)
{
    // Only ids of one to three decimal digits are taken: "85" writes status 85, while "1234", "-1"
    // and "" are ignored. setDemoStatus still checks the range.
    if (CID.isEmpty() || CID.size() > 3)
        return;
    for (QChar c : CID)
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return;
    setDemoStatus(CID.toInt(), value);
}

void TDemoController::getDemoValue(const QString &group, QObject *sender, int Tag, int Demo)
{
    // The checks run in a fixed order: energy overview, charger, weather, sonos players, then
    // plain numeric statuses. The first that matches answers.
    if (!sender || group.isEmpty())
        return;
    if (group == QStringLiteral("cid") + QLatin1String(kavro::energy::kOverviewId)) {
        // The demo homes' energy flow follows the time of day.
        answerValue(group, TDemoEnergy::flowValue(QTime::currentTime().msecsSinceStartOfDay() / 1000),
                    sender, Tag);
        return;
    }
    if (const QString charger = m_energy.chargerValue(group); !charger.isEmpty()) {
        answerValue(group, charger, sender, Tag);
        return;
    }
    if (group == QLatin1String("weather")) {
        // The demo homes' forecast follows the clock.
        answerValue(group, kavro::demoWeatherStatus(QDateTime::currentSecsSinceEpoch()), sender, Tag);
        return;
    }
    if (group.startsWith(QLatin1String("sonos"))) {
        // A player group with no known status gets no answer.
        const QString value = m_players.statusFor(group, QDateTime::currentMSecsSinceEpoch());
        if (!value.isEmpty())
            answerValue(group, value, sender, Tag);
        return;
    }
    for (QChar c : group)
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return; // "rtc5", "cid…", signs and blanks are no status of the simulator
    bool ok = false;
    const int id = group.toInt(&ok, 10);
    // Ids above 100 get no answer.
    if (!ok || id > 100)
        return;
    if (id == kClockStatus) // the clock answers the time of the question
        initDemoStatus(kClockStatus, QString::number(wallClock()), 1);
    answerValue(group, statusA[size_t(id)].getValue(), sender, Tag);
}

void TDemoController::answerValue(const QString &group, const QString &value, QObject *sender,
                                  int Tag)
{
    // The first interface the sender implements receives the value. A sender implementing none, or
    // a listener with no setValue function, gets nothing.
    if (auto *cell = dynamic_cast<IkavroCellSink *>(sender))
        cell->setValue(group, QString(), value, Tag);
    else if (auto *page = dynamic_cast<IkavroStatusStringSink *>(sender))
        page->processStatusString(group, value, Tag);
    else if (auto *listener = dynamic_cast<TSetValueListenerObject *>(sender)) {
        if (listener->listener.setValue)
            listener->listener.setValue(group, QString(), value, Tag);
    }
}

void TDemoController::setDemoValue(const QString &value, const QString &group, const QString &eis,
                                   QObject *sender, int Demo)
{
    // A group mapped in kGroups is stored and pushed first, even when a branch below also handles
    // it.
    const int index = statusForGroup(group);
    if (index >= 0)
        setDemoStatus(index, value);
    const qint64 nowMs = QDateTime::currentMSecsSinceEpoch();
    // Energy and player commands end the call once they answer, so the fixed groups below are not
    // checked for them.
    if (const QString pushed = m_energy.command(group); !pushed.isEmpty()) {
        delayStatusData(QStringLiteral("S ") + pushed + QStringLiteral(" S ") +
                        m_energy.chargerValue(pushed) + kLF);
        return;
    }
    if (const QString pushed = m_players.command(group, value, nowMs); !pushed.isEmpty()) {
        delayStatusData(QStringLiteral("S ") + pushed + QStringLiteral(" S ") +
                        m_players.statusFor(pushed, nowMs) + kLF);
        return;
    }

    const QString zero = QStringLiteral("0");
    const QString off = QStringLiteral("3");
    // Both groups store the chosen scene number in status 23 and then apply the matching scene.
    if (group == QLatin1String("3/1/0") || group == QLatin1String("0/0/0")) {
        QString v = value;
        if (Demo == 3) {
            // The third demo numbers its scenes as its own device did.
            static const QHash<QString, QString> renumber = {
                {QStringLiteral("3"), QStringLiteral("47")},
                {QStringLiteral("2"), QStringLiteral("24")},
                {QStringLiteral("23"), QStringLiteral("77")},
                {QStringLiteral("20"), QStringLiteral("23")},
                {QStringLiteral("10"), QStringLiteral("54")},
                {QStringLiteral("12"), QStringLiteral("51")},
            };
            // Unknown numbers pass unchanged. In demo 3, "3" becomes "47" and applies "Scenario
            // Kitchen dining": sid 3 to 80, sid 1 to 30, and sids 9 and 75 to 0.
            v = renumber.value(v, v);
        }
        setDemoStatus(23, v);
        int id = 0;
        // A value that is not an integer is stored in status 23 but applies no scene.
        if (readInt(v, &id))
            for (const TSceneinfo &scene : scenes)
                if (scene.sid == id)
                    scene.callScenario(*this);
    }
    if (group == QLatin1String("4/0/4")) {
        // This group and those below write fixed sets of statuses; most write status 78 as well.
        for (int k : {2, 4, 5, 6, 7, 22, 41, 42, 43, 44, 45, 46, 68})
            setDemoStatus(k, zero);
        setDemoStatus(78, off);
    }
    if (group == QLatin1String("4/0/5")) {
        for (int k : {1, 3, 8, 9, 20, 32, 33, 34, 35, 75})
            setDemoStatus(k, zero);
        setDemoStatus(78, off);
    }
    if (group == QLatin1String("4/0/6")) {
        for (int k : {14, 15, 16, 38})
            setDemoStatus(k, zero);
    }
    if (group == QLatin1String("4/0/8")) {
        setDemoStatus(4, QStringLiteral("50"));
        for (int k : {2, 1, 3})
            setDemoStatus(k, QStringLiteral("30"));
        setDemoStatus(78, QStringLiteral("1"));
    }
    if (group == QLatin1String("4/0/7")) {
        for (int k : {2, 4,  5,  6,  7,  22, 41, 42, 43, 44, 45, 46, 68, 1,  3,  8,
                      9, 20, 32, 33, 34, 35, 75, 14, 15, 16, 38, 39, 31, 17, 70, 71})
            setDemoStatus(k, zero);
        setDemoStatus(78, off);
    }
    if (group == QLatin1String("4/0/3")) {
        // Status 78 takes the value as given. Values "0" to "5" also set status 67 from setPoints,
        // so "2" writes "18.0"; any other value changes only status 78.
        setDemoStatus(78, value);
        static const char *setPoints[] = {"19.0", "21.0", "18.0", "17.0", "12.0", "16.0"};
        for (int k = 0; k < 6; ++k)
            if (value == QString::number(k))
                setDemoStatus(67, QLatin1String(setPoints[k]));
    }
    if (group == QLatin1String("4/0/2"))
        setDemoStatus(67, value);
}

// ---- documents ------------------------------------------------------------------

bool TDemoController::held(TkavroRequest *req) const
{
    // True only while the controller still holds the request, so a request it has already freed is
    // never answered or freed again.
    return req && m_quib && m_quib->holdsRequest(req);
}

void TDemoController::finish(TkavroRequest *req, const QString &text)
{
    if (!held(req))
        return;
    // Marks the request as a success and hands it back through RequestSucces; requests not held
    // are left alone.
    req->statusCode = 200;
    req->ErrorNr = 0;
    req->requestResultString = text;
    req->requestData = text.toUtf8();
    m_quib->RequestSucces(req);
}

void TDemoController::drop(TkavroRequest *req)
{
    // Requests not held are ignored here too.
    if (held(req))
        m_quib->FreeDelayed(req);
}

void TDemoController::queue(QTimer &timer, QList<Pending> &list, TkavroRequest *req, int delay,
                            int sceneID)
{
    // The timer starts only when idle, so later requests join the batch and are answered with it.
    // With a 500 ms delay, requests 100 ms apart both get their answers 500 ms after the first.
    list.append(Pending{req, sceneID});
    if (!timer.isActive())
        timer.start(delay);
}

void TDemoController::answerQueued(QList<Pending> &list,
                                   const std::function<QString(const Pending &)> &text)
{
    // The queue is emptied before answering, so requests queued while answering go into a new
    // batch with a new timer start.
    const QList<Pending> due = std::exchange(list, {});
    for (const Pending &p : due) {
        if (!held(p.request))
            continue;
        const QString doc = text(p);
        // An empty document means nothing to answer (for example a scene id that does not exist),
        // so the request is freed and not finished.
        if (doc.isEmpty())
            drop(p.request);
        else
            finish(p.request, doc);
    }
}

void TDemoController::answerDocument(TkavroRequest *req)
{
    if (!req)
        return;
    // Dispatch on the request code; any code without a case is dropped.
    switch (req->toDo) {
    case 6:
        getScenarios(req);
        break;
    case 7: {
        int id = 0;
        // A missing or non-integer sid drops the request.
        if (readInt(bodyValue(req, QStringLiteral("sid=")), &id))
            getScenario(id, req);
        else
            drop(req);
        break;
    }
    case 8:
        // Saves are applied at once and finished with empty text, with no delay.
        SaveScenario(savedDocument(req));
        finish(req, QString());
        break;
    case 9:
        getSchedules(req);
        break;
    case 26: {
        // A renamed scene keeps its new name for the rest of the run.
        int id = 0;
        // The new name is stored as given in the body; an unknown or missing id still gets "OK".
        if (readInt(bodyValue(req, QStringLiteral("sid=")), &id)) {
            for (TSceneinfo &scene : scenes)
                if (scene.sid == id)
                    scene.name = bodyValue(req, QStringLiteral("name="));
        }
        finish(req, QStringLiteral("OK"));
        break;
    }
    case 10:
        getScheduleActions(req);
        break;
    case 11:
        saveSchedule(savedDocument(req));
        finish(req, QString());
        break;
    case 17:
        getCommands(req);
        break;
    case 18:
        // The sid text is passed on untrimmed; getStatsTimed parses and trims it.
        getStats(bodyValue(req, QStringLiteral("sid=")), req, m_quib ? m_quib->demo : 0);
        break;
    default:
        drop(req);
        break;
    }
}

void TDemoController::getScenarios(TkavroRequest *req)
{
    queue(sctimer, m_scenesAsked, req, scenesDelayMs);
}

void TDemoController::getScenario(int SceneID, TkavroRequest *req)
{
    // Stores the last id asked; each queued request also keeps its own id in Pending.
    sceneIDsave = SceneID;
    queue(scdtimer, m_sceneAsked, req, documentDelayMs, SceneID);
}

void TDemoController::getCommands(TkavroRequest *req)
{
    queue(scctimer, m_commandsAsked, req, documentDelayMs);
}

void TDemoController::getSchedules(TkavroRequest *req)
{
    queue(schtimer, m_schedulesAsked, req, documentDelayMs);
}

void TDemoController::getScheduleActions(TkavroRequest *req)
{
    queue(scptimer, m_actionsAsked, req, documentDelayMs);
}

QString TDemoController::scenesText() const
{
    QString s = kXmlHead + kLF + QStringLiteral("<scenes>") + kLF;
    // Names are translated, then escaped, one scene per line.
    for (const TSceneinfo &scene : scenes)
        s += QStringLiteral("<scene><id>%1</id><name>").arg(scene.sid) +
             xmlText(kavro::translate(scene.name)) + QStringLiteral("</name></scene>") + kLF;
    return s + QStringLiteral("</scenes>");
}

QString TDemoController::sceneText(int SceneID) const
{
    // A SceneID with no scene gives an empty string, and answerQueued then drops the request.
    for (const TSceneinfo &scene : scenes) {
        if (scene.sid != SceneID)
            continue;
        QString s = kXmlHead + kLF +
                    QStringLiteral("<scenedetail><id>%1</id><components>").arg(scene.sid) + kLF;
        for (const TSceneInfoPart &p : scene.parts)
            s += QStringLiteral("<component><id>%1</id><name>").arg(p.sid) +
                 xmlText(kavro::translate(p.name)) +
                 QStringLiteral("</name><type>%1</type><enabled>%2</enabled><ivalue>%3</ivalue>"
                                "<fvalue>")
                     .arg(p.stype)
                     .arg(p.enabled)
                     .arg(p.ival) +
                 floatText(p.fval) +
                 QStringLiteral("</fvalue><rvalue>0</rvalue><gvalue>0</gvalue><bvalue>0</bvalue>"
                                "</component>") +
                 kLF;
        return s + QStringLiteral("</components></scenedetail>");
    }
    return {};
}

QString TDemoController::commandsText() const
{
    // An empty command list.
    return kXmlHead + kLF + QStringLiteral("<COMMANDS></COMMANDS>");
}

QString TDemoController::schedulesText() const
{
    QString s = kXmlHead + kLF + QStringLiteral("<schedules><sun></sun>") + kLF;
    for (const TScheduleinfo &c : schedules) {
        // Names are escaped but not translated here; the alarm's name was translated when it was
        // built.
        s += QStringLiteral("<schedule><nr>%1</nr><name>").arg(c.sid) + xmlText(c.name) +
             QStringLiteral("</name><enabled>%1</enabled><enabledComponent>%2</enabledComponent>"
                            "<enabledComponentOptions>%3</enabledComponentOptions>")
                 .arg(c.enabled)
                 .arg(c.enabledComp)
                 .arg(c.enabledCompOpt) +
             QStringLiteral("<year>%1</year><month>%2</month><day>%3</day><wday>%4</wday>"
                            "<hour>%5</hour><minute>%6</minute>")
                 .arg(c.year)
                 .arg(c.month)
                 .arg(c.day)
                 .arg(c.wday)
                 .arg(c.hour)
                 .arg(c.minute) +
             QStringLiteral("<sceneID>%1</sceneID><componentID>%2</componentID>"
                            "<ivalue>%3</ivalue><fvalue>")
                 .arg(c.sceneID)
                 .arg(c.compID)
                 .arg(c.ival) +
             floatText(c.fval) +
             QStringLiteral("</fvalue><rvalue>%1</rvalue><gvalue>%2</gvalue><bvalue>%3</bvalue>"
                            "<command></command></schedule>")
                 .arg(c.rval)
                 .arg(c.gval)
                 .arg(c.bval) +
             kLF;
    }
    return s + QStringLiteral("</schedules>");
}

QString TDemoController::scheduleActionsText() const
{
    QString s = kXmlHead + kLF + QStringLiteral("<scheduleactions>") + kLF;
    // Every scene is built from kParts in the same order, and saves change only enabled and ival,
    // so the first scene's parts list every action.
    if (!scenes.empty())
        for (const TSceneInfoPart &p : scenes.front().parts)
            s += QStringLiteral("<action><id>%1</id><name>").arg(p.sid) +
                 xmlText(kavro::translate(p.name)) +
                 QStringLiteral("</name><type>%1</type></action>").arg(p.stype) + kLF;
    return s + QStringLiteral("</scheduleactions>");
}

void TDemoController::SaveScenario(const QString &data)
{
    const QString idOpen = QStringLiteral("<id>"), idClose = QStringLiteral("</id>");
    const QString valueOpen = QStringLiteral("<ivalue>"), valueClose = QStringLiteral("</ivalue>");
    bool found = false;
    int sceneId = 0;
    // The first <id> in the document is the scene id; if it is missing, not an integer, or not a
    // known scene, nothing changes.
    if (!readInt(element(data, "id", &found), &sceneId) || !found)
        return;
    const auto scene = std::find_if(scenes.begin(), scenes.end(),
                                    [sceneId](const TSceneinfo &s) { return s.sid == sceneId; });
    if (scene == scenes.end())
        return;
    // Every part is disabled first, so only parts named in the document stay enabled.
    for (TSceneInfoPart &p : scene->parts)
        p.enabled = 0;
    // Every further "<id>" names a status index; the "<ivalue>" after it its level.
    qsizetype pos = data.indexOf(idClose, data.indexOf(idOpen)) + idClose.size();
    for (;;) {
        const qsizetype a = data.indexOf(idOpen, pos);
        const qsizetype b = a < 0 ? -1 : data.indexOf(idClose, a + idOpen.size());
        if (b < 0)
            break;
        const QString idText = data.mid(a + idOpen.size(), b - a - idOpen.size());
        pos = b + idClose.size();
        // The level is the next <ivalue> after the part's </id>.
        const qsizetype v = data.indexOf(valueOpen, pos);
        const qsizetype w = v < 0 ? -1 : data.indexOf(valueClose, v + valueOpen.size());
        if (w < 0)
            break;
        const QString valueText = data.mid(v + valueOpen.size(), w - v - valueOpen.size());
        int sid = 0, value = -1;
        // Ids or values that are not integers, and negative values, are skipped, and that part
        // stays disabled. With "<id>4</id>…<ivalue>60</ivalue>", part 4 is enabled at level 60.
        if (!readInt(idText, &sid) || !readInt(valueText, &value) || value < 0)
            continue;
        // An id that matches no part of the scene changes nothing.
        for (TSceneInfoPart &p : scene->parts)
            if (p.sid == sid) {
                p.enabled = 1;
                p.ival = value;
            }
    }
}

void TDemoController::saveSchedule(const QString &data)
{
    bool hasNr = false;
    int nr = 0;
    // A schedule needs an integer <nr>; without one, nothing changes.
    if (!readInt(element(data, "nr", &hasNr), &nr) || !hasNr)
        return;
    auto it = std::find_if(schedules.begin(), schedules.end(),
                           [nr](const TScheduleinfo &s) { return s.sid == nr; });
    // "<delete>" anywhere in the document removes the schedule with that number.
    if (data.contains(QStringLiteral("<delete>"))) {
        // Deleting a schedule that does not exist changes nothing.
        if (it != schedules.end())
            schedules.erase(it);
        return;
    }
    if (it == schedules.end()) {
        TScheduleinfo fresh;
        fresh.sid = nr;
        fresh.sceneID = 0;
        schedules.push_back(fresh);
        // push_back may invalidate iterators, and the one found before was end, so it is taken
        // again from the new last element.
        it = schedules.end() - 1;
    }
    TScheduleinfo &c = *it;
    // Only elements present in the document overwrite a field; text that is not a number stores 0.
    auto intField = [&data](const char *name, int &field) {
        bool found = false;
        const QString text = element(data, name, &found);
        if (found)
            field = kavro::strToIntDef(text, 0);
    };
    bool hasName = false;
    const QString name = element(data, "name", &hasName);
    if (hasName)
        c.name = kavro::xmlUnescape(name);
    intField("enabled", c.enabled);
    intField("enabledComponent", c.enabledComp);
    intField("enabledComponentOptions", c.enabledCompOpt);
    intField("year", c.year);
    intField("month", c.month);
    intField("day", c.day);
    intField("wday", c.wday);
    intField("hour", c.hour);
    intField("minute", c.minute);
    intField("sceneID", c.sceneID);
    intField("componentID", c.compID);
    intField("ivalue", c.ival);
    bool hasF = false;
    const QString f = element(data, "fvalue", &hasF);
    if (hasF)
        c.fval = toFloat(kavro::strToFloatDef(f, 0));
    intField("rvalue", c.rval);
    intField("gvalue", c.gval);
    intField("bvalue", c.bval);
}

// ---- charts -------------------------------------------------------------------

void TDemoController::getStats(const QString &sid, TkavroRequest *req, int demo)
{
    TStatRequest r;
    r.sid = sid;
    // With no request there is no sender, and that request gets no document.
    r.Sender = req ? req->sender.data() : nullptr;
    r.demo = demo;
    r.request = req;
    // All statistics requests share stimer and are answered together when it fires.
    statRequests.append(r);
    if (!stimer.isActive())
        stimer.start(statsDelayMs);
}

void TDemoController::stimerTimed()
{
    stimer.stop();
    // The queue is emptied first, so requests arriving while answering wait for the next start of
    // stimer.
    const QList<TStatRequest> due = std::exchange(statRequests, {});
    for (const TStatRequest &r : due) {
        if (!held(r.request))
            continue;
        // Sender was read when the request was queued. One queued without a sender, or with no
        // resource text, is dropped.
        const QString doc = r.Sender ? getStatsTimed(r.sid, r.demo) : QString();
        if (doc.isEmpty())
            drop(r.request);
        else
            finish(r.request, doc);
    }
}

qint64 TDemoController::statsShift(int sid) const
{
    // Without a today function the current date is used.
    const QDate day = today ? today() : QDate::currentDate();
    // The local date's midnight read as UTC: charts show the stored times as they are.
    const qint64 midnight = QDateTime(day, QTime(0, 0), Qt::UTC).toSecsSinceEpoch();
    const bool weekly = sid == 89 || sid == 94 || sid == 95;
    // The difference moves every stored point by the same amount onto today. Ids 89, 94 and 95
    // move one kWeek less, so their points begin a week earlier.
    return midnight - kStatsStart - (weekly ? kWeek : 0);
}

QString TDemoController::getStatsTimed(const QString &sid, int demo) const
{
    const int id = kavro::strToIntDef(sid, -1);
    // Ids map to resources: 95 to demostats5, 94 to 4, 93 to 3, 89 to 2; every other id, including
    // one that does not parse (-1), uses demostats1.
    const int n = id == 95 ? 5 : id == 94 ? 4 : id == 93 ? 3 : id == 89 ? 2 : 1;
    QString data = kavro::demoResourceText(QStringLiteral("demostats%1").arg(n));
    // A missing resource gives an empty document, and stimerTimed then drops the request.
    if (data.isEmpty())
        return {};
    const bool weekly = id == 89 || id == 94 || id == 95;
    // The asked sid is echoed back trimmed. Type 30 marks the weekly ids and 10 the others, and
    // timedif carries the shift from statsShift.
    QString s = kXmlHead + kLF + QStringLiteral("<statgroup>") + kLF + QStringLiteral("<id>") +
                sid.trimmed() + QStringLiteral("</id>") + kLF + QStringLiteral("<vid>566</vid>") +
                kLF + QStringLiteral("<vtype>2</vtype>") + kLF +
                QStringLiteral("<type>%1</type>").arg(weekly ? 30 : 10) + kLF +
                QStringLiteral("<timedif>%1</timedif>").arg(statsShift(id)) + kLF + data;
    // The stored points are a document of their own; the group still needs closing.
    if (!data.contains(QStringLiteral("</statgroup>"))) {
        // A line break is added when needed, so the closing tag starts on its own line.
        if (!s.endsWith(kLF))
            s += kLF;
        s += QStringLiteral("</statgroup>") + kLF;
    }
    return s;
}
