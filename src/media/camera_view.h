#pragma once

#include "camera_settings.h"

#include <QElapsedTimer>
#include <QImage>
#include <QPointer>
#include <QTimer>
#include <QWidget>

#include <functional>
#include <memory>

class QSlider;
class QToolButton;
class TMJPEGDecoder;
class TCameraFrame;
class TRtspPlayer;

// One camera: its picture (MJPEG stream or still pictures, an RTSP video
// stream without sound, or a drawn demo picture in a demo home) in the
// picture's own proportions, and the pan, tilt and zoom controls, shown by a
// tap and hidden after four quiet seconds. A tap with the controls shown
// centres the camera on the point when the camera has a centre path.
class TCameraView : public QWidget
{
    Q_OBJECT
public:
    static constexpr int kHideAfterMs = 4000;
    static constexpr int kInfoRetryMs = 3000;
    static constexpr int kInfoRetries = 4;

    TCameraView(const kavro::camera::TCameraSettings &cam, QWidget *parent = nullptr);
    ~TCameraView() override;

    const kavro::camera::TCameraSettings &settings() const { return m_cam; }
    void Connect();
    void Disconnect();
    void didShow();
    void willHide();

    // A click is taken this long after the button is released (so that a
    // second click can make it a double click).
    int clickDelayMs = 1000;
    // Handles a click at p (view coordinates), as the delayed click does.
    void clickAt(QPoint p);
    // The frame is in full screen: a double click ends it.
    bool fullScreen = false;
    std::function<void(TCameraView *)> onDoubleClick;
    // The selection icon was tapped (when the frame allows selection).
    std::function<void(TCameraView *)> onSelect;
    bool allowSelect = false;
    // Rounded corners of the first design style.
    double cornerRadius = 0;

    const QImage &image() const { return m_image; }
    bool isConnected() const { return m_connected; }
    bool controlsShown() const { return !m_hidden; }
    QSlider *panSlider() const { return m_pans; }
    QSlider *tiltSlider() const { return m_tilts; }
    QSlider *zoomSlider() const { return m_zooms; }
    QToolButton *selectIcon() const { return m_selectCam; }
    // The pan, tilt and zoom the view shows (sliders move in tenths).
    double pan() const { return m_pan; }
    double tilt() const { return m_tilt; }
    double zoom() const { return m_zoom; }
    TMJPEGDecoder *decoder() const { return m_decoder.get(); }
    // The RTSP stream's player while it plays (none after a failure until
    // the next try, and none while disconnected).
    TRtspPlayer *videoPlayer() const { return m_VLCview.get(); }
    // Where the picture is drawn: its proportions kept, centred.
    QRect pictureRect() const;
    // The relay refused this camera: it is reached by its outside address.
    bool relayUnusable() const { return m_EnaRLX; }
    // The command a slider sends now (for tests): path, body and method.
    struct TPtzCommand
    {
        QString url;
        QString body;
        QString method;
    };
    std::optional<TPtzCommand> ptzCommand(char which) const;
    // Position answers of the camera.
    void takePosition(const QString &answer);

protected:
    void paintEvent(QPaintEvent *e) override;
    void resizeEvent(QResizeEvent *e) override;
    void mouseReleaseEvent(QMouseEvent *e) override;
    void focusInEvent(QFocusEvent *e) override;

private:
    void makeDecoder();
    void playRtsp();
    void rtspFailed(const QString &why);
    void onFailed(int code);
    void sliderMoved(char which);
    void sendPtz(char which);
    void askPosition();
    void showControls(bool show);
    void layoutControls();
    void refreshTick();
    void demoTick();
    kavro::camera::TCameraAddress address() const;
    void httpCall(const QString &url, const QString &method, const QString &body,
                  bool positionAnswer);

    kavro::camera::TCameraSettings m_cam;
    std::unique_ptr<TMJPEGDecoder> m_decoder;
    // The video player of an RTSP view; each new one gets the next number,
    // so that a failure of one already replaced is told apart.
    std::unique_ptr<TRtspPlayer> m_VLCview;
    quint64 m_playerNumber = 0;
    bool m_rtsptcp = true;
    QImage m_image;
    QSlider *m_pans = nullptr;
    QSlider *m_tilts = nullptr;
    QSlider *m_zooms = nullptr;
    QToolButton *m_selectCam = nullptr;
    double m_pan = 0, m_tilt = 0, m_zoom = 0;
    bool m_ptzdone = false;
    bool m_EnaRLX = false;
    bool m_connected = false;
    bool m_firstConnect = true;
    bool m_hidden = true;
    bool m_settingSliders = false;
    int m_infoTries = 0;
    QElapsedTimer m_lastactive;
    QElapsedTimer m_lastClick;
    QTimer m_rTimer;
    QTimer m_hideTimer;
    QTimer m_infoTimer;
    QTimer m_clickTimer;
    QTimer m_demoTimer;
    QPoint m_clickPos;
    int m_demoFrame = 0;
    bool m_rtspLogged = false;
};

// One to four camera views of a camera component: one view, views in turn
// (sequence) or four in a 2×2 grid, in which a selected view fills the
// frame alone. A double click on a view toggles full screen.
class TCameraFrame : public QWidget
{
    Q_OBJECT
public:
    static constexpr int kBorder = 10;

    explicit TCameraFrame(QWidget *parent = nullptr);
    ~TCameraFrame() override;

    void setExtra(const QString &e);
    int count() const { return int(m_cams.size()); }
    TCameraView *view(int i) const { return m_cams.value(i); }
    // 1 single, 2 sequence, 4 grid.
    int viewType() const { return m_viewType; }
    int selectedcam() const { return m_selectedcam; }
    int seqcamnr() const { return m_seqcamnr; }
    // The first design style draws no border and rounds the corners.
    void setDesign(bool designOne, double cornerRadius);

    Q_INVOKABLE void Connect();
    Q_INVOKABLE void Disconnect();
    Q_INVOKABLE void didShow();
    Q_INVOKABLE void willHide();

    // Full screen: the frame moves into a black window over the screen and
    // comes back to its place afterwards.
    void setFullScreen(bool on);
    bool fulls() const { return m_fulls; }
    // Ends the full screen of every camera frame (an alert wants the window).
    static void endAllFullScreen();
    void selectCam(int i);
    void nextInSequence();

protected:
    void resizeEvent(QResizeEvent *e) override;
    void paintEvent(QPaintEvent *e) override;

private:
    void layoutViews();

    QList<TCameraView *> m_cams;
    int m_viewType = 1;
    int m_seqcamnr = 0;
    int m_seqTime = 3;
    QTimer m_sti;
    int m_selectedcam = -1;
    bool m_allowSelect = false;
    bool m_fulls = false;
    bool m_designOne = false;
    double m_roundedcorners = 0;
    QPointer<QWidget> m_fullWindow;
    QPointer<QWidget> m_homeParent;
    QRect m_homeGeometry;
};
