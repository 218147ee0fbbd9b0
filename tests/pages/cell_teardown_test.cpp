// A cell that goes away hears nothing more: neither the status lines of its
// ids nor the answers to the values it asked the controller for. Checked with
// the real controller against the fake device on loopback.
#include "app_config.h"
#include "base_cell.h"
#include "cell_actions.h"
#include "fake_device.h"
#include "fake_device_account.h"
#include "fake_thread.h"
#include "kavro_base.h"
#include "list_page.h"
#include "page_component.h"
#include "pages.h"
#include "quib.h"
#include "status_cache.h"
#include "status_router.h"
#include "test_pki.h"

#include <gtest/gtest.h>

#include <QTcpServer>

#include <memory>

namespace {

// What the probe rows heard, in order, as "name: event".
QStringList g_heard;

// A row that asks the controller for the value of its status id whenever its
// page refreshes, and records every line and answer that reaches it.
class TProbeCell : public TkavroBaseCell
{
public:
    TProbeCell(QWidget *owner, TkavroPageComponent *pc) : TkavroBaseCell(owner, pc) {}
    ~TProbeCell() override { g_heard << name() + QStringLiteral(": gone"); }

    void RefreshValues() override
    {
        kavro::cellActions().getValueForGroup(pagecomponent()->statusgroup(), this, 0);
    }
    void setValue(const QString &id, const QString &, const QString &value, int) override
    {
        g_heard << name() + QStringLiteral(": answer ") + id + QLatin1Char('=') + value;
    }
    void processStatusString(const QString &group, const QString &value, const QString &) override
    {
        g_heard << name() + QStringLiteral(": status ") + group + QLatin1Char('=') + value;
    }

private:
    QString name() const { return pagecomponent()->Name(); }
};

// A page whose one row, a switch named row, shows status id 12.
std::unique_ptr<TkavroPageComponent> probePage(const QString &title, const QString &row)
{
    auto page = std::make_unique<TkavroPageComponent>();
    page->setCType(QStringLiteral("page"));
    page->setName(title);
    page->Init();
    auto *section = new TkavroPageComponent(page.get());
    section->setCType(QStringLiteral("section"));
    section->Init();
    page->addChildComponent(section);
    auto *c = new TkavroPageComponent(section);
    c->setCType(QStringLiteral("switch"));
    c->setName(row);
    c->setStatusgroup(QStringLiteral("12"));
    c->Init();
    section->addChildComponent(c);
    return page;
}

class CellTeardownTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        g_heard.clear();
        TkavroBaseCell::setAnimationsEnabled(false);
        TkavroStatusCache::instance().clear();
        // Switch rows get probes here (this binary has no cell library).
        TkavroListPage::registerCellClass(
            QStringLiteral("switch"),
            [](QWidget *parent, TkavroListPage *, TkavroPageComponent *pc,
               bool) -> TkavroBaseCell * { return new TProbeCell(parent, pc); });
        TkavroConfig::setValue(QLatin1String(TkavroConfig::kDeviceCaIssuerKey),
                               TestPki::caIssuerOneLine());
        ASSERT_TRUE(device.start());
        quib = std::make_unique<TQuib>();
        quib->kavroConnector->connectTimeoutMs = 1000;
        quib->kavroConnector->readTimeoutMs = 3000;
        quib->data.accounts.push_back(fakeDeviceAccount(device.port()));
        quib->data.accountnr = 0;
    }
    void TearDown() override
    {
        quib.reset();
        device.stop();
    }

    FakeDevice device;
    std::unique_ptr<TQuib> quib;
};

TEST_F(CellTeardownTest, AGoneCellGetsNoAnswersAndNoStatusLines)
{
    quib->Reconnect();
    ASSERT_TRUE(FakeThread::waitUntil([this] { return quib->connected; }, 5000));
    // The device takes its time, so the answers come after the page is gone.
    FakeAnswer slow = FakeAnswer::text(QStringLiteral("id: 12\nvalue: 1\n"));
    slow.delayMs = 500;
    device.setAnswer(QStringLiteral("/iphone/mstatus"), slow);

    auto home = probePage(QStringLiteral("Home"), QStringLiteral("Kept"));
    auto room = probePage(QStringLiteral("Room"), QStringLiteral("Gone"));
    TkavroPages stack(nullptr, home.get());
    stack.resize(320, 480);
    TkavroStatusRouter router;
    stack.setStatusRouter(&router, {0});
    // Each page asks for its rows' values when it is built.
    stack.PushPage(room.get(), false);
    ASSERT_EQ(stack.count(), 2);
    EXPECT_EQ(router.receiverCount(), 2);

    // Back: the page and its row go while both questions are still open.
    stack.popPage();
    ASSERT_EQ(stack.count(), 1);
    EXPECT_EQ(g_heard, QStringList{QStringLiteral("Gone: gone")});
    EXPECT_EQ(router.receiverCount(), 1);

    // Both questions reach the device and both answers arrive; only the row
    // that is still there hears its own.
    ASSERT_TRUE(FakeThread::waitUntil(
        [this] {
            int batches = 0;
            for (const FakeRequest &r : device.requests())
                if (r.path == QLatin1String("/iphone/mstatus"))
                    ++batches;
            return batches == 2 && quib->requestsInFlight() == 0;
        },
        5000));
    EXPECT_EQ(g_heard,
              (QStringList{QStringLiteral("Gone: gone"), QStringLiteral("Kept: answer 12=1")}));

    // A status line of the shared id reaches the remaining row only.
    g_heard.clear();
    router.processStatusData(QStringLiteral("S 12 I 0\n"));
    EXPECT_EQ(g_heard, QStringList{QStringLiteral("Kept: status 12=0")});
}

} // namespace
