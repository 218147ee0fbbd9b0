#include "style_panel.h"

#include "design.h"

#include <QPainter>

TkavroPanelOfStyle::TkavroPanelOfStyle(QWidget *parent) : QWidget(parent) {}

void TkavroPanelOfStyle::setStyleLookup(const QString &styleName)
{
    if (m_style == styleName)
        return;
    m_style = styleName;
    update();
}

void TkavroPanelOfStyle::paintEvent(QPaintEvent *)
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
