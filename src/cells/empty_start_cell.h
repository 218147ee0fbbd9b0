#pragma once

#include "base_cell.h"

#include <QImage>
#include <QPointer>
#include <QString>

#include <functional>

class QLabel;

// A caption on a rounded plate that reports taps.
class TTextButton : public QWidget
{
    Q_OBJECT
public:
    explicit TTextButton(QWidget *parent = nullptr);

    void setText(const QString &text);
    QString text() const;
    QLabel *label() const { return m_label; }

    // The plate: fill, outline and corner radius.
    void setPlate(quint32 fill, quint32 stroke, double strokeThickness, double cornerRadius);
    quint32 fillColor() const { return m_fill; }
    quint32 strokeColor() const { return m_stroke; }
    double strokeThickness() const { return m_strokeThickness; }
    double cornerRadius() const { return m_radius; }
    // The caption: size in pixels and colour.
    void setCaptionStyle(int pixelSize, quint32 color);
    quint32 textColor() const { return m_textColor; }

    std::function<void()> onClick;

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    QLabel *m_label = nullptr;
    quint32 m_fill = 0x669EBEDD;
    quint32 m_stroke = 0xFFD3D3D3;
    double m_strokeThickness = 1;
    double m_radius = 7;
    quint32 m_textColor = 0xFF000000;
    bool m_pressed = false;
};

// A named built-in picture, drawn whole and centred in the box at the box's
// size, in its own proportions. Reports taps.
class TkavroPictureBox : public QWidget
{
    Q_OBJECT
public:
    explicit TkavroPictureBox(QWidget *parent = nullptr);

    void setPicture(const QString &name);
    const QString &pictureName() const { return m_name; }
    // The bitmap shown, drawn for the box's present size.
    const QImage &bitmap() const { return m_bitmap; }

    std::function<void()> onTap;

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    void reload();

    QString m_name;
    QImage m_bitmap;
    bool m_pressed = false;
};

// The welcome screen shown while no profile is loaded: a background of the
// season, the logo and the slogan, a button to the settings and three
// buttons that start the demos.
class TkavroEmptyStartCell : public TkavroBaseCell
{
    Q_OBJECT
public:
    struct TSeason
    {
        QString image;     // the background picture
        quint32 color = 0; // outlines and captions of the buttons
    };
    // The season of a month (1-12).
    static TSeason seasonForMonth(int month);
    // Where the current month comes from (tests); empty = the system clock.
    static void setMonthSource(std::function<int()> source);

    // heightOwner: the control whose height the screen takes (the visible
    // part of the page); none gives the fixed height.
    TkavroEmptyStartCell(QWidget *AOwner, TkavroPageComponent *pc, QWidget *heightOwner = nullptr);
    ~TkavroEmptyStartCell() override;

    void doLayout(QObject *Sender) override;

    void onClickSetup();
    void onDemo1();
    void onDemo2();
    void onDemo3();

    // The row height a layout gives now.
    int screenHeight() const;
    const TSeason &season() const { return m_season; }

    TTextButton *configButton() const { return m_configButton; }
    TTextButton *demo1() const { return m_demo1; }
    TTextButton *demo2() const { return m_demo2; }
    TTextButton *demo3() const { return m_demo3; }
    TkavroPictureBox *Logo() const { return m_Logo; }
    TkavroPictureBox *logost() const { return m_logost; }
    TkavroPictureBox *BGimage() const { return m_BGimage; }

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void placeParts();
    TTextButton *makeButton(const QString &caption, int width, int height);

    TTextButton *m_configButton = nullptr;
    TTextButton *m_demo1 = nullptr;
    TTextButton *m_demo2 = nullptr;
    TTextButton *m_demo3 = nullptr;
    TkavroPictureBox *m_Logo = nullptr;
    TkavroPictureBox *m_logost = nullptr;
    TkavroPictureBox *m_BGimage = nullptr;
    QPointer<QWidget> m_heightOwner;
    TSeason m_season;
};
