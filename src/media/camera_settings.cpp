/*
 * Reads a camera frame's setup from comma-separated key=value text, and turns camera settings into
 * addresses, request paths and bodies. parseCameraExtra sends the frame keys to the frame and the
 * other keys, optionally prefixed with CAM and two digits, to that camera through applyKey, then
 * sizes the camera list to the view count. chooseAddress and chooseRtspAddress pick the local or
 * external address, and rtspPlayAddress forces a transport through the scheme. rtspLogText masks
 * credentials in log text. formatBody fills % placeholders; formatPath and fillCenterPath also
 * reject CR, LF and space. parsePositionAnswer reads pan, tilt and zoom from several answer
 * formats.
 */
#include "camera_settings.h"

#include "http_parse.h"
#include "profile_parser.h"
#include "text_util.h"

#include <QRegularExpression>
#include <QStringList>
#include <QUrl>

#include <algorithm>
#include <cmath>

namespace kavro::camera {

namespace {

bool isSafePath(const QString &path)
{
    // A space or line break inside a path would split an HTTP request line, so paths containing
    // them are refused.
    return !path.contains(QLatin1Char('\r')) && !path.contains(QLatin1Char('\n')) &&
           !path.contains(QLatin1Char(' '));
}

QString number(double v, char format, int precision)
{
    // Never "-0": a camera reads it as text.
    if (v == 0)
        v = 0;
    return QString::number(v, format, precision);
}

void applyKey(TCameraSettings &c, const QString &key, const QString &value)
{
    // Keys are matched without regard to case, and unknown keys are ignored. Text fields are
    // hex-decoded, and numbers fall back to the given default; for example, refresh=abc gives 3
    // and refresh=0 is clamped to 1.
    const QString k = key.toLower();
    auto hex = [&] { return kavro::decodeHexUrl(value); };
    auto num = [&](double def) { return kavro::strToFloatDef(value, def); };
    if (k == QLatin1String("username"))
        c.username = hex();
    else if (k == QLatin1String("password"))
        c.password = hex();
    else if (k == QLatin1String("refresh"))
        c.refresh = std::clamp(kavro::strToIntDef(value, 3), 1, 3600);
    else if (k == QLatin1String("url"))
        c.url = hex();
    else if (k == QLatin1String("urlex"))
        c.urlex = hex();
    else if (k == QLatin1String("rtspurl"))
        c.rtspurl = hex();
    else if (k == QLatin1String("rtspurlex"))
        c.rtspurlex = hex();
    else if (k == QLatin1String("size")) {
        // "640x480" gives 640 by 480. A missing part takes 320 or 240, so "800" gives 800 by 240.
        // Each side is clamped to 1 to 100000.
        const QStringList wh = value.toLower().split(QLatin1Char('x'));
        c.size = QSize(std::clamp(kavro::strToIntDef(wh.value(0), 320), 1, 100000),
                       std::clamp(kavro::strToIntDef(wh.value(1), 240), 1, 100000));
    } else if (k == QLatin1String("image-path"))
        c.imagePath = hex();
    else if (k == QLatin1String("info-path"))
        c.infoPath = hex();
    else if (k == QLatin1String("center-path"))
        c.centerPath = hex();
    else if (k == QLatin1String("pan-path"))
        c.panPath = hex();
    else if (k == QLatin1String("tilt-path"))
        c.tiltPath = hex();
    else if (k == QLatin1String("zoom-path"))
        c.zoomPath = hex();
    else if (k == QLatin1String("pan-min"))
        c.panMin = num(-100);
    else if (k == QLatin1String("pan-max"))
        c.panMax = num(100);
    else if (k == QLatin1String("tilt-min"))
        c.tiltMin = num(-100);
    else if (k == QLatin1String("tilt-max"))
        c.tiltMax = num(100);
    else if (k == QLatin1String("zoom-min"))
        c.zoomMin = num(-100);
    else if (k == QLatin1String("zoom-max"))
        c.zoomMax = num(100);
    else if (k == QLatin1String("ptz-path"))
        c.ptzPath = hex();
    else if (k == QLatin1String("ptz-payload"))
        c.ptzPayload = hex();
    else if (k == QLatin1String("ptz-method"))
        c.ptzMethod = value.trimmed().isEmpty() ? QStringLiteral("GET") : value.trimmed();
    else if (k == QLatin1String("tilt-inv"))
        c.tiltInv = value.trimmed() == QLatin1String("1");
    else if (k == QLatin1String("rlx"))
        c.neverRLX = value.trimmed() == QLatin1String("0");
    else if (k == QLatin1String("forceudp"))
        c.forceUDP = value.trimmed() == QLatin1String("1");
    else if (k == QLatin1String("nowarning"))
        c.noWarning = true;
    else if (k == QLatin1String("nocamera"))
        c.noCamera = true;
    else if (k == QLatin1String("demonr"))
        c.demonr = kavro::strToIntDef(value, -1);
}

} // namespace

TCameraFrameSettings parseCameraExtra(const QString &extra)
{
    // The camera list starts with one entry, so keys without a CAM prefix go to camera 1.
    TCameraFrameSettings f;
    QList<TCameraSettings> cams(1);
    // The pattern needs exactly two digits after CAM: "CAM03url" sets url on camera 3, while
    // "CAM3url" has no match and reaches camera 1 as an unknown key. "CAM00" and negative numbers
    // map to camera 1.
    static const QRegularExpression camKey(QStringLiteral("^CAM(-?\\d\\d)(.+)$"),
                                           QRegularExpression::CaseInsensitiveOption);
    for (const QString &pair : kavro::splitStrict(QLatin1Char(','), extra)) {
        // Only the first '=' splits the pair, so a value may itself contain '='. A pair without
        // '=' has an empty value. The key is trimmed but the value is not, and applyKey trims
        // where a key needs it.
        const qsizetype eq = pair.indexOf(QLatin1Char('='));
        const QString key = (eq < 0 ? pair : pair.left(eq)).trimmed();
        const QString value = eq < 0 ? QString() : pair.mid(eq + 1);
        if (key.isEmpty())
            continue;
        const QString lower = key.toLower();
        // Frame keys are compared before the CAM prefix is taken, so "CAM01quad" goes to camera 1,
        // where applyKey ignores it.
        if (lower == QLatin1String("quad")) {
            f.quad = true;
            continue;
        }
        if (lower == QLatin1String("csel")) {
            f.csel = true;
            continue;
        }
        if (lower == QLatin1String("scc")) {
            f.scc = std::clamp(kavro::strToIntDef(value, 0), 0, kMaxViews);
            continue;
        }
        if (lower == QLatin1String("seq")) {
            f.seq = true;
            f.seqTime = std::clamp(kavro::strToIntDef(value, 3), 1, 3600);
            continue;
        }
        int camera = 1;
        QString name = key;
        const QRegularExpressionMatch m = camKey.match(key);
        if (m.hasMatch()) {
            camera = std::max(1, m.captured(1).toInt());
            name = m.captured(2);
        }
        // Cameras above kMaxViews are skipped. Lower numbers grow the list with default settings
        // up to that index.
        if (camera > kMaxViews)
            continue;
        while (cams.size() < camera)
            cams.append(TCameraSettings());
        applyKey(cams[camera - 1], name, value);
    }
    // The frame has four views for "QUAD", else as many as "SCC" says, else one.
    const int views = f.quad ? 4 : f.scc > 0 ? f.scc : 1;
    // Cameras beyond the view count are dropped and missing ones are added with defaults; for
    // example, a CAM03 key without QUAD or SCC keeps only camera 1.
    cams.resize(std::clamp(views, 1, kMaxViews));
    f.cams = cams;
    return f;
}

TCameraAddress chooseAddress(const TCameraSettings &cam, bool localConnection,
                             bool accountUsesRLX, bool relayUnusable)
{
    // With both addresses set, a local connection uses url directly. A remote one uses url over
    // the relay when the account allows it, the camera does not refuse it and the relay is usable;
    // otherwise it uses urlex. With only one address set, that one is used without the relay.
    if (!cam.url.isEmpty() && !cam.urlex.isEmpty()) {
        if (localConnection)
            return {cam.url, false};
        if (accountUsesRLX && !cam.neverRLX && !relayUnusable)
            return {cam.url, true};
        return {cam.urlex, false};
    }
    return {cam.url.isEmpty() ? cam.urlex : cam.url, false};
}

QString chooseRtspAddress(const TCameraSettings &cam, bool localConnection)
{
    // This follows chooseAddress without the relay: local picks rtspurl and remote picks
    // rtspurlex, and a single address set is used in both cases.
    if (!cam.rtspurl.isEmpty() && !cam.rtspurlex.isEmpty())
        return localConnection ? cam.rtspurl : cam.rtspurlex;
    return cam.rtspurl.isEmpty() ? cam.rtspurlex : cam.rtspurl;
}

QString rtspPlayAddress(const QString &address, bool udp)
{
    const QString a = address.trimmed();
    const qsizetype sep = a.indexOf(QLatin1String("://"));
    // An address with no scheme, or with "://" at its very start, is returned trimmed and
    // otherwise unchanged.
    if (sep <= 0)
        return a;
    const QString scheme = a.left(sep).toLower();
    QString forced;
    if (scheme == QLatin1String("rtsp"))
        forced = udp ? QStringLiteral("rtspu") : QStringLiteral("rtspt");
    else if (scheme == QLatin1String("rtsps"))
        forced = udp ? QStringLiteral("rtspsu") : QStringLiteral("rtspst");
    else
        return a;
    return forced + a.mid(sep);
}

QString rtspLogText(const QString &text, const QString &address)
{
    const qsizetype sep = address.indexOf(QLatin1String("://"));
    const qsizetype at = address.lastIndexOf(QLatin1Char('@'));
    // The user information lies between "://" and the last '@'. When either is missing or nothing
    // lies between them, there is nothing to mask.
    if (sep < 0 || at <= sep + 3)
        return text;
    const QString userInfo = address.mid(sep + 3, at - sep - 3);
    const qsizetype colon = userInfo.indexOf(QLatin1Char(':'));
    const QString password = colon >= 0 ? userInfo.mid(colon + 1) : QString();
    QStringList secrets{userInfo, password};
    // Both the raw and the percent-decoded forms are masked, because the log text may hold either.
    secrets << QUrl::fromPercentEncoding(userInfo.toUtf8())
            << QUrl::fromPercentEncoding(password.toUtf8());
    secrets.removeAll(QString());
    // The longest first, so that a password inside the user information
    // does not leave the rest of it behind.
    std::sort(secrets.begin(), secrets.end(),
              [](const QString &a, const QString &b) { return a.size() > b.size(); });
    // A replacement may join with its neighbours into a secret again; each
    // one removes characters other than "*", so the passes come to an end.
    // A secret of stars alone cannot be told from the mask.
    const QString mask = QStringLiteral("***");
    auto starsOnly = [](const QString &s) {
        return std::all_of(s.begin(), s.end(), [](QChar c) { return c == QLatin1Char('*'); });
    };
    QString out = text;
    // Secrets made only of stars are replaced in a single pass. The loop below would find them
    // again inside every mask and never end.
    for (const QString &s : std::as_const(secrets))
        if (starsOnly(s))
            out.replace(s, mask);
    bool changed = true;
    // Replacing repeats until no secret is left anywhere in the text.
    while (changed) {
        changed = false;
        for (const QString &s : std::as_const(secrets))
            if (!starsOnly(s) && out.contains(s)) {
                out.replace(s, mask);
                changed = true;
            }
    }
    return out;
}

std::optional<QString> formatPath(const QString &templ, const QList<double> &values)
{
    // The result is formatBody's, refused when it contains a CR, LF or space.
    const std::optional<QString> out = formatBody(templ, values);
    if (!out || !isSafePath(*out))
        return std::nullopt;
    return out;
}

std::optional<QString> formatBody(const QString &templ, const QList<double> &values)
{
    // Each placeholder takes the next value in order, and values left over are ignored. For
    // example, "p=%d&z=%.1f" with 12.6 and 3.26 gives "p=13&z=3.3". "%%" gives a plain '%'.
    QString out;
    qsizetype used = 0;
    for (qsizetype i = 0; i < templ.size(); ++i) {
        const QChar c = templ.at(i);
        if (c != QLatin1Char('%')) {
            out += c;
            continue;
        }
        // A template ending in '%', too few values, a value that is not finite, or an unknown
        // specifier yields no result rather than partial text.
        if (i + 1 >= templ.size())
            return std::nullopt;
        const QChar f = templ.at(i + 1);
        if (f == QLatin1Char('%')) {
            out += QLatin1Char('%');
            ++i;
            continue;
        }
        if (used >= values.size())
            return std::nullopt;
        const double v = values.at(used);
        if (!std::isfinite(v))
            return std::nullopt;
        if (f == QLatin1Char('d')) {
            out += QString::number(qRound64(v));
            i += 1;
        } else if (f == QLatin1Char('f')) {
            out += number(v, 'f', 2);
            i += 1;
        } else if (f == QLatin1Char('g')) {
            out += number(v, 'g', 15);
            i += 1;
        } else if (f == QLatin1Char('.') && i + 3 < templ.size() && templ.at(i + 2).isDigit() &&
                   templ.at(i + 2).unicode() < 128 && templ.at(i + 3) == QLatin1Char('f')) {
            out += number(v, 'f', templ.at(i + 2).digitValue());
            i += 3;
        } else {
            return std::nullopt;
        }
        ++used;
    }
    return out;
}

std::optional<QString> fillCenterPath(const QString &templ, int x, int y)
{
    QString out = templ;
    // Every [x] and [y] is replaced; for example, "/c?x=[x]&y=[y]" with 50 and 20 gives
    // "/c?x=50&y=20".
    out.replace(QLatin1String("[x]"), QString::number(x));
    out.replace(QLatin1String("[y]"), QString::number(y));
    if (!isSafePath(out))
        return std::nullopt;
    return out;
}

std::optional<QString> ptzMethod(const TCameraSettings &cam)
{
    // An empty method means GET. Any method that http::isValidMethod rejects gives no result.
    const QString m = cam.ptzMethod.isEmpty() ? QStringLiteral("GET") : cam.ptzMethod;
    if (!kavro::http::isValidMethod(m))
        return std::nullopt;
    return m;
}

std::optional<TPtz> parsePositionAnswer(const QString &answer, const TCameraSettings &cam)
{
    TPtz p;
    const QStringList lines = answer.split(QLatin1Char('\n'));
    // Takes the first line whose text before '=' equals the key exactly, case included, and parses
    // as a finite number. Lines with a bad number are passed over in favour of later ones.
    auto valueOf = [&](const QString &key) -> std::optional<double> {
        for (const QString &raw : lines) {
            const QString line = raw.trimmed();
            const qsizetype eq = line.indexOf(QLatin1Char('='));
            if (eq < 0 || line.left(eq).trimmed() != key)
                continue;
            bool ok = false;
            const double v = line.mid(eq + 1).trimmed().toDouble(&ok);
            if (ok && std::isfinite(v))
                return v;
        }
        return std::nullopt;
    };
    // Tilt is mirrored across its range when tiltInv is set; with a range of -100 to 100, 30
    // becomes -30.
    auto invert = [&](std::optional<double> t) -> std::optional<double> {
        if (t && cam.tiltInv)
            return cam.tiltMax + cam.tiltMin - *t;
        return t;
    };
    p.pan = valueOf(QStringLiteral("pan"));
    p.tilt = valueOf(QStringLiteral("tilt"));
    p.zoom = valueOf(QStringLiteral("zoom"));
    // The formats are tried in order, and the first that gives any of the three values wins.
    // Values missing from that format stay empty.
    if (p.pan || p.tilt || p.zoom) {
        p.tilt = invert(p.tilt);
        return p;
    }
    auto scaled = [](std::optional<double> v, double f) -> std::optional<double> {
        if (v)
            return *v * f;
        return std::nullopt;
    };
    // Pan and tilt are scaled by 0.01 and zoom by 0.1; for example, 4500 becomes 45.
    p.pan = scaled(valueOf(QStringLiteral("status.AbsPosition[0]")), 0.01);
    p.tilt = scaled(valueOf(QStringLiteral("status.AbsPosition[1]")), 0.01);
    p.zoom = scaled(valueOf(QStringLiteral("status.AbsPosition[2]")), 0.1);
    if (p.pan || p.tilt || p.zoom) {
        p.tilt = invert(p.tilt);
        return p;
    }
    p.pan = valueOf(QStringLiteral("status.Postion[0]"));
    p.tilt = valueOf(QStringLiteral("status.Postion[1]"));
    if (const std::optional<double> z = valueOf(QStringLiteral("status.Postion[2]")))
        p.zoom = (*z / 32 - 1) * 43;
    if (p.pan || p.tilt || p.zoom) {
        p.tilt = invert(p.tilt);
        return p;
    }
    const QString block = kavro::textBetween(answer, QStringLiteral("<AbsoluteHigh>"),
                                             QStringLiteral("</AbsoluteHigh>"));
    // The last format is an AbsoluteHigh block with azimuth, elevation and absoluteZoom elements.
    // An element that is missing or not a finite number stays empty.
    if (!block.isEmpty()) {
        auto element = [&](const char *name) -> std::optional<double> {
            const QString n = QLatin1String(name);
            bool ok = false;
            const double v = kavro::textBetween(block, QLatin1Char('<') + n + QLatin1Char('>'),
                                                QStringLiteral("</") + n + QLatin1Char('>'))
                                 .trimmed()
                                 .toDouble(&ok);
            if (ok && std::isfinite(v))
                return v;
            return std::nullopt;
        };
        p.pan = element("azimuth");
        p.tilt = invert(element("elevation"));
        p.zoom = element("absoluteZoom");
        if (p.pan || p.tilt || p.zoom)
            return p;
    }
    // No format gave any value, so there is no position.
    return std::nullopt;
}

} // namespace kavro::camera
