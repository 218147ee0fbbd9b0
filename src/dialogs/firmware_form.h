#pragma once

#include <QDialog>
#include <QTimer>

class QLabel;
class QProgressBar;
class QPushButton;
class TQuib;

// The device's firmware: the version it runs, whether the maker's web API
// knows a newer one, and the update with its progress until the device
// reboots. The answers of the device and the web API arrive in fwResult.
class TFirmwareUpdateForm : public QDialog
{
    Q_OBJECT
public:
    static constexpr int kWidth = 420;
    static constexpr int kHeight = 150;
    // Steps of fwResult besides the answers' own (1, 2, 3).
    static constexpr int kInfoFailed = -1;
    static constexpr int kStartFailed = -4;
    static constexpr int kStatusFailed = -5;

    explicit TFirmwareUpdateForm(TQuib &quib, QWidget *parent = nullptr);
    ~TFirmwareUpdateForm() override;

    // Resets the window, installs its answer entry and asks the device.
    void Init();
    void fwResult(int error, int status, const QString &text);
    void UpdateClick();

    // The pause between two questions for the update's progress.
    int pollIntervalMs = 1500;

    // ---- state, for tests
    int currentfw = 0;
    int availablefw = 0;
    int statusint = 0;
    QLabel *headline() const { return m_label2; }
    QLabel *detail() const { return m_label3; }
    QProgressBar *progress() const { return m_progress; }
    QPushButton *updateButton() const { return m_update; }
    QPushButton *closeButton() const { return m_close; }
    bool polling() const { return m_poll.isActive(); }

private:
    void setMessages(const QString &headline, const QString &detail);
    void showProgress();
    void failed();

    TQuib &m_quib;
    QLabel *m_label1 = nullptr;
    QLabel *m_label2 = nullptr;
    QLabel *m_label3 = nullptr;
    QProgressBar *m_progress = nullptr;
    QPushButton *m_update = nullptr;
    QPushButton *m_close = nullptr;
    QTimer m_poll;
};
