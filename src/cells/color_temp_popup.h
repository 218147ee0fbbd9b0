#pragma once

#include "text_util.h"

#include <QPointer>
#include <QWidget>

#include <functional>

class QLabel;
class TkavroDimmerCell;
class TkavroPageComponent;
class TkavroTrackBar;

// The popup with a brightness slider and a colour-temperature slider. One
// instance serves every opener: a dimmer of tunable white, or a schedule's
// light action through its own callback. Every opening sets the owner, the
// callback and the Kelvin range anew, so an opener never hears another's
// changes.
class TColorTempPopupForm : public QWidget
{
    Q_OBJECT
public:
    // kind 1: brightness 0-100; kind 2: colour temperature in Kelvin.
    using CTChange = std::function<void(int kind, int value)>;

    // The shared popup; made on first use when create is set, else null
    // until then.
    static TColorTempPopupForm *shared(bool create = true);

    // Opens the popup for a dimmer: title, owner and range from the cell;
    // no callback.
    void openFor(TkavroDimmerCell *cell);
    // Opens it for another opener: title, range and callback of its own,
    // no owning cell.
    void openByName(const QString &title, kavro::TKelvinRange range, CTChange callback,
                    bool designOne);
    // Takes the popup off screen.
    void closePopup();
    // Called by a dimmer that goes away.
    void forgetCell(const TkavroDimmerCell *cell);

    void setName(const QString &n);
    void setPC(TkavroPageComponent *pc);
    // x = 1: brightness (percent); x = 2: colour-temperature position;
    // x = 3: colour temperature in Kelvin. Nothing is reported.
    void setValue(int x, int v);
    void onSliderChange(QObject *Sender);
    void FormShow();
    void InitDelayed();
    void RefreshValues();
    void UserActive();

    TkavroDimmerCell *parentCell() const { return m_parentCell; }
    const CTChange &onCTChange() const { return m_onCTChange; }
    kavro::TKelvinRange range() const { return m_range; }
    QWidget *content() const { return ScrollBoxFix1; }
    TkavroTrackBar *brightnessSlider() const { return TrackBar1; }
    TkavroTrackBar *temperatureSlider() const { return TrackBar2; }
    QLabel *titleLabel() const { return TitleLabel; }
    QLabel *percentLabel() const { return m_percentLabel; }
    bool isShown() const { return m_shown; }

    // Made through shared().
    explicit TColorTempPopupForm(QWidget *parent);

private:
    void showContent(bool designOne);

    TkavroPageComponent *pc = nullptr;
    bool fromS = false;
    QPointer<TkavroDimmerCell> m_parentCell;
    CTChange m_onCTChange;
    kavro::TKelvinRange m_range;
    bool m_designOne = false;
    bool m_shown = false;
    QWidget *ScrollBoxFix1 = nullptr;
    QWidget *MainPanel = nullptr;
    QLabel *TitleLabel = nullptr;
    QLabel *m_percentLabel = nullptr;
    TkavroTrackBar *TrackBar1 = nullptr;
    TkavroTrackBar *TrackBar2 = nullptr;
};
