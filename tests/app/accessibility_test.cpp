// Keyboard control and screen-reader names on the demo homes.
#include "app_fixture.h"
#include "base_cell.h"
#include "cells.h"
#include "color_wheel_popup.h"
#include "layout_panel.h"
#include "main_window.h"
#include "page_component.h"
#include "page_stack_host.h"
#include "popups.h"
#include "quib.h"
#include "switch_cell.h"
#include "track_bar.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QAbstractSlider>
#include <QAccessible>
#include <QApplication>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QTest>

namespace {

// The main window on a data folder without accounts, running demo n.
class DemoWindow
{
public:
    explicit DemoWindow(int n)
    {
        kavro::registerCells();
        m_saved = qgetenv("XDG_DATA_HOME");
        qputenv("XDG_DATA_HOME", m_dir.path().toUtf8());
        w = std::make_unique<TkavroMainForm>(
            QStringList{QStringLiteral("--demo=%1").arg(n), QStringLiteral("--size=1000x750")});
        w->setPageStackFactory(TkavroPageStackHost::factory());
        w->showStart();
    }
    ~DemoWindow()
    {
        w.reset();
        qputenv("XDG_DATA_HOME", m_saved);
    }
    std::unique_ptr<TkavroMainForm> w;

private:
    QTemporaryDir m_dir;
    QByteArray m_saved;
};

void collectPages(TkavroPageComponent *pc, QList<TkavroPageComponent *> &out)
{
    if (!pc)
        return;
    if (pc->cType() == QLatin1String("page") || pc->cType() == QLatin1String("subpage"))
        out << pc;
    for (TkavroPageComponent *c : pc->childeren())
        collectPages(c, out);
}

// A widget a user operates or reads as a control.
bool isControl(const QWidget *w)
{
    if (auto *cell = qobject_cast<const TkavroBaseCell *>(w))
        return !cell->isHeader && !cell->isTopSpacer;
    if (w->focusPolicy() & Qt::TabFocus)
        return true;
    // A button or slider that takes taps (not a picture of a state).
    return !w->testAttribute(Qt::WA_TransparentForMouseEvents) &&
           (qobject_cast<const QAbstractButton *>(w) || qobject_cast<const QAbstractSlider *>(w) ||
            qobject_cast<const QLineEdit *>(w));
}

// A role that tells what the control is (not the plain widget's "client").
bool hasControlRole(QWidget *w)
{
    QAccessibleInterface *iface = QAccessible::queryAccessibleInterface(w);
    return iface && iface->role() != QAccessible::Client && iface->role() != QAccessible::NoRole;
}

QString ancestry(const QWidget *w)
{
    QStringList names;
    for (const QWidget *p = w->parentWidget(); p && names.size() < 4; p = p->parentWidget())
        names << QLatin1String(p->metaObject()->className());
    return names.join(QStringLiteral(" < "));
}

QString accessibleName(QWidget *w)
{
    QAccessibleInterface *iface = QAccessible::queryAccessibleInterface(w);
    return iface ? iface->text(QAccessible::Name) : QString();
}

// Every control on every page of the three demo homes has a name and a role.
TEST(Accessibility, EveryVisibleControlOfTheDemoHomesHasAName)
{
    for (int n = 1; n <= 3; ++n) {
        DemoWindow d(n);
        ASSERT_TRUE(waitFor([&] { return d.w->layout() && d.w->quib()->basePage; }, 5000));
        QList<TkavroPageComponent *> pages;
        collectPages(d.w->quib()->basePage.get(), pages);
        ASSERT_FALSE(pages.isEmpty());
        QSet<QString> missing;
        for (TkavroPageComponent *page : pages) {
            d.w->layout()->GotoPage(nullptr, page, -2);
            waitFor([] { return false; }, 150);
            for (QWidget *c : d.w->findChildren<QWidget *>())
                if (c->isVisible() && isControl(c) &&
                    (accessibleName(c).trimmed().isEmpty() || !hasControlRole(c)))
                    missing << QStringLiteral("demo %1, page \"%2\": %3 %4")
                                   .arg(n)
                                   .arg(page->Name(), QLatin1String(c->metaObject()->className()),
                                        ancestry(c));
        }
        QStringList sorted(missing.begin(), missing.end());
        sorted.sort();
        EXPECT_TRUE(sorted.isEmpty()) << sorted.join(u'\n').toStdString();
    }
}

// Keys go where the keyboard is, as on a desktop.
void press(QWidget *window, int key, Qt::KeyboardModifiers mods = Qt::NoModifier)
{
    QWidget *target = QApplication::focusWidget();
    QTest::keyClick(target ? target : window, Qt::Key(key), mods);
    QCoreApplication::processEvents();
}

TkavroBaseCell *focusedCell()
{
    for (QWidget *w = QApplication::focusWidget(); w; w = w->parentWidget())
        if (auto *cell = qobject_cast<TkavroBaseCell *>(w))
            return cell;
    return nullptr;
}

QString focusedCaption()
{
    TkavroBaseCell *cell = focusedCell();
    return cell ? cell->accessibleCaption() : QString();
}

// Presses key until the row captioned caption has the keyboard; every stop
// on the way is a control with a name.
bool moveTo(QWidget *window, int key, const QString &caption, QStringList *stops)
{
    for (int i = 0; i < 120; ++i) {
        if (focusedCaption() == caption && QApplication::focusWidget() == focusedCell())
            return true;
        press(window, key);
        if (QWidget *f = QApplication::focusWidget())
            *stops << (accessibleName(f).isEmpty()
                           ? QStringLiteral("<unnamed %1>").arg(QLatin1String(f->metaObject()->className()))
                           : accessibleName(f));
    }
    return false;
}

// Demo 1 in the active window, its introduction closed with Escape.
class Keyboard : public ::testing::Test
{
protected:
    void SetUp() override
    {
        w = d.w.get();
        w->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(w));
        ASSERT_TRUE(waitFor([&] { return w->popups()->windowItem() != nullptr; }, 5000))
            << "the introduction shows first";
        press(w, Qt::Key_Escape);
        ASSERT_EQ(w->popups()->windowItem(), nullptr);
    }

    DemoWindow d{1};
    TkavroMainForm *w = nullptr;
};

// The keyboard alone: the introduction closes with Escape, Tab reaches a
// switch that Space switches, the arrows move between rows, Enter opens a
// room, and a colour light's popup opens with Enter or Space and closes
// with Escape or Enter, the keyboard coming back to its row each time.
TEST_F(Keyboard, WalkDemoOneWithTheKeyboardAlone)
{

    QStringList stops;
    ASSERT_TRUE(moveTo(w, Qt::Key_Tab, QStringLiteral("Television"), &stops))
        << stops.join(u'|').toStdString();
    for (const QString &stop : stops)
        EXPECT_FALSE(stop.startsWith(u'<')) << stop.toStdString();
    auto *tv = qobject_cast<TkavroSwitchCell *>(focusedCell());
    ASSERT_NE(tv, nullptr);
    ASSERT_EQ(tv->pagecomponent()->currentIValue(), 0);
    QAccessibleInterface *iface = QAccessible::queryAccessibleInterface(tv);
    ASSERT_NE(iface, nullptr);
    EXPECT_EQ(iface->role(), QAccessible::CheckBox);
    EXPECT_TRUE(iface->state().checkable);
    EXPECT_FALSE(iface->state().checked);

    // The focus shows: the row looks different with and without it.
    const QImage focused = tv->grab().toImage();
    tv->clearFocus();
    const QImage plain = tv->grab().toImage();
    EXPECT_NE(focused, plain);
    tv->setFocus(Qt::TabFocusReason);

    press(w, Qt::Key_Space);
    EXPECT_TRUE(waitFor([&] { return tv->pagecomponent()->currentIValue() == 1; }, 3000));
    EXPECT_TRUE(waitFor([&] { return iface->state().checked; }, 1000));

    // Down and Up move between the rows of the page.
    press(w, Qt::Key_Down);
    EXPECT_EQ(focusedCaption(), QStringLiteral("Curtains"));
    press(w, Qt::Key_Up);
    EXPECT_EQ(focusedCaption(), QStringLiteral("Television"));

    // Down to the bedroom's row, Enter opens the room beside the menu.
    ASSERT_TRUE(moveTo(w, Qt::Key_Down, QStringLiteral("Bedroom"), &stops));
    press(w, Qt::Key_Return);
    ASSERT_TRUE(moveTo(w, Qt::Key_Tab, QStringLiteral("Wall colour"), &stops))
        << stops.join(u'|').toStdString();
    TkavroBaseCell *wall = focusedCell();
    EXPECT_EQ(QAccessible::queryAccessibleInterface(wall)->role(), QAccessible::Button);

    // The colour popup: Enter opens it with the keyboard inside, Escape
    // closes it; Space opens it again and Enter closes it.
    for (const auto &[open, close] : {std::pair{Qt::Key_Return, Qt::Key_Escape},
                                      std::pair{Qt::Key_Space, Qt::Key_Return}}) {
        press(w, open);
        ASSERT_TRUE(waitFor([&] { return w->popups()->windowItem() != nullptr; }, 3000)) << open;
        QWidget *item = w->popups()->windowItem();
        QWidget *focus = QApplication::focusWidget();
        EXPECT_TRUE(focus == item || item->isAncestorOf(focus)) << open;
        press(w, close);
        EXPECT_EQ(w->popups()->windowItem(), nullptr) << close;
        EXPECT_EQ(QApplication::focusWidget(), wall) << close;
    }
}

// Tab until pred holds for the widget with the keyboard.
bool tabUntil(QWidget *window, const std::function<bool(QWidget *)> &pred)
{
    for (int i = 0; i < 80; ++i) {
        if (QWidget *f = QApplication::focusWidget(); f && pred(f))
            return true;
        press(window, Qt::Key_Tab);
    }
    return false;
}

// Inside a row's popup the keyboard goes on: the colour popup's sliders
// mode is chosen with Space and its red slider moves with the arrows.
TEST_F(Keyboard, ColourPopupWorksByKey)
{
    QStringList stops;
    ASSERT_TRUE(moveTo(w, Qt::Key_Tab, QStringLiteral("Bedroom"), &stops));
    press(w, Qt::Key_Return);
    ASSERT_TRUE(moveTo(w, Qt::Key_Tab, QStringLiteral("Wall colour"), &stops));
    press(w, Qt::Key_Return);
    ASSERT_TRUE(waitFor([&] { return w->popups()->windowItem() != nullptr; }, 3000));
    QWidget *popup = w->popups()->windowItem();

    ASSERT_TRUE(tabUntil(w, [&](QWidget *f) {
        return popup->isAncestorOf(f) && accessibleName(f) == QLatin1String("Sliders");
    }));
    EXPECT_EQ(QAccessible::queryAccessibleInterface(QApplication::focusWidget())->role(),
              QAccessible::Button);
    press(w, Qt::Key_Space);
    TkavroTrackBar *red = TColorWheelPopupForm::shared()->redSlider();
    ASSERT_TRUE(waitFor([&] { return red->isVisible(); }, 2000));
    ASSERT_TRUE(tabUntil(w, [&](QWidget *f) { return f == red; }));
    EXPECT_EQ(accessibleName(red), QStringLiteral("Red"));
    const int before = red->value();
    press(w, before < red->maximum() ? Qt::Key_Right : Qt::Key_Left);
    EXPECT_NE(red->value(), before);
    // Tab and Shift+Tab go round inside the popup, never to the page behind.
    for (int i = 0; i < 12; ++i) {
        press(w, Qt::Key_Tab, i % 3 == 0 ? Qt::ShiftModifier : Qt::NoModifier);
        ASSERT_TRUE(popup->isAncestorOf(QApplication::focusWidget())) << i;
    }
    press(w, Qt::Key_Escape);
    EXPECT_EQ(w->popups()->windowItem(), nullptr);
}

} // namespace
