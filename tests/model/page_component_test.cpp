/*
 * Tests how TkavroPageComponent nodes store status values, decide visibility and enabling, ask the
 * controller for values, and behave as a tree of pages, sections and rows. FakeController is
 * installed as the controller instance and records every request instead of answering it, so each
 * test plays the controller by calling setValue or processStatusString itself. Slot values live in
 * the shared TkavroStatusCache under "account.statuskey.slot" keys, and the fixture clears that
 * cache before each test. The fixture also installs fakeNow as the node clock so that refresh
 * intervals can be stepped exactly. Nodes are always built through make, which sets every text
 * field before calling Init.
 */
#include "controller_interface.h"
#include "page_component.h"
#include "status_cache.h"

#include <gtest/gtest.h>

#include <QPointer>

#include <memory>
#include <string>
#include <vector>

namespace {

// Stands in for the controller: records what the nodes ask.
class FakeController : public IkavroController
{
public:
    // One recorded getValueForGroup call: the status group, the node that asked, and the tag that
    // the answer must carry back through setValue.
    struct Ask
    {
        QString group;
        QObject *sender;
        int tag;
    };
    // Requests are only appended, in call order, and never answered, so a node that has asked
    // stays waiting until the test delivers a value.
    void getValueForGroup(const QString &statusgroup, QObject *Sender, int Tag) override
    {
        asks.push_back({statusgroup, Sender, Tag});
    }
    // Only the id is kept; the energy test expects the element with a large id to ask here while
    // the overview element with id 0 asks through getValueForGroup.
    void getSEMjson(QObject *Sender, qint64 sid) override { semAsks.push_back(sid); }
    // Counted so the visibility tests can expect exactly one reset per visibility change and none
    // for enabling.
    void resetVisiblePageComponents() override { ++resets; }
    // Nodes build their cache keys from this account, so tests change it mid-test to move the key
    // prefix, e.g. account 3 gives "3.68.I1".
    int accountnr() const override { return account; }

    // "group/tag" of every ask, in order.
    std::vector<std::string> asked() const
    {
        // Flattens each request to "group/tag", e.g. group "rtc3" with tag 0 becomes "rtc3/0", so
        // a whole request sequence can be compared as one vector.
        std::vector<std::string> out;
        for (const Ask &a : asks)
            out.push_back(a.group.toStdString() + "/" + std::to_string(a.tag));
        return out;
    }

    std::vector<Ask> asks;
    std::vector<qint64> semAsks;
    int resets = 0;
    // Starts at 0, so keys in tests that never set it begin with "0.".
    int account = 0;
};

// Time in days as returned by fakeNow; tests step it in fractions of a day, so 1800 seconds is
// 1800.0 / 86400.0.
double s_fakeNow = 0;
double fakeNow()
{
    return s_fakeNow;
}

class PageComponentTest : public testing::Test
{
protected:
    // The cache is cleared first so that no slot from an earlier test leaks into this one; the
    // controller and clock are installed before any node is built, and the clock starts at
    // 45000.0.
    void SetUp() override
    {
        TkavroStatusCache::instance().clear();
        IkavroController::setInstance(&ctl);
        TkavroPageComponent::setNowFunction(&fakeNow);
        s_fakeNow = 45000.0;
    }
    // Both hooks are cleared because ctl is a fixture member and is destroyed together with the
    // fixture.
    void TearDown() override
    {
        IkavroController::setInstance(nullptr);
        TkavroPageComponent::setNowFunction(nullptr);
    }

    // A node with its text fields set and initialised.
    static TkavroPageComponent *make(QObject *owner, const QString &type, const QString &group = {},
                                     const QString &extra = {}, const QString &value = {},
                                     const QString &raw = {})
    {
        // Init runs last so that it sees every text field; the account test shows that Init zeroes
        // the I1 and F1 slots while leaving the others untouched.
        auto *n = new TkavroPageComponent(owner);
        n->setCType(type);
        n->setStatusgroup(group);
        n->setExtra(extra);
        n->setValueText(value);
        n->setExtraraw(raw);
        n->Init();
        return n;
    }
    static std::unique_ptr<TkavroPageComponent> makeRoot(const QString &type,
                                                         const QString &value = {})
    {
        // A root has no Qt owner and is held by unique_ptr; the ownership test counts seven
        // destructions when such a root goes out of scope, children included.
        std::unique_ptr<TkavroPageComponent> n(make(nullptr, type, {}, {}, value));
        return n;
    }
    static TkavroPageComponent *child(TkavroPageComponent *parent, const QString &type,
                                      const QString &group = {}, const QString &extra = {},
                                      const QString &value = {}, const QString &raw = {})
    {
        // The child is built without an owner and attached through addChildComponent; EXPECT_TRUE
        // makes any refused attach fail the calling test, and the ownership test shows that the
        // parent is set by addChildComponent.
        TkavroPageComponent *n = make(nullptr, type, group, extra, value, raw);
        EXPECT_TRUE(parent->addChildComponent(n));
        return n;
    }
    static QString cache(const char *name)
    {
        // Reads one raw cache entry by its full key, such as "3.68.I1", bypassing the node.
        return TkavroStatusCache::instance().getString(QLatin1String(name));
    }

    FakeController ctl;
};

// ---------------------------------------------------------------------------
// Value slots: what each type stores for which tag, under account.statuskey.slot.

struct SlotCase
{
    const char *name;
    const char *type;
    const char *group;
    const char *extra;
    // The tag picks the slot: for tempcontrol, tag 0 lands in F1 and tag 1 in F2; for rgb, tags 0,
    // 1 and 2 land in I1, I2 and I3.
    int tag;
    const char *value;
    // Expected cache entries after the delivery ("" = absent or as Init left it).
    std::vector<std::pair<const char *, const char *>> expected;
};

std::vector<SlotCase> slotCases()
{
    // Worked cases: dimmer "45,5" reads the comma as a decimal point, giving F1 45.5 and I1 45,
    // while "-0.5" gives I1 -1, so I1 is floored. Switch "1.9" stores I1 1 and leaves F1 at 0. Rgb
    // with RSt=87 is keyed under 87 rather than group 0. A text row stores nothing in S1.
    return {
        {"DimmerComma", "dimmer", "68", "", 0, "45,5", {{"3.68.I1", "45"}, {"3.68.F1", "45.5"}}},
        {"DimmerNegative", "dimmer", "68", "", 0, "-0.5", {{"3.68.I1", "-1"}, {"3.68.F1", "-0.5"}}},
        {"SwitchFloor", "switch", "22", "", 0, "1.9", {{"3.22.I1", "1"}, {"3.22.F1", "0"}}},
        {"SwitchOtherTagIgnored", "switch", "22", "", 1, "1", {{"3.22.I1", "0"}}},
        {"SwitchNotANumber", "switch", "22", "", 0, "on", {{"3.22.I1", "0"}}},
        {"TimeFloor", "time", "9", "", 0, "7.2", {{"3.9.I1", "7"}}},
        {"Tempc", "tempc", "67", "", 0, "21.5", {{"3.67.F1", "21.5"}, {"3.67.I1", "0"}}},
        {"Humid", "humid", "70", "", 0, "55", {{"3.70.F1", "55"}}},
        {"TempcontrolMain", "tempcontrol", "80", "ct=81", 0, "20", {{"3.80.F1", "20"}}},
        {"TempcontrolSetpoint", "tempcontrol", "80", "ct=81", 1, "22.5", {{"3.80.F2", "22.5"}}},
        {"FreecontrolSetpoint", "freecontrol", "82", "", 1, "3", {{"3.82.F2", "3"}}},
        {"RgbRed", "rgb", "0", "RSt=87", 0, "10.7", {{"3.87.I1", "10"}}},
        {"RgbGreen", "rgb", "0", "RSt=87", 1, "20", {{"3.87.I2", "20"}}},
        {"RgbBlue", "rgb", "0", "RSt=87", 2, "30", {{"3.87.I3", "30"}}},
        {"Flextext", "flextext", "90", "", 0, "Good morning", {{"3.90.S1", "Good morning"}}},
        {"Albumcover",
         "albumcover",
         "91",
         "",
         0,
         "http://x/a.jpg",
         {{"3.91.S1", "http://x/a.jpg"}}},
        {"Weather", "weatherinfo", "92", "", 0, "{}", {{"3.92.S1", "{}"}}},
        {"Charger", "ocppcharger", "93", "", 0, "ready", {{"3.93.S1", "ready"}}},
        {"Sem", "semelement", "94", "", 0, "{\"a\":1}", {{"3.94.S1", "{\"a\":1}"}}},
        {"TextStoresNothing", "text", "95", "", 0, "x", {{"3.95.S1", ""}}},
    };
}

// Each parameter runs in a fresh fixture, so every case starts with an empty cache.
class PageComponentSlots : public PageComponentTest, public testing::WithParamInterface<SlotCase>
{
};

TEST_P(PageComponentSlots, StoresByTypeAndTag)
{
    const SlotCase &c = GetParam();
    // Account 3 makes every expected key in the table start with "3.".
    ctl.account = 3;
    std::unique_ptr<TkavroPageComponent> n(
        make(nullptr, QLatin1String(c.type), QLatin1String(c.group), QLatin1String(c.extra)));
    // setValue is the same entry point that a controller answer takes; the tag chooses which slot
    // is written.
    n->setValue(QString::fromUtf8(c.value), c.tag);
    // The key is streamed into the failure message so that a mismatch names the slot that differs.
    for (const auto &[key, want] : c.expected)
        EXPECT_EQ(cache(key), QString::fromUtf8(want)) << key;
}

// Each case's name becomes the test name.
INSTANTIATE_TEST_SUITE_P(Types, PageComponentSlots, testing::ValuesIn(slotCases()),
                         [](const testing::TestParamInfo<SlotCase> &info) {
                             return std::string(info.param.name);
                         });

TEST_F(PageComponentTest, SlotsFollowTheActiveAccount)
{
    std::unique_ptr<TkavroPageComponent> n(make(nullptr, QStringLiteral("dimmer"), "68"));
    ctl.account = 0;
    // With account 0, these writes land under "0.68.*", as the two checks below confirm for I1 and
    // F3.
    n->setCurrentIValue(5);
    n->setCurrentFValue(12.25);
    n->setCurrentFValue3(-1.5);
    n->setCurrentSValue(QStringLiteral("x=y"));
    EXPECT_EQ(cache("0.68.I1"), QStringLiteral("5"));
    EXPECT_EQ(cache("0.68.F3"), QStringLiteral("-1.5"));

    ctl.account = 1;
    // After switching to account 1, reads look under "1.68.*", which is empty, so every value
    // reads as 0 or as an empty string.
    EXPECT_EQ(n->currentIValue(), 0);
    EXPECT_EQ(n->currentFValue(), 0.0);
    EXPECT_EQ(n->currentSValue(), QString());
    n->setCurrentIValue2(7);
    EXPECT_EQ(cache("1.68.I2"), QStringLiteral("7"));

    ctl.account = 0;
    // Back on account 0, the earlier values return; I2 was only ever written under account 1, so
    // here it reads 0.
    EXPECT_EQ(n->currentIValue(), 5);
    EXPECT_EQ(n->currentFValue(), 12.25);
    EXPECT_EQ(n->currentFValue3(), -1.5);
    EXPECT_EQ(n->currentSValue(), QStringLiteral("x=y"));
    EXPECT_EQ(n->currentIValue2(), 0);

    // Text that is no number reads as 0.
    TkavroStatusCache::instance().setString(QStringLiteral("0.68.I3"), QStringLiteral("abc"));
    TkavroStatusCache::instance().setString(QStringLiteral("0.68.F2"), QStringLiteral("1.2.3"));
    EXPECT_EQ(n->currentIValue3(), 0);
    EXPECT_EQ(n->currentFValue2(), 0.0);

    // Init zeroes the first integer and float slot only.
    n->Init();
    EXPECT_EQ(n->currentIValue(), 0);
    EXPECT_EQ(n->currentFValue(), 0.0);
    // F3 and S1 keep their values through Init.
    EXPECT_EQ(n->currentFValue3(), -1.5);
    EXPECT_EQ(n->currentSValue(), QStringLiteral("x=y"));
}

TEST_F(PageComponentTest, StatusKeyOfColourLight)
{
    // The key comes from the RSt value 87, not from group "0" and not from the Gst or Bst entries;
    // slotName prefixes the account and the key, so ".I2" becomes "0.87.I2".
    std::unique_ptr<TkavroPageComponent> rgb(make(nullptr, "rgb", "0", "Gst=88,RSt=87,Bst=89"));
    EXPECT_EQ(rgb->getStatusKey(), QStringLiteral("87"));
    EXPECT_EQ(rgb->slotName(".I2"), QStringLiteral("0.87.I2"));
    // With group "00" the key stays "00" even though RSt is given.
    std::unique_ptr<TkavroPageComponent> plain(make(nullptr, "rgb", "00", "RSt=87"));
    EXPECT_EQ(plain->getStatusKey(), QStringLiteral("00"));
}

// ---------------------------------------------------------------------------
// Extra text

TEST_F(PageComponentTest, ExtraValueLookups)
{
    // lookupExtra ignores case and returns the last match, "5"; getExtraValue matches the exact
    // case, so "iconid" gives 5, "IconID" gives 3, and "ICONID" gives nothing.
    std::unique_ptr<TkavroPageComponent> n(make(nullptr, "page", {}, "IconID=3,iconid=5"));
    EXPECT_EQ(kavro::lookupExtra(n->extra(), QStringLiteral("ICONID")), QStringLiteral("5"));
    EXPECT_EQ(n->getExtraValue(QStringLiteral("iconid")), QStringLiteral("5"));
    EXPECT_EQ(n->getExtraValue(QStringLiteral("IconID")), QStringLiteral("3"));
    EXPECT_EQ(n->getExtraValue(QStringLiteral("ICONID")), QString());

    // "a=1=2" yields "1", so the value ends at the second '='; the duplicated b yields the later
    // value 3. With true as the second argument, extraraw is searched first, so b gives 9, and a,
    // which is missing from raw, falls back to extra's 1. An entry without '=' is not a key.
    n->setExtra(QStringLiteral("5.010IM129 right,a=1=2,b=2,b=3"));
    n->setExtraraw(QStringLiteral("b=9"));
    EXPECT_EQ(n->getExtraValue(QStringLiteral("a")), QStringLiteral("1"));
    EXPECT_EQ(n->getExtraValue(QStringLiteral("b")), QStringLiteral("3"));
    EXPECT_EQ(n->getExtraValue(QStringLiteral("b"), true), QStringLiteral("9"));
    EXPECT_EQ(n->getExtraValue(QStringLiteral("a"), true), QStringLiteral("1"));
    EXPECT_EQ(n->getExtraValue(QStringLiteral("5.010IM129 right")), QString());
}

// ---------------------------------------------------------------------------
// Visibility and enabling

struct VisCase
{
    const char *name;
    // Written with M= for the mode and C= for the status id; rule expands these into the vis or en
    // key names.
    const char *extra;
    const char *raw;
    bool firstAnswer;      // isVisible / isEnabled before any answer
    const char *expectAsk; // status id asked on the first call, "" = none
    const char *answer;    // delivered value, nullptr = none
    bool afterAnswer;      // isVisible / isEnabled after the answer
};

std::vector<VisCase> visCases()
{
    // Mode 2 becomes true only for an integer above 0, so "1.5" gives false; mode 3 is true for 0
    // or below, including "-4"; mode 4 answers true after "0". An id of -1 or a non-number asks
    // nothing and stays false. The 64-bit id is passed through as text. A rule in raw wins, and
    // raw without a rule falls back to extra. A non-number mode keeps the default of true.
    return {
        {"NoRule", "", "", true, "", "1", true},
        {"Never", "M=0", "", false, "", nullptr, false},
        {"Always", "M=1,C=12", "", true, "", nullptr, true},
        {"WhenAboveZeroYes", "M=2,C=12", "", false, "12", "1", true},
        {"WhenAboveZeroNo", "M=2,C=12", "", false, "12", "0", false},
        {"WhenAboveZeroNotInteger", "M=2,C=12", "", false, "12", "1.5", false},
        {"WhenNotAboveZeroYes", "M=3,C=12", "", false, "12", "0", true},
        {"WhenNotAboveZeroNo", "M=3,C=12", "", false, "12", "5", false},
        {"WhenNotAboveZeroNegative", "M=3,C=12", "", false, "12", "-4", true},
        {"ModeAboveThree", "M=4,C=12", "", false, "12", "0", true},
        {"IdMinusOne", "M=2,C=-1", "", false, "", nullptr, false},
        {"IdNotANumber", "M=2,C=x", "", false, "", nullptr, false},
        {"Id64Bit", "M=2,C=18446744073709551615", "", false, "18446744073709551615", "1", true},
        {"RawFirst", "M=1", "M=2,C=7", false, "7", "1", true},
        {"RawWithoutRuleFallsBack", "M=3,C=8", "other=1", false, "8", "0", true},
        {"ModeNotANumberKeepsDefault", "M=x", "", true, "", nullptr, true},
    };
}

class PageComponentVisEn : public PageComponentTest, public testing::WithParamInterface<VisCase>
{
protected:
    // The same rule for visibility ("vis", "viscid") or enabling ("en", "encid").
    static QString rule(const char *text, bool visibility)
    {
        // For example, "M=2,C=12" becomes "vis=2,viscid=12" for visibility or "en=2,encid=12" for
        // enabling.
        QString s = QString::fromLatin1(text);
        s.replace(QStringLiteral("M="),
                  visibility ? QStringLiteral("vis=") : QStringLiteral("en="));
        s.replace(QStringLiteral("C="),
                  visibility ? QStringLiteral("viscid=") : QStringLiteral("encid="));
        return s;
    }
};

TEST_P(PageComponentVisEn, RuleTable)
{
    const VisCase &c = GetParam();
    // The same table is checked twice, once through isVisible with kVisibleTag and once through
    // isEnabled with kEnableTag.
    for (const bool visibility : {true, false}) {
        SCOPED_TRACE(visibility ? "visibility" : "enabling");
        // ctl is shared by both passes, so its records are cleared before the second pass counts
        // again.
        ctl.asks.clear();
        ctl.resets = 0;
        std::unique_ptr<TkavroPageComponent> n(
            make(nullptr, "switch", "5", rule(c.extra, visibility), {}, rule(c.raw, visibility)));
        const auto check = [&] { return visibility ? n->isVisible() : n->isEnabled(); };
        const int tag =
            visibility ? TkavroPageComponent::kVisibleTag : TkavroPageComponent::kEnableTag;
        EXPECT_EQ(check(), c.firstAnswer);
        // The first check should ask exactly once, for the rule's id, with the node itself as the
        // sender.
        if (*c.expectAsk) {
            ASSERT_EQ(ctl.asks.size(), 1u);
            EXPECT_EQ(ctl.asks[0].group, QLatin1String(c.expectAsk));
            EXPECT_EQ(ctl.asks[0].tag, tag);
            EXPECT_EQ(ctl.asks[0].sender, n.get());
        } else {
            EXPECT_TRUE(ctl.asks.empty());
        }
        // Asked and not answered: stays false without asking again.
        if (*c.expectAsk) {
            EXPECT_FALSE(check());
            EXPECT_EQ(ctl.asks.size(), 1u);
        }
        if (c.answer) {
            // The answer is delivered with the rule's own tag, just as the controller would send
            // it.
            n->setValue(QLatin1String(c.answer), tag);
            EXPECT_EQ(check(), c.afterAnswer);
            // A changed visibility has the shown pages re-run their pass; the
            // same answer again changes nothing.
            EXPECT_EQ(ctl.resets, visibility ? 1 : 0);
            n->setValue(QLatin1String(c.answer), tag);
            EXPECT_EQ(check(), c.afterAnswer);
            EXPECT_EQ(ctl.resets, visibility ? 1 : 0);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Rules, PageComponentVisEn, testing::ValuesIn(visCases()),
                         [](const testing::TestParamInfo<VisCase> &info) {
                             return std::string(info.param.name);
                         });

TEST_F(PageComponentTest, StatusPushesReachConditionsBelowAPage)
{
    // Tree: page 1, then a section holding a row and a link to page 2, whose own section holds
    // deep; both rows use the visibility condition on 12.
    auto page = makeRoot("page", "1");
    TkavroPageComponent *section = child(page.get(), "section");
    TkavroPageComponent *row = child(section, "switch", "5", "vis=2,viscid=12,en=3,encid=13");
    TkavroPageComponent *link = child(section, "page", {}, {}, "2");
    TkavroPageComponent *linkSection = child(link, "section");
    TkavroPageComponent *deep = child(linkSection, "switch", "6", "vis=2,viscid=12");

    EXPECT_FALSE(row->isVisible());
    EXPECT_FALSE(row->isEnabled());
    // Arguments are group, value, type and depth. Pushing 12=1 makes the mode-2 visibility true,
    // and 13=0 makes the mode-3 enabling true; deep is reached through the link page, and the two
    // visibility changes give two resets.
    page->processStatusString(QStringLiteral("12"), QStringLiteral("1"), QStringLiteral("I"), 15);
    page->processStatusString(QStringLiteral("13"), QStringLiteral("0"), QStringLiteral("I"), 15);
    EXPECT_TRUE(row->isVisible());
    EXPECT_TRUE(row->isEnabled());
    EXPECT_EQ(deep->visval, 1);
    EXPECT_EQ(ctl.resets, 2); // row and deep changed

    // A section stops descending at depth 0; a page always descends.
    page->processStatusString(QStringLiteral("12"), QStringLiteral("0"), QStringLiteral("I"), 1);
    // From the page, depth 1 leaves the section unable to descend, so row keeps 1; called on the
    // section with depth 1, the push reaches row.
    EXPECT_EQ(row->visval, 1);
    section->processStatusString(QStringLiteral("12"), QStringLiteral("0"), QStringLiteral("I"), 1);
    EXPECT_EQ(row->visval, 0);
    EXPECT_EQ(deep->visval, 1);
    link->processStatusString(QStringLiteral("12"), QStringLiteral("0"), QStringLiteral("I"), 0);
    // From the link page, depths 0 and 1 fall short of deep, two levels below, and depth 2 is the
    // least that reaches it.
    EXPECT_EQ(deep->visval, 1);
    link->processStatusString(QStringLiteral("12"), QStringLiteral("0"), QStringLiteral("I"), 1);
    EXPECT_EQ(deep->visval, 1);
    link->processStatusString(QStringLiteral("12"), QStringLiteral("0"), QStringLiteral("I"), 2);
    EXPECT_EQ(deep->visval, 0);

    // An empty group never matches.
    page->processStatusString(QString(), QStringLiteral("1"), QStringLiteral("I"), 15);
    // A push with an empty group leaves row at 0 even though the value is "1".
    EXPECT_EQ(row->visval, 0);
}

TEST_F(PageComponentTest, ResetsOfConditionStates)
{
    auto page = makeRoot("page", "1");
    TkavroPageComponent *section = child(page.get(), "section");
    // a uses mode 2 for both visibility and enabling; b uses mode 1 for visibility and mode 0 for
    // enabling.
    TkavroPageComponent *a = child(section, "switch", "5", "vis=2,viscid=12,en=2,encid=13");
    TkavroPageComponent *b = child(section, "switch", "6", "vis=1,en=0");

    EXPECT_FALSE(a->isVisible());
    // After one unanswered ask, the state is -2; resetbasevisen turns -2 back into -1, while an
    // answered state of 1 survives it.
    EXPECT_EQ(a->visval, -2);
    a->resetbasevisen();
    EXPECT_EQ(a->visval, -1);
    a->setValue(QStringLiteral("1"), TkavroPageComponent::kVisibleTag);
    a->setValue(QStringLiteral("1"), TkavroPageComponent::kEnableTag);
    a->resetbasevisen();
    EXPECT_EQ(a->visval, 1);
    b->visval = 1;
    b->enval = 1;
    // Run from the page, this clears a's mode-2 states to -1; b's states were forced to 1 first to
    // show that modes 0 and 1 are not touched.
    page->resetVisEnToAppOpen();
    EXPECT_EQ(a->visval, -1);
    EXPECT_EQ(a->enval, -1);
    EXPECT_EQ(b->visval, 1); // modes 0 and 1 keep their state
    EXPECT_EQ(b->enval, 1);

    a->setValue(QStringLiteral("1"), TkavroPageComponent::kVisibleTag);
    page->resetVisEnToAppOpenD(0);
    EXPECT_EQ(a->visval, 1); // two levels down, out of reach
}

// ---------------------------------------------------------------------------
// Value requests

TEST_F(PageComponentTest, RefreshAsksForEveryRowOfThePage)
{
    // One page holding every row type the refresh cares about, plus a link to page 2 and, below
    // that, page 3.
    auto page = makeRoot("page", "1");
    TkavroPageComponent *section = child(page.get(), "section");
    child(section, "switch", "10");
    child(section, "dimmer", "11", "vis=2,viscid=50");
    child(section, "tempc", "12");
    child(section, "text", "13");
    // An rtc row with value "3" asks for "rtc3"; an rtc row without a value asks nothing, and
    // neither do text and camera rows.
    child(section, "rtc", "14", {}, "3");
    child(section, "rtc", "15");
    child(section, "tempcontrol", "16", "ct=17");
    child(section, "freecontrol", "18");
    child(section, "rgb", "0", "RSt=20,Gst=21,Bst=22");
    child(section, "rgb", "0", "Gst=31");
    child(section, "ocppcharger", "30000000000");
    // A charger's id n is asked as "cid" followed by n*100+99, e.g. 30000000000 gives
    // "cid3000000000099" and 0 gives "cid99"; -4 and the overflowing id ask nothing.
    child(section, "ocppcharger", "0"); // chargers are numbered from 0
    child(section, "ocppcharger", "-4");
    child(section, "ocppcharger", "92233720368547758"); // n*100+99 leaves 64 bits
    child(section, "flextext", "40");
    child(section, "albumcover", "41");
    child(section, "time", "42");
    child(section, "camera", "43");
    TkavroPageComponent *link = child(section, "page", {}, {}, "2");
    TkavroPageComponent *linkSection = child(link, "section");
    child(linkSection, "switch", "60");
    TkavroPageComponent *sub = child(linkSection, "page", {}, {}, "3");
    child(child(sub, "section"), "switch", "70");

    // Depth 2 reaches page 2's row 60 but not page 3's row 70. Order matters: the dimmer's
    // visibility condition 50 is asked before its own status 11; tempcontrol asks 16 with tag 0
    // and ct 17 with tag 1; rgb asks RSt, Gst and Bst with tags 0 to 2, and the second rgb asks
    // only Gst 31 with tag 1.
    page->refreshValuesDept(2);
    const std::vector<std::string> asked = ctl.asked();
    const std::vector<std::string> want = {"10/0",
                                           "50/55552",
                                           "11/0",
                                           "12/0",
                                           "rtc3/0",
                                           "16/0",
                                           "17/1",
                                           "18/0",
                                           "20/0",
                                           "21/1",
                                           "22/2",
                                           "31/1",
                                           "cid3000000000099/0",
                                           "cid99/0",
                                           "40/0",
                                           "41/0",
                                           "42/0",
                                           "60/0"};
    EXPECT_EQ(asked, want);
    // Every request names a row as its sender, never the page that started the refresh.
    for (const auto &a : ctl.asks)
        EXPECT_NE(a.sender, page.get());

    // Depth 1 reaches the rows of this page only.
    ctl.asks.clear();
    page->refreshValues();
    // Only "60/0", the row on the linked page, drops out at depth 1.
    EXPECT_EQ(ctl.asks.size(), want.size() - 1);
}

TEST_F(PageComponentTest, WeatherAndEnergyAskAtMostEvery1801Seconds)
{
    // A weatherinfo row, a SEM overview with id 0, and a SEM element with a large id, all under
    // one section.
    auto section = makeRoot("section");
    TkavroPageComponent *weather = child(section.get(), "weatherinfo", "77");
    TkavroPageComponent *overview = child(section.get(), "semelement", "0");
    TkavroPageComponent *element = child(section.get(), "semelement", "12345678901");
    (void)element;

    // The first refresh asks all three: weather and the overview through getValueForGroup, and the
    // element through getSEMjson with its id. The time of the ask, 45000.0, is kept in
    // currentFValue.
    section->refreshValuesDept(1);
    EXPECT_EQ(ctl.asked(), (std::vector<std::string>{"77/0", "cid844424930131972/0"}));
    EXPECT_EQ(ctl.semAsks, (std::vector<qint64>{12345678901}));
    EXPECT_DOUBLE_EQ(weather->currentFValue(), 45000.0);
    EXPECT_DOUBLE_EQ(overview->currentFValue(), 45000.0);

    ctl.asks.clear();
    ctl.semAsks.clear();
    // Exactly 1800 seconds later nothing asks; at 1801.5 seconds after the first ask, all three
    // ask again.
    s_fakeNow += 1800.0 / 86400.0;
    section->refreshValuesDept(1);
    EXPECT_TRUE(ctl.asks.empty());
    EXPECT_TRUE(ctl.semAsks.empty());

    s_fakeNow = 45000.0 + 1801.5 / 86400.0;
    section->refreshValuesDept(1);
    EXPECT_EQ(ctl.asked(), (std::vector<std::string>{"77/0", "cid844424930131972/0"}));
    EXPECT_EQ(ctl.semAsks.size(), 1u);
}

TEST_F(PageComponentTest, WithoutControllerNothingIsAsked)
{
    // With no controller, refresh asks nothing and the condition stays false; a delivered value
    // still updates it, and the untouched I1 slot is still keyed under account 0.
    IkavroController::setInstance(nullptr);
    std::unique_ptr<TkavroPageComponent> n(make(nullptr, "switch", "5", "vis=2,viscid=9"));
    n->refreshValues();
    EXPECT_FALSE(n->isVisible());
    n->setValue(QStringLiteral("1"), TkavroPageComponent::kVisibleTag);
    EXPECT_TRUE(n->isVisible());
    EXPECT_EQ(cache("0.5.I1"), QStringLiteral("0"));
}

// ---------------------------------------------------------------------------
// Tree: search, rows, grouping, ownership

TEST_F(PageComponentTest, FindPageGivesThePathFromTheBase)
{
    // Base page -1 holds pages 1 and 2 in a section; page 3 sits inside page 2's section beside a
    // switch row.
    auto base = makeRoot("page", "-1");
    base->setName(QStringLiteral("base"));
    TkavroPageComponent *top = child(base.get(), "section");
    TkavroPageComponent *p1 = child(top, "page", {}, {}, "1");
    p1->setName(QStringLiteral("Living"));
    TkavroPageComponent *p2 = child(top, "page", {}, {}, "2");
    p2->setName(QStringLiteral("Upstairs"));
    child(p1, "section");
    TkavroPageComponent *s2 = child(p2, "section");
    child(s2, "switch", "1");
    TkavroPageComponent *p3 = child(s2, "page", {}, {}, "3");
    p3->setName(QStringLiteral("Bath"));

    using Path = QList<TkavroPageComponent *>;
    // The path holds pages only, from the base down, with sections left out. A limit of 1 cannot
    // reach page 3 but a limit of 2 can; an unknown id or a search starting at a section gives an
    // empty path.
    EXPECT_EQ(base->findPage(3, 0, 20), (Path{base.get(), p2, p3}));
    EXPECT_EQ(base->findPage(1, 0, 20), (Path{base.get(), p1}));
    EXPECT_EQ(base->findPage(-1, 0, 20), (Path{base.get()}));
    EXPECT_TRUE(base->findPage(9, 0, 20).isEmpty());
    EXPECT_TRUE(base->findPage(3, 0, 1).isEmpty());
    EXPECT_EQ(base->findPage(3, 0, 2), (Path{base.get(), p2, p3}));
    EXPECT_TRUE(top->findPage(1, 0, 20).isEmpty()); // only pages answer
    EXPECT_EQ(p3->findPage(3, 0, 0), (Path{p3}));   // a page without children
    // Name search matches case exactly: "Bath" is found and "bath" is not.
    EXPECT_EQ(base->findPageByName(QStringLiteral("Bath"), 0, 15), (Path{base.get(), p2, p3}));
    EXPECT_TRUE(base->findPageByName(QStringLiteral("bath"), 0, 15).isEmpty());
}

TEST_F(PageComponentTest, PageOptions)
{
    // PIN and image come only from a "page" node: "IM241" gives image number 241, IconID gives 7,
    // and IInv=1 sets invert; the same text on a subpage gives neither, and "IMx" is not a valid
    // image.
    std::unique_ptr<TkavroPageComponent> page(
        make(nullptr, "page", {}, "PIN=1234,Image=IM241,IconID=7,IInv=1", "4"));
    EXPECT_EQ(page->getPIN(), QStringLiteral("1234"));
    const TkavroPageImageRef img = page->getPageImage();
    EXPECT_TRUE(img.valid);
    EXPECT_EQ(img.number, 241);
    EXPECT_EQ(img.iconId, 7);
    EXPECT_TRUE(img.invert);

    std::unique_ptr<TkavroPageComponent> row(make(nullptr, "subpage", {}, "PIN=1234,Image=IM241"));
    EXPECT_EQ(row->getPIN(), QString());
    EXPECT_FALSE(row->getPageImage().valid);
    std::unique_ptr<TkavroPageComponent> plain(make(nullptr, "page", {}, "Image=IMx"));
    EXPECT_FALSE(plain->getPageImage().valid);
    EXPECT_EQ(plain->getPIN(), QString());
}

struct ColourCase
{
    const char *name;
    const char *type;
    const char *extra;
    bool bgSet;
    kavro::TAlphaColor bg;
    bool fgSet;
    kavro::TAlphaColor fg;
    bool spSet;
    kavro::TAlphaColor sp;
    bool barSet;
    kavro::TAlphaColor bar;
    int imageId;
    int displayType;
    int iconColor;
};

std::vector<ColourCase> colourCases()
{
    // Channels wrap modulo 256, so in Modulo256 266 becomes 10 (0x0A), -1 becomes 255 and 300
    // becomes 44 (0x2C); channels left out take each colour's default as seen in the expected
    // constants. A non-number channel is ignored while the others still apply. indicolor white
    // gives 1 and black gives 2. Keys must match case exactly, and rows get no colours at all.
    return {
        {"None", "page", "", false, 0, false, 0xFF000000, false, 0, false, 0, -1, 0, 0},
        {"BackgroundDefaultsFill", "page", "bgColorR=10,bgColorG=20", true, 0xFF0A14FF, false,
         0xFF000000, false, 0, false, 0, -1, 0, 0},
        {"Modulo256", "page", "bgColorR=266,bgColorA=-1,spColorB=300", true, 0xFF0AFFFF, false,
         0xFF000000, true, 0x00FFFF2C, false, 0, -1, 0, 0},
        {"BadChannelKeepsDefault", "page", "fgColorR=red,fgColorA=128", false, 0, true, 0x80000000,
         false, 0, false, 0, -1, 0, 0},
        {"BarColours", "page", "bgBarColorG=200", false, 0, false, 0xFF000000, false, 0, true,
         0xFF00C896, -1, 0, 0},
        {"ImageAndIndicator", "page", "bgImageID=12,bgImageDisplayType=2,indicolor=white", false, 0,
         false, 0xFF000000, false, 0, false, 0, 12, 2, 1},
        {"IndicatorBlackBadImage", "page", "bgImageID=x,indicolor=black", false, 0, false,
         0xFF000000, false, 0, false, 0, -1, 0, 2},
        {"KeysAreExact", "page", "bgcolorR=10,INDICOLOR=white", false, 0, false, 0xFF000000, false,
         0, false, 0, -1, 0, 0},
        {"RowsHaveNoColours", "switch", "bgColorR=10,bgImageID=3", false, 0, false, 0xFF000000,
         false, 0, false, 0, -1, 0, 0},
    };
}

class PageComponentColours : public PageComponentTest,
                             public testing::WithParamInterface<ColourCase>
{
};

TEST_P(PageComponentColours, FillColors)
{
    const ColourCase &c = GetParam();
    std::unique_ptr<TkavroPageComponent> n(make(nullptr, c.type, {}, c.extra));
    EXPECT_EQ(n->bgColorSet, c.bgSet);
    if (c.bgSet) {
        EXPECT_EQ(n->bgColor, c.bg);
    }
    EXPECT_EQ(n->fgColorSet, c.fgSet);
    // fgColor is compared even when unset, because every case expects the same unset value
    // 0xFF000000.
    EXPECT_EQ(n->fgColor, c.fg);
    EXPECT_EQ(n->spColorSet, c.spSet);
    if (c.spSet) {
        EXPECT_EQ(n->spColor, c.sp);
    }
    EXPECT_EQ(n->bgBarColorSet, c.barSet);
    if (c.barSet) {
        EXPECT_EQ(n->bgBarColor, c.bar);
    }
    // No case sets a foreground bar colour, so that flag must stay false throughout.
    EXPECT_FALSE(n->fgBarColorSet);
    EXPECT_EQ(n->bgImageID, c.imageId);
    EXPECT_EQ(n->bgImageDisplayType, c.displayType);
    EXPECT_EQ(n->pageIconColor, c.iconColor);
}

INSTANTIATE_TEST_SUITE_P(Pages, PageComponentColours, testing::ValuesIn(colourCases()),
                         [](const testing::TestParamInfo<ColourCase> &info) {
                             return std::string(info.param.name);
                         });

TEST_F(PageComponentTest, CameraAspect)
{
    // camFv is height over width, so 480x360 gives 0.75 and 100x50 gives 0.5; a zero side, a
    // missing 'x' or text that is not a number gives 0. The size and MoboT24 keys match in any
    // case, and MoboT24 with any value, even "0", sets camIv to 90.
    const struct
    {
        const char *extra;
        double aspect;
        int extraHeight;
    } cases[] = {
        {"size=480x360", 0.75, 0},
        {"size=0x360", 0, 0},
        {"size=480", 0, 0},
        {"size=-5x100", 0.7, 0},
        {"size=640x0", 0, 0},
        {"size=a x b", 0, 0},
        {"SIZE=100x50,MoboT24=1", 0.5, 90},
        {"mobot24=0", 0, 90},
        {"", 0, 0},
    };
    for (const auto &c : cases) {
        std::unique_ptr<TkavroPageComponent> n(make(nullptr, "camera", "1", c.extra));
        EXPECT_DOUBLE_EQ(n->camFv, c.aspect) << c.extra;
        EXPECT_EQ(n->camIv, c.extraHeight) << c.extra;
    }
}

TEST_F(PageComponentTest, SpacerAndLinkRows)
{
    // A spacer key of any case and any value, even "SPACER=0", marks a time row as a spacer, but
    // never a text row. Page and subpage rows are links; a sendvalue row is a link only with
    // gotoAccount spelled in exact case and gotoacpl=1 in raw.
    const struct
    {
        const char *type;
        const char *extra;
        const char *raw;
        bool spacer;
        bool link;
    } cases[] = {
        {"time", "spacer=1,halfheight=1", "", true, false},
        {"time", "SPACER=0", "", true, false},
        {"time", "", "", false, false},
        {"text", "spacer=1", "", false, false},
        {"page", "", "", false, true},
        {"subpage", "", "", false, true},
        {"sendvalue", "gotoAccount=2", "gotoacpl=1", false, true},
        {"sendvalue", "gotoAccount=2", "gotoacpl=0", false, false},
        {"sendvalue", "gotoaccount=2", "gotoacpl=1", false, false},
        {"switch", "", "", false, false},
    };
    for (const auto &c : cases) {
        std::unique_ptr<TkavroPageComponent> n(make(nullptr, c.type, {}, c.extra, {}, c.raw));
        EXPECT_EQ(n->isSpacer(), c.spacer) << c.type << " " << c.extra;
        EXPECT_EQ(n->isPageLinkType(), c.link) << c.type << " " << c.extra << " " << c.raw;
    }
}

// Grouping flags per row: T top, B bottom, S shadow margin, "-" none.
std::string groupingFlags(const TkavroPageComponent &section)
{
    std::string out;
    for (const TkavroPageComponent *c : section.childeren()) {
        if (!out.empty())
            out += ' ';
        std::string f;
        if (c->topOfGroup())
            f += 'T';
        if (c->bottomOfGroup())
            f += 'B';
        if (c->BottomShadowMargin())
            f += 'S';
        out += f.empty() ? "-" : f;
    }
    return out;
}

TEST_F(PageComponentTest, GroupingAndRowCounting)
{
    // Worked flags: plain rows form one card, "T - BS". A camera takes its own card, and its gaps
    // give 5 cells for 3 rows. Consecutive link rows share a card, with the first link lacking S.
    // A header or spacer row splits groups. A row with vis=0 gets "-" without splitting, and an
    // unknown type is no row, giving 1 cell.
    const struct
    {
        const char *name;
        std::vector<std::pair<const char *, const char *>> rows; // type, extra
        const char *flags;
        int cells;
    } cases[] = {
        {"PlainRows", {{"switch", ""}, {"dimmer", ""}, {"tempc", ""}}, "T - BS", 3},
        {"CameraOwnCard", {{"switch", ""}, {"camera", ""}, {"switch", ""}}, "TBS TBS TBS", 5},
        {"LinkRowsShareOneCard",
         {{"switch", ""}, {"subpage", ""}, {"page", ""}, {"switch", ""}},
         "TBS TB TBS TBS",
         6},
        {"HeaderSplitsGroups",
         {{"switch", ""}, {"groupheader", ""}, {"switch", ""}, {"switch", ""}},
         "TBS - T BS",
         4},
        {"SpacerSplitsGroups",
         {{"switch", ""}, {"time", "spacer=1"}, {"switch", ""}},
         "TBS - TBS",
         3},
        {"InvisibleRowsSkipped",
         {{"switch", ""}, {"camera", "vis=0"}, {"switch", ""}},
         "T - BS",
         3},
        {"UnknownTypeIsNoRow", {{"switch", ""}, {"future", ""}}, "T BS", 1},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        auto section = makeRoot("section");
        for (const auto &[type, extra] : c.rows)
            child(section.get(), type, {}, extra);
        // Set beforehand so the test can show that grouping clears it.
        section->childeren().front()->inPhotoPage = true;
        section->setGrouping(1);
        EXPECT_EQ(groupingFlags(*section), c.flags);
        EXPECT_FALSE(section->childeren().front()->inPhotoPage);
        EXPECT_EQ(section->getNumberOfCells(), c.cells);

        // Any other design clears the flags, and rows count one each again.
        section->setGrouping(0);
        std::string none;
        // Builds one "-" per row, e.g. "- - -" for three rows.
        for (size_t i = 0; i < c.rows.size(); ++i)
            none += i ? " -" : "-";
        EXPECT_EQ(groupingFlags(*section), none);
    }
}

// Grouping a page groups the rows of its section.
TEST_F(PageComponentTest, GroupingAPageGroupsItsSectionRows)
{
    // Grouping is called on the page, yet the flags land on its section's rows.
    auto page = makeRoot("page", "1");
    TkavroPageComponent *section = child(page.get(), "section");
    child(section, "switch");
    child(section, "dimmer");
    child(section, "tempc");
    page->setGrouping(1);
    EXPECT_EQ(groupingFlags(*section), "T - BS");
    page->setGrouping(0);
    EXPECT_EQ(groupingFlags(*section), "- - -");
}

TEST_F(PageComponentTest, CellsSectionsAndReplace)
{
    auto page = makeRoot("page", "1");
    // The "text" child is not counted as a section, so getSection(1) returns s1 even though it is
    // the page's third child.
    TkavroPageComponent *s0 = child(page.get(), "section");
    child(page.get(), "text");
    TkavroPageComponent *s1 = child(page.get(), "section");
    EXPECT_EQ(page->getNumberOfSections(), 2);
    EXPECT_EQ(page->getSection(0), s0);
    EXPECT_EQ(page->getSection(1), s1);
    EXPECT_EQ(page->getSection(2), nullptr);

    TkavroPageComponent *a = child(s0, "switch");
    child(s0, "future");
    TkavroPageComponent *b = child(s0, "camera");
    TkavroPageComponent *c = child(s0, "switch");
    s0->setGrouping(1); // the camera makes gaps, which getCell does not count
    EXPECT_EQ(s0->getNumberOfCells(), 5);
    // getCell skips both the "future" row and the camera's gaps, so cells 0 to 2 are a, b and c,
    // and cell 3 is empty.
    EXPECT_EQ(s0->getCell(0), a);
    EXPECT_EQ(s0->getCell(1), b);
    EXPECT_EQ(s0->getCell(2), c);
    EXPECT_EQ(s0->getCell(3), nullptr);

    auto *inserted = new TkavroPageComponent;
    inserted->setCType(QStringLiteral("text"));
    // Replacing cell 1 puts the new node at child index 2, just before b, and b stays at index 3,
    // so b is kept rather than removed; the node also takes s0 as its parent. An index past the
    // cells, or an ancestor such as the page, is refused.
    EXPECT_TRUE(s0->replaceCell(1, inserted));
    EXPECT_EQ(inserted->parent(), s0);
    EXPECT_EQ(s0->childeren()[2], inserted);
    EXPECT_EQ(s0->childeren()[3], b);
    EXPECT_FALSE(s0->replaceCell(9, new TkavroPageComponent(s0)));
    EXPECT_FALSE(s0->replaceCell(0, page.get()));
}

TEST_F(PageComponentTest, SharedNodesHaveOneOwnerAndCyclesAreRefused)
{
    int destroyed = 0;
    {
        // shared is attached under both s1 and s2, but its parent stays s1, the first one it was
        // attached to.
        auto base = makeRoot("page", "-1");
        TkavroPageComponent *s = child(base.get(), "section");
        TkavroPageComponent *p1 = child(s, "page", {}, {}, "1");
        TkavroPageComponent *s1 = child(p1, "section");
        TkavroPageComponent *p2 = child(s, "page", {}, {}, "2");
        TkavroPageComponent *s2 = child(p2, "section");
        TkavroPageComponent *shared = child(s1, "page", {}, {}, "3");
        EXPECT_TRUE(s2->addChildComponent(shared));
        EXPECT_EQ(shared->parent(), s1);
        for (TkavroPageComponent *n : {base.get(), s, p1, s1, p2, s2, shared})
            QObject::connect(n, &QObject::destroyed, [&destroyed] { ++destroyed; });

        // Refused: the base (an ancestor of s), p2 (which would sit below its own descendant
        // shared), s itself, and null.
        EXPECT_FALSE(s->addChildComponent(base.get()));
        EXPECT_FALSE(shared->addChildComponent(p2));
        EXPECT_FALSE(s->addChildComponent(s));
        EXPECT_FALSE(s->addChildComponent(nullptr));
        EXPECT_TRUE(s1->addChildComponent(shared)); // twice under one parent is no cycle
        EXPECT_EQ(base->findPage(3, 0, 20).size(), 3);
    }
    // All seven nodes are destroyed once each when base goes, even shared, which has two parents.
    EXPECT_EQ(destroyed, 7);
}

} // namespace
