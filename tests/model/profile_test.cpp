/*
 * Runs gtest cases that feed profile XML to kavro::parseProfileXml and check the component tree,
 * frame tree, alerts, images and flags that come back. Trees are compared as canonical text built
 * by dump, so one string equality covers every stored field and the tree's shape. The save case
 * writes a parsed profile for one account, reads it back through loadLayoutFiles, then swaps,
 * damages and removes those files. Each case starts with the TkavroStatusCache singleton cleared
 * in SetUp, so cached status cannot carry from one case to the next.
 */
#include "component_files.h"
#include "page_component.h"
#include "profile_parser.h"
#include "profile_store.h"
#include "status_cache.h"
#include "typed_stream.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QHash>
#include <QTemporaryDir>

#include <string>

namespace {

// Canonical text of a tree: every stored field of every node, in order; a
// node met again is shown as a reference to its first place.
void dumpNode(const TkavroPageComponent &n, int depth,
              QHash<const TkavroPageComponent *, int> &seen, std::string &out)
{
    // Indentation is two spaces per depth level. It is written before the repeat check, so a
    // back-reference still appears at the depth where the node was met again.
    out += std::string(size_t(depth) * 2, ' ');
    // A node already printed is written as @k, where k is its first-visit index, and its children
    // are not visited again. This also keeps a cycle from recursing forever.
    if (seen.contains(&n)) {
        out += "@" + std::to_string(seen.value(&n)) + "\n";
        return;
    }
    // k is the preorder index, because seen grows by exactly one for each new node. The root is 0
    // and its first child is 1.
    const int k = int(seen.size());
    seen.insert(&n, k);
    // Fields are joined in the order Name, cType, statusgroup, sendgroup, value, extra, extraraw,
    // iex. For example, the root line "base|page|||-1|||0" reads as Name base, type page, empty
    // groups, value -1, empty extras and iex 0.
    const QStringList fields = {n.Name(),  n.cType(), n.statusgroup(), n.sendgroup(),
                                n.value(), n.extra(), n.extraraw(),    QString::number(n.iex)};
    out += fields.join(QLatin1Char('|')).toStdString() + "\n";
    for (const TkavroPageComponent *c : n.childeren())
        dumpNode(*c, depth + 1, seen, out);
}

// A fresh seen map per call restarts the indices at 0, so dumps of two separately built trees can
// be compared as equal strings.
std::string dump(const TkavroPageComponent &root)
{
    QHash<const TkavroPageComponent *, int> seen;
    std::string out;
    dumpNode(root, 0, seen, out);
    return out;
}

// Builds one component element. desc is read as UTF-8 and the other texts as Latin-1.
QString component(int page, int order, const char *type, const char *desc = "",
                  const char *status = "", const char *send = "", const char *value = "",
                  const char *extra = "", const char *raw = "", int iex = 0)
{
    // Each arg call fills the lowest remaining placeholders. page and order become %1 and %2, and
    // the seven-text call maps type, send, desc, status, value, extra, raw to %3 through %9 in
    // that order. Note that send lands in sendgroup even though status comes earlier in the
    // parameter list. iex becomes %10.
    return QStringLiteral("<component><page>%1</page><order>%2</order><type>%3</type>"
                          "<sendgroup>%4</sendgroup><desc>%5</desc><statusgroup>%6</statusgroup>"
                          "<value>%7</value><extra>%8</extra><rawextra>%9</rawextra>"
                          "<iex>%10</iex></component>\n")
        .arg(page)
        .arg(order)
        .arg(QLatin1String(type), QLatin1String(send), QString::fromUtf8(desc),
             QLatin1String(status), QLatin1String(value), QLatin1String(extra), QLatin1String(raw))
        .arg(iex);
}

// A profile as a device sends it: frames, alerts, options, three pages
// (one of them a photo page), rows of several kinds, colours, visibility
// rules, a sub-page link and two custom images.
QString fixture()
{
    // The &amp; entity in the second alert must come back as a plain ampersand. The empty semsetup
    // and disablescenes elements matter only by being present.
    QString x = QStringLiteral(
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<components>\n"
        "<layout><frame><type>h</type><baseframeid>7</baseframeid><pt>r</pt><id>1</id>"
        "<frames>"
        "<frame><type>p</type><pt>x</pt><pv>320</pv><pm>600</pm><id>2</id><target>3</target>"
        "<page>1</page><align>ml</align></frame>"
        "<frame><type>p</type><pt>r</pt><id>3</id><page>2</page></frame>"
        "</frames></frame></layout>\n"
        "<alerts>"
        "<alert><alertservice>12</alertservice><alertname>Door</alertname>"
        "<alertmessage>Front door open</alertmessage><alertsound>bell</alertsound>"
        "<alertconnect>cam=1</alertconnect><alertgotopage>2</alertgotopage>"
        "<alertmaxevery>30</alertmaxevery></alert>"
        "<alert><alertservice>13</alertservice><alertname>Smoke &amp; fire</alertname></alert>"
        "</alerts>\n"
        "<md5>0123abcd</md5><startpage>1</startpage><returnpage>2</returnpage>"
        "<returnpagetime>90</returnpagetime><design_pref>1004</design_pref>"
        "<allow_fullcolor_icons>1</allow_fullcolor_icons><force_design>0</force_design>"
        "<semsetup/><disablescenes/><beta>0</beta>\n");
    // Page 1 is the start page. Its extra carries the colour channels, and its raw text carries
    // the icon.
    x += component(1, 1, "page", "Home", "", "", "",
                   "bgColorR=10,bgColorG=20,bgColorB=30,Image=IM241", "IconID=5");
    // encid here exceeds 32 bits; the test reads it back unchanged.
    x += component(1, 2, "switch", "Light", "1/1/1", "1/1/2", "", "en=2,encid=4294967301", "");
    x += component(1, 3, "dimmer", "Dimmer", "1/2/1", "1/2/2", "", "vis=3,viscid=77", "");
    // This subpage row on page 1 names page 2 as its value. The dump expects it to take page 2's
    // name and extra, with its own raw text "r1" placed before page 2's raw text.
    x += component(1, 4, "subpage", "link", "", "", "2", "", "r1");
    x += component(2, 1, "page", "Living", "", "", "", "fgColorR=200,fgColorA=128", "IconID=9");
    x += component(2, 2, "roomtemp", "Room", "2/1/1", "2/1/2", "21", "", "");
    x += component(2, 3, "value", "Power", "cid844424930131972", "", "", "unit=W", "");
    // The trailing 1 sets iex on page 3. The row after it therefore keeps its own name and extra
    // instead of taking those of page 1.
    x += component(3, 1, "page", "Plan", "", "", "", "bgImageID=4", "", 1);
    x += component(3, 2, "subpage", "kept", "", "", "1", "own", "", 0);
    // The second image's local name contains a path step and no URL, so both of its fields are
    // expected to read back empty.
    x += QStringLiteral(
        "<limages><limage><limageID>4</limageID><limageVersion>2</limageVersion>"
        "<limageProfile>1</limageProfile><limageType>0</limageType>"
        "<limageAnimated>1</limageAnimated><limageFullcolor>0</limageFullcolor>"
        "<limageLocalName>plan.png</limageLocalName>"
        "<limageURL>68747470733a2f2f6578616d706c652e6f72672f612e706e67</limageURL></limage>"
        "<limage><limageID>5</limageID><limageLocalName>../x</limageLocalName></limage>"
        "</limages>\n</components>\n");
    return x;
}

class ProfileParser : public ::testing::Test
{
protected:
    // The cache is a process-wide singleton, so it is cleared before every case.
    void SetUp() override { TkavroStatusCache::instance().clear(); }
};

TEST_F(ProfileParser, ReadsTreeFramesAlertsImagesAndFlags)
{
    QString error;
    // The QString overload is used here; other cases pass a QByteArray. On failure the error
    // out-parameter is expected to be filled.
    const auto p = kavro::parseProfileXml(fixture(), &error);
    ASSERT_NE(p, nullptr) << error.toStdString();
    // Later cases show storable() is false without a start page and also without a frame, so this
    // fixture must supply both.
    ASSERT_TRUE(p->storable());
    EXPECT_EQ(p->pageCount, 3);

    // The start page is listed first, then the other pages in order.
    EXPECT_EQ(dump(*p->root),
              "base|page|||-1|||0\n"
              "  |section||||||0\n"
              "    Home|page|||1|bgColorR=10,bgColorG=20,bgColorB=30,Image=IM241|IconID=5|0\n"
              "      |section||||||0\n"
              "        Light|switch|1/1/1|1/1/2||en=2,encid=4294967301||0\n"
              "        Dimmer|dimmer|1/2/1|1/2/2||vis=3,viscid=77||0\n"
              "        Living|subpage|||2|fgColorR=200,fgColorA=128|r1,IconID=9|0\n"
              "    Living|page|||2|fgColorR=200,fgColorA=128|IconID=9|0\n"
              "      |section||||||0\n"
              "        Room|roomtemp|2/1/1|2/1/2|21|||0\n"
              "        Power|value|cid844424930131972|||unit=W||0\n"
              "    Plan|page|||3|bgImageID=4||1\n"
              "      |section||||||0\n"
              "        kept|subpage|||1|own||0\n");
    // The root has a single section child, and that section holds the pages, with the start page
    // first.
    const TkavroPageComponent *section = p->root->childeren().at(0);
    ASSERT_EQ(section->childeren().size(), 3u);
    EXPECT_EQ(p->startPage(), section->childeren().at(0));
    EXPECT_TRUE(p->startPage()->linked);
    EXPECT_EQ(section->childeren().at(1)->Name(), QStringLiteral("Living"));
    const TkavroPageComponent *plan = section->childeren().at(2);
    EXPECT_EQ(plan->iex, 1);
    // Rows of a photo page are no links: the row keeps its own texts.
    EXPECT_EQ(plan->childeren().at(0)->childeren().at(0)->Name(), QStringLiteral("kept"));
    // Only one resolved link is logged, "name [target]". The photo page's row is not resolved, so
    // it adds nothing.
    EXPECT_EQ(p->subpageLog, QStringList{QStringLiteral("subpage: link [2]")});

    // Colours and rules derived from the extra texts.
    const TkavroPageComponent *home = p->startPage();
    EXPECT_TRUE(home->bgColorSet);
    // makeColor takes alpha first. bgColorA is absent, so alpha is 255, followed by R=10, G=20,
    // B=30.
    EXPECT_EQ(home->bgColor, kavro::makeColor(255, 10, 20, 30));
    const TkavroPageComponent *living = section->childeren().at(1);
    // fgColorA supplies alpha 128 and R is 200. The green and blue channels are not given and read
    // as 0 here.
    EXPECT_EQ(living->fgColor, kavro::makeColor(128, 200, 0, 0));
    const TkavroPageComponent *light = home->childeren().at(0)->childeren().at(0);
    EXPECT_EQ(light->en, 2);
    EXPECT_EQ(light->encid, 4294967301ull); // beyond 32 bits
    EXPECT_EQ(plan->bgImageID, 4);

    ASSERT_NE(p->startFrame, nullptr);
    const TkavroFrameData &f = *p->startFrame;
    EXPECT_EQ(f.frameType, QStringLiteral("h"));
    EXPECT_EQ(f.baseframeid, 7);
    EXPECT_EQ(f.frameId, 1);
    // A frame without a page element keeps -1.
    EXPECT_EQ(f.framePage, -1); // absent: the frame's default
    ASSERT_EQ(f.childeren.size(), 2u);
    EXPECT_EQ(f.childeren[0].framePt, QStringLiteral("x"));
    EXPECT_EQ(f.childeren[0].framePv, 320);
    EXPECT_EQ(f.childeren[0].framePm, 600);
    EXPECT_EQ(f.childeren[0].frameTarget, 3);
    EXPECT_EQ(f.childeren[0].frameAlign, QStringLiteral("ml"));
    EXPECT_EQ(f.childeren[1].framePage, 2);
    // The second child frame has no align element, so it gets the default "d".
    EXPECT_EQ(f.childeren[1].frameAlign, QStringLiteral("d"));

    ASSERT_EQ(p->alerts.alerts.size(), 2u);
    const TkavroAlert &a = p->alerts.alerts[0];
    EXPECT_EQ(a.ServiceID, 12);
    EXPECT_EQ(a.Name, QStringLiteral("Door"));
    EXPECT_EQ(a.Message, QStringLiteral("Front door open"));
    EXPECT_EQ(a.Sound, QStringLiteral("bell"));
    EXPECT_EQ(a.Action, QStringLiteral("cam=1"));
    EXPECT_EQ(a.gotoPage, 2);
    EXPECT_EQ(a.maxEvery, 30);
    EXPECT_EQ(p->alerts.alerts[1].Name, QStringLiteral("Smoke & fire"));
    // An alert without alertgotopage gets -1.
    EXPECT_EQ(p->alerts.alerts[1].gotoPage, -1);

    ASSERT_EQ(p->images.size(), 2);
    const TImageInfo &i = p->images[0];
    EXPECT_EQ(i.identifier, 4);
    EXPECT_EQ(i.version, 2);
    EXPECT_EQ(i.profile, 1);
    EXPECT_TRUE(i.animated);
    EXPECT_FALSE(i.fullcolor);
    EXPECT_EQ(i.localName, QStringLiteral("plan.png"));
    // limageURL holds hex text, and the loader is expected to decode it to this address.
    EXPECT_EQ(i.LoadURL, QStringLiteral("https://example.org/a.png"));
    EXPECT_EQ(p->images[1].localName, QString()); // not a plain name
    EXPECT_EQ(p->images[1].LoadURL, QString());

    const TkavroProfileFlags &fl = p->flags;
    EXPECT_EQ(fl.MD5, QStringLiteral("0123abcd"));
    EXPECT_EQ(fl.startpage, 1);
    EXPECT_EQ(fl.returnToPage, 2);
    EXPECT_EQ(fl.returnToPageTime, 90);
    EXPECT_EQ(fl.preferedDesign, 1004);
    EXPECT_EQ(fl.allowFullColorIcons, 1);
    EXPECT_EQ(fl.forceDesign, 0);
    // The empty semsetup element sets its flag and the empty disablescenes element clears scenes.
    // The scheduler flag has no element, so it stays true.
    EXPECT_TRUE(fl.deviceHasSEMSetup);
    EXPECT_FALSE(fl.mainConfigScenesEnabled);
    EXPECT_TRUE(fl.mainConfigSchedulerEnabled);
    EXPECT_TRUE(fl.beta); // presence alone counts
}

TEST_F(ProfileParser, SavedProfileReloadsTheSame)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // The QByteArray overload is used, here without an error out-parameter.
    const auto p = kavro::parseProfileXml(fixture().toUtf8());
    ASSERT_NE(p, nullptr);
    QString error;
    // The account number (3) selects which file names the profile is saved under.
    ASSERT_TRUE(kavro::saveProfileFiles(*p, 3, dir.path(), &error)) << error.toStdString();

    const TkavroCachedLayout l = kavro::loadLayoutFiles(3, dir.path());
    ASSERT_TRUE(l.ok()) << l.error.toStdString();
    ASSERT_NE(l.basePage, nullptr);
    // The reloaded tree must match the parsed tree exactly, including subpage rows that already
    // carry their target page's texts.
    EXPECT_EQ(dump(*l.basePage), dump(*p->root));
    EXPECT_EQ(*l.startFrame, *p->startFrame);
    ASSERT_NE(l.alerts, nullptr);
    EXPECT_EQ(*l.alerts, p->alerts);

    // Another account has no files: empty objects, no error.
    const TkavroCachedLayout none = kavro::loadLayoutFiles(4, dir.path());
    EXPECT_TRUE(none.ok());
    ASSERT_NE(none.basePage, nullptr);
    EXPECT_TRUE(none.basePage->childeren().empty());
    EXPECT_EQ(*none.startFrame, TkavroFrameData());
    EXPECT_TRUE(none.alerts->alerts.empty());

    // Swapping moves all three files; the account without files gets none.
    kavro::switchProfileAccountFiles(nullptr, 3, 4, dir.path());
    EXPECT_EQ(dump(*kavro::loadLayoutFiles(4, dir.path()).basePage), dump(*p->root));
    EXPECT_TRUE(kavro::loadLayoutFiles(3, dir.path()).basePage->childeren().empty());

    // A damaged component file: no tree and no alerts, a default frame.
    QFile f(kavro::accountFilePath(kavro::componentFileName(4), dir.path()));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write("not a stream");
    f.close();
    const TkavroCachedLayout bad = kavro::loadLayoutFiles(4, dir.path());
    // A damaged component file gives null tree and alert pointers, while startFrame is still
    // allocated with defaults.
    EXPECT_FALSE(bad.ok());
    EXPECT_EQ(bad.basePage, nullptr);
    EXPECT_EQ(bad.alerts, nullptr);
    ASSERT_NE(bad.startFrame, nullptr);

    // Removing account 4's files also deletes its layout file.
    kavro::removeProfileAccountFiles(nullptr, 4, dir.path());
    EXPECT_FALSE(QFile::exists(kavro::accountFilePath(kavro::layoutFileName(4), dir.path())));
}

TEST_F(ProfileParser, MalformedXmlGivesErrorAndNothing)
{
    // The inputs are an empty document, an unclosed component, an unclosed root, mismatched tags,
    // and two root elements.
    const char *bad[] = {
        "",
        "<components><component><page>1</page></components>",
        "<components><md5>x</md5>",
        "<a></b>",
        "<components/><second/>",
    };
    for (const char *doc : bad) {
        QString error;
        EXPECT_EQ(kavro::parseProfileXml(QByteArray(doc), &error), nullptr) << doc;
        EXPECT_FALSE(error.isEmpty()) << doc;
    }
    // A broken end after a complete profile still loses the whole document.
    QString cut = fixture();
    // chop(20) removes the final newline, the closing components tag, the newline before it and
    // the last five characters of the closing limages tag. That leaves a half-written tag after
    // otherwise complete content.
    cut.chop(20);
    EXPECT_EQ(kavro::parseProfileXml(cut), nullptr);
}

TEST_F(ProfileParser, BadNumbersAndColoursReadAsDefaults)
{
    // Text where a number is expected reads as 0: pv, startpage, returnpagetime, force_design,
    // alertservice and iex. design_pref is the exception and falls back to -1. The padded id " 4 "
    // still reads as 4, and the non-hex URL "zz" reads as empty.
    const QString x =
        QStringLiteral("<components><layout><frame><pv>wide</pv><id> 4 </id></frame></layout>"
                       "<startpage>one</startpage><returnpagetime>soon</returnpagetime>"
                       "<design_pref>dark</design_pref><force_design>x</force_design>"
                       "<alerts><alert><alertservice>x1</alertservice></alert></alerts>") +
        component(1, 1, "page", "P", "", "", "", "bgColorR=red,bgColorG=20", "") +
        QStringLiteral("<component><page>1</page><order>2</order><type>switch</type>"
                       "<iex>photo</iex></component>"
                       "<limages><limage><limageID>7</limageID><limageURL>zz</limageURL>"
                       "</limage></limages></components>");
    const auto p = kavro::parseProfileXml(x);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->flags.startpage, 0);
    EXPECT_EQ(p->flags.returnToPageTime, 0);
    EXPECT_EQ(p->flags.preferedDesign, -1);
    EXPECT_EQ(p->flags.forceDesign, 0);
    EXPECT_EQ(p->startFrame->framePv, 0);
    EXPECT_EQ(p->startFrame->frameId, 4);
    EXPECT_EQ(p->alerts.alerts.at(0).ServiceID, 0);
    EXPECT_EQ(p->images.at(0).LoadURL, QString());
    // No start page: read, but neither stored nor laid out.
    EXPECT_FALSE(p->hasStartPage);
    // startpage did not parse, so there is no start page, and storable() is false even though a
    // frame exists.
    EXPECT_FALSE(p->storable());
    QTemporaryDir dir;
    // Saving is refused, and no component file is created.
    EXPECT_FALSE(kavro::saveProfileFiles(*p, 0, dir.path()));
    EXPECT_FALSE(QFile::exists(kavro::accountFilePath(kavro::componentFileName(0), dir.path())));

    // The path goes root, then the section, then page 1.
    const TkavroPageComponent *page = p->root->childeren().at(0)->childeren().at(0);
    // The red channel is no number and keeps its default; green is read.
    EXPECT_EQ(page->bgColor, kavro::makeColor(255, 255, 20, 255));
    EXPECT_EQ(page->childeren().at(0)->childeren().at(0)->iex, 0);
}

TEST_F(ProfileParser, PlaceholderPagesDroppedRowsAndLateCaptions)
{
    // The start page is 2, and the pages are announced as 2, 5, 3. The rows with order 0, an empty
    // type, or page 0 are all expected to be missing from the dump.
    const QString x = QStringLiteral("<components><startpage>2</startpage>") +
                      component(2, 1, "page", "Two") +
                      component(3, 2, "switch", "early row") + // page 3 not yet announced
                      component(5, 1, "page", "Five") + component(3, 1, "page", "Three") +
                      component(2, 0, "switch", "order zero") + component(2, 2, "") +
                      component(0, 1, "switch", "page zero") + QStringLiteral("</components>");
    const auto p = kavro::parseProfileXml(x);
    ASSERT_NE(p, nullptr);
    // pageCount equals the highest announced page number, 5. Pages 1 and 4 are never announced, so
    // they appear as empty page nodes with no value.
    EXPECT_EQ(p->pageCount, 5);
    EXPECT_TRUE(p->hasStartPage);
    EXPECT_FALSE(p->storable()); // no frame
    EXPECT_EQ(dump(*p->root), "base|page|||-1|||0\n"
                              "  |section||||||0\n"
                              "    Two|page|||2|||0\n"
                              "      |section||||||0\n"
                              "    |page||||||0\n"
                              "      |section||||||0\n"
                              "    Three|page|||3|||0\n"
                              "      |section||||||0\n"
                              "        early row|switch||||||0\n"
                              "    |page||||||0\n"
                              "      |section||||||0\n"
                              "    Five|page|||5|||0\n"
                              "      |section||||||0\n");
    // Without any layout frame, startFrame stays null, which is also why this profile is not
    // storable.
    EXPECT_EQ(p->startFrame, nullptr);
}

TEST_F(ProfileParser, FramesAfterAListJoinItWhateverTheNesting)
{
    // The second list belongs to frame 2; frame 4 after it joins that list
    // although it stands outside it. A frame before any list stays out.
    const QString x =
        QStringLiteral("<c><frame><id>1</id></frame><frame><id>9</id></frame>"
                       "<frames><frame><id>2</id></frame></frames><frames/>"
                       "<frame><id>3</id></frame><x><frame><id>4</id></frame></x></c>");
    const auto p = kavro::parseProfileXml(x);
    ASSERT_NE(p, nullptr);
    const TkavroFrameData &f = *p->startFrame;
    EXPECT_EQ(f.frameId, 1);
    EXPECT_TRUE(f.childeren.empty()); // the list went to frame 9, outside the tree

    // Frame 4 stands after the outer list has closed, yet it joins the innermost list that was
    // last opened.
    const auto q = kavro::parseProfileXml(QStringLiteral(
        "<c><frame><id>1</id><frames><frame><id>2</id><frames><frame><id>3</id></frame>"
        "</frames></frame></frames></frame><frame><id>4</id></frame></c>"));
    ASSERT_NE(q, nullptr);
    const TkavroFrameData &r = *q->startFrame;
    ASSERT_EQ(r.childeren.size(), 1u);
    EXPECT_EQ(r.childeren[0].frameId, 2);
    ASSERT_EQ(r.childeren[0].childeren.size(), 2u);
    EXPECT_EQ(r.childeren[0].childeren[0].frameId, 3);
    EXPECT_EQ(r.childeren[0].childeren[1].frameId, 4); // outside, yet in the last list
}

TEST_F(ProfileParser, DemoRowAndDesignPreference)
{
    auto p = kavro::parseProfileXml(fixture());
    ASSERT_NE(p, nullptr);
    // The demo row is appended as the last row of the start page's section.
    ASSERT_TRUE(kavro::appendStopDemoRow(*p, QStringLiteral("Stop demo")));
    const TkavroPageComponent *row = p->startPage()->childeren().at(0)->childeren().back();
    EXPECT_EQ(row->cType(), QStringLiteral("sendvalue"));
    EXPECT_EQ(row->extra(), QStringLiteral("stopdemo=1"));

    TkavroProfileFlags fl;
    fl.preferedDesign = 1004;
    // With forceDesign 0, a current choice of 3 gives way to the profile's 1004, but a negative
    // current choice such as -2 is kept.
    EXPECT_EQ(kavro::profileDesignPreference(3, fl), 1004);
    EXPECT_EQ(kavro::profileDesignPreference(-2, fl), -2); // chosen by hand
    fl.forceDesign = 1;
    EXPECT_EQ(kavro::profileDesignPreference(-2, fl), 1004);
    // The test checks that 1004 splits into 1 and 4 under division and remainder by 1000.
    EXPECT_EQ(fl.preferedDesign / 1000, 1);
    EXPECT_EQ(fl.preferedDesign % 1000, 4);

    // decodeHexUrl reads hex pairs as UTF-8 bytes, so c3 a9 gives one character. An odd-length
    // input gives an empty string.
    EXPECT_EQ(kavro::decodeHexUrl(QStringLiteral("c3a9")), QStringLiteral("\u00e9"));
    EXPECT_EQ(kavro::decodeHexUrl(QStringLiteral("abc")), QString());
}

TEST_F(ProfileParser, HugePageNumberIsBounded)
{
    // The page number 2000000000 does not raise pageCount. The count comes only from page 1.
    const QString x = QStringLiteral("<c>") + component(2000000000, 1, "page", "far") +
                      component(1, 1, "page", "one") + QStringLiteral("</c>");
    const auto p = kavro::parseProfileXml(x);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->pageCount, 1);
}

} // namespace
