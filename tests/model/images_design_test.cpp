// Local image cache (index file, fetching, account files, pictures), the
// built-in icon table and the design (palette, fonts, page scale, cards).
#include "design.h"
#include "icon_table.h"
#include "image_index.h"
#include "local_images.h"
#include "typed_stream.h"
#include "zlib_stream.h"

#include <gtest/gtest.h>

#include <QDataStream>

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <initializer_list>
#include <string>
#include <vector>

using kavro::TAlphaColor;

namespace {

// Builds a byte array from small integers, one byte each, so that an expected encoding can be
// written as a list of numbers; a value such as 0xFD is stored as that single byte.
QByteArray bytes(std::initializer_list<int> values)
{
    QByteArray out;
    for (int v : values)
        out.append(char(v));
    return out;
}

// Expected and actual encodings are compared as space-separated hex strings, so a gtest failure
// shows exactly which byte differs instead of an unreadable binary dump.
std::string hex(const QByteArray &data)
{
    return data.toHex(' ').toStdString();
}

// Every record gets the local name "img" plus its identifier, so record(17, 2, 3) is named "img17"
// with profile 2 and version 3. Flags are left at their defaults, and tests overwrite fields where
// a case needs them.
TImageInfo record(int id, int profile, int version, int itype = 0, QString url = {})
{
    TImageInfo r;
    r.identifier = id;
    r.localName = QStringLiteral("img%1").arg(id);
    r.profile = profile;
    r.version = version;
    r.itype = itype;
    r.LoadURL = std::move(url);
    return r;
}

// The left half of the picture takes one colour and the right half the other, split at width / 2.
// For a width of 8, columns 0 to 3 are left and 4 to 7 are right. Later tests sample each half to
// see whether a picture was scaled or inverted.
QByteArray pngBytes(QSize size, QColor left, QColor right)
{
    QImage image(size, QImage::Format_ARGB32);
    for (int y = 0; y < size.height(); ++y)
        for (int x = 0; x < size.width(); ++x)
            image.setPixelColor(x, y, x < size.width() / 2 ? left : right);
    QByteArray data;
    QBuffer buffer(&data);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return data;
}

// A missing or unreadable file yields an empty array, so comparing it against expected bytes fails
// as an ordinary mismatch.
QByteArray readFile(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Parent directories are created first, because some tests write into folders that do not exist
// yet, such as LImages/axt. Success needs both a truncating open and a complete write.
bool writeFile(const QString &path, const QByteArray &data)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile f(path);
    return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(data) == data.size();
}

// ---------------------------------------------------------------------------
// Index file

TEST(ImageIndex, WritesTheFullRecordFormExactly)
{
    // The first record carries a local name, a loaded flag and a full-colour flag, while the
    // second has a load address and the animated flag. Together they cover both record shapes the
    // encoder writes.
    TImageInfo r = record(17, 2, 3);
    r.localName = QStringLiteral("floor");
    r.loaded = true;
    r.fullcolor = true;
    // Clearing the name checks that an empty string is written as an empty value and not skipped.
    TImageInfo u = record(200, 1, 1, 1, QStringLiteral("http://x/y"));
    u.localName.clear();
    u.animated = true;
    u.loading = true; // never stored

    const QByteArray expected =
        bytes({0x01,
               // 17, "floor", 2, marker -3, version 3, empty address, loaded, kind 0, flags
               0x02, 17, 0x06, 5, 'f', 'l', 'o', 'o', 'r', 0x02, 2, 0x02, 0xFD, 0x02, 3, 0x12, 0, 0,
               0, 0, 0x09, 0x02, 0, 0x08, 0x09,
               // 200 as 16 bits, empty name, 1, -3, 1, "http://x/y", not loaded, kind 1
               0x03, 0xC8, 0x00, 0x12, 0, 0, 0, 0, 0x02, 1, 0x02, 0xFD, 0x02, 1, 0x06, 10, 'h', 't',
               't', 'p', ':', '/', '/', 'x', '/', 'y', 0x08, 0x02, 1, 0x09, 0x08, 0x00});
    // The encoder is called with the record list alone; the loading flag set on u must not change
    // the output.
    EXPECT_EQ(hex(kavro::encodeImageIndexValues({r, u})), hex(expected));
    EXPECT_EQ(hex(kavro::encodeImageIndexValues({})), hex(bytes({0x01, 0x00})));

    // The file form is the same values in a zlib stream.
    const auto inflated = kavro::zlibInflate(kavro::encodeImageIndex({r, u}), 1 << 20);
    ASSERT_TRUE(inflated.has_value());
    EXPECT_EQ(hex(*inflated), hex(expected));
}

// One parameterised case: a gtest name, the raw encoded values and the single record they must
// decode to.
struct FormCase
{
    const char *name;
    QByteArray values;
    TImageInfo expected;
};

// Each expected record is copied from the one before and changed by one step. minus2 adds a load
// address to noMarker, minus3 also sets animated and clears fullcolor, and minus1 only changes the
// version.
std::vector<FormCase> formCases()
{
    TImageInfo noMarker = record(17, 2, 5, 1);
    noMarker.localName = QStringLiteral("a");
    noMarker.loaded = true;
    TImageInfo minus2 = noMarker;
    minus2.LoadURL = QStringLiteral("http://h/i");
    TImageInfo minus3 = minus2;
    minus3.animated = true;
    minus3.fullcolor = false;
    TImageInfo minus1 = noMarker;
    // The version -1 is kept as the record's version; the decoder must not treat it as a marker
    // that changes the record layout.
    minus1.version = -1;
    return {
        // identifier, name, profile, version, loaded, kind
        {"WithoutMarker",
         bytes({0x01, 0x02, 17, 0x06, 1, 'a', 0x02, 2, 0x02, 5, 0x09, 0x02, 1, 0x00}), noMarker},
        // A version of -1 is no marker.
        {"VersionMinusOne",
         bytes({0x01, 0x02, 17, 0x06, 1, 'a', 0x02, 2, 0x02, 0xFF, 0x09, 0x02, 1, 0x00}), minus1},
        {"MarkerMinus2",
         bytes({0x01, 0x02, 17,  0x06, 1,   'a', 0x02, 2,   0x02, 0xFE, 0x02, 5,    0x06, 10,
                'h',  't',  't', 'p',  ':', '/', '/',  'h', '/',  'i',  0x09, 0x02, 1,    0x00}),
         minus2},
        {"MarkerMinus3",
         bytes({0x01, 0x02, 17,  0x06, 1,   'a', 0x02, 2,   0x02, 0xFD, 0x02, 5, 0x06, 10,   'h',
                't',  't',  'p', ':',  '/', '/', 'h',  '/', 'i',  0x09, 0x02, 1, 0x09, 0x08, 0x00}),
         minus3},
    };
}

// An empty fixture class is needed because TEST_P requires a TestWithParam type to draw its
// parameters from.
class ImageIndexForms : public testing::TestWithParam<FormCase>
{
};

TEST_P(ImageIndexForms, ReadsEveryRecordForm)
{
    const FormCase &c = GetParam();
    // Decoding works on the plain values, with no zlib layer. ok reports success, and error
    // carries a message used in the failure output.
    const kavro::TImageIndexResult result = kavro::decodeImageIndexValues(c.values);
    ASSERT_TRUE(result.ok) << result.error.toStdString();
    // Each form case encodes exactly one record, so anything other than one decoded record is a
    // failure.
    ASSERT_EQ(result.records.size(), 1);
    EXPECT_EQ(result.records[0], c.expected);
}

// The name generator reuses each case's name, so a failing instance is reported under a readable
// name such as MarkerMinus2 instead of an index.
INSTANTIATE_TEST_SUITE_P(Forms, ImageIndexForms, testing::ValuesIn(formCases()),
                         [](const auto &info) { return std::string(info.param.name); });

TEST(ImageIndex, RoundTripsThroughTheFile)
{
    QTemporaryDir dir;
    QList<TImageInfo> list;
    // Forty records cover a wide range of integers. Identifiers run from -3000 (i = 0) to 35883 (i
    // = 39 gives 39 * 997 - 3000). Versions reach 2,730,000, and every fourth record, i % 4 == 0,
    // gets an address.
    for (int i = 0; i < 40; ++i) {
        TImageInfo r = record(i * 997 - 3000, i % 3, i * 70000, i % 2,
                              i % 4 ? QString() : QStringLiteral("https://127.0.0.1/%1").arg(i));
        // Every fifth record (i % 5 == 0) uses a Cyrillic name and the rest use a name with an
        // umlaut, so non-Latin text must survive the file round trip.
        r.localName = i % 5 ? QStringLiteral(u"Küche %1").arg(i) : QStringLiteral(u"Дом");
        r.loaded = i % 3 == 0;
        r.animated = i % 7 == 0;
        r.fullcolor = i % 2 == 1;
        list.append(r);
    }
    // The file name follows the per-account pattern the cache uses, with account 0.
    const QString path = dir.filePath(QStringLiteral("ImageInfo.0.dat"));
    QString error;
    // Saving reports failure through its return value and fills the error string; the message is
    // printed only when the assertion fails.
    ASSERT_TRUE(kavro::saveImageIndexFile(path, list, &error)) << error.toStdString();
    const kavro::TImageIndexResult back = kavro::loadImageIndexFile(path);
    ASSERT_TRUE(back.ok) << back.error.toStdString();
    // Record equality covers every stored field, so any field lost or changed by saving and
    // loading fails here.
    EXPECT_EQ(back.records, list);

    // A file that does not exist loads as ok with no records, so a first start without an index is
    // not an error.
    const kavro::TImageIndexResult missing =
        kavro::loadImageIndexFile(dir.filePath(QStringLiteral("none.dat")));
    EXPECT_TRUE(missing.ok);
    EXPECT_TRUE(missing.records.isEmpty());
}

TEST(ImageIndex, DamagedInputGivesAnErrorAndNoRecords)
{
    // Two valid records, one of them with an address, give a good encoding that the truncation
    // loop below cuts at every length.
    QList<TImageInfo> list = {record(1, 2, 3), record(2, 2, 4, 1, QStringLiteral("http://a/b"))};
    const QByteArray good = kavro::encodeImageIndexValues(list);

    struct Bad
    {
        const char *name;
        QByteArray values;
    };
    std::vector<Bad> cases = {
        {"Empty", {}},
        {"NoList", bytes({0x02, 1})},
        {"IntegerForBoolean",
         bytes({0x01, 0x02, 17, 0x06, 1, 'a', 0x02, 2, 0x02, 5, 0x02, 1, 0x02, 1, 0x00})},
        {"StringForInteger", bytes({0x01, 0x06, 1, 'a', 0x00})},
        {"UnknownType", bytes({0x01, 0x07, 0x00})},
        {"TrailingData", good + bytes({0x02})},
        {"HugeStringLength", bytes({0x01, 0x02, 1, 0x0C, 0xFF, 0xFF, 0xFF, 0x7F})},
    };
    // Cut at every position of a valid index.
    for (qsizetype n = 0; n < good.size(); ++n)
        cases.push_back({"Truncated", good.left(n)});

    // Every damaged input must give all three results together: ok false, no partially decoded
    // records, and a non-empty error message.
    for (const Bad &c : cases) {
        const kavro::TImageIndexResult r = kavro::decodeImageIndexValues(c.values);
        EXPECT_FALSE(r.ok) << c.name << " " << hex(c.values);
        EXPECT_TRUE(r.records.isEmpty()) << c.name;
        EXPECT_FALSE(r.error.isEmpty()) << c.name;
    }

    // decodeImageIndex expects the zlib-wrapped form, so the same values without that wrapper must
    // be refused.
    const kavro::TImageIndexResult notZlib = kavro::decodeImageIndex(good);
    EXPECT_FALSE(notZlib.ok);
    // The last byte of a zlib stream belongs to its Adler-32 checksum. XOR with 0x55 changes that
    // byte, so the checksum no longer matches and decoding must fail even though the data before
    // it is intact.
    QByteArray flipped = kavro::encodeImageIndex(list);
    flipped[flipped.size() - 1] = char(flipped.back() ^ 0x55);
    EXPECT_FALSE(kavro::decodeImageIndex(flipped).ok);
}

TEST(ImageIndex, RecordCountIsCapped)
{
    // The loop runs from 0 to kImageIndexMaxRecords inclusive, which appends one record more than
    // the cap allows.
    QByteArray values = bytes({0x01});
    const QByteArray one =
        bytes({0x02, 1, 0x12, 0, 0, 0, 0, 0x02, 0, 0x02, 0, 0x08, 0x02, 0}); // no marker
    for (int i = 0; i <= kavro::kImageIndexMaxRecords; ++i)
        values += one;
    values += bytes({0x00});
    // Exceeding the cap fails the whole decode and returns no records, not the first
    // kImageIndexMaxRecords of them.
    const kavro::TImageIndexResult r = kavro::decodeImageIndexValues(values);
    EXPECT_FALSE(r.ok);
    EXPECT_TRUE(r.records.isEmpty());
}

// ---------------------------------------------------------------------------
// Fetching

struct Fixture : testing::Test
{
    // The temporary directory is deleted together with the fixture, so each test starts with empty
    // folders.
    QTemporaryDir dir;
    // Both folder paths end with a slash because the fixture and the tests build file paths by
    // plain string concatenation.
    QString data = dir.path() + QStringLiteral("/data/");
    QString images = dir.path() + QStringLiteral("/Images/");
    // The cache is declared after dir, data and images, and members are initialised in declaration
    // order, so both paths are set before the cache is constructed with them.
    TLocalImages cache{data, images};
    std::vector<TImageInfo> asked;

    void SetUp() override
    {
        QDir().mkpath(data);
        QDir().mkpath(images);
        // The fetch hook only records each requested record. A test plays the network by calling
        // parseData or fetchFailed itself.
        cache.requestFetch = [this](const TImageInfo &r) { asked.push_back(r); };
    }

    std::vector<int> askedIds() const
    {
        std::vector<int> ids;
        for (const TImageInfo &r : asked)
            ids.push_back(r.identifier);
        return ids;
    }
    // Gives the stored file of an image; for example, file(0, 2, 17) is data +
    // "LImages/a0/p2i17.dat".
    QString file(int account, int profile, int id) const
    {
        return data + QStringLiteral("LImages/a%1/p%2i%3.dat").arg(account).arg(profile).arg(id);
    }
};

using LocalImagesFetch = Fixture;

TEST_F(LocalImagesFetch, FetchesOneAtATimeInListOrder)
{
    // Load selects the account whose index file and image folder the cache uses, and it runs
    // before any list is processed.
    cache.Load(0);
    // Of the three new records, only the first is requested at once; the rest wait until it is
    // answered.
    cache.processImageArray({record(1, 2, 1),
                             record(2, 2, 1, 0, QStringLiteral("http://127.0.0.1/x.png")),
                             record(3, 2, 1, 1)},
                            2);
    EXPECT_EQ(askedIds(), std::vector<int>({1}));
    cache.tryLoadNextImage(); // one is under way: nothing new
    EXPECT_EQ(askedIds(), std::vector<int>({1}));
    EXPECT_TRUE(cache.findImageInfo(1)->loading);

    const QByteArray png = pngBytes({8, 8}, Qt::red, Qt::blue);
    // A successful answer is written to the account's file unchanged. The record is marked loaded
    // and no longer loading, and the next record in the list is requested straight away.
    cache.parseData(1, png);
    EXPECT_EQ(readFile(file(0, 2, 1)), png);
    EXPECT_TRUE(cache.findImageInfo(1)->loaded);
    EXPECT_FALSE(cache.findImageInfo(1)->loading);
    ASSERT_EQ(askedIds(), std::vector<int>({1, 2}));
    EXPECT_EQ(asked[1].LoadURL, QStringLiteral("http://127.0.0.1/x.png"));

    cache.fetchFailed(2); // skipped until the next Load; the next one starts
    EXPECT_EQ(askedIds(), std::vector<int>({1, 2, 3}));
    cache.parseData(3, png);
    EXPECT_EQ(askedIds(), std::vector<int>({1, 2, 3}));
    // After the last answer no fetch is under way, so isFetching is false.
    EXPECT_FALSE(cache.isFetching());

    // The index was saved after every stored image; a new Load retries image 2.
    TLocalImages other(data, images);
    // A second cache on the same folders proves the index was written to disk, not only kept in
    // memory.
    std::vector<int> again;
    other.requestFetch = [&](const TImageInfo &r) { again.push_back(r.identifier); };
    // Loading the saved index restores the loaded flags. Image 2 failed, so it is not loaded and
    // is requested again.
    other.Load(0);
    ASSERT_EQ(other.info().size(), 3);
    EXPECT_TRUE(other.info()[0].loaded);
    EXPECT_FALSE(other.info()[1].loaded);
    EXPECT_TRUE(other.info()[2].loaded);
    other.tryLoadNextImage();
    EXPECT_EQ(again, std::vector<int>({2}));
    // A known identifier maps to its file path; an identifier not in the list gives an empty
    // string.
    EXPECT_EQ(other.getFilelocation(3), file(0, 2, 3));
    EXPECT_EQ(other.getFilelocation(4), QString());
}

TEST_F(LocalImagesFetch, HookThatAnswersAtOnceDoesNotRecurse)
{
    // The hook reports failure from inside the request itself. With 3000 records, a chain of
    // request, failure, next request that nested calls would be 3000 levels deep; the test checks
    // that all 3000 are still requested in order and that fetching ends.
    cache.requestFetch = [this](const TImageInfo &r) {
        asked.push_back(r);
        cache.fetchFailed(r.identifier);
    };
    cache.Load(0);
    QList<TImageInfo> many;
    for (int i = 1; i <= 3000; ++i)
        many.append(record(i, 1, 1));
    cache.processImageArray(many, 1);
    ASSERT_EQ(asked.size(), 3000u);
    EXPECT_EQ(asked.front().identifier, 1);
    EXPECT_EQ(asked.back().identifier, 3000);
    EXPECT_FALSE(cache.isFetching());
}

TEST_F(LocalImagesFetch, VersionChangeRefetchesAndAddressChangeDoesNot)
{
    cache.Load(0);
    // Record 17 is an icon (kind 1) and 18 a picture (kind 0); both are stored before the change
    // cases below.
    cache.processImageArray({record(17, 2, 1, 1), record(18, 2, 1)}, 2);
    const QByteArray v1 = pngBytes({4, 4}, Qt::red, Qt::red);
    cache.parseData(17, v1);
    cache.parseData(18, v1);
    ASSERT_TRUE(QFileInfo::exists(file(0, 2, 17)));
    asked.clear();

    // Only the address and name change: nothing happens.
    TImageInfo moved = record(17, 2, 1, 1, QStringLiteral("http://127.0.0.1/new.png"));
    moved.localName = QStringLiteral("renamed");
    // A new address and a new name alone do not count as a change. No fetch starts, the file
    // stays, and the stored address stays empty as it was first received.
    cache.processImageArray({moved, record(18, 2, 1)}, 2);
    EXPECT_TRUE(asked.empty());
    EXPECT_TRUE(QFileInfo::exists(file(0, 2, 17)));
    EXPECT_TRUE(cache.findImageInfo(17)->LoadURL.isEmpty());

    // A new version: the file goes, the record comes back at the end and is fetched.
    cache.processImageArray({record(17, 2, 2, 1), record(18, 2, 1)}, 2);
    // A new version deletes the old file before the image is fetched again.
    EXPECT_FALSE(QFileInfo::exists(file(0, 2, 17)));
    EXPECT_EQ(askedIds(), std::vector<int>({17}));
    ASSERT_EQ(cache.info().size(), 2);
    // The changed record is moved to the end of the list, so the order becomes 18 then 17.
    EXPECT_EQ(cache.info()[0].identifier, 18);
    EXPECT_EQ(cache.info()[1].version, 2);
    const QByteArray v2 = pngBytes({4, 4}, Qt::green, Qt::green);
    cache.parseData(17, v2);
    EXPECT_EQ(readFile(file(0, 2, 17)), v2);

    // A changed kind or flag counts like a version.
    asked.clear();
    // Only fullcolor differs from the stored record 18, yet it is fetched again and the stored
    // flag updated.
    TImageInfo flagged = record(18, 2, 1);
    flagged.fullcolor = true;
    cache.processImageArray({record(17, 2, 2, 1), flagged}, 2);
    EXPECT_EQ(askedIds(), std::vector<int>({18}));
    EXPECT_TRUE(cache.findImageInfo(18)->fullcolor);
}

TEST_F(LocalImagesFetch, AnotherProfileRemovesTheOldImages)
{
    cache.Load(0);
    cache.processImageArray({record(1, 2, 1), record(2, 2, 1)}, 2);
    const QByteArray png = pngBytes({4, 4}, Qt::red, Qt::red);
    cache.parseData(1, png);
    cache.parseData(2, png);
    asked.clear();
    // A list for profile 3 replaces the profile 2 list. The old files are deleted and only the new
    // record is kept and requested.
    cache.processImageArray({record(5, 3, 1)}, 3);
    EXPECT_FALSE(QFileInfo::exists(file(0, 2, 1)));
    EXPECT_FALSE(QFileInfo::exists(file(0, 2, 2)));
    ASSERT_EQ(cache.info().size(), 1);
    EXPECT_EQ(askedIds(), std::vector<int>({5}));
}

TEST_F(LocalImagesFetch, LateAnswersOfAForgottenFetchAreDropped)
{
    cache.Load(0);
    // Record 17 is under way when the same list arrives again with a new version for 17.
    cache.processImageArray({record(17, 2, 1), record(18, 2, 1)}, 2);
    EXPECT_EQ(askedIds(), std::vector<int>({17}));
    // While 17 is fetched its version changes: the next fetch is 18, the late
    // answer for the old 17 is dropped, then the new 17 is fetched.
    cache.processImageArray({record(17, 2, 2), record(18, 2, 1)}, 2);
    EXPECT_EQ(askedIds(), std::vector<int>({17, 18}));
    // This answer belongs to the forgotten version of 17, so nothing is stored and 17 is requested
    // again only after 18 is answered.
    cache.parseData(17, pngBytes({4, 4}, Qt::red, Qt::red));
    EXPECT_FALSE(QFileInfo::exists(file(0, 2, 17)));
    const QByteArray png = pngBytes({4, 4}, Qt::blue, Qt::blue);
    cache.parseData(18, png);
    EXPECT_EQ(askedIds(), std::vector<int>({17, 18, 17}));
    cache.parseData(17, png);
    EXPECT_EQ(readFile(file(0, 2, 17)), png);

    // An account switch forgets the fetch under way; its answer never lands
    // in the other account.
    cache.processImageArray({record(17, 2, 2), record(18, 2, 1), record(19, 2, 1)}, 2);
    // Record 19 is now the fetch under way for account 0.
    EXPECT_EQ(asked.back().identifier, 19);
    // Switching to account 1 forgets the fetch of 19 that was started for account 0.
    cache.Load(1);
    cache.processImageArray({record(19, 2, 1), record(20, 2, 1)}, 2);
    EXPECT_EQ(asked.back().identifier, 20);
    // This late answer for account 0 is dropped and written to neither account's folder.
    cache.parseData(19, png);
    EXPECT_FALSE(QFileInfo::exists(file(1, 2, 19)));
    EXPECT_FALSE(QFileInfo::exists(file(0, 2, 19)));
    cache.parseData(20, png);
    // Once 20 is stored, 19 is requested again, now for account 1, and its answer is then kept.
    EXPECT_EQ(asked.back().identifier, 19);
    cache.parseData(19, png);
    EXPECT_TRUE(QFileInfo::exists(file(1, 2, 19)));

    // Answers nobody asked for are ignored.
    cache.parseData(99, png);
    // An answer for an identifier that was never requested creates no file.
    EXPECT_FALSE(QFileInfo::exists(file(1, 2, 99)));
}

TEST_F(LocalImagesFetch, RefusesBadAddressesAndBadAnswers)
{
    cache.Load(0);
    const QList<TImageInfo> list = {
        record(1, 2, 1, 0, QStringLiteral("ftp://127.0.0.1/a.png")),
        record(2, 2, 1, 0, QStringLiteral("file:///etc/passwd")),
        record(3, 2, 1, 0, QStringLiteral("javascript:alert(1)")),
        record(4, 2, 1, 0, QStringLiteral("http://")),
        record(5, 2, 1, 0, QStringLiteral("HTTPS://127.0.0.1/ok.png")),
        record(6, 2, 1),
        record(7, 2, 1),
        record(8, 2, 1),
        record(9, 2, 1),
    };
    // Only record 5 is requested at first. The addresses of records 1 to 4 (ftp, file, javascript
    // and an http address without a host) are refused without a request, while an upper-case HTTPS
    // scheme is accepted.
    cache.processImageArray(list, 2);
    EXPECT_EQ(askedIds(), std::vector<int>({5}));
    const QByteArray png = pngBytes({4, 4}, Qt::red, Qt::red);
    // The third argument is the status code. 404 lies outside 200 to 299, so nothing is stored and
    // the next record is requested.
    cache.parseData(5, png, 404); // not 2xx
    cache.parseData(6, {});       // empty
    // One byte over kMaxImageBytes is refused like a failed fetch.
    cache.parseData(7, QByteArray(TLocalImages::kMaxImageBytes + 1, 'x'));
    // 299 is the top of the accepted range, so record 8 is stored.
    cache.parseData(8, png, 299);
    EXPECT_EQ(askedIds(), std::vector<int>({5, 6, 7, 8, 9}));
    for (int id : {5, 6, 7})
        EXPECT_FALSE(QFileInfo::exists(file(0, 2, id))) << id;
    EXPECT_TRUE(QFileInfo::exists(file(0, 2, 8)));
    // Refused addresses and refused answers both leave the record not loaded.
    for (int id : {1, 2, 3, 4, 5, 6, 7})
        EXPECT_FALSE(cache.findImageInfo(id)->loaded) << id;
}

TEST_F(LocalImagesFetch, DamagedIndexLoadsEmptyAndIsReplaced)
{
    // An index file that cannot be decoded is treated as empty instead of stopping the Load.
    ASSERT_TRUE(
        writeFile(data + QStringLiteral("ImageInfo.0.dat"), QByteArray("\x78\x9c garbage")));
    cache.Load(0);
    EXPECT_TRUE(cache.info().isEmpty());
    // Processing a list saves the index, which overwrites the damaged file with a valid one that a
    // second cache can read.
    cache.processImageArray({record(1, 2, 1)}, 2);
    TLocalImages other(data, images);
    other.Load(0);
    EXPECT_EQ(other.info().size(), 1);
}

TEST_F(LocalImagesFetch, AccountsKeepTheirOwnIndexAndFiles)
{
    const QByteArray png0 = pngBytes({4, 4}, Qt::red, Qt::red);
    const QByteArray png1 = pngBytes({4, 4}, Qt::blue, Qt::blue);
    cache.Load(0);
    cache.processImageArray({record(7, 2, 1)}, 2);
    cache.parseData(7, png0);
    // Account 1 has no index yet, so it starts with an empty list even though account 0 has one.
    cache.Load(1);
    EXPECT_TRUE(cache.info().isEmpty());
    cache.processImageArray({record(7, 2, 1), record(8, 2, 1)}, 2);
    cache.parseData(7, png1);
    cache.parseData(8, png1);
    EXPECT_EQ(readFile(file(0, 2, 7)), png0);
    EXPECT_EQ(readFile(file(1, 2, 7)), png1);
    cache.Load(0);
    EXPECT_EQ(cache.info().size(), 1);
    // After switching back, image 7 is read from account 0's own file, which holds the red
    // picture.
    EXPECT_EQ(cache.getImage(7, 0).pixelColor(0, 0), QColor(Qt::red));

    // Swapping twice restores both; the list in memory is untouched.
    const QByteArray index0 = readFile(data + QStringLiteral("ImageInfo.0.dat"));
    // The index contents are kept so the swaps below can be checked against them.
    const QByteArray index1 = readFile(data + QStringLiteral("ImageInfo.1.dat"));
    // The swap exchanges the index files and image folders of the two accounts on disk; the list
    // already loaded in memory is left as it is.
    cache.switchAccountImages(0, 1);
    EXPECT_EQ(readFile(data + QStringLiteral("ImageInfo.0.dat")), index1);
    EXPECT_EQ(readFile(file(0, 2, 7)), png1);
    EXPECT_EQ(readFile(file(1, 2, 7)), png0);
    EXPECT_EQ(cache.info().size(), 1);
    // Swapping the same pair again restores both accounts' files exactly.
    cache.switchAccountImages(0, 1);
    EXPECT_EQ(readFile(data + QStringLiteral("ImageInfo.0.dat")), index0);
    EXPECT_EQ(readFile(data + QStringLiteral("ImageInfo.1.dat")), index1);
    EXPECT_EQ(readFile(file(0, 2, 7)), png0);

    // A swap with an account without cache moves the cache over.
    cache.switchAccountImages(1, 2);
    // Account 1's index and image folder have moved to account 2, so nothing is left under account
    // 1.
    EXPECT_FALSE(QFileInfo::exists(data + QStringLiteral("ImageInfo.1.dat")));
    EXPECT_FALSE(QFileInfo::exists(data + QStringLiteral("LImages/a1")));
    EXPECT_EQ(readFile(data + QStringLiteral("ImageInfo.2.dat")), index1);
    EXPECT_EQ(readFile(file(2, 2, 8)), png1);

    // A stale temporary name from an interrupted swap does not block a swap.
    ASSERT_TRUE(writeFile(data + QStringLiteral("LImages/axt/junk.dat"), "x"));
    // Leftover files under the names the swap uses for temporary storage must not make the next
    // swap fail.
    ASSERT_TRUE(writeFile(data + QStringLiteral("ImageInfo.dxt"), "x"));
    cache.switchAccountImages(0, 2);
    EXPECT_EQ(readFile(file(2, 2, 7)), png0);
    EXPECT_EQ(readFile(file(0, 2, 8)), png1);

    // Clearing an account deletes only its index file; its stored images remain on disk.
    cache.ClearImagesOfAccount(0);
    EXPECT_FALSE(QFileInfo::exists(data + QStringLiteral("ImageInfo.0.dat")));
    EXPECT_TRUE(QFileInfo::exists(file(0, 2, 8)));
    // Removing an account deletes both its index file and its image folder.
    cache.removeAccountImages(2);
    EXPECT_FALSE(QFileInfo::exists(data + QStringLiteral("ImageInfo.2.dat")));
    EXPECT_FALSE(QFileInfo::exists(data + QStringLiteral("LImages/a2")));
}

// ---------------------------------------------------------------------------
// Pictures

using LocalImagesPictures = Fixture;

// Both images are converted to ARGB32 before comparing, so a different pixel format alone is not a
// difference. A null first image never matches.
bool sameImage(const QImage &a, const QImage &b)
{
    return !a.isNull() && a.size() == b.size() &&
           a.convertToFormat(QImage::Format_ARGB32) == b.convertToFormat(QImage::Format_ARGB32);
}

TEST_F(LocalImagesPictures, NumberedIconsAndTheirLimits)
{
    // An icon number is looked up as the resource named by numberedIconName.
    EXPECT_TRUE(sameImage(cache.getIcon(5, 0, false), cache.getResourceImage("IM005")));
    // Numbers 0, 999, 1000 and negative ones give a null icon. Where the second argument is 7, no
    // custom image 7 is in the list, so nothing is found that way either.
    EXPECT_TRUE(cache.getIcon(0, 7, false).isNull());
    EXPECT_TRUE(cache.getIcon(1000, 7, false).isNull());
    EXPECT_TRUE(cache.getIcon(999, 0, false).isNull());
    EXPECT_TRUE(cache.getIcon(-3, 7, false).isNull());
    EXPECT_TRUE(cache.getIcon(998, 0, false).isNull()); // no such icon anywhere
    // Spelling of the name does not matter.
    EXPECT_TRUE(sameImage(cache.getResourceImage("im475"), cache.getResourceImage("IM475")));
    // Requesting a name with or without its file extension gives the same picture.
    EXPECT_TRUE(sameImage(cache.getResourceImage("winter.jpeg"), cache.getResourceImage("winter")));
    // Numbers are padded to three digits: 5 becomes "IM005", while 241 needs no padding.
    EXPECT_EQ(kavro::numberedIconName(5), QStringLiteral("IM005"));
    EXPECT_EQ(kavro::numberedIconName(241), QStringLiteral("IM241"));
}

TEST_F(LocalImagesPictures, TintAndInvertKeepTheShape)
{
    // Passing a size renders the icon at exactly 48 × 48.
    const QImage plain = cache.getResourceImage("IM001", {48, 48});
    ASSERT_EQ(plain.size(), QSize(48, 48));
    // The tint colour 0x80123456 has alpha 0x80; only its colour part 0x123456 is applied, and the
    // picture's own alpha is kept.
    const QImage tinted = cache.imageNamedOfColor("IM001", 0x80123456, {48, 48});
    const QImage inverted = cache.getIcon(1, 0, true, {48, 48});
    // Opaque and fully clear pixels are counted so the test below cannot pass on an icon that is
    // empty or completely filled.
    int opaque = 0, clear = 0;
    for (int y = 0; y < 48; ++y) {
        for (int x = 0; x < 48; ++x) {
            const QRgb p = plain.pixel(x, y), t = tinted.pixel(x, y), i = inverted.pixel(x, y);
            // Tinting and inverting change colour only, never alpha, so the icon keeps its
            // outline.
            ASSERT_EQ(qAlpha(t), qAlpha(p));
            ASSERT_EQ(qAlpha(i), qAlpha(p));
            if (qAlpha(p) == 255) {
                ++opaque;
                ASSERT_EQ(p & 0xFFFFFF, 0x000000u); // a black silhouette
                ASSERT_EQ(t & 0xFFFFFF, 0x123456u); // the colour, its alpha ignored
                ASSERT_EQ(i & 0xFFFFFF, 0xFFFFFFu);
            } else if (qAlpha(p) == 0) {
                ++clear;
            }
        }
    }
    // More than 100 pixels of each kind shows that the comparisons above covered both the
    // silhouette and its background.
    EXPECT_GT(opaque, 100);
    EXPECT_GT(clear, 100);
    // Colour 0 leaves the picture as it is.
    EXPECT_TRUE(sameImage(cache.imageNamedOfColor("IM001", 0, {48, 48}), plain));
}

TEST_F(LocalImagesPictures, ColorBitmapExRemovesAlphaAtTheThreshold)
{
    // The alphas 200, 201 and 0 sit on both sides of the threshold used by colorBitmapEx.
    QImage img(3, 1, QImage::Format_ARGB32);
    img.setPixel(0, 0, qRgba(10, 20, 30, 200));
    img.setPixel(1, 0, qRgba(10, 20, 30, 201));
    img.setPixel(2, 0, qRgba(10, 20, 30, 0));
    QImage keep = img;
    // With the flag set, alpha at or below 200 becomes 0 and alpha above it becomes 255, while the
    // colour part becomes 0xAABBCC. So 200 gives 0x00AABBCC and 201 gives 0xFFAABBCC.
    TLocalImages::colorBitmapEx(img, 0x00AABBCC, true);
    EXPECT_EQ(img.pixel(0, 0), 0x00AABBCCu);
    EXPECT_EQ(img.pixel(1, 0), 0xFFAABBCCu);
    EXPECT_EQ(img.pixel(2, 0), 0x00AABBCCu);
    // colorBitmap replaces only the colour and keeps each pixel's alpha: 200 is 0xC8, so the
    // result is 0xC8AABBCC.
    TLocalImages::colorBitmap(keep, 0xFFAABBCC);
    EXPECT_EQ(keep.pixel(0, 0), 0xC8AABBCCu);
    // Inverting computes 255 minus each colour channel and keeps alpha 201 (0xC9). 0xAA, 0xBB and
    // 0xCC become 0x55, 0x44 and 0x33, giving 0xC9554433.
    TLocalImages::invertBitmap(keep);
    EXPECT_EQ(keep.pixel(1, 0), 0xC9554433u);
    QImage none;
    // Colouring a null image leaves it null.
    TLocalImages::colorBitmap(none, 0xFF000000);
    EXPECT_TRUE(none.isNull());
}

TEST_F(LocalImagesPictures, CustomIconsAreSquaredAndKindIsChecked)
{
    cache.Load(0);
    // Records 17 and 18 are icons (kind 1) and 19 is a picture (kind 0).
    cache.processImageArray({record(17, 2, 1, 1), record(18, 2, 1, 1), record(19, 2, 1, 0)}, 2);
    cache.parseData(17, pngBytes({200, 100}, Qt::red, Qt::blue));
    cache.parseData(18, pngBytes({40, 60}, Qt::red, Qt::red));
    // Data that is not a picture is still stored; it only fails later when decoded.
    cache.parseData(19, "not a picture");

    // Number 999 is not a valid icon, so custom image 17 is used. Its 200 × 100 picture becomes
    // 100 × 100, and 18's 40 × 60 becomes 60 × 60: the side matches the height.
    const QImage wide = cache.getIcon(999, 17, true);
    ASSERT_EQ(wide.size(), QSize(100, 100));
    // Red 0xFF0000 inverts to 0x00FFFF. Column 10 of the squared icon still lies in the left half
    // after scaling, and column 90 in the blue half, which inverts to 0xFFFF00.
    EXPECT_EQ(wide.pixel(10, 50), 0xFF00FFFFu); // red inverted, stretched
    EXPECT_EQ(wide.pixel(90, 50), 0xFFFFFF00u); // blue inverted
    EXPECT_EQ(cache.getIcon(999, 18, false).size(), QSize(60, 60));

    // The second argument of getImage is the expected kind. Image 17 is an icon, so asking for
    // kind 0 gives nothing, while kind 1 gives the unsquared 200 × 100 picture.
    EXPECT_TRUE(cache.getImage(17, 0).isNull()); // an icon, not a picture
    EXPECT_EQ(cache.getImage(17, 1).size(), QSize(200, 100));
    EXPECT_TRUE(cache.getImage(19, 0).isNull()); // stored but not decodable
    EXPECT_TRUE(cache.getImage(20, 0).isNull());

    // The monochrome check gives true both for a stored icon and for the unknown identifier 42,
    // which is not full colour either.
    EXPECT_TRUE(cache.isMonochrome(17));
    EXPECT_TRUE(cache.isMonochrome(42));
    EXPECT_FALSE(cache.isFullColor(42));
}

TEST_F(LocalImagesPictures, DemoModeUsesNamedImages)
{
    cache.Load(0);
    // In demo mode some identifiers are served from named resources instead of the cache, and
    // other identifiers give a null image.
    cache.setDemoMode(true);
    EXPECT_TRUE(sameImage(cache.getImage(400019, 1), cache.getResourceImage("demo1_floorplan")));
    EXPECT_TRUE(sameImage(cache.getImage(21, 0), cache.getResourceImage("linen6")));
    EXPECT_TRUE(cache.getImage(17, 0).isNull());
}

TEST_F(LocalImagesPictures, NamesArePlainAndFilesComeFromTheImagesFolder)
{
    // Picture files placed directly in the images folder are found by name, including one with a
    // .jpeg extension and one named like a numbered icon.
    ASSERT_TRUE(
        writeFile(images + QStringLiteral("custom.png"), pngBytes({6, 6}, Qt::red, Qt::red)));
    ASSERT_TRUE(
        writeFile(images + QStringLiteral("IM900.png"), pngBytes({6, 6}, Qt::red, Qt::red)));
    ASSERT_TRUE(
        writeFile(images + QStringLiteral("photo.jpeg"), pngBytes({6, 6}, Qt::red, Qt::red)));
    ASSERT_TRUE(
        writeFile(dir.path() + QStringLiteral("/secret.png"), pngBytes({6, 6}, Qt::red, Qt::red)));
    EXPECT_EQ(cache.getResourceImage("custom").size(), QSize(6, 6));
    EXPECT_EQ(cache.getResourceImage("photo.jpeg").size(), QSize(6, 6));
    // Icon 900 has no built-in picture, so it is taken from IM900.png in the images folder.
    EXPECT_EQ(cache.getIcon(900, 0, false).size(), QSize(6, 6));
    EXPECT_TRUE(cache.getResourceImage("missing").isNull());
    // Names containing a separator, "..", or nothing at all are refused, so secret.png one folder
    // up stays out of reach.
    for (const char *bad : {"../secret", "../secret.png", "a/b", "a\\b", "..", ""})
        EXPECT_TRUE(cache.getResourceImage(QString::fromLatin1(bad)).isNull()) << bad;
}

// A BMP file header whose picture claims width × height pixels, with no
// pixels after it.
QByteArray bmpClaiming(qint32 width, qint32 height)
{
    // Only the two headers are written; the file size field of 54 covers them alone, so no pixel
    // data follows.
    QByteArray b;
    QDataStream out(&b, QIODevice::WriteOnly);
    out.setByteOrder(QDataStream::LittleEndian);
    out.writeRawData("BM", 2);
    // File header: total size 54, reserved 0, and pixel data at offset 54.
    out << quint32(54) << quint32(0) << quint32(54);                // file header
    // Info header: 40 bytes long, the claimed width and height, one plane and 24 bits per pixel.
    // The two 2835 values are pixels per metre, about 72 dpi.
    out << quint32(40) << width << height << quint16(1) << quint16(24) // info header
        << quint32(0) << quint32(0) << qint32(2835) << qint32(2835) << quint32(0) << quint32(0);
    return b;
}

TEST(PictureDecoding, DecodesWhatItCanAndRefusesWhatItCannotHold)
{
    // A valid PNG decodes to its own size.
    EXPECT_EQ(TLocalImages::parseDataToBitmap(pngBytes({6, 4}, Qt::red, Qt::blue)).size(),
              QSize(6, 4));
    // Not a picture, empty, too many bytes, a header claiming a giant.
    EXPECT_TRUE(TLocalImages::parseDataToBitmap("<html>not found</html>").isNull());
    EXPECT_TRUE(TLocalImages::parseDataToBitmap({}).isNull());
    QByteArray big = pngBytes({6, 4}, Qt::red, Qt::blue);
    // Padding a valid PNG with kMaxImageBytes extra zero bytes pushes the total over the byte
    // limit, so it is refused before decoding.
    big.append(QByteArray(TLocalImages::kMaxImageBytes, '\0'));
    EXPECT_TRUE(TLocalImages::parseDataToBitmap(big).isNull());
    // Both headers are refused. 8000 × 8000 is 64,000,000 pixels, so the accepted size lies below
    // that.
    EXPECT_TRUE(TLocalImages::parseDataToBitmap(bmpClaiming(100000, 100000)).isNull());
    EXPECT_TRUE(TLocalImages::parseDataToBitmap(bmpClaiming(8000, 8000)).isNull());
    // Cut short: whatever comes out, it is not larger than claimed.
    const QImage cut = TLocalImages::parseDataToBitmap(bmpClaiming(64, 64));
    // A truncated 64 × 64 picture may decode or not, but it must never come out larger than its
    // header claims.
    EXPECT_TRUE(cut.isNull() || cut.size() == QSize(64, 64));
}

TEST(IconTable, EveryEntryDraws)
{
    // Every table entry must render at its default size in ARGB32 and also at a requested 24 × 24.
    for (const kavro::TIconEntry &e : kavro::iconTable()) {
        const QImage def = kavro::renderIconEntry(e);
        ASSERT_FALSE(def.isNull()) << e.name;
        EXPECT_EQ(def.size(), kavro::defaultIconSize(e)) << e.name;
        EXPECT_EQ(def.format(), QImage::Format_ARGB32) << e.name;
        const QImage small = kavro::renderIconEntry(e, {24, 24});
        ASSERT_FALSE(small.isNull()) << e.name;
        // Looking an entry up by its own name must return that same table element, compared by
        // address.
        EXPECT_EQ(kavro::findIconEntry(QString::fromLatin1(e.name)), &e) << e.name;
        // Entries backed by an SVG must have that file in the resources and draw at least one
        // fully opaque pixel.
        if (e.svg) {
            EXPECT_TRUE(QFile::exists(kavro::iconResourcePath(e.svg))) << e.svg;
            // Something visible is drawn.
            bool any = false;
            for (int y = 0; y < def.height() && !any; ++y)
                for (int x = 0; x < def.width() && !any; ++x)
                    any = qAlpha(def.pixel(x, y)) == 255;
            EXPECT_TRUE(any) << e.name;
        }
    }
    EXPECT_EQ(kavro::findIconEntry("nothing"), nullptr);
    // The rotate icon is a strip six times as wide as it is high.
    const QImage rotate = kavro::renderIconEntry(*kavro::findIconEntry("rotate"));
    EXPECT_EQ(rotate.width(), 6 * rotate.height());
    // The blinds entries are distinct pictures; the first and fifth must not draw the same image.
    EXPECT_FALSE(sameImage(kavro::renderIconEntry(*kavro::findIconEntry("blinds01-1")),
                           kavro::renderIconEntry(*kavro::findIconEntry("blinds01-5"))));
    // IMnone draws nothing, so pixel (5, 5) is fully transparent.
    EXPECT_EQ(qAlpha(kavro::renderIconEntry(*kavro::findIconEntry("IMnone")).pixel(5, 5)), 0);
}

// ---------------------------------------------------------------------------
// Design

using kavro::PaletteRole;

// The palette as tabled: role, then schemes 1-6.
const char *const kPaletteTable = R"(
accent | FF2DBECD | FF00AFED | FFFD687D | FF5F6480 | FF4E8C8C | FF98667E
card highlight | FF2DBECD | FF00AFED | FFFD687D | FF5F6480 | FF4E8C8C | FFFDF3F4
selected text | FFF4F4F8 | FFF4F4F8 | FFF4F4F8 | FF5F6480 | FF204B44 | FF3E2635
text | FF4A4A4A | FF4A4A4A | FF4A4A4A | FFFFFFFF | FFFBFDFD | FFFDF3F4
secondary text | FFF4F4F8 | FFF4F4F8 | FFF4F4F8 | FFFFFFFF | FFFFFFFF | FF98667E
page background | FFEFEFF4 | FFEFEFF4 | FFEFEFF4 | FF10101C | FF0D2726 | FF1F101B
card | FFFFFFFF | FFFFFFFF | FFFFFFFF | FF212436 | FF204B44 | FF3E2635
photo page background | FF2DBECD | FF00AFED | FFFD687D | FF5F6480 | FF0D2726 | FF1F101B
header background | FFEFEFF4 | FFEFEFF4 | FFEFEFF4 | FF10101C | FF0E2725 | FF1F111C
header text | FF4A4A4A | FF4A4A4A | FF4A4A4A | FFDCE3FF | FFFFFFFF | FFF9E3FD
header accent | FF2DBECD | FF00AFED | FFFD687D | FFDCE3FF | FFFFFFFF | FFF9E3FD
page underlay | FFEFEFF4 | FFEFEFF4 | FFEFEFF4 | FF10101C | FF10101C | FF10101C
card shadow | FFA4A4A8 | FFA4A4A8 | FFA4A4A8 | C2000000 | C2000000 | C2000000
photo shadow | C2000000 | C2000000 | C2000000 | C2000000 | C2000000 | C2000000
round button | FFEFEFF4 | FFEFEFF4 | FFEFEFF4 | FF5F6480 | FF4E8C8C | FF98667E
round button pressed | FF2DBECD | FF00AFED | FFFD687D | FF10101C | FF183935 | FF1F101B
round button icon | FF2DBECD | FF00AFED | FFFD687D | FFFFFFFF | FFFFFFFF | FFFFFFFF
round button icon pressed | FFEFEFF4 | FFEFEFF4 | FFEFEFF4 | FFFFFFFF | FFFFFFFF | FFFFFFFF
row button selected icon | FFF7F7F9 | FFF7F7F9 | FFF7F7F9 | FF404358 | FF376B68 | FF6A4558
row button selected | FFA2D9E1 | FF90D0EF | FFEFB3BC | FF10101C | FF183935 | FF1F101B
disabled control | FFA2D9E1 | FF90D0EF | FFEFB3BC | FF9FA0AB | FF96B4B3 | FFB3A2AB
row button disabled icon | FFF7F7F9 | FFF7F7F9 | FFF7F7F9 | FF9FA0AB | FF96B4B3 | FFB3A2AB
info text | FF4A4A4A | FF4A4A4A | FF4A4A4A | FFFFFFFF | FFFFFFFF | FFFDF3F4
value text | FF717171 | FF717171 | FF717171 | FFAAAAAA | FFDDDDDD | FFAAAAAA
chart series | FF2DBECD | FF00AFED | FFFD687D | FFCDC3F4 | FF4E8C8C | FFFDF3F4
)";

TEST(Design, PaletteOfEverySchemeAndTheClassicLook)
{
    // trimmed() removes the newlines at both ends of the raw string, so the split gives exactly
    // one row per role.
    const QStringList rows = QString::fromLatin1(kPaletteTable).trimmed().split(QLatin1Char('\n'));
    // The row index is cast to PaletteRole, so rows must follow the enum's order and match its
    // count.
    ASSERT_EQ(rows.size(), kavro::kPaletteRoleCount);
    for (int role = 0; role < rows.size(); ++role) {
        const QStringList cells = rows[role].split(QLatin1Char('|'));
        // Each row has seven cells: the role name, then schemes 1 to 6.
        ASSERT_EQ(cells.size(), 7);
        for (int scheme = 1; scheme <= 6; ++scheme) {
            // Cells are read as hexadecimal, so "FF2DBECD" gives 0xFF2DBECD.
            const TAlphaColor want = cells[scheme].trimmed().toUInt(nullptr, 16);
            EXPECT_EQ(kavro::paletteColor(kavro::kDesignOne, scheme, PaletteRole(role)), want)
                << cells[0].toStdString() << " scheme " << scheme;
            // The classic design has no palette; every role gives 0 in every scheme.
            EXPECT_EQ(kavro::paletteColor(kavro::kDesignClassic, scheme, PaletteRole(role)), 0u);
        }
        // Schemes 0 and 7 lie outside 1 to 6 and give 0.
        EXPECT_EQ(kavro::paletteColor(kavro::kDesignOne, 0, PaletteRole(role)), 0u);
        EXPECT_EQ(kavro::paletteColor(kavro::kDesignOne, 7, PaletteRole(role)), 0u);
    }
    for (int scheme = 1; scheme <= 6; ++scheme) {
        // Schemes 4, 5 and 6 are the dark ones, and only in the design with a palette.
        EXPECT_EQ(kavro::isDarkDesign(kavro::kDesignOne, scheme), scheme >= 4);
        EXPECT_FALSE(kavro::isDarkDesign(kavro::kDesignClassic, scheme));
    }
}

TEST(Design, FontRoles)
{
    using kavro::FontRole;
    using kavro::FontWeight;
    struct Row
    {
        FontRole role;
        FontWeight designWeight;
        double designSize;
        FontWeight classicWeight;
        double classicSize;
    };
    const Row rows[] = {
        {FontRole::Base, FontWeight::Light, 18, FontWeight::Regular, 16},
        {FontRole::Title, FontWeight::Semibold, 24, FontWeight::Bold, 16},
        {FontRole::Small, FontWeight::Light, 14, FontWeight::Regular, 16},
        {FontRole::Label, FontWeight::Light, 14, FontWeight::Regular, 14},
        {FontRole::Value, FontWeight::Light, 16, FontWeight::Regular, 16},
        {FontRole::ValueRegular, FontWeight::Regular, 16, FontWeight::Regular, 16},
        {FontRole::LargeValue, FontWeight::Light, 30, FontWeight::Regular, 16},
        {FontRole::HugeValue, FontWeight::Regular, 40, FontWeight::Regular, 40},
        {FontRole::Tiny, FontWeight::Light, 9, FontWeight::Regular, 9},
        {FontRole::Caption, FontWeight::Light, 12, FontWeight::Regular, 12},
        {FontRole::Cell, FontWeight::Light, 12, FontWeight::Regular, 10},
        {FontRole::PhotoIcon, FontWeight::Regular, 18, FontWeight::Regular, 16},
    };
    for (const Row &r : rows) {
        // The scale multiplies the size only; for example, Title's 24 at 1.5 becomes 36. The
        // family and weight come from the role.
        const auto d = kavro::fontDef(kavro::kDesignOne, r.role, 1.5);
        EXPECT_EQ(d, (kavro::TFontDef{QStringLiteral("SF Pro Display"), r.designWeight,
                                      r.designSize * 1.5}))
            << int(r.role);
        // The classic design uses Arial, and scale 2.0 doubles sizes, so Base's 16 becomes 32.
        const auto c = kavro::fontDef(kavro::kDesignClassic, r.role, 2.0);
        EXPECT_EQ(c,
                  (kavro::TFontDef{QStringLiteral("Arial"), r.classicWeight, r.classicSize * 2.0}))
            << int(r.role);
    }
    // makeFont maps the Semibold weight to QFont::DemiBold and uses the size, 24 at scale 1, as
    // the point size.
    const QFont title = kavro::makeFont(kavro::fontDef(kavro::kDesignOne, FontRole::Title, 1));
    EXPECT_EQ(title.weight(), QFont::DemiBold);
    EXPECT_DOUBLE_EQ(title.pointSizeF(), 24);
}

TEST(Design, PageScaleSteps)
{
    // Positions 0 to 9 of the scale control map to these ten factors.
    const double steps[] = {0.5, 0.6, 0.8, 1.0, 1.2, 1.5, 2.0, 2.5, 3.0, 4.0};
    for (int i = 0; i < 10; ++i)
        EXPECT_DOUBLE_EQ(kavro::pageScaleForPosition(i), steps[i]);
    // Positions below 0 or above 9 are clamped to the first or last step.
    EXPECT_DOUBLE_EQ(kavro::pageScaleForPosition(-1), 0.5);
    EXPECT_DOUBLE_EQ(kavro::pageScaleForPosition(12), 4.0);
    // Values between steps go to a neighbouring step: 2.2 gives 6 (2.0), 2.7 gives 7 (2.5), and
    // 1.1 gives 3 (1.0). Values outside the range clamp to 0 and 9.
    const std::pair<double, int> shown[] = {
        {0.3, 0}, {0.5, 0}, {0.55, 1}, {0.6, 1}, {0.65, 1}, {0.7, 2}, {0.8, 2},
        {1.0, 3}, {1.2, 4}, {1.5, 5},  {2.0, 6}, {2.5, 7},  {3.0, 8}, {3.5, 8},
        {4.0, 9}, {5.0, 9}, {1.1, 3},  {0.9, 2}, {-1, 0},   {2.2, 6}, {2.7, 7},
    };
    for (const auto &[scale, pos] : shown)
        EXPECT_EQ(kavro::positionForPageScale(scale), pos) << scale;
    // Every step is shown at its own position, except the first.
    for (int i = 1; i < 10; ++i)
        EXPECT_EQ(kavro::positionForPageScale(steps[i]), i == 1 ? 1 : i) << steps[i];
}

TEST(Design, LooksOfTheStyleDialog)
{
    using kavro::TDesignChoice;
    // The classic design with scheme 0 is look 1.
    EXPECT_EQ(kavro::lookForDesign(0, 0), 1);
    // Schemes 1 to 6 map to looks 2 to 7, except that schemes 2 and 3 swap: scheme 2 is look 4 and
    // scheme 3 is look 3.
    const int looks[] = {2, 4, 3, 5, 6, 7};
    for (int scheme = 1; scheme <= 6; ++scheme)
        EXPECT_EQ(kavro::lookForDesign(1, scheme), looks[scheme - 1]);
    // designForLook gives the design, the scheme and a flag. The flag follows the second argument
    // only for looks 2 to 4 and is false for looks 1 and 5 to 7.
    EXPECT_EQ(kavro::designForLook(1, true), (TDesignChoice{0, 0, false}));
    EXPECT_EQ(kavro::designForLook(2, true), (TDesignChoice{1, 1, true}));
    EXPECT_EQ(kavro::designForLook(3, false), (TDesignChoice{1, 3, false}));
    EXPECT_EQ(kavro::designForLook(4, true), (TDesignChoice{1, 2, true}));
    EXPECT_EQ(kavro::designForLook(5, true), (TDesignChoice{1, 4, false}));
    EXPECT_EQ(kavro::designForLook(6, true), (TDesignChoice{1, 5, false}));
    EXPECT_EQ(kavro::designForLook(7, true), (TDesignChoice{1, 6, false}));
    // Look 3 shows a dark preview only when the second argument is true; look 5 does not, even
    // with true.
    EXPECT_TRUE(kavro::showsDarkPreview(3, true));
    EXPECT_FALSE(kavro::showsDarkPreview(3, false));
    EXPECT_FALSE(kavro::showsDarkPreview(5, true));
    EXPECT_FALSE(sameImage(kavro::renderDesignPreview(2, {90, 160}),
                           kavro::renderDesignPreview(5, {90, 160})));

    // The design object is a single shared instance. The test clears the hook and restores design
    // 1, scheme 1 at the end, so later tests are not affected.
    auto &design = kavro::TkavroDesign::instance();
    std::vector<TDesignChoice> saved;
    design.onDesignSaved = [&](const TDesignChoice &c) { saved.push_back(c); };
    // With the fourth argument false, the save hook is not called. Scheme 5 is dark, and its card
    // colour matches the palette table's card row.
    design.setDesign(1, 5, false, false);
    EXPECT_TRUE(saved.empty());
    EXPECT_TRUE(design.isDark());
    EXPECT_EQ(design.color(PaletteRole::Card), 0xFF204B44u);
    // With the fourth argument true, the hook is called once with the new choice.
    design.setDesign(0, 0, false, true);
    ASSERT_EQ(saved.size(), 1u);
    EXPECT_EQ(saved[0], (TDesignChoice{0, 0, false}));
    // The classic design has no palette colours and no card shape.
    EXPECT_EQ(design.color(PaletteRole::Accent), 0u);
    EXPECT_FALSE(design.cardShape(kavro::CardPosition::Both).has_value());
    design.onDesignSaved = nullptr;
    design.setDesign(1, 1, false, false);
}

TEST(Design, CardShapes)
{
    using kavro::CardPosition;
    // These are the expected paths for a 100 × 100 card: Both cuts the top-right and bottom-left
    // corners, Top only the top-right, Bottom only the bottom-left.
    const std::pair<CardPosition, const char *> unit[] = {
        {CardPosition::Both, "M0,0 L90,0 L100,10 L100,100 L10,100 L0,90 Z"},
        {CardPosition::Top, "M0,0 L90,0 L100,10 L100,100 L0,100 Z"},
        {CardPosition::Bottom, "M0,0 L100,0 L100,100 L10,100 L0,90 Z"},
        {CardPosition::Neither, "M0,0 L100,0 L100,100 L0,100 Z"},
    };
    for (const auto &[pos, path] : unit) {
        // Schemes 5 and 6 use chamfered cards, and the shape's tag equals the position's enum
        // value.
        for (int scheme : {5, 6}) {
            const auto shape = kavro::makeCardShape(1, scheme, pos);
            ASSERT_TRUE(shape.has_value());
            EXPECT_EQ(shape->kind, kavro::TCardShape::Kind::Chamfered);
            EXPECT_EQ(shape->pathData, QString::fromLatin1(path));
            EXPECT_EQ(shape->tag, int(pos));
        }
    }
    // At 300 × 80 the top-right cut is 24 (300 − 276) and the bottom-left cut is 12 (80 − 68), not
    // the 10 of the unit card.
    EXPECT_EQ(kavro::chamferPathData(CardPosition::Both, 300, 80),
              QStringLiteral("M0,0 L276,0 L300,24 L300,80 L12,80 L0,68 Z"));
    EXPECT_EQ(kavro::chamferPathData(CardPosition::Top, 300, 80),
              QStringLiteral("M0,0 L276,0 L300,24 L300,80 L0,80 Z"));
    EXPECT_EQ(kavro::chamferPathData(CardPosition::Bottom, 300, 80),
              QStringLiteral("M0,0 L300,0 L300,80 L12,80 L0,68 Z"));
    const QPainterPath chamfered =
        kavro::cardPath(*kavro::makeCardShape(1, 5, CardPosition::Both), {300, 80});
    // (299, 1) lies inside the cut top-right corner, so it is outside the path; (270, 5) is
    // inside. (1, 79) lies in the bottom-left cut.
    EXPECT_FALSE(chamfered.contains(QPointF(299, 1)));
    EXPECT_TRUE(chamfered.contains(QPointF(270, 5)));
    EXPECT_FALSE(chamfered.contains(QPointF(1, 79)));

    // Schemes 1 to 4 use rounded cards with radius 21. A Top card rounds only its top corners.
    for (int scheme : {1, 2, 3, 4}) {
        const auto top = kavro::makeCardShape(1, scheme, CardPosition::Top);
        ASSERT_TRUE(top.has_value());
        EXPECT_EQ(top->kind, kavro::TCardShape::Kind::Rounded);
        EXPECT_DOUBLE_EQ(top->radius, 21);
        EXPECT_TRUE(top->roundTop);
        EXPECT_FALSE(top->roundBottom);
    }
    const QPainterPath rounded =
        kavro::cardPath(*kavro::makeCardShape(1, 1, CardPosition::Top), {300, 80});
    // (1, 1) lies in the rounded top-left corner and is outside the path; (1, 79) is in the square
    // bottom corner and is inside.
    EXPECT_FALSE(rounded.contains(QPointF(1, 1)));
    EXPECT_TRUE(rounded.contains(QPointF(1, 79)));
    // Design 0 has no card shape for any position.
    EXPECT_FALSE(kavro::makeCardShape(0, 1, CardPosition::Both).has_value());
    // Two trues give Both; false then true gives Bottom.
    EXPECT_EQ(kavro::cardPosition(true, true), CardPosition::Both);
    EXPECT_EQ(kavro::cardPosition(false, true), CardPosition::Bottom);
}

TEST(Design, NamedStyles)
{
    // The digits after C select the scheme. C03 gives scheme 3's accent 0xFFFD687D, matching the
    // accent row of the palette table.
    const auto sw = kavro::styleColors(QStringLiteral("switchstyleD01C03"));
    EXPECT_TRUE(sw.found);
    EXPECT_EQ(sw.accent, 0xFFFD687Du);
    // Characters between D01 and C are passed over, so D01XXC02 still gives scheme 2's accent
    // 0xFF00AFED.
    EXPECT_EQ(kavro::styleColors(QStringLiteral("trackbarstyleD01C06")).accent, 0xFF98667Eu);
    EXPECT_EQ(kavro::styleColors(QStringLiteral("trackbarstyleD01XXC02")).accent, 0xFF00AFEDu);
    // A lower-case name also resolves; dm5 gives 0xFF204B44, the scheme 5 card colour from the
    // palette table.
    EXPECT_EQ(kavro::styleColors(QStringLiteral("panelpopupbgstyled1dm5")).background, 0xFF204B44u);
    // The CT suffix gives a style with a gradient, so its start colour is non-zero.
    EXPECT_NE(kavro::styleColors(QStringLiteral("trackbarstyleD01CT")).gradientFrom, 0u);
    EXPECT_FALSE(kavro::styleColors(QStringLiteral("nosuchstyle")).found);
    // An unknown name gives no colours and an empty style sheet.
    EXPECT_TRUE(kavro::styleSheetFor(QStringLiteral("nosuchstyle")).isEmpty());
    // Colours appear in the style sheet as lower-case hex with a leading #, here scheme 1's
    // accent.
    EXPECT_TRUE(kavro::styleSheetFor(QStringLiteral("trackbarstyleD01C01"))
                    .contains(QStringLiteral("#ff2dbecd")));
}

} // namespace
