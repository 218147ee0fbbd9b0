/*
 * Turns a design type and colour scheme into concrete looks: palette colours, font definitions,
 * card outlines, widget style sheets and preview images. paletteColor is the base lookup into a
 * role-by-scheme table. It returns 0 for any design other than kDesignOne or for an invalid
 * scheme, and the separator, style and preview helpers build on it. Look numbers map to and from a
 * (design type, scheme, auto dark) choice through lookForDesign and designForLook. Cards are drawn
 * by makeCardShape and then cardPath for the real size; styled widgets go through styleColors and
 * then styleSheetFor. TkavroDesign is one shared object that holds the current type, scheme and
 * font scale.
 */
#include "design.h"

#include <QColor>
#include <QLinearGradient>
#include <QPainter>

#include <array>
#include <cmath>

namespace kavro {

namespace {

using SchemeColors = std::array<TAlphaColor, kColorSchemeCount>;

// One row per role, one column per colour scheme 1-6.
constexpr std::array<SchemeColors, kPaletteRoleCount> kPalette = {{
    /* Accent */ {0xFF2DBECD, 0xFF00AFED, 0xFFFD687D, 0xFF5F6480, 0xFF4E8C8C, 0xFF98667E},
    /* CardHighlight */ {0xFF2DBECD, 0xFF00AFED, 0xFFFD687D, 0xFF5F6480, 0xFF4E8C8C, 0xFFFDF3F4},
    /* SelectedText */ {0xFFF4F4F8, 0xFFF4F4F8, 0xFFF4F4F8, 0xFF5F6480, 0xFF204B44, 0xFF3E2635},
    /* Text */ {0xFF4A4A4A, 0xFF4A4A4A, 0xFF4A4A4A, 0xFFFFFFFF, 0xFFFBFDFD, 0xFFFDF3F4},
    /* SecondaryText */ {0xFFF4F4F8, 0xFFF4F4F8, 0xFFF4F4F8, 0xFFFFFFFF, 0xFFFFFFFF, 0xFF98667E},
    /* PageBackground */ {0xFFEFEFF4, 0xFFEFEFF4, 0xFFEFEFF4, 0xFF10101C, 0xFF0D2726, 0xFF1F101B},
    /* Card */ {0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF, 0xFF212436, 0xFF204B44, 0xFF3E2635},
    /* PhotoPageBackground */
    {0xFF2DBECD, 0xFF00AFED, 0xFFFD687D, 0xFF5F6480, 0xFF0D2726, 0xFF1F101B},
    /* HeaderBackground */ {0xFFEFEFF4, 0xFFEFEFF4, 0xFFEFEFF4, 0xFF10101C, 0xFF0E2725, 0xFF1F111C},
    /* HeaderText */ {0xFF4A4A4A, 0xFF4A4A4A, 0xFF4A4A4A, 0xFFDCE3FF, 0xFFFFFFFF, 0xFFF9E3FD},
    /* HeaderAccent */ {0xFF2DBECD, 0xFF00AFED, 0xFFFD687D, 0xFFDCE3FF, 0xFFFFFFFF, 0xFFF9E3FD},
    /* PageUnderlay */ {0xFFEFEFF4, 0xFFEFEFF4, 0xFFEFEFF4, 0xFF10101C, 0xFF10101C, 0xFF10101C},
    /* CardShadow */ {0xFFA4A4A8, 0xFFA4A4A8, 0xFFA4A4A8, 0xC2000000, 0xC2000000, 0xC2000000},
    /* PhotoShadow */ {0xC2000000, 0xC2000000, 0xC2000000, 0xC2000000, 0xC2000000, 0xC2000000},
    /* RoundButton */ {0xFFEFEFF4, 0xFFEFEFF4, 0xFFEFEFF4, 0xFF5F6480, 0xFF4E8C8C, 0xFF98667E},
    /* RoundButtonPressed */
    {0xFF2DBECD, 0xFF00AFED, 0xFFFD687D, 0xFF10101C, 0xFF183935, 0xFF1F101B},
    /* RoundButtonIcon */ {0xFF2DBECD, 0xFF00AFED, 0xFFFD687D, 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF},
    /* RoundButtonIconPressed */
    {0xFFEFEFF4, 0xFFEFEFF4, 0xFFEFEFF4, 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF},
    /* RowButtonSelectedIcon */
    {0xFFF7F7F9, 0xFFF7F7F9, 0xFFF7F7F9, 0xFF404358, 0xFF376B68, 0xFF6A4558},
    /* RowButtonSelected */
    {0xFFA2D9E1, 0xFF90D0EF, 0xFFEFB3BC, 0xFF10101C, 0xFF183935, 0xFF1F101B},
    /* DisabledControl */ {0xFFA2D9E1, 0xFF90D0EF, 0xFFEFB3BC, 0xFF9FA0AB, 0xFF96B4B3, 0xFFB3A2AB},
    /* RowButtonDisabledIcon */
    {0xFFF7F7F9, 0xFFF7F7F9, 0xFFF7F7F9, 0xFF9FA0AB, 0xFF96B4B3, 0xFFB3A2AB},
    /* InfoText */ {0xFF4A4A4A, 0xFF4A4A4A, 0xFF4A4A4A, 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFDF3F4},
    /* ValueText */ {0xFF717171, 0xFF717171, 0xFF717171, 0xFFAAAAAA, 0xFFDDDDDD, 0xFFAAAAAA},
    /* ChartSeries */ {0xFF2DBECD, 0xFF00AFED, 0xFFFD687D, 0xFFCDC3F4, 0xFF4E8C8C, 0xFFFDF3F4},
}};

// One row per font role, with the weight and size used under kDesignOne and those used under the
// other design. A classic size of 0 falls back to kClassicBaseSize, so Small under classic at
// scale 1.5 gives 16 * 1.5 = 24.
struct FontRow
{
    FontWeight designWeight;
    double designSize;
    // Classic: "Arial"; a size of 0 means the base size.
    FontWeight classicWeight;
    double classicSize;
};

constexpr double kClassicBaseSize = 16;

constexpr std::array<FontRow, kFontRoleCount> kFonts = {{
    /* Base */ {FontWeight::Light, 18, FontWeight::Regular, 16},
    /* Title */ {FontWeight::Semibold, 24, FontWeight::Bold, 16},
    /* Small */ {FontWeight::Light, 14, FontWeight::Regular, 0},
    /* Label */ {FontWeight::Light, 14, FontWeight::Regular, 14},
    /* Value */ {FontWeight::Light, 16, FontWeight::Regular, 0},
    /* ValueRegular */ {FontWeight::Regular, 16, FontWeight::Regular, 0},
    /* LargeValue */ {FontWeight::Light, 30, FontWeight::Regular, 0},
    /* HugeValue */ {FontWeight::Regular, 40, FontWeight::Regular, 40},
    /* Tiny */ {FontWeight::Light, 9, FontWeight::Regular, 9},
    /* Caption */ {FontWeight::Light, 12, FontWeight::Regular, 12},
    /* Cell */ {FontWeight::Light, 12, FontWeight::Regular, 10},
    /* PhotoIcon */ {FontWeight::Regular, 18, FontWeight::Regular, 16},
}};

// Indexed by slider position starting at 0; position 3 is the unscaled 1.0. positionForPageScale
// maps a scale back to an index.
constexpr std::array<double, kPageScaleSteps> kPageScales = {0.5, 0.6, 0.8, 1.0, 1.2,
                                                             1.5, 2.0, 2.5, 3.0, 4.0};

bool validScheme(int scheme)
{
    return scheme >= 1 && scheme <= kColorSchemeCount;
}

// The 'g' format with 12 significant digits prints whole numbers without decimals, so the path
// data reads "M0,0 L90,0" rather than "90.000000".
QString num(double v)
{
    return QString::number(v, 'g', 12);
}

// TAlphaColor is packed 0xAARRGGBB, which is the layout QColor::fromRgba reads, including the
// alpha.
QColor qcolor(TAlphaColor c)
{
    return QColor::fromRgba(c);
}

} // namespace

// Returns 0, a fully transparent value, for the classic design or a scheme outside the valid
// range; designSeparatorColor relies on that 0 meaning "no colour". Schemes count from 1, hence
// the -1: scheme 2 with Accent reads kPalette[0][1].
TAlphaColor paletteColor(int designType, int colorScheme, PaletteRole role)
{
    if (designType != kDesignOne || !validScheme(colorScheme))
        return 0;
    return kPalette[size_t(role)][size_t(colorScheme - 1)];
}

// True only under kDesignOne with schemes 4 to 6; the classic design is never dark, whatever
// scheme is passed.
bool isDarkDesign(int designType, int colorScheme)
{
    return designType == kDesignOne && colorScheme >= 4 && colorScheme <= 6;
}

TFontDef fontDef(int designType, FontRole role, double fontScale)
{
    const FontRow &row = kFonts[size_t(role)];
    TFontDef def;
    if (designType == kDesignOne) {
        def.family = QStringLiteral("SF Pro Display");
        def.weight = row.designWeight;
        def.size = row.designSize * fontScale;
    } else {
        def.family = QStringLiteral("Arial");
        def.weight = row.classicWeight;
        def.size = (row.classicSize > 0 ? row.classicSize : kClassicBaseSize) * fontScale;
    }
    return def;
}

// Keeps the RGB of the Text colour and replaces its alpha with 0x22 on dark schemes or 0x1C
// otherwise. For example, scheme 1 text 0xFF4A4A4A becomes 0x1C4A4A4A. Returns 0 whenever there is
// no palette.
TAlphaColor designSeparatorColor(int designType, int colorScheme)
{
    const TAlphaColor text = paletteColor(designType, colorScheme, PaletteRole::Text);
    if (text == 0)
        return 0;
    return (text & 0x00FFFFFF) | (isDarkDesign(designType, colorScheme) ? 0x22000000u : 0x1C000000u);
}

// A size of 0 or less leaves the font at Qt's default point size rather than setting an invalid
// one.
QFont makeFont(const TFontDef &def)
{
    QFont font(def.family);
    // Close families stand in when the named one is not installed.
    font.setStyleHint(QFont::SansSerif);
    switch (def.weight) {
    case FontWeight::Light:
        font.setWeight(QFont::Light);
        break;
    case FontWeight::Regular:
        font.setWeight(QFont::Normal);
        break;
    case FontWeight::Semibold:
        font.setWeight(QFont::DemiBold);
        break;
    case FontWeight::Bold:
        font.setWeight(QFont::Bold);
        break;
    }
    if (def.size > 0)
        font.setPointSizeF(def.size);
    return font;
}

// Positions outside the table are clamped to its ends, so -3 gives 0.5, the same as position 0.
double pageScaleForPosition(int position)
{
    return kPageScales[size_t(qBound(0, position, kPageScaleSteps - 1))];
}

// Inverse of pageScaleForPosition. The open bands overlap, and the first one holding the scale
// wins, which sends each table value back to its own position. For 1.0, band (0.6,1) fails because
// 1 is not below 1, and band (0.8,1.2) gives 3. For 0.75 the result is 2 (0.8). A value of 0.5 or
// below, or NaN, lands in no band and gives 0. For 4.0 or above, only the fallback gives 9.
int positionForPageScale(double s)
{
    struct Band
    {
        double low, high;
    };
    // First open interval that holds the scale wins.
    static constexpr std::array<Band, 8> bands = {
        {{0.5, 0.7}, {0.6, 1}, {0.8, 1.2}, {1, 1.5}, {1.2, 2}, {1.5, 2.5}, {2, 3}, {2.5, 4}}};
    for (size_t i = 0; i < bands.size(); ++i) {
        if (s > bands[i].low && s < bands[i].high)
            return int(i) + 1;
    }
    return s > 3 ? 9 : 0;
}

// Look 1 is the classic design; looks 2 to 7 are kDesignOne. Schemes 2 and 3 are swapped in the
// numbering: scheme 2 is look 4 and scheme 3 is look 3. An unknown scheme falls back to look 1.
int lookForDesign(int designType, int colorScheme)
{
    if (designType != kDesignOne)
        return 1;
    switch (colorScheme) {
    case 1:
        return 2;
    case 2:
        return 4;
    case 3:
        return 3;
    case 4:
        return 5;
    case 5:
        return 6;
    case 6:
        return 7;
    default:
        return 1;
    }
}

// Reverses lookForDesign. The auto dark flag is kept only for looks 2 to 4; the dark looks 5 to 7
// always get false. Any other look gives the classic design with scheme 0.
TDesignChoice designForLook(int look, bool autoDarkTicked)
{
    switch (look) {
    case 2:
        return {kDesignOne, 1, autoDarkTicked};
    case 3:
        return {kDesignOne, 3, autoDarkTicked};
    case 4:
        return {kDesignOne, 2, autoDarkTicked};
    case 5:
        return {kDesignOne, 4, false};
    case 6:
        return {kDesignOne, 5, false};
    case 7:
        return {kDesignOne, 6, false};
    default:
        return {kDesignClassic, 0, false};
    }
}

// Matches exactly the looks for which designForLook passes autoDarkTicked through.
bool showsDarkPreview(int look, bool autoDarkTicked)
{
    return autoDarkTicked && look >= 2 && look <= 4;
}

// A card alone in its group is both top and bottom, so both of its ends are shaped.
CardPosition cardPosition(bool topOfGroup, bool bottomOfGroup)
{
    if (topOfGroup && bottomOfGroup)
        return CardPosition::Both;
    if (topOfGroup)
        return CardPosition::Top;
    if (bottomOfGroup)
        return CardPosition::Bottom;
    return CardPosition::Neither;
}

namespace {

// Builds SVG-style path data that cuts the top-right corner by tr and the bottom-left corner by
// bl. Both at 100 x 100 with chamfers of 10 gives "M0,0 L90,0 L100,10 L100,100 L10,100 L0,90 Z".
// Unlike cardPath, it does not shrink the chamfers for small sizes.
QString chamferPath(CardPosition position, double w, double h, double tr, double bl)
{
    const bool top = position == CardPosition::Top || position == CardPosition::Both;
    const bool bottom = position == CardPosition::Bottom || position == CardPosition::Both;
    QString d = QStringLiteral("M0,0");
    if (top)
        d += QStringLiteral(" L%1,0 L%2,%3").arg(num(w - tr), num(w), num(tr));
    else
        d += QStringLiteral(" L%1,0").arg(num(w));
    d += QStringLiteral(" L%1,%2").arg(num(w), num(h));
    if (bottom)
        d += QStringLiteral(" L%1,%2 L0,%3").arg(num(bl), num(h), num(h - bl));
    else
        d += QStringLiteral(" L0,%1").arg(num(h));
    d += QStringLiteral(" Z");
    return d;
}

} // namespace

QString chamferPathData(CardPosition position)
{
    // Laid out in a 100 x 100 box with chamfers of 10, stretched to the card.
    return chamferPath(position, 100, 100, 10, 10);
}

QString chamferPathData(CardPosition position, double w, double h)
{
    return chamferPath(position, w, h, kChamferTopRight, kChamferBottomLeft);
}

// Gives no shape for any design other than kDesignOne. Schemes 5 and 6 get chamfered cards and
// every other scheme gets rounded ones, with corners shaped only at the ends of a group. The tag
// carries the position as an int.
std::optional<TCardShape> makeCardShape(int designType, int colorScheme, CardPosition position)
{
    if (designType != kDesignOne)
        return std::nullopt;
    TCardShape shape;
    shape.position = position;
    shape.tag = int(position);
    if (colorScheme == 5 || colorScheme == 6) {
        shape.kind = TCardShape::Kind::Chamfered;
        shape.pathData = chamferPathData(position);
    } else {
        shape.kind = TCardShape::Kind::Rounded;
        shape.radius = kCardCornerRadius;
        shape.roundTop = position == CardPosition::Top || position == CardPosition::Both;
        shape.roundBottom = position == CardPosition::Bottom || position == CardPosition::Both;
    }
    return shape;
}

// Draws the shape at a real size, or returns an empty path when either side is not positive.
// Chamfers are clamped to the shorter side.
QPainterPath cardPath(const TCardShape &shape, QSizeF size)
{
    const double w = size.width(), h = size.height();
    QPainterPath path;
    if (w <= 0 || h <= 0)
        return path;
    if (shape.kind == TCardShape::Kind::Chamfered) {
        const bool top =
            shape.position == CardPosition::Top || shape.position == CardPosition::Both;
        const bool bottom =
            shape.position == CardPosition::Bottom || shape.position == CardPosition::Both;
        const double tr = qMin(kChamferTopRight, qMin(w, h));
        const double bl = qMin(kChamferBottomLeft, qMin(w, h));
        path.moveTo(0, 0);
        if (top) {
            path.lineTo(w - tr, 0);
            path.lineTo(w, tr);
        } else {
            path.lineTo(w, 0);
        }
        path.lineTo(w, h);
        if (bottom) {
            path.lineTo(bl, h);
            path.lineTo(0, h - bl);
        } else {
            path.lineTo(0, h);
        }
        path.closeSubpath();
        return path;
    }
    // The radius is capped at half the shorter side so opposite arcs never overlap. A radius of 12
    // on a 200 x 16 card becomes 8.
    const double r = qMin(shape.radius, qMin(w, h) / 2);
    const double rt = shape.roundTop ? r : 0;
    const double rb = shape.roundBottom ? r : 0;
    // The outline runs clockwise from the top-left. Each arcTo starts at a Qt angle measured
    // counterclockwise from three o'clock and sweeps -90 degrees, clockwise, around one corner; a
    // square corner skips the arc.
    path.moveTo(rt, 0);
    path.lineTo(w - rt, 0);
    if (rt > 0)
        path.arcTo(w - 2 * rt, 0, 2 * rt, 2 * rt, 90, -90);
    path.lineTo(w, h - rb);
    if (rb > 0)
        path.arcTo(w - 2 * rb, h - 2 * rb, 2 * rb, 2 * rb, 0, -90);
    path.lineTo(rb, h);
    if (rb > 0)
        path.arcTo(0, h - 2 * rb, 2 * rb, 2 * rb, 270, -90);
    path.lineTo(0, rt);
    if (rt > 0)
        path.arcTo(0, 0, 2 * rt, 2 * rt, 180, -90);
    path.closeSubpath();
    return path;
}

// Paints a small mock page for a look. Look 8 is handled here as kDesignOne scheme 4, because
// designForLook would turn it into the classic design. The auto dark flag plays no part here.
QImage renderDesignPreview(int look, QSize size)
{
    if (size.width() <= 0 || size.height() <= 0)
        return {};
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    const int scheme = look == 8 ? 4 : designForLook(look, false).colorScheme;
    const int type = look == 8 ? kDesignOne : designForLook(look, false).designType;
    const double w = size.width(), h = size.height();
    const double header = h * 0.12;
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);

    // The classic branch draws a gradient header over six rows, each with a text bar and a
    // one-pixel line at its foot.
    if (type != kDesignOne) {
        // Classic: dark gradient header over plain white rows with lines.
        image.fill(Qt::white);
        QLinearGradient g(0, 0, 0, header);
        g.setColorAt(0, qcolor(0xFF2B65AD));
        g.setColorAt(1, qcolor(0xFF0A0A0A));
        p.fillRect(QRectF(0, 0, w, header), g);
        const double row = h * 0.11;
        for (int i = 0; i < 6; ++i) {
            const double y = header + i * row;
            p.fillRect(QRectF(w * 0.06, y + row * 0.35, w * 0.45, row * 0.3), qcolor(0xFF202020));
            p.fillRect(QRectF(0, y + row - 1, w, 1), qcolor(0xFFC8C8C8));
        }
        return image;
    }

    auto role = [&](PaletteRole r) { return qcolor(paletteColor(type, scheme, r)); };
    image.fill(role(PaletteRole::PageBackground));
    p.fillRect(QRectF(0, 0, w, header), role(PaletteRole::HeaderBackground));
    p.setBrush(role(PaletteRole::HeaderText));
    p.drawRoundedRect(QRectF(w * 0.3, header * 0.4, w * 0.4, header * 0.22), 2, 2);
    p.setBrush(role(PaletteRole::HeaderAccent));
    p.drawEllipse(QRectF(w * 0.05, header * 0.35, header * 0.3, header * 0.3));

    // Four cards show every group position in turn: Top, Neither, Bottom, then a lone Both. The
    // second card is drawn highlighted.
    const double margin = w * 0.06;
    const double cardH = h * 0.11;
    double y = header + margin;
    const CardPosition places[] = {CardPosition::Top, CardPosition::Neither, CardPosition::Bottom,
                                   CardPosition::Both};
    for (int i = 0; i < 4; ++i) {
        // The shape always has a value here because type is kDesignOne on this path, which the
        // dereference below depends on.
        const auto shape = makeCardShape(type, scheme, places[i]);
        const QSizeF cardSize(w - 2 * margin, cardH);
        // Preview cards are small, so their corners shrink with them.
        TCardShape small = *shape;
        // Only rounded shapes use the radius; chamfered shapes keep their fixed chamfers, which
        // cardPath clamps to the small card.
        small.radius = cardH * 0.35;
        p.save();
        p.translate(margin, y);
        p.setBrush(i == 1 ? role(PaletteRole::CardHighlight) : role(PaletteRole::Card));
        p.drawPath(cardPath(small, cardSize));
        p.setBrush(role(PaletteRole::Accent));
        p.drawEllipse(QRectF(cardH * 0.25, cardH * 0.25, cardH * 0.5, cardH * 0.5));
        p.setBrush(i == 1 ? role(PaletteRole::SelectedText) : role(PaletteRole::Text));
        p.drawRoundedRect(QRectF(cardH, cardH * 0.42, cardSize.width() * 0.4, cardH * 0.16), 2, 2);
        p.setBrush(role(PaletteRole::RoundButton));
        p.drawEllipse(
            QRectF(cardSize.width() - cardH * 0.85, cardH * 0.2, cardH * 0.6, cardH * 0.6));
        p.restore();
        // Cards of one group are 1 pixel apart; after the Bottom card, which ends the group, a
        // full margin opens before the lone card.
        y += cardH + (places[i] == CardPosition::Bottom ? margin : 1);
    }
    return image;
}

// Maps a widget style name to its colours. Unknown names leave found false and every colour 0.
// Scheme-suffixed families read the number after a fixed prefix, e.g. "switchstyleD01C4" gives
// scheme 4 from index 15. A missing, non-numeric or out-of-range suffix falls back to scheme 1.
TStyleColors styleColors(const QString &name)
{
    TStyleColors s;
    auto schemeAt = [&](qsizetype from) {
        bool ok = false;
        const int n = QStringView(name).mid(from).toInt(&ok);
        return ok && validScheme(n) ? n : 1;
    };
    auto accent = [](int scheme) { return paletteColor(kDesignOne, scheme, PaletteRole::Accent); };
    // Dark schemes take the track colour from the palette; light schemes use one fixed grey.
    auto track = [](int scheme) {
        return isDarkDesign(kDesignOne, scheme)
                   ? paletteColor(kDesignOne, scheme, PaletteRole::DisabledControl)
                   : TAlphaColor(0xFFD1D1D6);
    };
    auto slider = [&](int scheme) {
        s.found = true;
        s.accent = accent(scheme);
        s.track = track(scheme);
        s.foreground = paletteColor(kDesignOne, scheme, PaletteRole::Card);
        s.radius = 3;
    };
    auto gradient = [&](TAlphaColor from, TAlphaColor to) {
        s.found = true;
        s.gradientFrom = from;
        s.gradientTo = to;
        s.accent = 0xFFFFFFFF;
        s.radius = 3;
    };
    auto panel = [&](TAlphaColor bg, TAlphaColor fg, double radius) {
        s.found = true;
        s.background = bg;
        s.foreground = fg;
        s.radius = radius;
    };

    if (name.startsWith(QLatin1String("switchstyleD01C"))) {
        slider(schemeAt(15));
        // 11 is half the 22px height that styleSheetFor gives the switch indicator, so it draws as
        // a pill.
        s.radius = 11;
    } else if (name.startsWith(QLatin1String("trackbarstyleD01XXC"))) {
        slider(schemeAt(19));
    } else if (name.startsWith(QLatin1String("trackbarstyleD01C")) &&
               name != QLatin1String("trackbarstyleD01CT")) {
        // Reached only for D01C names other than D01CT. D01CT starts with the same prefix but must
        // take the gradient branch below.
        slider(schemeAt(17));
    } else if (name == QLatin1String("trackbarstyleD01CT") ||
               name == QLatin1String("trackbarstyleCT")) {
        // Colour-temperature sliders run from the coldest light to the warmest.
        gradient(kelvinToColor(6500), kelvinToColor(2100));
    } else if (name == QLatin1String("trackbarstyleD01Red")) {
        gradient(0xFF000000, 0xFFFF0000);
    } else if (name == QLatin1String("trackbarstyleD01Green")) {
        gradient(0xFF000000, 0xFF00FF00);
    } else if (name == QLatin1String("trackbarstyleD01Blue")) {
        gradient(0xFF000000, 0xFF0000FF);
    } else if (name == QLatin1String("trackbarstyleD01Sat")) {
        gradient(0xFFFFFFFF, 0xFFFF0000);
    } else if (name == QLatin1String("trackbarstyle")) {
        // The plain slider style uses fixed colours that do not depend on any scheme.
        s.found = true;
        s.accent = 0xFF2B65AD;
        s.track = 0xFF6E796D;
        s.foreground = 0xFFFFFFFF;
        s.radius = 3;
    } else if (name == QLatin1String("panelpopupbgstyled1")) {
        panel(paletteColor(kDesignOne, 1, PaletteRole::Card), 0xFF4A4A4A, 15);
    } else if (name == QLatin1String("panelpopupbgstyled1dm")) {
        panel(paletteColor(kDesignOne, 4, PaletteRole::Card),
              paletteColor(kDesignOne, 4, PaletteRole::Text), 15);
    } else if (name == QLatin1String("panelpopupbgstyled1dm5")) {
        panel(paletteColor(kDesignOne, 5, PaletteRole::Card),
              paletteColor(kDesignOne, 5, PaletteRole::Text), 15);
    } else if (name == QLatin1String("panelpopupbgstyled1dm6")) {
        panel(paletteColor(kDesignOne, 6, PaletteRole::Card),
              paletteColor(kDesignOne, 6, PaletteRole::Text), 15);
    } else if (name == QLatin1String("panelpopupbgstyled1introx")) {
        panel(0xFF2DBECD, 0xFFFFFFFF, 15);
    } else if (name == QLatin1String("panelpopupbgstyle") ||
               name == QLatin1String("panelpopupbgstylenv")) {
        panel(0x80000000, 0xFFFFFFFF, 0);
    } else if (name == QLatin1String("panelstylebg")) {
        panel(0xF0202020, 0xFFFFFFFF, 8);
    } else if (name == QLatin1String("panelstylebgd1")) {
        panel(paletteColor(kDesignOne, 1, PaletteRole::PageBackground), 0xFF4A4A4A, 0);
    } else if (name == QLatin1String("panelstylenb")) {
        // found is still set, so styleSheetFor writes a sheet with fully transparent colours
        // rather than none.
        panel(0, 0, 0);
    } else if (name == QLatin1String("editstyle") || name == QLatin1String("editpopupstyle")) {
        panel(0xFFFFFFFF, 0xFF000000, 3);
        s.track = 0xFFA0A0A0;
    } else if (name == QLatin1String("editD01style")) {
        panel(0xFFFFFFFF, 0xFF4A4A4A, 5);
        s.track = 0xFFD1D1D6;
        s.accent = accent(1);
    } else if (name == QLatin1String("buttonwhite")) {
        panel(0xFFFFFFFF, 0xFF4A4A4A, 3);
        s.track = 0xFFA0A0A0;
    } else if (name == QLatin1String("backtoolbutton")) {
        panel(0xFF2B65AD, 0xFFFFFFFF, 4);
    }
    return s;
}

// Returns an empty string for names styleColors does not know. Otherwise the sheet family is
// chosen by name prefix, and anything that is not a switch, slider, edit or button gets a QFrame
// sheet.
QString styleSheetFor(const QString &name)
{
    const TStyleColors s = styleColors(name);
    if (!s.found)
        return {};
    auto c = [](TAlphaColor v) { return qcolor(v).name(QColor::HexArgb); };
    const QString r = QString::number(s.radius);
    if (name.startsWith(QLatin1String("switchstyle"))) {
        return QStringLiteral(
                   "QCheckBox::indicator { width: 45px; height: 22px; border-radius: %1px;"
                   " background: %2; }\n"
                   "QCheckBox::indicator:checked { background: %3; }")
            .arg(r, c(s.track), c(s.accent));
    }
    if (name.startsWith(QLatin1String("trackbarstyle"))) {
        // A slider counts as a gradient when either end colour is non-zero; only non-gradient
        // sliders get a sub-page filled with the accent.
        const QString groove =
            s.gradientFrom || s.gradientTo
                ? QStringLiteral("qlineargradient(x1:0, y1:0, x2:1, y2:0, stop:0 %1, stop:1 %2)")
                      .arg(c(s.gradientFrom), c(s.gradientTo))
                : c(s.track);
        QString sheet = QStringLiteral("QSlider::groove:horizontal { height: 6px; border-radius: "
                                       "%1px; background: %2; }\n"
                                       "QSlider::handle:horizontal { width: 22px; margin: -8px 0;"
                                       " border-radius: 11px; background: %3; }")
                            .arg(r, groove, c(s.accent));
        if (!(s.gradientFrom || s.gradientTo))
            sheet += QStringLiteral("\nQSlider::sub-page:horizontal { border-radius: %1px;"
                                    " background: %2; }")
                         .arg(r, c(s.accent));
        return sheet;
    }
    if (name.startsWith(QLatin1String("edit"))) {
        return QStringLiteral("QLineEdit { background: %1; color: %2; border: 1px solid %3;"
                              " border-radius: %4px; }")
            .arg(c(s.background), c(s.foreground), c(s.track), r);
    }
    // "backtoolbutton" does not start with "button", so it is named explicitly.
    if (name.startsWith(QLatin1String("button")) || name == QLatin1String("backtoolbutton")) {
        return QStringLiteral("QAbstractButton { background: %1; color: %2; border-radius: %3px; }")
            .arg(c(s.background), c(s.foreground), r);
    }
    return QStringLiteral("QFrame { background: %1; color: %2; border-radius: %3px; }")
        .arg(c(s.background), c(s.foreground), r);
}

// A function-local static, built on first use and shared by every caller.
TkavroDesign &TkavroDesign::instance()
{
    static TkavroDesign design;
    return design;
}

// Zero, negative, NaN and infinite scales are ignored and the previous scale stays.
void TkavroDesign::setFontScale(double scale)
{
    if (scale > 0 && std::isfinite(scale))
        m_fontScale = scale;
}

// Any type other than kDesignOne is stored as classic. The scheme is stored unchecked, and
// paletteColor gives 0 for an invalid one. autoDarkMode is not kept; it only reaches
// onDesignSaved, which runs when save is true and a callback is set.
void TkavroDesign::setDesign(int designType, int colorScheme, bool autoDarkMode, bool save)
{
    m_type = designType == kDesignOne ? kDesignOne : kDesignClassic;
    m_scheme = colorScheme;
    if (save && onDesignSaved)
        onDesignSaved(TDesignChoice{m_type, m_scheme, autoDarkMode});
}

} // namespace kavro
