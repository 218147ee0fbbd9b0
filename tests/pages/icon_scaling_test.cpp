// Row icons are drawn at the screen's device pixel ratio and shared by the
// rows that show the same icon. This binary runs twice: as it is, and with
// QT_SCALE_FACTOR=2 (200 % scaling).
#include "base_cell.h"
#include "page_component.h"

#include <gtest/gtest.h>

#include <QLabel>

#include <memory>

namespace {

std::unique_ptr<TkavroPageComponent> row(const QString &name)
{
    auto c = std::make_unique<TkavroPageComponent>();
    c->setCType(QStringLiteral("switch"));
    c->setName(name);
    c->Init();
    return c;
}

} // namespace

TEST(RowIcons, DrawnAtTheDevicePixelRatioAndShared)
{
    TkavroBaseCell::setAnimationsEnabled(false);
    QWidget page;
    page.resize(400, 200);
    auto a = row(QStringLiteral("Hall")), b = row(QStringLiteral("Porch"));
    auto *first = new TkavroBaseCell(&page, a.get());
    auto *second = new TkavroBaseCell(&page, b.get());
    page.show();
    first->setIcon(true, 1, 0, false);
    second->setIcon(true, 1, 0, false);

    auto *icon = qobject_cast<QLabel *>(first->leftBox());
    auto *other = qobject_cast<QLabel *>(second->leftBox());
    ASSERT_TRUE(icon && other);
    const QPixmap pixmap = icon->pixmap();
    ASSERT_FALSE(pixmap.isNull());
    const qreal dpr = icon->devicePixelRatioF();
    EXPECT_EQ(pixmap.devicePixelRatio(), dpr);
    // As many device pixels as the label covers: sharp, and not larger than
    // the label (a picture made for 1x would be drawn twice as large at 2x).
    const QSize logical = pixmap.deviceIndependentSize().toSize();
    EXPECT_LE(logical.width(), icon->width());
    EXPECT_LE(logical.height(), icon->height());
    EXPECT_EQ(std::max(pixmap.width(), pixmap.height()),
              qRound(std::max(icon->width(), icon->height()) * dpr));
    // One picture for both rows.
    EXPECT_EQ(other->pixmap().cacheKey(), pixmap.cacheKey());
}
