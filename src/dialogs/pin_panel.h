#pragma once

#include "pin_gate.h"
#include "popup_veil.h"

#include <array>

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;
class TQuib;

// The "PIN setup" panel of the settings: the setup PIN and the windows it
// guards. A new PIN is typed twice; it is stored as its salted hash. While a
// PIN exists the edit holds a placeholder: leaving it asks to repeat the
// current PIN, typing over it sets a new one, emptying it removes the PIN.
class TkavroPinPanel : public TkavroPopupVeil
{
    Q_OBJECT
public:
    TkavroPinPanel(TQuib &quib, QWidget *parent);

    // "PIN setup": fill from the controller and show.
    void open();
    // OK and Cancel of the panel.
    void confirm();
    void cancel();
    // Apply of the settings while the panel is open: confirms after Enter
    // was the last key in the PIN edit, else cancels.
    void applyFromDialog();
    void initLanguage();

    QLineEdit *pinEdit() const { return m_edit; }
    QCheckBox *checkBox(TkavroFeature f) const;
    QPushButton *okButton() const { return m_ok; }
    QPushButton *cancelButton() const { return m_cancel; }
    // The repeat prompt is showing (the panel's own controls are hidden).
    bool repeating() const { return m_repeating; }

    static constexpr int kMaxPinLength = 12;

signals:
    // The panel closed; stored is true when the PIN or its flags were stored.
    void closed(bool stored);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void onTextEdited(const QString &text);
    void onTextChanged(const QString &text);
    void store(const QString &hashedPin);
    void close(bool stored);

    TQuib &m_quib;
    QLabel *m_title = nullptr;
    QLabel *m_pinLabel = nullptr;
    QLineEdit *m_edit = nullptr;
    // Scenes, scheduler, alerts, simulation, style, firmware, energy management.
    std::array<QCheckBox *, 7> m_boxes{};
    QPushButton *m_ok = nullptr;
    QPushButton *m_cancel = nullptr;
    bool m_keepStored = false; // the edit still holds the placeholder of the stored PIN
    bool m_lastKeyEnter = false;
    bool m_repeating = false;
};
