/*
 * Shows a four-page introduction card. Each page renders an SVG from the resources into a pixmap,
 * reads its title and text from translation keys, and colours its texts and dots. The background
 * is painted white on page one and teal on the others. The button calls next(), which steps
 * through the pages; past the fourth it runs onFinished and then, when the program is set up,
 * onShowDesign.
 */
#include "intro_panel.h"

#include "base_cell.h"
#include "empty_start_cell.h"
#include "languages.h"

#include <QLabel>
#include <QPainter>
#include <QSvgRenderer>
#include <QVBoxLayout>

namespace {

constexpr quint32 kTeal = 0xFF41C5D2;
constexpr quint32 kFirstText = 0xFF4A4A4A;
constexpr QSize kPicture(260, 200);

// The page's picture at the label's device pixel ratio.
QPixmap picture(int page, qreal dpr)
{
    QSvgRenderer svg(QStringLiteral(":/intro/intro%1.svg").arg(page));
    // The pixmap holds device pixels (260x200 at ratio 2 gives 520x400) while the painter draws in
    // logical size, so the picture stays sharp on high-density screens.
    QPixmap pm(kPicture * dpr);
    pm.setDevicePixelRatio(dpr);
    pm.fill(Qt::transparent);
    // A missing or unreadable SVG leaves a transparent picture of the same size.
    if (svg.isValid()) {
        QPainter p(&pm);
        svg.render(&p, QRectF(QPointF(0, 0), QSizeF(kPicture)));
    }
    return pm;
}

} // namespace

TIntroPanel::TIntroPanel(bool setUp, QWidget *parent) : QWidget(parent), m_setUp(setUp)
{
    setObjectName(QStringLiteral("introPanel"));
    resize(kWidth, kHeight);
    setProperty("popupPreferredSize", QSize(kWidth, kHeight));
    m_picture = new QLabel(this);
    m_picture->setFixedSize(kPicture);
    m_title = new QLabel(this);
    m_text = new QLabel(this);
    m_dots = new QLabel(this);
    m_button = new TTextButton(this);
    for (QLabel *l : {m_title, m_text, m_dots}) {
        l->setAlignment(Qt::AlignCenter);
        l->setWordWrap(true);
    }
    m_dots->setTextFormat(Qt::RichText);
    QFont title(QStringLiteral("SF Pro Display"), 20);
    m_title->setFont(title);
    QFont text(QStringLiteral("SF Pro Display"), 14);
    m_text->setFont(text);
    m_button->setPlate(0xFF2DBECD, 0xFF2DBECD, 0, 4);
    m_button->setCaptionStyle(QFontInfo(text).pixelSize(), 0xFFFFFFFF);
    m_button->setFixedHeight(44);
    m_button->onClick = [this] { next(); };
    auto *box = new QVBoxLayout(this);
    box->setContentsMargins(20, 24, 20, 20);
    box->addWidget(m_picture, 0, Qt::AlignHCenter);
    box->addStretch(1);
    box->addWidget(m_title);
    box->addWidget(m_text);
    box->addStretch(1);
    box->addWidget(m_dots);
    box->addWidget(m_button);
    showPage(1);
}

void TIntroPanel::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.fillRect(rect(), m_page == 1 ? QColor(Qt::white) : QColor::fromRgba(kTeal));
}

void TIntroPanel::showPage(int page)
{
    m_page = page;
    // Keys are numbered with three digits: page n uses the key numbered 2n-1 as its title and 2n
    // as its text, so page 3 uses intro_text005 and intro_text006.
    auto key = [](int n) { return QStringLiteral("intro_text%1").arg(n, 3, 10, QLatin1Char('0')); };
    m_picture->setPixmap(picture(page, devicePixelRatioF()));
    m_title->setText(kavro::translate(key(2 * page - 1)));
    m_text->setText(kavro::translate(key(2 * page)));
    const bool first = page == 1;
    for (QLabel *l : {m_title, m_text})
        kavro::setTextColor(l, first ? kFirstText : 0xFFFFFFFF);
    // The two dot colours swap between the white first page and the teal pages, so the current dot
    // stands out against either background.
    const QString on = first ? QStringLiteral("#96D6DE") : QStringLiteral("#ECF8F9");
    const QString off = first ? QStringLiteral("#ECF8F9") : QStringLiteral("#96D6DE");
    QString dots;
    for (int i = 1; i <= 4; ++i)
        dots += QStringLiteral("<span style=\"color:%1; font-size:18px\">&#9679;</span> ")
                    .arg(i == page ? on : off);
    m_dots->setText(dots);
    if (page < 4)
        m_button->setText(kavro::translate(QStringLiteral("intro_text009")));
    else
        m_button->setText(kavro::translate(m_setUp ? QStringLiteral("intro_text010")
                                                   : QStringLiteral("intro_text011")));
    update();
}

void TIntroPanel::next()
{
    if (m_page < 4) {
        showPage(m_page + 1);
        return;
    }
    // Both values are copied before onFinished runs, so they stay usable even if that callback
    // destroys the panel; nothing after it reads a member.
    const bool design = m_setUp;
    auto showDesign = onShowDesign;
    if (onFinished)
        onFinished();
    if (design && showDesign)
        showDesign();
}
