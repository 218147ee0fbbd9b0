#pragma once

#include "component_files.h"

#include <QHash>
#include <QRect>
#include <QSize>
#include <QString>

#include <vector>

// How a frame's area is divided among its child frames, as pure functions:
// docking, the three sizing passes (fixed, percent, rest) with their
// minimums, the geometry of a whole frame tree, and where a page opened with
// a target frame goes. The frame panels of the window apply the results.
namespace kavro::frames {

enum class Dock
{
    MostLeft,
    MostRight,
    Right,
    Left,
    MostTop,
    MostBottom,
    Bottom,
    Top,
    Fill
};

// Docking of a child by its frameAlign inside a parent of type "h" or "v";
// inside a page frame ("p") everything fills.
Dock dockFor(const QString &parentType, const QString &frameAlign);

// The main-axis size a child gets, or hidden.
struct ChildSize
{
    bool sized = false;  // the child takes part in the sizing passes
    bool visible = true; // only meaningful when sized
    int size = 0;        // main-axis size when visible
};

// Sizes the children of a frame whose main-axis size is S.
std::vector<ChildSize> sizeChildren(int S, const std::vector<TkavroFrameData> &children);

struct Geometry
{
    bool visible = false;
    QRect rect; // in the root's coordinates
};
using GeometryMap = QHash<const TkavroFrameData *, Geometry>;

// Lays the whole tree out in an area of the given size.
GeometryMap layoutTree(const TkavroFrameData &root, QSize size);

// Depth-first, the frame itself first; -2 means the root's baseframeid.
const TkavroFrameData *frameById(const TkavroFrameData &root, int id);
const TkavroFrameData *firstVisiblePageFrame(const TkavroFrameData &root, const GeometryMap &g);
// True when frame is no page frame and more than one child is visible.
bool hasMultipleFrames(const TkavroFrameData &frame, const GeometryMap &g);

// Where a page opened from a page in sender (a page frame, or nullptr) with
// the given target goes: the target frame when it exists and is visible,
// else the sender's own frame, else the first visible page frame.
const TkavroFrameData *targetFrame(const TkavroFrameData &root, const GeometryMap &g,
                                   const TkavroFrameData *sender, int target);

// Where a page's background picture of the given size goes for its fitting
// mode (1 stretched, 2 fit, 3 fill, 4 tiled, 5 centred), in a visible area of
// W x H whose top is scrolled to scrollY. Tiled and stretched pictures cover
// the area; other modes keep the picture's own size at the top.
QRect fitBackground(int mode, QSize picture, int W, int H, int scrollY);

} // namespace kavro::frames
