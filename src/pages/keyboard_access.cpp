#include "keyboard_access.h"

#include "base_cell.h"

#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QPalette>
#include <QScrollArea>
#include <QWidget>

namespace kavro {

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
    if (!c.isValid() || c.alpha() == 0)
        c = QColor(0x1E, 0x88, 0xE5);
    p.setPen(QPen(c, 2));
    p.setBrush(Qt::NoBrush);
    p.drawRoundedRect(r.adjusted(1, 1, -1, -1), radius, radius);
    p.restore();
}

void revealInScrollAreas(QWidget *w)
{
    for (QWidget *p = w ? w->parentWidget() : nullptr; p; p = p->parentWidget())
        if (auto *area = qobject_cast<QScrollArea *>(p))
            if (area->widget() && area->widget()->isAncestorOf(w))
                area->ensureWidgetVisible(w, 0, 0);
}

void placeInTabOrderAfter(QWidget *before, QWidget *w)
{
    if (!before || !w || before == w || before->window() != w->window())
        return;
    QWidget *last = before;
    for (QWidget *n = before->nextInFocusChain(); n && n != before && before->isAncestorOf(n);
         n = n->nextInFocusChain())
        last = n;
    QList<QWidget *> block{w};
    for (QWidget *n = w->nextInFocusChain(); n && n != w && w->isAncestorOf(n);
         n = n->nextInFocusChain())
        block << n;
    for (QWidget *n : block) {
        if (n == last)
            continue;
        QWidget::setTabOrder(last, n);
        last = n;
    }
}

QString enclosingCellCaption(const QWidget *w)
{
    for (; w; w = w->parentWidget())
        if (auto *cell = qobject_cast<const TkavroBaseCell *>(w))
            return cell->accessibleCaption();
    return {};
}

namespace {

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
    for (const auto &row : table)
        if (o->inherits(row.cls))
            return row.role;
    return QAccessible::Button;
}

QAccessibleInterface *cellFactory(const QString &cls, QObject *o)
{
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
    static bool installed = false;
    if (installed)
        return;
    installed = true;
    QAccessible::installFactory(cellFactory);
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
