#pragma once

#include <QImage>
#include <QWidget>

#include <functional>

class QLabel;
class QPushButton;
class TkavroPageComponent;
class TkavroPageController;

// The bar at the top of a page: title, optional back button and, on the
// header that holds it, the connection status icon.
class TkavroPageHeader : public QWidget
{
    Q_OBJECT
public:
    static constexpr quint32 kDefaultBg = 0xFF2B65AD;
    static constexpr quint32 kDefaultFg = 0xFFEEEEDD;
    static constexpr quint32 kDesignBottomLine = 0x30808080;

    TkavroPageHeader(TkavroPageController *AOwner, TkavroPageComponent *pc);
    ~TkavroPageHeader() override;

    quint32 fgColor() const { return FfgColor; }
    quint32 fgColor2() const { return FfgColor2; }
    quint32 bgColor() const { return FbgColor; }
    void setFgColor(quint32 c);
    void setBgColor(quint32 c);

    virtual void doLayout(QObject *Sender);
    void rescale(double gsf);
    void setBackButton(const QString &name);
    void removeBackButton();
    void back(QObject *Sender);

    QString title() const;
    // The back button, or nullptr when none is shown.
    QPushButton *backButton() const { return backButtonC; }
    // The header draws design one (solid bar, bottom line, scheme colours).
    bool designOne() const { return m_design; }
    QLabel *titleLabel() const { return nameLabel; }

    // The header that shows the connection status icon, and the icon the
    // window gives for the current connection state.
    static TkavroPageHeader *statusIconHeader();
    static void setStatusIconHeader(TkavroPageHeader *h);
    static void setStatusIcon(const QImage &icon);

    // The window's handlers of taps on the status icon and the title.
    static void setClickHandlers(std::function<void()> statusIconClick,
                                 std::function<void()> headerClick);

protected:
    void paintEvent(QPaintEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void applyStatusIcon();

    quint32 FfgColor = kDefaultFg;
    quint32 FfgColor2 = kDefaultFg;
    quint32 FbgColor = kDefaultBg;
    TkavroPageController *xOwner = nullptr;
    TkavroPageComponent *m_pagecomponent = nullptr;
    QString m_backbuttontext;
    QLabel *nameLabel = nullptr;
    QLabel *statusIcon = nullptr;
    QPushButton *backButtonC = nullptr;
    double m_gsf = 1.0;
    bool m_design = false;
    void applyTitleFont();
};
