#pragma once

#include "app_config.h"
#include "base_cell.h"
#include "cell_test_support.h"
#include "cells.h"
#include "fake_device.h"
#include "fake_device_account.h"
#include "fake_thread.h"
#include "kavro_base.h"
#include "list_page.h"
#include "page_component.h"
#include "page_controller.h"
#include "pages.h"
#include "photo_page.h"
#include "quib.h"
#include "status_cache.h"
#include "status_router.h"
#include "test_pki.h"

#include <gtest/gtest.h>

#include <QTcpServer>

#include <memory>

// Cells against the fake device on loopback: a controller connected to the
// device, and a shown page stack whose rows the test describes. Sends reach
// the device as real requests; statuses the device pushes reach the cells.
class CellDeviceFixture : public ::testing::Test
{
public:
    using Row = CellRow;

protected:
    void SetUp() override
    {
        kavro::registerCells();
        TkavroStatusCache::instance().clear();
        TkavroBaseCell::setAnimationsEnabled(false);
        ASSERT_TRUE(device.start());
        quib = connectedQuib(device, &host);
        ASSERT_NE(quib, nullptr);
    }
    void TearDown() override
    {
        stack.reset();
        page.reset();
        if (quib)
            quib->layout = nullptr;
        quib.reset();
        device.stop();
    }

    // A shown stack with one page of the given rows; the cells in row order.
    QList<TkavroBaseCell *> build(const QList<Row> &rows, QSize size = {420, 600})
    {
        page = makeCellPage(rows);
        stack = std::make_unique<TkavroPages>(nullptr, page.get());
        stack->resize(size);
        stack->setStatusRouter(&host.router, {0});
        stack->show();
        return stack->top()->listpage()->cells();
    }

    // A shown stack with one floor-plan page of the given icons.
    TkavroPhotoPage *buildPhoto(const QList<Row> &rows, QSize size = {800, 600})
    {
        page = makeCellPage(rows);
        page->iex = 1;
        stack = std::make_unique<TkavroPages>(nullptr, page.get());
        stack->resize(size);
        stack->setStatusRouter(&host.router, {0});
        stack->show();
        return dynamic_cast<TkavroPhotoPage *>(stack->top()->page());
    }

    // The requests the device received on these paths, each as its body
    // lines after "md5=", joined by "|".
    QStringList bodies(const QStringList &paths) const
    {
        QStringList out;
        for (const FakeRequest &r : device.requests()) {
            if (!paths.contains(r.path))
                continue;
            QStringList lines;
            for (const QString &l : r.optionLines())
                if (!l.isEmpty() && !l.startsWith(QLatin1String("md5=")))
                    lines << l;
            out << lines.join(u'|');
        }
        return out;
    }
    QStringList bodies(const QString &path) const { return bodies(QStringList{path}); }
    // The value commands ("/iphone/send" and "/iphone/msend").
    QStringList sends() const
    {
        return bodies(QStringList{QStringLiteral("/iphone/send"), QStringLiteral("/iphone/msend")});
    }
    // Waits until the device has received n value commands.
    bool waitForSends(int n, int ms = 5000) const
    {
        return FakeThread::waitUntil([&] { return sends().size() >= n; }, ms);
    }

    // The layout as the controller sees it: status text goes to the router
    // of the page stack.
    struct Host : IkavroLayoutHost
    {
        TkavroStatusRouter router;
        void processStatusData(const QString &text) override { router.processStatusData(text); }
        void RefreshValues() override {}
        void showPage(int) override {}
        void refreshImages() override {}
        bool hasPages() const override { return true; }
    };

    FakeDevice device;
    Host host;
    std::unique_ptr<TQuib> quib;
    std::unique_ptr<TkavroPageComponent> page;
    std::unique_ptr<TkavroPages> stack;
};
