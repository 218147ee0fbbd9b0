/*
 * Runs the one-minute screen-cleaning window. frameAt turns elapsed time into what to show, and
 * tap advances the corner-circle sequence; neither touches widgets. The form resets the sequence
 * and the clock in start, redraws every 250 ms through tick, and hides when frameAt reports done,
 * when the sequence reaches 4 or when Escape is pressed.
 */
#include "clean_screen.h"

#include "languages.h"

#include <QKeyEvent>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>

#include <cmath>

namespace kavro::cleanscreen {

TFrame frameAt(qint64 elapsedMs)
{
    TFrame f;
    f.done = elapsedMs > 60000;
    // 600 ms per percent: at 30000 ms progress is 100 − 50 = 50, and at exactly 60000 ms it is 0
    // while done is still false.
    f.progress = int(100 - elapsedMs / 600);
    // Rounded seconds left: at 59400 ms, 60 − 59.4 = 0.6 rounds to 1.
    f.countdown = int(std::lround(60.0 - double(elapsedMs) / 1000.0));
    // Alternates every 10 s: 0 to 9999 ms black, 10000 to 19999 ms white, and so on.
    f.white = (elapsedMs / 10000) % 2 == 1;
    return f;
}

// Circle 1 counts only from bt 0; any other circle advances only if it is the next one, and a
// wrong tap resets to 0. Example: bt 2 with circle 3 gives 3, and bt 2 with circle 2 gives 0.
int tap(int bt, int circle)
{
    if (circle == 1)
        return bt == 0 ? 1 : 0;
    return bt == circle - 1 ? circle : 0;
}

} // namespace kavro::cleanscreen

TCleanScreenForm::TCleanScreenForm(QWidget *parent) : QWidget(parent)
{
    setWindowFlags(Qt::Window | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);
    setAutoFillBackground(true);
    m_text = new QLabel(this);
    m_text->setAlignment(Qt::AlignCenter);
    m_countdown = new QLabel(this);
    m_countdown->setAlignment(Qt::AlignCenter);
    m_progress = new QProgressBar(this);
    m_progress->setTextVisible(false);
    // Circles 1 top left, 3 top right, 4 bottom left, 2 bottom right.
    for (int i = 0; i < 4; ++i) {
        m_circles[i] = new QPushButton(QString::number(i + 1), this);
        m_circles[i]->setFixedSize(60, 60);
        connect(m_circles[i], &QPushButton::clicked, this, [this, i] { tapCircle(i + 1); });
    }
    m_timer.setInterval(250);
    connect(&m_timer, &QTimer::timeout, this, [this] { tick(); });
}

void TCleanScreenForm::start()
{
    m_bt = 0;
    m_text->setText(kavro::translate(QStringLiteral("ScreenCleanText")));
    // Restarting the clock makes frameAt count from this call.
    m_started.start();
    paintCircles();
    // Draws the first frame at once instead of 250 ms later.
    tick();
    m_timer.start();
}

void TCleanScreenForm::tapCircle(int circle)
{
    m_bt = kavro::cleanscreen::tap(m_bt, circle);
    paintCircles();
    // Reaching 4 completes the sequence and ends the mode early.
    if (m_bt == 4) {
        m_timer.stop();
        hide();
    }
}

void TCleanScreenForm::tick()
{
    const kavro::cleanscreen::TFrame f = kavro::cleanscreen::frameAt(m_started.elapsed());
    if (f.done) {
        m_timer.stop();
        hide();
        return;
    }
    m_progress->setValue(f.progress);
    m_countdown->setText(QString::number(f.countdown));
    QPalette pal = palette();
    pal.setColor(QPalette::Window, f.white ? Qt::white : Qt::black);
    pal.setColor(QPalette::WindowText, f.white ? Qt::black : Qt::white);
    setPalette(pal);
}

void TCleanScreenForm::paintCircles()
{
    for (int i = 0; i < 4; ++i)
        m_circles[i]->setStyleSheet(
            QStringLiteral("border-radius: 30px; color: white; background: %1;")
                .arg(i < m_bt ? QStringLiteral("#147EFB") : QStringLiteral("#A0A0A0")));
}

void TCleanScreenForm::keyPressEvent(QKeyEvent *e)
{
    if (e->key() == Qt::Key_Escape) {
        m_timer.stop();
        hide();
        return;
    }
    QWidget::keyPressEvent(e);
}

void TCleanScreenForm::resizeEvent(QResizeEvent *e)
{
    QWidget::resizeEvent(e);
    // m is the corner margin and s the circle side, matching the fixed 60 × 60 buttons.
    const int w = width(), h = height(), m = 20, s = 60;
    m_text->setGeometry(0, h / 2 - 80, w, 40);
    m_countdown->setGeometry(0, h / 2 + 30, w, 40);
    m_progress->setGeometry(w / 4, h / 2 - 10, w / 2, 20);
    m_circles[0]->move(m, m);
    m_circles[2]->move(w - s - m, m);
    m_circles[3]->move(m, h - s - m);
    m_circles[1]->move(w - s - m, h - s - m);
}
