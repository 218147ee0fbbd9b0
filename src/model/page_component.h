#pragma once

#include "sinks.h"
#include "text_util.h"

#include <QList>
#include <QObject>
#include <QString>

#include <memory>
#include <vector>

namespace kavro {
class ComponentTreeReader;
}

// Where a page's icon comes from in the local image cache: the image number
// taken from the extra key "Image" ("IM241" -> 241), the image id from
// "IconID" and whether "IInv" asks for the inverted form.
struct TkavroPageImageRef
{
    bool valid = false;
    int number = 0;
    int iconId = 0;
    bool invert = false;
};

// One node of the profile tree: a page, a section of a page or a row on a
// page. The text fields come from the profile; colours, page options and the
// visibility and enabling rules are derived from them by Init. Current values
// are not kept here but in the process-wide status cache, under the active
// account number and the node's status key, so every node showing the same
// status id sees the same value.
//
// Ownership: the Qt parent of a node is its owner. A node appears in the
// children of its owner and, when shared (a page hung under two sections),
// also in the children of other nodes without being owned by them. Every node
// of a tree lives until its root is destroyed.
class TkavroPageComponent : public QObject, public IkavroValueSink
{
    Q_OBJECT

public:
    // Tags of the answers that carry the enabling and visibility conditions.
    static constexpr int kEnableTag = 55551;
    static constexpr int kVisibleTag = 55552;
    // Weather and energy rows ask at most once per this many seconds.
    static constexpr double kSlowRefreshSeconds = 1801;
    // Status id of the energy overview.
    static constexpr const char *kSemOverviewId = "cid844424930131972";

    explicit TkavroPageComponent(QObject *owner = nullptr);
    ~TkavroPageComponent() override;

    // Text fields as read from the profile or the component file.
    const QString &Name() const { return FName; }
    void setName(const QString &v) { FName = v; }
    const QString &cType() const { return FcType; }
    void setCType(const QString &v) { FcType = v; }
    const QString &statusgroup() const { return Fstatusgroup; }
    void setStatusgroup(const QString &v) { Fstatusgroup = v; }
    const QString &sendgroup() const { return Fsendgroup; }
    void setSendgroup(const QString &v) { Fsendgroup = v; }
    const QString &value() const { return Fvalue; }
    void setValueText(const QString &v) { Fvalue = v; }
    const QString &extra() const { return Fextra; }
    void setExtra(const QString &v) { Fextra = v; }
    const QString &extraraw() const { return Fextraraw; }
    void setExtraraw(const QString &v) { Fextraraw = v; }

    // Children in display order, owned or shared.
    const std::vector<TkavroPageComponent *> &childeren() const { return Fchilderen; }

    bool topOfGroup() const { return FtopOfGroup; }
    void setTopOfGroup(bool v) { FtopOfGroup = v; }
    bool bottomOfGroup() const { return FbottomOfGroup; }
    void setBottomOfGroup(bool v) { FbottomOfGroup = v; }
    bool BottomShadowMargin() const { return FBottomShadowMargin; }
    void setBottomShadowMargin(bool v) { FBottomShadowMargin = v; }

    // Prepares the node after its text fields were set: clears the derived
    // state, zeroes the first integer and float slot, reads the camera
    // settings, the page colours and the visibility and enabling rules.
    void Init();

    // Appends a child. A child without an owner becomes owned by this node;
    // one that has an owner is shared. Refuses (false) a node that would
    // make the tree a cycle.
    bool addChildComponent(TkavroPageComponent *pc);

    // Value of a delivered answer or status line (the value type is not used).
    void setValue(const QString &svalue, int Tag) override;
    void setValue(const QString &svalue, const QString &EIS, int Tag) { setValue(svalue, Tag); }

    int getNumberOfSections() const;
    TkavroPageComponent *getSection(int secnr) const;
    // Rows of a section, counting a gap between two cards as one more.
    int getNumberOfCells() const;
    TkavroPageComponent *getCell(int cellnr) const;
    // The rows of a section in order: getCell(0), getCell(1), ... without the gaps.
    std::vector<TkavroPageComponent *> rowCells() const;
    // Inserts withpc at the index of row cellnr; false when there is no such row.
    bool replaceCell(int cellnr, TkavroPageComponent *withpc);

    // Asks the device for the values of this node and its descendants.
    void refreshValues() { refreshValuesDept(1); }
    void refreshValuesDept(int d);

    // Path from this node down to the page found, or an empty list.
    QList<TkavroPageComponent *> findPage(int pageNr, int curdep, int maxdep);
    QList<TkavroPageComponent *> findPageByName(const QString &pageName, int curdep, int maxdep);

    QString getPIN() const;
    TkavroPageImageRef getPageImage() const;

    void fillColors();
    QString getExtraValue(const QString &param, bool preferRaw = false) const;
    // Marks the rows that start and end a card; designType 1 is the grouped look.
    void setGrouping(int designType);
    bool isSpacer() const;
    bool isPageLinkType() const;
    // Types that are rows of a section (shown as a cell).
    static bool isRowType(const QString &type);

    void initVisEn();
    void refreshVisEnStatus();
    bool isEnabled();
    bool isVisible();
    void resetbasevisen();
    void resetVisEnToAppOpenD(int d);
    void resetVisEnToAppOpen() { resetVisEnToAppOpenD(10); }
    void processStatusString(const QString &group, const QString &value, const QString &vtype,
                             int d);

    // Status key: statusgroup, or the "RSt" id of a colour light whose
    // status group is "0".
    QString getStatusKey() const;
    // Value slots in the status cache of the active account.
    int currentIValue() const;
    void setCurrentIValue(int v);
    int currentIValue2() const;
    void setCurrentIValue2(int v);
    int currentIValue3() const;
    void setCurrentIValue3(int v);
    double currentFValue() const;
    void setCurrentFValue(double v);
    double currentFValue2() const;
    void setCurrentFValue2(double v);
    double currentFValue3() const;
    void setCurrentFValue3(double v);
    QString currentSValue() const;
    void setCurrentSValue(const QString &v);
    // Full status-cache name of a slot (".I1", ".F2", ...).
    QString slotName(const char *suffix) const;

    // Writes the tree below this node to the component file; on failure the
    // user is warned and false is answered.
    bool SaveToFile(const QString &fn) const;
    // Reads a component file into a new tree (see kavro::loadComponentFile).
    static std::unique_ptr<TkavroPageComponent> LoadFromFile(const QString &fn,
                                                             QString *error = nullptr);

    // Clock of the weather and energy throttle, as a day count since
    // 30 December 1899. Tests replace it; nullptr restores the real clock.
    using NowFunction = double (*)();
    static void setNowFunction(NowFunction f);

    int iex = 0; // 1 = photo page
    bool bgColorSet = false;
    kavro::TAlphaColor bgColor = 0;
    bool fgColorSet = false;
    kavro::TAlphaColor fgColor = kavro::makeColor(255, 0, 0, 0);
    bool spColorSet = false;
    kavro::TAlphaColor spColor = 0;
    bool bgBarColorSet = false;
    kavro::TAlphaColor bgBarColor = 0;
    bool fgBarColorSet = false;
    kavro::TAlphaColor fgBarColor = 0;
    int bgImageID = -1;
    int bgImageDisplayType = 0;
    int pageIconColor = 0; // 0 default, 1 white, 2 black
    QString FSValue1;
    int camIv = 0;
    double camFv = 0;
    bool linked = false;
    bool inPhotoPage = false;
    quint8 en = 1;
    quint8 vis = 1;
    quint64 encid = 0;
    quint64 viscid = 0;
    qint8 enval = -1; // -1 unknown, -2 asked, 0 not above zero, 1 above zero
    qint8 visval = -1;

private:
    friend class kavro::ComponentTreeReader;

    bool reaches(const TkavroPageComponent *target) const;
    void adopt(TkavroPageComponent *pc);
    void clearGroupingDeep();
    // The grouping walk over the children (sections group their own rows).
    void groupChildren();
    bool conditionHolds(quint8 mode, quint64 cid, qint8 &state, int tag);
    void requestValue(const QString &group, int tag);
    bool slowRefreshDue();

    bool FtopOfGroup = false;
    bool FbottomOfGroup = false;
    bool FBottomShadowMargin = false;
    QString FName;
    QString FcType;
    QString Fstatusgroup;
    QString Fsendgroup;
    QString Fvalue;
    QString Fextra;
    QString Fextraraw;
    std::vector<TkavroPageComponent *> Fchilderen;
};
