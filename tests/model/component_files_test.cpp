/*
 * Checks how component trees, frame layouts and alerts are written as streams of typed values, how
 * they are saved as zlib files and read back, and how an account's files are named, swapped and
 * removed. Helpers build the expected streams by hand from type bytes: bytes, str, empty, int8,
 * and the kList and kEnd markers. dump turns a tree into text, so two trees compare as strings.
 * typeBytePositions finds the type byte of each value, so tests can damage exactly those bytes.
 * The fixture clears the status cache singleton before each test, because loading a tree writes
 * into it.
 */
#include "component_files.h"
#include "controller_interface.h"
#include "kavro_base.h"
#include "page_component.h"
#include "status_cache.h"
#include "typed_stream.h"
#include "zlib_stream.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QHash>
#include <QTemporaryDir>

#include <functional>
#include <memory>
#include <string>
#include <vector>

using kavro::TTypedReader;
using kavro::TTypedWriter;

namespace {

// ---------------------------------------------------------------------------
// Typed values written out by hand, as the stream encoding defines them.

QByteArray bytes(std::initializer_list<int> values)
{
    // Each value is stored as its low byte, so -1 becomes 0xFF.
    QByteArray out;
    for (int v : values)
        out.append(char(v));
    return out;
}
// Type 0x06, a one-byte length, then the text. It only works for texts under 256 bytes: the
// 27-byte header gives "06 1b".
QByteArray str(const char *ascii) // short string, 0x06
{
    const QByteArray text(ascii);
    return bytes({0x06, int(text.size())}) + text;
}
// Type 0x12 with a four-byte length of zero.
QByteArray empty() // the empty string: a wide string of length 0
{
    return bytes({0x12, 0, 0, 0, 0});
}
// Type 0x02 and one byte, so int8(-1) writes FF.
QByteArray int8(int v)
{
    return bytes({0x02, v & 0xFF});
}
// 0x01 opens a node's child list and 0x00 closes it.
const QByteArray kList = bytes({0x01});
const QByteArray kEnd = bytes({0x00});

// Spaced hex, so a failed byte comparison prints bytes a reader can follow.
std::string hex(const QByteArray &data)
{
    return data.toHex(' ').toStdString();
}

// Canonical text of a tree: every field of every node, in order; a node met
// again is shown as a reference to its first place.
void dumpNode(const TkavroPageComponent &n, int depth,
              QHash<const TkavroPageComponent *, int> &seen, std::string &out)
{
    // Two spaces of indent for each level, so the text shows the tree's shape.
    out += std::string(size_t(depth) * 2, ' ');
    // A node already printed shows only "@" and its first number, so a page hung in two places
    // prints in full once.
    if (seen.contains(&n)) {
        out += "@" + std::to_string(seen.value(&n)) + "\n";
        return;
    }
    // Numbers are given in the order nodes are first met, the same order the writer uses for link
    // indexes.
    const int k = int(seen.size());
    seen.insert(&n, k);
    // Every stored field in file order, iex included as a number, so any field that is lost makes
    // the text differ.
    const QStringList fields = {n.Name(),  n.cType(), n.statusgroup(), n.sendgroup(),
                                n.value(), n.extra(), n.extraraw(),    QString::number(n.iex)};
    out += "#" + std::to_string(k) + " " + fields.join(QLatin1Char('|')).toStdString() + "\n";
    for (const TkavroPageComponent *c : n.childeren())
        dumpNode(*c, depth + 1, seen, out);
}
std::string dump(const TkavroPageComponent &root)
{
    QHash<const TkavroPageComponent *, int> seen;
    std::string out;
    dumpNode(root, 0, seen, out);
    return out;
}

// Makes a node, sets every stored field, runs Init and hangs it under parent. The test fails at
// once if the parent refuses the child.
TkavroPageComponent *add(TkavroPageComponent *parent, const char *type, const QString &name = {},
                         const QString &group = {}, const QString &send = {},
                         const QString &value = {}, const QString &extra = {},
                         const QString &raw = {}, int iex = 0)
{
    auto *n = new TkavroPageComponent;
    n->setCType(QLatin1String(type));
    n->setName(name);
    n->setStatusgroup(group);
    n->setSendgroup(send);
    n->setValueText(value);
    n->setExtra(extra);
    n->setExtraraw(raw);
    n->iex = iex;
    n->Init();
    EXPECT_TRUE(parent->addChildComponent(n));
    return n;
}

// A small profile: base page, two pages with rows, and page 3 hung under
// the sections of both page 1 and page 2.
std::unique_ptr<TkavroPageComponent> sampleTree(TkavroPageComponent **sharedOut = nullptr)
{
    // The root is a page with value "-1", like the root of a real profile.
    auto base = std::make_unique<TkavroPageComponent>();
    base->setCType(QStringLiteral("page"));
    base->setName(QStringLiteral("base"));
    base->setValueText(QStringLiteral("-1"));
    base->Init();
    TkavroPageComponent *top = add(base.get(), "section");
    TkavroPageComponent *p1 =
        add(top, "page", QStringLiteral(u"Küche"), {}, {}, "1", "bgColorR=10,PIN=1", "x=1", 0);
    TkavroPageComponent *s1 = add(p1, "section");
    add(s1, "switch", QStringLiteral("Light"), "22", "1/0/1", {}, "5.001IM12", {}, 0);
    add(s1, "dimmer", QStringLiteral("Dim"), "68", "1/0/2", {}, "vis=2,viscid=12", "vis=2", 3);
    TkavroPageComponent *p2 = add(top, "page", QStringLiteral(u"Кухня"), {}, {}, "2", {}, {}, 1);
    TkavroPageComponent *s2 = add(p2, "section");
    // A 300-character name does not fit a short string, and iex -200 needs a signed value, so both
    // other encodings are exercised.
    add(s2, "text", QString(300, QLatin1Char('t')), {}, {}, {}, QString(), {}, -200);
    // iex 70000 does not fit in two bytes, so a four-byte integer is written.
    TkavroPageComponent *p3 = add(s1, "page", QStringLiteral("Shared"), {}, {}, "3", {}, {}, 70000);
    // A caption that reads like the file header, to show that only the file's first string is
    // taken as the header.
    add(add(p3, "section"), "flextext", QStringLiteral("kavroComponentFileVersion 1"), "9");
    // p3 is now a child of both s1 and s2. The second place is what the writer turns into a link.
    EXPECT_TRUE(s2->addChildComponent(p3));
    if (sharedOut)
        *sharedOut = p3;
    return base;
}

// The typed stream before compression, as the reader test cases build it by hand.
QByteArray rawBytes(const TkavroPageComponent &root)
{
    TTypedWriter w;
    kavro::writeComponentTree(w, root);
    return w.bytes();
}

std::unique_ptr<TkavroPageComponent> readRaw(const QByteArray &raw, QString *error = nullptr)
{
    TTypedReader r(raw);
    return kavro::readComponentTree(r, error);
}

// Offsets of the type bytes of a stream of typed values.
std::vector<qsizetype> typeBytePositions(const QByteArray &raw)
{
    // Records where each value starts, then skips its payload. 0x02, 0x03 and 0x04 carry 1, 2 and
    // 4 bytes. 0x06 carries a length byte and that many bytes. 0x0C and 0x14 carry a four-byte
    // length and that many bytes. 0x12 counts its length in 16-bit units, so it carries twice that
    // many bytes.
    std::vector<qsizetype> out;
    qsizetype pos = 0;
    // Reads the little-endian four-byte length that follows a type byte.
    const auto le32 = [&raw](qsizetype at) {
        return qsizetype(quint8(raw[at])) | qsizetype(quint8(raw[at + 1])) << 8 |
               qsizetype(quint8(raw[at + 2])) << 16 | qsizetype(quint8(raw[at + 3])) << 24;
    };
    while (pos < raw.size()) {
        out.push_back(pos);
        switch (quint8(raw[pos++])) {
        case 0x02:
            pos += 1;
            break;
        case 0x03:
            pos += 2;
            break;
        case 0x04:
            pos += 4;
            break;
        case 0x06:
            // After the increment, pos points at the length byte, which is skipped along with the
            // text.
            pos += 1 + quint8(raw[pos]);
            break;
        case 0x0C:
        case 0x14:
            pos += 4 + le32(pos);
            break;
        case 0x12:
            pos += 4 + 2 * le32(pos);
            break;
        // List and end markers carry no payload, and so does any other byte.
        default:
            break;
        }
    }
    return out;
}

class ComponentFilesTest : public testing::Test
{
protected:
    void SetUp() override
    {
        // The cache is one process-wide object, so values left by one test would show in the next.
        TkavroStatusCache::instance().clear();
        ASSERT_TRUE(dir.isValid());
    }
    QString path(const char *name) const { return dir.filePath(QLatin1String(name)); }
    static void writeBytes(const QString &p, const QByteArray &data)
    {
        QFile f(p);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(data);
    }
    static QByteArray readBytes(const QString &p)
    {
        QFile f(p);
        // A missing file reads as "<missing>", so one comparison checks both that the file exists
        // and what it holds.
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
    }

    QTemporaryDir dir;
};

// ---------------------------------------------------------------------------
// Component file

TEST_F(ComponentFilesTest, ComponentTreeRoundTripKeepsSharedNodes)
{
    TkavroPageComponent *shared = nullptr;
    const auto tree = sampleTree(&shared);
    const std::string expected = dump(*tree);
    // The dump must hold an "@", because p3 hangs under both sections.
    ASSERT_NE(expected.find("@"), std::string::npos); // the shared page is in the dump twice

    QString error;
    const auto back = readRaw(rawBytes(*tree), &error);
    ASSERT_TRUE(back) << error.toStdString();
    EXPECT_EQ(dump(*back), expected);

    // One node in both places, owned by the section that holds it first.
    TkavroPageComponent *s1 = back->childeren()[0]->childeren()[0]->childeren()[0];
    TkavroPageComponent *s2 = back->childeren()[0]->childeren()[1]->childeren()[0];
    // s1 holds Light, Dim and the shared page. s2 holds the long text and the shared page.
    ASSERT_EQ(s1->childeren().size(), 3u);
    ASSERT_EQ(s2->childeren().size(), 2u);
    // After loading, both lists hold the same pointer, not two copies.
    EXPECT_EQ(s1->childeren()[2], s2->childeren()[1]);
    EXPECT_EQ(s1->childeren()[2]->parent(), s1);

    // Loaded nodes are initialised.
    const TkavroPageComponent *p1 = back->childeren()[0]->childeren()[0];
    // Loading runs Init, so values taken from the extra text are already set.
    EXPECT_TRUE(p1->bgColorSet);
    EXPECT_EQ(p1->getPIN(), QStringLiteral("1"));
    EXPECT_EQ(s1->childeren()[1]->vis, 2);
    EXPECT_EQ(s1->childeren()[1]->viscid, 12u);

    // Through a file: a zlib stream at the default level.
    const QString fn = path("components.0.xcf");
    ASSERT_TRUE(kavro::saveComponentFile(fn, *tree, &error)) << error.toStdString();
    const QByteArray file = readBytes(fn);
    // 78 9c is the zlib header for the default compression level.
    EXPECT_EQ(hex(file.left(2)), "78 9c");
    // Inflating the saved file gives back exactly the uncompressed typed stream. The 1 MiB cap
    // only bounds the output.
    EXPECT_EQ(kavro::zlibInflate(file, 1 << 20).value_or(QByteArray()), rawBytes(*tree));
    const auto fromFile = kavro::loadComponentFile(fn, &error);
    ASSERT_TRUE(fromFile) << error.toStdString();
    EXPECT_EQ(dump(*fromFile), expected);
    EXPECT_TRUE(tree->SaveToFile(fn));
}

TEST_F(ComponentFilesTest, ComponentFileBytes)
{
    // base page -> section -> page 1, and page 1 again as a link.
    auto base = std::make_unique<TkavroPageComponent>();
    base->setCType(QStringLiteral("page"));
    base->setName(QStringLiteral("base"));
    base->setValueText(QStringLiteral("-1"));
    TkavroPageComponent *section = add(base.get(), "section");
    TkavroPageComponent *p1 =
        add(section, "page", QStringLiteral("A"), "7", "1/2/3", "1", "k=v", "r=1", 1);
    // The second addChildComponent of p1 makes the writer emit a link in place of a second copy.
    ASSERT_TRUE(section->addChildComponent(p1));

    // After the header string, each full node writes eight values: name, type, status group, send
    // group, value, extra, raw extra and iex. Then comes kList, its children and kEnd. Empty
    // strings are the zero-length wide string. A link is an empty name, "linkedpage" and the index
    // of the target in write order: base 0, section 1, p1 2.
    const QByteArray expected = str("kavroComponentFileVersion 2") +
                                // base: eight fields, list
                                str("base") + str("page") + empty() + empty() + str("-1") +
                                empty() + empty() + int8(0) + kList +
                                // section
                                empty() + str("section") + empty() + empty() + empty() + empty() +
                                empty() + int8(0) + kList +
                                // page 1
                                str("A") + str("page") + str("7") + str("1/2/3") + str("1") +
                                str("k=v") + str("r=1") + int8(1) + kList + kEnd +
                                // the link: third full node written, position 2
                                empty() + str("linkedpage") + int8(2) +
                                // end of section, end of base
                                kEnd + kEnd;
    EXPECT_EQ(hex(rawBytes(*base)), hex(expected));
    EXPECT_EQ(hex(expected.left(2)), "06 1b");

    const auto back = readRaw(expected);
    ASSERT_TRUE(back);
    EXPECT_EQ(dump(*back), dump(*base));
}

TEST_F(ComponentFilesTest, CaptionEncodings)
{
    auto root = std::make_unique<TkavroPageComponent>();
    root->setCType(QStringLiteral("page"));
    add(root.get(), "switch", QStringLiteral(u"Küche"));
    add(root.get(), "switch", QStringLiteral(u"Кухня"));
    // The shorter encoding is chosen per string. "Küche" is 6 bytes in UTF-8 against 10 in UTF-16.
    // "Кухня" is 10 against 10, and the tie goes to UTF-16 with its length counted in characters.
    const QByteArray raw = rawBytes(*root);
    // A few accented letters: UTF-8 is shorter than UTF-16.
    EXPECT_TRUE(raw.contains(bytes({0x14, 6, 0, 0, 0, 'K', 0xC3, 0xBC, 'c', 'h', 'e'})));
    // Only two-byte letters: UTF-8 is not shorter, so UTF-16LE.
    EXPECT_TRUE(raw.contains(
        bytes({0x12, 5, 0, 0, 0, 0x1A, 0x04, 0x43, 0x04, 0x45, 0x04, 0x3D, 0x04, 0x4F, 0x04})));
    const auto back = readRaw(raw);
    ASSERT_TRUE(back);
    EXPECT_EQ(back->childeren()[0]->Name(), QStringLiteral(u"Küche"));
    EXPECT_EQ(back->childeren()[1]->Name(), QStringLiteral(u"Кухня"));
}

// Each node here writes six values: name, type, status group, send group, value and extra, with no
// raw extra and no iex.
TEST_F(ComponentFilesTest, VersionOneFiles)
{
    // Without a header: six fields per node, no raw extra and no page kind.
    const QByteArray v1 = str("base") + str("page") + empty() + empty() + str("-1") + str("vis=0") +
                          kList + str("Row") + str("switch") + str("22") + str("1/1/1") + empty() +
                          str("a=1") + kList + kEnd + kEnd;
    QString error;
    auto back = readRaw(v1, &error);
    ASSERT_TRUE(back) << error.toStdString();
    // Missing fields read as an empty raw extra and iex 0.
    EXPECT_EQ(dump(*back), "#0 base|page|||-1|vis=0||0\n  #1 Row|switch|22|1/1/1||a=1||0\n");
    // vis is 0 because Init read it from the extra "vis=0".
    EXPECT_EQ(back->vis, 0);

    // A header naming version 1 reads the same layout.
    back = readRaw(str("kavroComponentFileVersion 1") + v1, &error);
    ASSERT_TRUE(back) << error.toStdString();
    EXPECT_EQ(back->childeren()[0]->extra(), QStringLiteral("a=1"));

    // Only the first string can be the header: a caption that looks like one
    // stays a caption.
    const auto tree = sampleTree();
    back = readRaw(rawBytes(*tree));
    ASSERT_TRUE(back);
    // The flextext's caption "kavroComponentFileVersion 1" comes back as an ordinary name.
    EXPECT_NE(dump(*back).find("kavroComponentFileVersion 1|flextext"), std::string::npos);
}

TEST_F(ComponentFilesTest, DamagedComponentFilesAreRefused)
{
    // node0 is the header and the base's eight fields, with its list still to open. The cases
    // below add what follows.
    const QByteArray node0 = str("kavroComponentFileVersion 2") + str("base") + str("page") +
                             empty() + empty() + str("-1") + empty() + empty() + int8(0);
    const QByteArray section =
        empty() + str("section") + empty() + empty() + empty() + empty() + empty() + int8(0);
    const QByteArray link = empty() + str("linkedpage");
    // Only nodes 0 and 1 exist when the links are read, so index 2 is too high. Index 0 or 1
    // inside their own open lists names an enclosing node, which would put a node inside itself. A
    // root that is a link has no earlier node to point at.
    const struct
    {
        const char *name;
        QByteArray raw;
        const char *error;
    } cases[] = {
        {"Empty", QByteArray(), "Unexpected end of stream"},
        {"LinkIndexTooHigh", node0 + kList + section + kList + kEnd + link + int8(2) + kEnd,
         "Bad link index"},
        {"LinkIndexNegative", node0 + kList + section + kList + kEnd + link + int8(-1) + kEnd,
         "Bad link index"},
        {"LinkToEnclosingNode", node0 + kList + section + kList + link + int8(0) + kEnd + kEnd,
         "Link to an enclosing node"},
        {"LinkToItself", node0 + kList + section + kList + link + int8(1) + kEnd + kEnd,
         "Link to an enclosing node"},
        {"RootIsALink", str("kavroComponentFileVersion 2") + link + int8(0), "Bad link index"},
        {"HeaderWithoutNumber", str("kavroComponentFileVersion x") + node0.mid(29) + kList + kEnd,
         "unsupported version"},
        {"IntegerWhereListExpected", node0 + int8(1) + kEnd, "Invalid property value"},
        {"StringWhereIntegerExpected",
         str("kavroComponentFileVersion 2") + str("base") + str("page") + empty() + empty() +
             empty() + empty() + empty() + empty() + kList + kEnd,
         "Invalid property value"},
        {"TrailingData", node0 + kList + kEnd + int8(0),
         "Unexpected data after the end of the file"},
    };
    // Each case must fail with exactly this message, not just fail.
    for (const auto &c : cases) {
        QString error;
        EXPECT_FALSE(readRaw(c.raw, &error)) << c.name;
        EXPECT_EQ(error, QLatin1String(c.error)) << c.name;
    }

    // Every cut of a valid file and every type byte made invalid fails.
    const QByteArray raw = rawBytes(*sampleTree());
    // Every prefix shorter than the whole stream must fail and say why.
    for (qsizetype n = 0; n < raw.size(); ++n) {
        QString error;
        EXPECT_FALSE(readRaw(raw.left(n), &error)) << "cut at " << n;
        EXPECT_FALSE(error.isEmpty());
    }
    const std::vector<qsizetype> types = typeBytePositions(raw);
    // More than 50 type bytes, so the damage below reaches every kind of value in the sample tree.
    EXPECT_GT(types.size(), 50u);
    for (qsizetype at : types) {
        QByteArray bad = raw;
        // 0x07 is a type none of the helpers write, and the reader must refuse it wherever it
        // stands.
        bad[at] = char(0x07);
        EXPECT_FALSE(readRaw(bad)) << "type byte at " << at;
    }
    // Any single damaged byte either fails or reads a tree; it never crashes.
    for (qsizetype at = 0; at < raw.size(); ++at) {
        QByteArray bad = raw;
        // Flipping every bit of one byte checks only that reading ends without crashing, whatever
        // the result.
        bad[at] = char(~bad[at]);
        readRaw(bad);
    }
}

TEST_F(ComponentFilesTest, FailedReadLeavesNoTrace)
{
    // Init of a loaded node zeroes its first slots; a read that fails must
    // not have initialised anything.
    TkavroStatusCache::instance().setString(QStringLiteral("0.22.I1"), QStringLiteral("5"));
    const QByteArray raw = rawBytes(*sampleTree());
    // Building the sample tree runs Init on its nodes, which resets the slot, so the slot is set
    // again just before the read.
    TkavroStatusCache::instance().setString(QStringLiteral("0.22.I1"), QStringLiteral("5"));
    // A stream missing only its last end marker fails, and the slot is untouched. Init runs only
    // once the whole tree has been read.
    EXPECT_FALSE(readRaw(raw.left(raw.size() - 1)));
    EXPECT_EQ(TkavroStatusCache::instance().getString(QStringLiteral("0.22.I1")),
              QStringLiteral("5"));
    EXPECT_TRUE(readRaw(raw));
    // The full read runs Init on the switch in status group 22, which sets the slot to "0".
    EXPECT_EQ(TkavroStatusCache::instance().getString(QStringLiteral("0.22.I1")),
              QStringLiteral("0"));

    // A damaged file on disk: nothing is handed over, the caller keeps its tree.
    const QString fn = path("components.1.xcf");
    ASSERT_TRUE(kavro::saveComponentFile(fn, *sampleTree()));
    QByteArray file = readBytes(fn);
    file[file.size() - 1] = char(file[file.size() - 1] ^ 1); // Adler-32 no longer matches
    writeBytes(fn, file);
    QString error;
    EXPECT_FALSE(kavro::loadComponentFile(fn, &error));
    EXPECT_FALSE(error.isEmpty());
}

TEST_F(ComponentFilesTest, TreeLimits)
{
    // Builds levels + 1 sections, each nested in the one before, then closes every list. The
    // deepest count the reader allows is accepted, and one level more is refused.
    const auto nest = [](int levels) {
        QByteArray raw = str("kavroComponentFileVersion 2");
        const QByteArray fields = str("n") + str("section") + empty() + empty() + empty() +
                                  empty() + empty() + int8(0) + kList;
        for (int i = 0; i <= levels; ++i)
            raw += fields;
        for (int i = 0; i <= levels; ++i)
            raw += kEnd;
        return raw;
    };
    QString error;
    EXPECT_TRUE(readRaw(nest(kavro::kMaxTreeDepth), &error)) << error.toStdString();
    EXPECT_FALSE(readRaw(nest(kavro::kMaxTreeDepth + 1), &error));
    EXPECT_EQ(error, QStringLiteral("Component tree too deep"));

    // Node j holds two links to node j-1: each level doubles the places the
    // tree takes, so every walk over it would double too.
    const auto doubling = [](int levels) {
        const QByteArray fields =
            str("n") + str("section") + empty() + empty() + empty() + empty() + empty() + int8(0);
        QByteArray raw =
            str("kavroComponentFileVersion 2") + fields + kList + fields + kList + kEnd;
        for (int j = 2; j <= levels; ++j) {
            raw += fields + kList;
            for (int k = 0; k < 2; ++k) {
                // Link indexes go through TTypedWriter, so they get the same integer width the
                // writer would choose.
                TTypedWriter w;
                w.writeInteger(j - 1);
                raw += empty() + str("linkedpage") + w.bytes();
            }
            raw += kEnd;
        }
        return raw + kEnd;
    };
    EXPECT_TRUE(readRaw(doubling(10), &error)) << error.toStdString();
    EXPECT_FALSE(readRaw(doubling(20), &error));
    EXPECT_EQ(error, QStringLiteral("Component tree too large"));
}

// ---------------------------------------------------------------------------
// Layout file

TkavroFrameData sampleFrames()
{
    TkavroFrameData root;
    root.frameType = QStringLiteral("h");
    root.baseframeid = 3;
    TkavroFrameData menu;
    menu.framePt = QStringLiteral("x");
    menu.framePv = 250;
    // 100000 needs a four-byte integer and -200 needs two bytes, so the round trip covers those
    // widths.
    menu.framePm = 100000;
    menu.frameId = 1;
    menu.frameTarget = 2;
    menu.framePage = 1;
    menu.frameAlign = QStringLiteral("ml");
    TkavroFrameData right;
    right.frameType = QStringLiteral("v");
    right.framePt = QStringLiteral("p");
    right.framePv = 60;
    TkavroFrameData content;
    content.frameId = 2;
    content.framePage = -200;
    right.childeren.push_back(content);
    root.childeren = {menu, right};
    return root;
}

TEST_F(ComponentFilesTest, LayoutFile)
{
    // A default frame, value by value.
    TTypedWriter w;
    kavro::writeFrameTree(w, TkavroFrameData());
    // A default frame: the "V002" marker, type "p", "r", three zeros, three minus ones, align "d",
    // and an empty child list.
    const QByteArray frameBytes = str("V002") + str("p") + str("r") + int8(0) + int8(0) + int8(0) +
                                  int8(-1) + int8(-1) + int8(-1) + str("d") + kList + kEnd;
    EXPECT_EQ(hex(w.bytes()), hex(frameBytes));
    EXPECT_EQ(hex(w.bytes().left(6)), "06 04 56 30 30 32");

    // Round trip through a file.
    const TkavroFrameData frames = sampleFrames();
    const QString fn = path("layouts.0.xcf");
    QString error;
    ASSERT_TRUE(kavro::saveLayoutFile(fn, frames, &error)) << error.toStdString();
    const auto back = kavro::loadLayoutFile(fn, &error);
    ASSERT_TRUE(back) << error.toStdString();
    EXPECT_TRUE(*back == frames);

    // Version 1 and 2 frames mixed: each is read by its own marker.
    const QByteArray v1child = str("v") + str("p") + int8(0) + int8(10) + int8(0) + int8(5) +
                               int8(-1) + int8(2) + kList + kEnd;
    const QByteArray mixed = str("V002") + str("h") + str("r") + int8(0) + int8(0) + int8(0) +
                             int8(-1) + int8(-1) + int8(-1) + str("mr") + kList + v1child +
                             frameBytes + kEnd;
    TTypedReader r(mixed);
    const auto m = kavro::readFrameTree(r, &error);
    ASSERT_TRUE(m) << error.toStdString();
    EXPECT_EQ(m->frameAlign, QStringLiteral("mr"));
    ASSERT_EQ(m->childeren.size(), 2u);
    EXPECT_EQ(m->childeren[0].frameType, QStringLiteral("v"));
    EXPECT_EQ(m->childeren[0].framePt, QStringLiteral("p"));
    EXPECT_EQ(m->childeren[0].framePv, 10);
    EXPECT_EQ(m->childeren[0].frameId, 5);
    EXPECT_EQ(m->childeren[0].framePage, 2);
    EXPECT_EQ(m->childeren[0].frameAlign, QStringLiteral("d"));
    // The second child is the default frame written above, and it reads back equal to a default
    // frame.
    EXPECT_TRUE(m->childeren[1] == TkavroFrameData());

    // Damage.
    TTypedWriter all;
    kavro::writeFrameTree(all, frames);
    const QByteArray raw = all.bytes();
    for (qsizetype n = 0; n < raw.size(); ++n) {
        TTypedReader cut(raw.left(n));
        EXPECT_FALSE(kavro::readFrameTree(cut)) << "cut at " << n;
    }
    for (qsizetype at : typeBytePositions(raw)) {
        QByteArray bad = raw;
        bad[at] = char(0x07);
        TTypedReader rb(bad);
        EXPECT_FALSE(kavro::readFrameTree(rb)) << "type byte at " << at;
    }
    // kMaxTreeDepth + 2 frames, each opening a list inside the one before, then as many zero
    // bytes, which are end markers. The reader must stop with the depth error.
    QByteArray deep;
    const QByteArray head = str("V002") + str("v") + str("r") + int8(0) + int8(0) + int8(0) +
                            int8(-1) + int8(-1) + int8(-1) + str("d") + kList;
    for (int i = 0; i <= kavro::kMaxTreeDepth + 1; ++i)
        deep += head;
    deep += QByteArray(kavro::kMaxTreeDepth + 2, '\0');
    TTypedReader rd(deep);
    EXPECT_FALSE(kavro::readFrameTree(rd, &error));
    EXPECT_EQ(error, QStringLiteral("Frame tree too deep"));
}

// ---------------------------------------------------------------------------
// Alert file

TEST_F(ComponentFilesTest, AlertFile)
{
    TTypedWriter w;
    kavro::writeAlerts(w, TkavroAlerts());
    // An empty set writes 0 for opt1, an open list and an end.
    EXPECT_EQ(hex(w.bytes()), "02 00 01 00");

    TkavroAlerts alerts;
    alerts.opt1 = 9; // not stored: always written as 0
    // The first alert's lastDone of 4.5 is not written. It reads back as 0, as the expected value
    // below shows.
    alerts.alerts.push_back({5, QStringLiteral("Door"), QStringLiteral(u"Tür offen"), 3,
                             QStringLiteral("cam"), QStringLiteral("bell"), 2, 4.5});
    alerts.alerts.push_back({300, {}, QStringLiteral("Smoke"), -1, {}, {}, -1, 0});
    TTypedWriter w2;
    kavro::writeAlerts(w2, alerts);
    // Each alert starts with the "v1" marker. "Tür offen" is 10 bytes in UTF-8 against 18 in
    // UTF-16, so it is written as 0x14.
    const QByteArray first =
        str("v1") + int8(5) + str("Door") +
        bytes({0x14, 10, 0, 0, 0, 'T', 0xC3, 0xBC, 'r', ' ', 'o', 'f', 'f', 'e', 'n'}) + int8(3) +
        str("cam") + str("bell") + int8(2);
    // 300 does not fit in one signed byte, so it is written as 0x03 with the little-endian bytes
    // 2C 01.
    const QByteArray second = str("v1") + bytes({0x03, 0x2C, 0x01}) + empty() + str("Smoke") +
                              int8(-1) + empty() + empty() + int8(-1);
    EXPECT_EQ(hex(w2.bytes()), hex(int8(0) + kList + first + second + kEnd));

    const QString fn = path("alerts.0.xcf");
    QString error;
    ASSERT_TRUE(kavro::saveAlertFile(fn, alerts, &error)) << error.toStdString();
    auto back = kavro::loadAlertFile(fn, &error);
    ASSERT_TRUE(back) << error.toStdString();
    // opt1 and lastDone are not kept in the file, so the expected value sets them to 0 before
    // comparing.
    TkavroAlerts expected = alerts;
    expected.opt1 = 0;
    expected.alerts[0].lastDone = 0;
    EXPECT_TRUE(*back == expected);
    // FindAlert looks an alert up by its ServiceID and gives null when none matches.
    ASSERT_TRUE(back->FindAlert(300));
    EXPECT_EQ(back->FindAlert(300)->Message, QStringLiteral("Smoke"));
    EXPECT_EQ(back->FindAlert(6), nullptr);

    // A version 0 alert (no marker, no repeat limit) before a version 1 alert.
    const QByteArray v0 = int8(7) + str("Old") + str("Gate") + int8(4) + empty() + str("ding");
    TTypedReader r(int8(0) + kList + v0 + first + kEnd);
    back = kavro::readAlerts(r, &error);
    ASSERT_TRUE(back) << error.toStdString();
    ASSERT_EQ(back->alerts.size(), 2u);
    EXPECT_EQ(back->alerts[0].ServiceID, 7);
    EXPECT_EQ(back->alerts[0].Sound, QStringLiteral("ding"));
    EXPECT_EQ(back->alerts[0].maxEvery, -1);
    EXPECT_EQ(back->alerts[1].maxEvery, 2);

    // An unknown marker.
    TTypedReader rv(int8(0) + kList + str("v2") + first.mid(4) + kEnd);
    EXPECT_FALSE(kavro::readAlerts(rv, &error));
    EXPECT_EQ(error, QStringLiteral("unsupported version"));

    // Damage.
    const QByteArray raw = w2.bytes();
    for (qsizetype n = 0; n < raw.size(); ++n) {
        TTypedReader cut(raw.left(n));
        EXPECT_FALSE(kavro::readAlerts(cut)) << "cut at " << n;
    }
    for (qsizetype at : typeBytePositions(raw)) {
        QByteArray bad = raw;
        bad[at] = char(0x07);
        TTypedReader rb(bad);
        EXPECT_FALSE(kavro::readAlerts(rb)) << "type byte at " << at;
    }
}

// ---------------------------------------------------------------------------
// Account files

TEST_F(ComponentFilesTest, MissingFilesGiveEmptyObjects)
{
    // A file that does not exist is no error. It gives an empty tree, a default frame and no
    // alerts, and the error text stays empty.
    QString error;
    const auto tree = kavro::loadComponentFile(path("components.7.xcf"), &error);
    ASSERT_TRUE(tree);
    EXPECT_TRUE(tree->childeren().empty());
    EXPECT_TRUE(tree->cType().isEmpty());
    const auto frame = kavro::loadLayoutFile(path("layouts.7.xcf"), &error);
    ASSERT_TRUE(frame);
    EXPECT_TRUE(*frame == TkavroFrameData());
    const auto alerts = kavro::loadAlertFile(path("alerts.7.xcf"), &error);
    ASSERT_TRUE(alerts);
    EXPECT_TRUE(alerts->alerts.empty());
    EXPECT_TRUE(error.isEmpty());

    writeBytes(path("layouts.8.xcf"), QByteArray("not zlib"));
    // A file that exists but is not zlib data is refused with a message.
    EXPECT_FALSE(kavro::loadLayoutFile(path("layouts.8.xcf"), &error));
    EXPECT_FALSE(error.isEmpty());
}

TEST_F(ComponentFilesTest, AccountFileNames)
{
    EXPECT_EQ(kavro::componentFileName(3), QStringLiteral("components.3.xcf"));
    EXPECT_EQ(kavro::layoutFileName(0), QStringLiteral("layouts.0.xcf"));
    EXPECT_EQ(kavro::alertFileName(12), QStringLiteral("alerts.12.xcf"));
    // Without a directory, a path is resolved like a data file. With one, the name is joined to
    // that directory.
    EXPECT_EQ(kavro::accountFilePath(QStringLiteral("alerts.1.xcf")),
              kavro::dataFilePath(QStringLiteral("alerts.1.xcf")));
    EXPECT_EQ(kavro::accountFilePath(QStringLiteral("alerts.1.xcf"), dir.path()),
              path("alerts.1.xcf"));
}

TEST_F(ComponentFilesTest, SwitchAndRemoveAccountFiles)
{
    writeBytes(path("components.0.xcf"), "C0");
    writeBytes(path("layouts.0.xcf"), "L0");
    writeBytes(path("components.2.xcf"), "C2");
    writeBytes(path("alerts.2.xcf"), "A2");
    writeBytes(path("components.dxt"), "stale"); // left by an interrupted exchange
    writeBytes(path("components.1.xcf"), "C1");

    // Switching accounts 0 and 2 swaps all three kinds of file. A file that only one account has
    // moves to the other and leaves nothing behind. Account 1 is untouched, and the .dxt files
    // used for the exchange are gone afterwards.
    kavro::switchAccountFiles(0, 2, dir.path());
    EXPECT_EQ(readBytes(path("components.0.xcf")), "C2");
    EXPECT_EQ(readBytes(path("components.2.xcf")), "C0");
    EXPECT_EQ(readBytes(path("layouts.0.xcf")), "<missing>");
    EXPECT_EQ(readBytes(path("layouts.2.xcf")), "L0");
    EXPECT_EQ(readBytes(path("alerts.0.xcf")), "A2");
    EXPECT_EQ(readBytes(path("alerts.2.xcf")), "<missing>");
    EXPECT_EQ(readBytes(path("components.1.xcf")), "C1");
    for (const char *temp : {"components.dxt", "layouts.dxt", "alerts.dxt"})
        EXPECT_FALSE(QFile::exists(path(temp))) << temp;

    kavro::switchAccountFiles(2, 0, dir.path());
    EXPECT_EQ(readBytes(path("components.0.xcf")), "C0");
    EXPECT_EQ(readBytes(path("layouts.0.xcf")), "L0");
    EXPECT_EQ(readBytes(path("alerts.2.xcf")), "A2");

    // Switching an account with itself leaves its files as they are.
    kavro::switchAccountFiles(1, 1, dir.path());
    EXPECT_EQ(readBytes(path("components.1.xcf")), "C1");

    kavro::removeAccountFiles(0, dir.path());
    kavro::removeAccountFiles(5, dir.path());
    EXPECT_FALSE(QFile::exists(path("components.0.xcf")));
    EXPECT_FALSE(QFile::exists(path("layouts.0.xcf")));
    EXPECT_EQ(readBytes(path("alerts.2.xcf")), "A2");
    // Removing account 0 deletes its files, and removing account 5, which has none, changes
    // nothing. components.1, components.2 and alerts.2 remain.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files).size(), 3);
}

} // namespace
