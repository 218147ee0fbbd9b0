#pragma once

#include <QWidget>

class QFrame;
class QVBoxLayout;

// A panel shown over the whole of its parent: the parent is dimmed behind
// it and takes no clicks while the panel is up. The panel's content goes
// into panelLayout().
class TkavroPopupVeil : public QWidget
{
    Q_OBJECT
public:
    explicit TkavroPopupVeil(QWidget *parent);

    QFrame *panel() const { return m_panel; }
    QVBoxLayout *panelLayout() const { return m_panelLayout; }
    // Covers the parent and comes to the front.
    void showOver();
    bool isOpen() const { return !isHidden(); }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;

private:
    QFrame *m_panel = nullptr;
    QVBoxLayout *m_panelLayout = nullptr;
};
