// The pictures of the demo mode and of the start screen: every name and every
// custom image id of the demo mode gives a picture, drawn at the asked size
// in its own proportions.
#include "icon_table.h"
#include "local_images.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QTemporaryDir>

namespace {

struct DemoPicture
{
    const char *name;
    QSize own; // the size the picture gives itself
};

// Every name the demo profiles and the start screen ask for.
const DemoPicture kPictures[] = {
    {"demo1_floorplan", {1200, 800}}, {"demo2_officefp", {1200, 800}},
    {"demo1_icon_fp", {256, 256}},    {"demo1_bedroom", {1200, 800}},
    {"demo1_kitchen", {1200, 800}},   {"demo1_living", {1200, 800}},
    {"krullenrechts", {200, 200}},    {"darklinnen", {128, 128}},
    {"tegels", {256, 256}},           {"curtains", {160, 160}},
    {"linen1", {128, 128}},           {"linen2", {128, 128}},
    {"linen3", {128, 128}},           {"linen4", {128, 128}},
    {"linen5", {128, 128}},           {"linen6", {128, 128}},
    {"winter.jpeg", {1200, 800}},     {"lente.jpeg", {1200, 800}},
    {"zomer.jpeg", {1200, 800}},      {"herfst.jpeg", {1200, 800}},
    {"startuplogo", {1080, 360}},     {"hiuhentext", {1000, 400}},
    {"hiuhnltext", {1000, 400}},
};

// The custom image ids of the demo profiles and the picture each stands for.
const std::pair<int, const char *> kDemoIds[] = {
    {100001, "krullenrechts"},
    {19, "krullenrechts"},
    {22, "krullenrechts"},
    {100002, "darklinnen"},
    {100003, "tegels"},
    {100004, "curtains"},
    {100005, "linen1"},
    {100006, "linen2"},
    {100007, "linen3"},
    {100008, "linen4"},
    {16, "linen4"},
    {20, "linen4"},
    {100009, "linen5"},
    {100010, "linen6"},
    {18, "linen6"},
    {21, "linen6"},
    {400001, "demo1_floorplan"},
    {400019, "demo1_floorplan"},
    {300011, "demo1_icon_fp"},
    {400007, "demo1_bedroom"},
    {400009, "demo1_kitchen"},
    {400015, "demo1_kitchen"},
    {400011, "demo1_living"},
    {400016, "demo2_officefp"},
};

bool sameImage(const QImage &a, const QImage &b)
{
    return !a.isNull() && a.size() == b.size() &&
           a.convertToFormat(QImage::Format_ARGB32) == b.convertToFormat(QImage::Format_ARGB32);
}

int opaquePixels(const QImage &image, const QRect &area)
{
    int n = 0;
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x)
            n += qAlpha(image.pixel(x, y)) == 255 ? 1 : 0;
    return n;
}

class DemoImages : public testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        QDir().mkpath(data);
        QDir().mkpath(images);
    }

    QTemporaryDir dir;
    QString data = dir.path() + QStringLiteral("/data/");
    QString images = dir.path() + QStringLiteral("/Images/");
    TLocalImages cache{data, images};
};

TEST_F(DemoImages, EveryNameDrawsAtTheAskedSize)
{
    const QSize asked[] = {{1200, 800}, {300, 200}, {64, 64}, {500, 120}, {33, 77}};
    for (const DemoPicture &pic : kPictures) {
        const QString name = QString::fromLatin1(pic.name);
        const kavro::TIconEntry *entry = kavro::findIconEntry(name);
        ASSERT_NE(entry, nullptr) << pic.name;
        EXPECT_EQ(entry->kind, kavro::IconKind::Drawing) << pic.name;
        EXPECT_EQ(kavro::defaultIconSize(*entry), pic.own) << pic.name;

        const QImage own = cache.getResourceImage(name);
        ASSERT_FALSE(own.isNull()) << pic.name;
        EXPECT_EQ(own.size(), pic.own) << pic.name;
        EXPECT_EQ(own.format(), QImage::Format_ARGB32) << pic.name;
        EXPECT_GT(opaquePixels(own, own.rect()), 0) << pic.name;
        for (const QSize &size : asked) {
            const QImage image = cache.getResourceImage(name, size);
            ASSERT_FALSE(image.isNull()) << pic.name << " " << size.width() << "x" << size.height();
            EXPECT_EQ(image.size(), size) << pic.name;
        }
    }
}

TEST_F(DemoImages, SpellingOfTheNameDoesNotMatter)
{
    EXPECT_TRUE(sameImage(cache.getResourceImage("WINTER.JPEG", {60, 40}),
                          cache.getResourceImage("winter.jpeg", {60, 40})));
    EXPECT_TRUE(sameImage(cache.getResourceImage("Demo1_FloorPlan", {60, 40}),
                          cache.getResourceImage("demo1_floorplan", {60, 40})));
}

TEST_F(DemoImages, PicturesKeepTheirProportions)
{
    // A 3:2 plan in a square: transparent bands above and below, drawn in
    // the middle.
    const QImage square = cache.getResourceImage("demo1_floorplan", {300, 300});
    ASSERT_EQ(square.size(), QSize(300, 300));
    EXPECT_EQ(opaquePixels(square, QRect(0, 0, 300, 45)), 0);
    EXPECT_EQ(opaquePixels(square, QRect(0, 255, 300, 45)), 0);
    EXPECT_EQ(opaquePixels(square, QRect(0, 60, 300, 180)), 300 * 180);

    // At its own proportions a landscape fills the whole image.
    const QImage season = cache.getResourceImage("zomer.jpeg", {300, 200});
    EXPECT_EQ(opaquePixels(season, season.rect()), 300 * 200);
}

TEST_F(DemoImages, PicturesKeepTheirOwnColours)
{
    // Not a silhouette: the winter sky is light blue, the dark linen dark.
    const QRgb sky = cache.getResourceImage("winter.jpeg", {120, 80}).pixel(10, 4);
    EXPECT_GT(qBlue(sky), qRed(sky));
    EXPECT_GT(qBlue(sky), 200);
    const QRgb linen = cache.getResourceImage("darklinnen", {32, 32}).pixel(16, 16);
    EXPECT_LT(qRed(linen), 90);
    EXPECT_EQ(qAlpha(linen), 255);
}

TEST_F(DemoImages, EveryDemoIdGivesItsPicture)
{
    cache.Load(0);
    cache.setDemoMode(true);
    for (const auto &[id, name] : kDemoIds) {
        for (int itype : {0, 1}) {
            const QImage image = cache.getImage(id, itype);
            ASSERT_FALSE(image.isNull()) << id;
            EXPECT_TRUE(sameImage(image, cache.getResourceImage(QString::fromLatin1(name))))
                << id << " " << name;
        }
        EXPECT_EQ(TLocalImages::demoImageName(id), QString::fromLatin1(name)) << id;
    }
    // A custom icon is cut down like any other.
    EXPECT_EQ(cache.getIcon(999, 300011, false).size(), QSize(100, 100));
}

TEST_F(DemoImages, UnknownNamesAndIdsGiveNone)
{
    for (const char *name :
         {"demo3_floorplan", "linen7", "summer.jpeg", "startuplogo2", "hiuhdetext", "floorplan"})
        EXPECT_TRUE(cache.getResourceImage(QString::fromLatin1(name)).isNull()) << name;
    cache.Load(0);
    cache.setDemoMode(true);
    for (int id : {0, 1, 17, 23, 100000, 100011, 300010, 400002, 400020})
        EXPECT_TRUE(cache.getImage(id, 0).isNull()) << id;
    // Outside demo mode the ids are the device's own images, of which there are none.
    cache.setDemoMode(false);
    EXPECT_TRUE(cache.getImage(400001, 0).isNull());
}

} // namespace
