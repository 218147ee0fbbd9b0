/*
 * Runs the PIN setup panel drawn over the settings. open() fills the edit with a digitless
 * placeholder when a hashed PIN is stored, or leaves it blank, and sets the seven feature boxes
 * from the controller's flags. Typing through onTextEdited drops the placeholder state and keeps
 * only digits, and emptying the edit through onTextChanged unchecks every box. confirm() hides the
 * panel and asks for the PIN again through askForCode; on a match, store() writes the hash and
 * flags and saves the settings, and close() resets the state and emits closed. m_repeating blocks
 * confirm, cancel and applyFromDialog while that nested prompt runs, and the event filter records
 * whether Enter was the last key so applyFromDialog can choose between confirm and cancel.
 */
#include "pin_panel.h"

#include "kavro_base.h"
#include "languages.h"
#include "pin_prompt.h"
#include "quib.h"
#include "scramble.h"

#include <QCheckBox>
#include <QEvent>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

namespace {
// Stands for the stored PIN, which exists only as a hash; no digit, so the
// first key typed over it is told apart from it.
const QString kPlaceholder(6, QLatin1Char('*'));

// This table, kBoxNames, kBoxCaptions, m_boxes and the flags array in open() are read by the same
// index, so entry i in each must stand for the same box; each holds seven entries.
constexpr TkavroFeature kBoxFeatures[] = {TkavroFeature::Scenes, TkavroFeature::Scheduler,
                                          TkavroFeature::Alerts, TkavroFeature::Simulation,
                                          TkavroFeature::Style,  TkavroFeature::FirmwareUpdate,
                                          TkavroFeature::SEM};
constexpr const char *kBoxNames[] = {"SceneCB", "SchedulerCB", "AlertCB", "SimuCB",
                                     "StyleCB", "FirmwareCB",  "SEMCB"};
constexpr const char *kBoxCaptions[] = {"Required for scenarios",
                                        "Required for scheduler",
                                        "Required for alerts",
                                        "Required for simulation",
                                        "Required for style",
                                        "Update device firmware",
                                        "SEM"};

// Keeps ASCII digits only and cuts the result to kMaxPinLength. For example, "12a3-4" gives
// "1234", and a pasted 15-digit string keeps its first 12 digits.
QString digitsOnly(const QString &text)
{
    QString out;
    for (const QChar c : text)
        if (c >= QLatin1Char('0') && c <= QLatin1Char('9'))
            out.append(c);
    return out.left(TkavroPinPanel::kMaxPinLength);
}
} // namespace

TkavroPinPanel::TkavroPinPanel(TQuib &quib, QWidget *parent) : TkavroPopupVeil(parent), m_quib(quib)
{
    setObjectName(QStringLiteral("PINpopupPanelBG"));
    panel()->setObjectName(QStringLiteral("Panel2"));
    m_title = new QLabel(panel());
    QFont bold = m_title->font();
    bold.setBold(true);
    m_title->setFont(bold);
    panelLayout()->addWidget(m_title);

    auto *pinRow = new QHBoxLayout;
    m_pinLabel = new QLabel(panel());
    m_edit = new QLineEdit(panel());
    m_edit->setObjectName(QStringLiteral("PINEdit"));
    m_edit->setEchoMode(QLineEdit::Password);
    m_edit->setInputMethodHints(Qt::ImhDigitsOnly | Qt::ImhSensitiveData | Qt::ImhNoPredictiveText);
    // There is room for the placeholder plus a full new PIN typed beside it (12 + 6 = 18).
    // digitsOnly, not the widget, trims the result to 12 digits.
    m_edit->setMaxLength(kMaxPinLength + kPlaceholder.size());
    m_pinLabel->setBuddy(m_edit);
    pinRow->addWidget(m_pinLabel);
    pinRow->addWidget(m_edit, 1);
    panelLayout()->addLayout(pinRow);

    auto *grid = new QGridLayout;
    // Boxes fill two columns, with box i at row i/2 and column i%2, so the seventh box sits alone
    // at row 3, column 0.
    for (size_t i = 0; i < m_boxes.size(); ++i) {
        m_boxes[i] = new QCheckBox(panel());
        m_boxes[i]->setObjectName(QString::fromLatin1(kBoxNames[i]));
        grid->addWidget(m_boxes[i], int(i / 2), int(i % 2));
    }
    panelLayout()->addLayout(grid);

    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    m_cancel = new QPushButton(panel());
    m_cancel->setObjectName(QStringLiteral("PINPopupCancelButton"));
    m_ok = new QPushButton(panel());
    m_ok->setObjectName(QStringLiteral("PINPopupOKButton"));
    buttons->addWidget(m_cancel);
    buttons->addWidget(m_ok);
    panelLayout()->addLayout(buttons);

    // The filter sees each key press on the edit before the edit handles it, which lets
    // m_lastKeyEnter track the most recent key.
    m_edit->installEventFilter(this);
    connect(m_edit, &QLineEdit::textEdited, this, &TkavroPinPanel::onTextEdited);
    connect(m_edit, &QLineEdit::textChanged, this, &TkavroPinPanel::onTextChanged);
    connect(m_edit, &QLineEdit::returnPressed, this, &TkavroPinPanel::confirm);
    connect(m_ok, &QPushButton::clicked, this, &TkavroPinPanel::confirm);
    connect(m_cancel, &QPushButton::clicked, this, &TkavroPinPanel::cancel);
    initLanguage();
}

void TkavroPinPanel::initLanguage()
{
    m_title->setText(kavro::translate(QStringLiteral("PIN setup")));
    m_pinLabel->setText(kavro::translate(QStringLiteral("PIN")));
    for (size_t i = 0; i < m_boxes.size(); ++i)
        m_boxes[i]->setText(kavro::translate(QString::fromLatin1(kBoxCaptions[i])));
    m_ok->setText(kavro::translate(QStringLiteral("OK")));
    m_cancel->setText(kavro::translate(QStringLiteral("Cancel")));
}

QCheckBox *TkavroPinPanel::checkBox(TkavroFeature f) const
{
    for (size_t i = 0; i < m_boxes.size(); ++i)
        if (kBoxFeatures[i] == f)
            return m_boxes[i];
    return nullptr;
}

void TkavroPinPanel::open()
{
    const TkavroSettingsData &d = m_quib.data;
    // The placeholder state is on only when a hash is stored.
    m_keepStored = !d.SetupPIN.isEmpty();
    m_lastKeyEnter = false;
    m_edit->setText(m_keepStored ? kPlaceholder : QString());
    const bool flags[] = {d.PINreqScene, d.PINreqScheduler,      d.PINreqAlert, d.PINreqSimu,
                          d.PINreqStyle, d.PINreqFirmwareUpdate, d.PINreqSEM};
    for (size_t i = 0; i < m_boxes.size(); ++i)
        m_boxes[i]->setChecked(m_keepStored && flags[i]);
    panel()->show();
    showOver();
    m_edit->setFocus();
    // With the placeholder selected, the first key typed replaces it completely, so the edit holds
    // that key alone.
    m_edit->selectAll();
}

// textEdited comes only from user edits, so the setText below does not call this slot again. Once
// the text differs from the placeholder, m_keepStored stays false until the next open(). For
// example, typing "5" over the selection leaves "5".
void TkavroPinPanel::onTextEdited(const QString &text)
{
    // Typing over the placeholder starts a new PIN; only digits count.
    m_keepStored = m_keepStored && text == kPlaceholder;
    const QString clean = m_keepStored ? text : digitsOnly(text);
    if (clean != text)
        m_edit->setText(clean);
}

// textChanged also fires for programmatic changes. Clearing a non-empty edit, whether by the user,
// by a wrong repeat in confirm() or by close(), therefore drops the kept PIN and unchecks all
// boxes.
void TkavroPinPanel::onTextChanged(const QString &text)
{
    if (!text.isEmpty())
        return;
    m_keepStored = false;
    for (QCheckBox *box : m_boxes)
        box->setChecked(false);
}

bool TkavroPinPanel::eventFilter(QObject *watched, QEvent *event)
{
    // Any later key resets the flag, so it is true only when the very last key in the edit was
    // Return or Enter.
    if (watched == m_edit && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent *>(event)->key();
        m_lastKeyEnter = key == Qt::Key_Return || key == Qt::Key_Enter;
    }
    // The key is passed on to the base filter, which keeps handling the parent's resize events.
    return TkavroPopupVeil::eventFilter(watched, event);
}

void TkavroPinPanel::applyFromDialog()
{
    // Does nothing while the panel is hidden or the repeat prompt is up.
    if (!isOpen() || m_repeating)
        return;
    if (m_lastKeyEnter)
        confirm();
    else
        cancel();
}

void TkavroPinPanel::confirm()
{
    if (!isOpen() || m_repeating)
        return;
    const QString entered = m_keepStored ? QString() : digitsOnly(m_edit->text());
    // An emptied edit removes the PIN without asking for a repeat: store() with an empty hash
    // clears the hash and all flags, and closed(true) is emitted.
    if (!m_keepStored && entered.isEmpty()) {
        store(QString());
        close(true);
        return;
    }
    // The new PIN typed again, or the stored one when it is kept.
    const QString expected = m_keepStored ? m_quib.data.SetupPIN : entered;
    // askForCode can run events while it waits; if the panel is deleted meanwhile, the QPointer
    // becomes null and no member is touched afterwards.
    QPointer<TkavroPinPanel> self(this);
    // This is set before hiding, so confirm, cancel or applyFromDialog reached from inside the
    // prompt return early.
    m_repeating = true;
    panel()->hide();
    const kavro::CodeAnswer answer =
        kavro::askForCode(QStringLiteral("Please repeat PIN"), QString(), expected);
    if (!self)
        return;
    m_repeating = false;
    panel()->show();
    switch (answer) {
    case kavro::CodeAnswer::Confirmed:
        // A kept PIN stores its existing hash, so only the flags change; a new PIN stores hashPIN
        // of the plain digits that were repeated.
        store(m_keepStored ? m_quib.data.SetupPIN : kavro::hashPIN(entered));
        close(true);
        break;
    case kavro::CodeAnswer::Wrong:
        // Clearing the edit runs onTextChanged, which also drops the kept PIN and unchecks the
        // boxes, so the user starts again from empty.
        m_edit->clear();
        kavro::showWarning(QStringLiteral("PIN is not the same."));
        m_edit->setFocus();
        break;
    case kavro::CodeAnswer::Cancelled:
        // A cancelled repeat is no mismatch: the panel stays as it was.
        m_edit->setFocus();
        break;
    }
}

void TkavroPinPanel::cancel()
{
    if (!isOpen() || m_repeating)
        return;
    close(false);
}

void TkavroPinPanel::store(const QString &hashedPin)
{
    TkavroSettingsData &d = m_quib.data;
    // With an empty hash every flag becomes false whatever the boxes show, so removing the PIN
    // clears every requirement. Settings are saved on every call.
    const bool on = !hashedPin.isEmpty();
    d.SetupPIN = hashedPin;
    d.PINreqScene = on && checkBox(TkavroFeature::Scenes)->isChecked();
    d.PINreqScheduler = on && checkBox(TkavroFeature::Scheduler)->isChecked();
    d.PINreqAlert = on && checkBox(TkavroFeature::Alerts)->isChecked();
    d.PINreqSimu = on && checkBox(TkavroFeature::Simulation)->isChecked();
    d.PINreqStyle = on && checkBox(TkavroFeature::Style)->isChecked();
    d.PINreqFirmwareUpdate = on && checkBox(TkavroFeature::FirmwareUpdate)->isChecked();
    d.PINreqSEM = on && checkBox(TkavroFeature::SEM)->isChecked();
    m_quib.saveSettings();
}

void TkavroPinPanel::close(bool stored)
{
    // The edit is cleared before hiding, and the signal comes last, so receivers see the panel
    // already closed with isOpen() false.
    m_edit->clear();
    m_keepStored = false;
    m_lastKeyEnter = false;
    hide();
    emit closed(stored);
}
