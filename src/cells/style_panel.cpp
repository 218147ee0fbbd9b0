/*
 * Paints a rounded rectangle in the background colour and corner radius that the design gives for
 * the stored style name, looked up again on every paint.
 */
#include "style_panel.h"

#include "design.h"

#include <QPainter>

TkavroStylePanel::TkavroStylePanel(QWidget *parent) : QWidget(parent) {}

void TkavroStylePanel::setStyleLookup(const QString &styleName)
{
    // An unchanged name skips the repaint.
    if (m_style == styleName)
        return;
    m_style = styleName;
    update();
}

void TkavroStylePanel::paintEvent(QPaintEvent *)
{
    const kavro::TStyleColors c = kavro::styleColors(m_style);
    if (c.background == 0)
        return;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor::fromRgba(c.background));
    p.drawRoundedRect(QRectF(rect()), c.radius, c.radius);
}
