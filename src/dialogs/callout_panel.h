#pragma once

#include <QWidget>

class QLabel;

namespace kavro {
// The look of the device dialogs' panels: dark grey with white text.
void applyDialogPanelLook(QWidget *w);
} // namespace kavro

// The slide-out panel of the scene and simulation editors: a rounded panel
// with a small callout on its left edge. Closed it is a narrow strip with a
// "+"; open it holds the list of entries that can be added. A click on the
// panel itself (not on its list) asks to toggle it.
class TkavroCalloutPanel : public QWidget
{
    Q_OBJECT
public:
    static constexpr int kCalloutWidth = 23;
    static constexpr int kCalloutLength = 11;
    static constexpr int kClosedWidth = 33;
    static constexpr int kOpenWidth = 340;

    explicit TkavroCalloutPanel(QWidget *parent);

    // The part that holds the list ("AddItemPanel").
    QWidget *itemPanel() const { return m_items; }
    QLabel *plusLabel() const { return m_plus; }
    bool isOpen() const { return width() >= 50; }
    // Open: openWidth wide at openX, the item panel at (20, 5) with the
    // panel's height - 10 and width - 25, shown. Closed: 33 wide at closedX,
    // the item panel hidden.
    void place(bool open, int openX, int closedX);

signals:
    void clicked();

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    QWidget *m_items = nullptr;
    QLabel *m_plus = nullptr;
};
