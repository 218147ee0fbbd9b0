#pragma once

#include "base_cell.h"

class TBrowserFrame;

// A "url" component: a web page inside its cell, opened once on the first
// refresh (the local or the outside address, as the connection is). The same
// cell shows the energy chart that the device generates (chart mode).
class TkavroWebCell : public TkavroBaseCell
{
    Q_OBJECT
public:
    TkavroWebCell(QWidget *AOwner, TkavroPageComponent *pc);
    ~TkavroWebCell() override;

    QString urlIn;
    QString urlEx;
    int maxw = -1;
    int maxh = -1;
    double xy = 0.6;
    bool loaded = false;
    int chart = 0;
    int lastw = 0;
    QString htmlraw;
    bool semloaded = false;
    bool inDoLayout = false;

    TBrowserFrame *webv() const { return m_webv; }
    // Web pages hidden for a popup or menu over the page.
    bool websitesHidden() const { return m_websitesHidden; }

    void Setextra(const QString &e) override;
    void RefreshValues() override;
    void doLayout(QObject *Sender) override;
    void willHide() override;
    void didShow() override;
    void HideWebsites() override;
    void ShowWebsites() override;
    void setValue(const QString &id, const QString &eis, const QString &value, int tag) override;

    // Chart mode: asks the device for the chart of a phase (0 = all phases
    // together; fc: the forecast chart) and shows it when it arrives.
    void setAsSEMChart(bool fc, int phase);
    void SEMHTMLLoaded(const QString &html);
    void updateSEMHTML();

    // The "url" cell class and the web view of floor-plan icons.
    static void install();

protected:
    void resizeEvent(QResizeEvent *e) override;

private:
    void placeBrowser();

    TBrowserFrame *m_webv = nullptr;
    bool m_websitesHidden = false;
};

namespace kavro::web {
// The page a web cell shows in a demo home, where nothing goes over the
// network.
QString demoPage();
// Whether web cells show the demo page (a demo home) and whether the device
// is reached on the local network; the shell's connection decides.
bool demoHome();
bool localConnection();
} // namespace kavro::web
