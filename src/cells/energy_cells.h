#pragma once

#include "base_cell.h"
#include "energy.h"

#include <QWidget>

class QLabel;
class QVariantAnimation;
class TkavroPlateButton;
class TkavroTintedPicture;

// The energy flow of the home: the grid, the production (solar or wind), the
// battery and the consumption, with arrows that show which way the power
// flows.
class TkavroSEMOverview : public QWidget
{
    Q_OBJECT
public:
    TkavroSEMOverview(QWidget *owner, TkavroPageComponent *pc);

    void setExtra(const QString &text);
    // The Base64 value; kept as the component's current text.
    void setValue(const QString &value);
    void updateViewData();
    void updateViewColors();
    void Layout();
    void setFgColor(quint32 argb);

    const kavro::energy::TFlowValues &values() const { return m_v; }
    bool hasBat = false;
    bool hasProd = false;
    bool hasWind = false;
    int iconnr = 1;
    TkavroTintedPicture *gridiv = nullptr;
    TkavroTintedPicture *gridarrowiv = nullptr;
    TkavroTintedPicture *homebg = nullptr;
    TkavroTintedPicture *homefg = nullptr;
    TkavroTintedPicture *prodarrowiv = nullptr;
    TkavroTintedPicture *prodiv = nullptr;
    TkavroTintedPicture *bativ = nullptr;
    QLabel *batlabel1 = nullptr;
    QLabel *batlabel2 = nullptr;
    QLabel *useLabel = nullptr;
    QLabel *prodarrowlabel = nullptr;
    QLabel *gridarrowlabel = nullptr;

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    QString suffix() const;

    TkavroPageComponent *m_pc;
    kavro::energy::TFlowValues m_v;
    quint32 m_fg = 0xFF000000;
    // The arrows pulse while power flows.
    QVariantAnimation *m_pulse = nullptr;
};

// The overview as a page row.
class TkavroSEMOverviewCell : public TkavroBaseCell
{
    Q_OBJECT
public:
    TkavroSEMOverviewCell(QWidget *AOwner, TkavroPageComponent *pc);
    static QStringList statusIdsOf(const TkavroPageComponent *pc);
    QStringList statusIds() const override;
    void processStatusString(const QString &group, const QString &value,
                             const QString &ttype) override;
    void setValue(const QString &id, const QString &eis, const QString &value, int tag) override;
    void RefreshValues() override;
    void SetfgColor(quint32 c) override;
    void doLayout(QObject *Sender) override;
    TkavroSEMOverview *overview() const { return m_overview; }
    // When the last value was asked for (seconds since 1970); the clock is
    // replaceable for tests.
    static void setClock(std::function<qint64()> clock);

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void place();
    TkavroSEMOverview *m_overview = nullptr;
};

// One appliance of the energy manager: its name and type, its state, and a
// tap that lets the manager switch it (or not), a button for priority.
class TkavroSEMElementCell : public TkavroBaseCell
{
    Q_OBJECT
public:
    // pc may be null (the energy dialog's rows): then the id comes from the
    // dialog.
    TkavroSEMElementCell(QWidget *AOwner, TkavroPageComponent *pc, quint64 id = 0);

    static QStringList statusIdsOf(const TkavroPageComponent *pc);
    QStringList statusIds() const override;
    void setValue(const QString &id, const QString &eis, const QString &value, int tag) override;
    void processStatusString(const QString &group, const QString &value,
                             const QString &ttype) override;
    void RefreshValues() override;
    void SelectCell(QObject *Sender) override;
    void SetfgColor(quint32 c) override;
    void setEnabledChanged(bool e) override;
    void doLayout(QObject *Sender) override;

    void DoAction(kavro::energy::TSEMAction action);
    void onButtonClick();

    quint64 npcid = 0;
    const kavro::energy::TSEMElement &element() const { return m_e; }
    QLabel *topLabel = nullptr;
    QLabel *bottomLabel = nullptr;
    TkavroTintedPicture *typeicon = nullptr;
    TkavroTintedPicture *statusicon = nullptr;
    TkavroPlateButton *button = nullptr;
    bool buttonselected = false;

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void layoutRow();
    void showState();
    kavro::energy::TSEMElement m_e;
    bool m_have = false;
    bool m_firsttime = true;
    qint64 m_lastAsked = 0;
};

// A car charger: its state picture, the current while charging, a tap that
// starts or stops charging, and the unplug or fast-charging button.
class TkavroOCPPChargerCell : public TkavroBaseCell
{
    Q_OBJECT
public:
    TkavroOCPPChargerCell(QWidget *AOwner, TkavroPageComponent *pc);

    static QStringList statusIdsOf(const TkavroPageComponent *pc);
    QStringList statusIds() const override;
    void Setextra(const QString &e) override;
    void setValue(const QString &id, const QString &eis, const QString &value, int tag) override;
    void processStatusString(const QString &group, const QString &value,
                             const QString &ttype) override;
    void RefreshValues() override;
    void SelectCell(QObject *Sender) override;
    void SetfgColor(quint32 c) override;
    void doLayout(QObject *Sender) override;

    void DoAction(kavro::energy::TChargerAction action);
    void onButtonClick();
    void updateCellStatus();

    // The charger's number from the status group; -1 when it is none.
    qint64 ocpp_id = -1;
    bool showfast = false;
    bool fastsetup = false;
    bool showunplug = false;
    const kavro::energy::TChargerStatus &status() const { return m_s; }
    TkavroTintedPicture *statusicon = nullptr;
    QLabel *currentLabel = nullptr;
    TkavroPlateButton *button = nullptr;
    kavro::energy::TChargerButton buttonKind() const { return m_button; }

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void layoutRow();
    void showButton();
    kavro::energy::TChargerStatus m_s;
    kavro::energy::TChargerButton m_button = kavro::energy::TChargerButton::None;
    QVariantAnimation *m_charging = nullptr;
};

namespace kavro {
// The row types "semelement" and "ocppcharger" and the energy overview of
// floor-plan icons.
void registerEnergyCells();
} // namespace kavro
