#pragma once

#include <QHash>
#include <QList>
#include <QPointer>
#include <QRect>
#include <QString>
#include <QWidget>

#include <functional>
#include <memory>

class QAbstractButton;
class QLabel;
class QLineEdit;
class QPushButton;
class QScrollArea;

// A layer over the main window's client area that shows message popups and
// popup windows. Message popups are queued: the first of the queue is on
// screen, an urgent one goes to the front and uncovers the one it covered when
// it closes. Popup windows show a dialog's content centred on a dimmed
// background; a window opened from another returns to it when closed.
class TkavroPopupHost : public QWidget
{
    Q_OBJECT
public:
    // A child of area that covers it and follows its size; hidden while
    // nothing is shown.
    explicit TkavroPopupHost(QWidget *area);
    ~TkavroPopupHost() override;

    // Message popups. Texts are untranslated keys, translated when shown; an
    // empty text hides its control. A button without an action does nothing.
    int showPopup(const QString &big, const QString &title, const QString &message,
                  const QString &button1, const QString &button2, std::function<void()> action1,
                  std::function<void()> action2, bool onTop);
    // A non-empty pin shows the PIN entry with its keypad; the value itself is
    // only compared by the caller.
    int showPopupEx(const QString &big, const QString &title, const QString &message,
                    const QString &button1, const QString &button2, std::function<void()> action1,
                    std::function<void()> action2, bool onTop, const QString &pin);
    void closePopup(int id);
    // Closes the popup on screen.
    void defaultClosePopup();

    // Does not wait: "OK" closes the popup. Answers its id.
    int popupOK(const QString &title, const QString &message);
    // The helpers below wait for their own popup's answer while the window
    // keeps working; they answer false when the popup is closed without an
    // answer, the window closes or the host goes away.
    bool popupOC(const QString &title, const QString &message);
    bool popupOC2(const QString &title, const QString &message, const QString &button1,
                  const QString &button2);
    bool popupYN(const QString &title, const QString &message);
    // "Cancel"/"OK"; true when OK and check accepts the typed text.
    bool popupPIN(const QString &title, const std::function<bool(const QString &typed)> &check,
                  const QString &message = QString());
    // True when OK and the digits of the typed text equal code; false at once
    // while another validation prompt is open.
    bool popupMVC(const QString &title, const QString &message, qint64 code);

    bool messageShown() const { return m_currentId != 0; }
    // Enter or Escape on the message on screen: its yes or its no button
    // (the one button of a single-button message). False when the key was
    // not used.
    bool messageKey(int key);
    // Tab and Shift+Tab while a popup window shows: the next or previous
    // control inside it, round and round (the pages behind keep no focus).
    bool moveFocusInWindow(bool forward);
    int currentPopupId() const { return m_currentId; }
    int queuedPopupCount() const { return int(m_queue.size()); }

    // Popup windows. popupWindow(item) = popupWindow2(item, true, false, true).
    // item is a scroll area or any widget (then shown in a scroll area of the
    // host's own). The host never owns an item: when it leaves the screen it
    // goes back, hidden, to the parent it had. Its preferred size is the
    // "popupPreferredSize" property when set, else its size when it was
    // resized before it was first shown here, else its size hint.
    void popupWindow(QWidget *item);
    void popupWindow2(QWidget *item, bool usePanelBackground, bool backgroundCanClose,
                      bool closeOthers);
    void closePopupWindow();
    // Closes only when item is the content on screen.
    void closePopupWindow2(QWidget *item);
    QWidget *windowItem() const { return m_window.item; }
    int stackedWindowCount() const { return int(m_stack.size()); }
    bool windowShown() const;

    // Hooks the main window sets.
    // Hides (false) or shows (true) the layout's web views, which would draw
    // over a message popup.
    std::function<void(bool visible)> onWebViews;
    // Step one of closing a window with nothing stacked: true when the dialog
    // on screen handled the close itself (an open PIN panel, a schedule's
    // detail).
    std::function<bool()> onCloseWindowFirst;

    // Geometry of the layout, pure for tests.
    static QSize messagePanelSize(int messageLength, bool pin);
    static int messageLabelHeight(int messageLength, bool pin);
    // The panel in the background: narrower or lower backgrounds give it the
    // window's outer width or height; centred.
    static QRect messagePanelRect(QSize background, QSize outerWindow, int messageLength, bool pin);
    // A popup window's panel: the preferred size limited to the background,
    // centred; limited tells whether the content needs scroll bars.
    static QRect windowPanelRect(QSize background, QSize preferred, bool *limited = nullptr);
    // A keypad key applied to the entry: a digit goes in at the caret and the
    // caret moves to the end; the backspace key removes the character before
    // the caret, which moves one left when text follows it.
    static void keypadEdit(QString &text, int &caret, const QString &key);
    // The digits of the typed text read as a number; none read as -1.
    static qint64 typedDigits(const QString &typed);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    struct TPopupRec
    {
        QString lb, l1, l2, b1, b2;
        std::function<void()> bp1, bp2;
        int id = 0;
        bool pin = false;
    };
    struct TPopupWindowInfo
    {
        QPointer<QWidget> item;        // the caller's content
        QPointer<QScrollArea> area;    // item itself, or the host's wrapper around it
        QPointer<QWidget> ownerParent; // where the item goes back to
        bool hadOwner = false;
        bool bgcanclose = false;
        bool bggrey = false;
        QPointer<QWidget> focusBefore; // where the keyboard was before
    };
    struct TWaitSlot;

    // The controls inside item that Tab stops at, in Tab order.
    static QList<QWidget *> focusStops(QWidget *item);
    int addPopup(TPopupRec rec, bool onTop);
    const TPopupRec *findPopup(int id) const;
    void displayPopup(const TPopupRec &rec, bool fresh);
    void layoutMessage();
    void runButton(int nr);
    void answer(int nr);
    void keypadClicked(const QString &key);
    // Shows rec with onTop and waits for its answer (0 = none).
    int waitForAnswer(TPopupRec rec, QString *typed);
    void endWaits();

    void showWindowEntry(const TPopupWindowInfo &info);
    void layoutWindow();
    void releaseWindow(TPopupWindowInfo &info);
    void closeAllWindows();
    // Closes the window on screen and uncovers the one below it, if any.
    void popWindow();
    void backgroundClicked();
    void itemDestroyed();

    QSize outerWindowSize() const;
    // Follows the top-level window, whose close ends every wait.
    void trackWindow();
    void updateVisibility();

    QPointer<QWidget> m_area;
    QPointer<QWidget> m_topWindow;
    bool m_windowGone = false;

    // Message layer.
    QWidget *m_popupBg;
    QWidget *m_popupPanel;
    QLabel *m_bigLabel;
    QLabel *m_label1;
    QLabel *m_label2;
    QPushButton *m_button1;
    QPushButton *m_button2;
    QLineEdit *m_edit;
    QWidget *m_keypad;
    QAbstractButton *m_backspaceKey = nullptr;
    QList<TPopupRec> m_queue;
    int m_lastId = 0;
    int m_currentId = 0;
    bool m_mvcOpen = false;
    QHash<int, std::shared_ptr<TWaitSlot>> m_waits;

    // Window layer.
    QWidget *m_windowBg;
    QWidget *m_windowPanel;
    TPopupWindowInfo m_window;
    QList<TPopupWindowInfo> m_stack;
};
