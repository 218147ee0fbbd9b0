#pragma once

#include <QElapsedTimer>
#include <QTimer>
#include <QWidget>

class QLabel;
class QProgressBar;
class QPushButton;

namespace kavro::cleanscreen {

// What the screen-cleaning window shows elapsedMs after it opened.
struct TFrame
{
    bool done = false;  // the minute is over
    int progress = 100; // 100 down to 0
    int countdown = 60; // seconds left
    bool white = false; // white background with black texts
};
TFrame frameAt(qint64 elapsedMs);

// The corner circles tapped in the order 1, 2, 3, 4 end the mode early; bt
// is how far the sequence got (0 none). Answers the new bt; 4 ends.
int tap(int bt, int circle);

} // namespace kavro::cleanscreen

// A black window over the whole screen for one minute, so the screen can be
// wiped without pressing anything.
class TCleanScreenForm : public QWidget
{
    Q_OBJECT
public:
    explicit TCleanScreenForm(QWidget *parent = nullptr);
    void start();
    int sequence() const { return m_bt; }
    void tapCircle(int circle);

protected:
    void keyPressEvent(QKeyEvent *e) override;
    void resizeEvent(QResizeEvent *e) override;

private:
    void tick();
    void paintCircles();

    int m_bt = 0;
    QElapsedTimer m_started;
    QTimer m_timer;
    QLabel *m_text;
    QLabel *m_countdown;
    QProgressBar *m_progress;
    QPushButton *m_circles[4];
};
