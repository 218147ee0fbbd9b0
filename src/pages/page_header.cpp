#include "page_header.h"

#include "page_component.h"
#include "page_controller.h"

#include <QLabel>
#include <QLinearGradient>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QResizeEvent>

#include <algorithm>

#include <functional>

namespace {
QPointer<TkavroPageHeader> g_iconHeader;
QImage g_statusIcon;
std::function<void()> g_statusIconClick;
std::function<void()> g_headerClick;
} // namespace

TkavroPageHeader::TkavroPageHeader(TkavroPageController *AOwner, TkavroPageComponent *pc)
    : QWidget(AOwner), xOwner(AOwner), m_pagecomponent(pc)
{
    nameLabel = new QLabel(this);
    nameLabel->setTextFormat(Qt::PlainText);
    nameLabel->setAlignment(Qt::AlignCenter);
    nameLabel->setText(pc ? pc->Name() : QString());
    QFont f = nameLabel->font();
    f.setBold(true);
    nameLabel->setFont(f);
    nameLabel->setAttribute(Qt::WA_TransparentForMouseEvents);

    statusIcon = new QLabel(this);
    statusIcon->setFixedSize(30, 30);
    statusIcon->hide();
    statusIcon->setAttribute(Qt::WA_TransparentForMouseEvents);

    setFgColor(kDefaultFg);
    setFixedHeight(50);
}

TkavroPageHeader::~TkavroPageHeader()
{
    // A header that goes away while holding the status icon gives it up.
    if (g_iconHeader == this)
        g_iconHeader = nullptr;
}

void TkavroPageHeader::setFgColor(quint32 c)
{
    FfgColor = c;
    const QColor col = QColor::fromRgba(c);
    nameLabel->setStyleSheet(QStringLiteral("color: rgba(%1,%2,%3,%4);")
                                 .arg(col.red())
                                 .arg(col.green())
                                 .arg(col.blue())
                                 .arg(col.alpha()));
}

void TkavroPageHeader::setBgColor(quint32 c)
{
    FbgColor = c;
    update();
}

QString TkavroPageHeader::title() const
{
    return nameLabel->text();
}

bool TkavroPageHeader::showsStatusIcon() const
{
    return g_iconHeader == this && !statusIcon->isHidden();
}

void TkavroPageHeader::doLayout(QObject *)
{
    const int h = height();
    int left = 5;
    int right = 5;
    if (backButtonC) {
        const QSize s = backButtonC->size();
        backButtonC->move(10, (h - s.height()) / 2);
        left = 10 + s.width() + 5;
    }
    if (!statusIcon->isHidden()) {
        statusIcon->move(width() - 10 - statusIcon->width(), (h - statusIcon->height()) / 2);
        right = statusIcon->width() + 20;
    }
    // Centred over the whole bar, clear of both boxes.
    const int side = std::max(left, right);
    nameLabel->setGeometry(side, 5, std::max(0, width() - 2 * side), std::max(0, h - 10));
}

void TkavroPageHeader::rescale(double gsf)
{
    m_gsf = gsf > 0 ? gsf : 1.0;
    setFixedHeight(int(50 * m_gsf));
    if (backButtonC)
        setBackButton(m_backbuttontext);
    doLayout(this);
}

void TkavroPageHeader::setBackButton(const QString &name)
{
    m_backbuttontext = name;
    removeBackButton();
    m_backbuttontext = name;
    backButtonC = new QPushButton(name, this);
    backButtonC->setObjectName(QStringLiteral("backtoolbutton"));
    backButtonC->setFixedSize(int(80 * m_gsf), int(22 * m_gsf));
    QFont f = backButtonC->font();
    f.setPixelSize(int(12 * m_gsf));
    backButtonC->setFont(f);
    connect(backButtonC, &QPushButton::clicked, this, [this] { back(this); });
    backButtonC->show();
    doLayout(this);
}

void TkavroPageHeader::removeBackButton()
{
    if (!backButtonC)
        return;
    backButtonC->hide();
    backButtonC->deleteLater();
    backButtonC = nullptr;
    doLayout(this);
}

void TkavroPageHeader::back(QObject *)
{
    if (xOwner)
        xOwner->back();
}

TkavroPageHeader *TkavroPageHeader::statusIconHeader()
{
    return g_iconHeader;
}

void TkavroPageHeader::setStatusIconHeader(TkavroPageHeader *h)
{
    TkavroPageHeader *old = g_iconHeader;
    g_iconHeader = h;
    if (old && old != h)
        old->applyStatusIcon();
    if (h)
        h->applyStatusIcon();
}

void TkavroPageHeader::setStatusIcon(const QImage &icon)
{
    g_statusIcon = icon;
    if (g_iconHeader)
        g_iconHeader->applyStatusIcon();
}

void TkavroPageHeader::setClickHandlers(std::function<void()> statusIconClick,
                                        std::function<void()> headerClick)
{
    g_statusIconClick = std::move(statusIconClick);
    g_headerClick = std::move(headerClick);
}

void TkavroPageHeader::applyStatusIcon()
{
    if (g_iconHeader == this && !g_statusIcon.isNull()) {
        statusIcon->setPixmap(QPixmap::fromImage(g_statusIcon.scaled(
            statusIcon->size(), Qt::KeepAspectRatio, Qt::SmoothTransformation)));
        statusIcon->show();
    } else {
        statusIcon->clear();
        statusIcon->hide();
    }
    doLayout(this);
}

void TkavroPageHeader::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    QLinearGradient g(0, 0, 0, height());
    g.setColorAt(0, QColor::fromRgba(FbgColor).lighter(115));
    g.setColorAt(1, QColor::fromRgba(FbgColor));
    p.fillRect(rect(), g);
}

void TkavroPageHeader::mouseReleaseEvent(QMouseEvent *event)
{
    event->accept();
    if (!statusIcon->isHidden() && statusIcon->geometry().contains(event->position().toPoint())) {
        if (g_statusIconClick)
            g_statusIconClick();
    } else if (g_headerClick) {
        g_headerClick();
    }
}

void TkavroPageHeader::resizeEvent(QResizeEvent *)
{
    doLayout(this);
}
