#pragma once

#include "base_cell.h"

class TCameraFrame;

// A camera component on a list page: its name above the camera frame, the
// frame as high as the cameras' proportions ask. A component without a
// picture (an intercom only) is hidden.
class TkavroCameraCell : public TkavroBaseCell
{
    Q_OBJECT
public:
    TkavroCameraCell(QWidget *AOwner, TkavroPageComponent *pc);
    ~TkavroCameraCell() override;

    TCameraFrame *cameraFrame() const { return m_frame; }
    bool onlyintercom() const { return m_onlyintercom; }
    // The row's height for a width.
    int rowHeightFor(int width) const;

    void Setextra(const QString &e) override;
    void doLayout(QObject *Sender) override;
    void didShow() override;
    void willHide() override;
    void Connect();
    void Disconnect();

    // The camera frame of a floor-plan icon.
    static void install();

protected:
    void resizeEvent(QResizeEvent *e) override;

private:
    void placeFrame();

    TCameraFrame *m_frame = nullptr;
    bool m_onlyintercom = false;
};
