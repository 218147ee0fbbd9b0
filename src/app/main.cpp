// kavro desktop client: start-up. The main window, its page stack and the
// controller arrive with the shell; until then a plain window shows the
// account that would be connected.
#include "kavro_base.h"
#include "languages.h"
#include "log.h"
#include "settings_file.h"

#include <QApplication>
#include <QLabel>
#include <QMainWindow>

int main(int argc, char **argv)
{
    QApplication::setApplicationName(QStringLiteral("kavro"));
    QApplication app(argc, argv);

    kavro::initBase();
    kavro::openLog(kavro::dataFilePath(QStringLiteral("log.txt")));
    kavro::initDefaultLanguage();

    TkavroSettingsData settings;
    TkavroSettingsFile::load(kavro::dataFilePath(QLatin1String(TkavroSettingsFile::kFileName)),
                             settings);
    if (!settings.language.isEmpty() && kavro::loadLanguage(settings.language))
        kavro::setCurrentLanguage(settings.language);
    else
        kavro::loadLanguage(kavro::currentLanguage());

    QMainWindow window;
    window.setWindowTitle(QStringLiteral("kavro"));
    const auto &account = settings.accounts.at(size_t(settings.accountnr));
    auto *label = new QLabel(kavro::translate(QStringLiteral("Account")) + QStringLiteral(": ") +
                                 account->Accountname,
                             &window);
    label->setAlignment(Qt::AlignCenter);
    window.setCentralWidget(label);
    window.resize(settings.WinWidth, settings.WinHeight);
    window.show();

    const int rc = app.exec();
    kavro::finalizeBase();
    kavro::closeLog();
    return rc;
}
