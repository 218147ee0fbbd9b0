#pragma once

#include "exchange_records.h"

#include <QPointer>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

class QCalendarWidget;
class QCheckBox;
class QComboBox;
class QDoubleSpinBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QListWidgetItem;
class QPushButton;
class QRadioButton;
class QSpinBox;
class QStackedWidget;
class TCalView;
class TQuib;
class TkavroSceneController;
class TkavroScheduleClock;
class TkavroTrackBar;

// What a schedule or one of its actions acts on, and the value it sends:
// the fields both records share, by reference.
struct TScheduleTarget
{
    int &componentID;
    int &sceneID;
    SceneListItem *&sceneItem;
    int &ivalue;
    double &fvalue;
    int &rvalue;
    int &gvalue;
    int &bvalue;
    QString &commandval;
    QString &command;

    static TScheduleTarget of(SchedulerListItem &s);
    static TScheduleTarget of(SchedulerAction &a);
    // Applies a choice of the target list: a command, a script, "Send
    // time/date", a scene or a component. Values start again from 0.
    void choose(const SceneListItem &entry);
};

// The target of a schedule or an action with the control for its value:
// the target's name, "Change", and a slider, switch, field, choice list,
// colour or temperature dot, or the shutter popup, as the target needs.
class TkavroScheduleValuePanel : public QWidget
{
    Q_OBJECT
public:
    explicit TkavroScheduleValuePanel(QWidget *parent);

    // Shows the target's name and value; changes go into the target (which
    // must outlive the next show or clear) and are reported.
    void show(std::optional<TScheduleTarget> target);
    std::function<void()> onChanged;
    std::function<void()> onChangeTarget;

    QLabel *nameLabel() const { return m_name; }
    QLabel *valueLabel() const { return m_label; }
    QPushButton *changeButton() const { return m_change; }
    QWidget *control() const { return m_control; }

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void changed();
    void clearControl();
    void layoutRow();

    std::optional<TScheduleTarget> m_target;
    QLabel *m_name = nullptr;
    QLabel *m_label = nullptr;
    QPushButton *m_change = nullptr;
    QWidget *m_control = nullptr;
};

// The schedule editor: the device's schedules in a list, and one of them
// edited at a time in a working copy. A standard schedule sends one value at
// a date and time pattern (or at sunrise or sunset with an offset); day and
// week schedulers switch up to five named, coloured actions at times shown in
// a calendar. Every schedule is enabled always, never, by a component's
// value, or within a period.
class TSchedulerForm : public QWidget
{
    Q_OBJECT
public:
    static constexpr int kWidth = 557;
    static constexpr int kHeight = 775;
    static constexpr int kMaxActions = 5;
    static constexpr int kReloadMs = 1000;

    explicit TSchedulerForm(TQuib &quib, QWidget *parent = nullptr);
    ~TSchedulerForm() override;

    void Init();
    void InitDelayed();

    // ---- the controller's answers
    void SchedulersLoaded(SchedulerItems &list);
    void CommandsLoaded(SceneItems &list);
    void PartsLoaded(SceneItems &list);
    void CompleteLoaded(bool firstTime);

    // ---- the list and the working copy
    void selectRow(int row);
    void Save();
    void deleteSchedule();
    void OKClick();
    void CancelClick();
    bool changed() const { return m_changed; }

    // ---- editing the working copy
    void setKind(int stype);
    void setTimeMode(int mode); // 0 on time, 1 sunrise, 2 sunset
    void setOffset(int minutes);
    void toggleWeekday(int bit);
    void setEnabling(int mode); // 0 enabled, 1 disabled, 2 component, 3 period
    void openTargetList();
    void openConditionList();
    void ActionItemSelect(SceneListItem *entry);
    void EnableItemSelect(SceneListItem *entry);

    // ---- day and week schedulers
    void openAction(int index); // index == actions: a new action
    void actionPopupOK();
    void actionPopupRemove();
    void TimeClick(int slot);
    void TimeItemClick(const SchedulerTime &t);
    void addTime(int slot);
    void timePopupOK();
    void timePopupDelete();

    // ---- state, for the window and tests
    SchedulerItems schl;
    SceneItems scl;
    SceneItems cpl;
    SceneItems cpe;
    std::unique_ptr<SchedulerListItem> selectSli;
    std::optional<SchedulerAction> selectAction;
    int selectActionIndex = -1;
    std::optional<SchedulerTime> popupTime;
    int popupTimeIndex = -1;
    bool load1 = false, load2 = false, load3 = false;
    bool addnotallowed = false;
    bool sunenabled = false;
    bool weeknday = false;
    int sunrisetime = 600;
    int sunsettime = 1800;
    int offset() const;

    QListWidget *schedulesList() const { return m_list; }
    QWidget *detailPanel() const { return m_detail; }
    QLineEdit *nameEdit() const { return m_nameEdit; }
    QRadioButton *kindButton(int stype) const { return m_kind[stype]; }
    QSpinBox *yearBox() const { return m_year; }
    QSpinBox *monthBox() const { return m_month; }
    QSpinBox *dayBox() const { return m_day; }
    QSpinBox *hourBox() const { return m_hour; }
    QSpinBox *minuteBox() const { return m_minute; }
    QSpinBox *offsetBox() const { return m_diff; }
    QPushButton *timeModeButton(int mode) const { return m_timeMode[mode]; }
    QPushButton *weekdayButton(int bit) const { return m_weekday[bit]; }
    QComboBox *enablingBox() const { return m_enabled; }
    QCheckBox *invertBox() const { return m_invert; }
    QLineEdit *fromEdit() const { return m_from; }
    QLineEdit *toEdit() const { return m_to; }
    TkavroScheduleValuePanel *valuePanel() const { return m_value; }
    TkavroSceneController *targetList() const { return m_scdi; }
    TkavroSceneController *conditionList() const { return m_scde; }
    QWidget *selectPanel() const { return m_selectPanel; }
    QListWidget *actionsList() const { return m_actions; }
    TCalView *dayView() const { return m_dayView; }
    TCalView *weekView() const { return m_weekView; }
    QWidget *actionPopup() const { return m_actionPopup; }
    QLineEdit *actionNameEdit() const { return m_actionName; }
    TkavroScheduleValuePanel *actionValuePanel() const { return m_actionValue; }
    QWidget *timePopup() const { return m_timePopup; }
    QComboBox *timeActionBox() const { return m_timeAction; }
    QComboBox *timeWeekdayBox() const { return m_timeWeekday; }
    QComboBox *timeWhenBox() const { return m_timeWhen; }
    QSpinBox *timeHourBox() const { return m_timeHour; }
    QSpinBox *timeMinuteBox() const { return m_timeMinute; }
    QSpinBox *timeOffsetBox() const { return m_timeOffset; }
    QPushButton *deleteButton() const { return m_delete; }
    QPushButton *okButton() const { return m_ok; }
    QPushButton *cancelButton() const { return m_cancel; }

    QSize sizeHint() const override { return {kWidth, kHeight}; }

signals:
    void finished(int result);

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void buildDetail();
    void buildPopups();
    void initLanguage();
    void markChanged();
    void showList();
    void fillDetail();
    void showStandardTime();
    void showEnabling();
    void showWeekdays();
    void UpdateActionList();
    void RebuildViews();
    void closePopups();
    void closeDetail();
    std::optional<TScheduleTarget> currentTarget();
    void showSelectPanel(TkavroSceneController *list);

    TQuib &m_quib;
    bool m_changed = false;
    bool m_filling = false;
    bool m_firstCompletion = true;
    int m_previousOffset = 0;
    int m_selectedNr = 0;
    bool m_selectingCondition = false;

    QListWidget *m_list = nullptr;
    QWidget *m_detail = nullptr;
    QLineEdit *m_nameEdit = nullptr;
    QRadioButton *m_kind[3] = {};
    QWidget *m_standard = nullptr;
    QCalendarWidget *m_calendar = nullptr;
    QSpinBox *m_year = nullptr;
    QSpinBox *m_month = nullptr;
    QSpinBox *m_day = nullptr;
    TkavroScheduleClock *m_clock = nullptr;
    QSpinBox *m_hour = nullptr;
    QSpinBox *m_minute = nullptr;
    QPushButton *m_plus12 = nullptr;
    QSpinBox *m_diff = nullptr;
    QLabel *m_diffLabel = nullptr;
    QPushButton *m_timeMode[3] = {};
    QPushButton *m_weekday[7] = {};
    TkavroScheduleValuePanel *m_value = nullptr;
    QWidget *m_dayWeek = nullptr;
    TCalView *m_dayView = nullptr;
    TCalView *m_weekView = nullptr;
    QListWidget *m_actions = nullptr;
    QComboBox *m_enabled = nullptr;
    QCheckBox *m_invert = nullptr;
    QLabel *m_objectName = nullptr;
    QPushButton *m_objectChange = nullptr;
    QLineEdit *m_from = nullptr;
    QLineEdit *m_to = nullptr;
    QPushButton *m_delete = nullptr;
    QPushButton *m_ok = nullptr;
    QPushButton *m_cancel = nullptr;

    QWidget *m_selectPanel = nullptr;
    TkavroSceneController *m_scdi = nullptr;
    TkavroSceneController *m_scde = nullptr;

    QWidget *m_actionPopup = nullptr;
    QLineEdit *m_actionName = nullptr;
    QPushButton *m_colors[6] = {};
    TkavroScheduleValuePanel *m_actionValue = nullptr;
    QPushButton *m_actionOK = nullptr;
    QPushButton *m_actionRemove = nullptr;

    QWidget *m_timePopup = nullptr;
    QComboBox *m_timeAction = nullptr;
    QComboBox *m_timeWeekday = nullptr;
    QComboBox *m_timeWhen = nullptr;
    QSpinBox *m_timeHour = nullptr;
    QSpinBox *m_timeMinute = nullptr;
    QSpinBox *m_timeOffset = nullptr;
    int m_timeOffsetPrevious = 0;
};
