#include "intro_panel.h"

#include "languages.h"

#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QVBoxLayout>

TIntroPanel::TIntroPanel(bool setUp, QWidget *parent) : QFrame(parent), m_setUp(setUp)
{
    setObjectName(QStringLiteral("introPanel"));
    setStyleSheet(QStringLiteral("#introPanel { background: rgba(0, 0, 0, 96); }"));
    m_card = new QFrame(this);
    m_card->setObjectName(QStringLiteral("introCard"));
    m_card->setFixedSize(300, 500);
    auto *outer = new QVBoxLayout(this);
    outer->addWidget(m_card, 0, Qt::AlignCenter);
    auto *box = new QVBoxLayout(m_card);
    m_title = new QLabel(m_card);
    m_text = new QLabel(m_card);
    m_dots = new QLabel(m_card);
    m_button = new QPushButton(m_card);
    for (QLabel *l : {m_title, m_text, m_dots}) {
        l->setAlignment(Qt::AlignCenter);
        l->setWordWrap(true);
    }
    m_dots->setTextFormat(Qt::RichText);
    QFont title(QStringLiteral("SF Pro Display"), 20);
    m_title->setFont(title);
    QFont text(QStringLiteral("SF Pro Display"), 14);
    m_text->setFont(text);
    m_button->setFont(text);
    m_button->setStyleSheet(
        QStringLiteral("background: #2DBECD; color: white; border: none; padding: 8px;"));
    box->addStretch(1);
    box->addWidget(m_title);
    box->addWidget(m_text);
    box->addStretch(1);
    box->addWidget(m_dots);
    box->addWidget(m_button);
    connect(m_button, &QPushButton::clicked, this, &TIntroPanel::next);
    showPage(1);
}

void TIntroPanel::showPage(int page)
{
    m_page = page;
    auto key = [](int n) { return QStringLiteral("intro_text%1").arg(n, 3, 10, QLatin1Char('0')); };
    m_title->setText(kavro::translate(key(2 * page - 1)));
    m_text->setText(kavro::translate(key(2 * page)));
    const bool first = page == 1;
    m_card->setStyleSheet(first
                              ? QStringLiteral("#introCard { background: white; } QLabel { color: "
                                               "#4A4A4A; }")
                              : QStringLiteral("#introCard { background: #41C5D2; } QLabel { "
                                               "color: white; }"));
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
}

void TIntroPanel::next()
{
    if (m_page < 4) {
        showPage(m_page + 1);
        return;
    }
    const bool design = m_setUp;
    auto showDesign = onShowDesign;
    hide();
    deleteLater();
    if (design && showDesign)
        showDesign();
}

void TIntroPanel::mousePressEvent(QMouseEvent *e)
{
    // A click on the background closes the introduction.
    if (!m_card->geometry().contains(e->position().toPoint())) {
        hide();
        deleteLater();
        return;
    }
    QFrame::mousePressEvent(e);
}
