#pragma once

#include <QImage>
#include <QString>
#include <QTimer>
#include <QWidget>

class QLabel;
class QPushButton;

// The alert banner over the whole layout: a dimmed backdrop that keeps the
// pages below from being operated, and a white box with the message, an
// optional picture (a turning wait indicator until it arrives) and "OK".
// A new message replaces the text of a banner that is still open.
class TkavroAlertFrame : public QWidget
{
    Q_OBJECT
public:
    explicit TkavroAlertFrame(QWidget *parent);

    // The message without a picture area.
    void ShowMessage(const QString &Messi);
    // The message with a picture area, waiting for setImage.
    void ShowMessageWI(const QString &Messi);
    // The picture, fitted into its area with its proportions kept.
    void setImage(const QImage &b);
    void OKClick();
    // Lays out the box for the banner's size and the current message.
    void doResize();

    bool hasimage() const { return m_hasimage; }
    const QString &Mess() const { return m_mess; }
    // The waiting indicator turns until a picture arrives.
    bool waiting() const { return m_ani.isActive(); }
    const QImage &image() const { return m_image; }
    QWidget *box() const { return m_box; }
    QLabel *messLabel() const { return m_messLabel; }
    QPushButton *okButton() const { return m_ok; }
    QRect imageRect() const;

protected:
    void paintEvent(QPaintEvent *e) override;
    void resizeEvent(QResizeEvent *e) override;
    void mousePressEvent(QMouseEvent *e) override;
    void keyPressEvent(QKeyEvent *e) override;

private:
    void show(const QString &Messi, bool withImage);
    void aniTick();

    QWidget *m_box = nullptr;
    QLabel *m_messLabel = nullptr;
    QLabel *m_imageLabel = nullptr;
    QPushButton *m_ok = nullptr;
    QTimer m_ani;
    int m_aniFrame = 0;
    QImage m_image;
    bool m_hasimage = false;
    QString m_mess;
};
