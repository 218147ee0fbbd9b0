/*
 * Works out frame-tree geometry without touching widgets. sizeChildren gives each child a
 * main-axis length in three passes over a shrinking remainder. place turns those lengths into
 * rectangles by docking children inward from both edges, then recurses; layoutTree starts this at
 * the root. The lookups read the resulting GeometryMap, in which a frame with no entry counts as
 * hidden.
 */
#include "frame_sizing.h"

#include <algorithm>
#include <functional>

namespace kavro::frames {

Dock dockFor(const QString &parentType, const QString &frameAlign)
{
    if (parentType == QLatin1String("h")) {
        if (frameAlign == QLatin1String("ml"))
            return Dock::MostLeft;
        if (frameAlign == QLatin1String("mr"))
            return Dock::MostRight;
        if (frameAlign == QLatin1String("r"))
            return Dock::Right;
        // Any other align, including an empty one, docks at the leading edge.
        return Dock::Left;
    }
    if (parentType == QLatin1String("v")) {
        if (frameAlign == QLatin1String("mt"))
            return Dock::MostTop;
        if (frameAlign == QLatin1String("mb"))
            return Dock::MostBottom;
        if (frameAlign == QLatin1String("b"))
            return Dock::Bottom;
        return Dock::Top;
    }
    return Dock::Fill;
}

std::vector<ChildSize> sizeChildren(int S, const std::vector<TkavroFrameData> &children)
{
    std::vector<ChildSize> out(children.size());
    int remaining = S;
    // Pass order matters: fixed sizes take space first, percents next, and rest children share
    // whatever is left.
    for (const char *pass : {"x", "p", "r"}) {
        const QLatin1String pt(pass);
        int restLeft = 0;
        if (pt == QLatin1String("r"))
            for (const auto &c : children)
                restLeft += c.framePt == pt;
        for (size_t i = 0; i < children.size(); ++i) {
            const TkavroFrameData &c = children[i];
            if (c.framePt != pt)
                continue;
            ChildSize &r = out[i];
            r.sized = true;
            bool gets = false;
            int size = 0;
            if (pt == QLatin1String("r")) {
                // Each rest child takes an equal share of what is still left, so rounding
                // leftovers go to the later ones. Example: with 101 left and two rest children,
                // the first gets 50 and the second 51 / 1 = 51.
                const int want = restLeft > 0 ? remaining / restLeft : 0;
                --restLeft;
                // A rest child hides when its share does not exceed its minimum, and a hidden
                // child uses no space.
                gets = want > c.framePm;
                size = want;
            } else {
                // Percent is of the frame's whole size, not of what is left.
                const qint64 want =
                    pt == QLatin1String("x") ? c.framePv : qint64(S) * c.framePv / 100;
                // The minimum is tested against the space left, not against the wanted size, and
                // the size is cut to what is left.
                gets = remaining > c.framePm;
                size = remaining > want ? int(want) : remaining;
            }
            r.visible = gets;
            if (gets) {
                r.size = size;
                remaining -= size;
            }
        }
    }
    return out;
}

namespace {
void place(const TkavroFrameData &frame, const QRect &area, bool visible, GeometryMap &map)
{
    map.insert(&frame, {visible, area});
    // Page frames and leaves end the recursion, but their own rectangle is still recorded.
    if (frame.frameType == QLatin1String("p") || frame.childeren.empty())
        return;
    const bool horizontal = frame.frameType == QLatin1String("h");
    const int S = horizontal ? area.width() : area.height();
    const std::vector<ChildSize> sizes = sizeChildren(S, frame.childeren);
    // Docked in the order the toolkit uses: the "most" positions first, then
    // the ordinary ones; leading edge from the start, trailing from the end.
    int lead = horizontal ? area.left() : area.top();
    // QRect::right() is left + width - 1, so adding 1 gives the exclusive trailing edge.
    int trail = horizontal ? area.right() + 1 : area.bottom() + 1;
    const Dock order[] = {horizontal ? Dock::MostLeft : Dock::MostTop,
                          horizontal ? Dock::MostRight : Dock::MostBottom,
                          horizontal ? Dock::Left : Dock::Top,
                          horizontal ? Dock::Right : Dock::Bottom};
    std::vector<bool> done(frame.childeren.size(), false);
    for (Dock d : order) {
        for (size_t i = 0; i < frame.childeren.size(); ++i) {
            const TkavroFrameData &c = frame.childeren[i];
            if (done[i] || dockFor(frame.frameType, c.frameAlign) != d)
                continue;
            done[i] = true;
            const ChildSize &s = sizes[i];
            const bool shown = visible && s.sized && s.visible;
            // A hidden child gets a zero-length rectangle at the current edge and passes shown =
            // false down, so its whole subtree is recorded as hidden.
            const int len = shown ? s.size : 0;
            const bool leading =
                d == Dock::MostLeft || d == Dock::Left || d == Dock::MostTop || d == Dock::Top;
            // Example in an "h" frame 300 wide: a MostLeft child of 50 takes 0..50, a Left child
            // of 80 then takes 50..130, and a Right child of 100 takes 200..300.
            const int from = leading ? lead : trail - len;
            if (leading)
                lead += len;
            else
                trail -= len;
            const QRect r = horizontal ? QRect(from, area.top(), len, area.height())
                                       : QRect(area.left(), from, area.width(), len);
            place(c, r, shown, map);
        }
    }
}

const TkavroFrameData *findFirst(const TkavroFrameData &f,
                                 const std::function<bool(const TkavroFrameData &)> &pred)
{
    if (pred(f))
        return &f;
    for (const auto &c : f.childeren)
        if (const TkavroFrameData *hit = findFirst(c, pred))
            return hit;
    return nullptr;
}
} // namespace

GeometryMap layoutTree(const TkavroFrameData &root, QSize size)
{
    GeometryMap map;
    place(root, QRect(QPoint(0, 0), size), true, map);
    return map;
}

const TkavroFrameData *frameById(const TkavroFrameData &root, int id)
{
    const int want = id == -2 ? root.baseframeid : id;
    return findFirst(root, [want](const TkavroFrameData &f) { return f.frameId == want; });
}

const TkavroFrameData *firstVisiblePageFrame(const TkavroFrameData &root, const GeometryMap &g)
{
    return findFirst(root, [&g](const TkavroFrameData &f) {
        // QHash::value returns a default Geometry, with visible false, for a frame that has no
        // entry.
        return f.frameType == QLatin1String("p") && g.value(&f).visible;
    });
}

bool hasMultipleFrames(const TkavroFrameData &frame, const GeometryMap &g)
{
    if (frame.frameType == QLatin1String("p"))
        return false;
    int shown = 0;
    for (const auto &c : frame.childeren)
        shown += g.value(&c).visible;
    return shown > 1;
}

const TkavroFrameData *targetFrame(const TkavroFrameData &root, const GeometryMap &g,
                                   const TkavroFrameData *sender, int target)
{
    // -1 means no target, and a target that is missing or hidden falls through to the sender.
    if (target != -1) {
        const TkavroFrameData *f = frameById(root, target);
        if (f && g.value(f).visible)
            return f;
    }
    if (sender)
        return sender;
    return firstVisiblePageFrame(root, g);
}

QRect fitBackground(int mode, QSize picture, int W, int H, int scrollY)
{
    if (picture.isEmpty() || W <= 0 || H <= 0)
        return {};
    const double pw = picture.width(), ph = picture.height();
    switch (mode) {
    case 1:
    case 4:
        return QRect(0, scrollY, W, H);
    case 2:
        // Comparing the two scale factors picks the limiting side. Example: a 200x100 picture in
        // 400x400 gives 4 > 2, so h = 200 and the rect is (0, scrollY + 100, 400, 200).
        if (H / ph > W / pw) {
            // Scaled to the width, centred vertically.
            const int h = std::min(H, int(ph * W / pw + 0.5));
            return QRect(0, scrollY + (H - h) / 2, W, h);
        } else {
            const int w = std::min(W, int(pw * H / ph + 0.5));
            return QRect((W - w) / 2, scrollY, w, H);
        }
    case 3:
        // The opposite comparison scales by the larger factor, so the computed length is at least
        // the area's and std::min cuts it back to the area.
        if (H / ph < W / pw) {
            const int h = std::min(H, int(ph * W / pw + 0.5));
            return QRect(0, scrollY + (H - h) / 2, W, h);
        } else {
            const int w = std::min(W, int(pw * H / ph + 0.5));
            return QRect(0, scrollY, w, H);
        }
    case 5:
        // A picture larger than the area gets negative offsets and runs over every edge.
        return QRect((W - picture.width()) / 2, scrollY + (H - picture.height()) / 2,
                     picture.width(), picture.height());
    default:
        return QRect(QPoint(0, scrollY), picture);
    }
}

} // namespace kavro::frames
