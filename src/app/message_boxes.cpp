#include "message_boxes.h"

#include "kavro_base.h"
#include "languages.h"

#include <QDesktopServices>
#include <QInputDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QUrl>

namespace kavro::app {

bool askPinDialog(QWidget *window, const QString &title,
                  const std::function<bool(const QString &)> &check)
{
    bool ok = false;
    const QString pin = QInputDialog::getText(window, title, translate(QStringLiteral("PIN")),
                                              QLineEdit::Password, QString(), &ok);
    return ok && check && check(pin);
}

void installMessageHooks(QWidget *window)
{
    QPointer<QWidget> w(window);
    MessageHooks hooks;
    hooks.showMessage = [w](const QString &title, const QString &message) {
        auto *box = new QMessageBox(QMessageBox::Information, title, message, QMessageBox::Ok, w);
        box->setAttribute(Qt::WA_DeleteOnClose);
        box->open();
    };
    hooks.askQuestion = [w](const QString &title, const QString &message) {
        return QMessageBox::question(w, title, message) == QMessageBox::Yes;
    };
    hooks.askPIN = [w](const QString &title, const std::function<bool(const QString &)> &check) {
        return askPinDialog(w, title, check);
    };
    hooks.askChoice = [w](const QString &message, const QString &title, const QString &button1,
                          const QString &button2) {
        QMessageBox box(QMessageBox::Question, title, message, QMessageBox::NoButton, w);
        QPushButton *first = box.addButton(button1, QMessageBox::AcceptRole);
        box.addButton(button2, QMessageBox::RejectRole);
        box.exec();
        return box.clickedButton() == first;
    };
    setMessageHooks(std::move(hooks));
    setUrlOpener([](const QString &url) {
        const QUrl u = QUrl::fromUserInput(url);
        return u.isValid() && QDesktopServices::openUrl(u);
    });
}

} // namespace kavro::app
