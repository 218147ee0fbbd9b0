#pragma once

#include "exchange_records.h"

#include <QPointer>
#include <QWidget>

#include <memory>

class QCheckBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QListWidgetItem;
class QPushButton;
class TQuib;
class TSetValueListenerObject;
class TkavroCalloutPanel;
class TkavroSceneController;

// The scene editor: the device's scenes on the left (add, rename, delete),
// the entries of the selected scene on the right, edited with the cells of
// the pages, and a slide-out list of the components and commands that can
// be added. "Live preview" lets the device show every change; "Get current
// settings" takes the components' present values. Saving sends the scene
// document; commands the client does not know stay in it unchanged.
class TScenariosForm : public QWidget
{
    Q_OBJECT
public:
    static constexpr int kWidth = 663;
    static constexpr int kHeight = 550;
    static constexpr int kResultOK = 1;
    static constexpr int kResultCancel = 2;
    static constexpr int kDeleteRebuildMs = 500;

    explicit TScenariosForm(TQuib &quib, QWidget *parent = nullptr);
    ~TScenariosForm() override;

    // Run on every opening: texts, empty lists, asks for the command tree
    // and the scene list.
    void Init();
    void InitDelayed();
    bool haschanged() const;
    void SaveScene();

    // ---- the controller's answers
    void UpdateScenesList(SceneItems &list, bool canAdd);
    void CommandsLoaded(SceneItems &list);
    void SceneDetailsLoaded(int sceneId, SceneItems &inScene, SceneItems &notInScene);
    void SceneAdded(int newId, const QString &name);
    void setScenarioValue(const QString &id, const QString &eis, const QString &value, int tag);
    void setScenarioValueDone();

    // ---- the user's actions
    void selectScene(int row);
    void ShowAddPanel(bool show);
    void SceneItemAdded(SceneListItem *item);
    void SceneItemDelete(SceneListItem *item);
    void setPreview(bool on);
    void setDeleteParts(bool on);
    void getCurrentSettings();
    void addScene();
    void deleteScene();
    void openRename(int row);
    void renameOK();
    void OKClick();
    void CancelClick();

    // ---- state, for the window and tests
    int currentSceneEdit = -1;
    int sceneidloaded = -1;
    int renameid = 0;
    bool canaddscene = false;
    bool delchanged = false;
    SceneItems scl;
    SceneItems eml;
    SceneItems dml;
    TkavroSceneController *scon() const { return m_scon; }
    TkavroSceneController *scdi() const { return m_scdi; }
    QListWidget *scenesList() const { return m_list; }
    QLabel *loadingLabel() const { return m_loading; }
    QPushButton *addSceneButton() const { return m_addScene; }
    QPushButton *deleteSceneButton() const { return m_deleteScene; }
    QPushButton *deletePartsButton() const { return m_deleteParts; }
    QPushButton *addActionButton() const { return m_addAction; }
    QPushButton *currentSettingsButton() const { return m_currentSettings; }
    QCheckBox *previewBox() const { return m_preview; }
    TkavroCalloutPanel *addPanel() const { return m_addPanel; }
    QWidget *renameOverlay() const { return m_renameBG; }
    QLineEdit *renameEdit() const { return m_renameEdit; }
    QPushButton *okButton() const { return m_ok; }
    QPushButton *cancelButton() const { return m_cancel; }

    QSize sizeHint() const override { return {kWidth, kHeight}; }

signals:
    // The dialog is done (kResultOK or kResultCancel).
    void finished(int result);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void initLanguage();
    void freeEditors();
    void showLoading(const QString &key);
    void buildEditor();
    void rebuildBoth();
    void previewEntry(const SceneListItem &e);
    void leaveDeleteMode();
    QListWidgetItem *selectedRow() const;
    bool sceneLoaded() const;

    TQuib &m_quib;
    bool m_sclLoaded = false;
    QListWidget *m_list = nullptr;
    QPushButton *m_addScene = nullptr;
    QPushButton *m_deleteScene = nullptr;
    QPushButton *m_deleteParts = nullptr;
    QPushButton *m_addAction = nullptr;
    QPushButton *m_currentSettings = nullptr;
    QCheckBox *m_preview = nullptr;
    QWidget *m_sceneDetail = nullptr;
    QLabel *m_loading = nullptr;
    TkavroCalloutPanel *m_addPanel = nullptr;
    QPushButton *m_ok = nullptr;
    QPushButton *m_cancel = nullptr;
    QWidget *m_renameBG = nullptr;
    QLabel *m_renameTitle = nullptr;
    QLineEdit *m_renameEdit = nullptr;
    QPushButton *m_renameOK = nullptr;
    QPushButton *m_renameCancel = nullptr;
    TkavroSceneController *m_scon = nullptr;
    TkavroSceneController *m_scdi = nullptr;
    std::unique_ptr<TSetValueListenerObject> m_svl;
    bool m_fillingList = false;
};
