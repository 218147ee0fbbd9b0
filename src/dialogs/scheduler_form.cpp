/*
 * Edits the device's schedules and sends them back one at a time. Init asks for three documents
 * (commands, schedules, schedule parts); each answer sets one of load1..load3, and once all three
 * are in CompleteLoaded builds the target list scl and the condition list cpe a single time, with
 * two part-list controllers in m_selectPanel, and points every schedule's references at those
 * entries. Picking a row copies the stored schedule into the working copy selectSli; the detail
 * widgets write into that copy, while m_filling keeps programmatic refills from counting as
 * changes. Standard schedules edit date, time, weekdays and one target through
 * TkavroScheduleValuePanel, whose TScheduleTarget refers to the schedule's or an action's fields;
 * day and week schedules edit actions and times in popups drawn by two TCalView. Save writes the
 * copy back into schl, sends it and asks for the schedules again after kReloadMs.
 */
#include "scheduler_form.h"

#include "cal_view.h"
#include "callout_panel.h"
#include "cell_actions.h"
#include "color_temp_popup.h"
#include "color_wheel_popup.h"
#include "dimmer_cell.h"
#include "exchange_docs.h"
#include "kavro_base.h"
#include "languages.h"
#include "quib.h"
#include "scene_controller.h"
#include "schedule_edit.h"
#include "shutter_popup.h"
#include "text_util.h"
#include "track_bar.h"

#include <QButtonGroup>
#include <QCalendarWidget>
#include <QCheckBox>
#include <QComboBox>
#include <QDate>
#include <QDoubleSpinBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTimer>

#include <algorithm>
#include <cmath>

using kavro::translate;
namespace sched = kavro::schedule;

namespace {

constexpr int kTagAdd = 1; // the "Add schedule" row and a new schedule's number
constexpr int kNrRole = Qt::UserRole;
// The names stored in an action's color; kColorKeys holds the translation key for the name at the
// same index.
const char *const kColors[6] = {"red", "blue", "yellow", "green", "orange", "purple"};
const char *const kColorKeys[6] = {"Red", "Blue", "Yellow", "Green", "Orange", "Purple"};

// Types -5 to -8 count as scripts.
bool isScript(int type)
{
    return type <= -5 && type >= -8;
}

// Options bit 1: a colour-temperature dimmer, a shutter with slats.
bool optionBit1(const SceneListItem *e)
{
    // Bit 1 of options, false for a null entry: options 2 or 3 give true, 1 or 4 false.
    return e && (e->options / 2) % 2 != 0;
}

QSpinBox *starSpin(QWidget *parent, int min, int max)
{
    auto *s = new QSpinBox(parent);
    s->setRange(min, max);
    // The lowest value means "every" and shows as "*".
    s->setSpecialValueText(QStringLiteral("*"));
    return s;
}

void fillButton(QPushButton *b, bool on)
{
    // A set button is drawn light with dark text, an unset one black with white text.
    QPalette pal = b->palette();
    pal.setColor(QPalette::Button, on ? QColor(0xF0, 0xF0, 0xF0) : QColor(Qt::black));
    pal.setColor(QPalette::ButtonText, on ? QColor(Qt::black) : QColor(Qt::white));
    b->setPalette(pal);
    b->setAutoFillBackground(true);
}

QWidget *overlay(QWidget *parent)
{
    // Panels start hidden and are shown over the form on demand.
    auto *w = new QWidget(parent);
    kavro::applyDialogPanelLook(w);
    w->hide();
    return w;
}

} // namespace

// ---------------------------------------------------------------------------
// The clock face of a standard schedule's time: a click picks the hour from
// its sector (0 at the top) and the minute from the place in the sector.
class TkavroScheduleClock : public QWidget
{
public:
    explicit TkavroScheduleClock(QWidget *parent) : QWidget(parent) {}
    // Hour and minute are only drawn; a negative value hides the hands, and onPick receives the
    // clicked time.
    int hour = 0;
    int minute = 0;
    std::function<void(int hour, int minute)> onPick;

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QPointF c = QRectF(rect()).center();
        const double r = std::min(width(), height()) / 2.0 - 2;
        p.setPen(QPen(Qt::white, 2));
        p.setBrush(QColor(0x20, 0x20, 0x20));
        p.drawEllipse(c, r, r);
        // Twelve ticks 30° apart, with the angle measured clockwise from the top through sin and
        // minus cos.
        for (int i = 0; i < 12; ++i) {
            const double a = i * M_PI / 6;
            p.drawLine(c + QPointF(std::sin(a), -std::cos(a)) * (r - 8),
                       c + QPointF(std::sin(a), -std::cos(a)) * (r - 2));
        }
        if (hour < 0 || minute < 0)
            return;
        // The hour hand moves 30° per hour plus its minute share, so 14:30 gives (2 + 0.5) × 30 =
        // 75°; the minute hand moves 6° per minute.
        const double ha = ((hour % 12) + minute / 60.0) * M_PI / 6;
        const double ma = minute * M_PI / 30;
        p.setPen(QPen(Qt::white, 4, Qt::SolidLine, Qt::RoundCap));
        p.drawLine(c, c + QPointF(std::sin(ha), -std::cos(ha)) * r * 0.5);
        p.setPen(QPen(QColor(0x46, 0x82, 0xB4), 3, Qt::SolidLine, Qt::RoundCap));
        p.drawLine(c, c + QPointF(std::sin(ma), -std::cos(ma)) * r * 0.8);
    }
    void mouseReleaseEvent(QMouseEvent *e) override
    {
        const QPointF d = e->position() - QRectF(rect()).center();
        // Clicks more than 100 px from the centre are ignored.
        if (std::hypot(d.x(), d.y()) > 100)
            return;
        // The angle runs clockwise from the top, 0 to 360.
        double deg = std::atan2(d.x(), -d.y()) * 180 / M_PI;
        if (deg < 0)
            deg += 360;
        // The sector gives the hour 0 to 11, the place within it a five-minute step capped at 55:
        // 97° is sector 3, and (7 / 30) × 12 = 2.8 rounds to 3, so 3:15. Afternoon hours need the
        // "+12" button.
        const int sector = int(deg / 30) % 12;
        const int pickedMinute = std::min(55, int(std::lround((deg - sector * 30) / 30 * 12)) * 5);
        if (onPick)
            onPick(sector, pickedMinute);
    }
};

// ---------------------------------------------------------------------------
// TScheduleTarget

TScheduleTarget TScheduleTarget::of(SchedulerListItem &s)
{
    // The target's members are bound to the schedule's own fields, so every write through the
    // target changes the schedule.
    return {s.componentID, s.sceneID, s.sceneItem, s.ivalue,     s.fvalue,
            s.rvalue,      s.gvalue,  s.bvalue,    s.commandval, s.command};
}

TScheduleTarget TScheduleTarget::of(SchedulerAction &a)
{
    // The same binding for one action of a day or week schedule.
    return {a.componentID, a.sceneID, a.sceneItem, a.ivalue,     a.fvalue,
            a.rvalue,      a.gvalue,  a.bvalue,    a.commandval, a.command};
}

void TScheduleTarget::choose(const SceneListItem &entry)
{
    // All values are cleared before they are set again by the kind of the chosen entry.
    ivalue = 0;
    fvalue = 0;
    gvalue = 0;
    bvalue = 0;
    rvalue = 0;
    commandval.clear();
    command.clear();
    // The target keeps a pointer to the chosen entry; for type -2 it is cleared again below.
    sceneItem = const_cast<SceneListItem *>(&entry);
    if (entry.iscommand) {
        // Commands get componentID -10 and the command id, and a value by type: 2 as integer and
        // text, 3 as decimal text, 4 and 5 as text.
        componentID = -10;
        sceneID = 0;
        command = entry.cid;
        switch (entry.rtype) {
        case 2:
            ivalue = entry.ival();
            commandval = QString::number(entry.ival());
            break;
        case 3:
            fvalue = entry.fval();
            commandval = kavro::exchangeDecimal(entry.fval());
            break;
        case 4:
        case 5:
            commandval = entry.sval();
            break;
        default:
            break;
        }
    } else if (entry.rtype <= -6 && entry.rtype >= -8) {
        // Types -6 to -8 keep the type as componentID, the entry id as sceneID and rvalue = -5 -
        // type, so -6, -7 and -8 give 1, 2 and 3.
        componentID = entry.rtype;
        sceneID = entry.id;
        rvalue = -5 - entry.rtype;
    } else if (entry.rtype == -2) {
        componentID = -2;
        sceneID = 0;
        sceneItem = nullptr;
    } else if (entry.rtype == -1 && entry.id != 0) {
        // Type -1 with an id calls a scene; every remaining entry uses its id as componentID.
        componentID = -1;
        sceneID = entry.id;
    } else {
        componentID = entry.id;
        sceneID = 0;
    }
}

// ---------------------------------------------------------------------------
// TkavroScheduleValuePanel

TkavroScheduleValuePanel::TkavroScheduleValuePanel(QWidget *parent) : QWidget(parent)
{
    m_name = new QLabel(this);
    m_name->setTextFormat(Qt::PlainText);
    m_label = new QLabel(this);
    m_label->setTextFormat(Qt::PlainText);
    m_change = new QPushButton(this);
    connect(m_change, &QPushButton::clicked, this, [this] {
        if (onChangeTarget)
            onChangeTarget();
    });
    // Default size before the parent lays it out.
    resize(400, 70);
}

void TkavroScheduleValuePanel::resizeEvent(QResizeEvent *)
{
    layoutRow();
}

void TkavroScheduleValuePanel::layoutRow()
{
    // Name and Change button share the first row; label and control the second, the control from x
    // 165 and at least 40 px wide.
    m_name->setGeometry(0, 0, width() - 100, 22);
    m_change->setGeometry(width() - 90, 0, 90, 24);
    m_label->setGeometry(0, 30, 160, 26);
    if (m_control)
        m_control->setGeometry(165, 30, std::max(40, width() - 165), 26);
}

void TkavroScheduleValuePanel::changed()
{
    if (onChanged)
        onChanged();
}

void TkavroScheduleValuePanel::clearControl()
{
    // Deleting the control also drops its connections, so no old callback writes into a new
    // target.
    delete m_control;
    m_control = nullptr;
}

void TkavroScheduleValuePanel::show(std::optional<TScheduleTarget> target)
{
    // A target holds references: it is made anew, never assigned.
    m_target.reset();
    if (target)
        m_target.emplace(*target);
    clearControl();
    m_change->setText(translate(QStringLiteral("Change")));
    m_label->setText(translate(QStringLiteral("set to")));
    // Without a target only the Change button has text.
    if (!m_target) {
        m_name->clear();
        m_label->clear();
        return;
    }
    TScheduleTarget &t = *m_target;
    // e is the bound entry and decides the control; self guards popup callbacks that may outlive
    // the panel.
    m_name->setText(sched::targetName(t.componentID, t.sceneItem, t.command));
    const SceneListItem *e = t.sceneItem;
    const QPointer<TkavroScheduleValuePanel> self(this);

    // The slider writes every value through take, shows it as "set to N" and calls changed after
    // each move.
    auto slider = [&](int min, int max, int value, std::function<void(int)> take) {
        auto *s = new TkavroTrackBar(Qt::Horizontal, this);
        s->setRange(min, max);
        s->setValue(value);
        connect(s, &QAbstractSlider::valueChanged, this, [this, take, s](int v) {
            take(v);
            m_label->setText(translate(QStringLiteral("set to")) + QLatin1Char(' ') +
                             QString::number(s->value()));
            changed();
        });
        m_label->setText(translate(QStringLiteral("set to")) + QLatin1Char(' ') +
                         QString::number(value));
        m_control = s;
    };
    // A coloured 40-px button that opens a popup for the value.
    auto dot = [&](QColor color, std::function<void()> open) {
        auto *b = new QPushButton(this);
        QPalette pal = b->palette();
        pal.setColor(QPalette::Button, color);
        b->setPalette(pal);
        b->setAutoFillBackground(true);
        b->setFixedWidth(40);
        connect(b, &QPushButton::clicked, this, std::move(open));
        return b;
    };

    if (t.componentID == -10 && e) {
        switch (e->rtype) {
        case 2: {
            // Integer commands use their range only when min is below max, otherwise 0 to 100.
            const bool ranged = e->ivalmin < e->ivalmax;
            slider(ranged ? e->ivalmin : 0, ranged ? e->ivalmax : 100, t.ivalue, [this](int v) {
                m_target->ivalue = v;
                m_target->commandval = QString::number(v);
            });
            break;
        }
        case 3: {
            // Float commands round the range ends and the value to integers; the slider writes the
            // whole number back as decimal text.
            const bool ranged = e->fvalmin < e->fvalmax;
            slider(ranged ? int(std::lround(e->fvalmin)) : 0,
                   ranged ? int(std::lround(e->fvalmax)) : 100, int(std::lround(t.fvalue)),
                   [this](int v) {
                       m_target->fvalue = v;
                       m_target->commandval = kavro::exchangeDecimal(v);
                   });
            break;
        }
        case 4: {
            auto *edit = new QLineEdit(t.commandval, this);
            connect(edit, &QLineEdit::textEdited, this, [this](const QString &text) {
                // Line breaks are dropped from typed text.
                QString clean = text;
                clean.remove(QLatin1Char('\r'));
                clean.remove(QLatin1Char('\n'));
                m_target->commandval = clean;
                changed();
            });
            m_control = edit;
            break;
        }
        case 5: {
            auto *box = new QComboBox(this);
            // Choices come from svalcvs; a value not among them selects the first choice, since
            // findText gives -1.
            box->addItems(e->svalcvs.split(QLatin1Char(','), Qt::SkipEmptyParts));
            box->setCurrentIndex(std::max(0, box->findText(t.commandval)));
            connect(box, &QComboBox::currentTextChanged, this, [this](const QString &text) {
                m_target->commandval = text;
                changed();
            });
            m_control = box;
            break;
        }
        default:
            m_label->clear();
            break;
        }
    } else if (isScript(t.componentID)) {
        // -6, -7 and -8 index the keys 0, 1 and 2; -5 shows only "Script".
        static const char *const keys[] = {"Start script", "Restart script", "Stop script"};
        m_label->setText(t.componentID <= -6 ? translate(QLatin1String(keys[-6 - t.componentID]))
                                             : translate(QStringLiteral("Script")));
    } else if (t.componentID == -1) {
        m_label->setText(translate(QStringLiteral("call scenario")));
    } else if (t.componentID == -2 || t.componentID == -3 || !e) {
        m_label->clear();
    } else {
        switch (e->rtype) {
        // Parts by type: 0 on/off, 1 level 0 to 100, 5 colour, 31 HVAC mode, 32 number, 36
        // shutter; other types get no control.
        case 0: {
            auto *box = new QCheckBox(translate(QStringLiteral("On")), this);
            box->setChecked(t.ivalue != 0);
            connect(box, &QCheckBox::toggled, this, [this](bool on) {
                m_target->ivalue = on ? 1 : 0;
                changed();
            });
            m_control = box;
            break;
        }
        case 1: {
            // The level goes into both fvalue and ivalue.
            slider(0, 100, t.ivalue, [this](int v) {
                m_target->fvalue = v;
                m_target->ivalue = v;
            });
            if (optionBit1(e)) {
                auto *row = new QWidget(this);
                m_control->setParent(row);
                auto *s = m_control;
                // A colour temperature under 100 is replaced by 3500 before the swatch is drawn,
                // and the write goes through the reference into the schedule or action; the popup
                // range is 2700 to 6500 K.
                if (t.rvalue < 100)
                    t.rvalue = 3500;
                auto *ct = dot(kavro::kelvinToColor(t.rvalue, {2700, 6500}), [self, e] {
                    if (!self || !self->m_target)
                        return;
                    TColorTempPopupForm *popup = TColorTempPopupForm::shared();
                    popup->openByName(
                        e->name, {2700, 6500},
                        [self](int kind, int value) {
                            if (!self || !self->m_target)
                                return;
                            // Kind 1 is the brightness, any other kind the colour temperature.
                            if (kind == 1)
                                self->m_target->ivalue = value;
                            else
                                self->m_target->rvalue = value;
                            self->changed();
                        },
                        false);
                    popup->setValue(1, self->m_target->ivalue);
                    popup->setValue(3, self->m_target->rvalue);
                });
                ct->setParent(row);
                // The row holds slider and swatch side by side: 190 + 5 + 40 = 235 px.
                row->resize(235, 26);
                s->setGeometry(0, 0, 190, 26);
                ct->setGeometry(195, 0, 40, 26);
                s->show();
                ct->show();
                m_control = row;
            }
            break;
        }
        case 5: {
            m_label->setText(translate(QStringLiteral("set to")));
            // Components are clamped to 0 to 255 for the swatch and packed as 0xFFRRGGBB for the
            // wheel: red 200, green 100, blue 0 give 0xFFC86400.
            const QColor c(std::clamp(t.rvalue, 0, 255), std::clamp(t.gvalue, 0, 255),
                           std::clamp(t.bvalue, 0, 255));
            m_control = dot(c, [self] {
                if (!self || !self->m_target)
                    return;
                const TScheduleTarget &tt = *self->m_target;
                const quint32 now = 0xFF000000u | (quint32(tt.rvalue & 0xFF) << 16) |
                                    (quint32(tt.gvalue & 0xFF) << 8) | quint32(tt.bvalue & 0xFF);
                TColorWheelPopupForm::shared()->openFor(
                    self, now,
                    [self](quint32 c) {
                        if (!self || !self->m_target)
                            return;
                        // The chosen colour is split back into its three channels.
                        self->m_target->rvalue = int((c >> 16) & 0xFF);
                        self->m_target->gvalue = int((c >> 8) & 0xFF);
                        self->m_target->bvalue = int(c & 0xFF);
                        self->changed();
                    },
                    false, 1);
            });
            break;
        }
        case 31: {
            auto *box = new QComboBox(this);
            for (int i = 0; i < 5; ++i)
                box->addItem(kavro::hvacModeName(i));
            // The index is clamped to the five modes, 0 to 4.
            box->setCurrentIndex(std::clamp(t.ivalue, 0, 4));
            connect(box, &QComboBox::currentIndexChanged, this, [this](int i) {
                m_target->ivalue = i;
                changed();
            });
            m_control = box;
            break;
        }
        case 32: {
            auto *spin = new QDoubleSpinBox(this);
            // Values from -50 to 100 in steps of 0.5, with one decimal.
            spin->setRange(-50, 100);
            spin->setDecimals(1);
            spin->setSingleStep(0.5);
            spin->setValue(t.fvalue);
            connect(spin, &QDoubleSpinBox::valueChanged, this, [this](double v) {
                m_target->fvalue = v;
                changed();
            });
            m_control = spin;
            break;
        }
        case 36: {
            const bool slats = optionBit1(e);
            // Position 40 with slats at 15 reads "set to 40% / 15 "; without slats only the
            // position shows.
            auto text = [slats](const TScheduleTarget &tt) {
                QString s = translate(QStringLiteral("set to")) + QLatin1Char(' ') +
                            QString::number(tt.ivalue) + QLatin1Char('%');
                if (slats)
                    s += QStringLiteral(" / ") + QString::number(tt.rvalue) + QLatin1Char(' ');
                return s;
            };
            m_label->setText(text(t));
            auto *open = new QPushButton(translate(QStringLiteral("Change")), this);
            connect(open, &QPushButton::clicked, this, [self, e, slats, text] {
                if (!self || !self->m_target)
                    return;
                TJalzPopupForm *popup = TJalzPopupForm::shared();
                popup->setName(e->name);
                popup->Init(1, slats ? 1 : 0);
                popup->setValue(1, self->m_target->ivalue);
                popup->setValue(2, self->m_target->rvalue);
                popup->onJalzChange = [self, text](int kind, int value) {
                    if (!self || !self->m_target)
                        return;
                    (kind == 1 ? self->m_target->ivalue : self->m_target->rvalue) = value;
                    self->m_label->setText(text(*self->m_target));
                    self->changed();
                };
                popup->showPopup();
            });
            m_control = open;
            break;
        }
        default:
            m_label->clear();
            break;
        }
    }
    if (m_control)
        m_control->show();
    layoutRow();
}

// ---------------------------------------------------------------------------
// TSchedulerForm

TSchedulerForm::TSchedulerForm(TQuib &quib, QWidget *parent) : QWidget(parent), m_quib(quib)
{
    resize(kWidth, kHeight);
    kavro::applyDialogPanelLook(this);

    m_list = new QListWidget(this);
    // Row changes made while the list is refilled (m_filling) open no schedule.
    connect(m_list, &QListWidget::currentRowChanged, this, [this](int row) {
        if (!m_filling)
            selectRow(row);
    });
    buildDetail();
    m_delete = new QPushButton(this);
    connect(m_delete, &QPushButton::clicked, this, [this] { deleteSchedule(); });
    m_ok = new QPushButton(this);
    connect(m_ok, &QPushButton::clicked, this, [this] { OKClick(); });
    m_cancel = new QPushButton(this);
    connect(m_cancel, &QPushButton::clicked, this, [this] { CancelClick(); });
    buildPopups();
    initLanguage();
}

TSchedulerForm::~TSchedulerForm()
{
    // The two controllers are deleted here; they exist only after CompleteLoaded.
    m_quib.RemoveAllSenders(this);
    delete m_scdi;
    delete m_scde;
}

void TSchedulerForm::buildDetail()
{
    m_detail = new QWidget(this);
    m_nameEdit = new QLineEdit(m_detail);
    connect(m_nameEdit, &QLineEdit::textEdited, this, [this](const QString &text) {
        if (m_filling || !selectSli)
            return;
        // Edits go into the working copy only, never straight into schl.
        selectSli->name = text;
        markChanged();
    });
    auto *kinds = new QButtonGroup(this);
    // Ids 0, 1 and 2 are standard, day and week, the same numbers as stype.
    for (int k = 0; k < 3; ++k) {
        m_kind[k] = new QRadioButton(m_detail);
        kinds->addButton(m_kind[k], k);
    }
    connect(kinds, &QButtonGroup::idClicked, this, [this](int k) { setKind(k); });

    // The standard schedule: date, time, weekdays and the target.
    m_standard = new QWidget(m_detail);
    m_calendar = new QCalendarWidget(m_standard);
    m_calendar->setVerticalHeaderFormat(QCalendarWidget::NoVerticalHeader);
    connect(m_calendar, &QCalendarWidget::clicked, this, [this](QDate d) {
        if (m_filling || !selectSli)
            return;
        // The picked date is written at once and clock and calendar are shown again.
        selectSli->year = d.year();
        selectSli->month = d.month();
        selectSli->day = d.day();
        showStandardTime();
        markChanged();
    });
    const int year = QDate::currentDate().year();
    // Each spin's lowest value means "every" and shows "*": the year range starts one year back,
    // month and day at 0, hour and minute at -1.
    m_year = starSpin(m_standard, year - 1, year + 20);
    m_month = starSpin(m_standard, 0, 12);
    m_day = starSpin(m_standard, 0, 31);
    m_hour = starSpin(m_standard, -1, 23);
    m_minute = starSpin(m_standard, -1, 59);
    m_diff = new QSpinBox(m_standard);
    m_diff->setRange(-120, 120);
    m_diff->setSingleStep(15);
    m_diffLabel = new QLabel(m_standard);
    auto dateChanged = [this] {
        if (m_filling || !selectSli)
            return;
        // The year spin's lowest value is stored as 0.
        selectSli->year = m_year->value() == m_year->minimum() ? 0 : m_year->value();
        selectSli->month = m_month->value();
        selectSli->day = m_day->value();
        showStandardTime();
        markChanged();
    };
    for (QSpinBox *s : {m_year, m_month, m_day})
        connect(s, &QSpinBox::valueChanged, this, dateChanged);
    auto timeChanged = [this] {
        // In sunrise or sunset mode (hour 253 or 254) the hour and minute spins do not change the
        // time.
        if (m_filling || !selectSli || selectSli->hour == 253 || selectSli->hour == 254)
            return;
        selectSli->hour = m_hour->value();
        selectSli->minute = m_minute->value();
        showStandardTime();
        markChanged();
    };
    connect(m_hour, &QSpinBox::valueChanged, this, timeChanged);
    connect(m_minute, &QSpinBox::valueChanged, this, timeChanged);
    connect(m_diff, &QSpinBox::valueChanged, this, [this](int v) {
        if (!m_filling)
            setOffset(v);
    });
    m_plus12 = new QPushButton(QStringLiteral("+12"), m_standard);
    connect(m_plus12, &QPushButton::clicked, this, [this] {
        // Adds 12 to morning hours only, so 9 becomes 21; the spin's own handler then writes the
        // hour.
        if (selectSli && selectSli->hour >= 0 && selectSli->hour < 12)
            m_hour->setValue(selectSli->hour + 12);
    });
    m_clock = new TkavroScheduleClock(m_standard);
    m_clock->onPick = [this](int hour, int minute) {
        if (!selectSli || selectSli->hour == 253 || selectSli->hour == 254)
            return;
        // The spins are set with m_filling up so their handler skips; the time is written once
        // below.
        m_filling = true;
        m_hour->setValue(hour);
        m_minute->setValue(minute);
        m_filling = false;
        selectSli->hour = hour;
        selectSli->minute = minute;
        showStandardTime();
        markChanged();
    };
    auto *modes = new QButtonGroup(this);
    for (int m = 0; m < 3; ++m) {
        m_timeMode[m] = new QPushButton(m_standard);
        m_timeMode[m]->setCheckable(true);
        modes->addButton(m_timeMode[m], m);
    }
    connect(modes, &QButtonGroup::idClicked, this, [this](int m) { setTimeMode(m); });
    for (int bit = 0; bit < 7; ++bit) {
        m_weekday[bit] = new QPushButton(m_standard);
        // Each button toggles its own bit of wday.
        connect(m_weekday[bit], &QPushButton::clicked, this, [this, bit] { toggleWeekday(bit); });
    }
    m_value = new TkavroScheduleValuePanel(m_standard);
    // The row's description depends on the target, so the list is drawn again.
    m_value->onChanged = [this] {
        markChanged();
        showList();
    };
    m_value->onChangeTarget = [this] { openTargetList(); };

    // Day and week schedulers: the calendar and the actions.
    m_dayWeek = new QWidget(m_detail);
    m_dayView = new TCalView(m_dayWeek, 1);
    m_weekView = new TCalView(m_dayWeek, 0);
    // Both views report a clicked empty slot and a clicked time; addTime reads the slot as weekday
    // × 100 + hour.
    m_dayView->onTimeClick = [this](int slot) { TimeClick(slot); };
    m_weekView->onTimeClick = [this](int slot) { TimeClick(slot); };
    m_dayView->onTimeItemClick = [this](const SchedulerTime &t) { TimeItemClick(t); };
    m_weekView->onTimeItemClick = [this](const SchedulerTime &t) { TimeItemClick(t); };
    m_actions = new QListWidget(m_dayWeek);
    // A row's index is the action index; the "Add action" row's index equals the action count.
    connect(m_actions, &QListWidget::itemClicked, this,
            [this](QListWidgetItem *item) { openAction(m_actions->row(item)); });

    // Enabling, for every kind.
    m_enabled = new QComboBox(m_detail);
    // activated comes only from the user, so refilling the combo does not change the mode.
    connect(m_enabled, &QComboBox::activated, this, [this](int mode) { setEnabling(mode); });
    m_invert = new QCheckBox(m_detail);
    connect(m_invert, &QCheckBox::toggled, this, [this](bool on) {
        if (m_filling || !selectSli)
            return;
        // Invert stores enabledOptions 1, otherwise 0.
        selectSli->enabledOptions = on ? 1 : 0;
        markChanged();
    });
    m_objectName = new QLabel(m_detail);
    m_objectName->setTextFormat(Qt::PlainText);
    m_objectChange = new QPushButton(m_detail);
    connect(m_objectChange, &QPushButton::clicked, this, [this] { openConditionList(); });
    m_from = new QLineEdit(m_detail);
    m_to = new QLineEdit(m_detail);
    for (QLineEdit *e : {m_from, m_to}) {
        // The period dates are read only on Save.
        e->setPlaceholderText(QStringLiteral("dd-mm-yyyy"));
        connect(e, &QLineEdit::textEdited, this, [this] {
            if (!m_filling)
                markChanged();
        });
    }
    m_detail->hide();
}

void TSchedulerForm::buildPopups()
{
    m_selectPanel = overlay(this);
    auto *selectClose = new QPushButton(m_selectPanel);
    selectClose->setObjectName(QStringLiteral("selectClose"));
    // Closing the panel keeps the current target.
    connect(selectClose, &QPushButton::clicked, this, [this] { m_selectPanel->hide(); });

    m_actionPopup = overlay(this);
    m_actionName = new QLineEdit(m_actionPopup);
    connect(m_actionName, &QLineEdit::textEdited, this, [this](const QString &text) {
        // The name goes into the popup's copy and reaches the schedule only on OK.
        if (selectAction)
            selectAction->name = text;
    });
    for (int i = 0; i < 6; ++i) {
        m_colors[i] = new QPushButton(m_actionPopup);
        m_colors[i]->setCheckable(true);
        QPalette pal = m_colors[i]->palette();
        pal.setColor(QPalette::Button, kavro::getActionColor(QLatin1String(kColors[i]), 1));
        m_colors[i]->setPalette(pal);
        m_colors[i]->setAutoFillBackground(true);
        connect(m_colors[i], &QPushButton::clicked, this, [this, i] {
            if (!selectAction)
                return;
            selectAction->color = QLatin1String(kColors[i]);
            // The buttons act as one choice: the clicked one is checked, every other one cleared.
            for (int k = 0; k < 6; ++k)
                m_colors[k]->setChecked(k == i);
        });
    }
    m_actionValue = new TkavroScheduleValuePanel(m_actionPopup);
    m_actionValue->onChangeTarget = [this] { openTargetList(); };
    m_actionOK = new QPushButton(m_actionPopup);
    connect(m_actionOK, &QPushButton::clicked, this, [this] { actionPopupOK(); });
    m_actionRemove = new QPushButton(m_actionPopup);
    connect(m_actionRemove, &QPushButton::clicked, this, [this] { actionPopupRemove(); });

    m_timePopup = overlay(this);
    m_timeAction = new QComboBox(m_timePopup);
    m_timeWeekday = new QComboBox(m_timePopup);
    m_timeWhen = new QComboBox(m_timePopup);
    m_timeHour = new QSpinBox(m_timePopup);
    m_timeHour->setRange(0, 23);
    m_timeMinute = new QSpinBox(m_timePopup);
    m_timeMinute->setRange(0, 59);
    m_timeOffset = new QSpinBox(m_timePopup);
    m_timeOffset->setRange(-120, 120);
    m_timeOffset->setSingleStep(15);
    connect(m_timeOffset, &QSpinBox::valueChanged, this, [this](int v) {
        // Offsets move through sched::stepOffset from the last value; a corrected value is set
        // from the event loop after this handler returns, and m_timeOffsetPrevious already holds
        // it.
        const int stepped = sched::stepOffset(m_timeOffsetPrevious, v);
        m_timeOffsetPrevious = stepped;
        if (stepped != v)
            QTimer::singleShot(0, this, [this, stepped] { m_timeOffset->setValue(stepped); });
    });
    connect(m_timeWhen, &QComboBox::currentIndexChanged, this, [this](int when) {
        // Index 0 is a clock time and shows hour and minute; sunrise and sunset show the offset
        // instead.
        m_timeHour->setVisible(when == 0);
        m_timeMinute->setVisible(when == 0);
        m_timeOffset->setVisible(when != 0);
    });
    auto *timeOK = new QPushButton(m_timePopup);
    // Found again by object name for texts and geometry.
    timeOK->setObjectName(QStringLiteral("timeOK"));
    connect(timeOK, &QPushButton::clicked, this, [this] { timePopupOK(); });
    auto *timeDelete = new QPushButton(m_timePopup);
    timeDelete->setObjectName(QStringLiteral("timeDelete"));
    connect(timeDelete, &QPushButton::clicked, this, [this] { timePopupDelete(); });
}

void TSchedulerForm::initLanguage()
{
    setWindowTitle(translate(QStringLiteral("Scheduler")));
    m_kind[0]->setText(translate(QStringLiteral("Standard scheduler")));
    m_kind[1]->setText(translate(QStringLiteral("Day scheduler")));
    m_kind[2]->setText(translate(QStringLiteral("Week scheduler")));
    m_timeMode[0]->setText(translate(QStringLiteral("On time")));
    m_timeMode[1]->setText(translate(QStringLiteral("Sunrise")));
    m_timeMode[2]->setText(translate(QStringLiteral("Sunset")));
    m_diffLabel->setText(translate(QStringLiteral("+/- minutes")));
    for (int bit = 0; bit < 7; ++bit)
        m_weekday[bit]->setText(kavro::weekdayName(bit + 1));
    // Combos are cleared first so a repeated Init adds no duplicates; the enabling order 0 to 3 is
    // the mode number setEnabling and showEnabling use.
    m_enabled->clear();
    for (const char *key : {"Enabled", "Disabled", "Objectdep", "Depending on period"})
        m_enabled->addItem(translate(QLatin1String(key)));
    m_invert->setText(translate(QStringLiteral("Invert value")));
    m_objectChange->setText(translate(QStringLiteral("Change")));
    m_delete->setText(translate(QStringLiteral("Delete")));
    m_ok->setText(translate(QStringLiteral("OK")));
    m_cancel->setText(translate(QStringLiteral("Cancel")));
    m_actionOK->setText(translate(QStringLiteral("OK")));
    for (int i = 0; i < 6; ++i)
        m_colors[i]->setText(translate(QLatin1String(kColorKeys[i])));
    m_timeWhen->clear();
    // Indices 0, 1 and 2 are what timePopupOK reads as clock time, sunrise and sunset.
    for (const char *key : {"On time", "On sunrise", "On sunset"})
        m_timeWhen->addItem(translate(QLatin1String(key)));
    m_timeWeekday->clear();
    // Index 0 is Monday, so a time's wday 1 to 7 maps to index wday - 1.
    for (const char *key :
         {"Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday", "Sunday"})
        m_timeWeekday->addItem(translate(QLatin1String(key)));
    m_timePopup->findChild<QPushButton *>(QStringLiteral("timeOK"))
        ->setText(translate(QStringLiteral("OK")));
    m_timePopup->findChild<QPushButton *>(QStringLiteral("timeDelete"))
        ->setText(translate(QStringLiteral("Delete")));
    m_selectPanel->findChild<QPushButton *>(QStringLiteral("selectClose"))
        ->setText(translate(QStringLiteral("Cancel")));
}

void TSchedulerForm::resizeEvent(QResizeEvent *)
{
    // Also called with a null event after content changes; it uses fixed places and reads only the
    // form's size.
    const int w = width();
    const int h = height();
    m_list->setGeometry(8, 8, w - 16, 150);
    m_detail->setGeometry(8, 166, w - 16, h - 166 - 40);
    const int dw = m_detail->width();
    m_nameEdit->setGeometry(0, 0, dw, 26);
    for (int k = 0; k < 3; ++k)
        m_kind[k]->setGeometry(k * (dw / 3), 30, dw / 3 - 4, 24);
    const int body = 60;
    const int enablingY = m_detail->height() - 66;
    m_standard->setGeometry(0, body, dw, enablingY - body - 4);
    m_dayWeek->setGeometry(0, body, dw, enablingY - body - 4);
    m_calendar->setGeometry(0, 0, 250, 170);
    m_year->setGeometry(0, 176, 80, 24);
    m_month->setGeometry(85, 176, 80, 24);
    m_day->setGeometry(170, 176, 80, 24);
    m_clock->setGeometry(270, 0, 170, 170);
    for (int m = 0; m < 3; ++m)
        m_timeMode[m]->setGeometry(270 + m * 88, 176, 84, 24);
    m_hour->setGeometry(450, 20, 70, 24);
    m_minute->setGeometry(450, 50, 70, 24);
    m_plus12->setGeometry(450, 80, 70, 24);
    m_diffLabel->setGeometry(450, 110, 90, 20);
    m_diff->setGeometry(450, 132, 70, 24);
    for (int bit = 0; bit < 7; ++bit) {
        // Monday first.
        const int place = (bit + 6) % 7;
        m_weekday[bit]->setGeometry(place * 76, 210, 72, 26);
    }
    m_value->setGeometry(0, 246, dw, 60);
    m_dayView->setGeometry(0, 0, m_dayView->sizeHint().width(), m_dayWeek->height());
    m_weekView->setGeometry(0, 0, dw, m_dayWeek->height() - 110);
    // For day schedules the action list sits right of the day view, for week schedules under the
    // week view.
    m_actions->setGeometry(m_kind[1]->isChecked() ? 260 : 0,
                           m_kind[1]->isChecked() ? 0 : m_dayWeek->height() - 104, 260, 104);
    m_enabled->setGeometry(0, enablingY, 200, 26);
    m_invert->setGeometry(210, enablingY, 150, 26);
    m_objectName->setGeometry(0, enablingY + 32, 300, 26);
    m_objectChange->setGeometry(310, enablingY + 32, 90, 26);
    // The period edits share the invert box's place; showEnabling shows only one of them per mode.
    m_from->setGeometry(210, enablingY, 110, 26);
    m_to->setGeometry(330, enablingY, 110, 26);
    m_delete->setGeometry(8, h - 32, 80, 24);
    m_ok->setGeometry(w - 176, h - 32, 80, 24);
    m_cancel->setGeometry(w - 88, h - 32, 80, 24);

    m_selectPanel->setGeometry(40, 60, w - 80, h - 120);
    // The controllers exist only after CompleteLoaded.
    if (m_scdi)
        m_scdi->setGeometry(10, 10, m_selectPanel->width() - 20, m_selectPanel->height() - 50);
    if (m_scde)
        m_scde->setGeometry(10, 10, m_selectPanel->width() - 20, m_selectPanel->height() - 50);
    if (auto *b = m_selectPanel->findChild<QPushButton *>(QStringLiteral("selectClose")))
        b->setGeometry(m_selectPanel->width() - 90, m_selectPanel->height() - 34, 80, 24);

    m_actionPopup->setGeometry(40, 200, w - 80, 230);
    m_actionName->setGeometry(10, 10, m_actionPopup->width() - 20, 26);
    for (int i = 0; i < 6; ++i)
        m_colors[i]->setGeometry(10 + i * 76, 44, 72, 26);
    m_actionValue->setGeometry(10, 80, m_actionPopup->width() - 20, 60);
    m_actionRemove->setGeometry(m_actionPopup->width() - 180, 190, 80, 26);
    m_actionOK->setGeometry(m_actionPopup->width() - 90, 190, 80, 26);

    m_timePopup->setGeometry(80, 240, w - 160, 150);
    m_timeAction->setGeometry(10, 10, 180, 26);
    m_timeWeekday->setGeometry(200, 10, 150, 26);
    m_timeWhen->setGeometry(10, 44, 180, 26);
    m_timeHour->setGeometry(200, 44, 70, 26);
    m_timeMinute->setGeometry(280, 44, 70, 26);
    m_timeOffset->setGeometry(200, 44, 90, 26);
    m_timePopup->findChild<QPushButton *>(QStringLiteral("timeDelete"))
        ->setGeometry(m_timePopup->width() - 180, 112, 80, 26);
    m_timePopup->findChild<QPushButton *>(QStringLiteral("timeOK"))
        ->setGeometry(m_timePopup->width() - 90, 112, 80, 26);
}

// ---- opening and the three documents

void TSchedulerForm::Init()
{
    // Every opening starts from nothing: popups closed, controllers deleted, lists and flags
    // reset, then the three requests go out and their answers may come in any order.
    initLanguage();
    closePopups();
    m_selectPanel->hide();
    delete m_scdi;
    m_scdi = nullptr;
    delete m_scde;
    m_scde = nullptr;
    closeDetail();
    schl.clear();
    scl.clear();
    cpl.clear();
    cpe.clear();
    m_firstCompletion = true;
    load1 = load2 = load3 = false;
    m_changed = false;
    m_selectedNr = 0;
    m_filling = true;
    m_list->clear();
    // The placeholder row has number -1, which selectRow ignores.
    auto *loading = new QListWidgetItem(translate(QStringLiteral("Loading scheduler...")));
    loading->setData(kNrRole, -1);
    m_list->addItem(loading);
    m_filling = false;
    m_detail->hide();
    m_delete->hide();

    const QPointer<TSchedulerForm> self(this);
    // The callbacks hold a QPointer so answers arriving after the form is gone are dropped.
    m_quib.onPartsItemsLoaded = [self](SceneItems &l) {
        if (self)
            self->PartsLoaded(l);
    };
    m_quib.onCommandsLoaded = [self](SceneItems &l) {
        if (self)
            self->CommandsLoaded(l);
    };
    m_quib.onSchedulersLoaded = [self](SchedulerItems &l) {
        if (self)
            self->SchedulersLoaded(l);
    };
    m_quib.getCommands(this);
    m_quib.getSchedulers(this);
    m_quib.getScheduleParts(this);
}

void TSchedulerForm::InitDelayed()
{
    update();
}

void TSchedulerForm::SchedulersLoaded(SchedulerItems &list)
{
    // An empty answer is ignored and does not count as loaded.
    if (list.empty())
        return;
    // Settings that hold for all schedules are read from the first entry.
    addnotallowed = list.front()->addnotallowed;
    sched::sortSchedules(list);
    weeknday = list.front()->weeknday;
    sunenabled = list.front()->sunenabled;
    sunrisetime = list.front()->sunrisetime;
    sunsettime = list.front()->sunsettime;
    schl.clear();
    for (auto &s : list) {
        if (s->stype == -1)
            continue; // the placeholder of an empty list
        sched::normalizeLoaded(*s);
        schl.push_back(std::move(s));
    }
    // Only the first schedules answer builds the lists; reloads after Save only resolve the
    // references again.
    const bool first = !load1;
    load1 = true;
    if (load2 && load3)
        CompleteLoaded(first);
}

void TSchedulerForm::CommandsLoaded(SceneItems &list)
{
    // Takes over the entries; CompleteLoaded adds more targets to this list.
    scl = std::move(list);
    load2 = true;
    if (load1 && load3)
        CompleteLoaded(true);
}

void TSchedulerForm::PartsLoaded(SceneItems &list)
{
    cpl = std::move(list);
    load3 = true;
    if (load1 && load2)
        CompleteLoaded(true);
}

void TSchedulerForm::CompleteLoaded(bool firstTime)
{
    // Lists and controllers are built once per opening, whichever answer comes last.
    if (firstTime && m_firstCompletion) {
        m_firstCompletion = false;
        auto send = std::make_unique<SceneListItem>();
        send->rtype = -2;
        send->name = translate(QStringLiteral("Send time/date"));
        scl.push_back(std::move(send));
        // The targets hold the parts (copies: the parts stay for the
        // references) and the conditions the switches and dimmers.
        for (const auto &p : cpl) {
            scl.push_back(p->clone());
            if (!p->iscommand && (p->rtype == 0 || p->rtype == 1))
                cpe.push_back(p->clone());
        }
        sched::sortTargets(cpe);
        sched::sortTargets(scl);
        delete m_scdi;
        delete m_scde;
        m_scdi = new TkavroSceneController(m_selectPanel, true, &scl);
        m_scde = new TkavroSceneController(m_selectPanel, true, &cpe);
        const QPointer<TSchedulerForm> self(this);
        m_scdi->onPartSelectItem = [self](SceneListItem *e) {
            if (self)
                self->ActionItemSelect(e);
        };
        m_scde->onPartSelectItem = [self](SceneListItem *e) {
            if (self)
                self->EnableItemSelect(e);
        };
        m_scdi->hide();
        m_scde->hide();
        // Places the new controllers inside the select panel.
        resizeEvent(nullptr);
    }
    // References point into the target list (commands) and the parts.
    QList<SceneListItem *> commands;
    for (const auto &e : scl)
        if (e->iscommand)
            commands << e.get();
    const QList<SceneListItem *> parts = kavro::pointers(cpl);
    // Stored schedules and the working copy are pointed at the current entries.
    for (auto &s : schl)
        sched::resolveReferences(*s, commands, parts);
    if (selectSli)
        sched::resolveReferences(*selectSli, commands, parts);
    showList();
}

// ---- the list

void TSchedulerForm::showList()
{
    m_filling = true;
    // The row to keep is the selected row's number, or m_selectedNr when no row is selected.
    const int keep = m_list->currentRow() >= 0
                         ? m_list->item(m_list->currentRow())->data(kNrRole).toInt()
                         : m_selectedNr;
    m_list->clear();
    for (const auto &s : schl) {
        // The schedule being edited shows its working copy, so unsaved edits already appear in the
        // list.
        const SchedulerListItem &shown =
            selectSli && selectSli->nr == s->nr && !s->hidden ? *selectSli : *s;
        QString text = sched::descTitle(shown);
        const QString action = sched::descAction(shown);
        if (!action.isEmpty())
            text += QLatin1Char('\n') + action;
        auto *row = new QListWidgetItem(text);
        row->setData(kNrRole, s->nr);
        row->setForeground(shown.getDescColor());
        m_list->addItem(row);
    }
    // The "Add schedule" row is left out while addnotallowed is set.
    if (!addnotallowed) {
        auto *add = new QListWidgetItem(translate(QStringLiteral("Add schedule")));
        add->setData(kNrRole, kTagAdd);
        m_list->addItem(add);
    }
    // Number 0 means there is no row to keep.
    for (int i = 0; i < m_list->count(); ++i)
        if (keep != 0 && m_list->item(i)->data(kNrRole).toInt() == keep)
            m_list->setCurrentRow(i);
    m_filling = false;
}

void TSchedulerForm::selectRow(int row)
{
    QListWidgetItem *item = row >= 0 ? m_list->item(row) : nullptr;
    // The placeholder row and any click before all three documents are in are ignored.
    if (!item || item->data(kNrRole).toInt() == -1 || !load1 || !load2 || !load3)
        return;
    // Saving draws the list again: the row is read before.
    const int nr = item->data(kNrRole).toInt();
    closePopups();
    // A changed working copy is saved first if the user agrees.
    if (selectSli && m_changed &&
        kavro::askWarning(translate(QStringLiteral("Schedule has changed, save the changed?"))))
        Save();
    m_selectedNr = nr;
    m_value->show(std::nullopt);
    selectSli = std::make_unique<SchedulerListItem>();
    // A new schedule starts as an empty copy numbered kTagAdd, with the global sun, weekday and
    // sun-time settings.
    if (nr == kTagAdd) {
        selectSli->nr = kTagAdd;
        selectSli->componentID = -2;
        selectSli->sunenabled = sunenabled;
        selectSli->weeknday = weeknday;
        selectSli->sunrisetime = sunrisetime;
        selectSli->sunsettime = sunsettime;
    } else {
        for (const auto &s : schl)
            if (s->nr == nr)
                selectSli->CopyFrom(*s);
    }
    // No weekday bits means every day: 127 sets all seven.
    if (selectSli->wday == 0)
        selectSli->wday = 127;
    fillDetail();
    // Filling the detail is not a change.
    m_changed = false;
    // The row of the schedule now edited stays selected.
    m_filling = true;
    for (int i = 0; i < m_list->count(); ++i)
        if (m_list->item(i)->data(kNrRole).toInt() == nr)
            m_list->setCurrentRow(i);
    m_filling = false;
}

void TSchedulerForm::fillDetail()
{
    m_filling = true;
    SchedulerListItem &s = *selectSli;
    m_nameEdit->setText(s.name);
    // Unknown kinds show as the nearest of 0 to 2.
    const int kind = std::clamp(s.stype, 0, 2);
    m_kind[kind]->setChecked(true);
    // Day and week kinds need weeknday, sunrise and sunset modes need sunenabled.
    m_kind[1]->setEnabled(weeknday);
    m_kind[2]->setEnabled(weeknday);
    m_timeMode[1]->setEnabled(sunenabled);
    m_timeMode[2]->setEnabled(sunenabled);
    m_standard->setVisible(kind == 0);
    m_dayWeek->setVisible(kind != 0);
    // Years not set or before the spin's range show "*".
    m_year->setValue(s.year <= 0 || s.year < m_year->minimum() ? m_year->minimum() : s.year);
    m_month->setValue(std::max(0, s.month));
    m_day->setValue(std::max(0, s.day));
    // Hour 253 is sunrise and 254 sunset; their minute holds the offset plus 128, so minute 98
    // means -30 minutes.
    const bool sun = s.hour == 253 || s.hour == 254;
    m_timeMode[sun ? (s.hour == 253 ? 1 : 2) : 0]->setChecked(true);
    m_previousOffset = sun ? s.minute - 128 : 0;
    m_diff->setValue(m_previousOffset);
    if (!sun) {
        m_hour->setValue(s.hour);
        m_minute->setValue(s.minute);
    }
    m_filling = false;
    showStandardTime();
    showWeekdays();
    showEnabling();
    // Only standard schedules have a single target; day and week schedules keep theirs in the
    // actions.
    m_value->show(kind == 0 ? currentTarget() : std::nullopt);
    UpdateActionList();
    RebuildViews();
    m_detail->show();
    m_delete->setVisible(true);
    m_delete->setEnabled(s.nr != kTagAdd);
    resizeEvent(nullptr);
}

void TSchedulerForm::showStandardTime()
{
    if (!selectSli)
        return;
    const SchedulerListItem &s = *selectSli;
    const bool sun = s.hour == 253 || s.hour == 254;
    m_clock->setVisible(!sun);
    m_hour->setVisible(!sun);
    m_minute->setVisible(!sun);
    m_plus12->setVisible(!sun);
    m_diff->setVisible(sun);
    m_diffLabel->setVisible(sun);
    m_clock->hour = s.hour;
    m_clock->minute = s.minute;
    m_clock->update();
    const QDate today = QDate::currentDate();
    // Unset year, month or day take today's; the day is clamped to the month, so day 31 in a
    // 30-day month shows 30.
    const QDate shown(s.year > 0 ? s.year : today.year(), s.month > 0 ? s.month : today.month(), 1);
    const QDate day(shown.year(), shown.month(),
                    std::min(s.day > 0 ? s.day : today.day(), shown.daysInMonth()));
    // The calendar's signals are blocked while the date is set, so showing it writes nothing back.
    const QSignalBlocker block(m_calendar);
    m_calendar->setSelectedDate(day);
}

void TSchedulerForm::showWeekdays()
{
    for (int bit = 0; bit < 7; ++bit)
        fillButton(m_weekday[bit], selectSli && (selectSli->wday & (1 << bit)));
}

void TSchedulerForm::showEnabling()
{
    if (!selectSli)
        return;
    m_filling = true;
    const SchedulerListItem &s = *selectSli;
    // Enabled 0 shows "Disabled", others "Enabled", but a condition part or enabled 2 gives the
    // object mode and enabled 3 the period: enabled 1 with a condition part shows mode 2.
    int mode = s.enabled == 0 ? 1 : 0;
    if (s.sceneItemEnable || s.enabled == 2)
        mode = 2;
    else if (s.enabled == 3)
        mode = 3;
    m_enabled->setCurrentIndex(mode);
    m_invert->setVisible(mode == 2);
    m_invert->setChecked(s.enabledOptions == 1);
    m_objectName->setVisible(mode == 2);
    m_objectChange->setVisible(mode == 2);
    m_objectName->setText(s.sceneItemEnable ? s.sceneItemEnable->name
                                            : translate(QStringLiteral("Select action")));
    m_from->setVisible(mode == 3);
    m_to->setVisible(mode == 3);
    m_from->setText(sched::periodText(s.fromdd));
    m_to->setText(sched::periodText(s.todd));
    m_filling = false;
}

std::optional<TScheduleTarget> TSchedulerForm::currentTarget()
{
    // While the action popup is open the target is that action's copy, otherwise the working
    // schedule; both refer to live fields.
    if (m_actionPopup->isVisible() && selectAction)
        return TScheduleTarget::of(*selectAction);
    if (selectSli)
        return TScheduleTarget::of(*selectSli);
    return std::nullopt;
}

void TSchedulerForm::markChanged()
{
    // Refills under m_filling do not count as changes.
    if (!m_filling)
        m_changed = true;
}

// ---- editing

int TSchedulerForm::offset() const
{
    return m_diff->value();
}

void TSchedulerForm::setKind(int stype)
{
    // Nothing happens when the kind is unchanged or, for day and week, without weeknday.
    if (!selectSli || m_filling || stype == selectSli->stype)
        return;
    if (stype != 0 && !weeknday)
        return;
    // switchKind converts the working copy; the detail is then filled again and the change kept.
    sched::switchKind(*selectSli, stype);
    markChanged();
    fillDetail();
    m_changed = true;
    // A week view opened by switching starts at 8 h.
    if (stype == 2)
        m_weekView->setTo8h();
}

void TSchedulerForm::setTimeMode(int mode)
{
    if (!selectSli || m_filling)
        return;
    if (mode != 0 && !sunenabled)
        return;
    // Mode 0 sets 00:00; modes 1 and 2 set hour 253 or 254 with minute 128, which is no offset.
    selectSli->hour = mode == 0 ? 0 : mode == 1 ? 253 : 254;
    selectSli->minute = mode == 0 ? 0 : 128;
    m_filling = true;
    m_previousOffset = 0;
    m_diff->setValue(0);
    m_hour->setValue(std::max(0, selectSli->hour < 24 ? selectSli->hour : 0));
    m_minute->setValue(0);
    m_filling = false;
    showStandardTime();
    markChanged();
}

void TSchedulerForm::setOffset(int minutes)
{
    const int stepped = sched::stepOffset(m_previousOffset, minutes);
    m_previousOffset = stepped;
    // The spin is corrected under m_filling so its handler does not call setOffset again.
    if (stepped != m_diff->value()) {
        m_filling = true;
        m_diff->setValue(stepped);
        m_filling = false;
    }
    // Stored as minute = offset + 128, only in sun mode: -15 gives 113.
    if (selectSli && (selectSli->hour == 253 || selectSli->hour == 254)) {
        selectSli->minute = stepped + 128;
        markChanged();
    }
}

void TSchedulerForm::toggleWeekday(int bit)
{
    if (!selectSli)
        return;
    // Toggles one day: 127 with bit 0 toggled gives 126.
    selectSli->wday ^= 1 << bit;
    showWeekdays();
    markChanged();
}

void TSchedulerForm::setEnabling(int mode)
{
    if (!selectSli)
        return;
    SchedulerListItem &s = *selectSli;
    // Modes: 0 enabled and 1 disabled, both dropping the condition; 2 depends on a part; 3 on a
    // period, with enabledComponent -2.
    switch (mode) {
    case 0:
    case 1:
        s.enabled = mode == 0 ? 1 : 0;
        s.enabledComponent = -1;
        s.sceneItemEnable = nullptr;
        break;
    case 2:
        s.enabled = 2;
        // An existing condition is kept when mode 2 is chosen again.
        if (!s.sceneItemEnable)
            s.enabledComponent = -1;
        break;
    case 3:
        s.enabled = 3;
        s.enabledComponent = -2;
        s.enabledOptions = 0;
        s.sceneItemEnable = nullptr;
        break;
    default:
        return;
    }
    showEnabling();
    markChanged();
}

void TSchedulerForm::showSelectPanel(TkavroSceneController *list)
{
    if (!list)
        return;
    // Both controllers are made together in CompleteLoaded, so a non-null list means both exist;
    // only the chosen one shows, back at its main list.
    m_scdi->setVisible(list == m_scdi);
    m_scde->setVisible(list == m_scde);
    list->setToMainItem();
    m_selectPanel->show();
    m_selectPanel->raise();
    resizeEvent(nullptr);
}

void TSchedulerForm::openTargetList()
{
    showSelectPanel(m_scdi);
}

void TSchedulerForm::openConditionList()
{
    showSelectPanel(m_scde);
}

void TSchedulerForm::ActionItemSelect(SceneListItem *entry)
{
    if (!entry)
        return;
    std::optional<TScheduleTarget> target = currentTarget();
    if (!target)
        return;
    // choose writes through the target's references into the open action's copy or into the
    // working schedule.
    target->choose(*entry);
    m_selectPanel->hide();
    if (m_actionPopup->isVisible() && selectAction) {
        // A new action without a name takes the entry's.
        if (selectAction->name.isEmpty()) {
            selectAction->name = entry->name;
            m_actionName->setText(entry->name);
        }
        m_actionValue->show(TScheduleTarget::of(*selectAction));
        return;
    }
    // The panel is made again to show the new target's control.
    m_value->show(currentTarget());
    markChanged();
    showList();
}

void TSchedulerForm::EnableItemSelect(SceneListItem *entry)
{
    // Entries of type -1, which include the "Back..." row, cannot be conditions.
    if (!entry || !selectSli || entry->rtype == -1)
        return;
    // The condition is the part itself, not the copy in the list.
    SceneListItem *part = nullptr;
    for (const auto &p : cpl)
        if (!p->iscommand && p->id == entry->id && p->rtype == entry->rtype)
            part = p.get();
    // Falls back to the list's copy when no part matches id and type.
    selectSli->sceneItemEnable = part ? part : entry;
    selectSli->enabledComponent = entry->id;
    selectSli->enabledOptions = 0;
    selectSli->enabled = 2;
    m_selectPanel->hide();
    showEnabling();
    markChanged();
}

// ---- saving, deleting, closing

void TSchedulerForm::Save()
{
    if (!selectSli)
        return;
    SchedulerListItem &s = *selectSli;
    // In sun mode the offset spin's value is stored again.
    if (s.hour == 253 || s.hour == 254)
        s.minute = offset() + 128;
    // The period dates count only for mode 3; otherwise both are cleared.
    if (s.enabled == 3) {
        s.enabledComponent = -2;
        s.fromdd = sched::periodFromText(m_from->text());
        s.todd = sched::periodFromText(m_to->text());
    } else {
        s.fromdd = 0;
        s.todd = 0;
    }
    // A new schedule gets a free number and is added to schl; a stored one is overwritten in
    // place.
    if (s.nr == kTagAdd) {
        QList<const SchedulerListItem *> all;
        for (const auto &x : schl)
            all << x.get();
        s.nr = sched::newScheduleNumber(all);
        s.sunenabled = sunenabled;
        auto copy = std::make_unique<SchedulerListItem>();
        copy->CopyFrom(s);
        schl.push_back(std::move(copy));
    } else {
        for (auto &x : schl)
            if (x->nr == s.nr)
                x->CopyFrom(s);
    }
    kavro::ScheduleWriteOptions options;
    if (s.hour == 253 || s.hour == 254)
        options.sunOffsetMinutes = offset();
    m_quib.saveScheduler(kavro::writeScheduleDocument(s, options), this);
    m_changed = false;
    m_selectedNr = s.nr;
    const QPointer<TSchedulerForm> self(this);
    // The schedules are asked for again after kReloadMs; that answer only resolves the references
    // again.
    QTimer::singleShot(kReloadMs, this, [self] {
        if (self)
            self->m_quib.getSchedulers(self);
    });
    // m_selectedNr keeps the saved schedule's row selected.
    showList();
}

void TSchedulerForm::deleteSchedule()
{
    if (!selectSli)
        return;
    if (!kavro::askWarning(translate(QStringLiteral("Are you sure?"))))
        return;
    const int nr = selectSli->nr;
    // An unsaved new schedule is only closed; a stored one is removed locally and a delete
    // document is sent.
    if (nr != kTagAdd) {
        std::erase_if(schl,
                      [nr](const std::unique_ptr<SchedulerListItem> &s) { return s->nr == nr; });
        m_quib.saveScheduler(kavro::writeScheduleDeleteDocument(nr), this);
    }
    closeDetail();
    showList();
}

void TSchedulerForm::closeDetail()
{
    closePopups();
    // The value controls let go of the working copy before it goes.
    m_value->show(std::nullopt);
    selectSli.reset();
    m_changed = false;
    m_detail->hide();
    m_delete->hide();
    m_selectedNr = 0;
}

void TSchedulerForm::closePopups()
{
    m_actionPopup->hide();
    m_timePopup->hide();
    m_selectPanel->hide();
    // The action panel lets go of selectAction before it is reset.
    m_actionValue->show(std::nullopt);
    selectAction.reset();
    popupTime.reset();
}

void TSchedulerForm::OKClick()
{
    if (!selectSli) {
        // With no schedule open OK closes the dialog with result 1.
        emit finished(1);
        return;
    }
    // Open popups are committed first, then a changed schedule is saved without asking; the dialog
    // stays open with the list.
    if (m_timePopup->isVisible())
        timePopupOK();
    if (m_actionPopup->isVisible())
        actionPopupOK();
    if (m_changed)
        Save();
    closeDetail();
    showList();
}

void TSchedulerForm::CancelClick()
{
    if (m_timePopup->isVisible()) {
        // Cancel on the time popup commits it, as OK does.
        timePopupOK();
        return;
    }
    if (m_actionPopup->isVisible()) {
        // An action popup with a target is committed; one without is removed, so a new action is
        // dropped.
        if (selectAction && selectAction->componentID != 0)
            actionPopupOK();
        else
            actionPopupRemove();
        return;
    }
    if (!selectSli) {
        emit finished(2);
        return;
    }
    // Otherwise changes are saved only if the user agrees, then the detail closes.
    if (m_changed &&
        kavro::askWarning(translate(QStringLiteral("Schedule has changed, save the changed?"))))
        Save();
    closeDetail();
    showList();
}

// ---- day and week schedulers

void TSchedulerForm::UpdateActionList()
{
    m_actions->clear();
    if (!selectSli)
        return;
    // The continues flags are worked out again before the list is drawn.
    sched::recomputeContinues(selectSli->actions);
    for (const SchedulerAction &a : std::as_const(selectSli->actions)) {
        auto *row = new QListWidgetItem(a.name);
        QPixmap swatch(16, 16);
        swatch.fill(kavro::getActionColor(a.color, 1));
        row->setIcon(QIcon(swatch));
        m_actions->addItem(row);
    }
    // The "Add action" row shows only while fewer than kMaxActions exist; its index is the action
    // count, as openAction expects.
    if (selectSli->actions.size() < kMaxActions)
        m_actions->addItem(translate(QStringLiteral("Add action")));
}

void TSchedulerForm::RebuildViews()
{
    m_dayView->removeAllItems();
    m_weekView->removeAllItems();
    // Standard schedules have no calendar.
    if (!selectSli || selectSli->stype == 0)
        return;
    SchedulerListItem &s = *selectSli;
    // Times are sorted with the sun times, so sun-based times take their place in the day.
    sched::sortTimes(s.times, sunrisetime, sunsettime);
    TCalView *view = s.stype == 1 ? m_dayView : m_weekView;
    m_dayView->setVisible(s.stype == 1);
    m_weekView->setVisible(s.stype == 2);
    view->sunrisetime = sunrisetime;
    view->sunsettime = sunsettime;
    for (const SchedulerTime &t : std::as_const(s.times)) {
        // Action numbers are 1-based; a number outside the list draws the time without name or
        // colour.
        const bool known = t.action >= 1 && t.action <= s.actions.size();
        const SchedulerAction *a = known ? &s.actions[t.action - 1] : nullptr;
        view->addItem(t, t.action, a ? a->name : QString(), a ? a->color : QString(),
                      a && a->continues);
    }
    view->updateLayout();
}

void TSchedulerForm::openAction(int index)
{
    if (!selectSli)
        return;
    const int count = int(selectSli->actions.size());
    // Indices past the list are ignored, and the add index is taken only below kMaxActions.
    if (index < 0 || index > count || (index == count && count >= kMaxActions))
        return;
    // A new action gets the next number and its colour from sched::nextActionColor; editing works
    // on a copy that reaches the schedule only in actionPopupOK.
    if (index == count) {
        SchedulerAction a;
        a.nr = count + 1;
        a.color = sched::nextActionColor(selectSli->actions);
        selectAction = a;
        m_actionRemove->setText(translate(QStringLiteral("Cancel")));
    } else {
        selectAction = selectSli->actions[index];
        m_actionRemove->setText(translate(QStringLiteral("Delete")));
    }
    selectActionIndex = index;
    m_actionName->setText(selectAction->name);
    for (int k = 0; k < 6; ++k)
        m_colors[k]->setChecked(selectAction->color == QLatin1String(kColors[k]));
    m_actionPopup->show();
    m_actionPopup->raise();
    m_actionValue->show(TScheduleTarget::of(*selectAction));
}

void TSchedulerForm::actionPopupOK()
{
    if (!selectSli || !selectAction)
        return;
    // An action needs a target.
    if (selectAction->componentID == 0 && !selectAction->sceneItem)
        return;
    selectAction->name = m_actionName->text();
    // An index past the list is a new action, appended unless its componentID is -3; otherwise the
    // stored action is replaced.
    if (selectActionIndex >= selectSli->actions.size()) {
        if (selectAction->componentID != -3)
            sched::appendAction(*selectSli, *selectAction);
    } else {
        selectSli->actions[selectActionIndex] = *selectAction;
    }
    m_actionPopup->hide();
    m_actionValue->show(std::nullopt);
    selectAction.reset();
    markChanged();
    UpdateActionList();
    RebuildViews();
}

void TSchedulerForm::actionPopupRemove()
{
    if (!selectSli || !selectAction)
        return;
    // A new action has nothing to remove; only a stored one is removed and counted as a change.
    if (selectActionIndex < selectSli->actions.size()) {
        sched::removeAction(*selectSli, selectActionIndex);
        markChanged();
    }
    m_actionPopup->hide();
    m_actionValue->show(std::nullopt);
    selectAction.reset();
    UpdateActionList();
    RebuildViews();
}

void TSchedulerForm::TimeClick(int slot)
{
    QMenu menu(this);
    // An empty slot offers only Add for that slot.
    menu.addAction(translate(QStringLiteral("Add")), this, [this, slot] { addTime(slot); });
    menu.exec(QCursor::pos());
}

void TSchedulerForm::TimeItemClick(const SchedulerTime &t)
{
    if (!selectSli)
        return;
    // The time is found by equality, -1 when missing, and Change and Delete then do nothing.
    const int index = int(selectSli->times.indexOf(t));
    QMenu menu(this);
    // Week schedules encode the slot as weekday × 100 + hour, day schedules as the hour alone:
    // weekday 3 at 14 h gives 314.
    const int slot = (selectSli->stype == 2 ? t.wday * 100 : 0) + t.hour;
    menu.addAction(translate(QStringLiteral("Add")), this, [this, slot] { addTime(slot); });
    menu.addAction(translate(QStringLiteral("Change")), this, [this, index] {
        if (index < 0)
            return;
        // Change edits a copy in popupTime; timePopupOK writes it back at popupTimeIndex.
        popupTime = selectSli->times[index];
        popupTimeIndex = index;
        const SchedulerTime &pt = *popupTime;
        m_timeAction->clear();
        for (const SchedulerAction &a : std::as_const(selectSli->actions))
            m_timeAction->addItem(a.name);
        m_timeAction->setCurrentIndex(pt.action - 1);
        m_timeWeekday->setCurrentIndex(std::clamp(pt.wday - 1, 0, 6));
        m_timeWeekday->setVisible(selectSli->stype == 2);
        m_timeWhen->setCurrentIndex(pt.sunrise ? 1 : pt.sunset ? 2 : 0);
        m_timeHour->setValue(pt.hour);
        m_timeMinute->setValue(pt.min);
        m_timeOffsetPrevious = pt.diffmin;
        m_timeOffset->setValue(pt.diffmin);
        m_timePopup->show();
        m_timePopup->raise();
    });
    menu.addAction(translate(QStringLiteral("Delete")), this, [this, index] {
        if (index < 0)
            return;
        selectSli->times.removeAt(index);
        markChanged();
        RebuildViews();
    });
    menu.exec(QCursor::pos());
}

void TSchedulerForm::addTime(int slot)
{
    if (!selectSli)
        return;
    SchedulerTime t;
    // Slot 314 gives weekday 3 and hour 14; sdid -1 and index -1 mark a new time, which gets its
    // id only on OK.
    t.sdid = -1;
    t.action = 1;
    t.wday = selectSli->stype == 2 ? slot / 100 : 0;
    t.hour = slot % 100;
    t.min = 0;
    popupTime = t;
    popupTimeIndex = -1;
    m_timeAction->clear();
    for (const SchedulerAction &a : std::as_const(selectSli->actions))
        m_timeAction->addItem(a.name);
    m_timeAction->setCurrentIndex(0);
    m_timeWeekday->setCurrentIndex(std::clamp(t.wday - 1, 0, 6));
    m_timeWeekday->setVisible(selectSli->stype == 2);
    m_timeWhen->setCurrentIndex(0);
    m_timeHour->setValue(t.hour);
    m_timeMinute->setValue(0);
    m_timeOffsetPrevious = 0;
    m_timeOffset->setValue(0);
    m_timePopup->show();
    m_timePopup->raise();
}

void TSchedulerForm::timePopupOK()
{
    if (!selectSli || !popupTime) {
        m_timePopup->hide();
        return;
    }
    SchedulerTime t = *popupTime;
    // Combo index 0 is action 1; with no actions the index is -1, so the action is 0.
    t.action = m_timeAction->currentIndex() + 1;
    if (selectSli->stype == 2)
        t.wday = m_timeWeekday->currentIndex() + 1;
    const int when = m_timeWhen->currentIndex();
    t.sunrise = when == 1;
    t.sunset = when == 2;
    // A clock time drops the offset; a sun time keeps its clock fields and stores the offset.
    if (when == 0) {
        t.hour = m_timeHour->value();
        t.min = m_timeMinute->value();
        t.diffmin = 0;
    } else {
        t.diffmin = m_timeOffset->value();
    }
    // A new time is added only with an action and gets a fresh id; an edited time without an
    // action is removed, otherwise replaced.
    if (popupTimeIndex < 0) {
        if (t.action >= 1) {
            t.sdid = sched::nextTimeId(selectSli->times);
            selectSli->times << t;
        }
    } else if (t.action <= 0) {
        selectSli->times.removeAt(popupTimeIndex);
    } else {
        selectSli->times[popupTimeIndex] = t;
    }
    popupTime.reset();
    m_timePopup->hide();
    markChanged();
    RebuildViews();
}

void TSchedulerForm::timePopupDelete()
{
    // Only a stored time is removed; a new one is simply dropped.
    if (selectSli && popupTime && popupTimeIndex >= 0) {
        selectSli->times.removeAt(popupTimeIndex);
        markChanged();
    }
    popupTime.reset();
    m_timePopup->hide();
    RebuildViews();
}
