/*
 * Shows a camera picture as a list row and registers how camera frames are made for list pages and
 * floor-plan icons. The row's height follows its width through the component's factor camFv, plus
 * room for the name and camIv. The frame sits below the optional name label, connects in didShow
 * and disconnects in willHide and the destructor. A component with camFv under 0.001 counts as
 * intercom only: the row hides, has height 0 and never connects.
 */
#include "camera_cell.h"

#include "camera_view.h"
#include "design.h"
#include "list_page.h"
#include "page_component.h"
#include "photo_page.h"

#include <QLabel>

#include <algorithm>

namespace {

bool hasName(const TkavroPageComponent *pc)
{
    return pc && !pc->Name().isEmpty();
}

} // namespace

TkavroCameraCell::TkavroCameraCell(QWidget *AOwner, TkavroPageComponent *pc)
    : TkavroBaseCell(AOwner, pc)
{
    rightLabel()->hide();
    leftLabel()->setText(pc ? pc->Name() : QString());
    leftLabel()->setVisible(hasName(pc));
    m_frame = new TCameraFrame(this);
    m_onlyintercom = !pc || pc->camFv < 0.001;
    if (pc)
        Setextra(pc->extra());
    if (m_onlyintercom)
        hide();
    // Sized for at least 320 pixels before the row has its real width.
    setRowHeight(rowHeightFor(std::max(width(), 320)));
}

TkavroCameraCell::~TkavroCameraCell()
{
    if (m_frame)
        m_frame->Disconnect();
}

int TkavroCameraCell::rowHeightFor(int width) const
{
    const TkavroPageComponent *pc = pagecomponent();
    if (!pc || m_onlyintercom)
        return 0;
    // camFv 0.5625 at width 320 gives 185, with a name 215, then plus camIv; a height outside 0 to
    // 1000 becomes 20, and no row is lower than 44.
    double h = pc->camFv * width + 5;
    if (h < 0 || h > 1000)
        h = 20;
    int total = int(std::clamp(h, 20.0, 1000.0));
    if (hasName(pc))
        total += 30;
    total += pc->camIv;
    return std::max(total, 44);
}

void TkavroCameraCell::Setextra(const QString &e)
{
    TkavroBaseCell::Setextra(e);
    m_frame->setExtra(e);
    // Rounded corners in the first design style, unless its scheme 5 or 6.
    const int scheme = kavro::TkavroDesign::instance().colorScheme();
    m_frame->setDesign(DesignOne(), DesignOne() && scheme != 5 && scheme != 6 ? 21 : 0);
}

void TkavroCameraCell::doLayout(QObject *Sender)
{
    const int h = rowHeightFor(width());
    // Set only when the width changed the wanted height, and never for an intercom-only row, which
    // answers 0.
    if (h > 0 && h != innerHeight())
        setRowHeight(h);
    TkavroBaseCell::doLayout(Sender);
    placeFrame();
}

void TkavroCameraCell::resizeEvent(QResizeEvent *e)
{
    TkavroBaseCell::resizeEvent(e);
    placeFrame();
}

void TkavroCameraCell::placeFrame()
{
    const TkavroPageComponent *pc = pagecomponent();
    const int top = hasName(pc) ? 40 : 10;
    if (hasName(pc)) {
        // In design one the label starts at kDesignLabelLeft scaled by SF.
        const int left = DesignOne() ? int(kDesignLabelLeft * SF()) : 10;
        leftLabel()->setGeometry(left, 8, std::max(0, width() - left - 10), 26);
    }
    const int w = std::max(0, width() - 20);
    // The frame keeps 10 pixels each side and 5 below, above the space camIv reserves.
    const int h = std::max(0, innerHeight() - top - 5 - (pc ? pc->camIv : 0));
    m_frame->setGeometry(10, top, w, h);
}

void TkavroCameraCell::didShow()
{
    TkavroBaseCell::didShow();
    Connect();
}

void TkavroCameraCell::willHide()
{
    TkavroBaseCell::willHide();
    Disconnect();
}

void TkavroCameraCell::Connect()
{
    if (!m_onlyintercom)
        m_frame->Connect();
}

void TkavroCameraCell::Disconnect()
{
    m_frame->Disconnect();
}

void TkavroCameraCell::install()
{
    TkavroListPage::registerCellClass(
        QStringLiteral("camera"),
        [](QWidget *parent, TkavroListPage *, TkavroPageComponent *pc, bool) -> TkavroBaseCell * {
            return new TkavroCameraCell(parent, pc);
        });
    // The camera frame of a floor-plan icon connects while the plan shows it.
    TkavroPhotoIcon::setCameraFrameFactory([](TkavroPhotoIcon *icon, TkavroPageComponent *pc) {
        // The icon is the frame's parent; the frame connects as soon as it is made.
        auto *frame = new TCameraFrame(icon);
        frame->setExtra(pc ? pc->extra() : QString());
        frame->Connect();
        return frame;
    });
}
