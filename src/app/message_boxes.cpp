/*
 * Routes the shared helpers' message hooks and URL opener to one popup host. Each hook holds the
 * host through a QPointer, so once the host is deleted plain messages are dropped and every
 * question, PIN prompt or choice answers false.
 */
#include "message_boxes.h"

#include "kavro_base.h"
#include "languages.h"
#include "popups.h"

#include <QDesktopServices>
#include <QPointer>
#include <QUrl>

namespace kavro::app {

void installMessageHooks(TkavroPopupHost *popups)
{
    QPointer<TkavroPopupHost> host(popups);
    MessageHooks hooks;
    hooks.showMessage = [host](const QString &title, const QString &message) {
        if (host)
            host->popupOK(title, message);
    };
    // A question titled "Confirm" offers OK and Cancel, any other Yes and No.
    hooks.askQuestion = [host](const QString &title, const QString &message) {
        if (!host)
            return false;
        if (title == translate(QStringLiteral("Confirm")))
            return host->popupOC(title, message);
        return host->popupYN(title, message);
    };
    hooks.askPIN = [host](const QString &title, const std::function<bool(const QString &)> &check) {
        return host && host->popupPIN(title, check);
    };
    hooks.askChoice = [host](const QString &message, const QString &title, const QString &button1,
                             const QString &button2) {
        // The hook receives the message before the title, but popupOC2 takes the title first, so
        // the two are swapped here.
        return host && host->popupOC2(title, message, button1, button2);
    };
    setMessageHooks(std::move(hooks));
    setUrlOpener([](const QString &url) {
        // fromUserInput also accepts text without a scheme; a result that is still invalid is
        // refused before the desktop service is asked.
        const QUrl u = QUrl::fromUserInput(url);
        return u.isValid() && QDesktopServices::openUrl(u);
    });
}

} // namespace kavro::app
