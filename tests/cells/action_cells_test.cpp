#include "action_cells.h"
#include "cells.h"
#include "fake_cell_actions.h"
#include "kavro_base.h"
#include "list_page.h"
#include "page_component.h"
#include "page_controller.h"
#include "pages.h"

#include <gtest/gtest.h>

#include <QLabel>
#include <QTest>

#include <memory>

namespace {

// Also records the shell's jumps and scene teaching.
class JumpRecorder : public FakeCellActions
{
public:
    using FakeCellActions::FakeCellActions;
    void gotoMenu(int nr) override { log().append(QStringLiteral("menu %1").arg(nr)); }
    void gotoAccount(int nr) override { log().append(QStringLiteral("account %1").arg(nr)); }
    void gotoAccountPage(int nr, const QString &page) override
    {
        log().append(QStringLiteral("account %1").arg(nr) +
                     (page.isEmpty() ? QString() : QStringLiteral(" page ") + page));
    }
    void gotoAccountSN(const QString &sn, const QString &page) override
    {
        log().append(QStringLiteral("account %1 page %2").arg(sn, page));
    }
    int activeAccount() const override { return 4; }
    void learnScene(int id) override { log().append(QStringLiteral("learn %1").arg(id)); }
};

struct Row
{
    const char *type, *name, *send, *value, *extra;
};

TkavroPageComponent *addPage(TkavroPageComponent *parent, const QString &name,
                             const QList<Row> &rows)
{
    auto *page = new TkavroPageComponent(parent);
    page->setCType(QStringLiteral("page"));
    page->setName(name);
    page->Init();
    auto *section = new TkavroPageComponent(page);
    section->setCType(QStringLiteral("section"));
    section->Init();
    page->addChildComponent(section);
    for (const Row &r : rows) {
        auto *c = new TkavroPageComponent(section);
        c->setCType(QLatin1String(r.type));
        c->setName(QLatin1String(r.name));
        c->setSendgroup(QLatin1String(r.send));
        c->setValueText(QLatin1String(r.value));
        c->setExtra(QLatin1String(r.extra));
        c->setExtraraw(QLatin1String(r.extra));
        c->Init();
        section->addChildComponent(c);
    }
    if (parent)
        parent->addChildComponent(page);
    return page;
}

class ActionCellsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        kavro::registerCells();
        TkavroBaseCell::setAnimationsEnabled(false);
        kavro::MessageHooks hooks;
        hooks.askQuestion = [this](const QString &, const QString &message) {
            log.append(QStringLiteral("ask ") + message);
            return answer;
        };
        kavro::setMessageHooks(hooks);
    }
    void TearDown() override { kavro::setMessageHooks({}); }

    QList<TkavroBaseCell *> build(const QList<Row> &rows)
    {
        root.reset(addPage(nullptr, QStringLiteral("Home"), rows));
        stack = std::make_unique<TkavroPages>(nullptr, root.get());
        stack->resize(360, 480);
        stack->show();
        return stack->top()->listpage()->cells();
    }

    // A tap, and the action that follows it a moment later.
    void tap(TkavroBaseCell *cell)
    {
        QTest::mouseClick(cell, Qt::LeftButton, {}, QPoint(20, 20));
        QTest::qWait(TkavroSendValueCell::kActionDelayMs + 100);
    }

    QStringList log;
    bool answer = true;
    JumpRecorder actions{&log};
    std::unique_ptr<TkavroPageComponent> root;
    std::unique_ptr<TkavroPages> stack;
};

struct ActionCase
{
    const char *name;
    Row row;
    bool answer;
    QStringList expected; // the log after one tap
};

TEST_F(ActionCellsTest, TapActsAsTheExtraTextSays)
{
    const ActionCase cases[] = {
        {"value", {"sendvalue", "Welcome", "4/0/8", "1", "1.001IM241 left"}, true,
         {"send 4/0/8 1.001 1"}},
        {"scene", {"sendvalue", "Movie", "3/1/0", "77", "5.010IM129 left,sceneID=77"}, true,
         {"send 0/0/0 5.010 77"}},
        {"stop demo", {"sendvalue", "Stop demo", "", "", "stopdemo=1"}, true, {"account 4"}},
        {"account", {"sendvalue", "Office", "", "", "1.001,gotoAccount=2"}, true, {"account 2"}},
        {"account and page",
         {"sendvalue", "Office", "", "", "1.001,gotoAccount=2,gotoacpn=4b69"},
         true,
         {"account 2 page 4b69"}},
        {"account by serial number",
         {"sendvalue", "Office", "", "", "1.001,gotoacsn=KV7,gotoacpn=4b69"},
         true,
         {"account KV7 page 4b69"}},
        {"menu, then the value", {"sendvalue", "Setup", "1/1/1", "5", "1.001,gotoMenu=1"}, true,
         {"menu 1", "send 1/1/1 1.001 5"}},
        {"confirmed", {"sendvalue", "All off", "4/0/7", "1", "1.001,confirm=1"}, true,
         {"ask Are you sure?", "send 4/0/7 1.001 1"}},
        {"declined", {"sendvalue", "All off", "4/0/7", "1", "1.001,confirm=1"}, false,
         {"ask Are you sure?"}},
    };
    for (const ActionCase &c : cases) {
        SCOPED_TRACE(c.name);
        log.clear();
        answer = c.answer;
        const QList<TkavroBaseCell *> cells = build({c.row});
        ASSERT_EQ(cells.size(), 1);
        auto *cell = qobject_cast<TkavroSendValueCell *>(cells.first());
        ASSERT_NE(cell, nullptr);
        EXPECT_EQ(cell->leftLabel()->text(), QLatin1String(c.row.name));
        tap(cell);
        EXPECT_EQ(log, c.expected);
    }
}

TEST_F(ActionCellsTest, PulseSendsWhilePressedAndTheUpTelegramOnRelease)
{
    const QList<TkavroBaseCell *> cells = build(
        {{"sendvalue", "Gate", "2/0/1", "1", "1.001,puls=1,upGroup=2/0/1,upValue=0,upEIS=1.001"}});
    auto *cell = qobject_cast<TkavroSendValueCell *>(cells.value(0));
    ASSERT_NE(cell, nullptr);
    QTest::mousePress(cell, Qt::LeftButton, {}, QPoint(20, 20));
    EXPECT_EQ(actions.sends(), QStringList{QStringLiteral("send 2/0/1 1.001 1")});
    QTest::mouseRelease(cell, Qt::LeftButton, {}, QPoint(20, 20));
    QTest::qWait(TkavroSendValueCell::kActionDelayMs + 100);
    // The tap's own action adds nothing in pulse mode.
    EXPECT_EQ(actions.sends(), (QStringList{QStringLiteral("send 2/0/1 1.001 1"),
                                            QStringLiteral("send 2/0/1 1.001 0")}));
}

TEST_F(ActionCellsTest, PageRowOpensItsPage)
{
    const QList<TkavroBaseCell *> cells = build({{"page", "Kitchen", "", "", ""}});
    ASSERT_EQ(cells.size(), 1);
    // Make the row stand for a real page with a row of its own.
    TkavroPageComponent *rowPc = cells.first()->pagecomponent();
    auto *section = new TkavroPageComponent(rowPc);
    section->setCType(QStringLiteral("section"));
    section->Init();
    rowPc->addChildComponent(section);
    auto *cell = qobject_cast<TkavroPageCell *>(cells.first());
    ASSERT_NE(cell, nullptr);
    QTest::mouseClick(cell, Qt::LeftButton, {}, QPoint(20, 20));
    ASSERT_TRUE(QTest::qWaitFor([&] { return stack->count() == 2; }, 3000));
    EXPECT_EQ(stack->top()->pc(), rowPc);
}

} // namespace
