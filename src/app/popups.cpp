/*
 * Runs an overlay that covers one area widget and shows two layers: queued message popups with
 * title, message, up to two buttons and an optional PIN keypad, and stacked popup windows that
 * borrow content widgets from their owners. Message records wait in m_queue; only the one at
 * m_currentId is shown, and closing it shows the next. Blocking questions run a nested event loop
 * with a per-wait slot that answer, closePopup or endWaits finish. Window content is reparented
 * into a panel and later given back to its recorded owner. Event filters on the area and its
 * top-level window keep the overlay sized and end waits when that window closes.
 */
#include "popups.h"

#include "languages.h"

#include <QAbstractButton>
#include <QApplication>
#include <QEventLoop>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QScrollArea>
#include <QScrollBar>
#include <QStyle>

#include <algorithm>

namespace {

constexpr int kPanelWidth = 300;
constexpr int kPinPanelHeight = 378;
constexpr int kBaseHeight = 120;
// Each full block of kCharsPerLine message characters adds one kLineHeight to the panel; see
// messagePanelSize.
constexpr int kCharsPerLine = 70;
constexpr int kLineHeight = 17;
constexpr int kKeypadWidth = 169;
constexpr int kKeypadHeight = 217;
constexpr int kKeypadTop = 104;
constexpr int kButtonHeight = 30;
constexpr int kMinButtonWidth = 100;
// Dynamic property under which preferredSize caches the first measured size on the content widget.
const char kPreferredSize[] = "popupPreferredSize";
// Black at alpha 96 of 255, painted over the whole host by TPopupBackground.
const QColor kDim(0, 0, 0, 96);

QString backspaceKey()
{
    // keypadEdit detects deletion by comparing the key text with this string, so the key label and
    // that check must stay the same text.
    return QString(QChar(0x232B));
}

// Covers the host: dims what lies below and swallows every click and wheel
// turn, so nothing under a popup can be operated. onClick gets the clicks that
// reach the background itself.
class TPopupBackground : public QWidget
{
public:
    explicit TPopupBackground(QWidget *parent) : QWidget(parent) {}

    std::function<bool()> dimmed;
    std::function<void()> onClick;

protected:
    void paintEvent(QPaintEvent *) override
    {
        // With no dimmed callback it always dims; otherwise only while the callback returns true.
        if (dimmed && !dimmed())
            return;
        QPainter p(this);
        p.fillRect(rect(), kDim);
    }
    void mousePressEvent(QMouseEvent *e) override
    {
        e->accept();
        if (onClick)
            onClick();
    }
    void mouseReleaseEvent(QMouseEvent *e) override { e->accept(); }
    void mouseDoubleClickEvent(QMouseEvent *e) override { e->accept(); }
    void wheelEvent(QWheelEvent *e) override { e->accept(); }
};

// The box a popup sits in: a rounded card in the palette's base colour, or
// nothing when the content paints its own background.
class TPopupPanel : public QWidget
{
public:
    explicit TPopupPanel(QWidget *parent) : QWidget(parent) {}

    bool filled = true;

protected:
    void paintEvent(QPaintEvent *) override
    {
        if (!filled)
            return;
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(palette().color(QPalette::Mid));
        p.setBrush(palette().color(QPalette::Base));
        // Inset by half a pixel so the one-pixel antialiased border lies inside the widget instead
        // of being clipped at its edges.
        p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 8, 8);
    }
    // Clicks on the card must not reach the background, which may close it.
    void mousePressEvent(QMouseEvent *e) override { e->accept(); }
    void mouseReleaseEvent(QMouseEvent *e) override { e->accept(); }
};

// One key of the PIN keypad. It never takes the focus, so the entry keeps its
// caret while keys are tapped.
class TKeypadKey : public QAbstractButton
{
public:
    TKeypadKey(const QString &text, QWidget *parent) : QAbstractButton(parent)
    {
        setText(text);
        setFocusPolicy(Qt::NoFocus);
        QFont f = font();
        f.setPixelSize(30);
        setFont(f);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QPalette &pal = palette();
        p.setPen(Qt::NoPen);
        // A pressed key is painted in the Mid colour, otherwise in the Button colour.
        p.setBrush(isDown() ? pal.color(QPalette::Mid) : pal.color(QPalette::Button));
        p.drawRoundedRect(QRectF(rect()), 6, 6);
        p.setPen(pal.color(QPalette::ButtonText));
        p.drawText(rect(), Qt::AlignCenter, text());
    }
};

// The host's own scroll area around a content that is not one: the content
// keeps its preferred size and grows to fill the view; scroll bars appear
// only where it does not fit.
class TWindowScroll : public QScrollArea
{
public:
    TWindowScroll(QWidget *content, QSize preferred, QWidget *parent)
        : QScrollArea(parent), m_preferred(preferred)
    {
        setObjectName(QStringLiteral("popupWindowScroll"));
        setFrameShape(QFrame::NoFrame);
        // The content takes the focus; the area follows it.
        setFocusPolicy(Qt::NoFocus);
        // Not resizable: resizeEvent sizes the content itself so it never drops below its
        // preferred size.
        setWidgetResizable(false);
        setWidget(content);
    }

protected:
    void resizeEvent(QResizeEvent *e) override
    {
        QScrollArea::resizeEvent(e);
        if (!widget())
            return;
        const QSize view = maximumViewportSize();
        const int bar = style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, this);
        // Only the horizontal policy is read; layoutWindow always sets both policies to the same
        // value.
        const bool barsOn = horizontalScrollBarPolicy() != Qt::ScrollBarAlwaysOff;
        int w = view.width();
        int h = view.height();
        if (barsOn) {
            // The bars are decided together: a horizontal bar eats height and may force a vertical
            // one, which eats width and may force the horizontal. Preferred 400×300 in a 390×310
            // view with 15-pixel bars: needH true, needV 300 > 295 true, needH 400 > 375 true, so
            // the content stays 400×300 in a 375×295 view.
            bool needH = m_preferred.width() > w;
            bool needV = m_preferred.height() > (needH ? h - bar : h);
            needH = m_preferred.width() > (needV ? w - bar : w);
            if (needH)
                h -= bar;
            if (needV)
                w -= bar;
        }
        // Content never shrinks below its preferred size and grows to fill spare room: preferred
        // 200×100 in a 300×250 view needs no bars and becomes 300×250.
        widget()->resize(m_preferred.expandedTo(QSize(w, h)));
    }

private:
    QSize m_preferred;
};

// The size a popup window's content asks for, remembered on the item the
// first time it is shown, before the host gives it other sizes.
QSize preferredSize(QWidget *item)
{
    const QVariant stored = item->property(kPreferredSize);
    // A stored size wins, so later resizes by the host do not feed back into the window's layout.
    if (stored.canConvert<QSize>() && stored.toSize().isValid())
        return stored.toSize();
    auto ownSize = [](QWidget *w) {
        // A widget its owner sized explicitly keeps that size; otherwise its size hint raised to
        // its minimum, or its current size when there is no valid hint.
        if (w->testAttribute(Qt::WA_Resized))
            return w->size();
        const QSize hint = w->sizeHint();
        return hint.isValid() ? hint.expandedTo(w->minimumSize()) : w->size();
    };
    QSize s;
    const auto *area = qobject_cast<QScrollArea *>(item);
    // A scroll area nobody sized explicitly is measured by its content, plus its frame on both
    // sides.
    if (area && area->widget() && !item->testAttribute(Qt::WA_Resized)) {
        const int frame = 2 * area->frameWidth();
        s = ownSize(area->widget()) + QSize(frame, frame);
    } else {
        s = ownSize(item);
    }
    item->setProperty(kPreferredSize, s);
    return s;
}

} // namespace

// The answer of one waiting helper: each wait has its own, so a prompt opened
// while another waits does not take the other's answer.
struct TkavroPopupHost::TWaitSlot
{
    // 0 means no button was pressed: the popup was closed by other code, the host went away or the
    // window closed.
    int button = 0;
    QString typed;
    bool ended = false;
    QEventLoop loop;

    void finish(int nr, const QString &text)
    {
        // Only the first finish counts, so a later close or endWaits cannot overwrite an answer
        // already given.
        if (ended)
            return;
        ended = true;
        button = nr;
        typed = text;
        // Returns the nested exec in waitForAnswer; a slot finished before the loop starts is
        // caught by waitForAnswer's ended check.
        loop.quit();
    }
};

TkavroPopupHost::TkavroPopupHost(QWidget *area) : QWidget(area), m_area(area)
{
    setObjectName(QStringLiteral("popupHost"));

    // Popup windows lie below message popups.
    auto *windowBg = new TPopupBackground(this);
    windowBg->setObjectName(QStringLiteral("windowBackground"));
    // Over a message popup the message's own background already dims.
    windowBg->dimmed = [this] { return m_popupBg->isHidden(); };
    windowBg->onClick = [this] { backgroundClicked(); };
    windowBg->hide();
    m_windowBg = windowBg;
    m_windowPanel = new TPopupPanel(m_windowBg);
    m_windowPanel->setObjectName(QStringLiteral("windowPanel"));

    // Created after the window background, so as a later sibling it stacks above it.
    m_popupBg = new TPopupBackground(this);
    m_popupBg->setObjectName(QStringLiteral("popupBackground"));
    m_popupBg->hide();
    m_popupPanel = new TPopupPanel(m_popupBg);
    m_popupPanel->setObjectName(QStringLiteral("popupPanel"));

    auto label = [this](const char *name) {
        auto *l = new QLabel(m_popupPanel);
        l->setObjectName(QLatin1String(name));
        l->setTextFormat(Qt::PlainText);
        l->setForegroundRole(QPalette::Text);
        l->hide();
        return l;
    };
    m_bigLabel = label("popupBigLabel");
    QFont big = m_bigLabel->font();
    big.setPixelSize(16);
    m_bigLabel->setFont(big);
    m_label1 = label("popupLabel1");
    QFont title = m_label1->font();
    title.setBold(true);
    m_label1->setFont(title);
    m_label2 = label("popupLabel2");
    m_label2->setWordWrap(true);
    m_label2->setAlignment(Qt::AlignLeft | Qt::AlignTop);

    m_button1 = new QPushButton(m_popupPanel);
    m_button1->setObjectName(QStringLiteral("popupButton1"));
    // Default button, so it is drawn as the one Enter would press.
    m_button1->setDefault(true);
    m_button2 = new QPushButton(m_popupPanel);
    m_button2->setObjectName(QStringLiteral("popupButton2"));
    for (QPushButton *b : {m_button1, m_button2})
        b->hide();
    connect(m_button1, &QPushButton::clicked, this, [this] { runButton(1); });
    connect(m_button2, &QPushButton::clicked, this, [this] { runButton(2); });

    m_edit = new QLineEdit(m_popupPanel);
    m_edit->setObjectName(QStringLiteral("popupEdit"));
    m_edit->setEchoMode(QLineEdit::Password);
    // Only digits can be typed into the entry; an empty entry is allowed.
    m_edit->setValidator(
        new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]*")), m_edit));
    // The filter turns Enter in the entry into the second button, which is OK on the PIN panel.
    m_edit->installEventFilter(this);
    m_edit->hide();

    m_keypad = new QWidget(m_popupPanel);
    m_keypad->setObjectName(QStringLiteral("popupKeypad"));
    m_keypad->resize(kKeypadWidth, kKeypadHeight);
    for (int n = 1; n <= 9; ++n) {
        auto *key = new TKeypadKey(QString::number(n), m_keypad);
        key->setObjectName(QStringLiteral("keypadKey%1").arg(n));
        // Keys 1 to 9 lie on a three-by-three grid with a 60-pixel pitch and 57-pixel keys: key 5
        // sits at (60, 60), key 9 at (120, 120).
        key->setGeometry((n - 1) % 3 * 60, (n - 1) / 3 * 60, 57, 57);
    }
    auto *zero = new TKeypadKey(QStringLiteral("0"), m_keypad);
    zero->setObjectName(QStringLiteral("keypadKey0"));
    zero->setGeometry(0, 180, 117, 49);
    m_backspaceKey = new TKeypadKey(backspaceKey(), m_keypad);
    m_backspaceKey->setObjectName(QStringLiteral("keypadBackspace"));
    m_backspaceKey->setGeometry(120, 180, 57, 49);
    // findChildren also returns the 0 and backspace keys, so every keypad key is wired here;
    // backspace is recognised by pointer and sends the marker text.
    for (auto *key : m_keypad->findChildren<QAbstractButton *>()) {
        connect(key, &QAbstractButton::clicked, this, [this, key] {
            keypadClicked(key == m_backspaceKey ? backspaceKey() : key->text());
        });
    }
    m_keypad->hide();

    // The host follows the area: it covers the area's rect now, and eventFilter keeps it sized and
    // on top as the area changes.
    if (m_area) {
        m_area->installEventFilter(this);
        setGeometry(m_area->rect());
    }
    trackWindow();
    // Hidden until updateVisibility finds a popup or window to show.
    hide();
}

TkavroPopupHost::~TkavroPopupHost()
{
    // Waiting helpers answer false rather than wait for a host that is gone.
    endWaits();
    // Contents go back to their owners; one whose owner is already gone dies
    // with the host, as it would have died with its owner.
    // An owner above the host goes with it (the host lives as long as the
    // window): its contents die here rather than move into a dying parent.
    auto giveBack = [this](TPopupWindowInfo &info) {
        if (info.ownerParent && info.ownerParent->isAncestorOf(this))
            return;
        if (info.item && (info.ownerParent || !info.hadOwner))
            releaseWindow(info);
    };
    giveBack(m_window);
    for (TPopupWindowInfo &info : m_stack)
        giveBack(info);
}

// ---- message popups --------------------------------------------------------

QSize TkavroPopupHost::messagePanelSize(int messageLength, bool pin)
{
    // Message of 150 characters: 150 / 70 = 2 extra lines, so 300 × (120 + 34) = 300 × 154; a PIN
    // panel is always 300 × 378.
    if (pin)
        return {kPanelWidth, kPinPanelHeight};
    if (messageLength > kCharsPerLine)
        return {kPanelWidth, kBaseHeight + kLineHeight * (messageLength / kCharsPerLine)};
    return {kPanelWidth, kBaseHeight};
}

int TkavroPopupHost::messageLabelHeight(int messageLength, bool pin)
{
    // Short messages get 40 pixels; longer ones take the panel height minus 80, so 150 characters
    // give 154 − 80 = 74.
    if (messageLength <= kCharsPerLine)
        return 40;
    return messagePanelSize(messageLength, pin).height() - 80;
}

QRect TkavroPopupHost::messagePanelRect(QSize background, QSize outerWindow, int messageLength,
                                        bool pin)
{
    QSize s = messagePanelSize(messageLength, pin);
    // Where the background is smaller than the panel in one dimension, the outer window's size is
    // used for that dimension instead.
    if (background.width() < s.width())
        s.setWidth(outerWindow.width());
    if (background.height() < s.height())
        s.setHeight(outerWindow.height());
    // Centred in the background: a 300×120 panel in 800×600 lands at (250, 240).
    return {QPoint((background.width() - s.width()) / 2, (background.height() - s.height()) / 2),
            s};
}

void TkavroPopupHost::keypadEdit(QString &text, int &caret, const QString &key)
{
    // Clamped first so a stale caret cannot cut outside the text.
    caret = std::clamp(caret, 0, int(text.size()));
    QString before = text.left(caret);
    const QString after = text.mid(caret);
    // Backspace removes the character before the caret: "1234" with caret 2 gives "134" and caret
    // 1; with nothing after the caret, the caret goes to the end.
    if (key == backspaceKey()) {
        if (!before.isEmpty())
            before.chop(1);
        text = before + after;
        caret = after.isEmpty() ? int(text.size()) : std::max(0, caret - 1);
        return;
    }
    // Digits are inserted at the caret and the caret moves to the end: "1234" with caret 2 and key
    // 9 gives "12934", caret 5.
    text = before + key + after;
    caret = int(text.size());
}

qint64 TkavroPopupHost::typedDigits(const QString &typed)
{
    // Keeps only ASCII digits, so "12a3" reads as 123; no digits, or too many for a qint64, make
    // toLongLong fail and return -1.
    QString digits;
    for (QChar c : typed) {
        if (c >= QLatin1Char('0') && c <= QLatin1Char('9'))
            digits += c;
    }
    bool ok = false;
    const qint64 v = digits.toLongLong(&ok);
    return ok ? v : -1;
}

int TkavroPopupHost::showPopup(const QString &big, const QString &title, const QString &message,
                               const QString &button1, const QString &button2,
                               std::function<void()> action1, std::function<void()> action2,
                               bool onTop)
{
    return showPopupEx(big, title, message, button1, button2, std::move(action1),
                       std::move(action2), onTop, QString());
}

int TkavroPopupHost::showPopupEx(const QString &big, const QString &title, const QString &message,
                                 const QString &button1, const QString &button2,
                                 std::function<void()> action1, std::function<void()> action2,
                                 bool onTop, const QString &pin)
{
    TPopupRec rec;
    rec.lb = big;
    rec.l1 = title;
    rec.l2 = message;
    rec.b1 = button1;
    rec.b2 = button2;
    rec.bp1 = std::move(action1);
    rec.bp2 = std::move(action2);
    // Only whether pin is empty matters; its text is not stored.
    rec.pin = !pin.isEmpty();
    return addPopup(std::move(rec), onTop);
}

int TkavroPopupHost::addPopup(TPopupRec rec, bool onTop)
{
    // Refreshes the watched top-level window in case the area was moved to another one.
    trackWindow();
    // The callback gets false while any popup is queued; closePopup gives true once the queue
    // empties.
    if (onWebViews)
        onWebViews(false);
    // Ids start at 1, so 0 can mean "no popup" in m_currentId.
    rec.id = ++m_lastId;
    const int id = rec.id;
    // An onTop popup goes to the front and shows at once, pushing the current one back in the
    // queue; others wait at the back unless nothing is shown.
    if (onTop)
        m_queue.prepend(std::move(rec));
    else
        m_queue.append(std::move(rec));
    if (!onTop && m_currentId != 0)
        return id;
    displayPopup(*findPopup(id), true);
    return id;
}

const TkavroPopupHost::TPopupRec *TkavroPopupHost::findPopup(int id) const
{
    for (const TPopupRec &r : m_queue) {
        if (r.id == id)
            return &r;
    }
    return nullptr;
}

void TkavroPopupHost::displayPopup(const TPopupRec &rec, bool fresh)
{
    // Set first: layoutMessage and runButton look up the shown record through this id.
    m_currentId = rec.id;
    if (rec.pin) {
        m_backspaceKey->setText(backspaceKey());
        // The same popup shown again keeps what was typed so far.
        if (fresh)
            m_edit->clear();
    }
    m_edit->setVisible(rec.pin);
    m_keypad->setVisible(rec.pin);
    auto setText = [](QWidget *w, const QString &key) {
        // Empty keys clear and hide their widget; others are translated before display.
        const QString shown = key.isEmpty() ? QString() : kavro::translate(key);
        if (auto *l = qobject_cast<QLabel *>(w))
            l->setText(shown);
        else if (auto *b = qobject_cast<QAbstractButton *>(w))
            b->setText(shown);
        w->setVisible(!key.isEmpty());
    };
    setText(m_bigLabel, rec.lb);
    setText(m_label1, rec.l1);
    setText(m_label2, rec.l2);
    setText(m_button1, rec.b1);
    setText(m_button2, rec.b2);
    m_popupBg->show();
    // Laid out after the texts and visibility are set, since panel height follows the message
    // length and button placement follows which buttons are visible.
    layoutMessage();
    // Keeps the message layer above the popup-window layer.
    m_popupBg->raise();
    updateVisibility();
    if (rec.pin)
        m_edit->setFocus();
}

void TkavroPopupHost::layoutMessage()
{
    const TPopupRec *rec = m_currentId ? findPopup(m_currentId) : nullptr;
    if (!rec)
        return;
    m_popupBg->setGeometry(rect());
    // The translated text shown, not the record's key, decides the panel height.
    const int length = int(m_label2->text().size());
    const QRect r = messagePanelRect(size(), outerWindowSize(), length, rec->pin);
    m_popupPanel->setGeometry(r);
    const int w = r.width();
    const int h = r.height();
    m_bigLabel->setGeometry(15, 15, w - 30, 24);
    m_label1->setGeometry(15, 20, w - 30, 20);
    m_label2->setGeometry(15, 40, w - 30, messageLabelHeight(length, rec->pin));
    m_edit->setGeometry(16, 72, w - 32, 28);
    m_keypad->move((w - kKeypadWidth) / 2, kKeypadTop);

    // isHidden reflects displayPopup's explicit show or hide even while the host itself is hidden,
    // where isVisible would be false.
    const bool both = !m_button1->isHidden() && !m_button2->isHidden();
    const int widest = both ? w / 2 - 15 : w - 30;
    auto buttonWidth = [&](QPushButton *b) {
        const int text = b->fontMetrics().horizontalAdvance(b->text()) + 24;
        // Text width plus 24, at least kMinButtonWidth, capped at the room available, never below
        // 1. Panel 300 wide with two buttons: cap 135, "OK" gets 100 and sits at x = 40, the
        // second at x = 160.
        return std::max(std::min(std::max(kMinButtonWidth, text), widest), 1);
    };
    const int y = h - kButtonHeight - 10;
    if (both) {
        const int w1 = buttonWidth(m_button1);
        m_button1->setGeometry(w / 2 - w1 - 10, y, w1, kButtonHeight);
        m_button2->setGeometry(w / 2 + 10, y, buttonWidth(m_button2), kButtonHeight);
    } else {
        // With one button it is centred; the hidden one gets the same geometry, which does not
        // matter while hidden.
        for (QPushButton *b : {m_button1, m_button2}) {
            const int bw = buttonWidth(b);
            b->setGeometry((w - bw) / 2, y, bw, kButtonHeight);
        }
    }
}

void TkavroPopupHost::closePopup(int id)
{
    // Hidden at once; displayPopup shows it again when more records remain.
    m_popupBg->hide();
    if (m_currentId == id)
        m_currentId = 0;
    m_queue.removeIf([id](const TPopupRec &r) { return r.id == id; });
    // A waiting helper whose popup is closed by someone else answers false.
    if (const auto slot = m_waits.value(id))
        slot->finish(0, QString());
    if (m_queue.isEmpty()) {
        m_currentId = 0;
        updateVisibility();
        if (onWebViews)
            onWebViews(true);
        return;
    }
    const TPopupRec &next = m_queue.first();
    // When the first record is the one still on screen, fresh is false and its PIN entry is kept;
    // after the shown popup closes, m_currentId is 0 and the next one starts cleared.
    displayPopup(next, next.id != m_currentId);
}

void TkavroPopupHost::defaultClosePopup()
{
    closePopup(m_currentId);
}

void TkavroPopupHost::runButton(int nr)
{
    const TPopupRec *rec = m_currentId ? findPopup(m_currentId) : nullptr;
    if (!rec)
        return;
    // A copy: the action usually closes the popup and so frees the record.
    const std::function<void()> action = nr == 1 ? rec->bp1 : rec->bp2;
    if (action)
        action();
}

void TkavroPopupHost::answer(int nr)
{
    const int id = m_currentId;
    // The slot records the pressed button and typed text before closePopup, whose own finish with
    // 0 is then ignored.
    if (const auto slot = m_waits.value(id))
        slot->finish(nr, m_edit->text());
    closePopup(id);
}

void TkavroPopupHost::keypadClicked(const QString &key)
{
    QString text = m_edit->text();
    int caret = m_edit->cursorPosition();
    keypadEdit(text, caret, key);
    m_edit->setText(text);
    m_edit->setCursorPosition(caret);
}

int TkavroPopupHost::waitForAnswer(TPopupRec rec, QString *typed)
{
    trackWindow();
    // With the window closed no answer can come, so 0 is returned without showing anything.
    if (m_windowGone)
        return 0;
    // Both buttons are replaced by answer; any actions in the caller's record are discarded.
    rec.bp1 = [this] { answer(1); };
    rec.bp2 = [this] { answer(2); };
    auto slot = std::make_shared<TWaitSlot>();
    // The nested loop may run code that deletes the host; the slot is shared, so the answer
    // survives it.
    QPointer<TkavroPopupHost> self(this);
    // onTop, so the question shows at once in front of any queued messages.
    const int id = addPopup(std::move(rec), true);
    m_waits.insert(id, slot);
    // Timers, status text and other popups go on while we wait; a handler
    // may open another waiting prompt, which nests here with its own slot.
    if (!slot->ended)
        slot->loop.exec();
    // Skipped when the host is gone, since its members went with it.
    if (self) {
        m_waits.remove(id);
        // Ended without an answer (window closed): the question goes too.
        if (findPopup(id))
            closePopup(id);
    }
    if (typed)
        *typed = slot->typed;
    return slot->button;
}

void TkavroPopupHost::endWaits()
{
    // Works on a copy of the slots; each waitForAnswer returns 0 once control gets back to its
    // loop.
    const auto waits = m_waits.values();
    for (const auto &slot : waits)
        slot->finish(0, QString());
}

int TkavroPopupHost::popupOK(const QString &title, const QString &message)
{
    // Does not block: the popup queues behind the current one and its id is returned at once. OK
    // closes whichever popup is current, which is this one when its button is clicked.
    return showPopup(
        QString(), title, message, QStringLiteral("OK"), QString(), [this] { defaultClosePopup(); },
        nullptr, false);
}

bool TkavroPopupHost::popupOC(const QString &title, const QString &message)
{
    return popupOC2(title, message, QStringLiteral("OK"), QStringLiteral("Cancel"));
}

bool TkavroPopupHost::popupOC2(const QString &title, const QString &message, const QString &button1,
                               const QString &button2)
{
    TPopupRec rec;
    rec.l1 = title;
    rec.l2 = message;
    rec.b1 = button1;
    rec.b2 = button2;
    // True only for the first button; the second, a close by other code or a closed window all
    // give false.
    return waitForAnswer(std::move(rec), nullptr) == 1;
}

bool TkavroPopupHost::popupYN(const QString &title, const QString &message)
{
    return popupOC2(title, message, QStringLiteral("Yes"), QStringLiteral("No"));
}

bool TkavroPopupHost::popupPIN(const QString &title,
                               const std::function<bool(const QString &typed)> &check,
                               const QString &message)
{
    TPopupRec rec;
    rec.l1 = title;
    rec.l2 = message.isEmpty() ? QStringLiteral("PIN") : message;
    rec.b1 = QStringLiteral("Cancel");
    // Cancel is the first button and OK the second, so OK arrives as answer 2.
    rec.b2 = QStringLiteral("OK");
    rec.pin = true;
    QString typed;
    const int answered = waitForAnswer(std::move(rec), &typed);
    // Without a check the result is false; the check receives the raw entry text.
    return answered == 2 && check && check(typed);
}

bool TkavroPopupHost::popupMVC(const QString &title, const QString &message, qint64 code)
{
    // Only one at a time: a second call while one is open returns false without showing anything.
    if (m_mvcOpen)
        return false;
    m_mvcOpen = true;
    TPopupRec rec;
    rec.l1 = title;
    rec.l2 = message;
    rec.b1 = QStringLiteral("Cancel");
    rec.b2 = QStringLiteral("OK");
    rec.pin = true;
    QPointer<TkavroPopupHost> self(this);
    QString typed;
    const int answered = waitForAnswer(std::move(rec), &typed);
    if (self)
        m_mvcOpen = false;
    // Compared as numbers, so "0042" matches code 42.
    return answered == 2 && typedDigits(typed) == code;
}

// ---- popup windows ---------------------------------------------------------

QRect TkavroPopupHost::windowPanelRect(QSize background, QSize preferred, bool *limited)
{
    // Clipped to the background and centred: preferred 500×400 in 800×300 gives 500×300 at (150,
    // 0), and limited is true.
    const QSize s(std::min(preferred.width(), background.width()),
                  std::min(preferred.height(), background.height()));
    if (limited)
        *limited = s != preferred;
    return {QPoint((background.width() - s.width()) / 2, (background.height() - s.height()) / 2),
            s};
}

bool TkavroPopupHost::windowShown() const
{
    return !m_windowBg->isHidden();
}

void TkavroPopupHost::popupWindow(QWidget *item)
{
    // Panel background, no closing by background click, any other windows closed first.
    popupWindow2(item, true, false, true);
}

void TkavroPopupHost::popupWindow2(QWidget *item, bool usePanelBackground, bool backgroundCanClose,
                                   bool closeOthers)
{
    if (!item)
        return;
    trackWindow();
    // The content already on top only gets its flags updated and is shown again.
    if (item == m_window.item) {
        m_window.bgcanclose = backgroundCanClose;
        m_window.bggrey = usePanelBackground;
        showWindowEntry(m_window);
        return;
    }
    // A content already waiting on the stack comes to the top instead.
    for (qsizetype i = 0; i < m_stack.size(); ++i) {
        if (m_stack[i].item == item) {
            TPopupWindowInfo info = m_stack.takeAt(i);
            // Released first so it returns to its owner and is taken up below with that owner
            // recorded.
            releaseWindow(info);
            break;
        }
    }
    // Without closeOthers the current window is hidden and stacked; popWindow shows it again when
    // this one closes.
    if (closeOthers) {
        closeAllWindows();
    } else if (m_window.item) {
        if (m_window.area)
            m_window.area->hide();
        m_stack.append(m_window);
        m_window = TPopupWindowInfo();
    }

    TPopupWindowInfo info;
    info.item = item;
    info.ownerParent = item->parentWidget();
    // Tells an owner that is gone later apart from content that never had one; releaseWindow
    // deletes only the former.
    info.hadOwner = info.ownerParent != nullptr;
    info.bgcanclose = backgroundCanClose;
    info.bggrey = usePanelBackground;
    // The keyboard comes back here when the window closes.
    if (QWidget *focus = QApplication::focusWidget(); focus && !isAncestorOf(focus))
        info.focusBefore = focus;
    // Measured before reparenting, so the cached size comes from the owner's layout.
    const QSize preferred = preferredSize(item);
    // A scroll area moves in as it is; any other content is wrapped in a TWindowScroll.
    if (auto *area = qobject_cast<QScrollArea *>(item)) {
        area->setParent(m_windowPanel);
        info.area = area;
    } else {
        info.area = new TWindowScroll(item, preferred, m_windowPanel);
    }
    // Queued, so itemDestroyed runs after the destruction has finished and the gone entries can be
    // found by their empty item.
    connect(item, &QObject::destroyed, this, [this] {
        QMetaObject::invokeMethod(this, &TkavroPopupHost::itemDestroyed, Qt::QueuedConnection);
    });
    m_window = info;
    showWindowEntry(m_window);
}

void TkavroPopupHost::showWindowEntry(const TPopupWindowInfo &info)
{
    // m_windowPanel is always created as a TPopupPanel, so the cast holds.
    static_cast<TPopupPanel *>(m_windowPanel)->filled = info.bggrey;
    m_windowBg->show();
    m_windowBg->raise();
    // A message popup already shown stays above the window.
    if (messageShown())
        m_popupBg->raise();
    if (info.area)
        info.area->show();
    if (info.item)
        info.item->show();
    layoutWindow();
    m_windowPanel->update();
    m_windowBg->update();
    updateVisibility();
    // A user on the keyboard goes on inside the window (at least its keys:
    // Escape and Enter).
    QWidget *focus = QApplication::focusWidget();
    // Focus outside the content moves to its first tab stop, or to the content itself when it has
    // none.
    if (info.item && focus && !info.item->isAncestorOf(focus) && focus != info.item)
        focusStops(info.item).value(0, info.item)->setFocus(Qt::PopupFocusReason);
}

QList<QWidget *> TkavroPopupHost::focusStops(QWidget *item)
{
    QList<QWidget *> stops;
    // Walks the focus chain once round from item, keeping visible, enabled descendants that accept
    // Tab.
    for (QWidget *n = item->nextInFocusChain(); n && n != item; n = n->nextInFocusChain())
        if (item->isAncestorOf(n) && n->isVisible() && n->isEnabled() &&
            (n->focusPolicy() & Qt::TabFocus))
            stops << n;
    return stops;
}

bool TkavroPopupHost::moveFocusInWindow(bool forward)
{
    QWidget *item = m_window.item;
    if (!item || !windowShown())
        return false;
    const QList<QWidget *> stops = focusStops(item);
    if (stops.isEmpty()) {
        item->setFocus(Qt::PopupFocusReason);
        return true;
    }
    const qsizetype at = stops.indexOf(QApplication::focusWidget());
    const qsizetype n = stops.size();
    // Wraps at both ends: with 3 stops, forward from the last goes to 0 and backward from 0 to 2;
    // focus outside the stops starts at the first or the last.
    const qsizetype next = at < 0 ? (forward ? 0 : n - 1) : (at + (forward ? 1 : n - 1)) % n;
    stops[next]->setFocus(forward ? Qt::TabFocusReason : Qt::BacktabFocusReason);
    return true;
}

bool TkavroPopupHost::messageKey(int key)
{
    const TPopupRec *rec = m_currentId ? findPopup(m_currentId) : nullptr;
    if (!rec)
        return false;
    const bool enter = key == Qt::Key_Return || key == Qt::Key_Enter;
    if (!enter && key != Qt::Key_Escape)
        return false;
    // The first button answers yes, the second no; the PIN panel has them
    // the other way round. A single button does both.
    int nr = 0;
    // Yes/No: Enter gives 1, Escape 2; a single OK gets 1 for both keys; the PIN panel's Enter
    // gives OK (2) and Escape Cancel (1).
    if (rec->pin)
        nr = enter ? 2 : 1;
    else if (enter)
        nr = rec->b1.isEmpty() ? 0 : 1;
    else
        nr = !rec->b2.isEmpty() ? 2 : (rec->b1.isEmpty() ? 0 : 1);
    if (nr == 0)
        return false;
    runButton(nr);
    return true;
}

void TkavroPopupHost::layoutWindow()
{
    QScrollArea *area = m_window.area;
    if (!area || !m_window.item)
        return;
    m_windowBg->setGeometry(rect());
    bool limited = false;
    // preferredSize is cached, so the sizes given to the content here do not change the panel's
    // target.
    const QRect r = windowPanelRect(size(), preferredSize(m_window.item), &limited);
    m_windowPanel->setGeometry(r);
    // Bars stay off when the content fits, so TWindowScroll sizes the content to the whole panel.
    const Qt::ScrollBarPolicy bars = limited ? Qt::ScrollBarAsNeeded : Qt::ScrollBarAlwaysOff;
    area->setHorizontalScrollBarPolicy(bars);
    area->setVerticalScrollBarPolicy(bars);
    area->setGeometry(0, 0, r.width(), r.height());
}

void TkavroPopupHost::releaseWindow(TPopupWindowInfo &info)
{
    QWidget *item = info.item;
    QScrollArea *area = info.area;
    if (item) {
        // Disconnected so a content handed back does not trigger itemDestroyed when its owner
        // deletes it later.
        disconnect(item, &QObject::destroyed, this, nullptr);
        item->hide();
        // Taken out of the wrapper so deleting the wrapper below leaves the content alive.
        if (area && area != item)
            area->takeWidget();
        item->setParent(info.ownerParent);
        // Its owner went while it was shown here: it goes the way it would
        // have gone with its owner.
        if (info.hadOwner && !info.ownerParent)
            item->deleteLater();
    }
    // Only wrappers made here are deleted; content that is itself a scroll area is not.
    if (area && area != item) {
        area->hide();
        area->deleteLater();
    }
    info = TPopupWindowInfo();
}

void TkavroPopupHost::closeAllWindows()
{
    releaseWindow(m_window);
    for (TPopupWindowInfo &info : m_stack)
        releaseWindow(info);
    m_stack.clear();
    m_windowBg->hide();
    updateVisibility();
}

void TkavroPopupHost::closePopupWindow()
{
    // The hook may keep the last window open by returning true; stacked windows always close.
    if (m_stack.isEmpty() && onCloseWindowFirst && onCloseWindowFirst())
        return;
    popWindow();
}

void TkavroPopupHost::popWindow()
{
    // Saved first, since releaseWindow resets the entry.
    const QPointer<QWidget> focusBack = m_window.focusBefore;
    releaseWindow(m_window);
    while (!m_stack.isEmpty()) {
        TPopupWindowInfo info = m_stack.takeLast();
        // Stacked entries whose content is gone are released and skipped.
        if (info.item) {
            m_window = info;
            showWindowEntry(m_window);
            return;
        }
        releaseWindow(info);
    }
    m_windowBg->hide();
    updateVisibility();
    if (focusBack && focusBack->isVisible())
        focusBack->setFocus(Qt::PopupFocusReason);
}

void TkavroPopupHost::closePopupWindow2(QWidget *item)
{
    if (item && item == m_window.item)
        closePopupWindow();
}

void TkavroPopupHost::backgroundClicked()
{
    // Clicks on the background close only a window opened with backgroundCanClose.
    if (m_window.item && m_window.bgcanclose)
        closePopupWindow();
}

void TkavroPopupHost::itemDestroyed()
{
    // Contents deleted by their owners leave the stack; one deleted on
    // screen uncovers the window below it.
    for (qsizetype i = m_stack.size() - 1; i >= 0; --i) {
        if (!m_stack[i].item) {
            releaseWindow(m_stack[i]);
            m_stack.removeAt(i);
        }
    }
    // The shown content was deleted while its background is still up.
    if (!m_window.item && windowShown())
        popWindow();
}

// ---- host ------------------------------------------------------------------

QSize TkavroPopupHost::outerWindowSize() const
{
    const QWidget *w = m_area ? m_area->window() : window();
    // Frame geometry, so window decorations are included.
    return w->frameGeometry().size();
}

void TkavroPopupHost::trackWindow()
{
    QWidget *w = m_area ? m_area->window() : nullptr;
    if (w == m_topWindow)
        return;
    // The area's own filter, installed in the constructor, stays when the area is its own
    // top-level window.
    if (m_topWindow && m_topWindow != m_area)
        m_topWindow->removeEventFilter(this);
    m_topWindow = w;
    if (w && w != m_area)
        w->installEventFilter(this);
}

void TkavroPopupHost::updateVisibility()
{
    const bool any = !m_popupBg->isHidden() || !m_windowBg->isHidden();
    if (any) {
        if (m_area)
            setGeometry(m_area->rect());
        // Raised so later children of the area do not cover the popups.
        raise();
        show();
    } else {
        hide();
    }
    m_windowBg->update();
}

void TkavroPopupHost::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    m_popupBg->setGeometry(rect());
    m_windowBg->setGeometry(rect());
    // Geometry only: a PIN being typed stays.
    layoutMessage();
    layoutWindow();
}

bool TkavroPopupHost::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_edit && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent *>(event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            // Enter in the PIN entry presses the second button, OK on the PIN panel.
            runButton(2);
            return true;
        }
    }
    if (watched == m_area) {
        if (event->type() == QEvent::Resize) {
            setGeometry(m_area->rect());
        } else if (event->type() == QEvent::ChildAdded && !isHidden()) {
            // Widgets added to the area later would cover the popups.
            if (static_cast<QChildEvent *>(event)->child()->isWidgetType())
                QMetaObject::invokeMethod(this, &QWidget::raise, Qt::QueuedConnection);
        }
    }
    if (watched == m_topWindow) {
        // Closed, not minimised: no answer will come any more.
        if (event->type() == QEvent::Hide && !m_topWindow->isVisible()) {
            m_windowGone = true;
            endWaits();
        } else if (event->type() == QEvent::Show) {
            // Shown again: waits may start once more.
            m_windowGone = false;
        }
    }
    // No other event is consumed here.
    return QWidget::eventFilter(watched, event);
}
