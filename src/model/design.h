#pragma once

#include "text_util.h"

#include <QFont>
#include <QImage>
#include <QPainterPath>
#include <QSize>
#include <QSizeF>
#include <QString>

#include <functional>
#include <optional>

// The two looks of the client: the classic look (design type 0) and design
// one (design type 1) with its six colour schemes, fonts, card shapes and the
// page scale. Everything here is data and pure functions except the one
// process-wide design state at the end.
namespace kavro {

inline constexpr int kDesignClassic = 0;
inline constexpr int kDesignOne = 1;
inline constexpr int kColorSchemeCount = 6;

enum class PaletteRole
{
    Accent,
    CardHighlight,
    SelectedText,
    Text,
    SecondaryText,
    PageBackground,
    Card,
    PhotoPageBackground,
    HeaderBackground,
    HeaderText,
    HeaderAccent,
    PageUnderlay,
    CardShadow,
    PhotoShadow,
    RoundButton,
    RoundButtonPressed,
    RoundButtonIcon,
    RoundButtonIconPressed,
    RowButtonSelectedIcon,
    RowButtonSelected,
    DisabledControl,
    RowButtonDisabledIcon,
    InfoText,
    ValueText,
    ChartSeries,
};
inline constexpr int kPaletteRoleCount = int(PaletteRole::ChartSeries) + 1;

// The colour of a role; 0 in the classic look and for a scheme outside 1-6,
// where callers fall back to their own classic colours.
TAlphaColor paletteColor(int designType, int colorScheme, PaletteRole role);
// The thin line between two rows of one card: the scheme's text colour,
// faint; 0 in the classic look.
TAlphaColor designSeparatorColor(int designType, int colorScheme);
// Schemes 4, 5 and 6 of design one are dark.
bool isDarkDesign(int designType, int colorScheme);
// Image names with a dark variant get this suffix in a dark design.
inline constexpr char kDarkImageSuffix[] = "_dark";

enum class FontRole
{
    Base,
    Title, // page header, popup titles
    Small,
    Label,
    Value,
    ValueRegular,
    LargeValue,
    HugeValue,
    Tiny,
    Caption,
    Cell,
    PhotoIcon,
};
inline constexpr int kFontRoleCount = int(FontRole::PhotoIcon) + 1;

enum class FontWeight
{
    Light,
    Regular,
    Semibold,
    Bold,
};

struct TFontDef
{
    QString family;
    FontWeight weight = FontWeight::Regular;
    double size = 0; // base size times the font scale
    bool operator==(const TFontDef &) const = default;
};

TFontDef fontDef(int designType, FontRole role, double fontScale);
// The font itself; a missing family is replaced by the system's fallback
// of similar weight.
QFont makeFont(const TFontDef &def);

// Page scale slider: ten steps.
inline constexpr int kPageScaleSteps = 10;
double pageScaleForPosition(int position); // position clamped to 0-9
int positionForPageScale(double scale);

// Style dialog: seven looks (1 classic, 2-7 design one) and the design each stands for.
struct TDesignChoice
{
    int designType = kDesignClassic;
    int colorScheme = 0;
    bool autoDarkMode = false;
    bool operator==(const TDesignChoice &) const = default;
};
int lookForDesign(int designType, int colorScheme); // 1-7
// Looks 2, 3 and 4 take the auto-dark box; the dark looks never do.
TDesignChoice designForLook(int look, bool autoDarkTicked);
// Whether the dark-mode preview shows beside the look's own preview.
bool showsDarkPreview(int look, bool autoDarkTicked);
// A picture of a look (1-7; 8 = the dark-mode preview) drawn from its palette.
QImage renderDesignPreview(int look, QSize size);

// Cards: a card is made for its place in its group.
enum class CardPosition
{
    Neither = 0,
    Top = 1,
    Bottom = 2,
    Both = 3,
};
CardPosition cardPosition(bool topOfGroup, bool bottomOfGroup);

struct TCardShape
{
    enum class Kind
    {
        Chamfered, // schemes 5 and 6
        Rounded,   // the other schemes of design one
    };
    Kind kind = Kind::Rounded;
    CardPosition position = CardPosition::Neither;
    int tag = 0;       // the position as a number (chamfered cards)
    QString pathData;  // 100 x 100 path of a chamfered card, stretched
    double radius = 0; // corner radius of a rounded card
    bool roundTop = false;
    bool roundBottom = false;
};

inline constexpr double kCardCornerRadius = 21;
inline constexpr double kChamferTopRight = 24;
inline constexpr double kChamferBottomLeft = 12;

// No card in the classic look.
std::optional<TCardShape> makeCardShape(int designType, int colorScheme, CardPosition position);
// The 100 x 100 path text of a chamfered card.
QString chamferPathData(CardPosition position);
// The path text of a chamfered card rebuilt in pixels for its size.
QString chamferPathData(CardPosition position, double width, double height);
// The outline of a card at a size, ready to fill.
QPainterPath cardPath(const TCardShape &shape, QSizeF size);

// Colours and radius behind a named style of the widgets ("switchstyleD01C03",
// "trackbarstyleD01CT", "panelpopupbgstyled1dm5", ...). Unknown names give
// found = false.
struct TStyleColors
{
    bool found = false;
    TAlphaColor background = 0;
    TAlphaColor foreground = 0;
    TAlphaColor accent = 0;       // thumb, checked track, focus
    TAlphaColor track = 0;        // unchecked track, groove
    TAlphaColor gradientFrom = 0; // sliders that show a range of colours
    TAlphaColor gradientTo = 0;
    double radius = 0;
};
TStyleColors styleColors(const QString &styleName);
// The same as a Qt style sheet for the widget class the style belongs to;
// empty for unknown names.
QString styleSheetFor(const QString &styleName);

// The process-wide design state.
class TkavroDesign
{
public:
    static TkavroDesign &instance();

    int designType() const { return m_type; }
    int colorScheme() const { return m_scheme; }
    double fontScale() const { return m_fontScale; }
    void setFontScale(double scale);
    bool isDark() const { return isDarkDesign(m_type, m_scheme); }

    // Sets type and scheme. With save, the hook stores them in the active
    // account, saves the settings, rebuilds fonts and rescales the layout.
    void setDesign(int designType, int colorScheme, bool autoDarkMode, bool save);
    std::function<void(const TDesignChoice &)> onDesignSaved;

    TAlphaColor color(PaletteRole role) const { return paletteColor(m_type, m_scheme, role); }
    TFontDef font(FontRole role) const { return fontDef(m_type, role, m_fontScale); }
    std::optional<TCardShape> cardShape(CardPosition position) const
    {
        return makeCardShape(m_type, m_scheme, position);
    }

private:
    // Until an account or a demo sets its design the client draws classic.
    int m_type = kDesignClassic;
    int m_scheme = 0;
    double m_fontScale = 1.0;
};

} // namespace kavro
