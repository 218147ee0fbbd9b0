/*
 * Checks TkavroPopupHost's static rules for panel size, keypad editing and digit parsing, then a
 * host placed over an 800x600 widget. Message popups are queued and shown one at a time, and are
 * answered by buttons or by Enter and Escape. The blocking calls popupYN, popupPIN, popupMVC and
 * popupOC do not return until an answer comes, so each test first registers the answering action
 * with whenShown and then makes the call. A watchdog closes popups that stay open too long so the
 * wait cannot hang. The last tests stack content widgets with popupWindow and popupWindow2 and
 * check they go back to their owners.
 */
#include "popups.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QTest>
#include <QTimer>

#include <functional>
#include <memory>

namespace {

// ---- pure rules ------------------------------------------------------------

struct SizeCase
{
    // Number of characters in the message text.
    int length;
    // Whether the PIN panel is used instead of the plain message panel.
    bool pin;
    // Size of the background the panel is centred in.
    QSize background;
    // Outer size of the window, used when the panel does not fit the background.
    QSize outer;
    // Expected panel rectangle inside the background.
    QRect panel;
    // Expected height of the message label.
    int labelHeight;
};

TEST(PopupGeometry, PanelSizeAndPlace)
{
    // On 800x600 the 300 px panel sits at x=(800-300)/2=250. Messages of 20 and 70 characters
    // share a 40 px label and a 120 px panel at y=240. Label and panel grow by 17 px at 71
    // characters (57 and 137, y=231) and again at 140 (74 and 154, y=223). A side that does not
    // fit takes the outer size: 250x100 gives x=(250-266)/2=-8 and y=(100-139)/2=-19. The 378 px
    // PIN panel on a 300 px background takes height 339 at y=-19.
    const SizeCase cases[] = {
        {20, false, {800, 600}, {816, 639}, {250, 240, 300, 120}, 40},
        {70, false, {800, 600}, {816, 639}, {250, 240, 300, 120}, 40},
        {71, false, {800, 600}, {816, 639}, {250, 231, 300, 137}, 57},
        {140, false, {800, 600}, {816, 639}, {250, 223, 300, 154}, 74},
        {3, true, {800, 600}, {816, 639}, {250, 111, 300, 378}, 40},
        {140, true, {800, 600}, {816, 639}, {250, 111, 300, 378}, 298},
        // Narrower and lower backgrounds take the window's outer size.
        {20, false, {250, 100}, {266, 139}, {-8, -19, 266, 139}, 40},
        {20, false, {280, 500}, {296, 539}, {-8, 190, 296, 120}, 40},
        {3, true, {800, 300}, {816, 339}, {250, -19, 300, 339}, 40},
    };
    for (const SizeCase &c : cases) {
        // Names the failing case by its length, PIN flag and background.
        SCOPED_TRACE(testing::Message() << c.length << (c.pin ? " pin " : " ")
                                        << c.background.width() << "x" << c.background.height());
        EXPECT_EQ(TkavroPopupHost::messagePanelRect(c.background, c.outer, c.length, c.pin),
                  c.panel);
        EXPECT_EQ(TkavroPopupHost::messageLabelHeight(c.length, c.pin), c.labelHeight);
    }
}

TEST(PopupGeometry, WindowPanelIsLimitedToTheBackground)
{
    bool limited = true;
    // 400x300 fits and is centred at (200,150) with limited false; a height of 900 is cut to 600
    // at y=0 and sets limited.
    EXPECT_EQ(TkavroPopupHost::windowPanelRect({800, 600}, {400, 300}, &limited),
              QRect(200, 150, 400, 300));
    EXPECT_FALSE(limited);
    EXPECT_EQ(TkavroPopupHost::windowPanelRect({800, 600}, {400, 900}, &limited),
              QRect(200, 0, 400, 600));
    EXPECT_TRUE(limited);
}

TEST(PopupKeypad, EditsAtTheCaret)
{
    // The backspace key is the character U+232B, the same text the on-screen keypadBackspace key
    // carries.
    const QString bs(QChar(0x232B));
    struct Case
    {
        QString text;
        int caret;
        QString key;
        QString result;
        int newCaret;
    } cases[] = {
        {"45", 0, "1", "145", 3}, {"145", 2, bs, "15", 1}, {"145", 3, bs, "14", 2},
        {"145", 0, bs, "145", 0}, {"", 0, bs, "", 0},      {"12", 1, "9", "192", 3},
        {"", 0, "0", "0", 1},
    };
    // A digit is inserted at the caret and the caret moves to the end, so "12" with caret 1 and
    // key "9" gives "192" with caret 3. Backspace deletes the character left of the caret and
    // moves it back one place. At caret 0, or on empty text, backspace changes nothing.
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message()
                     << c.text.toStdString() << " @" << c.caret << " " << c.key.toStdString());
        QString text = c.text;
        int caret = c.caret;
        TkavroPopupHost::keypadEdit(text, caret, c.key);
        EXPECT_EQ(text, c.result);
        EXPECT_EQ(caret, c.newCaret);
    }
}

TEST(PopupKeypad, TypedDigits)
{
    // Only the digits are kept, so "12-34" gives 1234 and "007" gives 7; text without any digit
    // gives -1.
    EXPECT_EQ(TkavroPopupHost::typedDigits(QString()), -1);
    EXPECT_EQ(TkavroPopupHost::typedDigits(QStringLiteral("-- ")), -1);
    EXPECT_EQ(TkavroPopupHost::typedDigits(QStringLiteral("12-34")), 1234);
    EXPECT_EQ(TkavroPopupHost::typedDigits(QStringLiteral("007")), 7);
}

// ---- the host on screen ----------------------------------------------------

class PopupHostTest : public testing::Test
{
protected:
    void SetUp() override
    {
        // The area is a top-level 800x600 window shown on screen. The host is its child, so
        // resetting area in TearDown also deletes the host, and the QPointer host then becomes
        // null.
        area = std::make_unique<QWidget>();
        area->resize(800, 600);
        area->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(area.get()));
        host = new TkavroPopupHost(area.get());
        // A broken wait must fail the test, not hang it.
        watchdog.setInterval(10000);
        // After 10 s a failure is recorded and every shown popup is closed, so the blocked popup
        // call returns and the test ends.
        QObject::connect(&watchdog, &QTimer::timeout, [this] {
            ADD_FAILURE() << "a popup was left unanswered";
            // Closes by current id in a loop, because queued popups come up one after another as
            // each is closed.
            while (host && host->messageShown())
                host->closePopup(host->currentPopupId());
        });
        watchdog.start();
    }
    void TearDown() override
    {
        // Stopped before area and host are deleted, so the watchdog cannot fire during or after
        // teardown.
        watchdog.stop();
        area.reset();
    }

    template <class T>
    T *child(const char *name) const
    {
        return host->findChild<T *>(QLatin1String(name));
    }
    QPushButton *button(int nr) const
    {
        // Any number other than 1 selects the second button.
        return child<QPushButton>(nr == 1 ? "popupButton1" : "popupButton2");
    }
    // popupLabel1 holds the title, which whenShown uses to tell which popup is on screen.
    QString title() const { return child<QLabel>("popupLabel1")->text(); }
    QLineEdit *edit() const { return child<QLineEdit>("popupEdit"); }
    QAbstractButton *key(const char *name) const { return child<QAbstractButton>(name); }

    // Runs action once, as soon as the popup titled t is the one on screen.
    void whenShown(const QString &t, std::function<void()> action)
    {
        // Polls every 5 ms. The timer is parented to the host so it dies with it, and the QPointer
        // h lets the lambda notice a deleted host. It fires while a blocking popup call is
        // waiting, because that wait keeps processing events.
        auto *timer = new QTimer(host);
        timer->setInterval(5);
        QPointer<TkavroPopupHost> h(host);
        QObject::connect(timer, &QTimer::timeout, [this, h, timer, t, action] {
            if (!h || !h->messageShown() || title() != t)
                return;
            // Stopped and released first, so the action runs only once even if the same popup
            // stays on screen.
            timer->stop();
            timer->deleteLater();
            action();
        });
        timer->start();
    }

    std::unique_ptr<QWidget> area;
    QPointer<TkavroPopupHost> host;
    QTimer watchdog;
};

TEST_F(PopupHostTest, LongMessageAndPinPanelsOnScreen)
{
    // Shows a popup with no big label, one OK button and no callbacks. Its 140-character message
    // matches the table case with panel (250,223,300,154) and a 74 px label.
    host->showPopup(QString(), QStringLiteral("Title"), QString(140, QLatin1Char('x')),
                    QStringLiteral("OK"), QString(), nullptr, nullptr, false);
    ASSERT_TRUE(host->isVisible());
    auto *panel = child<QWidget>("popupPanel");
    EXPECT_EQ(panel->geometry(), QRect(250, 223, 300, 154));
    EXPECT_EQ(child<QLabel>("popupLabel2")->height(), 74);
    // A single button is centred.
    EXPECT_EQ(button(1)->x(), (300 - button(1)->width()) / 2);
    EXPECT_TRUE(button(2)->isHidden());
    EXPECT_TRUE(child<QLabel>("popupBigLabel")->isHidden());
    // The window shrinks below the panel: it takes the outer size, centred.
    area->resize(250, 100);
    // Lets the host handle the resize before its geometry is read.
    QTest::qWait(20);
    const QSize outer = area->frameGeometry().size();
    // The same rule as the table's narrow cases: a background smaller than the panel gives a panel
    // of the window's outer size, centred, so its position goes negative.
    EXPECT_EQ(panel->geometry(),
              QRect(QPoint((250 - outer.width()) / 2, (100 - outer.height()) / 2), outer));
    // With no popup left in the queue, closing hides the host.
    host->defaultClosePopup();
    EXPECT_FALSE(host->isVisible());
}

TEST_F(PopupHostTest, QueuedPopupsComeOneAfterTheOther)
{
    int webViews = 0;
    // Counts hides as -1 and shows as +1, so the final sum shows how the web views were toggled.
    host->onWebViews = [&](bool visible) { webViews += visible ? 1 : -1; };
    // popupOK returns an id at once; the second popup waits in the queue behind the first.
    const int first = host->popupOK(QStringLiteral("First"), QStringLiteral("one"));
    const int second = host->popupOK(QStringLiteral("Second"), QStringLiteral("two"));
    EXPECT_EQ(second, first + 1);
    EXPECT_EQ(host->currentPopupId(), first);
    EXPECT_EQ(title(), QStringLiteral("First"));
    EXPECT_EQ(button(1)->text(), QStringLiteral("OK"));
    // Answering the first popup brings up the queued second one.
    button(1)->click();
    EXPECT_EQ(host->currentPopupId(), second);
    EXPECT_EQ(title(), QStringLiteral("Second"));
    button(1)->click();
    EXPECT_FALSE(host->messageShown());
    EXPECT_FALSE(host->isVisible());
    EXPECT_EQ(webViews, -1); // hidden twice, shown again once the queue is empty
}

// Enter answers yes (OK on the PIN panel), Escape answers no (Cancel); a
// single button takes both; a message without buttons keeps the keys.
TEST_F(PopupHostTest, EnterAndEscapeAnswerMessages)
{
    struct Case
    {
        int key;
        bool pin;
        bool expected;
    };
    // Return and Escape on a yes/no question, then Enter and Escape on a PIN panel.
    for (const Case &c : {Case{Qt::Key_Return, false, true}, Case{Qt::Key_Escape, false, false},
                          Case{Qt::Key_Enter, true, true}, Case{Qt::Key_Escape, true, false}}) {
        // The key code in the title makes each round's title unique, so whenShown cannot act on an
        // earlier round's popup.
        const QString t = QStringLiteral("Question %1").arg(c.key);
        // The action runs inside the blocking call below, while c is still in scope.
        whenShown(t, [&] {
            if (c.pin)
                edit()->setText(QStringLiteral("1234"));
            // messageKey returns true when the key answered the popup.
            EXPECT_TRUE(host->messageKey(c.key));
        });
        // In the PIN rounds the validator accepts the "1234" set by the action, so Enter answers
        // true.
        const bool answer =
            c.pin ? host->popupPIN(t, [](const QString &typed) { return typed == "1234"; })
                  : host->popupYN(t, QStringLiteral("Sure?"));
        EXPECT_EQ(answer, c.expected) << c.key << c.pin;
        EXPECT_FALSE(host->messageShown());
    }
    // A single-button popup is answered by Escape as well as by Enter.
    host->popupOK(QStringLiteral("Done"), QString());
    EXPECT_TRUE(host->messageKey(Qt::Key_Escape));
    EXPECT_FALSE(host->messageShown());
    // Without button texts the popup takes no answer from keys: messageKey returns false and the
    // popup stays until it is closed by its id.
    const int loading = host->showPopup(QString(), QStringLiteral("Loading"), QString(), QString(),
                                        QString(), {}, {}, false);
    EXPECT_FALSE(host->messageKey(Qt::Key_Return));
    EXPECT_FALSE(host->messageKey(Qt::Key_Space));
    EXPECT_TRUE(host->messageShown());
    host->closePopup(loading);
}

TEST_F(PopupHostTest, UrgentPopupUncoversTheQuestion)
{
    bool urgentShown = false;
    whenShown(QStringLiteral("Question"), [&] {
        // The urgent popup has the big label "Alarm", one button whose callback closes it, and
        // true as its last argument. It is shown while the question waits.
        host->showPopup(
            QStringLiteral("Alarm"), QStringLiteral("Urgent"), QStringLiteral("now"),
            QStringLiteral("OK"), QString(), [this] { host->defaultClosePopup(); }, nullptr, true);
        // Checks that the urgent popup is the one on screen: its title, its hidden second button
        // and its big label.
        urgentShown = title() == QStringLiteral("Urgent") && button(2)->isHidden() &&
                      child<QLabel>("popupBigLabel")->text() == QStringLiteral("Alarm");
        // Closing the urgent popup brings the question back.
        button(1)->click();
        // The question is back, with both of its buttons.
        EXPECT_EQ(title(), QStringLiteral("Question"));
        EXPECT_EQ(button(1)->text(), QStringLiteral("Yes"));
        EXPECT_EQ(button(2)->text(), QStringLiteral("No"));
        EXPECT_FALSE(button(1)->isHidden());
        EXPECT_FALSE(button(2)->isHidden());
        // The two buttons share the 300 px panel: the first ends left of x=150 and the second
        // starts at x=160.
        EXPECT_LT(button(1)->geometry().right(), 150);
        EXPECT_EQ(button(2)->x(), 160);
        // No answers the waiting popupYN with false.
        button(2)->click();
    });
    EXPECT_FALSE(host->popupYN(QStringLiteral("Question"), QStringLiteral("Go on?")));
    EXPECT_TRUE(urgentShown);
    EXPECT_FALSE(host->messageShown());
}

TEST_F(PopupHostTest, KeypadEditsTheEntry)
{
    QString checked;
    whenShown(QStringLiteral("Authentication required"), [&] {
        // The PIN panel has the label "PIN", Cancel as its first button and the 378 px height from
        // the table's PIN cases.
        EXPECT_EQ(child<QLabel>("popupLabel2")->text(), QStringLiteral("PIN"));
        EXPECT_EQ(button(1)->text(), QStringLiteral("Cancel"));
        EXPECT_EQ(child<QWidget>("popupPanel")->height(), 378);
        // The keypad is placed at (65,104) inside the panel and is 169x217.
        EXPECT_EQ(child<QWidget>("popupKeypad")->geometry(), QRect(65, 104, 169, 217));
        EXPECT_EQ(key("keypadBackspace")->text(), QString(QChar(0x232B)));
        edit()->setText(QStringLiteral("45"));
        edit()->setCursorPosition(0);
        // The same edit as the keypadEdit case "45" with caret 0 and key "1".
        key("keypadKey1")->click();
        EXPECT_EQ(edit()->text(), QStringLiteral("145"));
        EXPECT_EQ(edit()->cursorPosition(), 3);
        edit()->setCursorPosition(2);
        // With the caret at 2 in "145", backspace removes the "4" and leaves the caret at 1.
        key("keypadBackspace")->click();
        EXPECT_EQ(edit()->text(), QStringLiteral("15"));
        EXPECT_EQ(edit()->cursorPosition(), 1);
        // Only digits can be typed.
        QTest::keyClicks(edit(), QStringLiteral("a7"));
        EXPECT_EQ(edit()->text(), QStringLiteral("175"));
        // The second button accepts, so the validator sees "175" and the call returns its result,
        // true.
        button(2)->click();
    });
    const bool ok =
        host->popupPIN(QStringLiteral("Authentication required"), [&](const QString &typed) {
            checked = typed;
            return typed == QStringLiteral("175");
        });
    EXPECT_TRUE(ok);
    EXPECT_EQ(checked, QStringLiteral("175"));

    // "Cancel" answers false whatever was typed.
    whenShown(QStringLiteral("Again"), [&] {
        edit()->setText(QStringLiteral("175"));
        button(1)->click();
    });
    // The validator accepts anything, so the false result comes from Cancel alone.
    EXPECT_FALSE(host->popupPIN(QStringLiteral("Again"), [](const QString &) { return true; }));
}

TEST_F(PopupHostTest, ValidationCodePrompt)
{
    struct Case
    {
        // Text put in the entry before answering.
        QString typed;
        bool enter; // Enter in the entry instead of "OK"
        // Button to click: 1 cancels and 2 accepts; it is ignored when enter is set.
        int button;
        // Expected result: true only when the typed digits give 1234 and the prompt is accepted.
        bool expected;
    } cases[] = {
        {QString(), false, 2, false},
        {QStringLiteral("12-34"), false, 2, true},
        {QStringLiteral("1234"), true, 0, true},
        {QStringLiteral("1235"), false, 2, false},
        {QStringLiteral("1234"), false, 1, false},
    };
    // An empty entry fails, and "12-34" passes because only its digits 1234 are compared. "1235"
    // fails, and a correct "1234" still fails when Cancel is clicked.
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.typed.toStdString() << " " << c.button);
        bool secondAnswer = true;
        whenShown(QStringLiteral("Code"), [&] {
            // A second validation prompt while one is open answers false at once.
            secondAnswer = host->popupMVC(QStringLiteral("Code2"), QStringLiteral("m"), 1234);
            edit()->setText(c.typed);
            if (c.enter)
                QTest::keyClick(edit(), Qt::Key_Return);
            else
                button(c.button)->click();
        });
        // The code to match is 1234, compared with the typed digits as typedDigits reads them.
        EXPECT_EQ(host->popupMVC(QStringLiteral("Code"), QStringLiteral("Type the code"), 1234),
                  c.expected);
        EXPECT_FALSE(secondAnswer);
        EXPECT_FALSE(host->messageShown());
    }
}

TEST_F(PopupHostTest, NestedWaitsGetTheirOwnAnswers)
{
    // Stays -1 if the inner wait never returns.
    int inner = -1;
    bool outerWaitingAfterInner = false;
    bool outerReturned = false;
    whenShown(QStringLiteral("Outer"), [&] {
        // Registered before the inner call so the inner popup is answered with its first button.
        whenShown(QStringLiteral("Inner"), [&] { button(1)->click(); });
        // This inner popupOC blocks inside the outer popupYN wait; its first button makes it
        // return true.
        inner = host->popupOC(QStringLiteral("Inner"), QStringLiteral("second")) ? 1 : 0;
        // The inner answer is not the outer one: the outer question is back.
        outerWaitingAfterInner = !outerReturned && title() == QStringLiteral("Outer");
        // The outer popup is answered No 10 ms later, after the action has returned.
        QTimer::singleShot(10, host, [this] { button(2)->click(); });
    });
    const bool outer = host->popupYN(QStringLiteral("Outer"), QStringLiteral("first"));
    // Set only after the outer wait ends, so the check made inside the action shows the outer wait
    // was still open when the inner one returned.
    outerReturned = true;
    EXPECT_EQ(inner, 1);
    EXPECT_TRUE(outerWaitingAfterInner);
    EXPECT_FALSE(outer);
}

TEST_F(PopupHostTest, WaitEndsWhenTheWindowCloses)
{
    // Closing the window while popupYN waits ends the wait with false and removes the popup.
    QTimer::singleShot(20, area.get(), [this] { area->close(); });
    EXPECT_FALSE(host->popupYN(QStringLiteral("Question"), QStringLiteral("?")));
    EXPECT_FALSE(host->messageShown());
    // A closed window cannot answer any more: no wait at all.
    EXPECT_FALSE(host->popupOC(QStringLiteral("Later"), QStringLiteral("?")));
}

TEST_F(PopupHostTest, WaitEndsWhenTheHostGoesAway)
{
    // The host is deleted while popupYN waits on it. The call returns false, and the QPointer host
    // is null afterwards.
    QTimer::singleShot(20, area.get(), [this] { delete host; });
    EXPECT_FALSE(host->popupYN(QStringLiteral("Question"), QStringLiteral("?")));
    EXPECT_TRUE(host.isNull());
}

TEST_F(PopupHostTest, PopupWindowStack)
{
    // Owns the contents, so they survive closing and the host gives them back to it.
    QWidget owner;
    auto *first = new QWidget(&owner);
    first->resize(200, 150);
    auto *second = new QScrollArea(&owner);
    second->resize(300, 250);
    auto *windowBg = child<QWidget>("windowBackground");
    auto *panel = child<QWidget>("windowPanel");

    // Shown centred at ((800-200)/2,(600-150)/2) = (300,225). The flags given to first let a click
    // on the background close it.
    host->popupWindow2(first, true, true, true);
    EXPECT_EQ(host->windowItem(), first);
    EXPECT_EQ(panel->geometry(), QRect(300, 225, 200, 150));
    EXPECT_TRUE(first->isVisible());

    // The second content covers the first, which is hidden and counted as stacked. Its panel is
    // centred at (250,175).
    host->popupWindow2(second, false, false, false);
    EXPECT_EQ(host->windowItem(), second);
    EXPECT_EQ(host->stackedWindowCount(), 1);
    EXPECT_FALSE(first->isVisible());
    EXPECT_EQ(panel->geometry(), QRect(250, 175, 300, 250));
    // The second does not close by a click on the background.
    QTest::mouseClick(windowBg, Qt::LeftButton, {}, QPoint(5, 5));
    EXPECT_EQ(host->windowItem(), second);

    // Closing the top content uncovers the first. The second goes back to its owner hidden.
    host->closePopupWindow();
    EXPECT_EQ(host->windowItem(), first);
    EXPECT_EQ(host->stackedWindowCount(), 0);
    EXPECT_TRUE(first->isVisible());
    EXPECT_EQ(second->parentWidget(), &owner);
    EXPECT_TRUE(second->isHidden());
    // A click on the panel does not close; the first's rule lets the background close it.
    QTest::mouseClick(panel, Qt::LeftButton, {}, QPoint(5, 5));
    EXPECT_EQ(host->windowItem(), first);
    // A click on the background closes the first content, so the host hides and returns the
    // content to its owner.
    QTest::mouseClick(windowBg, Qt::LeftButton, {}, QPoint(5, 5));
    EXPECT_EQ(host->windowItem(), nullptr);
    EXPECT_FALSE(host->isVisible());
    EXPECT_EQ(first->parentWidget(), &owner);
    EXPECT_TRUE(first->isHidden());
}

TEST_F(PopupHostTest, PopupWindowSizingFollowsTheWindow)
{
    QWidget owner;
    auto *wide = new QWidget(&owner);
    wide->resize(1000, 100);
    auto *panel = child<QWidget>("windowPanel");
    // The content is wrapped in the scroll area "popupWindowScroll". At 1000 px wide it does not
    // fit 800, so the panel is cut to 800 at x=0 and y=(600-100)/2=250, and horizontal scrolling
    // turns on as needed.
    host->popupWindow(wide);
    auto *scroll = child<QScrollArea>("popupWindowScroll");
    ASSERT_NE(scroll, nullptr);
    EXPECT_EQ(panel->geometry(), QRect(0, 250, 800, 100));
    EXPECT_EQ(scroll->horizontalScrollBarPolicy(), Qt::ScrollBarAsNeeded);
    area->resize(1200, 700);
    QTest::qWait(20);
    // On 1200x700 it fits, centred at ((1200-1000)/2,(700-100)/2) = (100,300), with no horizontal
    // scroll bar and the content's own size unchanged.
    EXPECT_EQ(panel->geometry(), QRect(100, 300, 1000, 100));
    EXPECT_EQ(scroll->horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
    EXPECT_EQ(wide->size(), QSize(1000, 100));

    // A dialog busy with a detail handles the close itself.
    bool handled = true;
    // While this callback returns true, closePopupWindow leaves the content on screen.
    host->onCloseWindowFirst = [&] { return handled; };
    host->closePopupWindow();
    EXPECT_EQ(host->windowItem(), wide);
    handled = false;
    host->closePopupWindow();
    EXPECT_EQ(host->windowItem(), nullptr);
    EXPECT_EQ(wide->parentWidget(), &owner);
}

TEST_F(PopupHostTest, ContentsOutliveTheHostWithTheirOwners)
{
    QWidget owner;
    auto *first = new QWidget(&owner);
    auto *second = new QWidget(&owner);
    host->popupWindow(first);
    // The second content covers the first.
    host->popupWindow2(second, false, true, false);
    // A content deleted by its owner while on screen uncovers the one below.
    delete second;
    // Lets the host react to the deleted content before the checks.
    QTest::qWait(20);
    EXPECT_EQ(host->windowItem(), first);
    EXPECT_EQ(host->stackedWindowCount(), 0);
    QPointer<QWidget> alive(first);
    // Deleting the host leaves the remaining content alive and back with its owner.
    delete host;
    ASSERT_FALSE(alive.isNull());
    EXPECT_EQ(first->parentWidget(), &owner);
}

} // namespace
