#pragma once

#include <QAccessible>
#include <QAccessibleWidget>
#include <QRectF>
#include <QString>

#include <functional>

class QKeyEvent;
class QPainter;
class QWidget;

// Keyboard control and screen-reader descriptions shared by the cells, the
// plan icons and the buttons drawn by the client: the keys that work a
// control, the visible focus mark and the accessible interface of controls
// the client draws itself.
namespace kavro {

// Space, Enter or Return without Ctrl, Alt or Meta: works the control.
bool isActivateKey(const QKeyEvent *e);
// The focus mark: a rounded outline in the palette's highlight colour.
void drawFocusMark(QPainter &p, const QRectF &r, const QWidget *w, qreal radius = 6);
// Scrolls every scroll area around w so that w shows.
void revealInScrollAreas(QWidget *w);
// Moves w and everything inside it right behind before (and what is inside
// before) in the window's Tab order: rows built later than others keep the
// order in which they show.
void placeInTabOrderAfter(QWidget *before, QWidget *w);
// The caption of the cell around w (or w itself); empty when there is none.
QString enclosingCellCaption(const QWidget *w);

// Installs the accessible interfaces of the cells (their caption, value,
// role and press action). Safe to call more than once.
void installCellAccessibility();

} // namespace kavro

// An accessible interface whose name, value and checked state come from the
// control at the moment a screen reader asks, with a press action that works
// the control as Space does.
class TkavroAccessibleControl : public QAccessibleWidget
{
public:
    struct Parts
    {
        std::function<QString()> name;
        std::function<QString()> value;
        std::function<int()> checked; // -1: not checkable
        std::function<void()> press;
    };
    TkavroAccessibleControl(QWidget *w, QAccessible::Role role, Parts parts);

    QString text(QAccessible::Text t) const override;
    QAccessible::State state() const override;
    QStringList actionNames() const override;
    void doAction(const QString &actionName) override;

private:
    Parts m_parts;
};
