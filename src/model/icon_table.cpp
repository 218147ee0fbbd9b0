/*
 * Maps picture names to drawing recipes and renders them as images. kTable holds one entry per
 * name, and index() looks names up without regard to case. renderIconEntry turns an entry and a
 * size into an image according to the entry's kind. That image is either an SVG resource,
 * optionally recoloured, or a shape drawn here, such as shutter levels, rings, rotated strips or
 * design previews. Results go into a shared, mutex-guarded cache keyed by entry address and size,
 * which is cleared whole when it fills.
 */
#include "icon_table.h"

#include "design.h"

#include <QFileInfo>
#include <QHash>
#include <QMutex>
#include <QPainter>
#include <QSvgRenderer>

#include <array>

namespace kavro {

namespace {

// Colours are QRgb values as QColor::fromRgba reads them, with alpha in the top byte; 0xFF there
// means fully opaque.
constexpr TAlphaColor kWhite = 0xFFFFFFFF;
constexpr TAlphaColor kBlack = 0xFF000000;
constexpr TAlphaColor kClassicBlue = 0xFF2B65AD;

// These builders fill the table at compile time, and kinds that draw their own shape pass a null
// svg.
constexpr TIconEntry icon(const char *name, const char *svg)
{
    return {name, IconKind::Silhouette, svg, 0, 0, 0};
}
constexpr TIconEntry colored(const char *name, const char *svg, TAlphaColor color)
{
    return {name, IconKind::Colored, svg, color, 0, 0};
}
constexpr TIconEntry special(const char *name, IconKind kind)
{
    return {name, kind, nullptr, 0, 0, 0};
}
constexpr TIconEntry level(const char *name, int set, int band)
{
    // Set and band share the one param: set 3 band 2 becomes 32, which levelImage splits back with
    // / 10 and % 10.
    return {name, IconKind::Level, nullptr, 0, 0, set * 10 + band};
}
constexpr TIconEntry strip(const char *name, const char *svg, int frames)
{
    // frames is the number of rotated copies that stripImage lays side by side.
    return {name, IconKind::Strip, svg, 0, 0, frames};
}
constexpr TIconEntry preview(const char *name, int look)
{
    // look is passed on to renderDesignPreview unchanged.
    return {name, IconKind::Preview, nullptr, 0, 0, look};
}
constexpr TIconEntry drawing(const char *name, const char *svg)
{
    return {name, IconKind::Drawing, svg, 0, 0, 0};
}

// Five shutter sets of five bands each: band 1 is closed (position 86 and
// more), band 5 open.
#define KAVRO_BLINDS(set)                                                                          \
    level("blinds0" #set "-1", set, 1), level("blinds0" #set "-2", set, 2),                        \
        level("blinds0" #set "-3", set, 3), level("blinds0" #set "-4", set, 4),                    \
        level("blinds0" #set "-5", set, 5)

// std::to_array deduces the entry count, so entries are added or removed here alone. When two
// names fold to the same case, index() keeps only the later entry. KAVRO_BLINDS(2) expands by
// literal concatenation to "blinds02-1" … "blinds02-5".
constexpr auto kTable = std::to_array<TIconEntry>({
    // Numbered icons. 1-39 are the off/on pairs of the switch icon sets.
    icon("IM001", "mdi:lightbulb-outline"),
    icon("IM002", "mdi:lightbulb-on"),
    icon("IM003", "mdi:fan-off"),
    icon("IM004", "mdi:fan-speed-1"),
    icon("IM005", "mdi:fan"),
    icon("IM006", "mdi:door-open"),
    icon("IM007", "mdi:door-closed"),
    icon("IM008", "mdi:window-closed-variant"),
    icon("IM009", "mdi:window-open-variant"),
    icon("IM010", "mdi:window-open"),
    icon("IM011", "mdi:power-plug-off-outline"),
    icon("IM012", "mdi:power-plug-outline"),
    icon("IM013", "mdi:television-off"),
    icon("IM014", "mdi:television"),
    icon("IM015", "mdi:water-off"),
    icon("IM016", "mdi:water"),
    icon("IM017", "mdi:lock-open-variant-outline"),
    icon("IM018", "mdi:lock-outline"),
    icon("IM019", "mdi:garage"),
    icon("IM020", "mdi:garage-open"),
    icon("IM021", "mdi:gate"),
    icon("IM022", "mdi:gate-open"),
    icon("IM023", "mdi:speaker-off"),
    icon("IM024", "mdi:speaker"),
    icon("IM025", "mdi:radiator-off"),
    icon("IM026", "mdi:radiator"),
    icon("IM027", "mdi:ceiling-light-outline"),
    icon("IM028", "mdi:ceiling-light"),
    icon("IM029", "mdi:circle-outline"),
    icon("IM030", "mdi:circle-slice-2"),
    icon("IM031", "mdi:circle-slice-4"),
    icon("IM032", "mdi:circle-slice-6"),
    icon("IM033", "mdi:circle-slice-8"),
    icon("IM034", "mdi:shield-off-outline"),
    icon("IM035", "mdi:shield-home"),
    icon("IM036", "mdi:bell-off-outline"),
    icon("IM037", "mdi:bell-ring-outline"),
    icon("IM038", "mdi:pump-off"),
    icon("IM039", "mdi:pump"),
    icon("IM129", "mdi:movie-roll"),
    icon("IM221", "mdi:camera"),
    colored("IM221w", "mdi:camera", kWhite),
    icon("IM226", "mdi:weather-night"),
    icon("IM241", "mdi:home"),
    // Connection status: failed, connecting, connected.
    icon("IM411", "mdi:lan-disconnect"),
    icon("IM415", "mdi:lan-pending"),
    icon("IM419", "mdi:lan-connect"),
    // Room temperature modes: eco, comfort, away.
    icon("IM474", "mdi:leaf"),
    icon("IM475", "mdi:sofa"),
    icon("IM476", "mdi:home-export-outline"),
    special("IMnone", IconKind::Empty),

    // Switch icon sets in design one.
    icon("d1in2168", "mdi:lightbulb-outline"),
    icon("d1in2095", "mdi:lightbulb-on"),
    icon("d1in2424", "mdi:fan-off"),
    icon("d1in2423", "mdi:fan"),
    icon("d1in2688", "mdi:door-closed"),
    icon("d1in2686", "mdi:door-open"),
    icon("d1in2690", "mdi:window-open-variant"),
    icon("d1in2691", "mdi:window-open"),
    icon("d1in1069", "mdi:radiator-off"),
    icon("d1in1066", "mdi:radiator"),
    icon("d1in2671", "mdi:ceiling-light-outline"),
    icon("d1in2673", "mdi:ceiling-light"),
    icon("d1in2411", "mdi:shield-off-outline"),
    icon("d1in2410", "mdi:shield-home"),
    icon("d1in2317", "mdi:bell-off-outline"),
    icon("d1in2304", "mdi:bell-ring-outline"),

    // Shutter positions and parts.
    // Shutter sets: roller shutter, blind, roller shade, venetian blind, curtains.
    KAVRO_BLINDS(1),
    KAVRO_BLINDS(2),
    KAVRO_BLINDS(3),
    KAVRO_BLINDS(4),
    KAVRO_BLINDS(5),
    icon("lamel", "mdi:minus-thick"),

    // Design one controls.
    icon("design01icon2", "mdi:chevron-left"),
    icon("design01icon5", "mdi:power-on"),
    icon("design01icon6", "mdi:power-off"),
    icon("design01iconplus", "mdi:plus"),
    icon("design01iconmin", "mdi:minus"),
    icon("design01pageindi", "mdi:chevron-right"),
    icon("design01buttonbg", "mdi:circle"),
    icon("design01chartp1", "mdi:clock-outline"),
    icon("design01chartp2", "mdi:calendar-today"),
    icon("design01chartp3", "mdi:calendar-week"),
    icon("design01chartp4", "mdi:calendar-month"),
    icon("design01chartp5", "mdi:calendar-multiple"),
    preview("design01preview1", 1),
    preview("design01preview2", 2),
    preview("design01preview3", 3),
    preview("design01preview4", 4),
    preview("design01preview5", 5),
    preview("design01preview6", 6),
    preview("design01preview7", 7),
    preview("design01preview_dm", 8),

    // Classic controls: page arrows in three colours, plus/minus in black ("z")
    // and white ("w"), chart periods.
    colored("pageiconBlauw", "mdi:chevron-right", kClassicBlue),
    colored("pageiconWit", "mdi:chevron-right", kWhite),
    colored("pageiconZwart", "mdi:chevron-right", kBlack),
    colored("plusz", "mdi:plus-circle", kBlack),
    colored("minz", "mdi:minus-circle", kBlack),
    colored("plusw", "mdi:plus-circle", kWhite),
    colored("minw", "mdi:minus-circle", kWhite),
    icon("cal-hour", "mdi:clock-outline"),
    icon("cal-day", "mdi:calendar-today"),
    icon("cal-week", "mdi:calendar-week"),
    icon("cal-month", "mdi:calendar-month"),
    icon("cal-year", "mdi:calendar-multiple"),

    // Main window.
    colored("BBclose", "mdi:window-close", kWhite),
    colored("BBmin", "mdi:window-minimize", kWhite),
    colored("BBnorm", "mdi:window-restore", kWhite),
    colored("intro1", "mdi:home-automation", 0xFF2DBECD),
    colored("intro2", "mdi:gesture-tap", 0xFF2DBECD),
    colored("intro3", "mdi:bell-ring-outline", 0xFF2DBECD),
    colored("intro4", "mdi:cog-outline", 0xFF2DBECD),
    // Start screen: logo, slogan (English, Dutch) and the four seasons; the
    // seasons are asked for as "winter.jpeg" and so on.
    drawing("startuplogo", "demo:startuplogo"),
    drawing("hiuhentext", "demo:hiuhentext"),
    drawing("hiuhnltext", "demo:hiuhnltext"),
    drawing("winter", "demo:winter"),
    drawing("lente", "demo:lente"),
    drawing("zomer", "demo:zomer"),
    drawing("herfst", "demo:herfst"),

    // Room temperature control.
    icon("rtc001", "mdi:fan"),
    icon("rtc002", "mdi:thermometer"),
    icon("rtc003", "mdi:window-open-variant"),
    icon("rtc004", "mdi:snowflake-thermometer"),
    icon("rtc004d1", "mdi:snowflake-thermometer"),
    icon("rtc005", "mdi:thermometer-alert"),
    icon("rtc006", "mdi:help-circle-outline"),
    icon("rtc007", "mdi:snowflake"),
    icon("rtc008", "mdi:power"),
    icon("rtc008d1", "mdi:power"),
    icon("rtc009", "mdi:fire"),
    icon("rtc010", "mdi:water-alert"),
    icon("rtc011", "mdi:leaf"),
    icon("rtc012", "mdi:weather-night"),
    icon("rtc013", "mdi:home-export-outline"),
    icon("rtc014", "mdi:snowflake-thermometer"),
    icon("rtc018", "mdi:power"),
    icon("rtc019", "mdi:water-alert"),
    icon("rtc020d1", "mdi:home-export-outline"),
    icon("rtc021d1", "mdi:sofa"),
    icon("rtc022d1", "mdi:leaf"),
    icon("rtc023d1", "mdi:weather-night"),
    icon("rtc030d1", "mdi:snowflake-alert"),
    icon("rtc031d1", "mdi:snowflake"),
    icon("rtc032d1", "mdi:fire-alert"),
    icon("rtc033d1", "mdi:fire"),
    icon("rtc035d1", "mdi:fan-chevron-up"),
    icon("rtc036d1", "mdi:fan-chevron-down"),
    special("rtcdesign01-r1", IconKind::Ring),
    special("rtcdesign01-r2", IconKind::Ring),
    special("rtcdesign01-r3", IconKind::Ring),
    icon("rtcdesign01-r4", "mdi:circle"),
    colored("rtcdesign01-r4dm", "mdi:circle", 0xFF404358),
    // HVAC modes: off, auto, heat, cool, dehumidify, fan only.
    icon("hvac021", "mdi:power"),
    icon("hvac022", "mdi:thermostat-auto"),
    icon("hvac023", "mdi:fire"),
    icon("hvac024", "mdi:snowflake"),
    icon("hvac025", "mdi:water-percent"),
    icon("hvac026", "mdi:fan"),
    // Classic mode button backgrounds: light, dark, blue and red.
    colored("KnL0", "mdi:circle", 0xFFE5E5EA),
    colored("KnD1", "mdi:circle", 0xFF4D4D4D),
    colored("KnB1", "mdi:circle", 0xFF147EFB),
    colored("KnR1", "mdi:circle", 0xFFE53935),

    // Colour light popup.
    icon("rgbmode0a", "mdi:circle-outline"),
    icon("rgbmode0b", "mdi:circle"),
    icon("rgbmode0d1", "mdi:tune-vertical"),
    icon("rgbmode1", "mdi:palette"),
    icon("rgbmode1d1", "mdi:palette"),
    icon("rgbmode2", "mdi:brightness-6"),
    icon("rgbmode2d1", "mdi:brightness-6"),
    icon("rgbmode3", "mdi:tune-vertical"),
    icon("rgbmode3d1", "mdi:tune-vertical-variant"),

    // Audio players.
    icon("sonosmute", "mdi:volume-off"),
    icon("sonosspeaker", "mdi:volume-high"),
    icon("sonosfullscreen", "mdi:fullscreen"),
    icon("sonosshuffle", "mdi:shuffle-variant"),
    icon("sonosprev", "mdi:skip-previous"),
    icon("sonospause", "mdi:pause"),
    icon("sonosplay", "mdi:play"),
    icon("sonosnext", "mdi:skip-next"),
    icon("sonosrepeat", "mdi:repeat"),
    icon("sonosrepeat1", "mdi:repeat-once"),
    icon("sonosfavorite", "mdi:star"),
    icon("sonosqueue", "mdi:playlist-music"),
    icon("sonosroom", "mdi:speaker-multiple"),
    special("sonosseekbar", IconKind::Fill),
    icon("sonoscheckoff", "mdi:checkbox-blank-circle-outline"),
    icon("sonoscheckon", "mdi:checkbox-marked-circle"),
    icon("backx", "mdi:close"),

    // Energy management: appliances, flow overview, chargers.
    icon("sem_icon_active", "mdi:lightning-bolt-circle"),
    icon("sem_icon_scheduled", "mdi:clock-outline"),
    icon("sem_icon_prio", "mdi:priority-high"),
    icon("sem_icon_otheruser", "mdi:power-plug-outline"),
    icon("sem_icon_ocpp", "mdi:ev-station"),
    icon("sem_icon_dishwasher", "mdi:dishwasher"),
    icon("sem_icon_washer", "mdi:washing-machine"),
    icon("sem_icon_dryer", "mdi:tumble-dryer"),
    icon("sem_icon_boiler", "mdi:water-boiler"),
    icon("sem_icon_heater", "mdi:radiator"),
    icon("sem_icon_cooler", "mdi:air-conditioner"),
    icon("sem_icon_pump", "mdi:pump"),
    icon("sem_icon_vacuum", "mdi:robot-vacuum"),
    icon("sem_home", "mdi:home-outline"),
    icon("sem_home_bg", "mdi:home"),
    icon("sem_usage", "mdi:home-lightning-bolt-outline"),
    icon("sem_grid", "mdi:transmission-tower"),
    icon("sem_prod_solar", "mdi:solar-power-variant"),
    icon("sem_prod_turbine", "mdi:wind-turbine"),
    icon("sem_bat_s0", "mdi:battery-outline"),
    icon("sem_bat_s1", "mdi:battery-30"),
    icon("sem_bat_s2", "mdi:battery-50"),
    icon("sem_bat_s3", "mdi:battery-70"),
    icon("sem_bat_s4", "mdi:battery"),
    // Charging (r) and discharging (g) battery, by fill.
    icon("sem_bat_r1", "mdi:battery-charging-20"),
    icon("sem_bat_r2", "mdi:battery-charging-40"),
    icon("sem_bat_r3", "mdi:battery-charging-70"),
    icon("sem_bat_r4", "mdi:battery-charging-100"),
    icon("sem_bat_g1", "mdi:battery-20"),
    icon("sem_bat_g2", "mdi:battery-40"),
    icon("sem_bat_g3", "mdi:battery-70"),
    icon("sem_bat_g4", "mdi:battery"),
    icon("sem_arrow_toright", "mdi:arrow-right-bold"),
    icon("sem_arrow_toleft", "mdi:arrow-left-bold"),
    colored("sem_arrow_toright_l", "mdi:arrow-right-bold", 0xFF2DBECD),
    colored("sem_arrow_toleft_l", "mdi:arrow-left-bold", 0xFF2DBECD),
    colored("sem_arrow_toright_d", "mdi:arrow-right-bold", 0xFFDCE3FF),
    colored("sem_arrow_toleft_d", "mdi:arrow-left-bold", 0xFFDCE3FF),
    colored("sem_arrow_toright_dg", "mdi:arrow-right-bold", 0xFF96B4B3),
    colored("sem_arrow_toleft_dg", "mdi:arrow-left-bold", 0xFF96B4B3),
    colored("sem_arrow_toright_dp", "mdi:arrow-right-bold", 0xFFFDF3F4),
    colored("sem_arrow_toleft_dp", "mdi:arrow-left-bold", 0xFFFDF3F4),
    // Charger states: available, plugged in, charging, suspended, reserved or
    // unavailable, faulted; buttons unplug and fast charging.
    icon("ocpp04", "mdi:ev-station"),
    icon("ocpp01", "mdi:ev-plug-type2"),
    icon("ocpp07", "mdi:battery-charging-high"),
    icon("ocpp06", "mdi:pause-circle-outline"),
    icon("ocpp02", "mdi:cancel"),
    icon("ocpp03", "mdi:alert-circle-outline"),
    icon("ocpp08", "mdi:power-plug-off-outline"),
    icon("ocpp09", "mdi:flash"),

    // Weather: "WI_" + the weather service's icon code.
    icon("WI_01d", "mdi:weather-sunny"),
    icon("WI_01n", "mdi:weather-night"),
    icon("WI_02d", "mdi:weather-partly-cloudy"),
    icon("WI_02n", "mdi:weather-night-partly-cloudy"),
    icon("WI_03d", "mdi:weather-cloudy"),
    icon("WI_03n", "mdi:weather-cloudy"),
    icon("WI_04d", "mdi:weather-cloudy"),
    icon("WI_04n", "mdi:weather-cloudy"),
    icon("WI_09d", "mdi:weather-pouring"),
    icon("WI_09n", "mdi:weather-pouring"),
    icon("WI_10d", "mdi:weather-partly-rainy"),
    icon("WI_10n", "mdi:weather-rainy"),
    icon("WI_11d", "mdi:weather-lightning-rainy"),
    icon("WI_11n", "mdi:weather-lightning-rainy"),
    icon("WI_13d", "mdi:weather-snowy"),
    icon("WI_13n", "mdi:weather-snowy"),
    icon("WI_50d", "mdi:weather-fog"),
    icon("WI_50n", "mdi:weather-fog"),
    icon("WI_nodata", "mdi:cloud-question"),
    icon("WI_error", "mdi:cloud-alert"),
    icon("WI_rain", "mdi:weather-pouring"),
    icon("WI_wind", "mdi:weather-windy"),
    icon("sunriseicon2", "mdi:weather-sunset-up"),
    icon("sunseticon2", "mdi:weather-sunset-down"),

    // Alerts: waiting indicator of six frames in one row.
    strip("rotate", "mdi:loading", 6),

    // Demo mode pictures: page backgrounds (tiles), floor plans, room pictures.
    drawing("krullenrechts", "demo:krullenrechts"),
    drawing("darklinnen", "demo:darklinnen"),
    drawing("tegels", "demo:tegels"),
    drawing("curtains", "demo:curtains"),
    drawing("linen1", "demo:linen1"),
    drawing("linen2", "demo:linen2"),
    drawing("linen3", "demo:linen3"),
    drawing("linen4", "demo:linen4"),
    drawing("linen5", "demo:linen5"),
    drawing("linen6", "demo:linen6"),
    drawing("demo1_floorplan", "demo:demo1_floorplan"),
    drawing("demo1_icon_fp", "demo:demo1_icon_fp"),
    drawing("demo1_bedroom", "demo:demo1_bedroom"),
    drawing("demo1_kitchen", "demo:demo1_kitchen"),
    drawing("demo1_living", "demo:demo1_living"),
    drawing("demo2_officefp", "demo:demo2_officefp"),
});

#undef KAVRO_BLINDS

QString lookupKey(QStringView name)
{
    // Case folding rather than lowering, so lookups match the way index() stores names.
    return name.toString().toCaseFolded();
}

const QHash<QString, const TIconEntry *> &index()
{
    // Built once, on first use. The stored pointers stay valid because kTable has static storage,
    // and insert replaces an earlier entry whose name folds alike.
    static const QHash<QString, const TIconEntry *> map = [] {
        QHash<QString, const TIconEntry *> m;
        for (const TIconEntry &e : kTable)
            m.insert(QString::fromLatin1(e.name).toCaseFolded(), &e);
        return m;
    }();
    return map;
}

QImage newImage(QSize size)
{
    // Premultiplied while painting; renderIconEntryUncached converts to plain ARGB32 at the end.
    // The fill is needed because a new QImage's pixels are uninitialised.
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    return image;
}

// The square of the largest side that fits, centred.
QRectF centredSquare(QSizeF size, double share = 1.0)
{
    // Example: 100x60 with share 1 gives a 60 square at (20, 0); with share 0.6 it gives a 36
    // square at (32, 12).
    const double side = qMin(size.width(), size.height()) * share;
    return QRectF((size.width() - side) / 2, (size.height() - side) / 2, side, side);
}

bool drawSvg(QPainter &p, const char *svgRef, const QRectF &target)
{
    QSvgRenderer renderer(iconResourcePath(svgRef));
    // A null ref gives an empty path, and an unknown resource gives an invalid renderer; both
    // report false instead of drawing.
    if (!renderer.isValid())
        return false;
    renderer.render(&p, target);
    return true;
}

// The SVG alone, in black or in a colour.
QImage svgImage(const char *svgRef, QSize size, TAlphaColor color, double share = 1.0)
{
    QImage image = newImage(size);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    // A null image is returned when the SVG fails to load, and callers treat that as nothing to
    // show.
    if (!drawSvg(p, svgRef, centredSquare(size, share)))
        return {};
    // Color 0 and black keep the SVG as drawn. SourceIn repaints every drawn pixel in the colour
    // while keeping its coverage, so anti-aliased edges stay smooth.
    if (color != 0 && color != kBlack) {
        p.setCompositionMode(QPainter::CompositionMode_SourceIn);
        p.fillRect(image.rect(), QColor::fromRgba(color));
    }
    p.end();
    return image;
}

// A window with its shutter, blind or curtains closed over a share of it.
QImage levelImage(const TIconEntry &e, QSize size)
{
    const int set = e.param / 10;
    // Band 1 gives closed 1.0, band 3 gives 0.5 and band 5 gives 0; bands outside 1..5 are
    // clamped.
    const double closed = (5 - qBound(1, e.param % 10, 5)) / 4.0;
    QImage image = newImage(size);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF square = centredSquare(size);
    const double u = square.width() / 24; // the 24-unit grid of the icon set
    // The frame is inset 3u and stroked 2u wide, centred on its edge. The stroke's inner side
    // therefore lies 1u further in, which is where inside begins.
    const QRectF frame = square.adjusted(3 * u, 3 * u, -3 * u, -3 * u);
    p.setPen(QPen(Qt::black, 2 * u, Qt::SolidLine, Qt::SquareCap, Qt::MiterJoin));
    p.setBrush(Qt::NoBrush);
    p.drawRect(frame);
    p.setPen(Qt::NoPen);
    p.setBrush(Qt::black);
    const QRectF inside = frame.adjusted(u, u, -u, -u);
    // covered is the height, measured from the top, that the shutter hides; a fully open band
    // gives 0.
    const double covered = inside.height() * closed;
    switch (set) {
    case 1: // roller shutter: slats with gaps
        // Slats are 1.6u tall every 2.5u, and the last one is cut at the covered edge. A slat that
        // would start within 0.5u of that edge is skipped, and with closed 0 no slats are drawn.
        for (double y = inside.top(); y < inside.top() + covered - 0.5 * u; y += 2.5 * u)
            p.drawRect(QRectF(inside.left(), y, inside.width(),
                              qMin(1.6 * u, inside.top() + covered - y)));
        break;
    case 2: // blind: solid with a bar at its edge
        p.drawRect(QRectF(inside.left(), inside.top(), inside.width(), covered));
        // The bar is 2u tall, centred on the covered edge and 1u wider than the frame on each
        // side, so it still shows when fully open.
        p.drawRect(
            QRectF(frame.left() - u, inside.top() + covered - u, frame.width() + 2 * u, 2 * u));
        break;
    case 3: // roller shade: a box at the top, the shade and its pull ring
        p.drawRect(QRectF(frame.left() - u, frame.top() - u, frame.width() + 2 * u, 3 * u));
        p.drawRect(QRectF(inside.left(), inside.top(), inside.width(), covered));
        // The pull ring of radius 1.2u hangs just below the shade's edge and moves down with it as
        // the shade closes.
        p.drawEllipse(QPointF(inside.center().x(), inside.top() + covered + 1.2 * u), 1.2 * u,
                      1.2 * u);
        break;
    case 4: // venetian blind: thin slats and a cord
        for (double y = inside.top() + 0.5 * u; y < inside.top() + covered; y += 2 * u)
            p.drawRect(QRectF(inside.left(), y, inside.width(), u));
        // The cord is at least 3u long, so it shows even when the blind is open.
        p.drawRect(QRectF(inside.right() - 2 * u, inside.top(), 0.6 * u, qMax(covered, 3 * u)));
        break;
    // Set 5 and any other set number draw curtains.
    default: { // curtains: two panels drawn in from the sides
        // Each panel covers half the width times closed, but never less than 12% of that half, so
        // an open window still shows the gathered curtains.
        const double w = inside.width() / 2 * qMax(closed, 0.12);
        p.drawRect(QRectF(inside.left(), inside.top(), w, inside.height()));
        p.drawRect(QRectF(inside.right() - w, inside.top(), w, inside.height()));
        p.drawRect(QRectF(frame.left() - u, frame.top() - u, frame.width() + 2 * u, 2 * u));
        break;
    }
    }
    return image;
}

QImage stripImage(const TIconEntry &e, QSize size)
{
    // A param below 1 still draws one frame.
    const int frames = qMax(1, e.param);
    // Integer division: columns left over from a width not divisible by frames stay transparent,
    // and a width below frames gives 0 and a null image.
    const int frameWidth = size.width() / frames;
    if (frameWidth <= 0)
        return {};
    const QSize frameSize(frameWidth, size.height());
    // One frame is rendered once and reused for every copy.
    const QImage frame = svgImage(e.svg, frameSize, 0);
    if (frame.isNull())
        return {};
    QImage image = newImage(size);
    QPainter p(&image);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    for (int i = 0; i < frames; ++i) {
        p.save();
        p.translate(frameWidth * i + frameWidth / 2.0, size.height() / 2.0);
        // Each copy turns about its own centre by 360 * i / frames degrees; with 6 frames that is
        // 0, 60, … 300.
        p.rotate(360.0 * i / frames);
        p.translate(-frameWidth / 2.0, -size.height() / 2.0);
        p.drawImage(0, 0, frame);
        p.restore();
    }
    return image;
}

// The size a drawing's SVG gives itself, looked up once per drawing.
QSize drawingSize(const char *svgRef)
{
    // Keyed by the pointer, not the text, since refs come from the table's string literals. A
    // failed load is stored as an empty size and is not retried.
    static QHash<const char *, QSize> sizes;
    if (auto it = sizes.constFind(svgRef); it != sizes.constEnd())
        return it.value();
    const QSvgRenderer renderer(iconResourcePath(svgRef));
    const QSize size = renderer.isValid() ? renderer.defaultSize() : QSize();
    sizes.insert(svgRef, size);
    return size;
}

// The whole drawing as large as fits, centred. Clipped to its own frame:
// tiles draw the parts that run over one edge again at the opposite edge.
QImage drawingImage(const char *svgRef, QSize size)
{
    QSvgRenderer renderer(iconResourcePath(svgRef));
    if (!renderer.isValid())
        return {};
    // The view box sets the drawing's proportions, and the default size is the fallback when there
    // is no view box.
    QSizeF own = renderer.viewBoxF().size();
    if (own.isEmpty())
        own = renderer.defaultSize();
    if (own.isEmpty())
        return {};
    // Example: a 200x100 view box in 400x400 becomes 400x200, placed at (0, 100).
    const QSizeF fitted = own.scaled(QSizeF(size), Qt::KeepAspectRatio);
    const QRectF target((size.width() - fitted.width()) / 2, (size.height() - fitted.height()) / 2,
                        fitted.width(), fitted.height());
    QImage image = newImage(size);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    p.setClipRect(target);
    renderer.render(&p, target);
    return image;
}

QImage ringImage(QSize size)
{
    QImage image = newImage(size);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF square = centredSquare(size);
    // The pen is one eighth of the side. The ellipse is inset by half the pen so the stroke stays
    // within the square.
    const double width = square.width() / 8;
    QPen pen(Qt::black, width);
    p.setPen(pen);
    p.drawEllipse(square.adjusted(width / 2, width / 2, -width / 2, -width / 2));
    return image;
}

} // namespace

QString numberedIconName(int nr)
{
    // Pads to at least three digits: 7 gives "IM007" and 129 gives "IM129"; wider numbers are not
    // cut.
    return QStringLiteral("IM%1").arg(nr, 3, 10, QLatin1Char('0'));
}

std::span<const TIconEntry> iconTable()
{
    return kTable;
}

const TIconEntry *findIconEntry(const QString &name)
{
    if (name.isEmpty())
        return nullptr;
    const auto &map = index();
    if (auto it = map.constFind(lookupKey(name)); it != map.constEnd())
        return it.value();
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    // As a second try, the extension after the last dot is dropped, so "winter.jpeg" finds
    // "winter". dot > 0 keeps whole a name whose only dot is its first character. Only one
    // extension is removed, so "a.b.png" looks for "a.b".
    if (dot > 0) {
        if (auto it = map.constFind(lookupKey(QStringView(name).left(dot))); it != map.constEnd())
            return it.value();
    }
    return nullptr;
}

QString iconResourcePath(const char *svgRef)
{
    if (!svgRef)
        return {};
    QString ref = QString::fromLatin1(svgRef);
    // "demo:" refs map to ":/demoimages/<rest>.svg" and "mdi:" refs to ":/icons/<rest>.svg". Any
    // other ref keeps its whole text under ":/icons/".
    if (ref.startsWith(QLatin1String("demo:")))
        return QStringLiteral(":/demoimages/") + ref.mid(5) + QStringLiteral(".svg");
    if (ref.startsWith(QLatin1String("mdi:")))
        ref.remove(0, 4);
    return QStringLiteral(":/icons/") + ref + QStringLiteral(".svg");
}

QSize defaultIconSize(const TIconEntry &entry)
{
    // renderIconEntry uses this when it is passed an empty size; kinds not listed here get
    // 128x128.
    switch (entry.kind) {
    case IconKind::Picture:
        return {640, 480};
    case IconKind::Solid:
        return {256, 256};
    case IconKind::Strip:
        // One 64-pixel square per frame, so "rotate" with 6 frames gets 384x64.
        return {64 * qMax(1, entry.param), 64};
    case IconKind::Preview:
        return {180, 320};
    case IconKind::Fill:
        return {64, 64};
    case IconKind::Drawing: {
        const QSize own = drawingSize(entry.svg);
        // A drawing whose SVG gives no usable size falls back to 640x480.
        return own.isEmpty() ? QSize(640, 480) : own;
    }
    default:
        return {128, 128};
    }
}

namespace {

// Rendered pictures by entry and size: rows that show the same icon share
// one image instead of drawing the picture again each.
struct TRenderCache
{
    // On reaching this limit the whole cache is cleared before the next insert, not just its
    // oldest entry.
    static constexpr int kMaxEntries = 512;
    QMutex mutex;
    // The key is the entry's address, which is unique per table entry, plus the size packed as
    // width << 32 | height.
    QHash<QPair<const TIconEntry *, quint64>, QImage> images;
};

TRenderCache &renderCache()
{
    // Created on first use and shared by every caller and thread.
    static TRenderCache cache;
    return cache;
}

// Declared ahead because renderIconEntry, which is defined before it, calls it.
QImage renderIconEntryUncached(const TIconEntry &e, QSize size);

} // namespace

QImage renderIconEntry(const TIconEntry &e, QSize size)
{
    // An empty size, with either side 0 or below, asks for the entry's default size.
    if (size.isEmpty())
        size = defaultIconSize(e);
    // A side beyond 8192, or a default that is still not positive, gives a null image without
    // rendering.
    if (size.width() <= 0 || size.height() <= 0 || size.width() > 8192 || size.height() > 8192)
        return {};
    TRenderCache &cache = renderCache();
    const QPair<const TIconEntry *, quint64> key(&e, (quint64(quint32(size.width())) << 32) |
                                                         quint32(size.height()));
    {
        // Scoped so that the lock is released before rendering starts.
        QMutexLocker lock(&cache.mutex);
        const auto it = cache.images.constFind(key);
        if (it != cache.images.constEnd())
            return *it;
    }
    // Rendering runs without the lock, so slow drawings do not block other lookups. Two callers
    // missing the same key may both render it, and the later insert replaces the earlier one. A
    // null result is cached too, so a failing entry is not drawn again at that size.
    const QImage image = renderIconEntryUncached(e, size);
    QMutexLocker lock(&cache.mutex);
    if (cache.images.size() >= TRenderCache::kMaxEntries)
        cache.images.clear();
    cache.images.insert(key, image);
    return image;
}

namespace {

QImage renderIconEntryUncached(const TIconEntry &e, QSize size)
{
    QImage image;
    switch (e.kind) {
    case IconKind::Silhouette:
        image = svgImage(e.svg, size, 0);
        break;
    case IconKind::Colored:
        image = svgImage(e.svg, size, e.color);
        break;
    case IconKind::Picture: {
        // The foreground takes 0.6 of the smaller side, recoloured with color, and is centred on
        // an image filled with background.
        const QImage fg = svgImage(e.svg, size, e.color, 0.6);
        if (fg.isNull())
            return {};
        image = newImage(size);
        image.fill(QColor::fromRgba(e.background));
        QPainter p(&image);
        p.drawImage(0, 0, fg);
        break;
    }
    case IconKind::Solid:
        image = newImage(size);
        image.fill(QColor::fromRgba(e.color));
        break;
    case IconKind::Empty:
        image = newImage(size);
        break;
    case IconKind::Fill:
        image = newImage(size);
        image.fill(Qt::black);
        break;
    case IconKind::Ring:
        image = ringImage(size);
        break;
    case IconKind::Level:
        image = levelImage(e, size);
        break;
    case IconKind::Strip:
        image = stripImage(e, size);
        break;
    case IconKind::Preview:
        image = renderDesignPreview(e.param, size);
        break;
    case IconKind::Drawing:
        image = drawingImage(e.svg, size);
        break;
    }
    // A kind with no case in this switch also leaves image null.
    if (image.isNull())
        return {};
    // Callers and the cache receive plain, non-premultiplied ARGB32.
    return image.convertToFormat(QImage::Format_ARGB32);
}

} // namespace

} // namespace kavro
