#pragma once

#include "page.h"
#include "page_controller.h"
#include "rtc_status.h"
#include "sinks.h"
#include "sonos_cell.h"
#include "status_router.h"

#include <QImage>
#include <QList>
#include <QPointer>
#include <QRectF>
#include <QSize>
#include <QWidget>

#include <functional>
#include <optional>

class QLabel;
class QTimer;
class TkavroBaseCell;
class TkavroPageComponent;
class TkavroPhotoPage;
class TxFlexLabel;

// Placement rules of a floor-plan page, as pure functions.
namespace kavro::photo {

// Where the plan lies on the page: left and top corner, width and height.
struct TPlanArea
{
    double x0 = 0;
    double y0 = 0;
    double W = 0;
    double H = 0;
    double scale = 1;
    bool hasPlan = false;
};

// Border styles 1-3: the margin left, right and on top, and the space kept
// free below the plan (for the popup).
double planMargin(int border);
double planBottomSpace(int border, double gsf);
// The plan of natural size plan (empty: no plan) on a page of that size.
TPlanArea planArea(int border, QSizeF page, QSizeF plan, double gsf);

// What an icon's place and size depend on.
struct TIconPlacement
{
    bool istext = false;
    bool isclock = false;
    bool sizeset = false;
    // Compact players, weather views and energy overviews: sizex × sizey pixels.
    bool pixelSize = false;
    bool alignright = false;
    double posx = 0;
    double posy = 0;
    double poss = 100;
    double fontsize = 100;
    double sizex = 0;
    double sizey = 0;
    int textLength = 0;
};
// The icon's rectangle on the page, kept inside the page.
QRectF iconRect(const TIconPlacement &p, const TPlanArea &area, QSizeF page);
// The icons' text size in pixels.
double iconTextSize(const TPlanArea &area, double fontsize);

// The size a picture of natural size is decoded at to fill needed: never
// larger than either, proportions kept.
QSize decodeSize(QSize natural, QSizeF needed);
// Decodes a picture file at decodeSize(its size, needed) without making a
// full-size copy where the format can decode scaled. Null when the file is
// missing or not a picture; natural gets the picture's own size.
QImage loadScaledPicture(const QString &path, QSizeF needed, QSize *natural = nullptr);

// The thermostat picture of an icon state, heating/cooling state and eco type.
QString rtcPictureName(int iconState, int heatCoolState, int ecoType);

// Texts of value icons; nullopt keeps the value shown (not a number).
std::optional<QString> valueText(const QString &type, const QString &value, int decimals,
                                 const QString &preunits, const QString &units, double factor,
                                 double shift);

} // namespace kavro::photo

// A picture of the built-in or downloaded icons: set (number), image id
// and inverted flag, as "pfgicon0" and "icon…icim" write them ("1-0-0").
struct TkavroPhotoIconRef
{
    int nr = 0;
    int id = 0;
    bool inv = false;
    bool valid() const { return nr > 0; }
    static TkavroPhotoIconRef parse(const QString &text);
    bool operator==(const TkavroPhotoIconRef &) const = default;
};

// One control placed on a floor plan: a picture that lights up, a value
// text, a clock, a thermostat symbol, or an embedded view.
class TkavroPhotoIcon : public QWidget, public IkavroImageSink
{
    Q_OBJECT
public:
    static constexpr int kLongClickMs = 1000;
    static constexpr quint32 kDefaultBgColor = 0xFF00AFED;

    // Embedded views; each kind has a factory hook its media view installs.
    enum class ViewKind
    {
        None,
        EnergyOverview,
        CompactPlayer,
        CameraFrame,
        Weather,
        Chart,
        WebView,
    };
    using ViewFactory = std::function<QWidget *(TkavroPhotoIcon *icon, TkavroPageComponent *pc)>;
    static void setEnergyOverviewFactory(ViewFactory f);
    static void setCompactPlayerFactory(ViewFactory f);
    static void setCameraFrameFactory(ViewFactory f);
    static void setWeatherViewFactory(ViewFactory f);
    static void setChartViewFactory(ViewFactory f);
    static void setWebViewFactory(ViewFactory f);

    // isize: the page's "poss"; ifontsize: its "fontsize"; defaults: the
    // page component (icon shape and colour).
    TkavroPhotoIcon(TkavroPhotoPage *AOwner, TkavroPageComponent *pci, double isize,
                    double ifontsize, TkavroPageComponent *defaults);
    ~TkavroPhotoIcon() override;

    TkavroPageComponent *pc() const { return m_pc; }
    // Places the icon for the plan area (the page's size for clamping).
    void place(const kavro::photo::TPlanArea &area, QSizeF page);
    void doLayout();

    void setFValue(const QString &value);
    void setIValue(const QString &value, int tag);
    void setOnOff(bool ionoff);
    void setOnOff2(bool ionoff, const TkavroPhotoIconRef &icons);
    void setDimTo(double dval);
    void setStringValue(const QString &s);
    void setBGRGBColor(int r, int g, int b);
    void tickTime();
    void parseImage(const QByteArray &data);
    void imageLoaded(const QByteArray &data) override;
    void setTextColor(quint32 argb);

    void IconLongClick();
    void willHide();
    void didShow();
    void HideWebsites();
    void ShowWebsites();

    // The status ids this icon shows, and its refresh requests (id, tag).
    QStringList statusIds() const;
    QList<QPair<QString, int>> refreshRequests() const;
    // A status value for the icon (tag as its request asked; 0 for pushes).
    void takeStatus(const QString &id, const QString &value, int tag);

    // What is shown (tests and the page).
    QRectF iconRect() const { return m_rect; }
    QString text() const { return m_text; }
    bool onoff() const { return m_onoff; }
    int dimstatus() const { return m_dimstatus; }
    quint32 backgroundColor() const { return m_bgColor; }
    // The picture reference shown now (on or off), or the thermostat picture name.
    TkavroPhotoIconRef shownIcon() const;
    QString shownPictureName() const { return m_pictureName; }
    ViewKind viewKind() const { return m_viewKind; }
    QWidget *embeddedView() const { return m_view; }
    int bgtype = 1;
    bool istext = false;
    bool isicon = false;
    bool noswitchonoff = false;
    bool alignright = false;
    bool sizeset = false;
    double posx = 0;
    double posy = 0;
    double poss = 100;
    double fontsize = 100;
    double sizex = 0;
    double sizey = 0;
    double lenX = 0;

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void leaveEvent(QEvent *event) override;

private:
    void readSettings(TkavroPageComponent *defaults);
    void showText(const QString &s);
    void showRtcPicture();
    QRectF innerRect() const;
    QImage picture(const TkavroPhotoIconRef &ref, QSize size) const;
    bool isPicture() const { return isicon; }
    QColor iconTint() const;
    void makeView();

    TkavroPhotoPage *m_page = nullptr;
    TkavroPageComponent *m_pc = nullptr;
    QString m_type;
    QRectF m_rect;
    double m_margin = 0;
    bool m_onoff = false;
    bool m_hasdimstatus = false;
    int m_dimstatus = 0;
    TkavroPhotoIconRef m_fgicon0;
    TkavroPhotoIconRef m_fgicon1;
    std::optional<TkavroPhotoIconRef> m_onOverride;
    QString m_pictureName;
    QImage m_album;
    QString m_albumUrl;
    quint32 m_bgColor = kDefaultBgColor;
    quint32 m_textColor = 0xFF000000;
    bool m_whiteicon = false;
    int m_pageIconColor = 0;
    int m_showEcoType = 0;
    TRtcState m_rtc;
    int m_decimals = 2;
    QString m_units;
    QString m_preunits;
    double m_factor = 1;
    double m_shift = 0;
    QString m_baseText;
    bool m_knxtext = false;
    QString m_timeformat;
    qint64 m_timevalue = 0;
    bool m_hasTime = false;
    QTimer *m_timeticker = nullptr;
    int m_rgb[3] = {0, 0, 0};
    QString m_text;
    QLabel *m_textLabel = nullptr;
    TxFlexLabel *m_flexLabel = nullptr;
    ViewKind m_viewKind = ViewKind::None;
    QWidget *m_view = nullptr;
    bool m_usebg = true;
    QTimer *m_longtimer = nullptr;
    bool m_mdown = false;
    bool m_longDone = false;
    qint64 m_lastSemAsk = 0;
};

// The body of a page controller for a floor-plan page (iex 1): the plan
// with its icons, and a popup cell that slides in at the bottom.
class TkavroPhotoPage : public QWidget,
                        public IkavroPage,
                        public IkavroStatusReceiver,
                        public IkavroStatusStringSink,
                        public IkavroRoutedPage
{
    Q_OBJECT
public:
    static constexpr int kTickMs = 250;
    static constexpr qint64 kPopupIdleMs = 10000;

    TkavroPhotoPage(TkavroPageController *AOwner, TkavroPageComponent *pci);
    ~TkavroPhotoPage() override;

    // Installs the photo page as the body of iex 1 pages.
    static void install();

    TkavroPageComponent *pc() const { return m_pc; }
    const QList<TkavroPhotoIcon *> &icons() const { return m_icons; }
    TkavroBaseCell *popupCell() const { return m_cell; }
    QWidget *popupContainer() const { return m_container; }
    int bordertype() const { return m_bordertype; }
    const kavro::photo::TPlanArea &planArea() const { return m_area; }
    // The plan picture kept for drawing (scaled to what the page shows).
    const QImage &planImage() const { return m_FGbitmap; }
    QSize planNaturalSize() const { return m_planNatural; }

    void onIconClick(TkavroPhotoIcon *pi, bool longClick);
    // The full view of an audio player opened from an icon (classic look).
    void openSonosFS(TkavroPageComponent *c);
    void endSonosFS();
    TSonosFSView *sonosFS() const { return m_sonosFS; }
    void bgClick();
    void Tick();

    // IkavroRoutedPage
    void setStatusRouter(TkavroStatusRouter *router, const QList<int> &pagePath) override;
    // IkavroStatusReceiver: an "S" line, the whole rest of the line as value.
    void processStatusString(const QString &group, const QString &value,
                             const QString &ttype) override;
    // IkavroStatusStringSink: the answers to this page's requests.
    void processStatusString(const QString &group, const QString &value, int tag) override;

    // IkavroPage
    void SetfgColor(quint32 c) override;
    void SetbgColor(quint32 c) override;
    void SetspColor(quint32 c) override;
    quint32 GetfgColor() const override { return FfgColor; }
    quint32 GetbgColor() const override { return FbgColor; }
    quint32 GetspColor() const override { return FspColor; }
    void iconsVisibilityUpdate() override;
    void RebuildPage() override;
    void doLayout(QObject *Sender) override;
    void doLayoutFR() override;
    void doLayoutFR2() override;
    void doLayoutE(QObject *Sender, bool forceRepaint) override;
    void GotoPage(TkavroPageComponent *pagecomponent) override;
    void GoneToPage(TkavroPageComponent *pagecomponent) override {}
    bool Confirm(QObject *Sender, const QString &msg) override;
    void setBGimage(const QImage &bmp, int mode) override;
    void DoResize(QObject *Sender) override;
    void DoRealign(QObject *Sender) override;
    void processStatusData(const QString &S) override;
    void RefreshValues(QObject *Sender) override;
    void RefreshImages() override;
    void HideWebsites() override;
    void ShowWebsites() override;
    void willShow() override {}
    void willHide() override;
    void didShow() override;
    void userActive() override;
    void removeAllSenders() override;
    bool isVis() const override;

    // Finds the page a "subpage" icon opens.


protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;

private:
    void loadPlan();
    void decodePlan(QSizeF needed);
    void closePopup();
    void registerIcons();
    void layoutContainer();
    int popupHeight(const TkavroPageComponent *c) const;

    TkavroPageComponent *m_pc = nullptr;
    TkavroPageController *xOwner = nullptr;
    QList<TkavroPhotoIcon *> m_icons;
    QImage m_BGbitmap;
    int m_bgImageMode = 0;
    int m_fgImageID = -1;
    QImage m_FGbitmap;
    QSize m_planNatural;
    QString m_planPath;
    bool m_planDemo = false;
    bool m_planLogged = false;
    quint32 FfgColor = 0xFF000000;
    quint32 FbgColor = 0xFFFFFFFF;
    quint32 FspColor = 0xFFE0E0E0;
    int pageIconColor = 0;
    QWidget *m_container = nullptr;
    QPointer<TkavroBaseCell> m_cell;
    QPointer<TSonosFSView> m_sonosFS;
    int m_containerHeight = 0;
    bool preferFS = false;
    qint64 lastUserActive = 0;
    QTimer *m_ticktimer = nullptr;
    int m_bordertype = 3;
    double m_poss = 100;
    double m_fontsize = 100;
    kavro::photo::TPlanArea m_area;
    TkavroStatusRouter *m_router = nullptr;
    QList<int> m_pagePath;
};
