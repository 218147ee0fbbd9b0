#pragma once

#include <QWidget>

// A panel painted from a named style of the design ("panelstylebg",
// "panelpopupbgstyled1dm5", ...): its background colour with the style's
// corner radius. A style without a background leaves the panel transparent.
class TkavroStylePanel : public QWidget
{
    Q_OBJECT
public:
    explicit TkavroStylePanel(QWidget *parent = nullptr);
    void setStyleLookup(const QString &styleName);
    const QString &styleLookup() const { return m_style; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString m_style;
};
