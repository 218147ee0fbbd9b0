/*
 * Draws, places and lays out the slide-out panel, and sets the dark dialog palette. The panel is
 * painted as one outline: a rounded body joined to a triangular tip on its left edge. place
 * switches between open and closed by width, showing either the item panel or the "+". resizeEvent
 * keeps the "+" centred in the body and the item panel fitted to the new size. A left press emits
 * clicked, and the owner is expected to call place with the other state.
 */
#include "callout_panel.h"

#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

namespace kavro {

void applyDialogPanelLook(QWidget *w)
{
    QPalette pal = w->palette();
    pal.setColor(QPalette::Window, QColor(0x30, 0x30, 0x30));
    pal.setColor(QPalette::WindowText, Qt::white);
    w->setPalette(pal);
    w->setAutoFillBackground(true);
}

} // namespace kavro

TkavroCalloutPanel::TkavroCalloutPanel(QWidget *parent) : QWidget(parent)
{
    m_items = new QWidget(this);
    m_items->hide();
    m_plus = new QLabel(QStringLiteral("+"), this);
    QFont f = m_plus->font();
    f.setPointSize(16);
    m_plus->setFont(f);
    m_plus->setAlignment(Qt::AlignCenter);
    QPalette pal = m_plus->palette();
    pal.setColor(QPalette::WindowText, Qt::white);
    m_plus->setPalette(pal);
    // Presses on the "+" pass through to the panel, so mousePressEvent still sees them and emits
    // clicked.
    m_plus->setAttribute(Qt::WA_TransparentForMouseEvents);
}

void TkavroCalloutPanel::place(bool open, int openX, int closedX)
{
    if (open) {
        setGeometry(openX, y(), kOpenWidth, height());
        // setGeometry above has already applied the open width, so the inset is taken from 340:
        // the item panel is 315 wide.
        m_items->setGeometry(20, 5, width() - 25, height() - 10);
        m_items->show();
        m_plus->hide();
    } else {
        setGeometry(closedX, y(), kClosedWidth, height());
        m_items->hide();
        m_plus->show();
    }
    // raise puts the panel on top of its siblings, which it may cover once widened.
    raise();
}

void TkavroCalloutPanel::resizeEvent(QResizeEvent *)
{
    // The "+" sits in the middle of the strip right of the callout.
    const int h = m_plus->sizeHint().height();
    // The label starts right of the 11-pixel tip and is centred over the body; for example, height
    // 100 and label height 24 give y = (100 - 24) / 2 - 2 = 36.
    m_plus->setGeometry(kCalloutLength, (height() - h) / 2 - 2, width() - kCalloutLength, h);
    if (m_items->isVisible())
        m_items->setGeometry(20, 5, width() - 25, height() - 10);
}

void TkavroCalloutPanel::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // The half-pixel offsets put the 1-pixel pen on pixel centres, so antialiasing keeps the edge
    // sharp.
    const QRectF body(kCalloutLength + 0.5, 0.5, width() - kCalloutLength - 1.0, height() - 1.0);
    QPainterPath path;
    path.addRoundedRect(body, 8, 8);
    const double mid = height() / 2.0;
    QPainterPath tip;
    tip.moveTo(kCalloutLength + 1, mid - kCalloutWidth / 2.0);
    tip.lineTo(0.5, mid);
    tip.lineTo(kCalloutLength + 1, mid + kCalloutWidth / 2.0);
    tip.closeSubpath();
    // Uniting the tip with the body gives a single outline with no stroke between them.
    path = path.united(tip);
    p.setPen(QPen(QColor(0x80, 0x80, 0x80), 1));
    p.setBrush(QColor(0x40, 0x40, 0x40));
    p.drawPath(path);
}

void TkavroCalloutPanel::mousePressEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton)
        emit clicked();
}
