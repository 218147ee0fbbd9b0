// Writes a data folder with one account, for pictures of the settings: the
// account's name, user name and both hosts come from the command line, the
// password from the environment variable KAVRO_PASSWORD (never from the
// command line). Usage: kavro_make_home DATA_HOME NAME USER HOST:PORT REMOTE:PORT
#include "kavro_base.h"
#include "settings_file.h"

#include <QCoreApplication>

#include <cstdio>

namespace {

bool splitHost(const QString &text, QString &host, qint32 &port)
{
    const qsizetype colon = text.lastIndexOf(QLatin1Char(':'));
    bool ok = colon > 0;
    const int p = ok ? text.mid(colon + 1).toInt(&ok) : 0;
    if (!ok || p < 1 || p > 65535)
        return false;
    host = text.left(colon);
    port = p;
    return true;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList a = app.arguments();
    const QString password = qEnvironmentVariable("KAVRO_PASSWORD");
    if (a.size() != 6 || password.isEmpty()) {
        std::fputs("usage: KAVRO_PASSWORD=... kavro_make_home DATA_HOME NAME USER HOST:PORT "
                   "REMOTE:PORT\n",
                   stderr);
        return 2;
    }
    qputenv("XDG_DATA_HOME", a.at(1).toUtf8());
    auto account = std::make_unique<TkavroSettings>();
    account->Accountname = a.at(2);
    account->Username = a.at(3);
    account->Password = password;
    if (!splitHost(a.at(4), account->LocalHost, account->LocalPort) ||
        !splitHost(a.at(5), account->RemoteHost, account->RemotePort)) {
        std::fputs("kavro_make_home: hosts are HOST:PORT with a port from 1 to 65535\n", stderr);
        return 2;
    }
    TkavroSettingsData d;
    d.accounts.push_back(std::move(account));
    d.accountnr = 0;
    d.introdone = 1;
    QString error;
    if (!TkavroSettingsFile::save(kavro::dataFilePath(QStringLiteral("settings.xcf")), d,
                                  &error)) {
        std::fprintf(stderr, "kavro_make_home: %s\n", qPrintable(error));
        return 1;
    }
    return 0;
}
