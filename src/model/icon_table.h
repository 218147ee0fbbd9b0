#pragma once

#include "text_util.h"

#include <QImage>
#include <QSize>
#include <QString>

#include <span>

// The built-in pictures of the client: every icon number and image name that
// pages, cells and dialogs ask for, each mapped to a vendored SVG icon (drawn
// sharp at any size) or to a picture drawn from a few colours.
namespace kavro {

enum class IconKind
{
    Silhouette, // the SVG in black on transparent: callers tint it
    Colored,    // the SVG in a fixed colour (white and coloured variants)
    Picture,    // the SVG in a colour, centred on a filled background
    Solid,      // a plain background colour
    Empty,      // fully transparent: "no picture" placeholders
    Fill,       // a fully opaque black square, stretched into bars and plates
    Ring,       // a black ring, for dial arcs
    Level,      // a window with a shutter set closed over a share of it
    Strip,      // frames of the SVG turning once, side by side (waiting indicator)
    Preview,    // a look of the style dialog drawn from its palette
    Drawing,    // an SVG picture in its own colours, whole and in its own proportions
};

struct TIconEntry
{
    const char *name = nullptr;
    IconKind kind = IconKind::Silhouette;
    // "mdi:" + the file name of the icon set, or "demo:" + the file name of a
    // picture of the demo mode, without ".svg".
    const char *svg = nullptr;
    TAlphaColor color = 0;      // Colored and Picture: the icon; Solid: the fill
    TAlphaColor background = 0; // Picture
    int param = 0; // Level: set * 10 + band (1 closed - 5 open); Strip: frames; Preview: look
};

// Numbered icons are the names "IM" + the number in at least three digits.
QString numberedIconName(int nr);

std::span<const TIconEntry> iconTable();
// Case is ignored (the names are used in several spellings, "IM475" and
// "im475"), and so is a file extension ("winter.jpeg", "ocpp07.gif").
const TIconEntry *findIconEntry(const QString &name);

// ":/icons/<file>.svg" for an entry's "mdi:" reference, ":/demoimages/<file>.svg"
// for a "demo:" one; empty for none.
QString iconResourcePath(const char *svgRef);

// A drawing's default size is the size its SVG gives itself.
QSize defaultIconSize(const TIconEntry &entry);
// Draws an entry at a size (the default size when empty), in
// QImage::Format_ARGB32. A drawing keeps its proportions: it is drawn as
// large as fits, centred, and the rest of the image stays transparent. A
// null image when the picture cannot be drawn.
QImage renderIconEntry(const TIconEntry &entry, QSize size = {});

} // namespace kavro
