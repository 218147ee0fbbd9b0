#pragma once

#include "exchange_records.h"
#include "page.h"

#include <QList>
#include <QPointer>
#include <QScrollArea>

#include <functional>
#include <memory>
#include <vector>

class TkavroBaseCell;

// A list of scene entries shown with the cells of the pages, each bound to
// its entry: in scene mode the cells edit the entries' values; in part-list
// mode (the add lists of the scene editor and the presence simulation) every
// row is one tappable entry and command groups open in place, with a
// "Back..." row to return. Rows can be removed in delete mode: moving over a
// row marks it red, a click on the marked row removes it.
class TkavroSceneController : public QScrollArea, public IkavroPage
{
    Q_OBJECT
public:
    static constexpr int kRowHeight = 50;
    static constexpr quint32 kBackground = 0xFF000000;
    static constexpr quint32 kDeleteMark = 0xFFFF0000;
    static constexpr int kGroupRebuildMs = 250;
    static constexpr int kBackMs = 100;

    // items is not owned; it must outlive the controller or be replaced by
    // setItems before it goes.
    TkavroSceneController(QWidget *owner, bool partlist, SceneItems *items);
    ~TkavroSceneController() override;

    void setItems(SceneItems *items);
    SceneItems *items() const { return m_items; }
    // The list shown now: the items or the entries of an opened group.
    SceneItems *currentItems() const { return m_current; }
    bool partList() const { return m_partlist; }

    // Makes the rows again from the list shown now. Old rows go once the
    // current event is over, so a row may ask for this from its own tap.
    void Rebuild();
    TkavroBaseCell *CreateCell(SceneListItem *item, QWidget *parent);
    // Places the rows below each other at the width of the view.
    void doLayoutRows();
    // Shows the items again and forgets the opened groups.
    void setToMainItem();
    // Back out of an opened group.
    void goBackList();
    // A group row was tapped: its entries are shown, after a "Back..." row.
    void SelectedPageCell(SceneListItem *group);
    // Whether a click may go on to the row's cell: outside delete mode yes;
    // in delete mode a click marks the row, a second one removes it.
    bool deleteCheck(TkavroBaseCell *cell, SceneListItem *item);
    void cellMouseEnter(TkavroBaseCell *cell, SceneListItem *item);
    // A row of the add list was tapped.
    void SceneItemSelected(SceneListItem *item);
    // The shutter popup changed an entry: the rows show it 250 ms later.
    void SceneUpdateJalzItem();

    void setDeleteMode(bool on);
    bool deleteMode() const { return candelete; }
    SceneListItem *markedItem() const { return deleteItem; }

    // The rows made now, in order (the "Back..." row first when shown).
    QList<TkavroBaseCell *> cells() const;
    // The entry of a row, or nullptr.
    static SceneListItem *itemOf(const TkavroBaseCell *cell);

    quint32 fgColor = 0xFFFFFFFF;
    bool preview = false;
    bool addBack = false;
    bool allowdelete = false;
    std::function<void(SceneListItem *item)> onPartSelectItem;
    std::function<void(SceneListItem *item)> onDeleteItem;

    // ---- what cells ask of their page
    void SetfgColor(quint32 c) override { fgColor = c; }
    void SetbgColor(quint32) override {}
    void SetspColor(quint32) override {}
    quint32 GetfgColor() const override { return fgColor; }
    quint32 GetbgColor() const override { return kBackground; }
    quint32 GetspColor() const override { return 0x88888888; }
    void iconsVisibilityUpdate() override {}
    void RebuildPage() override { Rebuild(); }
    void doLayout(QObject *) override { doLayoutRows(); }
    void doLayoutFR() override { doLayoutRows(); }
    void doLayoutFR2() override { doLayoutRows(); }
    void doLayoutE(QObject *, bool) override { doLayoutRows(); }
    void GotoPage(TkavroPageComponent *) override {}
    void GoneToPage(TkavroPageComponent *) override {}
    bool Confirm(QObject *Sender, const QString &msg) override;
    void setBGimage(const QImage &, int) override {}
    void DoResize(QObject *) override { doLayoutRows(); }
    void DoRealign(QObject *) override { doLayoutRows(); }
    void processStatusData(const QString &) override {}
    void RefreshValues(QObject *) override {}
    void RefreshImages() override {}
    void HideWebsites() override {}
    void ShowWebsites() override {}
    void willShow() override {}
    void willHide() override {}
    void didShow() override {}
    void userActive() override {}
    void removeAllSenders() override {}
    bool isVis() const override { return isVisible(); }

protected:
    void resizeEvent(QResizeEvent *event) override;
    void showEvent(QShowEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    TkavroBaseCell *createPartCell(SceneListItem *item, QWidget *parent);
    TkavroBaseCell *createSceneCell(SceneListItem *item, QWidget *parent);
    void openShutter(SceneListItem *item);
    void mark(TkavroBaseCell *cell, SceneListItem *item);

    bool m_partlist = false;
    SceneItems *m_items = nullptr;
    SceneItems *m_current = nullptr;
    QList<SceneItems *> m_previousLists;
    std::unique_ptr<SceneListItem> m_backItem;
    QWidget *m_content = nullptr;
    QList<QPointer<TkavroBaseCell>> m_cells;
    bool candelete = false;
    SceneListItem *deleteItem = nullptr;
    QPointer<TkavroBaseCell> m_markedCell;
    bool m_rebuildPending = false;
};
