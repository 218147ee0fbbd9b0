#pragma once

#include <QAccessible>
#include <QAccessibleWidget>
#include <QRectF>
#include <QString>

#include <functional>

class QKeyEvent;
class QPainter;
class QWidget;
struct TkavroKeyControl;

// Keyboard control and screen-reader descriptions shared by the cells, the
// plan icons and the buttons drawn by the client: the keys that work a
// control, the visible focus mark and the accessible interface of controls
// the client draws itself.
namespace kavro {

// Space, Enter or Return without Ctrl, Alt or Meta: works the control.
bool isActivateKey(const QKeyEvent *e);
// The focus mark: a rounded outline in the palette's highlight colour
// between a dark line outside and a light line inside.
void drawFocusMark(QPainter &p, const QRectF &r, const QWidget *w, qreal radius = 6);
// Scrolls every scroll area around w so that w shows.
void revealInScrollAreas(QWidget *w);
// Moves w and everything inside it right behind before (and what is inside
// before) in the window's Tab order: rows built later than others keep the
// order in which they show.
void placeInTabOrderAfter(QWidget *before, QWidget *w);
// The caption of the cell around w (or w itself); empty when there is none.
QString enclosingCellCaption(const QWidget *w);

// Makes w reachable with Tab, worked with Space or Enter, marked with the
// focus outline while it has the keyboard and described to screen readers.
// Call it before w is given a name (a name set earlier makes the plain
// description that screen readers keep).
void makeKeyboardControl(QWidget *w, TkavroKeyControl control);

// Installs the accessible interfaces of the cells (their caption, value,
// role and press action). Safe to call more than once.
void installCellAccessibility();

} // namespace kavro

// A control the client draws itself (a picture button, an icon of a row, a
// dial): what Space or Enter does, what the menu key does (may be empty),
// its name when the widget was given none (the row's caption when this is
// empty too), its checked state (-1: not checkable) and its role.
struct TkavroKeyControl
{
    std::function<void()> activate;
    std::function<void()> longPress;
    std::function<QString()> name;
    std::function<int()> checked;
    QAccessible::Role role = QAccessible::Button;
};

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
