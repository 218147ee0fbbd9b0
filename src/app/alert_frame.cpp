/*
 * Builds and runs the alert banner. The constructor creates the white box, the message label, a
 * hidden picture label and the OK button once. ShowMessage and ShowMessageWI both go through show,
 * which drops any earlier picture, starts or stops the six-frame wait animation, stretches the
 * banner over its parent and lays it out with doResize. setImage stops the animation and scales
 * the picture into the area that doResize gave the picture label, and doResize calls setImage
 * again so the picture follows size changes. The OK button and the Escape, Return and Enter keys
 * all end in OKClick, which stops the timer and hides the banner, while mouse presses on the
 * backdrop are swallowed.
 */
#include "alert_frame.h"

#include "alert_rules.h"
#include "cell_actions.h"
#include "local_images.h"

#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>

namespace {

// QRgb values are in ARGB order, so the backdrop is a partly transparent black and the OK fill is
// opaque.
constexpr QRgb kBackdrop = 0x99000000;
constexpr QRgb kOkFill = 0xFF78CDFF;
constexpr int kAniFrames = 6;
// One turn of 800 ms split over six frames gives 133 ms a frame by integer division.
constexpr int kAniFrameMs = 800 / kAniFrames;
constexpr int kAniSide = 48;

// The white message box with its rounded corners.
class TAlertBox : public QWidget
{
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(Qt::white);
        p.drawRoundedRect(rect(), 3, 3);
    }
};

} // namespace

TkavroAlertFrame::TkavroAlertFrame(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("alertframe"));
    // The frame paints its own translucent backdrop in paintEvent instead of a system background.
    setAttribute(Qt::WA_NoSystemBackground);
    setFocusPolicy(Qt::StrongFocus);
    m_box = new TAlertBox(this);
    m_box->setObjectName(QStringLiteral("Afill"));

    m_messLabel = new QLabel(m_box);
    m_messLabel->setObjectName(QStringLiteral("MessLabel"));
    m_messLabel->setWordWrap(true);
    m_messLabel->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    m_messLabel->setTextFormat(Qt::PlainText); // texts come from the device
    QFont f = m_messLabel->font();
    f.setPixelSize(18);
    m_messLabel->setFont(f);
    QPalette pal = m_messLabel->palette();
    pal.setColor(QPalette::WindowText, QColor(0xFF4A4A4A));
    m_messLabel->setPalette(pal);

    m_imageLabel = new QLabel(m_box);
    m_imageLabel->setObjectName(QStringLiteral("image"));
    m_imageLabel->setAlignment(Qt::AlignCenter);
    m_imageLabel->hide();

    m_ok = new QPushButton(QStringLiteral("OK"), m_box);
    m_ok->setObjectName(QStringLiteral("OKbutton"));
    m_ok->setFixedSize(100, 30);
    // The OK fill colour is put into the style sheet through arg; the blue border shows only while
    // the button has focus.
    m_ok->setStyleSheet(QStringLiteral("QPushButton { background: %1; border: none;"
                                       " border-radius: 5px; color: white; font-size: 14px; }"
                                       "QPushButton:focus { border: 2px solid #2B65AD; }")
                            .arg(QColor(kOkFill).name()));
    m_ok->setDefault(true);
    connect(m_ok, &QPushButton::clicked, this, [this] { OKClick(); });

    m_ani.setInterval(kAniFrameMs);
    connect(&m_ani, &QTimer::timeout, this, [this] { aniTick(); });
    // The banner starts hidden until a message is shown.
    QWidget::hide();
}

void TkavroAlertFrame::ShowMessage(const QString &Messi)
{
    show(Messi, false);
}

void TkavroAlertFrame::ShowMessageWI(const QString &Messi)
{
    show(Messi, true);
}

// Shared by both public entry points; withImage decides whether the picture area shows and the
// wait indicator turns.
void TkavroAlertFrame::show(const QString &Messi, bool withImage)
{
    m_hasimage = withImage;
    // The picture of an earlier message is dropped, so doResize does not scale it into the new
    // layout.
    m_image = QImage();
    m_imageLabel->clear();
    m_imageLabel->setVisible(withImage);
    if (withImage) {
        m_aniFrame = 0;
        // The first frame is drawn at once rather than one interval later.
        aniTick();
        m_ani.start();
    } else {
        m_ani.stop();
    }
    m_mess = Messi;
    m_messLabel->setText(Messi);
    // Covering the whole parent is what lets the backdrop catch clicks meant for the pages below;
    // without a parent the geometry stays as it is.
    if (parentWidget())
        setGeometry(parentWidget()->rect());
    doResize();
    // Called through QWidget because the private show(QString, bool) hides the base class name.
    QWidget::show();
    raise();
    // With focus on the default OK button, Return and Enter confirm straight away.
    m_ok->setFocus();
}

void TkavroAlertFrame::aniTick()
{
    // Without an image store the previous pixmap stays, but the frame counter still advances.
    if (TLocalImages *images = kavro::cellImages())
        m_imageLabel->setPixmap(QPixmap::fromImage(images->getResourceFrame(
            QStringLiteral("rotate"), kAniFrames, m_aniFrame, QSize(kAniSide, kAniSide))));
    // Wraps the frame index through 0 to 5.
    m_aniFrame = (m_aniFrame + 1) % kAniFrames;
}

void TkavroAlertFrame::setImage(const QImage &b)
{
    // Stopped first so a later tick does not replace the picture with the wait indicator.
    m_ani.stop();
    m_image = b;
    // The area comes from the picture label's geometry set by doResize; if it is still empty, the
    // image is only kept, and the next doResize draws it.
    const QSize area = imageRect().size();
    if (b.isNull() || area.isEmpty()) {
        m_imageLabel->clear();
        return;
    }
    m_imageLabel->setPixmap(QPixmap::fromImage(
        b.scaled(area, Qt::KeepAspectRatio, Qt::SmoothTransformation)));
}

void TkavroAlertFrame::OKClick()
{
    m_ani.stop();
    hide();
}

QRect TkavroAlertFrame::imageRect() const
{
    return m_imageLabel->geometry();
}

void TkavroAlertFrame::doResize()
{
    // Example of the label height below: two line feeds give 20 × 2 + 40 = 80; if the wrapped text
    // needs 120 and the box is 290 high, the label takes max(80, min(120, 200)) = 120, and the
    // picture starts at 155 with a height of 290 − 120 − 120 = 50.
    const QSize box = kavro::alert::boxSize(size(), m_hasimage);
    m_box->setGeometry((width() - box.width()) / 2, (height() - box.height()) / 2, box.width(),
                       box.height());
    // Centres the 100-pixel-wide button and puts its top 50 pixels above the box's bottom edge.
    m_ok->move(box.width() / 2 - 50, box.height() - 50);
    // 20 pixels a line feed and 40 more; a long line that wraps gets the
    // room it needs as far as the box has it.
    const int textWidth = box.width() - 40;
    const int labelHeight =
        std::max(20 * int(m_mess.count(QLatin1Char('\n'))) + 40,
                 std::min(m_messLabel->heightForWidth(textWidth), box.height() - 90));
    m_messLabel->setGeometry(20, 30, textWidth, labelHeight);
    m_imageLabel->setGeometry(20, labelHeight + 35, box.width() - 40,
                              std::max(0, box.height() - 120 - labelHeight));
    // A picture that has already arrived is scaled again into the new area.
    if (!m_image.isNull())
        setImage(m_image);
}

void TkavroAlertFrame::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.fillRect(rect(), QColor::fromRgba(kBackdrop));
}

void TkavroAlertFrame::resizeEvent(QResizeEvent *e)
{
    QWidget::resizeEvent(e);
    // Every size change lays the box out again, centred in the banner.
    doResize();
}

void TkavroAlertFrame::mousePressEvent(QMouseEvent *e)
{
    // The backdrop takes every click: the pages below wait for OK.
    e->accept();
}

void TkavroAlertFrame::keyPressEvent(QKeyEvent *e)
{
    // Escape, Return and Enter all close the banner as OK does; other keys go to the base class.
    if (e->key() == Qt::Key_Escape || e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter) {
        OKClick();
        return;
    }
    QWidget::keyPressEvent(e);
}
