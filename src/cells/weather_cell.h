#pragma once

#include "base_cell.h"
#include "weather.h"

#include <QImage>
#include <QWidget>

#include <array>
#include <functional>

class QLabel;

// The weather panel: the current conditions (icon, temperature, and in the
// extended look the day's low and high and a wind or rain block) and a row
// of four forecast slots of hours or days. It keeps the records of the
// status values it was given; what it shows comes from kavro::weatherDisplay.
class TWeatherView : public QWidget
{
    Q_OBJECT
public:
    explicit TWeatherView(QWidget *parent);

    // The component's raw extra text: settings back to their defaults, then read.
    void setExtra(const QString &extra);
    // A status value (Base64 of the forecast document).
    void setValue(const QString &status);
    void updateViewData();
    void updateViewColors();
    void Layout();
    // A tap: switches hours and days, wind and rain, as the settings allow.
    void SelectClick();

    quint32 fgColor() const { return m_fgColor; }
    void setFgColor(quint32 argb);
    void setDescription(const QString &text);
    // The look of design one (set by the cell; by default the design's).
    void setDesignOne(bool on);
    // Inside a cell the cell takes the taps and passes them on.
    void setHostedInCell(bool on);

    const kavro::TWeatherSettings &settings() const { return m_settings; }
    const kavro::TWeatherData &data() const { return m_data; }
    const TWeatherRec &currentRec() const { return m_data.currentRec; }
    const QString &lastdata() const { return m_data.lastdata; }
    qint64 lastcurrent() const { return m_data.lastcurrent; }
    const kavro::TWeatherDisplay &shown() const { return m_shown; }
    // The visible labels (tests).
    QLabel *shortTextLabel() const { return m_shortText; }
    QLabel *curTempLabel() const { return m_curTemp; }
    QLabel *minTempLabel() const { return m_minTemp; }
    QLabel *maxTempLabel() const { return m_maxTemp; }
    QLabel *iconImage() const { return m_icon; }
    QLabel *blockImage() const { return m_blockImage; }
    QLabel *beaufortLabel() const { return m_beaufort; }
    QLabel *blockLine1() const { return m_line1; }
    QLabel *blockLine2() const { return m_line2; }
    QLabel *slotTitle(int i) const { return m_slots[size_t(i)].title; }
    QLabel *slotIcon(int i) const { return m_slots[size_t(i)].icon; }
    QLabel *slotValue(int i) const { return m_slots[size_t(i)].value; }

    // Unix seconds (UTC) of the clock the records are judged by.
    static qint64 now();
    // Replaces that clock (tests); an empty function restores it.
    static void setClock(std::function<qint64()> clock);

protected:
    void resizeEvent(QResizeEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    struct TSlotLabels
    {
        QLabel *title = nullptr;
        QLabel *icon = nullptr;
        QLabel *value = nullptr;
    };
    QLabel *newLabel(Qt::Alignment align);
    void setPicture(QLabel *label, const QString &name, int side, quint32 tint,
                    double angle = 0) const;
    quint32 textColor() const;
    quint32 secondaryColor() const;
    QFont fontOfSize(double px, bool bold) const;

    kavro::TWeatherSettings m_settings;
    kavro::TWeatherData m_data;
    kavro::TWeatherDisplay m_shown;
    quint32 m_fgColor = 0xFF000000;
    bool m_designOne = false;
    bool m_pressed = false;

    QLabel *m_shortText = nullptr;
    QLabel *m_icon = nullptr;
    QLabel *m_curTemp = nullptr;
    QLabel *m_minTemp = nullptr;
    QLabel *m_maxTemp = nullptr;
    QLabel *m_blockImage = nullptr;
    QLabel *m_beaufort = nullptr;
    QLabel *m_line1 = nullptr;
    QLabel *m_line2 = nullptr;
    std::array<TSlotLabels, 4> m_slots;
};

// A "weatherinfo" row: the weather view, as high as its look needs.
class TkavroWeatherCell : public TkavroBaseCell
{
    Q_OBJECT
public:
    TkavroWeatherCell(QWidget *AOwner, TkavroPageComponent *pc);

    TWeatherView *view() const { return m_view; }
    // The row's height for the settings: one band per part shown.
    static int rowHeightFor(const kavro::TWeatherSettings &s, bool designOne, double scale);

    void processStatusString(const QString &group, const QString &value,
                             const QString &ttype) override;
    void setValue(const QString &id, const QString &eis, const QString &value, int tag) override;
    void SetfgColor(quint32 c) override;
    void doLayout(QObject *Sender) override;
    void RefreshValues() override;
    void SelectCell(QObject *Sender) override;

    // The row type "weatherinfo" and the weather view of floor-plan icons.
    static void install();

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void placeView();
    void takeValue(const QString &value);
    int margin() const;

    TWeatherView *m_view = nullptr;
};
