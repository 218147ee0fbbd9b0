#pragma once

#include "exchange_records.h"

#include <QWidget>

class QPushButton;
class TQuib;
class TkavroCalloutPanel;
class TkavroSceneController;

// The presence simulation: its state (stopped, recording, playing) on a
// button that switches it at once, the components in the simulation and a
// slide-out list of those that can be added. OK sends the list when it was
// changed; Cancel sends nothing.
class TSimulationForm : public QWidget
{
    Q_OBJECT
public:
    static constexpr int kWidth = 403;
    static constexpr int kHeight = 505;
    static constexpr int kResultOK = 1;
    static constexpr int kResultCancel = 2;

    explicit TSimulationForm(TQuib &quib, QWidget *parent = nullptr);
    ~TSimulationForm() override;

    void Init();
    void InitDelayed();
    void UpdateStatus();

    // ---- the controller's answers
    void SimuLoaded(bool access, SceneItems &newparts, int curstatus, bool ro);
    void PartsLoaded(SceneItems &newparts);
    void CompleteLoaded();

    // ---- the user's actions
    void SimuItemAdded(SceneListItem *item);
    void SimuItemRemove(SceneListItem *item);
    void ShowAddPanel(bool show);
    void StatusButtonClick();
    void OKButtonClick();
    void CancelButtonClick();

    // The status a click on the status button sets.
    static int nextStatus(int status);

    // ---- state, for the window and tests
    bool load1 = false;
    bool load2 = false;
    bool changed = false;
    bool readonly = false;
    int simustatus = 0;
    SceneItems simuparts;
    SceneItems parts;
    SceneItems eml;
    TkavroSceneController *scon() const { return m_scon; }
    TkavroSceneController *scdi() const { return m_scdi; }
    QPushButton *statusButton() const { return m_status; }
    TkavroCalloutPanel *addPanel() const { return m_addPanel; }
    QPushButton *okButton() const { return m_ok; }
    QPushButton *cancelButton() const { return m_cancel; }

    QSize sizeHint() const override { return {kWidth, kHeight}; }

signals:
    void finished(int result);

private:
    void freeViews();
    bool refuseWhenReadOnly();
    // Moves an entry between the simulation and the add list; both views
    // are made again.
    void moveEntry(SceneItems &from, SceneItems &to, SceneListItem *item);

    TQuib &m_quib;
    QPushButton *m_status = nullptr;
    QWidget *m_simuDetail = nullptr;
    TkavroCalloutPanel *m_addPanel = nullptr;
    QPushButton *m_ok = nullptr;
    QPushButton *m_cancel = nullptr;
    TkavroSceneController *m_scon = nullptr;
    TkavroSceneController *m_scdi = nullptr;
};
