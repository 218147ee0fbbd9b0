/*
 * Tests a music-player cell against a fixture device that pushes status lines of the form "S
 * <group> S <base64 JSON>" and records every command the cell sends. The helpers build a basic
 * status (track meta plus base state), optionally extend it with favourites and rooms, and encode
 * and wrap it as a push line. Each test builds the cell on a list page or a photo plan, pushes
 * statuses, clicks controls and then polls with waitUntil or waitForSends, because statuses are
 * applied and commands are sent after the click returns. The order of pushes matters: a status
 * that arrives just after a user command only updates the title.
 */
#include "cell_device_fixture.h"
#include "fake_cell_actions.h"
#include "photo_page.h"
#include "sonos_cell.h"
#include "track_bar.h"
#include "value_cells.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QSignalSpy>
#include <QTest>

using namespace Qt::StringLiterals;

namespace {

// Used three ways: as the cell's udn config, inside the "sonosbas-"/"sonosext-" status ids and the
// command group, and as the device_id of the player's own room in the extended status.
const QString kUdn = u"RINCON_000E58"_s;

// The tests check the effects of the flags string rather than its characters. curpos 61000 and
// duration 214000 are in milliseconds, so the full view shows 1:01 elapsed and "- 2:33" remaining
// (214000 − 61000 = 153000 ms).
QJsonObject status(const QString &title, const QString &flags, int volume, bool online = true)
{
    return QJsonObject{
        {u"meta"_s, QJsonObject{{u"tx1"_s, title},
                                {u"tx2"_s, u"The Band"_s},
                                {u"tx3"_s, u"The Album"_s},
                                {u"img"_s, QString()},
                                {u"curpos"_s, 61000},
                                {u"duration"_s, 214000},
                                {u"group_name"_s, u"Living room"_s}}},
        {u"base"_s, QJsonObject{{u"status"_s, flags},
                                {u"online"_s, online},
                                {u"muted"_s, false},
                                {u"volume"_s, volume}}}};
}

// Copies the basic status and adds "ext" with one favourite and two rooms. The player's own room
// (inc true, volume 30) is listed second, so the full-view test can check that the own room is
// moved to the front.
QJsonObject extended(const QJsonObject &basic)
{
    QJsonObject o = basic;
    o[u"ext"_s] = QJsonObject{
        {u"plinfo"_s, QJsonArray{QJsonObject{{u"icon"_s, u"fav"_s},
                                             {u"name"_s, u"Morning radio"_s},
                                             {u"iid"_s, u"R:0/1"_s},
                                             {u"com"_s, u"PLAYFAV"_s}}}},
        {u"grinfo"_s,
         QJsonArray{QJsonObject{{u"device_name"_s, u"Kitchen"_s}, {u"device_id"_s, u"KITCHEN"_s},
                                {u"inc"_s, false}, {u"device_mute"_s, false},
                                {u"device_volume"_s, 10}},
                    QJsonObject{{u"device_name"_s, u"Living room"_s}, {u"device_id"_s, kUdn},
                                {u"inc"_s, true}, {u"device_mute"_s, false},
                                {u"device_volume"_s, 30}}}}};
    return o;
}

QString b64(const QJsonObject &o)
{
    // The JSON is compacted before base64 encoding; base64 output is pure ASCII, so Latin-1
    // decoding is lossless.
    return QString::fromLatin1(QJsonDocument(o).toJson(QJsonDocument::Compact).toBase64());
}

QString pushLine(const QString &group, const QJsonObject &o)
{
    // For example, group "sonosbas-RINCON_000E58" gives "S sonosbas-RINCON_000E58 S <base64>", the
    // same layout the broken-status pushes below build by hand.
    return u"S "_s + group + u" S "_s + b64(o);
}

QPoint middle(QWidget *w)
{
    // Returns a point in the widget's local coordinates, which is what QTest::mouseClick expects.
    return w->rect().center();
}

class SonosCellTest : public CellDeviceFixture
{
protected:
    // Builds one sonos row on a 480x600 page. qobject_cast yields null if row 0 is not a sonos
    // cell, so every caller asserts on the result before using it.
    TkavroSonosCell *buildPlayer()
    {
        const QList<TkavroBaseCell *> cells =
            build({{"sonos", "Music", "", "", u"udn="_s + kUdn}}, {480, 600});
        auto *cell = qobject_cast<TkavroSonosCell *>(cells.value(0));
        // Past the tap hold that follows the page's first layout.
        QTest::qWait(300);
        return cell;
    }
};

TEST_F(SonosCellTest, StatusesShowAndButtonsSendTheExactRequests)
{
    TkavroSonosCell *cell = buildPlayer();
    ASSERT_NE(cell, nullptr);
    // Order checked exactly: the extended id, then the basic id, then the bare udn.
    EXPECT_EQ(cell->statusIds(), (QStringList{u"sonosext-"_s + kUdn, u"sonosbas-"_s + kUdn, kUdn}));
    TSonosControlSet &c = cell->controls();

    // The first status arrives with no user command pending, so it applies in full: title, play
    // picture, button states and volume.
    device.pushStatus(pushLine(u"sonosbas-"_s + kUdn, status(u"First song"_s, u"Xxxx1-x"_s, 30)));
    ASSERT_TRUE(FakeThread::waitUntil([&] { return cell->musicLabel->text() == u"First song"_s; },
                                      5000));
    EXPECT_EQ(c.playButton->picture(), u"sonospause"_s);
    EXPECT_EQ(c.prevButton->opacity(), 1.0);
    EXPECT_EQ(c.shuffleButton->opacity(), 0.5);
    EXPECT_TRUE(c.shuffleButton->isVisibleTo(cell));
    EXPECT_EQ(c.repeatButton->picture(), u"sonosrepeat1"_s);
    EXPECT_EQ(c.slider->value(), 30);
    EXPECT_FALSE(cell->offlineView->isVisible());
    EXPECT_TRUE(sends().isEmpty()) << "a status moving the slider sends nothing";

    // Play while playing pauses; a second press plays again.
    QTest::mouseClick(c.playButton, Qt::LeftButton, {}, middle(c.playButton));
    QTest::mouseClick(c.playButton, Qt::LeftButton, {}, middle(c.playButton));
    QTest::mouseClick(c.nextButton, Qt::LeftButton, {}, middle(c.nextButton));
    ASSERT_TRUE(waitForSends(3));
    // Every command is this prefix (udn plus a section sign) followed by the command word and
    // "|eis=|value=x", or a number for SEEK.
    const QString g = u"group=execcommandSONOS"_s + kUdn + u"\u00a7"_s;
    EXPECT_EQ(sends(), (QStringList{g + u"PAUSE|eis=|value=x"_s, g + u"PLAY|eis=|value=x"_s,
                                    g + u"NEXT|eis=|value=x"_s}));

    // A status right after the user's command changes the title only.
    device.pushStatus(pushLine(u"sonosbas-"_s + kUdn, status(u"Second song"_s, u"xxxx1-x"_s, 5)));
    ASSERT_TRUE(FakeThread::waitUntil(
        [&] { return cell->musicLabel->text() == u"Second song"_s; }, 5000));
    EXPECT_EQ(c.playButton->picture(), u"sonospause"_s);
    EXPECT_EQ(c.slider->value(), 30);
    EXPECT_FALSE(cell->offlineView->isVisible()) << "the hold never shows the player offline";

    // Later an offline status applies; its buttons still send.
    QTest::qWait(1050);
    device.pushStatus(pushLine(u"sonosbas-"_s + kUdn, status(u"Third"_s, u"x--x--x"_s, 5, false)));
    ASSERT_TRUE(FakeThread::waitUntil([&] { return cell->offlineView->isVisible(); }, 5000));
    EXPECT_EQ(c.playButton->picture(), u"sonosplay"_s);
    EXPECT_EQ(c.slider->value(), 5);
    EXPECT_FALSE(c.repeatButton->isVisibleTo(cell));
    QTest::mouseClick(c.muteButton, Qt::LeftButton, {}, middle(c.muteButton));
    // Previous is not possible now: nothing goes out for it.
    QTest::mouseClick(c.prevButton, Qt::LeftButton, {}, middle(c.prevButton));
    // The mute click is the fourth send; the extra 200 ms gives a stray prev command time to show
    // up, and mid(3) skips the first three sends.
    ASSERT_TRUE(waitForSends(4));
    QTest::qWait(200);
    EXPECT_EQ(sends().mid(3), (QStringList{g + u"MUTE|eis=|value=x"_s}));
    EXPECT_EQ(c.muteButton->picture(), u"sonosmute"_s);

    // Broken statuses change nothing.
    device.pushStatus(u"S sonosbas-"_s + kUdn + u" S not-base64!"_s);
    device.pushStatus(u"S sonosbas-"_s + kUdn + u" S "_s +
                      QString::fromLatin1(QByteArray("[1,2,3]").toBase64()));
    QTest::qWait(300);
    EXPECT_EQ(cell->musicLabel->text(), u"Third"_s);
}

TEST_F(SonosCellTest, RefreshAsksForTheExtendedStatusUntilOneArrived)
{
    TkavroSonosCell *cell = buildPlayer();
    ASSERT_NE(cell, nullptr);
    FakeCellActions actions;
    // No extended status has arrived yet, so this refresh asks for the extended id. After setValue
    // stores one, the second refresh asks for the basic id instead, which gives exactly the two
    // asks below.
    cell->RefreshValues();
    cell->setValue(u"sonosext-"_s + kUdn, QString(), b64(extended(status(u"A"_s, u"Xxxx1-x"_s, 3))),
                   0);
    cell->RefreshValues();
    EXPECT_EQ(actions.asks, (QStringList{u"sonosext-"_s + kUdn + u"/0"_s,
                                         u"sonosbas-"_s + kUdn + u"/0"_s}));
    EXPECT_FALSE(cell->extStatus().isEmpty());
}

TEST_F(SonosCellTest, FullViewStartsCompleteAndSendsSeekFavouriteAndRoomCommands)
{
    TkavroSonosCell *cell = buildPlayer();
    ASSERT_NE(cell, nullptr);
    // The extended status is waited for first so that the full view opens already filled.
    device.pushStatus(
        pushLine(u"sonosext-"_s + kUdn, extended(status(u"Song"_s, u"Xxxx1-x"_s, 30))));
    ASSERT_TRUE(
        FakeThread::waitUntil([&] { return !cell->extStatus().isEmpty(); }, 5000));

    QTest::mouseClick(cell->fsButton, Qt::LeftButton, {}, middle(cell->fsButton));
    TSonosFSView *fs = cell->sfv();
    ASSERT_NE(fs, nullptr);
    EXPECT_TRUE(fs->isVisible());
    EXPECT_EQ(fs->musicLabel1->text(), u"Song"_s);
    EXPECT_EQ(fs->musicLabel2->text(), u"The Album"_s);
    EXPECT_EQ(fs->seekLabel1->text(), u"1:01"_s);
    EXPECT_EQ(fs->seekLabel2->text(), u"- 2:33"_s);
    EXPECT_EQ(fs->groupsTitle->text(), u"Living room"_s);
    ASSERT_EQ(fs->groups.size(), 2);
    EXPECT_EQ(fs->groups.at(0)->room.id, kUdn) << "the player's own room comes first";
    ASSERT_EQ(fs->favpl.size(), 1);

    // The seek bar: a click at a quarter seeks to a quarter of the track.
    QTest::mouseClick(fs->seekBar, Qt::LeftButton, {},
                      QPoint(fs->seekBar->width() / 4, fs->seekBar->height() / 2));
    ASSERT_TRUE(waitForSends(1));
    const QString g = u"group=execcommandSONOS"_s + kUdn + u"\u00a7"_s;
    // The click lands at the integer x = width/4, so the expected value is round(214000 · x /
    // width). For example, width 400 gives x 100 and SEEK 53500.
    const qint64 quarter = std::llround(214000.0 * (fs->seekBar->width() / 4) /
                                        fs->seekBar->width());
    EXPECT_EQ(sends().at(0), g + u"SEEK|eis=|value="_s + QString::number(quarter));

    // Rooms: only one list is open at a time.
    QTest::mouseClick(fs->roomButton, Qt::LeftButton, {}, middle(fs->roomButton));
    EXPECT_TRUE(fs->roomViewOpen());
    QTest::mouseClick(fs->favplButton, Qt::LeftButton, {}, middle(fs->favplButton));
    EXPECT_TRUE(fs->favPLViewOpen());
    EXPECT_FALSE(fs->roomViewOpen());
    // Lets the list's slide animation finish, so the favourite item is in place before it is
    // clicked.
    QTest::qWait(TSonosFSView::kSlideMs + 100);
    QTest::mouseClick(fs->favpl.at(0), Qt::LeftButton, {}, middle(fs->favpl.at(0)));
    EXPECT_FALSE(fs->favPLViewOpen());
    // The own room cannot leave; the kitchen joins.
    QTest::mouseClick(fs->roomButton, Qt::LeftButton, {}, middle(fs->roomButton));
    QTest::qWait(TSonosFSView::kSlideMs + 100);
    TgroupItem *own = fs->groups.at(0);
    // The own room's button sends nothing; only the kitchen sends ADDDEVICETOMYGROUP. The
    // kitchen's item then grows to kTallHeight and shows its volume slider.
    QTest::mouseClick(own->incButton, Qt::LeftButton, {}, middle(own->incButton));
    TgroupItem *kitchen = fs->groups.at(1);
    QTest::mouseClick(kitchen->incButton, Qt::LeftButton, {}, middle(kitchen->incButton));
    ASSERT_TRUE(waitForSends(3));
    // The favourite command is PLAYFAV followed by the iid "R:0/1" and a trailing X.
    EXPECT_EQ(sends().mid(1), (QStringList{g + u"PLAYFAVR:0/1X|eis=|value=x"_s,
                                           g + u"ADDDEVICETOMYGROUPKITCHEN|eis=|value=x"_s}));
    EXPECT_TRUE(FakeThread::waitUntil([&] { return kitchen->height() == TgroupItem::kTallHeight; },
                                      2000));
    EXPECT_TRUE(kitchen->vslider->isVisibleTo(kitchen));

    // Closing: the view goes away after its delay, the cell is free to open another.
    QPointer<TSonosFSView> gone = fs;
    QTest::mouseClick(fs->exitButton, Qt::LeftButton, {}, middle(fs->exitButton));
    EXPECT_EQ(cell->sfv(), nullptr);
    EXPECT_FALSE(gone->isVisible());
    EXPECT_TRUE(FakeThread::waitUntil([&] { return gone.isNull(); },
                                      TSonosFSView::kFreeDelayMs + 1500));
}

using SonosPhotoTest = CellDeviceFixture;

TEST_F(SonosPhotoTest, CompactPlayerOnAPlanFollowsItsPlayerAndSends)
{
    // With compactplayer=1 the plan shows a sized compact player, found as a child of the icon,
    // instead of a plain icon.
    TkavroPhotoPage *p = buildPhoto(
        {{"sonos", "Music", "", "",
          u"udn="_s + kUdn + u",compactplayer=1,posx=300,posy=300,sizex=240,sizey=90"_s}});
    ASSERT_NE(p, nullptr);
    TkavroPhotoIcon *icon = p->icons().at(0);
    auto *compact = icon->findChild<TkavroSonosCompact *>();
    ASSERT_NE(compact, nullptr);
    device.pushStatus(pushLine(u"sonosbas-"_s + kUdn, status(u"Song"_s, u"Xxxx1-x"_s, 44)));
    ASSERT_TRUE(
        FakeThread::waitUntil([&] { return compact->controls().slider->value() == 44; }, 5000));
    EXPECT_EQ(compact->controls().playButton->picture(), u"sonospause"_s);
    // Statuses of another player are not its own.
    device.pushStatus(pushLine(u"sonosbas-OTHER"_s, status(u"X"_s, u"x--x--x"_s, 2)));
    QTest::qWait(300);
    EXPECT_EQ(compact->controls().slider->value(), 44);

    QTest::mouseClick(compact->controls().playButton, Qt::LeftButton, {},
                      middle(compact->controls().playButton));
    ASSERT_TRUE(waitForSends(1));
    EXPECT_EQ(sends(),
              (QStringList{u"group=execcommandSONOS"_s + kUdn + u"\u00a7PAUSE|eis=|value=x"_s}));
}

TEST_F(SonosPhotoTest, PlayerIconInTheClassicLookOpensTheFullView)
{
    TkavroPhotoPage *p =
        buildPhoto({{"sonos", "Music", "", "", u"udn="_s + kUdn + u",posx=300,posy=300"_s}});
    ASSERT_NE(p, nullptr);
    TkavroPhotoIcon *icon = p->icons().at(0);
    QTest::qWait(300);
    // iconRect is in page coordinates; subtracting the icon's position gives the local point QTest
    // needs.
    const QPoint at = (icon->iconRect().center() - QPointF(icon->pos())).toPoint();
    QTest::mouseClick(icon, Qt::LeftButton, {}, at);
    TSonosFSView *fs = p->sonosFS();
    ASSERT_NE(fs, nullptr);
    // In the classic look a tap on the player icon opens the full view directly, not a popup cell.
    EXPECT_EQ(p->popupCell(), nullptr);
    device.pushStatus(
        pushLine(u"sonosext-"_s + kUdn, extended(status(u"On the plan"_s, u"Xxxx1-x"_s, 30))));
    ASSERT_TRUE(FakeThread::waitUntil(
        [&] { return fs->musicLabel1->text() == u"On the plan"_s; }, 5000));
    EXPECT_EQ(fs->groups.size(), 2);
    QTest::mouseClick(fs->exitButton, Qt::LeftButton, {}, middle(fs->exitButton));
    EXPECT_EQ(p->sonosFS(), nullptr);
}

} // namespace
