/*
 * Gives controls that paint themselves keyboard use and screen-reader descriptions.
 * makeKeyboardControl marks a widget with the kavroKeyControl property and installs a
 * TKeyControlFilter child. The filter turns Space, Enter, Return and the menu key into the
 * control's callbacks and shows a TFocusMark overlay while the widget has focus. Two accessibility
 * factories, installed once, build TkavroAccessibleControl objects. One serves widgets carrying
 * that property and reads the filter's callbacks; the other serves TkavroBaseCell and reads the
 * cell's caption, value and kavroChecked property. The accessible objects hold QPointers and call
 * back each time a reader asks, so they follow later changes and read empty once the widget is
 * gone.
 */
#include "keyboard_access.h"

#include "base_cell.h"

#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QPalette>
#include <QPointer>
#include <QScrollArea>
#include <QWidget>

#include <algorithm>

namespace kavro {

// Any of Ctrl, Alt or Meta disqualifies the key, so a combination such as Ctrl+Enter is not taken
// as a press. Shift alone does not disqualify it.
bool isActivateKey(const QKeyEvent *e)
{
    if (e->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier))
        return false;
    return e->key() == Qt::Key_Space || e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter;
}

void drawFocusMark(QPainter &p, const QRectF &r, const QWidget *w, qreal radius)
{
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    QColor c = w->palette().color(QPalette::Highlight);
    // A palette whose highlight is invalid or fully transparent gets a fixed fallback colour.
    if (!c.isValid() || c.alpha() == 0)
        c = QColor(0x1E, 0x88, 0xE5);
    // Three lines, so that it shows on light and dark looks and on plates
    // of the highlight's own colour alike: dark outside, the highlight
    // colour, light inside.
    p.setBrush(Qt::NoBrush);
    // Each line is inset from r by inset, and its corner radius shrinks by the same amount but
    // never below 0. With radius 6, the three lines use radii 5.5, 4 and 2.5.
    const auto line = [&](const QColor &colour, qreal width, qreal inset) {
        p.setPen(QPen(colour, width));
        const qreal rr = std::max<qreal>(0, radius - inset);
        p.drawRoundedRect(r.adjusted(inset, inset, -inset, -inset), rr, rr);
    };
    line(QColor(0, 0, 0, 150), 1, 0.5);
    line(c, 2, 2);
    line(QColor(255, 255, 255, 190), 1, 3.5);
    p.restore();
}

void revealInScrollAreas(QWidget *w)
{
    // Walks every ancestor, not only the nearest, so each of several nested scroll areas scrolls.
    // The isAncestorOf test skips an area whose scrolled widget does not contain w. Margins of 0
    // scroll only as far as needed.
    for (QWidget *p = w ? w->parentWidget() : nullptr; p; p = p->parentWidget())
        if (auto *area = qobject_cast<QScrollArea *>(p))
            if (area->widget() && area->widget()->isAncestorOf(w))
                area->ensureWidgetVisible(w, 0, 0);
}

void placeInTabOrderAfter(QWidget *before, QWidget *w)
{
    // Qt links a tab order only within one window, so null widgets, the same widget twice and
    // widgets of different windows are left alone.
    if (!before || !w || before == w || before->window() != w->window())
        return;
    // Finds the last descendant of before in the focus chain. The walk stops at the first widget
    // outside before.
    QWidget *last = before;
    for (QWidget *n = before->nextInFocusChain(); n && n != before && before->isAncestorOf(n);
         n = n->nextInFocusChain())
        last = n;
    // Collects w and its descendants in chain order and links them one by one after last. Example:
    // if before holds b1 and w holds w1, the chain becomes before, b1, w, w1.
    QList<QWidget *> block{w};
    for (QWidget *n = w->nextInFocusChain(); n && n != w && w->isAncestorOf(n);
         n = n->nextInFocusChain())
        block << n;
    for (QWidget *n : block) {
        // Keeps a widget from being linked to itself, which can happen when w lies inside before.
        if (n == last)
            continue;
        QWidget::setTabOrder(last, n);
        last = n;
    }
}

QString enclosingCellCaption(const QWidget *w)
{
    // The walk starts at w itself, so a cell asked directly returns its own caption.
    for (; w; w = w->parentWidget())
        if (auto *cell = qobject_cast<const TkavroBaseCell *>(w))
            return cell->accessibleCaption();
    return {};
}

namespace {

// The focus outline over a control that draws itself: a child that covers
// it, paints after it and lets every mouse event through.
class TFocusMark : public QWidget
{
public:
    // Transparent to the mouse and never focused, so it takes no input from the owner. It is
    // created hidden and shown by the filter on focus.
    explicit TFocusMark(QWidget *owner) : QWidget(owner)
    {
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setAttribute(Qt::WA_NoSystemBackground);
        setFocusPolicy(Qt::NoFocus);
        setGeometry(owner->rect());
        hide();
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        // The radius grows with the control: a 48 by 30 control gets 30 / 6 = 5.
        drawFocusMark(p, QRectF(rect()), parentWidget(), std::min(width(), height()) / 6.0);
    }
};

// Keys, focus and the description of one control made by makeKeyboardControl.
class TKeyControlFilter : public QObject
{
public:
    // As a child of w it is deleted with w. Its object name lets makeKeyboardControl and
    // keyControlFactory find it among w's direct children.
    TKeyControlFilter(QWidget *w, TkavroKeyControl control)
        : QObject(w), m_widget(w), control(std::move(control))
    {
        setObjectName(QStringLiteral("kavroKeyControl"));
    }

    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (watched != m_widget)
            return false;
        switch (event->type()) {
        case QEvent::KeyPress: {
            auto *k = static_cast<QKeyEvent *>(event);
            const bool menu = k->key() == Qt::Key_Menu;
            // The menu key counts only when longPress is set. Every other key passes on to the
            // widget.
            if (!isActivateKey(k) && !(menu && control.longPress))
                return false;
            // Auto-repeated presses and presses on a disabled widget are still consumed but fire
            // nothing, so holding Space triggers once and the key never reaches the widget.
            if (!k->isAutoRepeat() && m_widget->isEnabled()) {
                if (menu)
                    control.longPress();
                else if (control.activate)
                    control.activate();
            }
            return true;
        }
        case QEvent::FocusIn:
            // The mark is created on first focus, resized on each focus and raised above siblings,
            // and the widget is scrolled into view.
            mark()->setGeometry(m_widget->rect());
            mark()->raise();
            mark()->show();
            revealInScrollAreas(m_widget);
            break;
        case QEvent::FocusOut:
            if (m_mark)
                m_mark->hide();
            break;
        case QEvent::Resize:
            // Only an existing mark is resized; no mark is created before the first focus.
            if (m_mark)
                m_mark->setGeometry(m_widget->rect());
            break;
        default:
            break;
        }
        return false;
    }

    TkavroKeyControl control;

private:
    // m_mark is a QPointer, so a mark that has been deleted reads as null and is created again
    // here.
    TFocusMark *mark()
    {
        if (!m_mark)
            m_mark = new TFocusMark(m_widget);
        return m_mark;
    }
    QWidget *m_widget;
    QPointer<TFocusMark> m_mark;
};

QAccessibleInterface *keyControlFactory(const QString &, QObject *o)
{
    // Objects without the property are declined and left to other factories. So is a widget whose
    // property is set but whose filter is gone.
    if (!o || !o->isWidgetType() || !o->property("kavroKeyControl").toBool())
        return nullptr;
    auto *w = static_cast<QWidget *>(o);
    auto *filter = w->findChild<TKeyControlFilter *>(QStringLiteral("kavroKeyControl"),
                                                     Qt::FindDirectChildrenOnly);
    if (!filter)
        return nullptr;
    // QPointers let the callbacks read null instead of dangling once w or the filter is destroyed.
    QPointer<QWidget> held(w);
    QPointer<TKeyControlFilter> f(filter);
    TkavroAccessibleControl::Parts parts;
    parts.name = [held, f] {
        if (!held)
            return QString();
        const QString own = f && f->control.name ? f->control.name() : QString();
        // An empty own name falls back to the caption of the enclosing cell.
        return own.isEmpty() ? enclosingCellCaption(held) : own;
    };
    // Gives -1, meaning not checkable, when the filter is gone or has no checked callback.
    parts.checked = [f] { return f && f->control.checked ? f->control.checked() : -1; };
    parts.press = [held, f] {
        if (held && held->isEnabled() && f && f->control.activate)
            f->control.activate();
    };
    return new TkavroAccessibleControl(w, filter->control.role, std::move(parts));
}

QAccessible::Role roleOf(const QObject *o)
{
    // Cells that only show something read as text or pictures; the rest
    // are worked with a tap.
    static const struct
    {
        const char *cls;
        QAccessible::Role role;
    } table[] = {
        {"TkavroSwitchCell", QAccessible::CheckBox},
        {"TkavroClockCell", QAccessible::StaticText},
        {"TkavroFreeValueCell", QAccessible::StaticText},
        {"TkavroFlexTextCell", QAccessible::StaticText},
        {"TkavroWeatherCell", QAccessible::StaticText},
        {"TkavroGraphCell", QAccessible::Chart},
        {"TkavroSEMOverviewCell", QAccessible::Graphic},
        {"TkavroCameraCell", QAccessible::Graphic},
    };
    // Matching uses inherits on class names and the first row wins, so a subclass of a listed
    // class gets its role. Anything unlisted is a Button.
    for (const auto &row : table)
        if (o->inherits(row.cls))
            return row.role;
    return QAccessible::Button;
}

QAccessibleInterface *cellFactory(const QString &cls, QObject *o)
{
    // Qt asks each factory once for each class name up the object's meta-object chain. Answering
    // only at TkavroBaseCell therefore covers every subclass too.
    if (cls != QLatin1String("TkavroBaseCell"))
        return nullptr;
    auto *cell = qobject_cast<TkavroBaseCell *>(o);
    if (!cell)
        return nullptr;
    QPointer<TkavroBaseCell> held(cell);
    TkavroAccessibleControl::Parts parts;
    parts.name = [held] { return held ? held->accessibleCaption() : QString(); };
    parts.value = [held] { return held ? held->accessibleValue() : QString(); };
    parts.checked = [held] {
        const QVariant v = held ? held->property("kavroChecked") : QVariant();
        // An unset kavroChecked gives -1 (not checkable); a set one gives 1 or 0.
        return v.isValid() ? int(v.toBool()) : -1;
    };
    parts.press = [held] {
        if (held)
            held->activateFromKeyboard();
    };
    return new TkavroAccessibleControl(cell, roleOf(cell), std::move(parts));
}

} // namespace

void installCellAccessibility()
{
    // A static flag keeps the two factories from being installed twice.
    static bool installed = false;
    if (installed)
        return;
    installed = true;
    QAccessible::installFactory(cellFactory);
    QAccessible::installFactory(keyControlFactory);
}

void makeKeyboardControl(QWidget *w, TkavroKeyControl control)
{
    if (!w)
        return;
    installCellAccessibility();
    // Calling again on the same widget only replaces the callbacks; the filter, the focus policy
    // and the property stay as they are.
    if (auto *old = w->findChild<TKeyControlFilter *>(QStringLiteral("kavroKeyControl"),
                                                      Qt::FindDirectChildrenOnly)) {
        old->control = std::move(control);
        return;
    }
    // TabFocus makes the widget reachable by Tab but not focused by a click.
    w->setFocusPolicy(Qt::TabFocus);
    w->setProperty("kavroKeyControl", true);
    w->installEventFilter(new TKeyControlFilter(w, std::move(control)));
}

} // namespace kavro

TkavroAccessibleControl::TkavroAccessibleControl(QWidget *w, QAccessible::Role role, Parts parts)
    : QAccessibleWidget(w, role), m_parts(std::move(parts))
{
}

QString TkavroAccessibleControl::text(QAccessible::Text t) const
{
    // A name the widget was given wins; the caption and value follow it.
    if (t == QAccessible::Name) {
        // Example: with no accessible name, caption "Lamp" and value "On", the name reads "Lamp,
        // On". With only a value, the value stands alone.
        QString name = widget()->accessibleName();
        if (name.isEmpty() && m_parts.name)
            name = m_parts.name();
        const QString value = m_parts.value ? m_parts.value() : QString();
        if (!value.isEmpty() && !name.isEmpty())
            return name + QStringLiteral(", ") + value;
        return name.isEmpty() ? value : name;
    }
    if (t == QAccessible::Value && m_parts.value)
        return m_parts.value();
    return QAccessibleWidget::text(t);
}

QAccessible::State TkavroAccessibleControl::state() const
{
    QAccessible::State s = QAccessibleWidget::state();
    // A checked value of 0 or 1 makes the state checkable. -1, or no callback, leaves the base
    // state as it is.
    const int checked = m_parts.checked ? m_parts.checked() : -1;
    if (checked >= 0) {
        s.checkable = true;
        s.checked = checked == 1;
    }
    return s;
}

QStringList TkavroAccessibleControl::actionNames() const
{
    QStringList names = QAccessibleWidget::actionNames();
    // The press action is put first among the widget's actions.
    if (m_parts.press)
        names.prepend(QAccessibleActionInterface::pressAction());
    return names;
}

void TkavroAccessibleControl::doAction(const QString &actionName)
{
    if (actionName == QAccessibleActionInterface::pressAction() && m_parts.press)
        m_parts.press();
    else
        QAccessibleWidget::doAction(actionName);
}
