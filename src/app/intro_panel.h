#pragma once

#include <QWidget>

#include <functional>

class QLabel;
class TTextButton;

// The first-run introduction: a card of four pages, each with a picture, a
// title, a text, four dots and a button that advances and, on the last page,
// ends it. The window shows it as a popup window.
class TIntroPanel : public QWidget
{
    Q_OBJECT
public:
    static constexpr int kWidth = 300;
    static constexpr int kHeight = 500;

    // setUp: the program has an account with a user name.
    TIntroPanel(bool setUp, QWidget *parent);

    int pageNr() const { return m_page; }
    void next();
    // Run when the last page is closed and the program has been set up.
    std::function<void()> onShowDesign;
    // Run when the last page's button is pressed (before onShowDesign).
    std::function<void()> onFinished;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void showPage(int page);

    bool m_setUp;
    int m_page = 1;
    QLabel *m_picture;
    QLabel *m_title;
    QLabel *m_text;
    QLabel *m_dots;
    TTextButton *m_button;
};
