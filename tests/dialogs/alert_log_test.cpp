// The alert log against the fake device and the fake web API.
#include "device_dialog_fixture.h"

#include "alert_log_form.h"
#include "cell_actions.h"
#include "local_images.h"
#include "settings.h"

#include <QBuffer>
#include <QDateTime>
#include <QLabel>
#include <QListWidget>
#include <QTemporaryDir>

namespace {

// Encodes a solid image of the given size as PNG bytes in memory, for use as a picture answer. The
// tests only check that the resulting pixmap is not null.
QByteArray pngOf(QSize size)
{
    QImage img(size, QImage::Format_ARGB32);
    img.fill(Qt::darkGreen);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    img.save(&buffer, "PNG");
    return bytes;
}

// The device's log, oldest first: a door with a picture from the maker's
// web service, a window with a picture from the device, a plain alarm.
const QString kLog = QStringLiteral(
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<alerts>"
    "<alert><message>Door &amp; gate</message><when>12-01 08:00</when>"
    "<snapac>ac 1&amp;2</snapac><snapshot>31</snapshot><snapdevice>4</snapdevice></alert>"
    "<alert><message>Window</message><when>12-01 09:30</when>"
    "<snapshot>32</snapshot><snapdevice>2</snapdevice></alert>"
    "<alert><message>Alarm</message><when>12-01 10:15</when></alert>"
    "</alerts>");

// The form is built after the cell images are registered. closeDialog destroys the form before
// unregistering them, so the form never outlives the registration.
class AlertLogTest : public DeviceAndWebApiFixture
{
protected:
    void SetUp() override
    {
        DeviceAndWebApiFixture::SetUp();
        kavro::setCellImages(&images);
        form = std::make_unique<TAlertLogForm>(*quib);
        form->show();
    }
    void closeDialog() override
    {
        form.reset();
        kavro::setCellImages(nullptr);
    }
    QStringList rows() const
    {
        QStringList out;
        for (int i = 0; i < form->list()->count(); ++i)
            out << form->list()->item(i)->text();
        return out;
    }
    // Returns null when no row has exactly that text.
    QListWidgetItem *rowOf(const QString &text) const
    {
        const auto found = form->list()->findItems(text, Qt::MatchExactly);
        return found.isEmpty() ? nullptr : found.first();
    }
    // Waits for more than one row, that is, until the log has replaced the single "Loading..."
    // row.
    void openLog()
    {
        form->Init();
        ASSERT_TRUE(waitFor([&] { return rows().size() > 1; }));
    }

    TLocalImages images{caDir.path(), caDir.path()};
    std::unique_ptr<TAlertLogForm> form;
};

// Traced: three entries, oldest first, come back as the "Clear log" row followed by Alarm, Window,
// Door & gate. Entities are decoded, so "&amp;" shows as "&". Only entries with a snapshot get an
// icon. The request carries Fromwhere=0 because nothing has been cleared yet.
TEST_F(AlertLogTest, NewestFirstWithPictureMarksAndPicturesFromDeviceOrWebService)
{
    answerWith("/iphone/proxygeturlP", kLog);
    form->Init();
    EXPECT_EQ(rows(), QStringList{QStringLiteral("Loading...")});
    ASSERT_TRUE(waitFor([&] { return rows().size() == 4; }));
    const FakeRequest asked = requestsTo("/iphone/proxygeturlP").first();
    EXPECT_EQ(asked.optionLines().mid(0, 3),
              (QStringList{QString(), QStringLiteral("/iphone/getalertlog.php"),
                           QStringLiteral("Profile=7&Fromwhere=0")}));
    EXPECT_EQ(rows(), (QStringList{QStringLiteral("Clear log"), QStringLiteral("Alarm"),
                                   QStringLiteral("Window"), QStringLiteral("Door & gate")}));
    EXPECT_TRUE(rowOf(QStringLiteral("Alarm"))->icon().isNull());
    EXPECT_FALSE(rowOf(QStringLiteral("Window"))->icon().isNull());
    EXPECT_FALSE(rowOf(QStringLiteral("Door & gate"))->icon().isNull());
    EXPECT_EQ(form->list()->selectedItems().size(), 0);
    saveShot(form.get(), "alert-log");

    // A picture the device keeps.
    device.setAnswer(QStringLiteral("/iphone/getsnapshot"),
                     FakeAnswer::binary(pngOf({80, 60}), "image/png"));
    form->AlertsLVItemClick(rowOf(QStringLiteral("Window")));
    EXPECT_TRUE(form->picturePanel()->isVisible());
    EXPECT_TRUE(form->loadingShown());
    ASSERT_TRUE(waitFor([&] { return !form->picture()->pixmap().isNull(); }));
    EXPECT_FALSE(form->loadingShown());
    const FakeRequest snap = requestsTo("/iphone/getsnapshot").first();
    EXPECT_EQ(snap.bodyValue(QStringLiteral("snapshot")), QStringLiteral("32"));
    EXPECT_EQ(snap.bodyValue(QStringLiteral("device")), QStringLiteral("2"));
    form->Image1Click();
    EXPECT_FALSE(form->picturePanel()->isVisible());

    // A picture of the maker's web service: its key and numbers percent-encoded.
    FakeHttpAnswer picture;
    picture.contentType = "image/png";
    picture.body = pngOf({40, 30});
    web.setAnswer(QStringLiteral("/iphone/getsnapshot.php"), picture);
    form->AlertsLVItemClick(rowOf(QStringLiteral("Door & gate")));
    ASSERT_TRUE(web.waitForRequests(1));
    EXPECT_EQ(QString::fromUtf8(web.lastRequest().body),
              QStringLiteral("snapac=ac+1%262&version=3&snapshot=31&device=4"));
    ASSERT_TRUE(waitFor([&] { return !form->picture()->pixmap().isNull(); }));
    EXPECT_EQ(form->saveid(), 31);

    // An entry without a picture opens nothing.
    form->Image1Click();
    form->AlertsLVItemClick(rowOf(QStringLiteral("Alarm")));
    EXPECT_FALSE(form->picturePanel()->isVisible());
}

// With a 500 answer, the loading mark goes away but the panel stays open with no pixmap, and a tap
// on the picture still closes it.
TEST_F(AlertLogTest, FailedPictureLeavesAnEmptyPanelThatATapCloses)
{
    answerWith("/iphone/proxygeturlP", kLog);
    openLog();
    FakeHttpAnswer refused;
    refused.status = 500;
    refused.body = "no";
    web.setAnswer(QStringLiteral("/iphone/getsnapshot.php"), refused);
    form->AlertsLVItemClick(rowOf(QStringLiteral("Door & gate")));
    ASSERT_TRUE(waitFor([&] { return !form->loadingShown(); }));
    EXPECT_TRUE(form->picturePanel()->isVisible());
    EXPECT_TRUE(form->picture()->pixmap().isNull());
    form->Image1Click();
    EXPECT_FALSE(form->picturePanel()->isVisible());

    // The device refuses its picture too.
    device.setAnswer(QStringLiteral("/iphone/getsnapshot"),
                     FakeAnswer::text(QStringLiteral("no"), 404, "Not Found"));
    form->AlertsLVItemClick(rowOf(QStringLiteral("Window")));
    ASSERT_TRUE(waitFor([&] { return !form->loadingShown(); }));
    EXPECT_TRUE(form->picture()->pixmap().isNull());
}

// Clicking row 0 sets AlertSinceWhen to the current time in seconds, checked between the readings
// before and after. The list is cut down to the "Clear log" row.
TEST_F(AlertLogTest, ClearLogHidesEverythingSoFarFromLaterOpenings)
{
    answerWith("/iphone/proxygeturlP", kLog);
    openLog();
    const qint64 before = QDateTime::currentSecsSinceEpoch();
    form->AlertsLVItemClick(form->list()->item(0));
    const qint64 since = quib->activeAccount()->AlertSinceWhen;
    EXPECT_GE(since, before);
    EXPECT_LE(since, QDateTime::currentSecsSinceEpoch());
    EXPECT_EQ(rows(), QStringList{QStringLiteral("Clear log")});
    EXPECT_TRUE(form->alerts().empty());

    // The next opening asks only for what came since; an empty log still
    // moves the moment on.
    device.clearRequests();
    answerWith("/iphone/proxygeturlP", QStringLiteral("<alerts/>"));
    form->Init();
    ASSERT_TRUE(waitFor([&] { return rows() == QStringList{QStringLiteral("Clear log")}; }));
    EXPECT_EQ(requestsTo("/iphone/proxygeturlP").first().optionLines().value(2),
              QStringLiteral("Profile=7&Fromwhere=%1").arg(since));
    // Waiting just over a second makes the next second-resolution timestamp strictly greater than
    // since.
    QTest::qWait(1100);
    form->AlertsLVItemClick(form->list()->item(0));
    EXPECT_GT(quib->activeAccount()->AlertSinceWhen, since);
}

// A truncated document is reported as an exchange error, and the list is left showing
// "Loading...".
TEST_F(AlertLogTest, BrokenLogKeepsLoadingAndIsReported)
{
    answerWith("/iphone/proxygeturlP", QStringLiteral("<alerts><alert><message>Do"));
    form->Init();
    ASSERT_TRUE(waitFor([&] { return !exchangeErrors.isEmpty(); }));
    EXPECT_EQ(rows(), QStringList{QStringLiteral("Loading...")});
}

} // namespace
