/*
 * Draws a floor-plan page: a plan picture scaled into the page, with icons, value texts and
 * embedded views placed on it by per-mille coordinates, and a popup container along the bottom
 * edge that holds the list cell of the tapped icon. The kavro::photo functions do the arithmetic:
 * the plan area, each icon rectangle, decode sizes and value texts. Each TkavroPhotoIcon reads its
 * settings once in its constructor, lists the status ids it needs, takes the matching status lines
 * and paints itself. TkavroPhotoPage builds the icons from the row cells of its sections,
 * registers their ids with a router and sends every status line to every icon. It lays everything
 * out again on show and resize, opens a popup on a tap, and closes it on a background tap, after
 * an idle time or on a rebuild.
 */
#include "photo_page.h"

#include "action_cells.h"
#include "base_cell.h"
#include "cell_actions.h"
#include "design.h"
#include "energy_cells.h"
#include "frame_sizing.h"
#include "icon_table.h"
#include "keyboard_access.h"
#include "list_page.h"
#include "local_images.h"
#include "log.h"
#include "page_component.h"
#include "plate_button.h"
#include "sonos_cell.h"
#include "text_util.h"
#include "value_cells.h"
#include "weather_cell.h"

#include <QBuffer>
#include <QDateTime>
#include <QFile>
#include <QImageReader>
#include <QLabel>
#include <QLocale>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QTimer>

#include <algorithm>
#include <cmath>

namespace {

bool designOne()
{
    return kavro::TkavroDesign::instance().designType() == kavro::kDesignOne;
}

// NaN and infinities become 0, so the clamps and the geometry in iconRect never receive a
// non-finite number.
double finiteOr0(double v)
{
    return std::isfinite(v) ? v : 0;
}

// A page or icon setting: the raw extra first, then the extra.
QString setting(const TkavroPageComponent *c, const char *key, bool *found = nullptr)
{
    // The raw extra is read first, then the extra. found is true when "key=" appears in either
    // text, so a key with an empty value still counts as set. A null component gives an empty
    // value and false.
    const QString v = c ? c->getExtraValue(QLatin1String(key), true) : QString();
    if (found)
        *found = c && (c->extraraw().contains(QLatin1String(key) + QLatin1Char('=')) ||
                       c->extra().contains(QLatin1String(key) + QLatin1Char('=')));
    return v;
}

bool isTextType(const QString &t)
{
    // These types show a text label instead of a picture; readSettings sets istext for them and
    // forces their background type to 0.
    static const QStringList kTypes{
        QStringLiteral("tempc"),       QStringLiteral("wind"),        QStringLiteral("inten"),
        QStringLiteral("press"),       QStringLiteral("humid"),       QStringLiteral("freevalue"),
        QStringLiteral("freecontrol"), QStringLiteral("tempcontrol"), QStringLiteral("text"),
        QStringLiteral("time"),        QStringLiteral("flextext")};
    return kTypes.contains(t);
}

bool isFloatType(const QString &t)
{
    // These types have their current float value shown at construction, and their generic status
    // lines are passed to setFValue.
    static const QStringList kTypes{QStringLiteral("tempc"), QStringLiteral("humid"),
                                    QStringLiteral("inten"), QStringLiteral("press"),
                                    QStringLiteral("wind"),  QStringLiteral("freevalue")};
    return kTypes.contains(t);
}

// Popups of these types show in the container; the others only run their tap.
bool showsPopup(const QString &t)
{
    // popupHeight returns 0 for any type not in this list, and layoutContainer then keeps the
    // container hidden.
    static const QStringList kTypes{
        QStringLiteral("switch"),      QStringLiteral("scene"),       QStringLiteral("sendvalue"),
        QStringLiteral("sendcommand"), QStringLiteral("semelement"),  QStringLiteral("dimmer"),
        QStringLiteral("freecontrol"), QStringLiteral("tempcontrol"), QStringLiteral("iconrow"),
        QStringLiteral("rgb"),         QStringLiteral("rtc"),         QStringLiteral("sonos"),
        QStringLiteral("ocppcharger")};
    return kTypes.contains(t);
}

TkavroPhotoIcon::ViewFactory &viewFactory(TkavroPhotoIcon::ViewKind kind)
{
    // There is one factory slot per ViewKind. The array is static, so a factory installed once
    // applies to every icon made after it. Indexing by int(kind) assumes that each ViewKind
    // converts to 0..6.
    static TkavroPhotoIcon::ViewFactory factories[7];
    return factories[int(kind)];
}

// Stands for an embedded view until its media view is installed.
class TPlaceholderView : public QWidget
{
public:
    TPlaceholderView(QWidget *parent, bool panel) : QWidget(parent), m_panel(panel)
    {
        // Taps go through the placeholder to the TkavroPhotoIcon underneath, which handles press,
        // release and long press.
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(QColor(0x80, 0x80, 0x80, 0xA0), 1));
        // A view that uses the background (panel) gets a much more opaque fill than a bare one.
        p.setBrush(QColor(0xF0, 0xF0, 0xF0, m_panel ? 0xC0 : 0x60));
        p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 6, 6);
    }

private:
    bool m_panel;
};

// Holds the popup cell; taps on it are no background taps.
class TPopupContainer : public QWidget
{
public:
    explicit TPopupContainer(TkavroPhotoPage *page) : QWidget(page), m_page(page) {}
    // Opaque black by default; onIconClick sets it again on every open, and uses the page
    // background only for rtc outside design one.
    quint32 fill = 0xFF000000;

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter(this).fillRect(rect(), QColor::fromRgba(fill));
    }
    // Accepting the press stops it from reaching the page's mousePressEvent, which would call
    // bgClick and close the popup. userActive restarts the idle time that Tick checks.
    void mousePressEvent(QMouseEvent *event) override
    {
        m_page->userActive();
        event->accept();
    }

private:
    TkavroPhotoPage *m_page;
};

} // namespace

// ---------------------------------------------------------------------------
// Placement rules

double kavro::photo::planMargin(int border)
{
    // Border type 1 gives no margin, 2 gives 40 px, and any other value gives 10 px on the top and
    // sides.
    switch (border) {
    case 1:
        return 0;
    case 2:
        return 40;
    default:
        return 10;
    }
}

double kavro::photo::planBottomSpace(int border, double gsf)
{
    switch (border) {
    case 1:
        return 0;
    case 2:
        return 40;
    default:
        // Outside border types 1 and 2, room is kept for the popup row. It equals the 75 * gsf
        // height popupHeight uses outside design one, plus 10; with gsf 1 that is 85 px.
        return 75 * gsf + 10;
    }
}

// The plan is fitted by the smaller of the two scales and centred in the space left by the
// margins. Example: a 1000x800 page, a 2000x1000 plan, border 0 and gsf 1 give m 10 and bottom 85.
// sx = 980/2000 = 0.49 and sy = 705/1000 = 0.705, so the scale is 0.49, W 980, H 490, x0 10 and y0
// (800-85+10-490)/2 = 117.5.
kavro::photo::TPlanArea kavro::photo::planArea(int border, QSizeF page, QSizeF plan, double gsf)
{
    TPlanArea a;
    // Without a plan size the whole page is the area and hasPlan is not set here, so doLayoutE
    // decodes no plan.
    if (plan.isEmpty()) {
        a.W = page.width();
        a.H = page.height();
        return a;
    }
    const double m = planMargin(border);
    const double bottom = planBottomSpace(border, gsf);
    const double sx = (page.width() - 2 * m) / plan.width();
    const double sy = (page.height() - m - bottom) / plan.height();
    // A page smaller than its margins gives a negative scale, which is clamped to 0 so W and H
    // never go negative.
    a.scale = std::max(0.0, std::min(sx, sy));
    a.W = a.scale * plan.width();
    a.H = a.scale * plan.height();
    a.x0 = (page.width() - a.W) / 2;
    a.y0 = (page.height() - bottom + m - a.H) / 2;
    a.hasPlan = true;
    return a;
}

double kavro::photo::iconTextSize(const TPlanArea &area, double fontsize)
{
    // Text size grows with the plan width: W 980 and fontsize 100 give 24.5 px.
    return area.W * fontsize / 4000;
}

// Positions and sizes are per-mille of the plan area. Example: a default picture icon with poss
// 100 on W 980 is a square of 980*100/1500 ≈ 65.3 px.
QRectF kavro::photo::iconRect(const TIconPlacement &p, const TPlanArea &area, QSizeF page)
{
    const double W = area.W, H = area.H;
    double w = 0, h = 0;
    if (p.istext) {
        // A text's width is sizex per-mille of W when set. Otherwise a clock gets one text size
        // per character it shows, and any other text gets thirty. Its height equals the side of a
        // default square icon.
        if (p.sizex > 0)
            w = W * p.sizex / 1000;
        else if (p.isclock)
            w = iconTextSize(area, p.fontsize) * p.textLength;
        else
            w = iconTextSize(area, p.fontsize) * 30;
        h = W * p.poss / 1500;
    } else if (p.sizeset) {
        // The pixelSize kinds (compact player, weather, energy overview) take sizex and sizey as
        // pixels rather than per-mille.
        if (p.pixelSize) {
            w = p.sizex;
            h = p.sizey;
        } else {
            w = W * p.sizex / 1000;
            h = H * p.sizey / 1000;
        }
    } else {
        w = h = W * p.poss / 1500;
    }
    // Nothing is larger than the page, and everything stays in view.
    w = std::clamp(finiteOr0(w), 0.0, std::max(0.0, page.width()));
    h = std::clamp(finiteOr0(h), 0.0, std::max(0.0, page.height()));
    double x = area.x0 + W * finiteOr0(p.posx) / 1000;
    // With right alignment, posx marks the right edge, so the rectangle starts one width to the
    // left.
    if (p.alignright)
        x -= w;
    double y = area.y0 + H * finiteOr0(p.posy) / 1000;
    // The rectangle is pushed back inside the page: x 990 with w 65 on a 1000 px page becomes 935.
    x = std::clamp(finiteOr0(x), 0.0, std::max(0.0, page.width() - w));
    y = std::clamp(finiteOr0(y), 0.0, std::max(0.0, page.height() - h));
    return QRectF(x, y, w, h);
}

// Keeps the aspect ratio, never scales up (s is at most 1) and never goes below 1 px. Example:
// natural 4000x3000 and needed 980x490 give s = min(1, 0.245, 0.163) ≈ 0.163, so the result is
// 653x490.
QSize kavro::photo::decodeSize(QSize natural, QSizeF needed)
{
    if (natural.isEmpty())
        return {};
    if (needed.isEmpty())
        return {};
    const double s = std::min({1.0, needed.width() / natural.width(),
                               needed.height() / natural.height()});
    return QSize(std::max(1, int(std::lround(natural.width() * s))),
                 std::max(1, int(std::lround(natural.height() * s))));
}

QImage kavro::photo::loadScaledPicture(const QString &path, QSizeF needed, QSize *natural)
{
    // natural is cleared first. It is set once the header size is read, even if decoding fails
    // after that.
    if (natural)
        *natural = QSize();
    if (path.isEmpty() || !QFile::exists(path))
        return {};
    QImageReader reader(path);
    reader.setDecideFormatFromContent(true);
    reader.setAutoTransform(true);
    // Only the header is read here, to get the size before any decoding.
    const QSize own = reader.size();
    if (own.isEmpty())
        return {};
    if (natural)
        *natural = own;
    const QSize target = decodeSize(own, needed);
    if (target.isEmpty())
        return {};
    // Formats that decode scaled (JPEG) never hold the whole picture; the
    // others are scaled by the reader, and only the scaled one is kept.
    if (target != own)
        reader.setScaledSize(target);
    QImage img = reader.read();
    if (img.isNull())
        return {};
    // A reader that does not honour setScaledSize returns the full size, so the image is scaled
    // afterwards to make sure callers get exactly the target.
    if (img.size() != target)
        img = img.scaled(target, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    return img;
}

// Maps the thermostat states to resource picture names. iconState 0 gives rtc007 for a negative
// heatCoolState, rtc002 for 0 and rtc009 otherwise. iconState 5 gives rtc012 only when ecoType is
// 2. Any state not listed, 1 included, gives rtc006.
QString kavro::photo::rtcPictureName(int iconState, int heatCoolState, int ecoType)
{
    switch (iconState) {
    case 0:
        if (heatCoolState < 0)
            return QStringLiteral("rtc007");
        return heatCoolState == 0 ? QStringLiteral("rtc002") : QStringLiteral("rtc009");
    case 2:
        return QStringLiteral("rtc018");
    case 3:
        return QStringLiteral("rtc014");
    case 4:
        return QStringLiteral("IM475");
    case 5:
        return ecoType == 2 ? QStringLiteral("rtc012") : QStringLiteral("rtc011");
    case 6:
        return QStringLiteral("rtc013");
    case 7:
        return QStringLiteral("rtc003");
    case 8:
        return QStringLiteral("rtc005");
    case 9:
        return QStringLiteral("rtc019");
    default:
        return QStringLiteral("rtc006");
    }
}

std::optional<QString> kavro::photo::valueText(const QString &type, const QString &value,
                                               int decimals, const QString &preunits,
                                               const QString &units, double factor, double shift)
{
    const std::optional<double> v = TkavroFreeValueCell::readNumber(value);
    // A value that is not a number gives nullopt; setFValue then leaves the old text in place.
    if (!v)
        return std::nullopt;
    const QString t = type;
    // The sensor types use fixed units and decimals and ignore factor, shift and preunits; only
    // temperatures use the configured decimals.
    if (t == QLatin1String("tempc") || t == QLatin1String("tempcontrol"))
        return TkavroFreeValueCell::valueText(*v, decimals, {}, QStringLiteral(" \u00B0C"));
    if (t == QLatin1String("humid"))
        return TkavroFreeValueCell::valueText(*v, 1, {}, QStringLiteral(" %"));
    if (t == QLatin1String("press"))
        return TkavroFreeValueCell::valueText(*v, 0, {}, QStringLiteral(" Pa"));
    if (t == QLatin1String("inten"))
        return TkavroFreeValueCell::valueText(*v, 0, {}, QStringLiteral(" lux"));
    if (t == QLatin1String("wind"))
        return TkavroFreeValueCell::valueText(*v, 1, {}, QStringLiteral(" m/s"));
    // The other types are scaled first and then shifted: value 10 with factor 2 and shift 1 shows
    // 21.
    return TkavroFreeValueCell::valueText(*v * factor + shift, decimals, preunits, units);
}

// Reads "nr-id-inv": "12-3-1" gives nr 12, id 3 and inv true. Missing or non-numeric parts give 0,
// and inv is set only by exactly 1.
TkavroPhotoIconRef TkavroPhotoIconRef::parse(const QString &text)
{
    TkavroPhotoIconRef r;
    const QStringList parts = text.trimmed().split(QLatin1Char('-'));
    if (parts.isEmpty())
        return r;
    r.nr = kavro::strToIntDef(parts.value(0), 0);
    r.id = kavro::strToIntDef(parts.value(1), 0);
    r.inv = kavro::strToIntDef(parts.value(2), 0) == 1;
    return r;
}

// ---------------------------------------------------------------------------
// TkavroPhotoIcon

void TkavroPhotoIcon::setEnergyOverviewFactory(ViewFactory f)
{
    // makeView runs only in the icon constructor, so icons made before a factory is installed keep
    // their placeholder.
    viewFactory(ViewKind::EnergyOverview) = std::move(f);
}
void TkavroPhotoIcon::setCompactPlayerFactory(ViewFactory f)
{
    viewFactory(ViewKind::CompactPlayer) = std::move(f);
}
void TkavroPhotoIcon::setCameraFrameFactory(ViewFactory f)
{
    viewFactory(ViewKind::CameraFrame) = std::move(f);
}
void TkavroPhotoIcon::setWeatherViewFactory(ViewFactory f)
{
    viewFactory(ViewKind::Weather) = std::move(f);
}
void TkavroPhotoIcon::setChartViewFactory(ViewFactory f)
{
    viewFactory(ViewKind::Chart) = std::move(f);
}
void TkavroPhotoIcon::setWebViewFactory(ViewFactory f)
{
    viewFactory(ViewKind::WebView) = std::move(f);
}

TkavroPhotoIcon::TkavroPhotoIcon(TkavroPhotoPage *AOwner, TkavroPageComponent *pci, double isize,
                                 double ifontsize, TkavroPageComponent *defaults)
    : QWidget(AOwner), m_page(AOwner), m_pc(pci)
{
    // poss and fontsize are the page-wide sizes; readSettings may replace fontsize for "text"
    // icons.
    poss = isize;
    fontsize = ifontsize;
    m_type = pci ? pci->cType() : QString();
    readSettings(defaults);
    // The single-shot timer runs from a press inside the picture. If it fires before the release,
    // IconLongClick makes it a long press and the release no longer taps.
    m_longtimer = new QTimer(this);
    m_longtimer->setSingleShot(true);
    m_longtimer->setInterval(kLongClickMs);
    connect(m_longtimer, &QTimer::timeout, this, [this] { IconLongClick(); });
    // Reached with Tab (pictures that only decorate the plan are not): Space
    // or Enter taps, the menu key is the long press. It reads as a button
    // named by its control, with the text it shows and, for switching
    // pictures, its on/off state.
    if (m_type == QLatin1String("staticimage"))
        return;
    TkavroKeyControl key;
    key.activate = [this] {
        if (m_page)
            m_page->onIconClick(this, false);
    };
    key.longPress = [this] {
        if (m_page)
            m_page->onIconClick(this, true);
    };
    key.name = [this] {
        const QString name = m_pc ? m_pc->Name().simplified() : QString();
        const QString shown = m_text.simplified();
        if (name.isEmpty() || shown.isEmpty())
            return name.isEmpty() ? shown : name;
        return name + QStringLiteral(", ") + shown;
    };
    // Icons that are not switching pictures report -1, meaning no on/off state; the others report
    // 0 or 1 from m_onoff.
    key.checked = [this] { return isicon && !noswitchonoff ? int(m_onoff) : -1; };
    kavro::makeKeyboardControl(this, std::move(key));
}

TkavroPhotoIcon::~TkavroPhotoIcon()
{
    // Drops this icon's pending requests with the action service; the page destructor relies on
    // this when it deletes its icons.
    kavro::cellActions().removeAllSenders(this);
}

// The order matters: istext and m_viewKind are set before bgtype, because the later background
// rules override the earlier ones. Values shown at construction come from the component's current
// values.
void TkavroPhotoIcon::readSettings(TkavroPageComponent *defaults)
{
    TkavroPageComponent *c = m_pc;
    const QString t = m_type;
    posx = kavro::strToFloatDef(setting(c, "posx"), 0);
    posy = kavro::strToFloatDef(setting(c, "posy"), 0);
    bool found = false;
    // sizex and sizey are read only when present in the raw extra. Only sizey sets sizeset, which
    // makes iconRect use both sizes.
    if (c && c->extraraw().contains(QLatin1String("sizex=")))
        sizex = kavro::strToFloatDef(setting(c, "sizex"), 0);
    if (c && c->extraraw().contains(QLatin1String("sizey="))) {
        sizey = kavro::strToFloatDef(setting(c, "sizey"), 0);
        sizeset = true;
    }
    alignright = setting(c, "textalign").trimmed() == QLatin1String("r");
    m_whiteicon = setting(c, "iconwhite").trimmed() == QLatin1String("1");
    // Passed to rtcPictureName as ecoType when the thermostat picture is chosen.
    m_showEcoType = kavro::strToIntDef(setting(c, "ECObutton"), 0);
    m_pageIconColor = defaults ? defaults->pageIconColor : 0;
    m_usebg = setting(c, "usebg").trimmed() != QLatin1String("0");

    istext = isTextType(t);
    if (t == QLatin1String("semelement") &&
        (!c || c->statusgroup().isEmpty() || c->statusgroup() == QLatin1String("0")))
        m_viewKind = ViewKind::EnergyOverview;
    else if (t == QLatin1String("sonos") && setting(c, "compactplayer").trimmed() == QLatin1String("1"))
        m_viewKind = ViewKind::CompactPlayer;
    else if (t == QLatin1String("camera"))
        m_viewKind = ViewKind::CameraFrame;
    else if (t == QLatin1String("weatherinfo"))
        m_viewKind = ViewKind::Weather;
    else if (t == QLatin1String("graph"))
        m_viewKind = ViewKind::Chart;
    else if (t == QLatin1String("url"))
        m_viewKind = ViewKind::WebView;
    // isicon marks picture icons that switch between the off and on pictures; texts, embedded
    // views, album covers and static images are not.
    isicon = !istext && m_viewKind == ViewKind::None && t != QLatin1String("albumcover") &&
             t != QLatin1String("staticimage");
    // For these icons a tap never calls SelectCell on the popup cell (see onIconClick).
    noswitchonoff = istext || t == QLatin1String("ocppcharger") ||
                    t == QLatin1String("semelement") ||
                    (t == QLatin1String("dimmer") && setting(c, "upnpcom").trimmed() == QLatin1String("1"));

    // Background shape and colour: the icon's, else the page's.
    const QString own = setting(c, "pbgicon").trimmed();
    // An empty value or "d" falls back to the page's pbgicontype; an unreadable number gives 1.
    if (!own.isEmpty() && own != QLatin1String("d"))
        bgtype = kavro::strToIntDef(own, 1);
    else
        bgtype = kavro::strToIntDef(setting(defaults, "pbgicontype"), 1);
    // Later rules win: a text icon with pbgicon 2 ends with 0. An embedded view gets 3 with usebg
    // and 0 without, so paintEvent draws no shape for it.
    if (designOne() && bgtype == 2)
        bgtype = 1;
    if (istext)
        bgtype = 0;
    if (m_viewKind != ViewKind::None)
        bgtype = m_usebg ? 3 : 0;
    if (t == QLatin1String("albumcover") || t == QLatin1String("staticimage"))
        bgtype = 0;
    const auto channel = [](const TkavroPageComponent *from, const char *key, int &out) {
        bool ok = false;
        const int v = setting(from, key).trimmed().toInt(&ok);
        if (ok)
            out = std::clamp(v, 0, 255);
        return ok;
    };
    // The default colour is overridden first by the page's channels and then by the icon's. A
    // channel changes only when it parses as an integer, and is clamped to 0..255: "300" gives
    // 255, and "x" keeps the previous value.
    int r = 0x00, g = 0xAF, b = 0xED;
    channel(defaults, "bgIconColorR", r);
    channel(defaults, "bgIconColorG", g);
    channel(defaults, "bgIconColorB", b);
    channel(c, "bgIconColorR", r);
    channel(c, "bgIconColorG", g);
    channel(c, "bgIconColorB", b);
    m_bgColor = kavro::makeColor(255, quint8(r), quint8(g), quint8(b));

    m_fgicon0 = TkavroPhotoIconRef::parse(setting(c, "pfgicon0"));
    m_fgicon1 = TkavroPhotoIconRef::parse(setting(c, "pfgicon1"));
    // Without a valid on picture, the off picture is used for both states, so switching never
    // blanks the icon.
    if (!m_fgicon1.valid())
        m_fgicon1 = m_fgicon0;

    // Value texts.
    const bool temperature = t == QLatin1String("tempc") || t == QLatin1String("tempcontrol");
    // Temperatures default to 1 decimal and the others to 2. A set decimals value is clamped to
    // 0..kMaxDecimals, and an unreadable one keeps the default.
    m_decimals = temperature ? 1 : 2;
    const QString dec = setting(c, "decimals", &found);
    if (found)
        m_decimals = std::clamp(kavro::strToIntDef(dec, m_decimals), 0,
                                TkavroFreeValueCell::kMaxDecimals);
    m_units = TkavroBaseCell::decodeUnitText(setting(c, "units"));
    m_preunits = TkavroBaseCell::decodeUnitText(setting(c, "preunits"));
    if (const QString f = setting(c, "factor", &found); found)
        m_factor = TkavroFreeValueCell::readNumber(f).value_or(1);
    if (const QString s = setting(c, "shift", &found); found)
        m_shift = kavro::strToFloatDef(s, 0);
    if (t == QLatin1String("text")) {
        const QString fs = setting(c, "fontsize", &found);
        // Only "text" icons take their own font size, and only when it is at least 10; smaller
        // values keep the page size.
        if (found && kavro::strToFloatDef(fs, 0) >= 10)
            fontsize = kavro::strToFloatDef(fs, 100);
    }
    m_knxtext = setting(c, "kind").trimmed() == QLatin1String("knx");
    m_baseText = setting(c, "desc");

    if (istext) {
        if (t == QLatin1String("flextext")) {
            // Labels are transparent to the mouse, so presses reach the icon's own handlers.
            m_flexLabel = new TxFlexLabel(this);
            m_flexLabel->setAttribute(Qt::WA_TransparentForMouseEvents);
        } else {
            m_textLabel = new QLabel(this);
            m_textLabel->setTextFormat(Qt::PlainText);
            m_textLabel->setAttribute(Qt::WA_TransparentForMouseEvents);
            m_textLabel->setAlignment((alignright ? Qt::AlignRight : Qt::AlignLeft) |
                                      Qt::AlignVCenter);
        }
    }
    if (t == QLatin1String("text"))
        showText(c ? c->Name() : QString());
    if (t == QLatin1String("time")) {
        const auto off = [&](const char *key) { return setting(c, key).trimmed() == QLatin1String("0"); };
        // Each of date, time, 24h, secs and tick is on unless it is set to "0".
        const bool date = !off("date"), time = !off("time");
        const bool us = setting(c, "US").trimmed() == QLatin1String("1");
        m_timeformat = TkavroClockCell::buildFormat(date, us, time, !off("24h"), !off("secs"));
        if (!off("tick")) {
            m_timeticker = new QTimer(this);
            m_timeticker->setInterval(TkavroClockCell::kTickMs);
            connect(m_timeticker, &QTimer::timeout, this, [this] { tickTime(); });
        }
        // A stored time of 0 is treated as no value, so the clock stays empty until a status
        // arrives.
        if (c && c->currentIValue() != 0)
            setIValue(QString::number(c->currentIValue()), 0);
    }
    if (c && isFloatType(t))
        setFValue(QString::number(c->currentFValue()));
    if (c && t == QLatin1String("rgb"))
        setBGRGBColor(c->currentIValue(), c->currentIValue2(), c->currentIValue3());
    if (c && t == QLatin1String("dimmer")) {
        // m_hasdimstatus makes place() add a margin and paintEvent draw the level.
        m_hasdimstatus = true;
        setDimTo(c->currentFValue());
        m_onoff = c->currentFValue() > 0;
    }
    if (c && t == QLatin1String("switch"))
        m_onoff = c->currentIValue() == 1;
    if (t == QLatin1String("rtc"))
        showRtcPicture();
    if (t == QLatin1String("flextext"))
        setStringValue(c ? c->currentSValue() : QString());
    // Comes last because it needs m_viewKind and m_usebg from above.
    makeView();
}

// Uses the installed factory for the kind if there is one, and the placeholder when there is none
// or it returns null. The view is reparented to the icon in either case.
void TkavroPhotoIcon::makeView()
{
    if (m_viewKind == ViewKind::None)
        return;
    if (const ViewFactory &f = viewFactory(m_viewKind))
        m_view = f(this, m_pc);
    if (!m_view)
        m_view = new TPlaceholderView(this, m_usebg);
    m_view->setParent(this);
    m_view->show();
}

// Every refresh id, plus fixed ids for the energy overview and the weather group. The weather
// group is listed even when refreshRequests skipped it for being recent, so pushed forecasts still
// arrive.
QStringList TkavroPhotoIcon::statusIds() const
{
    QStringList ids;
    for (const auto &r : refreshRequests())
        ids << r.first;
    if (m_type == QLatin1String("semelement") && m_viewKind == ViewKind::EnergyOverview)
        ids << QStringLiteral("844424930131972");
    // A forecast is pushed whether or not a new one was due.
    if (m_type == QLatin1String("weatherinfo") && m_pc)
        ids << m_pc->statusgroup().trimmed();
    ids.removeAll(QString());
    ids.removeDuplicates();
    return ids;
}

// Each pair is an id and a tag; the tag comes back with the reply and lets takeStatus tell entries
// apart. Ids are trimmed and empty ones are skipped.
QList<QPair<QString, int>> TkavroPhotoIcon::refreshRequests() const
{
    QList<QPair<QString, int>> out;
    const TkavroPageComponent *c = m_pc;
    if (!c)
        return out;
    const QString &t = m_type;
    const auto add = [&](const QString &id, int tag) {
        if (!id.trimmed().isEmpty())
            out.append({id.trimmed(), tag});
    };
    if (t == QLatin1String("text") || t == QLatin1String("staticimage"))
        return out;
    if (t == QLatin1String("sonos")) {
        const QString udn = setting(c, "udn");
        if (!udn.isEmpty()) {
            add(QStringLiteral("sonosext-") + udn, 0);
            add(QStringLiteral("sonosbas-") + udn, 0);
        }
    } else if (t == QLatin1String("semelement")) {
        if (m_viewKind == ViewKind::EnergyOverview)
            add(QLatin1String(TkavroPageComponent::kSemOverviewId), 0);
    } else if (t == QLatin1String("ocppcharger")) {
        // A charger with statusgroup 7 asks for "cid799" (n*100+99); a non-numeric group asks for
        // nothing.
        bool ok = false;
        const qint64 n = c->statusgroup().trimmed().toLongLong(&ok);
        if (ok)
            add(QStringLiteral("cid") + QString::number(n * 100 + 99), 0);
    } else if (t == QLatin1String("tempcontrol") || t == QLatin1String("freecontrol")) {
        add(c->statusgroup(), 0);
        const QString ct = setting(c, "ct").trimmed();
        // "0" means no second id; the second id uses tag 1.
        if (ct != QLatin1String("0"))
            add(ct, 1);
    } else if (t == QLatin1String("rgb")) {
        // The tag is the channel index 0..2; a channel set to "0" has no status.
        const char *keys[] = {"RSt", "GSt", "BSt"};
        for (int i = 0; i < 3; ++i) {
            const QString id = setting(c, keys[i]).trimmed();
            if (id != QLatin1String("0"))
                add(id, i);
        }
    } else if (t == QLatin1String("rtc")) {
        add(QStringLiteral("rtc") + c->value(), 0);
    } else if (t == QLatin1String("weatherinfo")) {
        // A forecast taken less than three minutes ago needs no new one.
        const auto *weather = qobject_cast<const TWeatherView *>(m_view);
        const qint64 taken = weather ? weather->lastcurrent() : 0;
        if (taken == 0 || TWeatherView::now() - taken >= kavro::kWeatherReevaluateSecs)
            add(c->statusgroup(), 0);
    } else if (t == QLatin1String("iconrow")) {
        // Each row entry "icon<k>stat" reads "id-eq-value[-f]". Its id is requested with tag k.
        const int n = kavro::strToIntDef(setting(c, "nroficons"), 0);
        for (int k = 0; k < std::clamp(n, 0, 64); ++k) {
            const QStringList stat =
                setting(c, QStringLiteral("icon%1stat").arg(k).toLatin1().constData())
                    .split(QLatin1Char('-'));
            add(stat.value(0), k);
        }
    } else {
        add(c->statusgroup(), 0);
    }
    return out;
}

// Each type branch returns, so a line reaches at most one handler. The generic types at the end
// react only when the id equals the trimmed statusgroup.
void TkavroPhotoIcon::takeStatus(const QString &id, const QString &value, int tag)
{
    TkavroPageComponent *c = m_pc;
    if (!c)
        return;
    const QString &t = m_type;
    const QString group = c->statusgroup().trimmed();
    if (t == QLatin1String("sonos")) {
        const QString udn = setting(c, "udn").trimmed();
        // Only lines whose id contains this player's udn are used, and ids with UPNPuuid are
        // skipped.
        if (udn.isEmpty() || !id.contains(udn) || id.contains(QLatin1String("UPNPuuid")))
            return;
        // The full-screen player gets the decoded status only when it shows the same udn.
        if (TSonosFSView *fs = m_page ? m_page->sonosFS() : nullptr;
            fs && fs->UDN() == udn) {
            const QString json = kavro::sonos::decodeStatusText(value);
            if (!json.isEmpty())
                fs->processJson(json);
        }
        if (auto *compact = qobject_cast<TkavroSonosCompact *>(m_view))
            compact->setValue(id, QString(), value, tag);
        return;
    }
    if (t == QLatin1String("semelement") && m_viewKind == ViewKind::EnergyOverview) {
        if (id == QLatin1String(kavro::energy::kOverviewId) ||
            id == QStringLiteral("cid") + QLatin1String(kavro::energy::kOverviewId)) {
            if (auto *overview = qobject_cast<TkavroSEMOverview *>(m_view))
                overview->setValue(value);
            else
                c->setCurrentSValue(value);
        }
        return;
    }
    if (t == QLatin1String("semelement") || t == QLatin1String("ocppcharger")) {
        // Only the stored values follow; the popup row shows them.
        if (t == QLatin1String("ocppcharger")) {
            bool ok = false;
            const qint64 n = group.toLongLong(&ok);
            if (ok && id == QStringLiteral("cid") + QString::number(n * 100 + 99))
                c->setCurrentSValue(value);
        }
        return;
    }
    if (t == QLatin1String("tempcontrol") || t == QLatin1String("freecontrol")) {
        // The main group updates the text. The ct id with tag 0 or 1 updates only the stored
        // second value.
        if (id == group) {
            setFValue(value);
            return;
        }
        const QString ct = setting(c, "ct").trimmed();
        if (id == ct && (tag == 1 || tag == 0)) {
            if (const auto v = TkavroFreeValueCell::readNumber(value))
                c->setCurrentFValue2(*v);
        }
        return;
    }
    if (t == QLatin1String("rgb")) {
        const char *keys[] = {"RSt", "GSt", "BSt"};
        // The channel named by the tag wins when its id matches; otherwise the first channel whose
        // id matches is used. A value of 300 on GSt sets green to 255.
        int ch = -1;
        if (tag >= 0 && tag < 3 && setting(c, keys[tag]).trimmed() == id)
            ch = tag;
        for (int i = 0; i < 3 && ch < 0; ++i) {
            if (setting(c, keys[i]).trimmed() == id)
                ch = i;
        }
        const std::optional<double> v = TkavroFreeValueCell::readNumber(value);
        if (ch < 0 || !v)
            return;
        int rgb[3] = {m_rgb[0], m_rgb[1], m_rgb[2]};
        rgb[ch] = std::clamp(int(*v), 0, 255);
        if (ch == 0)
            c->setCurrentIValue(rgb[0]);
        else if (ch == 1)
            c->setCurrentIValue2(rgb[1]);
        else
            c->setCurrentIValue3(rgb[2]);
        setBGRGBColor(rgb[0], rgb[1], rgb[2]);
        return;
    }
    if (t == QLatin1String("rtc")) {
        if (id != QStringLiteral("rtc") + c->value())
            return;
        // A status that cannot be decoded leaves the stored text and the picture unchanged.
        const std::optional<QString> text = kavro::decodeRtcStatus(value.trimmed());
        if (!text)
            return;
        c->FSValue1 = *text;
        m_rtc = kavro::readRtcStatusText(*text, m_rtc);
        showRtcPicture();
        return;
    }
    if (t == QLatin1String("iconrow")) {
        const int n = kavro::strToIntDef(setting(c, "nroficons"), 0);
        for (int k = 0; k < std::clamp(n, 0, 64); ++k) {
            const QStringList stat =
                setting(c, QStringLiteral("icon%1stat").arg(k).toLatin1().constData())
                    .split(QLatin1Char('-'));
            // An entry is compared only when it has id, "eq" and value, and its id equals the
            // line's id.
            if (stat.size() < 3 || stat.at(0).trimmed() != id ||
                stat.at(1).trimmed() != QLatin1String("eq"))
                continue;
            const std::optional<double> v = TkavroFreeValueCell::readNumber(value);
            if (!v)
                continue;
            const bool isFloat = stat.value(3).trimmed() == QLatin1String("f");
            bool equal = false;
            // "f" compares as floats. Otherwise the value must be a whole number equal to the
            // integer: "3.0" matches 3, but "3.5" does not.
            if (isFloat) {
                equal = *v == kavro::strToFloatDef(stat.at(2), 0);
            } else {
                bool ok = false;
                const int want = stat.at(2).trimmed().toInt(&ok);
                equal = ok && std::trunc(*v) == *v && int(*v) == want;
            }
            if (equal) {
                const QString icim =
                    setting(c, QStringLiteral("icon%1icim").arg(k).toLatin1().constData());
                // A match switches on with the entry's own picture from icon<k>icim. This branch
                // never switches off.
                setOnOff2(true, TkavroPhotoIconRef::parse(icim));
            }
        }
        return;
    }
    if (id != group)
        return;
    if (t == QLatin1String("switch")) {
        const std::optional<double> v = TkavroFreeValueCell::readNumber(value);
        if (!v)
            return;
        c->setCurrentIValue(int(*v));
        // The switch is on only for exactly 1; any other number is off.
        setOnOff(*v == 1);
    } else if (t == QLatin1String("dimmer")) {
        const std::optional<double> v = TkavroFreeValueCell::readNumber(value);
        if (!v)
            return;
        // The level is truncated to an int; setDimTo clamps it to 0..100 and any positive level
        // shows as on.
        const int level = int(*v);
        c->setCurrentFValue(level);
        setOnOff(level > 0);
        setDimTo(level);
    } else if (isFloatType(t)) {
        setFValue(value);
    } else if (t == QLatin1String("time")) {
        setIValue(value, tag);
    } else if (t == QLatin1String("weatherinfo")) {
        // The weather view reads the forecast itself.
        c->setCurrentSValue(value);
        if (auto *weather = qobject_cast<TWeatherView *>(m_view))
            weather->setValue(value);
    } else if (t == QLatin1String("flextext") || t == QLatin1String("albumcover")) {
        setStringValue(value);
    }
}

void TkavroPhotoIcon::setFValue(const QString &value)
{
    const std::optional<QString> s =
        kavro::photo::valueText(m_type, value, m_decimals, m_preunits, m_units, m_factor, m_shift);
    if (s)
        showText(*s);
}

// time: the value is whole seconds. It is ignored while there is no format. The ticker starts once
// and then advances the shown time.
void TkavroPhotoIcon::setIValue(const QString &value, int tag)
{
    if (m_type == QLatin1String("time")) {
        bool ok = false;
        const qint64 secs = value.trimmed().toLongLong(&ok);
        if (!ok || m_timeformat.isEmpty())
            return;
        m_timevalue = secs;
        m_hasTime = true;
        showText(TkavroClockCell::formatTime(secs, m_timeformat, QLocale()));
        if (m_timeticker && !m_timeticker->isActive())
            m_timeticker->start();
        return;
    }
    // Unlike takeStatus, this path changes only the shown colour, not the component's stored
    // values.
    if (m_type == QLatin1String("rgb") && tag >= 0 && tag < 3) {
        if (const auto v = TkavroFreeValueCell::readNumber(value)) {
            int rgb[3] = {m_rgb[0], m_rgb[1], m_rgb[2]};
            rgb[tag] = std::clamp(int(*v), 0, 255);
            setBGRGBColor(rgb[0], rgb[1], rgb[2]);
        }
        return;
    }
    if (m_type == QLatin1String("rtc")) {
        bool ok = false;
        const int v = value.trimmed().toInt(&ok);
        if (!ok)
            return;
        // Tag 99 sets the icon state and 98 the heating/cooling state; any other tag just draws
        // the picture again.
        if (tag == 99)
            m_rtc.iconState = v;
        else if (tag == 98)
            m_rtc.heatCoolState = v;
        showRtcPicture();
    }
}

void TkavroPhotoIcon::tickTime()
{
    if (!m_hasTime)
        return;
    // Adds one to the stored seconds on each tick of the ticker.
    ++m_timevalue;
    showText(TkavroClockCell::formatTime(m_timevalue, m_timeformat, QLocale()));
}

void TkavroPhotoIcon::setOnOff(bool ionoff)
{
    m_onoff = ionoff;
    update();
}

void TkavroPhotoIcon::setOnOff2(bool ionoff, const TkavroPhotoIconRef &icons)
{
    // A valid picture becomes the on picture for every later on state; an invalid one keeps the
    // previous override.
    if (icons.valid())
        m_onOverride = icons;
    setOnOff(ionoff);
}

TkavroPhotoIconRef TkavroPhotoIcon::shownIcon() const
{
    if (m_onoff)
        return m_onOverride ? *m_onOverride : m_fgicon1;
    return m_fgicon0;
}

void TkavroPhotoIcon::setDimTo(double dval)
{
    // A NaN level becomes 0, and the level is clamped to 0..100.
    m_dimstatus = std::clamp(int(finiteOr0(dval)), 0, 100);
    update();
}

void TkavroPhotoIcon::setStringValue(const QString &s)
{
    // A repeated url is ignored. A url shorter than kMinUrlLength clears the picture instead of
    // loading one.
    if (m_type == QLatin1String("albumcover")) {
        const QString url = s.trimmed();
        if (url == m_albumUrl)
            return;
        m_albumUrl = url;
        if (url.size() >= TkavroImageCell::kMinUrlLength)
            kavro::cellActions().getSonosImage(url, this);
        else
            parseImage({});
        return;
    }
    if (m_type == QLatin1String("flextext"))
        showText(TkavroFlexTextCell::buildText(m_baseText, m_knxtext, s));
}

void TkavroPhotoIcon::setBGRGBColor(int r, int g, int b)
{
    m_rgb[0] = std::clamp(r, 0, 255);
    m_rgb[1] = std::clamp(g, 0, 255);
    m_rgb[2] = std::clamp(b, 0, 255);
    m_bgColor = kavro::makeColor(255, quint8(m_rgb[0]), quint8(m_rgb[1]), quint8(m_rgb[2]));
    update();
}

void TkavroPhotoIcon::parseImage(const QByteArray &data)
{
    m_album = data.isEmpty() ? QImage() : QImage::fromData(data);
    update();
}

void TkavroPhotoIcon::imageLoaded(const QByteArray &data)
{
    parseImage(data);
}

void TkavroPhotoIcon::showRtcPicture()
{
    m_pictureName =
        kavro::photo::rtcPictureName(m_rtc.iconState, m_rtc.heatCoolState, m_showEcoType);
    update();
}

void TkavroPhotoIcon::showText(const QString &s)
{
    m_text = s;
    if (m_textLabel)
        m_textLabel->setText(s);
    if (m_flexLabel)
        m_flexLabel->setText(s);
    // A clock's width depends on its text length, so it is placed again. lenX > 0 means place()
    // has already run.
    if (m_type == QLatin1String("time") && lenX > 0)
        doLayout();
}

void TkavroPhotoIcon::setTextColor(quint32 argb)
{
    m_textColor = argb;
    if (m_textLabel)
        kavro::setTextColor(m_textLabel, argb);
    if (m_flexLabel)
        kavro::setTextColor(m_flexLabel->FLabelx, argb);
    if (auto *weather = qobject_cast<TWeatherView *>(m_view))
        weather->setFgColor(argb);
    update();
}

// Builds the placement from the stored settings, sets the font size for texts, and sizes the
// widget with a margin for the dim level.
void TkavroPhotoIcon::place(const kavro::photo::TPlanArea &area, QSizeF page)
{
    kavro::photo::TIconPlacement p;
    p.istext = istext;
    p.isclock = m_type == QLatin1String("time");
    p.sizeset = sizeset;
    p.pixelSize = m_viewKind == ViewKind::CompactPlayer || m_viewKind == ViewKind::Weather ||
                  m_viewKind == ViewKind::EnergyOverview;
    p.alignright = alignright;
    p.posx = posx;
    p.posy = posy;
    p.poss = poss;
    p.fontsize = fontsize;
    p.sizex = sizex;
    p.sizey = sizey;
    p.textLength = int(m_text.size());
    // lenX records the plan width; showText uses it to know that place() has run.
    lenX = area.W;
    m_rect = kavro::photo::iconRect(p, area, page);
    if (istext) {
        QFont f = font();
        f.setPixelSize(std::max(1, int(std::lround(kavro::photo::iconTextSize(area, fontsize)))));
        if (m_textLabel)
            m_textLabel->setFont(f);
        if (m_flexLabel)
            m_flexLabel->FLabelx->setFont(f);
    }
    // Dimmers draw their level around and below the picture.
    const double a = m_rect.width() / 20;
    // Only picture dimmers get the margin. A 60 px rectangle gives a = 3, a 9 px margin and a 78
    // px widget.
    m_margin = (m_hasdimstatus && isicon) ? 3 * a : 0;
    setGeometry(m_rect.adjusted(-m_margin, -m_margin, m_margin, m_margin).toAlignedRect());
    doLayout();
}

void TkavroPhotoIcon::doLayout()
{
    const QRectF inner = QRectF(QPointF(m_margin, m_margin), m_rect.size());
    if (m_textLabel)
        m_textLabel->setGeometry(inner.toRect());
    if (m_flexLabel) {
        m_flexLabel->setGeometry(inner.toRect());
        m_flexLabel->DoResize();
    }
    if (m_view) {
        // The energy overview is inset by 10 px on each side inside the inner rectangle.
        const int inset = m_viewKind == ViewKind::EnergyOverview ? 10 : 0;
        m_view->setGeometry(inner.toRect().adjusted(inset, inset, -inset, -inset));
    }
    update();
}

QRectF TkavroPhotoIcon::innerRect() const
{
    return QRectF(QPointF(m_margin, m_margin), m_rect.size());
}

// The first rule that applies wins: the icon's white setting (outside design one), then page icon
// colour 1, then a non-zero design palette colour, else black.
QColor TkavroPhotoIcon::iconTint() const
{
    if (m_whiteicon && !designOne())
        return Qt::white;
    if (m_pageIconColor == 1)
        return Qt::white;
    if (designOne()) {
        const quint32 c = kavro::TkavroDesign::instance().color(kavro::PaletteRole::RoundButtonIcon);
        if (c != 0)
            return QColor::fromRgba(c);
    }
    return Qt::black;
}

QImage TkavroPhotoIcon::picture(const TkavroPhotoIconRef &ref, QSize size) const
{
    // The local image store is used first when it exists. Without it, only numbers 1..998 map to
    // built-in resources, inverted when inv is set; other numbers give no picture.
    if (!ref.valid() || size.isEmpty())
        return {};
    if (TLocalImages *images = kavro::cellImages())
        return images->getIcon(ref.nr, ref.id, ref.inv, size);
    if (ref.nr >= 1 && ref.nr <= 998) {
        QImage img = kavro::cellResourceImage(kavro::numberedIconName(ref.nr), size);
        if (!img.isNull() && ref.inv)
            TLocalImages::invertBitmap(img);
        return img;
    }
    return {};
}

void TkavroPhotoIcon::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    const QRectF r = innerRect();
    if (r.isEmpty())
        return;
    // a is one twentieth of the inner width; the picture, the dim bar and the arc are all measured
    // in it.
    const double a = r.width() / 20;
    if (bgtype == 1 || bgtype == 2) {
        p.setPen(Qt::NoPen);
        p.setBrush(QColor::fromRgba(m_bgColor));
        if (bgtype == 2)
            p.drawEllipse(r);
        else if (designOne())
            p.drawRoundedRect(r, 5, 5);
        else
            p.drawRect(r);
    }
    // The dim level is drawn only for on picture dimmers: as an arc around round backgrounds and
    // as a bar below other backgrounds.
    if (m_hasdimstatus && isicon && m_onoff) {
        const QColor level = designOne() ? QColor::fromRgba(kavro::TkavroDesign::instance().color(
                                               kavro::PaletteRole::Accent))
                                         : QColor(0xFF, 0xC1, 0x07);
        if (bgtype == 2) {
            // The arc starts at 120 degrees (clockwise from three o'clock).
            const QRectF arc(r.x() - 3 * a + 1.5 * a, r.y() - 3 * a + 1.5 * a, 26 * a - 3 * a,
                             26 * a - 3 * a);
            p.setPen(QPen(level, std::max(1.0, 1.5 * a), Qt::SolidLine, Qt::FlatCap));
            p.setBrush(Qt::NoBrush);
            // Qt angles are in 1/16 degree, and negative spans run clockwise; level 100 sweeps 300
            // degrees.
            p.drawArc(arc, -120 * 16, -3 * m_dimstatus * 16);
        } else {
            p.setPen(Qt::NoPen);
            p.setBrush(level);
            // The bar spans 24a from 2a left of the picture, so it is centred on it. With a = 3
            // and level 50 it is 36 px wide.
            p.drawRect(QRectF(r.x() - 2 * a, r.y() + 21 * a, 24 * a * m_dimstatus / 100, 4 * a));
        }
    }
    const QRectF pic = r.adjusted(a, a, -a, -a);
    const qreal dpr = devicePixelRatioF();
    // The picture is fetched at device pixels, so it stays sharp on high-density screens.
    const QSize px = (pic.size() * dpr).toSize();
    QImage img;
    // A loaded album cover fills the whole inner rectangle, untinted, and nothing else is drawn
    // over it.
    if (!m_album.isNull() && m_type == QLatin1String("albumcover")) {
        p.drawImage(r, m_album);
        return;
    }
    if (isicon) {
        if (!m_pictureName.isEmpty()) {
            TLocalImages *images = kavro::cellImages();
            img = images ? images->getResourceImage(m_pictureName, px)
                         : kavro::cellResourceImage(m_pictureName, px);
        } else {
            img = picture(shownIcon(), px);
        }
    } else if (m_type == QLatin1String("staticimage")) {
        img = picture(m_fgicon0, px);
    }
    if (img.isNull())
        return;
    const kavro::TIconEntry *entry =
        m_pictureName.isEmpty() ? nullptr : kavro::findIconEntry(m_pictureName);
    // Numbered pictures below 999 and catalogue entries of the Silhouette kind are tinted; a black
    // tint leaves them as they are.
    const bool silhouette =
        m_pictureName.isEmpty() ? (shownIcon().nr < 999) : (entry && entry->kind == kavro::IconKind::Silhouette);
    if (silhouette) {
        const QColor tint = iconTint();
        if (tint != Qt::black)
            TLocalImages::colorBitmap(img, tint.rgba());
    }
    p.drawImage(pic, img);
}

void TkavroPhotoIcon::mousePressEvent(QMouseEvent *event)
{
    // Presses in the dimmer margin or with another button are ignored. In Qt an ignored press goes
    // on to the parent page, whose handler closes the popup.
    if (event->button() != Qt::LeftButton || !innerRect().contains(event->position())) {
        event->ignore();
        return;
    }
    m_mdown = true;
    m_longDone = false;
    m_longtimer->start();
    event->accept();
}

void TkavroPhotoIcon::mouseReleaseEvent(QMouseEvent *event)
{
    event->accept();
    // A release counts as a tap only when the press started here and the long press has not
    // already fired.
    if (!m_mdown)
        return;
    m_mdown = false;
    m_longtimer->stop();
    if (m_longDone)
        return;
    if (m_page)
        m_page->onIconClick(this, false);
}

void TkavroPhotoIcon::leaveEvent(QEvent *event)
{
    QWidget::leaveEvent(event);
    // Leaving the icon cancels a pending press, so a drag off it neither taps nor long-presses.
    m_mdown = false;
    m_longtimer->stop();
}

void TkavroPhotoIcon::IconLongClick()
{
    m_longtimer->stop();
    // m_longDone makes the following release do nothing.
    m_longDone = true;
    m_mdown = false;
    if (m_page)
        m_page->onIconClick(this, true);
}

void TkavroPhotoIcon::willHide()
{
    m_longtimer->stop();
    m_mdown = false;
    // An embedded camera stops while the plan is away.
    if (m_viewKind == ViewKind::CameraFrame && m_view)
        QMetaObject::invokeMethod(m_view, "willHide");
}

void TkavroPhotoIcon::didShow()
{
    if (m_viewKind == ViewKind::CameraFrame && m_view)
        QMetaObject::invokeMethod(m_view, "didShow");
}

void TkavroPhotoIcon::HideWebsites()
{
    if (m_viewKind == ViewKind::WebView && m_view)
        m_view->hide();
}

void TkavroPhotoIcon::ShowWebsites()
{
    if (m_viewKind == ViewKind::WebView && m_view)
        m_view->show();
}

// ---------------------------------------------------------------------------
// TkavroPhotoPage

void TkavroPhotoPage::install()
{
    // The page controller builds photo pages through this factory once install has run.
    TkavroPageController::setPhotoPageFactory(
        [](TkavroPageController *owner, TkavroPageComponent *pc) -> QWidget * {
            return new TkavroPhotoPage(owner, pc);
        });
}


TkavroPhotoPage::TkavroPhotoPage(TkavroPageController *AOwner, TkavroPageComponent *pci)
    : QWidget(AOwner), m_pc(pci), xOwner(AOwner)
{
    const QString raw = pci ? pci->extraraw() : QString();
    // pageborder is found by a substring test on the raw extra. Full-screen preference is off in
    // demo mode.
    if (raw.contains(QLatin1String("pageborder=1")))
        m_bordertype = 1;
    else if (raw.contains(QLatin1String("pageborder=2")))
        m_bordertype = 2;
    preferFS = raw.contains(QLatin1String("pagefullscreen")) &&
               !(kavro::cellImages() && kavro::cellImages()->demoMode());
    if (pci) {
        pageIconColor = pci->pageIconColor;
        m_poss = kavro::strToFloatDef(setting(pci, "poss"), 100);
        m_fontsize = kavro::strToFloatDef(setting(pci, "fontsize"), 100);
        // The negated test also rejects NaN, so values below 10, unreadable values and NaN all
        // become 100.
        if (!(m_poss >= 10) || !std::isfinite(m_poss))
            m_poss = 100;
        if (!(m_fontsize >= 10) || !std::isfinite(m_fontsize))
            m_fontsize = 100;
        m_fgImageID = kavro::strToIntDef(setting(pci, "fgImageID"), -1);
    }
    // The plan is read before the icons are built. The container is made after RebuildPage, which
    // checks for a null m_container.
    loadPlan();
    RebuildPage();
    m_container = new TPopupContainer(this);
    m_container->setGeometry(0, height(), width(), 0);
    m_container->hide();
    lastUserActive = kavro::cellClockMs();
    m_ticktimer = new QTimer(this);
    m_ticktimer->setInterval(kTickMs);
    connect(m_ticktimer, &QTimer::timeout, this, [this] { Tick(); });
    m_ticktimer->start();
    doLayout(this);
    // The page is the context object, so these delayed layouts are dropped if the page is
    // destroyed first.
    for (int ms : {800, 1300})
        QTimer::singleShot(ms, this, [this] { doLayout(this); });
}

TkavroPhotoPage::~TkavroPhotoPage()
{
    m_ticktimer->stop();
    // The popup cell goes first. The full-screen player is detached from the page before its
    // deferred deletion, so it does not reach back into a destroyed page.
    closePopup();
    if (m_sonosFS) {
        m_sonosFS->photopage = nullptr;
        m_sonosFS->deleteLater();
        if (const auto &top = kavro::topFrameService(); top.hide)
            top.hide();
    }
    // Icons drop their requests as they go; then the page leaves the router.
    qDeleteAll(m_icons);
    m_icons.clear();
    kavro::cellActions().removeAllSenders(this);
}

// Resets all plan state, then reads only the natural size; pixels are decoded later in decodePlan
// at the size needed. An id of 0 or less means no plan.
void TkavroPhotoPage::loadPlan()
{
    m_FGbitmap = QImage();
    m_planNatural = QSize();
    m_planPath.clear();
    m_planDemo = false;
    if (m_fgImageID <= 0)
        return;
    TLocalImages *images = kavro::cellImages();
    if (images && images->demoMode()) {
        const QString name = TLocalImages::demoImageName(m_fgImageID);
        if (const kavro::TIconEntry *e = name.isEmpty() ? nullptr : kavro::findIconEntry(name)) {
            m_planNatural = kavro::defaultIconSize(*e);
            m_planDemo = true;
        }
    } else if (images) {
        const TImageInfo *info = images->findImageInfo(m_fgImageID);
        // Only image entries of itype 0 are read as a file.
        if (info && info->itype == 0) {
            m_planPath = images->getFilelocation(m_fgImageID);
            QImageReader reader(m_planPath);
            reader.setDecideFormatFromContent(true);
            reader.setAutoTransform(true);
            m_planNatural = reader.size();
        }
    }
    // The missing plan is logged once. RefreshImages clears m_planLogged so that a later failure
    // is logged again.
    if (m_planNatural.isEmpty()) {
        m_planNatural = QSize();
        m_planPath.clear();
        m_planDemo = false;
        if (!m_planLogged) {
            m_planLogged = true;
            kavro::Log(QStringLiteral("Floor plan picture %1 is missing or cannot be read")
                           .arg(m_fgImageID));
        }
    }
}

// Decodes only when the target size differs from the bitmap held, so repeated layouts at the same
// size decode nothing.
void TkavroPhotoPage::decodePlan(QSizeF needed)
{
    if (m_planNatural.isEmpty())
        return;
    const QSize target = kavro::photo::decodeSize(m_planNatural, needed);
    if (target.isEmpty() || m_FGbitmap.size() == target)
        return;
    if (m_planDemo) {
        const kavro::TIconEntry *e =
            kavro::findIconEntry(TLocalImages::demoImageName(m_fgImageID));
        m_FGbitmap = e ? kavro::renderIconEntry(*e, target) : QImage();
    } else {
        m_FGbitmap = kavro::photo::loadScaledPicture(m_planPath, target);
    }
    // A failed decode clears the natural size and lays out again. planArea then reports no plan,
    // so decodePlan is not reached again and the icons spread over the whole page.
    if (m_FGbitmap.isNull()) {
        m_planNatural = QSize();
        if (!m_planLogged) {
            m_planLogged = true;
            kavro::Log(QStringLiteral("Floor plan picture %1 cannot be decoded").arg(m_fgImageID));
        }
        doLayoutE(this, true);
    }
}

void TkavroPhotoPage::RebuildPage()
{
    // The popup is closed before the icons are deleted, since its cell belongs to one of their
    // components.
    closePopup();
    if (m_pc)
        m_pc->fillColors();
    qDeleteAll(m_icons);
    m_icons.clear();
    if (m_pc) {
        // One icon is made for each row cell of each section, all with the page's sizes and the
        // page as defaults.
        for (int s = 0; s < m_pc->getNumberOfSections(); ++s) {
            TkavroPageComponent *section = m_pc->getSection(s);
            if (!section)
                continue;
            for (TkavroPageComponent *row : section->rowCells()) {
                auto *icon = new TkavroPhotoIcon(this, row, m_poss, m_fontsize, m_pc);
                icon->setTextColor(FfgColor);
                m_icons.append(icon);
            }
        }
    }
    // Embedded views at the back, then texts, pictures on top.
    for (int pass = 0; pass < 3; ++pass) {
        for (TkavroPhotoIcon *icon : std::as_const(m_icons)) {
            const int kind = icon->viewKind() != TkavroPhotoIcon::ViewKind::None ? 0
                             : icon->istext                                        ? 1
                                                                                   : 2;
            if (kind == pass)
                icon->raise();
        }
    }
    if (m_container)
        m_container->raise();
    iconsVisibilityUpdate();
    registerIcons();
    doLayoutE(this, true);
}

// Registers the union of all icon ids in the page slot, or unregisters when there are none. An
// open popup cell is registered on its own in slot 0 as a list receiver.
void TkavroPhotoPage::registerIcons()
{
    if (!m_router)
        return;
    QStringList ids;
    for (const TkavroPhotoIcon *icon : std::as_const(m_icons))
        ids << icon->statusIds();
    ids.removeDuplicates();
    TkavroStatusPlace place;
    place.page = m_pagePath;
    place.slot = TkavroStatusPlace::kPageSlot;
    place.pageKind = StatusPageKind::Photo;
    if (ids.isEmpty())
        m_router->unregisterReceiver(this);
    else
        m_router->registerReceiver(this, place, ids);
    if (m_cell) {
        TkavroStatusPlace cellPlace;
        cellPlace.page = m_pagePath;
        cellPlace.slot = 0;
        cellPlace.pageKind = StatusPageKind::List;
        m_router->registerReceiver(m_cell, cellPlace, m_cell->statusIds());
    }
}

void TkavroPhotoPage::setStatusRouter(TkavroStatusRouter *router, const QList<int> &pagePath)
{
    // A different router loses the old registration before the new one is made.
    if (m_router && m_router != router)
        m_router->unregisterReceiver(this);
    m_router = router;
    m_pagePath = pagePath;
    registerIcons();
}

void TkavroPhotoPage::processStatusString(const QString &group, const QString &value,
                                          const QString &)
{
    processStatusString(group, value, 0);
}

void TkavroPhotoPage::processStatusString(const QString &group, const QString &value, int tag)
{
    // Iterates over a copy and skips icons no longer in m_icons, so a handler that changes the
    // list cannot break the loop.
    const QList<TkavroPhotoIcon *> icons = m_icons;
    for (TkavroPhotoIcon *icon : icons) {
        if (m_icons.contains(icon))
            icon->takeStatus(group, value, tag);
    }
}

// Every status line updates the page component. Without a router, the lines are also passed here
// to the icons (the rest of the line) and to the popup cell (the value and type).
void TkavroPhotoPage::processStatusData(const QString &S)
{
    const kavro::StatusText text = kavro::parseStatusText(S);
    for (const kavro::StatusLine &l : text.lines) {
        if (l.kind != kavro::StatusLineKind::Status)
            continue;
        if (m_pc)
            m_pc->processStatusString(l.id, l.value, l.type, 15);
        // With a router the icons and the popup cell get their lines from it.
        if (m_router)
            continue;
        processStatusString(l.id, l.rest, 0);
        if (m_cell)
            m_cell->processStatusString(l.id, l.value, l.type);
    }
}

void TkavroPhotoPage::RefreshValues(QObject *)
{
    if (m_pc)
        m_pc->refreshValuesDept(2);
    auto &actions = kavro::cellActions();
    for (const TkavroPhotoIcon *icon : std::as_const(m_icons)) {
        // Each request carries its tag, which comes back with the reply to takeStatus.
        for (const auto &r : icon->refreshRequests())
            actions.getValueForGroup(r.first, this, r.second);
    }
    if (m_cell)
        m_cell->RefreshValues();
}

void TkavroPhotoPage::RefreshImages()
{
    // The plan file is read again only when no bitmap was ever decoded; the icons are always
    // rebuilt.
    if (m_FGbitmap.isNull()) {
        m_planLogged = false;
        loadPlan();
    }
    RebuildPage();
}

void TkavroPhotoPage::iconsVisibilityUpdate()
{
    for (TkavroPhotoIcon *icon : std::as_const(m_icons)) {
        TkavroPageComponent *c = icon->pc();
        // Icons without a component stay visible.
        icon->setVisible(!c || c->isVisible());
    }
}

void TkavroPhotoPage::SetfgColor(quint32 c)
{
    FfgColor = c;
    for (TkavroPhotoIcon *icon : std::as_const(m_icons))
        icon->setTextColor(c);
    if (m_cell)
        m_cell->SetfgColor(c);
}

void TkavroPhotoPage::SetbgColor(quint32 c)
{
    FbgColor = c;
    update();
}

void TkavroPhotoPage::SetspColor(quint32 c)
{
    FspColor = c;
}

void TkavroPhotoPage::doLayout(QObject *Sender)
{
    doLayoutE(Sender, false);
}

void TkavroPhotoPage::doLayoutFR()
{
    doLayoutE(nullptr, true);
}

void TkavroPhotoPage::doLayoutFR2()
{
    doLayoutE(nullptr, false);
}

// doLayoutE computes the plan area, decodes the plan at device pixels, places every icon and then
// the container. Hidden pages are skipped because showEvent lays them out again.
void TkavroPhotoPage::doLayoutE(QObject *, bool forceRepaint)
{
    // Laid out only while shown; showing lays out again.
    if (!isVisible())
        return;
    const QSizeF page = size();
    m_area = kavro::photo::planArea(m_bordertype, page, QSizeF(m_planNatural),
                                    kavro::cellPageScale());
    if (m_area.hasPlan)
        decodePlan(QSizeF(m_area.W, m_area.H) * devicePixelRatioF());
    for (TkavroPhotoIcon *icon : std::as_const(m_icons))
        icon->place(m_area, page);
    layoutContainer();
    if (forceRepaint)
        repaint();
    else
        update();
}

// 0 means no visible popup; layoutContainer hides the container, but the cell still exists. With
// gsf 1 the results are 75 outside design one, 140 (110 with FANbutton) for rtc, and in design one
// 130 for controls, 212 for sonos, 90 for others and 0 for rtc.
int TkavroPhotoPage::popupHeight(const TkavroPageComponent *c) const
{
    if (!c)
        return 0;
    const QString &t = c->cType();
    const double gsf = kavro::cellPageScale();
    const bool design = designOne();
    if (!showsPopup(t))
        return 0;
    if (t == QLatin1String("dimmer") && !setting(c, "colorTempID").trimmed().isEmpty() &&
        setting(c, "colorTempID").trimmed() != QLatin1String("0"))
        return 0;
    if (t == QLatin1String("switch") && kavro::strToInt64Def(setting(c, "posID"), 0) > 0)
        return 0;
    if (t == QLatin1String("rtc")) {
        if (design)
            return 0;
        return int((setting(c, "FANbutton").trimmed() == QLatin1String("1") ? 110 : 140) * gsf);
    }
    if (!design)
        return int(75 * gsf);
    if (t == QLatin1String("tempcontrol") || t == QLatin1String("freecontrol"))
        return int(130 * gsf);
    if (t == QLatin1String("sonos"))
        return int(212 * gsf);
    return int(90 * gsf);
}

void TkavroPhotoPage::layoutContainer()
{
    if (!m_container)
        return;
    // A sonos popup is at most 500 px wide and centred: on an 800 px page it starts at 150.
    int w = width();
    int x = 0;
    if (m_cell && m_cell->pagecomponent() &&
        m_cell->pagecomponent()->cType() == QLatin1String("sonos")) {
        w = std::min(w, 500);
        x = (width() - w) / 2;
    }
    const int h = m_cell ? m_containerHeight : 0;
    m_container->setGeometry(x, height() - h, w, h);
    m_container->setVisible(h > 0);
    if (m_cell) {
        m_cell->setGeometry(0, 0, w, h);
        m_cell->setVisible(h > 0);
        m_cell->doLayout(this);
    }
    m_container->raise();
}

// A cell is made only when the tapped component differs from the open one; a second tap reuses it.
// Energy overviews, full-screen players and compact players open no popup.
void TkavroPhotoPage::onIconClick(TkavroPhotoIcon *pi, bool longClick)
{
    if (!pi || !pi->pc())
        return;
    userActive();
    TkavroPageComponent *c = pi->pc();
    const QString t = c->cType();
    if (!m_cell || m_cell->pagecomponent() != c) {
        closePopup();
        // Marked before the cell is made so the cell knows it lives in a photo page.
        c->inPhotoPage = true;
        if (t == QLatin1String("semelement") &&
            pi->viewKind() == TkavroPhotoIcon::ViewKind::EnergyOverview)
            return;
        if (t == QLatin1String("sonos") && !designOne() &&
            setting(c, "compactplayer").trimmed() != QLatin1String("1")) {
            openSonosFS(c);
            return;
        }
        if (t == QLatin1String("sonos") &&
            setting(c, "compactplayer").trimmed() == QLatin1String("1"))
            return; // a compact player has no popup
        c->setTopOfGroup(true);
        c->setBottomOfGroup(true);
        TkavroBaseCell *cell = nullptr;
        // tempc and emptystartup get a plain base cell; other types get the list page's cell for
        // their type.
        if (t == QLatin1String("tempc") || t == QLatin1String("emptystartup"))
            cell = new TkavroBaseCell(m_container, c);
        else
            cell = TkavroListPage::makeCell(c, m_container, nullptr, false);
        if (!cell)
            return;
        m_cell = cell;
        cell->selectanimation = false;
        cell->SetspColor(0);
        const quint32 text = designOne()
                                 ? kavro::TkavroDesign::instance().color(kavro::PaletteRole::Text)
                                 : FfgColor;
        cell->SetfgColor(text != 0 ? text : FfgColor);
        cell->Setextra(c->extra());
        m_containerHeight = popupHeight(c);
        auto *box = static_cast<TPopupContainer *>(m_container);
        box->fill = 0xFF000000;
        if (t == QLatin1String("rtc") && !designOne())
            box->fill = FbgColor != 0 ? FbgColor : 0xFFFFFFFF;
        // Registering again adds the new cell to the router before it asks for its values.
        registerIcons();
        cell->RefreshValues();
        layoutContainer();
        QTimer::singleShot(300, this, [this] { update(); });
        if (t == QLatin1String("tempcontrol") || t == QLatin1String("freecontrol"))
            cell->doLayout(this);
    }
    if (!m_cell)
        return;
    // A tap selects the cell even when its popup height is 0, so switches with posID or dimmers
    // with a colour temperature act without showing a row.
    if (!longClick) {
        if (!pi->noswitchonoff)
            m_cell->SelectCell(this);
        return;
    }
    if (t == QLatin1String("sendvalue")) {
        // A long click teaches a learnable scene.
        auto *sv = qobject_cast<TkavroSendValueCell *>(m_cell.data());
        // Only a send-value cell with learning on, a positive scene id and the cell enabled reacts
        // to a long click; longpush is set only around DoAction.
        if (sv && sv->isEnabled && sv->sceneId > 0 && sv->scenelearn) {
            sv->longpush = true;
            sv->DoAction();
            if (sv)
                sv->longpush = false;
        }
    }
}

void TkavroPhotoPage::closePopup()
{
    if (m_cell) {
        // The cell drops its requests and leaves the router as it goes.
        TkavroBaseCell *cell = m_cell;
        // m_cell is cleared before deletion, so calls made while the cell is deleted find no
        // popup.
        m_cell = nullptr;
        kavro::cellActions().removeAllSenders(cell);
        delete cell;
    }
    m_containerHeight = 0;
    if (m_container) {
        // The container is parked as a zero-height strip at the bottom edge and hidden.
        m_container->setGeometry(0, height(), width(), 0);
        m_container->hide();
    }
}

void TkavroPhotoPage::bgClick()
{
    userActive();
    closePopup();
}

void TkavroPhotoPage::Tick()
{
    // The popup closes once kPopupIdleMs have passed since the last press on an icon, the
    // container or the background.
    if (m_cell && kavro::cellClockMs() - lastUserActive > kPopupIdleMs)
        closePopup();
}

void TkavroPhotoPage::GotoPage(TkavroPageComponent *pagecomponent)
{
    if (!xOwner)
        return;
    if (TkavroPageComponent *target = TkavroListPage::resolvePageLink(pagecomponent))
        xOwner->gotoPage(target);
}

bool TkavroPhotoPage::Confirm(QObject *Sender, const QString &msg)
{
    return xOwner && xOwner->Confirm(Sender, msg);
}

void TkavroPhotoPage::setBGimage(const QImage &bmp, int mode)
{
    // Background pictures are ignored in design one.
    m_BGbitmap = designOne() ? QImage() : bmp;
    m_bgImageMode = mode;
    update();
}

void TkavroPhotoPage::DoResize(QObject *)
{
    doLayout(this);
}

void TkavroPhotoPage::DoRealign(QObject *)
{
    doLayout(this);
}

void TkavroPhotoPage::HideWebsites()
{
    for (TkavroPhotoIcon *icon : std::as_const(m_icons))
        icon->HideWebsites();
}

void TkavroPhotoPage::ShowWebsites()
{
    for (TkavroPhotoIcon *icon : std::as_const(m_icons))
        icon->ShowWebsites();
}

void TkavroPhotoPage::willHide()
{
    HideWebsites();
    // A page that prefers full screen asks for it only while it is shown.
    if (preferFS && xOwner)
        xOwner->setPreferFullView(false);
    for (TkavroPhotoIcon *icon : std::as_const(m_icons))
        icon->willHide();
}

void TkavroPhotoPage::didShow()
{
    if (preferFS && xOwner)
        xOwner->setPreferFullView(true);
    ShowWebsites();
    for (TkavroPhotoIcon *icon : std::as_const(m_icons))
        icon->didShow();
    bool ok = false;
    // Only an integer page number is reported as opened.
    const int nr = m_pc ? m_pc->value().toInt(&ok) : 0;
    if (ok)
        kavro::cellActions().pageOpened(nr);
}

// A player without a udn opens nothing; an existing full-screen player is ended first. The view
// goes into the top frame when that service supplies one, else into the window, and its extended
// status is requested right away.
void TkavroPhotoPage::openSonosFS(TkavroPageComponent *c)
{
    const QString udn = setting(c, "udn").trimmed();
    if (udn.isEmpty())
        return;
    if (m_sonosFS)
        endSonosFS();
    const auto &top = kavro::topFrameService();
    QWidget *host = top.get ? top.get() : nullptr;
    auto *view = new TSonosFSView(host ? host : window());
    view->photopage = this;
    view->setUDN(udn);
    view->setGeometry(view->parentWidget()->rect());
    view->show();
    view->raise();
    view->doLayout();
    m_sonosFS = view;
    kavro::cellActions().getValueForGroup(QStringLiteral("sonosext-") + udn, this, 0);
}

void TkavroPhotoPage::endSonosFS()
{
    TSonosFSView *view = m_sonosFS;
    if (!view)
        return;
    m_sonosFS = nullptr;
    view->photopage = nullptr;
    view->hide();
    // Hidden at once but deleted only after kFreeDelayMs; the context object is the view itself.
    QTimer::singleShot(TSonosFSView::kFreeDelayMs, view, &QObject::deleteLater);
    if (const auto &top = kavro::topFrameService(); top.hide)
        top.hide();
}

void TkavroPhotoPage::userActive()
{
    lastUserActive = kavro::cellClockMs();
}

void TkavroPhotoPage::removeAllSenders()
{
    auto &actions = kavro::cellActions();
    actions.removeAllSenders(this);
    for (TkavroPhotoIcon *icon : std::as_const(m_icons))
        actions.removeAllSenders(icon);
    if (m_cell)
        actions.removeAllSenders(m_cell);
}

bool TkavroPhotoPage::isVis() const
{
    return isVisible() && xOwner && xOwner->isVis();
}

void TkavroPhotoPage::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    // The page background: black under the picture, else the page colour.
    p.fillRect(rect(), QColor::fromRgba(designOne() ? kavro::TkavroDesign::instance().color(
                                                          kavro::PaletteRole::PhotoPageBackground)
                                                    : 0xFF000000));
    // The page colour is painted over the design background outside design one, or when the
    // palette has no background colour.
    if (!designOne() || kavro::TkavroDesign::instance().color(
                            kavro::PaletteRole::PhotoPageBackground) == 0)
        p.fillRect(rect(), QColor::fromRgba(FbgColor));
    if (!m_BGbitmap.isNull()) {
        const QRect r =
            kavro::frames::fitBackground(m_bgImageMode, m_BGbitmap.size(), width(), height(), 0);
        // Mode 4 tiles the picture over the rectangle from fitBackground; other modes draw it
        // once.
        if (m_bgImageMode == 4)
            p.drawTiledPixmap(r, QPixmap::fromImage(m_BGbitmap));
        else
            p.drawImage(r, m_BGbitmap);
    }
    if (m_area.hasPlan && !m_FGbitmap.isNull()) {
        p.setRenderHint(QPainter::Antialiasing);
        p.setRenderHint(QPainter::SmoothPixmapTransform);
        const QRectF r(m_area.x0, m_area.y0, m_area.W, m_area.H);
        if (m_bordertype == 2 && designOne()) {
            const int scheme = kavro::TkavroDesign::instance().colorScheme();
            const double radius = (scheme == 5 || scheme == 6) ? 3 : 21;
            const quint32 shadow =
                kavro::TkavroDesign::instance().color(kavro::PaletteRole::PhotoShadow);
            QPainterPath path;
            path.addRoundedRect(r, radius, radius);
            // The shadow is filled 2.1 px down and to the right before clipping, so the clipped
            // plan keeps its rounded corners over it.
            p.fillPath(path.translated(2.1, 2.1), QColor::fromRgba(shadow));
            p.setClipPath(path);
        }
        p.drawImage(r, m_FGbitmap);
    }
}

void TkavroPhotoPage::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    doLayout(this);
}

void TkavroPhotoPage::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    doLayout(this);
}

void TkavroPhotoPage::mousePressEvent(QMouseEvent *event)
{
    // Any press that reaches the page, not taken by an icon or the container, counts as a
    // background tap and closes the popup.
    event->accept();
    bgClick();
}
