#pragma once

#include <QList>
#include <QSize>
#include <QString>

#include <optional>

// A camera component's settings and the texts a camera view sends and
// reads, as pure functions: the extra string of the profile, the addresses
// to use, the pan, tilt and zoom paths and the camera's position answers.
namespace kavro::camera {

// The most views a camera frame holds.
inline constexpr int kMaxViews = 16;

struct TCameraSettings
{
    QString username;
    QString password;
    int refresh = 3; // seconds between connection checks and still pictures
    QString url;     // base address on the local network
    QString urlex;   // base address from outside
    QString rtspurl;
    QString rtspurlex;
    QSize size{320, 240}; // for the aspect ratio
    QString imagePath;
    QString infoPath;
    QString centerPath;
    QString panPath;
    QString tiltPath;
    QString zoomPath;
    double panMin = -100, panMax = 100;
    double tiltMin = -100, tiltMax = 100;
    double zoomMin = -100, zoomMax = 100;
    QString ptzPath;
    QString ptzPayload;
    QString ptzMethod = QStringLiteral("GET");
    bool tiltInv = false;
    bool neverRLX = false; // "RLX=0"
    bool forceUDP = false;
    bool noWarning = false;
    bool noCamera = false;
    int demonr = -1;

    bool isRTSP() const { return !rtspurl.isEmpty() || !rtspurlex.isEmpty(); }
    bool operator==(const TCameraSettings &) const = default;
};

struct TCameraFrameSettings
{
    bool quad = false; // four views in a 2×2 grid
    bool csel = false; // a view may be selected to fill the frame
    int scc = 0;       // number of views asked for; 0 when not given
    bool seq = false;  // one view at a time, in turn
    int seqTime = 3;   // seconds per view in sequence
    QList<TCameraSettings> cams; // camera 1 first; as many as the frame has views

    int viewCount() const { return int(cams.size()); }
};

// The extra string: comma-separated key=value pairs; a key may begin with
// "CAM" and two digits (the camera number; 0 or less is camera 1). Values
// of addresses, paths and credentials are hexadecimal UTF-8 text.
TCameraFrameSettings parseCameraExtra(const QString &extra);

// Where a view reaches its camera: both addresses known, the internal one
// while the device is reached locally; from outside through the relay when
// the account uses it and the camera neither forbids it nor found it
// unusable, else the external address directly. One address: that one.
struct TCameraAddress
{
    QString baseUrl;
    bool useRLX = false;
};
TCameraAddress chooseAddress(const TCameraSettings &cam, bool localConnection,
                             bool accountUsesRLX, bool relayUnusable);
QString chooseRtspAddress(const TCameraSettings &cam, bool localConnection);

// The address handed to the video player: "rtsp://" becomes "rtspt://"
// (interleaved over the RTSP connection's TCP) or "rtspu://" (RTP over UDP),
// "rtsps://" likewise "rtspst://" or "rtspsu://". An address that names its
// transport itself, or another scheme, stays as it is; blanks around it go.
QString rtspPlayAddress(const QString &address, bool udp);
// A text about an RTSP address that may be logged: the address's user
// information (between "://" and the last "@"), its password part and their
// percent-decoded forms are replaced by "***" wherever they occur in text.
QString rtspLogText(const QString &text, const QString &address);

// A path template filled with numbers: only "%d" (rounded), "%f" (two
// decimals), "%.Nf" (N decimals, N up to 9), "%g" and "%%" are accepted, each
// taking the next value; a template that asks for more values than given is
// refused (one that uses fewer, e.g. a path whose body carries the values, is
// not). Numbers use a decimal point. None for anything else, and for a
// result holding a CR, LF or blank.
std::optional<QString> formatPath(const QString &templ, const QList<double> &values);
// The same for a command's body, which may hold blanks and line ends.
std::optional<QString> formatBody(const QString &templ, const QList<double> &values);
// "[x]" and "[y]" of a centre path replaced by the picture point; none when
// the result holds a CR, LF or blank.
std::optional<QString> fillCenterPath(const QString &templ, int x, int y);
// The HTTP method of pan, tilt and zoom commands, when it is a token.
std::optional<QString> ptzMethod(const TCameraSettings &cam);

// The values an answer gave; the others stay as they are.
struct TPtz
{
    std::optional<double> pan;
    std::optional<double> tilt;
    std::optional<double> zoom;
    bool operator==(const TPtz &) const = default;
};
// A camera's position answer in one of its three forms ("pan=" lines,
// "status.AbsPosition[n]" or "status.Postion[n]" lines, an "AbsoluteHigh"
// block); none when it is in none of them. Tilt is inverted (max + min − v)
// when the camera says so.
std::optional<TPtz> parsePositionAnswer(const QString &answer, const TCameraSettings &cam);

} // namespace kavro::camera
