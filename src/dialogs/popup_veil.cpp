/*
 * Provides a translucent overlay the size of its parent, with a framed panel centred in a grid.
 * The constructor hides the overlay and watches the parent, so each resize makes the veil cover
 * the parent again. showOver sizes the veil, shows it and raises it. paintEvent fills the veil
 * with the palette's Shadow colour at alpha 96 out of 255, and mousePressEvent swallows clicks
 * that land beside the panel.
 */
#include "popup_veil.h"

#include <QEvent>
#include <QFrame>
#include <QGridLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QVBoxLayout>

TkavroPopupVeil::TkavroPopupVeil(QWidget *parent) : QWidget(parent)
{
    m_panel = new QFrame(this);
    m_panel->setFrameShape(QFrame::StyledPanel);
    m_panel->setAutoFillBackground(true);
    m_panel->setBackgroundRole(QPalette::Window);
    m_panelLayout = new QVBoxLayout(m_panel);
    auto *outer = new QGridLayout(this);
    outer->addWidget(m_panel, 0, 0, Qt::AlignCenter);
    hide();
    // Without a parent nothing is watched, and showOver keeps whatever geometry the veil already
    // has.
    if (parent)
        parent->installEventFilter(this);
}

void TkavroPopupVeil::showOver()
{
    if (parentWidget())
        setGeometry(parentWidget()->rect());
    show();
    raise();
}

bool TkavroPopupVeil::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == parentWidget() && event->type() == QEvent::Resize)
        setGeometry(parentWidget()->rect());
    return QWidget::eventFilter(watched, event);
}

void TkavroPopupVeil::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    QColor dim = palette().color(QPalette::Shadow);
    dim.setAlpha(96);
    p.fillRect(rect(), dim);
}

void TkavroPopupVeil::mousePressEvent(QMouseEvent *event)
{
    // Clicks beside the panel do not reach the controls underneath.
    event->accept();
}
