#pragma once

#include "app_config.h"
#include "base_cell.h"
#include "cells.h"
#include "fake_device.h"
#include "fake_device_account.h"
#include "fake_web_api.h"
#include "fake_thread.h"
#include "kavro_base.h"
#include "languages.h"
#include "quib.h"
#include "scene_controller.h"
#include "test_pki.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>
#include <QTest>

#include <functional>
#include <memory>

// English texts and the cells of the pages, without animations.
inline void prepareDialogTest()
{
    kavro::loadLanguage(QStringLiteral("en"));
    kavro::setCurrentLanguage(QStringLiteral("en"));
    kavro::registerCells();
    TkavroBaseCell::setAnimationsEnabled(false);
}

// A dialog of the device's scenes or simulation against the fake device on
// loopback: a controller connected to it, the device's documents as the
// test sets them, the window's questions answered by the test.
class DeviceDialogFixture : public ::testing::Test
{
protected:
    void SetUp() override
    {
        prepareDialogTest();
        kavro::MessageHooks hooks;
        hooks.showMessage = [this](const QString &, const QString &m) { warnings << m; };
        hooks.askQuestion = [this](const QString &, const QString &m) {
            questions << m;
            return answer;
        };
        kavro::setMessageHooks(hooks);
        ASSERT_TRUE(device.start());
        quib = connectedQuib(device);
        ASSERT_NE(quib, nullptr);
        quib->onExchangeError = [this](int kind, const QString &) { exchangeErrors << kind; };
    }
    void TearDown() override
    {
        closeDialog();
        quib.reset();
        kavro::setMessageHooks({});
        device.stop();
    }
    // Tests free their dialog here, before the controller goes.
    virtual void closeDialog() {}

    void answerWith(const char *path, const QString &xml)
    {
        device.setAnswer(QLatin1String(path), FakeAnswer::text(xml));
    }

    // The requests the device received on path, in order.
    QList<FakeRequest> requestsTo(const char *path) const
    {
        QList<FakeRequest> out;
        for (const FakeRequest &r : device.requests())
            if (r.path == QLatin1String(path))
                out << r;
        return out;
    }
    bool waitForRequestTo(const char *path, int count = 1, int ms = 5000) const
    {
        return FakeThread::waitUntil([&] { return requestsTo(path).size() >= count; }, ms);
    }
    // The bytes of a request's body after its "md5=" line, as sent (the
    // line ends as they are), without the CR LF that ends every body: the
    // body starts after the empty line that ends the headers, with the four
    // credential and version lines.
    static QString bodyAfterMd5(const FakeRequest &r)
    {
        const QByteArray &raw = r.raw;
        qsizetype at = raw.indexOf("\r\n\r\n");
        if (at < 0)
            return {};
        at += 4;
        for (int line = 0; line < 5 && at >= 0; ++line) {
            const qsizetype end = raw.indexOf("\r\n", at);
            at = end < 0 ? -1 : end + 2;
        }
        if (at < 0)
            return {};
        QByteArray body = raw.mid(at);
        if (body.endsWith("\r\n"))
            body.chop(2);
        return QString::fromUtf8(body);
    }

    static bool waitFor(const std::function<bool()> &done, int ms = 5000)
    {
        return FakeThread::waitUntil(done, ms);
    }

public:
    // The row of a scene list view whose entry has that name.
    static TkavroBaseCell *row(TkavroSceneController *c, const QString &name)
    {
        if (!c)
            return nullptr;
        for (TkavroBaseCell *cell : c->cells()) {
            const SceneListItem *e = TkavroSceneController::itemOf(cell);
            if (e && e->name == name)
                return cell;
        }
        return nullptr;
    }
    // Pictures for the README: saved only when KAVRO_SHOT_DIR names a folder.
    static void saveShot(QWidget *w, const char *name)
    {
        const QString dir = qEnvironmentVariable("KAVRO_SHOT_DIR");
        if (!dir.isEmpty())
            w->grab().save(dir + QLatin1Char('/') + QLatin1String(name) + QStringLiteral(".png"));
    }

protected:
    static void tap(QWidget *w)
    {
        ASSERT_NE(w, nullptr);
        QTest::mouseClick(w, Qt::LeftButton, {}, QPoint(20, w->height() / 2));
    }

    FakeDevice device;
    std::unique_ptr<TQuib> quib;
    QStringList warnings;
    QStringList questions;
    QList<int> exchangeErrors;
    bool answer = true;
};

// The same with the maker's web API faked on loopback and trusted through
// its test authority.
class DeviceAndWebApiFixture : public DeviceDialogFixture
{
protected:
    void SetUp() override
    {
        DeviceDialogFixture::SetUp();
        ASSERT_TRUE(web.start());
        const QString ca = caDir.filePath(QStringLiteral("ca.pem"));
        ASSERT_TRUE(FakeWebApi::writeAuthorityFile(ca));
        TkavroConfig::setValue(QLatin1String(TkavroConfig::kWebApiBaseUrlKey), web.baseUrl());
        TkavroConfig::setValue(QLatin1String(TkavroConfig::kWebApiCaFileKey), ca);
    }
    void TearDown() override
    {
        DeviceDialogFixture::TearDown();
        web.stop();
    }

    FakeWebApi web;
    QTemporaryDir caDir;
};
