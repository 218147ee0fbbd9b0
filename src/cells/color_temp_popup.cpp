/*
 * A shared popup with two sliders for a light. The first slider sets a level shown as a
 * percentage; the second sets a color temperature position, mapped to Kelvin through m_range. It
 * opens either for a dimmer cell, which then gets its slider, refresh and activity events, or by
 * name with a callback that receives (1, level) or (2, Kelvin). showContent styles the panel for
 * the design, hands ScrollBoxFix1 to the cell popup service and schedules delayed repaints.
 * setValue writes device values in with signals blocked and fromS set, so nothing is sent back.
 */
#include "color_temp_popup.h"

#include "base_cell.h"
#include "cell_actions.h"
#include "design.h"
#include "dimmer_cell.h"
#include "page_component.h"
#include "shared_popup.h"
#include "style_panel.h"
#include "track_bar.h"

#include <QLabel>
#include <QTimer>

#include <cmath>

namespace {

// One instance for the whole program; the QPointer turns null once the popup is deleted.
QPointer<TColorTempPopupForm> &sharedPopup()
{
    static QPointer<TColorTempPopupForm> popup;
    return popup;
}

// Once per program run the first showing is redone at once, so that the
// window host lays out a content it has never shown with its final size.
bool g_shownBefore = false;

// A scheme outside 1 to 6 counts as 1, and the number is padded to two digits: prefix
// "trackbarstyleD01C" with scheme 3 gives "trackbarstyleD01C03".
QString schemeStyle(const char *prefix, int scheme)
{
    return QStringLiteral("%1%2")
        .arg(QLatin1String(prefix))
        .arg(scheme >= 1 && scheme <= 6 ? scheme : 1, 2, 10, QLatin1Char('0'));
}

} // namespace

TColorTempPopupForm *TColorTempPopupForm::shared(bool create)
{
    return kavro::sharedCellPopup(sharedPopup(), create);
}

TColorTempPopupForm::TColorTempPopupForm(QWidget *parent) : QWidget(parent)
{
    hide();
    resize(504, 212);
    ScrollBoxFix1 = new QWidget(this);
    ScrollBoxFix1->setObjectName(QStringLiteral("ScrollBoxFix1"));
    ScrollBoxFix1->setFixedSize(520, 230);
    // The popup host reads this property for the size of the content it shows.
    ScrollBoxFix1->setProperty("popupPreferredSize", QSize(520, 230));
    MainPanel = new TkavroStylePanel(ScrollBoxFix1);
    MainPanel->setObjectName(QStringLiteral("MainPanel"));
    MainPanel->setGeometry(21, 18, 477, 193);

    TitleLabel = new QLabel(MainPanel);
    TitleLabel->setObjectName(QStringLiteral("TitleLabel"));
    TitleLabel->setTextFormat(Qt::PlainText);
    TitleLabel->setAlignment(Qt::AlignCenter);
    TitleLabel->setGeometry(0, 15, 477, 30);
    m_percentLabel = new QLabel(MainPanel);
    m_percentLabel->setObjectName(QStringLiteral("percentLabel"));
    m_percentLabel->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    m_percentLabel->setGeometry(210, 39, 250, 42);

    TrackBar1 = new TkavroTrackBar(Qt::Horizontal, MainPanel);
    TrackBar1->setObjectName(QStringLiteral("TrackBar1"));
    // With tracking off, valueChanged comes only on release, so one drag sends one change;
    // sliderMoved keeps the label current meanwhile.
    TrackBar1->setTracking(false);
    TrackBar1->setGeometry(32, 88, 409, 30);
    TrackBar2 = new TkavroTrackBar(Qt::Horizontal, MainPanel);
    TrackBar2->setObjectName(QStringLiteral("TrackBar2"));
    TrackBar2->setTracking(false);
    TrackBar2->setGeometry(32, 136, 409, 30);
    connect(TrackBar1, &QAbstractSlider::valueChanged, this, [this] { onSliderChange(TrackBar1); });
    connect(TrackBar2, &QAbstractSlider::valueChanged, this, [this] { onSliderChange(TrackBar2); });
    // A drag shows its level while it goes on.
    connect(TrackBar1, &QAbstractSlider::sliderMoved, this, [this](int v) {
        m_percentLabel->setText(QStringLiteral("%1 %").arg(v));
        UserActive();
    });
    connect(TrackBar2, &QAbstractSlider::sliderMoved, this, [this] { UserActive(); });
}

void TColorTempPopupForm::setName(const QString &n)
{
    TitleLabel->setText(n);
    // A title set by name has no component behind it, so pc is cleared.
    pc = nullptr;
}

void TColorTempPopupForm::setPC(TkavroPageComponent *component)
{
    pc = component;
    TitleLabel->setText(component ? component->Name() : QString());
}

void TColorTempPopupForm::openFor(TkavroDimmerCell *cell)
{
    if (!cell)
        return;
    // A cell with a component takes its name from it; otherwise the cell's label text is used.
    if (cell->pagecomponent())
        setPC(cell->pagecomponent());
    else
        setName(cell->leftLabel()->text());
    m_parentCell = cell;
    // Opening for a cell drops any callback, so events go only to the cell.
    m_onCTChange = nullptr;
    m_range = cell->kelvinRange();
    showContent(cell->DesignOne());
}

void TColorTempPopupForm::openByName(const QString &title, kavro::TKelvinRange range,
                                     CTChange callback, bool designOne)
{
    setName(title);
    m_parentCell = nullptr;
    m_onCTChange = std::move(callback);
    // The range is rebuilt through kelvinRange from the caller's limits.
    m_range = kavro::kelvinRange(range.minK, range.maxK);
    showContent(designOne);
}

void TColorTempPopupForm::showContent(bool designOne)
{
    m_designOne = designOne;
    FormShow();
    const TkavroCellPopupService &service = kavro::cellPopupService();
    // Without a show handler the popup is styled but not shown, and m_shown keeps its old value.
    if (!service.show)
        return;
    service.show(ScrollBoxFix1);
    // The close handler is optional; show runs a second time either way.
    if (!g_shownBefore) {
        g_shownBefore = true;
        if (service.close)
            service.close(ScrollBoxFix1);
        service.show(ScrollBoxFix1);
    }
    m_shown = true;
    // InitDelayed repaints and updates geometry at 250, 450 and 650 ms after showing.
    QTimer::singleShot(250, this, [this] { InitDelayed(); });
}

void TColorTempPopupForm::closePopup()
{
    // Only a popup this form has shown is closed, and only if the service has a close handler.
    if (m_shown && kavro::cellPopupService().close)
        kavro::cellPopupService().close(ScrollBoxFix1);
    m_shown = false;
}

void TColorTempPopupForm::forgetCell(const TkavroDimmerCell *cell)
{
    // Only the cell the popup is open for closes it; other cells leave it open.
    if (!cell || m_parentCell != cell)
        return;
    m_parentCell = nullptr;
    closePopup();
}

void TColorTempPopupForm::FormShow()
{
    const kavro::TkavroDesign &design = kavro::TkavroDesign::instance();
    auto *panel = static_cast<TkavroStylePanel *>(MainPanel);
    QColor text;
    QFont titleFont, valueFont;
    if (m_designOne) {
        const int scheme = design.colorScheme();
        QString style = QStringLiteral("panelpopupbgstyled1");
        // Scheme 4 adds "dm", schemes 5 and 6 add "dm5" or "dm6", and any other scheme keeps the
        // base style.
        if (scheme == 4)
            style += QStringLiteral("dm");
        else if (scheme == 5 || scheme == 6)
            style += QStringLiteral("dm%1").arg(scheme);
        panel->setStyleLookup(style);
        TrackBar1->setStyleLookup(schemeStyle("trackbarstyleD01C", scheme));
        TrackBar2->setStyleLookup(QStringLiteral("trackbarstyleD01CT"));
        text = QColor::fromRgba(design.color(kavro::PaletteRole::HeaderText));
        // A missing or fully transparent header color falls back to the style's foreground color.
        if (!text.isValid() || text.alpha() == 0)
            text = QColor::fromRgba(kavro::styleColors(style).foreground);
    } else {
        panel->setStyleLookup(QStringLiteral("panelstylebg"));
        TrackBar1->setStyleLookup(QStringLiteral("trackbarstyle"));
        TrackBar2->setStyleLookup(QStringLiteral("trackbarstyleCT"));
        text = Qt::white;
    }
    titleFont = kavro::makeFont(design.font(kavro::FontRole::Title));
    valueFont = kavro::makeFont(design.font(kavro::FontRole::Value));
    TitleLabel->setFont(titleFont);
    m_percentLabel->setFont(valueFont);
    kavro::setTextColor(TitleLabel, text.rgba());
    kavro::setTextColor(m_percentLabel, text.rgba());
}

void TColorTempPopupForm::InitDelayed()
{
    ScrollBoxFix1->update();
    QTimer::singleShot(200, this, [this] { ScrollBoxFix1->updateGeometry(); });
    QTimer::singleShot(400, this, [this] { ScrollBoxFix1->update(); });
}

void TColorTempPopupForm::setValue(int x, int v)
{
    fromS = true;
    const QSignalBlocker b1(TrackBar1);
    const QSignalBlocker b2(TrackBar2);
    // x 1 sets the level and its label, 2 a raw slider position, 3 a Kelvin value turned into a
    // position; any other x changes nothing.
    if (x == 1) {
        TrackBar1->setValue(v);
        m_percentLabel->setText(QStringLiteral("%1 %").arg(v));
    } else if (x == 2) {
        TrackBar2->setValue(v);
    } else if (x == 3) {
        TrackBar2->setValue(kavro::kelvinToPosition(v, m_range));
    }
    fromS = false;
}

void TColorTempPopupForm::onSliderChange(QObject *Sender)
{
    UserActive();
    if (Sender == TrackBar1)
        m_percentLabel->setText(QStringLiteral("%1 %").arg(TrackBar1->value()));
    // While fromS is set, nothing is forwarded to the cell or the callback.
    if (fromS)
        return;
    if (m_parentCell)
        m_parentCell->onSliderChange(Sender);
    // The callback gets Kelvin for the second slider, not its position.
    if (m_onCTChange) {
        if (Sender == TrackBar1)
            m_onCTChange(1, TrackBar1->value());
        else if (Sender == TrackBar2)
            m_onCTChange(2, kavro::positionToKelvin(TrackBar2->value(), m_range));
    }
}

void TColorTempPopupForm::RefreshValues()
{
    if (m_parentCell)
        m_parentCell->RefreshValues();
}

void TColorTempPopupForm::UserActive()
{
    if (m_parentCell)
        m_parentCell->userActive();
}
