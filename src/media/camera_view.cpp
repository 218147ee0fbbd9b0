/*
 * Shows one camera's picture, taken from an MJPEG decoder over HTTP, from an RTSP player, or drawn
 * locally for a demo camera. Its hidden pan, tilt and zoom sliders send HTTP commands built from
 * the settings' path templates, and the camera's first position answer sets the sliders.
 * TCameraFrame builds one view per camera of the extra string and lays them out as a single view,
 * a 2×2 grid, one selected view or a timed sequence. It can also move itself into a frameless
 * full-screen window and back. Views connect on didShow and disconnect on willHide, and a refresh
 * timer reconnects while no picture comes. Failures from a decoder or player are handled queued,
 * and dropped when they come from one that has since been replaced.
 */
#include "camera_view.h"

#include "camera_environment.h"
#include "http_call.h"
#include "kavro_base.h"
#include "keyboard_access.h"
#include "languages.h"
#include "log.h"
#include "mjpeg_decoder.h"
#include "rtsp_player.h"

#include <QDateTime>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QSlider>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

using namespace kavro::camera;

namespace {

// Used for both the sliders' width and the select button's size. Each slider is also inset by this
// much from the picture's corners, so a 320-wide picture gets a 264-wide pan slider.
constexpr int kSliderThickness = 28;

// Sliders move in tenths of the camera's units.
int toSlider(double v)
{
    // The clamp keeps the product inside int. For example, 12.34 gives 123 and −100 gives −1000.
    return int(std::lround(std::clamp(v, -1e8, 1e8) * 10));
}
double fromSlider(int v)
{
    // For example, 123 gives 12.3, so a command carries at most one decimal from a slider.
    return v / 10.0;
}
// Demo pictures are redrawn at this interval, four per second.
constexpr int kDemoFrameMs = 250;

// The picture of a demo camera with the time on it: a front door at dusk
// (camera 1 and any other), an office entrance (2) or a driveway (3).
QImage demoPicture(QSize size, int scene, int frame)
{
    // The sky gradient fills the whole image first, so no pixel of the new image is left unset.
    QImage img(size, QImage::Format_RGB32);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    const double w = size.width(), h = size.height();
    QLinearGradient sky(0, 0, 0, h);
    sky.setColorAt(0, QColor(0x2B, 0x3A, 0x55));
    sky.setColorAt(1, QColor(0x6A, 0x7B, 0x8C));
    p.fillRect(img.rect(), sky);
    p.fillRect(QRectF(0, h * 0.78, w, h * 0.22), QColor(0x55, 0x5A, 0x50));
    if (scene == 2) {
        // Glass doors between two walls, lit from inside.
        p.fillRect(QRectF(0, h * 0.12, w, h * 0.66), QColor(0x8A, 0x8F, 0x96));
        p.fillRect(QRectF(w * 0.3, h * 0.3, w * 0.4, h * 0.48), QColor(0xD8, 0xE6, 0xEC));
        p.fillRect(QRectF(w * 0.495, h * 0.3, w * 0.01, h * 0.48), QColor(0x50, 0x55, 0x5A));
    } else if (scene == 3) {
        // A driveway with a car that comes and goes.
        p.fillRect(QRectF(0, h * 0.6, w, h * 0.4), QColor(0x6E, 0x6A, 0x66));
        // The car moves one hundredth of the width per frame, starting 0.3 of the width left of
        // the picture, and wraps after 1.4 widths. For w = 320: frame 0 gives x = −96, frame 50
        // gives 64, and frame 140 is back at −96, which is 35 s at 250 ms a frame.
        const double x = std::fmod(frame * w * 0.01, w * 1.4) - w * 0.3;
        p.setBrush(QColor(0xA8, 0x22, 0x2A));
        p.drawRoundedRect(QRectF(x, h * 0.62, w * 0.28, h * 0.12), 8, 8);
        p.drawRoundedRect(QRectF(x + w * 0.05, h * 0.54, w * 0.17, h * 0.1), 8, 8);
        p.setBrush(QColor(0x20, 0x20, 0x20));
        p.drawEllipse(QPointF(x + w * 0.06, h * 0.75), w * 0.025, w * 0.025);
        p.drawEllipse(QPointF(x + w * 0.22, h * 0.75), w * 0.025, w * 0.025);
    } else {
        // The wall, the door and its lamp, which flickers a little.
        p.fillRect(QRectF(w * 0.15, h * 0.18, w * 0.7, h * 0.6), QColor(0xB8, 0xA4, 0x8C));
        p.fillRect(QRectF(w * 0.42, h * 0.32, w * 0.16, h * 0.46), QColor(0x6B, 0x3E, 0x26));
        p.setBrush(QColor(0xE0, 0xC0, 0x50));
        p.drawEllipse(QPointF(w * 0.555, h * 0.56), w * 0.008, w * 0.008);
        // The alpha stays between 180 and 239. Frame 1 gives 217 and frame 2 gives 194.
        const int glow = 180 + (frame * 37) % 60;
        QRadialGradient lamp(QPointF(w * 0.35, h * 0.38), w * 0.12);
        lamp.setColorAt(0, QColor(255, 230, 150, glow));
        lamp.setColorAt(1, QColor(255, 230, 150, 0));
        p.setBrush(lamp);
        p.drawEllipse(QPointF(w * 0.35, h * 0.38), w * 0.12, w * 0.12);
    }
    // The time stamp, as cameras print it.
    QFont f = p.font();
    // The font size is never below 10 pixels. A 240-high picture gets 13.
    f.setPixelSize(std::max(10, int(h / 18)));
    p.setFont(f);
    p.setPen(Qt::white);
    p.drawText(QRectF(8, 4, w - 16, h / 10), Qt::AlignLeft | Qt::AlignVCenter,
               QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")));
    return img;
}

} // namespace

// The sliders start hidden. Without tracking, a drag emits valueChanged only on release, so one
// command goes per move, not one per pixel. Pressing a slider counts as activity, so the controls
// do not hide during a drag.
TCameraView::TCameraView(const TCameraSettings &cam, QWidget *parent) : QWidget(parent), m_cam(cam)
{
    setAttribute(Qt::WA_OpaquePaintEvent);
    auto slider = [this](Qt::Orientation o, char which) {
        auto *s = new QSlider(o, this);
        s->hide();
        s->setTracking(false);
        connect(s, &QSlider::valueChanged, this, [this, which] { sliderMoved(which); });
        connect(s, &QSlider::sliderPressed, this, [this] { m_lastactive.restart(); });
        return s;
    };
    m_pans = slider(Qt::Horizontal, 'p');
    m_tilts = slider(Qt::Vertical, 't');
    m_zooms = slider(Qt::Vertical, 'z');
    m_pans->setObjectName(QStringLiteral("pan"));
    m_tilts->setObjectName(QStringLiteral("tilt"));
    m_zooms->setObjectName(QStringLiteral("zoom"));
    m_pans->setAccessibleName(QStringLiteral("Pan"));
    m_tilts->setAccessibleName(QStringLiteral("Tilt"));
    m_zooms->setAccessibleName(QStringLiteral("Zoom"));
    m_selectCam = new QToolButton(this);
    m_selectCam->setText(QStringLiteral("⛶"));
    m_selectCam->setToolTip(kavro::translate(QStringLiteral("Select")));
    m_selectCam->setAccessibleName(kavro::translate(QStringLiteral("Select")));
    // By key: the picture takes the focus, which shows the camera's
    // controls (then reached with Tab); Space or Enter is the double click
    // (full screen and back).
    TkavroKeyControl key;
    // Space or Enter acts like a double click and counts as activity.
    key.activate = [this] {
        m_lastactive.restart();
        if (onDoubleClick)
            onDoubleClick(this);
    };
    key.name = [this] {
        const QString caption = kavro::enclosingCellCaption(this);
        return caption.isEmpty() ? QStringLiteral("Camera") : caption;
    };
    key.role = QAccessible::Graphic;
    kavro::makeKeyboardControl(this, std::move(key));
    m_selectCam->hide();
    connect(m_selectCam, &QToolButton::clicked, this, [this] {
        m_lastactive.restart();
        if (onSelect)
            onSelect(this);
    });
    // Started here so the hide timer always has a valid start to measure from.
    m_lastactive.start();

    // A refresh of 0 or less still gives a 1000 ms interval.
    m_rTimer.setInterval(std::max(1, m_cam.refresh) * 1000);
    connect(&m_rTimer, &QTimer::timeout, this, [this] { refreshTick(); });
    m_hideTimer.setInterval(100);
    // Polled every 100 ms, so the controls go within about 100 ms after kHideAfterMs without
    // activity.
    connect(&m_hideTimer, &QTimer::timeout, this, [this] {
        if (!m_hidden && m_lastactive.elapsed() > kHideAfterMs)
            showControls(false);
    });
    m_infoTimer.setSingleShot(true);
    connect(&m_infoTimer, &QTimer::timeout, this, [this] { askPosition(); });
    // A single tap is held for clickDelayMs so that a second release can turn it into a double
    // click instead.
    m_clickTimer.setSingleShot(true);
    connect(&m_clickTimer, &QTimer::timeout, this, [this] { clickAt(m_clickPos); });
    m_demoTimer.setInterval(kDemoFrameMs);
    connect(&m_demoTimer, &QTimer::timeout, this, [this] { demoTick(); });
}

TCameraView::~TCameraView()
{
    // Freed in the body, so before any other member: player first, then decoder, both of whose
    // callbacks capture this view.
    m_VLCview.reset();
    m_decoder.reset();
}

TCameraAddress TCameraView::address() const
{
    // m_EnaRLX is passed as relayUnusable. After the relay refused this camera, the choice falls
    // to the outside address directly.
    const TCameraEnvironment env = environment();
    return chooseAddress(m_cam, env.local, env.accountUsesRLX, m_EnaRLX);
}

void TCameraView::makeDecoder()
{
    // A new decoder carries the camera's credentials, its refresh in ms and the account's relay
    // ticket. Any frame marks the view connected.
    m_decoder = std::make_unique<TMJPEGDecoder>();
    m_decoder->SetAuth(m_cam.username, m_cam.password);
    m_decoder->refreshMs = std::max(1, m_cam.refresh) * 1000;
    m_decoder->relayTicket = environment().relayTicket;
    m_decoder->OnFrame = [this](TMJPEGDecoder *, const QImage &frame) {
        m_connected = true;
        m_image = frame;
        update();
    };
    m_decoder->OnFailed = [this](TMJPEGDecoder *d, int code, const QString &) {
        // The decoder may be replaced here: it goes once its callback returned.
        QMetaObject::invokeMethod(
            this,
            [this, d, code] {
                // Only the pointer is compared and never dereferenced, so a failure from a decoder
                // that was reset meanwhile is silently dropped.
                if (d == m_decoder.get())
                    onFailed(code);
            },
            Qt::QueuedConnection);
    };
}

// Runs on every showing and every refresh tick. Slider ranges and the first position request
// happen only once, while the demo, RTSP and MJPEG branches each start only what is not yet
// running.
void TCameraView::Connect()
{
    const TCameraEnvironment env = environment();
    // A demo camera (and every camera of a demo home) draws its picture;
    // nothing goes over the network.
    const bool demo = env.demo || m_cam.demonr >= 0;
    if (m_firstConnect) {
        m_firstConnect = false;
        // The flag keeps the valueChanged signals that a range change can cause from sending
        // commands. Ranges given reversed are put in order, so panMin 100 and panMax −100 give
        // −1000..1000.
        m_settingSliders = true;
        auto range = [](QSlider *s, double lo, double hi) {
            s->setRange(toSlider(std::min(lo, hi)), toSlider(std::max(lo, hi)));
        };
        range(m_pans, m_cam.panMin, m_cam.panMax);
        range(m_tilts, m_cam.tiltMin, m_cam.tiltMax);
        range(m_zooms, m_cam.zoomMin, m_cam.zoomMax);
        m_settingSliders = false;
        if (!demo && !m_cam.infoPath.isEmpty()) {
            m_infoTries = 0;
            askPosition();
        }
    }
    if (demo) {
        if (!m_demoTimer.isActive()) {
            // The first demo picture is drawn at once rather than 250 ms later.
            demoTick();
            m_demoTimer.start();
        }
        return;
    }
    // The refresh timer runs only for real cameras. Its ticks retry Connect while no frame has
    // arrived.
    m_rTimer.start();
    if (m_cam.isRTSP()) {
        if (!m_VLCview)
            playRtsp();
        return;
    }
    if (!m_decoder)
        makeDecoder();
    const TCameraAddress a = address();
    // With no address there is nothing to reach, and the next refresh tick tries again.
    if (a.baseUrl.isEmpty())
        return;
    m_decoder->Connect(a.baseUrl + m_cam.imagePath, a.useRLX);
}

// The decoder object is kept, only disconnected, so the next Connect reuses it. The player is
// freed instead.
void TCameraView::Disconnect()
{
    m_rTimer.stop();
    m_demoTimer.stop();
    m_connected = false;
    m_VLCview.reset();
    if (m_decoder)
        m_decoder->Disconnect();
}

void TCameraView::playRtsp()
{
    const QString address = chooseRtspAddress(m_cam, environment().local);
    if (address.isEmpty())
        return;
    // UDP is used only when the camera forces it.
    m_rtsptcp = !m_cam.forceUDP;
    m_VLCview = std::make_unique<TRtspPlayer>();
    // Each player gets a new number, so a queued failure from an earlier player fails the check
    // below and is ignored.
    const quint64 number = ++m_playerNumber;
    m_VLCview->onFrame = [this](const QImage &frame) {
        m_connected = true;
        m_rtspLogged = false; // the stream works: a later failure is news again
        m_image = frame;
        update();
    };
    m_VLCview->onFailed = [this, number](const QString &why) {
        // The player may be freed here: it goes once its callback returned.
        QMetaObject::invokeMethod(
            this,
            [this, number, why] {
                if (m_VLCview && number == m_playerNumber)
                    rtspFailed(why);
            },
            Qt::QueuedConnection);
    };
    m_VLCview->play(address, !m_rtsptcp);
}

void TCameraView::rtspFailed(const QString &why)
{
    // One line for a camera that stays away, not one every refresh; the
    // address's credentials stay out of the log.
    if (!m_rtspLogged) {
        // Passing the address as both text and address masks its own user information.
        const QString address = chooseRtspAddress(m_cam, environment().local);
        kavro::Log(QStringLiteral("Camera stream: RTSP ") + rtspLogText(address, address) +
                   QStringLiteral(" failed: ") + why);
    }
    // Set even when already set. Only a frame from a working stream clears it again.
    m_rtspLogged = true;
    m_VLCview.reset();
    m_connected = false;
    // The next try one refresh time from now, like a decoder after a failure.
    if (m_rTimer.isActive())
        m_rTimer.start();
}

void TCameraView::didShow()
{
    Connect();
}

void TCameraView::willHide()
{
    Disconnect();
}

void TCameraView::refreshTick()
{
    if (!m_connected)
        Connect(); // a connect still asked is ignored, a starting player kept
}

void TCameraView::demoTick()
{
    // The demo picture is at most 1280 in each direction, so 1920×1080 is drawn at 1280×1080. A
    // demonr of −1 (a demo home) gets the front-door scene.
    const QSize size = m_cam.size.isValid() ? m_cam.size : QSize(320, 240);
    m_image = demoPicture(size.boundedTo(QSize(1280, 1280)), m_cam.demonr, m_demoFrame++);
    m_connected = true;
    update();
}

void TCameraView::onFailed(int code)
{
    switch (code) {
    case TMJPEGDecoder::kFailAuth:
        // The decoder waits for the next showing of the view: one warning,
        // not one every refresh.
        kavro::Log(QStringLiteral("Camera stream: Authentication failed"));
        m_connected = false;
        if (!m_cam.noWarning)
            kavro::showWarning(QStringLiteral("Username or password of the camera are not valid."));
        break;
    case TMJPEGDecoder::kFailRelayRefused:
        // The relay does not reach this camera: from now on its outside address.
        m_EnaRLX = true;
        m_connected = false;
        m_decoder.reset();
        QTimer::singleShot(100, this, [this] { Connect(); });
        break;
    case TMJPEGDecoder::kFailRelay:
    case TMJPEGDecoder::kFailRelayHash:
        kavro::Log(code == TMJPEGDecoder::kFailRelay ? QStringLiteral("Camera stream: RLX connect failed")
                                                     : QStringLiteral("Camera stream: RLX hash failed"));
        m_connected = false;
        if (!m_cam.noWarning)
            kavro::showWarning(QStringLiteral("connectRLXStreamInitError"));
        break;
    default:
        m_connected = false; // the decoder comes back by itself
        break;
    }
}

// ---- pan, tilt and zoom -------------------------------------------------------

std::optional<TCameraView::TPtzCommand> TCameraView::ptzCommand(char which) const
{
    // A command needs a token method and a known address. With tiltInv, tilt is mirrored within
    // its range: for min 0 and max 90, a tilt of 20 is sent as 70.
    const std::optional<QString> method = ptzMethod(m_cam);
    const TCameraAddress a = address();
    if (!method || a.baseUrl.isEmpty())
        return std::nullopt;
    const double tiltSent = m_cam.tiltInv ? m_cam.tiltMax + m_cam.tiltMin - m_tilt : m_tilt;
    TPtzCommand c;
    c.method = *method;
    std::optional<QString> path;
    // One shared template carries all three values in the order pan, tilt, zoom, and so does its
    // body. Otherwise each axis has its own path with just its own value. Any refused template
    // means no command.
    if (!m_cam.ptzPath.isEmpty()) {
        const QList<double> all{m_pan, tiltSent, m_zoom};
        path = formatPath(m_cam.ptzPath, all);
        if (!m_cam.ptzPayload.isEmpty()) {
            const std::optional<QString> body = formatBody(m_cam.ptzPayload, all);
            if (!body)
                return std::nullopt;
            c.body = *body;
        }
    } else {
        const QString &own = which == 'p' ? m_cam.panPath : which == 't' ? m_cam.tiltPath : m_cam.zoomPath;
        if (own.isEmpty())
            return std::nullopt;
        const double v = which == 'p' ? m_pan : which == 't' ? tiltSent : m_zoom;
        path = formatPath(own, {v});
    }
    if (!path)
        return std::nullopt;
    c.url = a.baseUrl + *path;
    return c;
}

void TCameraView::sliderMoved(char which)
{
    // Set while ranges or positions are applied from code, so only user moves send commands.
    if (m_settingSliders)
        return;
    m_lastactive.restart();
    if (which == 'p')
        m_pan = fromSlider(m_pans->value());
    else if (which == 't')
        m_tilt = fromSlider(m_tilts->value());
    else
        m_zoom = fromSlider(m_zooms->value());
    sendPtz(which);
}

void TCameraView::sendPtz(char which)
{
    const std::optional<TPtzCommand> c = ptzCommand(which);
    if (!c) {
        kavro::Log(QStringLiteral("Camera: no usable command for this camera's settings"));
        return;
    }
    // The answer is also handed to takePosition, which ignores it once a position was taken.
    httpCall(c->url, c->method, c->body, true);
}

void TCameraView::askPosition()
{
    const TCameraAddress a = address();
    // Position is asked only until one answer has been understood.
    if (m_cam.infoPath.isEmpty() || a.baseUrl.isEmpty() || m_ptzdone)
        return;
    httpCall(a.baseUrl + m_cam.infoPath, QStringLiteral("GET"), QString(), true);
}

void TCameraView::httpCall(const QString &url, const QString &method, const QString &body,
                           bool positionAnswer)
{
    // Demo cameras never touch the network.
    if (environment().demo || m_cam.demonr >= 0)
        return;
    auto *call = new THTTPcall(this);
    call->SetAuth(m_cam.username, m_cam.password);
    call->credentialsWhenAsked = true; // never in the clear to a camera that did not ask
    call->relayTicket = environment().relayTicket;
    call->post = body;
    // Answer handlers reach the view only through this guard and only when the call was meant for
    // a position. At most 64 KiB of the body is read. A failed call passes empty text, which leads
    // to the retry path.
    const QPointer<TCameraView> self(this);
    call->OnFinished = [self, positionAnswer](THTTPcall *c, int, int, bool, const QString &) {
        if (self && positionAnswer)
            self->takePosition(QString::fromUtf8(c->BodyStream.left(64 * 1024)));
        c->deleteLater();
    };
    call->OnFailed = [self, positionAnswer](THTTPcall *c, int, int, bool, const QString &) {
        if (self && positionAnswer)
            self->takePosition(QString());
        c->deleteLater();
    };
    // When Connect refuses, the call is freed at once and no handler runs.
    if (!call->Connect(url, address().useRLX, method))
        call->deleteLater();
}

void TCameraView::takePosition(const QString &answer)
{
    if (m_ptzdone)
        return;
    const std::optional<TPtz> p = parsePositionAnswer(answer, m_cam);
    if (!p) {
        // Asked again a few times while the camera does not tell.
        if (!m_cam.infoPath.isEmpty() && m_infoTries < kInfoRetries) {
            ++m_infoTries;
            m_infoTimer.start(kInfoRetryMs);
        }
        return;
    }
    m_ptzdone = true;
    // Values are applied with commands suppressed, so the camera is not sent its own position
    // back. A slider keeps the value within its range, while m_pan, m_tilt and m_zoom keep the
    // camera's value.
    m_settingSliders = true;
    if (p->pan) {
        m_pan = *p->pan;
        m_pans->setValue(toSlider(m_pan));
    }
    if (p->tilt) {
        m_tilt = *p->tilt;
        m_tilts->setValue(toSlider(m_tilt));
    }
    if (p->zoom) {
        m_zoom = *p->zoom;
        m_zooms->setValue(toSlider(m_zoom));
    }
    m_settingSliders = false;
}

// ---- taps and drawing -------------------------------------------------------

void TCameraView::mouseReleaseEvent(QMouseEvent *e)
{
    m_lastactive.restart();
    // Two releases within clickDelayMs make a double click. With a delay of 300 ms, releases at 0
    // and 200 ms give one double click and no tap.
    const bool second = m_lastClick.isValid() && m_lastClick.elapsed() < clickDelayMs;
    m_lastClick.restart();
    if (second) {
        // A double click: in full screen it ends full screen; elsewhere
        // it is no tap at all (full screen starts from a double click).
        m_clickTimer.stop();
        if (onDoubleClick)
            onDoubleClick(this);
        // Invalidated so that a third quick click starts a new pair instead of a second double
        // click.
        m_lastClick.invalidate();
        return;
    }
    m_clickPos = e->position().toPoint();
    m_clickTimer.start(clickDelayMs);
}

void TCameraView::focusInEvent(QFocusEvent *e)
{
    QWidget::focusInEvent(e);
    // The keyboard reaches the pan, tilt and zoom sliders next.
    if (m_hidden)
        showControls(true);
}

void TCameraView::clickAt(QPoint p)
{
    m_lastactive.restart();
    // When the controls are hidden, the first tap only shows them and sends nothing.
    if (m_hidden) {
        showControls(true);
        return;
    }
    if (m_cam.centerPath.isEmpty())
        return;
    const QRect r = pictureRect();
    if (!r.contains(p) || r.isEmpty())
        return;
    // Maps the tap to camera pixels by integer division. For a 640×480 picture at (80,0) and a
    // 320×240 camera, a tap at (400,240) gives (160,120).
    const int x = (p.x() - r.x()) * m_cam.size.width() / r.width();
    const int y = (p.y() - r.y()) * m_cam.size.height() / r.height();
    const std::optional<QString> path = fillCenterPath(m_cam.centerPath, x, y);
    const TCameraAddress a = address();
    const std::optional<QString> method = ptzMethod(m_cam);
    // The centre request is a GET. It goes only when the pan, tilt and zoom method is also usable.
    if (path && method && !a.baseUrl.isEmpty())
        httpCall(a.baseUrl + *path, QStringLiteral("GET"), QString(), false);
}

void TCameraView::showControls(bool show)
{
    m_hidden = !show;
    m_selectCam->setVisible(show && allowSelect);
    const bool ptzAll = !m_cam.ptzPath.isEmpty();
    // A slider appears only when the shared template or that axis's own path exists. The select
    // button appears only when the frame allows selecting.
    m_pans->setVisible(show && (ptzAll || !m_cam.panPath.isEmpty()));
    m_tilts->setVisible(show && (ptzAll || !m_cam.tiltPath.isEmpty()));
    m_zooms->setVisible(show && (ptzAll || !m_cam.zoomPath.isEmpty()));
    if (show) {
        layoutControls();
        m_hideTimer.start();
    } else {
        m_hideTimer.stop();
    }
}

QRect TCameraView::pictureRect() const
{
    // Centres the largest rectangle with the camera's aspect. An 800×400 widget with a 320×240
    // aspect gives 533×400 at (133,0).
    const QSize aspect = m_cam.size.isValid() ? m_cam.size : QSize(320, 240);
    const QSize fit = aspect.scaled(size(), Qt::KeepAspectRatio);
    return QRect(QPoint((width() - fit.width()) / 2, (height() - fit.height()) / 2), fit);
}

void TCameraView::layoutControls()
{
    const QRect r = pictureRect();
    // Pan runs along the bottom between the zoom column on the left and the tilt column on the
    // right, and select sits above tilt in the top-right corner. max(0, …) keeps sizes from going
    // negative on tiny pictures.
    m_pans->setGeometry(r.left() + kSliderThickness, r.bottom() - kSliderThickness,
                        std::max(0, r.width() - 2 * kSliderThickness), kSliderThickness);
    m_tilts->setGeometry(r.right() - kSliderThickness, r.top() + kSliderThickness,
                         kSliderThickness, std::max(0, r.height() - 2 * kSliderThickness));
    m_zooms->setGeometry(r.left(), r.top() + kSliderThickness, kSliderThickness,
                         std::max(0, r.height() - 2 * kSliderThickness));
    m_selectCam->setGeometry(r.right() - kSliderThickness, r.top(), kSliderThickness,
                             kSliderThickness);
}

void TCameraView::resizeEvent(QResizeEvent *e)
{
    QWidget::resizeEvent(e);
    layoutControls();
}

void TCameraView::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    // The frame switches opaque painting off when corners are rounded, so what lies outside this
    // clip shows through.
    if (cornerRadius > 0) {
        // Outside the corners the cell behind shows.
        p.setRenderHint(QPainter::Antialiasing);
        QPainterPath clip;
        clip.addRoundedRect(QRectF(rect()), cornerRadius, cornerRadius);
        p.setClipPath(clip);
    }
    p.fillRect(rect(), Qt::black);
    const QRect r = pictureRect();
    // Before any picture arrives, the picture area is dark grey inside the black.
    if (m_image.isNull()) {
        p.fillRect(r, QColor(0x20, 0x20, 0x20));
        return;
    }
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    p.drawImage(r, m_image);
}

// ---- the frame --------------------------------------------------------------

namespace {

// The black window of full screen; Escape and its close button end it.
class TCameraFullScreenForm : public QWidget
{
public:
    // Frameless and freed on close. The frame is reparented into it by
    // TCameraFrame::setFullScreen.
    explicit TCameraFullScreenForm(TCameraFrame *frame) : m_frame(frame)
    {
        setWindowFlag(Qt::FramelessWindowHint);
        setAttribute(Qt::WA_DeleteOnClose);
        QPalette pal = palette();
        pal.setColor(QPalette::Window, Qt::black);
        setPalette(pal);
        setAutoFillBackground(true);
        m_close = new QToolButton(this);
        m_close->setText(QStringLiteral("✕"));
        m_close->setObjectName(QStringLiteral("closeFullScreen"));
        m_close->setAccessibleName(QStringLiteral("Close full screen"));
        connect(m_close, &QToolButton::clicked, this, [this] { end(); });
    }
    void end()
    {
        if (m_frame)
            m_frame->setFullScreen(false);
    }

protected:
    void keyPressEvent(QKeyEvent *e) override
    {
        if (e->key() == Qt::Key_Escape) {
            end();
            return;
        }
        QWidget::keyPressEvent(e);
    }
    void resizeEvent(QResizeEvent *) override
    {
        // The frame fills the window only while it is still the window's child. The close button
        // stays 8 px from the top-right corner and above the frame.
        if (m_frame && m_frame->parentWidget() == this)
            m_frame->setGeometry(rect());
        m_close->setGeometry(width() - 44, 8, 36, 36);
        m_close->raise();
    }
    void changeEvent(QEvent *e) override
    {
        QWidget::changeEvent(e);
        // Leaving the system's full-screen state ends it too.
        if (e->type() == QEvent::WindowStateChange && !(windowState() & Qt::WindowFullScreen) &&
            m_wasFull)
            QTimer::singleShot(0, this, [this] { end(); });
        if (windowState() & Qt::WindowFullScreen)
            m_wasFull = true;
    }
    void closeEvent(QCloseEvent *e) override
    {
        // Queued with the frame as context, so it is dropped if the frame is gone by then.
        if (m_frame && m_frame->fulls())
            QTimer::singleShot(0, m_frame, [f = m_frame] { f->setFullScreen(false); });
        QWidget::closeEvent(e);
    }

private:
    QPointer<TCameraFrame> m_frame;
    QToolButton *m_close = nullptr;
    bool m_wasFull = false;
};

} // namespace

namespace {
// Every frame currently in full screen, kept by setFullScreen. Guarded pointers become null when a
// frame is deleted.
QList<QPointer<TCameraFrame>> &fullScreenFrames()
{
    static QList<QPointer<TCameraFrame>> frames;
    return frames;
}
} // namespace

void TCameraFrame::endAllFullScreen()
{
    // Iterates over a copy, because setFullScreen edits the list during the loop.
    const QList<QPointer<TCameraFrame>> frames = fullScreenFrames();
    for (const QPointer<TCameraFrame> &f : frames)
        if (f)
            f->setFullScreen(false);
}

TCameraFrame::TCameraFrame(QWidget *parent) : QWidget(parent)
{
    m_sti.setInterval(m_seqTime * 1000);
    connect(&m_sti, &QTimer::timeout, this, [this] { nextInSequence(); });
    setExtra(QString());
}

TCameraFrame::~TCameraFrame()
{
    if (m_fullWindow)
        m_fullWindow->deleteLater();
}

void TCameraFrame::setExtra(const QString &e)
{
    // Old views are deleted and rebuilt. Quad (4) wins over sequence (2), otherwise a single view
    // (1). The sequence position and selection start over.
    const TCameraFrameSettings f = parseCameraExtra(e);
    qDeleteAll(m_cams);
    m_cams.clear();
    for (const TCameraSettings &cam : f.cams) {
        auto *v = new TCameraView(cam, this);
        v->allowSelect = f.csel;
        // A double click on any view toggles full screen for the whole frame, not for the view
        // alone.
        v->onDoubleClick = [this](TCameraView *) { setFullScreen(!m_fulls); };
        v->onSelect = [this](TCameraView *view) { selectCam(int(m_cams.indexOf(view))); };
        m_cams << v;
    }
    m_allowSelect = f.csel;
    m_viewType = f.quad ? 4 : f.seq ? 2 : 1;
    m_seqTime = f.seqTime;
    m_sti.setInterval(m_seqTime * 1000);
    m_seqcamnr = 0;
    m_selectedcam = -1;
    layoutViews();
}

void TCameraFrame::setDesign(bool designOne, double cornerRadius)
{
    m_designOne = designOne;
    m_roundedcorners = cornerRadius;
    layoutViews();
    update();
}

void TCameraFrame::Connect()
{
    // Only views that layoutViews left visible connect. The sequence timer needs at least two
    // views.
    for (int i = 0; i < count(); ++i)
        if (!m_cams[i]->isHidden())
            m_cams[i]->Connect();
    if (m_viewType == 2 && count() > 1)
        m_sti.start();
}

void TCameraFrame::Disconnect()
{
    m_sti.stop();
    for (TCameraView *v : std::as_const(m_cams))
        v->Disconnect();
}

void TCameraFrame::didShow()
{
    Connect();
}

void TCameraFrame::willHide()
{
    Disconnect();
}

void TCameraFrame::nextInSequence()
{
    if (count() < 2)
        return;
    // The outgoing view is disconnected before the layout changes. With three views the order is
    // 0, 1, 2, 0.
    m_cams[m_seqcamnr]->Disconnect();
    m_seqcamnr = (m_seqcamnr + 1) % count();
    layoutViews();
    m_cams[m_seqcamnr]->Connect();
}

void TCameraFrame::selectCam(int i)
{
    if (!m_allowSelect || i < 0 || i >= count())
        return;
    // Selecting the selected view again clears the selection, which restores the grid.
    m_selectedcam = m_selectedcam == i ? -1 : i;
    layoutViews();
    for (int k = 0; k < count(); ++k)
        if (!m_cams[k]->isHidden())
            m_cams[k]->Connect();
}

void TCameraFrame::layoutViews()
{
    // Only the quad type looks at the selection. In the grid, views from the fifth on are hidden,
    // and for a 640×480 area view 3 sits at (320,240) with size 320×240.
    const int border = m_designOne ? 0 : kBorder;
    const QRect area = rect().adjusted(border, border, -border, -border);
    for (int i = 0; i < count(); ++i) {
        TCameraView *v = m_cams[i];
        bool shown = false;
        QRect r = area;
        if (m_viewType == 4 && m_selectedcam < 0) {
            shown = i < 4;
            const int w = area.width() / 2, h = area.height() / 2;
            r = QRect(area.left() + (i % 2) * w, area.top() + (i / 2) * h, w, h);
        } else if (m_viewType == 4) {
            shown = i == m_selectedcam;
        } else if (m_viewType == 2) {
            shown = i == m_seqcamnr;
        } else {
            shown = i == 0;
        }
        v->setGeometry(r);
        v->setVisible(shown);
        v->cornerRadius = m_roundedcorners;
        // Opaque painting only for square corners, so rounded views let the frame's rounded
        // background show.
        v->setAttribute(Qt::WA_OpaquePaintEvent, m_roundedcorners <= 0);
        v->update();
    }
}

void TCameraFrame::setFullScreen(bool on)
{
    // Repeated requests for the current state do nothing.
    if (on == m_fulls)
        return;
    m_fulls = on;
    // Removes this frame and any entries of deleted frames before this frame is added again.
    fullScreenFrames().removeAll(QPointer<TCameraFrame>(this));
    fullScreenFrames().removeAll(QPointer<TCameraFrame>());
    if (on)
        fullScreenFrames() << QPointer<TCameraFrame>(this);
    for (TCameraView *v : std::as_const(m_cams))
        v->fullScreen = on;
    if (on) {
        // The home cell and geometry are kept for the way back. The geometry is set after
        // showFullScreen so it uses the window's full-screen size.
        m_homeParent = parentWidget();
        m_homeGeometry = geometry();
        auto *form = new TCameraFullScreenForm(this);
        m_fullWindow = form;
        setParent(form);
        show();
        form->showFullScreen();
        setGeometry(form->rect());
        form->activateWindow();
    } else {
        QWidget *form = m_fullWindow;
        setParent(m_homeParent);
        setGeometry(m_homeGeometry);
        // Back in its cell; without one (the cell went meanwhile) it stays hidden.
        setVisible(m_homeParent != nullptr);
        if (!m_homeParent)
            deleteLater();
        m_fullWindow = nullptr;
        if (form)
            form->deleteLater();
    }
    // After the move, the views are laid out for the new size and visible ones reconnect.
    layoutViews();
    Connect();
}

void TCameraFrame::resizeEvent(QResizeEvent *e)
{
    QWidget::resizeEvent(e);
    layoutViews();
}

void TCameraFrame::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    // With a radius of 0 this is a plain black rectangle.
    path.addRoundedRect(QRectF(rect()), m_roundedcorners, m_roundedcorners);
    p.fillPath(path, Qt::black);
}
