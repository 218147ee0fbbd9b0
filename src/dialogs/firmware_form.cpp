/*
 * Checks for firmware and runs the update in three answer steps, all delivered through fwResult.
 * Step 1 is the device info, which stores the serial number and current version and then asks the
 * web API. Step 2 is the web answer, which shows the update button when its version is newer. Step
 * 3 is each status answer of a running update, which sets the progress and restarts the
 * single-shot poll. Init must run before each showing, because it resets the state and installs
 * the shell callbacks that route answers here; the destructor removes them again.
 */
#include "firmware_form.h"

#include "firmware_answers.h"
#include "languages.h"
#include "quib.h"
#include "settings.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

namespace {
using kavro::translate;
} // namespace

TFirmwareUpdateForm::TFirmwareUpdateForm(TQuib &quib, QWidget *parent)
    : QDialog(parent), m_quib(quib)
{
    // WindowModal blocks input to the parent's window chain only, not to the whole application.
    setWindowModality(Qt::WindowModal);
    setFixedSize(kWidth, kHeight);
    auto *v = new QVBoxLayout(this);
    v->setContentsMargins(15, 10, 15, 10);
    v->setSpacing(4);
    m_label1 = new QLabel(this);
    QFont bold = m_label1->font();
    bold.setBold(true);
    m_label1->setFont(bold);
    m_label2 = new QLabel(this);
    m_label3 = new QLabel(this);
    m_label3->setWordWrap(true);
    for (QLabel *l : {m_label1, m_label2, m_label3})
        l->setTextFormat(Qt::PlainText);
    m_progress = new QProgressBar(this);
    m_progress->setRange(0, 100);
    m_progress->setTextVisible(true);
    m_update = new QPushButton(this);
    m_close = new QPushButton(this);
    m_close->setDefault(true);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(m_update);
    buttons->addWidget(m_close);
    v->addWidget(m_label1);
    v->addWidget(m_label2);
    v->addWidget(m_label3);
    v->addWidget(m_progress);
    v->addStretch();
    v->addLayout(buttons);
    connect(m_update, &QPushButton::clicked, this, [this] { UpdateClick(); });
    connect(m_close, &QPushButton::clicked, this, &QDialog::accept);

    // The progress is asked for again after a pause, while the window is
    // open; the chain ends when the device stops answering.
    m_poll.setSingleShot(true);
    // Each poll asks only while the window is visible, so closing it ends the chain even if the
    // device keeps answering.
    connect(&m_poll, &QTimer::timeout, this, [this] {
        if (isVisible())
            m_quib.getFirmwareUpdate(this, true);
    });
}

TFirmwareUpdateForm::~TFirmwareUpdateForm()
{
    // Sender registrations and shell callbacks are dropped so no answer reaches the dialog after
    // it is gone.
    m_quib.RemoveAllSenders(this);
    m_quib.shell.firmwareDialogOpen = nullptr;
    m_quib.shell.firmwareStep = nullptr;
}

void TFirmwareUpdateForm::Init()
{
    currentfw = availablefw = statusint = 0;
    m_poll.stop();
    m_update->hide();
    m_progress->hide();
    m_progress->setValue(0);
    setWindowTitle(translate(QStringLiteral("Update device firmware")));
    m_label1->setText(translate(QStringLiteral("Firmware update for your device")));
    m_update->setText(translate(QStringLiteral("Update firmware")));
    m_close->setText(translate(QStringLiteral("Close")));
    // The callbacks hold a guarded pointer; once the dialog is deleted they report closed and
    // ignore answers instead of touching it.
    const QPointer<TFirmwareUpdateForm> self(this);
    m_quib.shell.firmwareDialogOpen = [self] { return self && self->isVisible(); };
    m_quib.shell.firmwareStep = [self](int error, int status, const QString &text) {
        if (self)
            self->fwResult(error, status, text);
    };
    // With demo 0 and no connection, no request is sent at all.
    if (m_quib.demo == 0 && !m_quib.connected) {
        // Nothing would answer: the user hears so instead of waiting.
        setMessages(translate(QStringLiteral("Checking for updates failed")),
                    translate(QStringLiteral("Currently not possible to check for updates, "
                                             "please connect to your device first.")));
        return;
    }
    setMessages(translate(QStringLiteral("Checking for updates...")), QString());
    m_quib.getFirmwareInfo(this);
}

void TFirmwareUpdateForm::setMessages(const QString &headline, const QString &detail)
{
    m_label2->setText(headline);
    m_label3->setText(detail);
}

void TFirmwareUpdateForm::fwResult(int error, int status, const QString &text)
{
    using namespace kavro::firmware;
    switch (error) {
    case 1: {
        const DeviceInfo info = parseDeviceInfo(text);
        TkavroSettings *a = m_quib.activeAccount();
        if (!a)
            return;
        // Each serial number in the answer overwrites SN in turn, so the last one stays. Settings
        // are saved only when one differs case-insensitively: stored "ab12" and answer "AB12" sets
        // SN to "AB12" without saving.
        for (const QString &sn : info.serialNumbers) {
            const bool differs = sn.compare(a->SN, Qt::CaseInsensitive) != 0;
            a->SN = sn;
            if (differs)
                m_quib.saveSettings();
        }
        if (info.version)
            currentfw = *info.version;
        // A serial number shorter than two characters sends no web check, and "Checking for
        // updates..." stays shown.
        if (a->SN.size() >= 2)
            m_quib.getFirmwareUpdateAV(a->SN, a->Username, this);
        return;
    }
    case 2:
        if (status != 200) {
            setMessages(translate(QStringLiteral("Checking for updates failed")),
                        translate(QStringLiteral("Error during firmware update check...")));
            return;
        }
        availablefw = parseAvailableVersion(text);
        // A version below 1 on either side counts as unknown and reports no new firmware, as does
        // an available version not above the current one; current 0 with available 5 also says
        // nothing is new.
        if (availablefw < 1 || currentfw < 1 || currentfw >= availablefw) {
            setMessages(translate(QStringLiteral("Checking for updates success")),
                        translate(QStringLiteral("No new firmware available.")));
            return;
        }
        setMessages(translate(QStringLiteral("Current firmware version:")) + QLatin1Char(' ') +
                        versionText(currentfw),
                    translate(QStringLiteral("New firmware available:")) + QLatin1Char(' ') +
                        versionText(availablefw));
        m_update->show();
        return;
    case 3:
        if (status != 200) {
            failed();
            return;
        }
        // An unparsable status keeps the previous progress but still schedules the next poll.
        if (const std::optional<int> progress = parseUpdateStatus(text))
            statusint = *progress;
        // Restarted after every good answer; polling stops on a failed status answer, on
        // kStatusFailed, or when the window is hidden.
        m_poll.start(pollIntervalMs);
        showProgress();
        return;
    case kInfoFailed:
        setMessages(translate(QStringLiteral("Checking for updates failed")),
                    translate(QStringLiteral("Your device firmware is too old to support updates "
                                             "throught the app.")));
        return;
    case kStartFailed:
    case kStatusFailed:
        failed();
        return;
    default:
        return;
    }
}

void TFirmwareUpdateForm::showProgress()
{
    m_progress->show();
    // A progress of 0 or below changes neither the bar nor the text, so "Requesting update" stays.
    if (statusint >= 1 && statusint <= 99) {
        m_progress->setValue(statusint);
        setMessages(translate(QStringLiteral("Updating kavro")),
                    translate(QStringLiteral("One moment please...")));
    } else if (statusint >= 100) {
        m_progress->setValue(100);
        setMessages(translate(QStringLiteral("Updating firmware finished")),
                    translate(QStringLiteral("The device is rebooting, this might take a while.")));
    }
}

void TFirmwareUpdateForm::failed()
{
    m_poll.stop();
    // A failure before any progress is an error. Once progress reached 1 or more, the device no
    // longer answering is shown as the reboot, with a full bar.
    if (statusint < 1) {
        setMessages(translate(QStringLiteral("Updating kavro")),
                    translate(QStringLiteral("Error during firmware update.")));
        m_progress->hide();
        return;
    }
    setMessages(translate(QStringLiteral("Updating kavro")),
                translate(QStringLiteral("The device is rebooting, this might take a while.")));
    m_progress->setValue(100);
    m_progress->show();
}

void TFirmwareUpdateForm::UpdateClick()
{
    // Cleared before the request so showProgress and failed judge only this update's progress.
    statusint = 0;
    m_update->hide();
    setMessages(translate(QStringLiteral("Requesting update")),
                translate(QStringLiteral("One moment please...")));
    m_progress->setValue(0);
    m_progress->show();
    // Only this first call passes false; the timer's later calls pass true.
    m_quib.getFirmwareUpdate(this, false);
}
