// Alerts pushed by the fake device: the banner, its picture, the sound, the
// alert's page, the repeat limit and the desktop notification.
#include "alert_frame.h"
#include "app_config.h"
#include "app_fixture.h"
#include "fake_device.h"
#include "fake_notifications.h"
#include "fake_thread.h"
#include "kavro_base.h"
#include "layout_panel.h"
#include "cells.h"
#include "main_window.h"
#include "page_stack_host.h"
#include "quib.h"
#include "test_pki.h"
#include "test_stack.h"

#include <gtest/gtest.h>

#include <QBuffer>
#include <QPainter>
#include <QLabel>
#include <QPushButton>
#include <QRegularExpression>

namespace {

QByteArray pngOf(QSize size, QColor color)
{
    QImage img(size, QImage::Format_ARGB32);
    img.fill(color);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    img.save(&buffer, "PNG");
    return bytes;
}

// The main window on the fixture's account, connected to the fake device,
// with a private session bus whose notification service the test reads.
// The window is not shown, so it is not the active window.
class AlertTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(notifications.start(withService())) << "dbus-daemon did not start";
        qputenv("DBUS_SESSION_BUS_ADDRESS", notifications.address().toUtf8());
        TkavroConfig::setValue(QLatin1String(TkavroConfig::kDeviceCaIssuerKey),
                               TestPki::caIssuerOneLine());
        ASSERT_TRUE(device.start());
        fx.prepare(1, 60, [&](TkavroSettingsData &d) {
            d.accounts[0]->LocalPort = device.port();
            d.accounts[0]->appcert = TestPki::sha256Hex(TestPki::deviceCert().certificate);
        });
        if (realPages()) {
            kavro::registerCells();
            TkavroMainForm::setDefaultPageStackFactory(TkavroPageStackHost::factory());
        } else {
            TkavroMainForm::setDefaultPageStackFactory(
                [](TkavroPageComponent *first, const TkavroPageStackContext &ctx) {
                    return new TTestStack(first, ctx);
                });
        }
        w = std::make_unique<TkavroMainForm>(QStringList{QStringLiteral("--size=900x600")});
        w->resize(900, 600);
        ASSERT_NE(w->layout(), nullptr);
        w->layout()->resize(900, 600);
        // Sounds are recorded instead of played.
        kavro::setSoundPlayer([this](const QString &path) { sounds << path; });
        ASSERT_TRUE(FakeThread::waitUntil([&] { return w->quib()->connected; }, 15000));
    }
    void TearDown() override
    {
        w.reset();
        TkavroMainForm::setDefaultPageStackFactory({});
        kavro::setSoundPlayer(nullptr);
        device.stop();
    }
    virtual bool withService() const { return true; }
    virtual bool realPages() const { return false; }

    TkavroAlertFrame *banner() const { return w->layout()->alertframe(); }
    QList<FakeRequest> snapshotRequests() const
    {
        QList<FakeRequest> out;
        for (const FakeRequest &r : device.requests())
            if (r.path == QLatin1String("/iphone/getsnapshot"))
                out << r;
        return out;
    }
    // The page names every page stack of the layout shows, in frame order.
    QStringList shownPages() const
    {
        QStringList out;
        for (TkavroFrame *f : w->layout()->frame()->childeren())
            if (auto *s = dynamic_cast<TTestStack *>(f->page()))
                out << s->pages.join(QLatin1Char('/'));
        return out;
    }

    FakeNotifications notifications;
    FakeDevice device;
    TAppFixture fx;
    std::unique_ptr<TkavroMainForm> w;
    QStringList sounds;
};

TEST_F(AlertTest, PushedAlertShowsBannerPictureAndPageOnceWithinItsLimit)
{
    device.setAnswer(QStringLiteral("/iphone/getsnapshot"),
                     FakeAnswer::binary(pngOf({64, 48}, Qt::red), "image/png"));
    const QStringList before = shownPages();

    // Alert 5 with picture 77 of camera 2 and the value "open".
    device.pushStatus(QStringLiteral("A1 5 3 77 2 open\r\nS 12 I 1"));
    ASSERT_TRUE(FakeThread::waitUntil([&] { return !banner()->isHidden(); }, 10000));
    const QRegularExpression text(QStringLiteral("^Door open at \\d\\d:\\d\\d$"));
    EXPECT_TRUE(text.match(banner()->Mess()).hasMatch()) << banner()->Mess().toStdString();
    EXPECT_EQ(banner()->messLabel()->text(), banner()->Mess());
    EXPECT_TRUE(banner()->hasimage());
    EXPECT_EQ(sounds, QStringList{QStringLiteral(":/sounds/doorbell.wav")});
    // The alert's page opened in the layout.
    EXPECT_NE(shownPages(), before);
    EXPECT_TRUE(shownPages().join(u',').contains(QStringLiteral("Plan")))
        << shownPages().join(u',').toStdString();

    // The picture comes from the device, then fills the banner's picture area.
    ASSERT_TRUE(FakeThread::waitUntil([&] { return !banner()->image().isNull(); }, 10000));
    const QList<FakeRequest> asked = snapshotRequests();
    ASSERT_EQ(asked.size(), 1);
    EXPECT_EQ(asked[0].bodyValue(QStringLiteral("snapshot")), QStringLiteral("77"));
    EXPECT_EQ(asked[0].bodyValue(QStringLiteral("device")), QStringLiteral("2"));
    EXPECT_EQ(banner()->image().size(), QSize(64, 48));
    EXPECT_FALSE(banner()->waiting());
    // The box of a 900 × 600 layout with a picture: 720 × 480, centred.
    EXPECT_EQ(banner()->box()->geometry(), QRect(90, 60, 720, 480));

    // The window is not active: the text went to the desktop as well.
    ASSERT_TRUE(FakeThread::waitUntil([&] { return notifications.notifications().size() == 1; },
                                      5000));
    const FakeNotification n = notifications.notifications().first();
    EXPECT_EQ(n.appName, QStringLiteral("kavro"));
    EXPECT_EQ(n.summary, QStringLiteral("Home"));
    EXPECT_EQ(n.body, banner()->Mess());
    EXPECT_EQ(n.replacesId, 0u);

    // OK closes the banner.
    banner()->okButton()->click();
    EXPECT_TRUE(banner()->isHidden());

    // The same alert within its 300 seconds: nothing at all, nor for an
    // alert the profile does not know. Alert 6 ("-")
    // without a picture shows and plays nothing; alert 7 (".") only plays,
    // the default sound for a name that is a path.
    device.pushStatus(QStringLiteral("A 5 0 closed\r\nA 99 0 x\r\nA 6 0\r\nA 7 0\r\nS 12 I 0"));
    ASSERT_TRUE(FakeThread::waitUntil([&] { return sounds.size() == 2; }, 10000));
    FakeThread::waitUntil([] { return false; }, 300);
    EXPECT_EQ(sounds, QStringList({QStringLiteral(":/sounds/doorbell.wav"),
                                   QStringLiteral(":/sounds/default.wav")}));
    EXPECT_TRUE(banner()->isHidden());
    EXPECT_EQ(notifications.notifications().size(), 1);
    EXPECT_EQ(snapshotRequests().size(), 1);
}

TEST_F(AlertTest, PictureThatFailsShowsThePlaceholderAndIsAskedForAFewTimesFromCameraZero)
{
    // Not a picture, then a refusal: each counts as a failure.
    device.queueAnswer(QStringLiteral("/iphone/getsnapshot"),
                       FakeAnswer::binary(QByteArray(5000, 'x'), "image/jpeg"));
    device.setAnswer(QStringLiteral("/iphone/getsnapshot"),
                     FakeAnswer::text(QStringLiteral("no"), 404, "Not Found"));
    w->layout()->snapshotRetryDelayMs = 50;
    device.pushStatus(QStringLiteral("A1 5 0 81 3 ajar"));
    ASSERT_TRUE(FakeThread::waitUntil([&] { return !banner()->isHidden(); }, 10000));
    EXPECT_EQ(banner()->Mess().left(5), QStringLiteral("Door "));
    ASSERT_TRUE(FakeThread::waitUntil([&] { return snapshotRequests().size() == 4; }, 10000));
    FakeThread::waitUntil([] { return false; }, 500);
    const QList<FakeRequest> asked = snapshotRequests();
    ASSERT_EQ(asked.size(), 1 + TkavroLayout::kSnapshotRetries);
    EXPECT_EQ(asked[0].bodyValue(QStringLiteral("device")), QStringLiteral("3"));
    for (int i = 1; i < asked.size(); ++i) {
        EXPECT_EQ(asked[i].bodyValue(QStringLiteral("snapshot")), QStringLiteral("81"));
        EXPECT_EQ(asked[i].bodyValue(QStringLiteral("device")), QStringLiteral("0"));
    }
    // The placeholder stands in for the picture; the banner stays usable.
    EXPECT_FALSE(banner()->image().isNull());
    EXPECT_FALSE(banner()->waiting());
    EXPECT_FALSE(banner()->isHidden());
}

TEST_F(AlertTest, OutcomeOfAnOlderPictureIsIgnored)
{
    TkavroLayout *layout = w->layout();
    layout->processAlert(5, 0, 1, 90, QStringLiteral("a"));
    ASSERT_EQ(layout->lastsnapid(), 90);
    layout->snapshotsucces(89, pngOf({10, 10}, Qt::blue));
    layout->snapshotfailed(89);
    EXPECT_TRUE(banner()->waiting());
    EXPECT_TRUE(banner()->image().isNull());
    layout->snapshotsucces(90, pngOf({10, 10}, Qt::blue));
    EXPECT_EQ(banner()->image().size(), QSize(10, 10));
}

TEST_F(AlertTest, PageBehindAPinOpensAfterTheBannerWithItsPrompt)
{
    w->layout()->getPageComponent(3)->setExtra(QStringLiteral("PIN=1234"));
    int asked = 0;
    bool bannerWhenAsked = false;
    kavro::MessageHooks hooks;
    hooks.askPIN = [&](const QString &, const std::function<bool(const QString &)> &check) {
        ++asked;
        bannerWhenAsked = !banner()->isHidden();
        return check(QStringLiteral("1234"));
    };
    kavro::setMessageHooks(hooks);
    const QStringList before = shownPages();
    w->layout()->processAlert(5, 0, 0, -1, QStringLiteral("open"));
    EXPECT_FALSE(banner()->isHidden());
    EXPECT_EQ(asked, 0);
    EXPECT_EQ(shownPages(), before);
    ASSERT_TRUE(FakeThread::waitUntil([&] { return asked == 1; }, 3000));
    EXPECT_TRUE(bannerWhenAsked);
    EXPECT_TRUE(shownPages().join(u',').contains(QStringLiteral("Plan")));
    kavro::setMessageHooks({});
}

// Without a notification service on the bus an alert still shows.
class AlertWithoutNotificationServiceTest : public AlertTest
{
protected:
    bool withService() const override { return false; }
};

TEST_F(AlertWithoutNotificationServiceTest, BannerShowsAndNothingFails)
{
    device.pushStatus(QStringLiteral("A 5 0 open"));
    ASSERT_TRUE(FakeThread::waitUntil([&] { return !banner()->isHidden(); }, 10000));
    EXPECT_FALSE(banner()->hasimage());
    EXPECT_EQ(sounds.size(), 1);
    FakeThread::waitUntil([] { return false; }, 300);
    EXPECT_FALSE(banner()->isHidden());
}

// The banner over the pages of a shown window.
class AlertOnPagesTest : public AlertTest
{
protected:
    bool realPages() const override { return true; }
};

TEST_F(AlertOnPagesTest, BannerCoversThePagesUntilOK)
{
    QImage picture(320, 240, QImage::Format_ARGB32);
    picture.fill(QColor(0x30, 0x40, 0x50));
    {
        QPainter p(&picture);
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(0xE0, 0xB0, 0x40));
        p.drawRect(120, 60, 80, 160); // a door in its frame
        p.setBrush(QColor(0x60, 0x40, 0x20));
        p.drawEllipse(QPoint(185, 140), 6, 6);
    }
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    picture.save(&buffer, "PNG");
    device.setAnswer(QStringLiteral("/iphone/getsnapshot"), FakeAnswer::binary(png, "image/png"));
    w->showStart();
    ASSERT_TRUE(FakeThread::waitUntil([&] { return w->layout()->width() == 900; }, 5000));
    device.pushStatus(QStringLiteral("A1 5 0 12 1 opened"));
    ASSERT_TRUE(FakeThread::waitUntil([&] { return !banner()->image().isNull(); }, 10000));
    EXPECT_TRUE(banner()->isVisible());
    EXPECT_EQ(banner()->geometry(), w->layout()->rect());
    // The banner is the widget under every point of the layout.
    const QPoint middle = w->layout()->rect().center();
    QWidget *under = w->layout()->childAt(QPoint(5, 5));
    EXPECT_EQ(under, banner());
    EXPECT_TRUE(banner()->isAncestorOf(w->layout()->childAt(middle)) ||
                w->layout()->childAt(middle) == banner());
    const QString dir = qEnvironmentVariable("KAVRO_SHOT_DIR");
    if (!dir.isEmpty())
        w->grab().save(dir + QStringLiteral("/alert-banner.png"));
    banner()->okButton()->click();
    EXPECT_FALSE(banner()->isVisible());
}

} // namespace
