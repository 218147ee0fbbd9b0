#pragma once

#include <QFrame>

#include <functional>

class QLabel;
class QPushButton;

// The first-run introduction: four pages laid over the window's client
// area, a button that advances and, on the last page, closes it.
class TIntroPanel : public QFrame
{
    Q_OBJECT
public:
    // setUp: the program has an account with a user name.
    TIntroPanel(bool setUp, QWidget *parent);

    int pageNr() const { return m_page; }
    void next();
    // Run when the last page is closed and the program has been set up.
    std::function<void()> onShowDesign;

protected:
    void mousePressEvent(QMouseEvent *e) override;

private:
    void showPage(int page);

    bool m_setUp;
    int m_page = 1;
    QFrame *m_card;
    QLabel *m_title;
    QLabel *m_text;
    QLabel *m_dots;
    QPushButton *m_button;
};
