/*
 * Prepares data for the benchmarks that start the client as a separate process. writeCachedAccount
 * points XDG_DATA_HOME at the given folder only while it saves one account and a generated
 * profile, then puts the caller's value back. benchDataHome chooses where that folder lives.
 * prepareProcess hands the same folder to a QProcess. The files must be written before the process
 * starts, and both calls must use the same dataHome so the program finds them.
 */
#include "cached_account.h"

#include "kavro_base.h"
#include "profile_parser.h"
#include "profile_store.h"
#include "settings_file.h"

#include <QProcess>

namespace kavro::bench {

void writeCachedAccount(const QString &dataHome, int rows)
{
    // The caller's value is kept so that it can be restored once the files are written.
    const QByteArray saved = qgetenv("XDG_DATA_HOME");
    qputenv("XDG_DATA_HOME", dataHome.toUtf8());
    TkavroSettingsData d;
    auto a = std::make_unique<TkavroSettings>();
    a->Accountname = QStringLiteral("Home");
    d.accounts.push_back(std::move(a));
    d.accountnr = 0;
    d.introdone = 1;
    TkavroSettingsFile::save(kavro::dataFilePath(QStringLiteral("settings.xcf")), d);
    QString xml =
        QStringLiteral("<components><layout><frame><type>p</type><pt>r</pt><id>1</id><page>1</page>"
                       "</frame></layout><startpage>1</startpage>"
                       "<component><page>1</page><order>1</order><type>page</type><desc>Home</desc>"
                       "</component>");
    // Rows begin at order 2, after the page component at order 1. Every third row (i = 2, 5, 8,
    // ...) is a tempc value and the rest are switches, so rows = 4 gives switch, switch, tempc,
    // switch.
    for (int i = 0; i < rows; ++i) {
        const bool value = i % 3 == 2;
        xml += QStringLiteral("<component><page>1</page><order>%1</order><type>%2</type>"
                              "<desc>%3 %1</desc><statusgroup>%1</statusgroup>"
                              "<sendgroup>1/1/%1</sendgroup></component>")
                   .arg(i + 2)
                   .arg(value ? QStringLiteral("tempc") : QStringLiteral("switch"),
                        value ? QStringLiteral("Temperature") : QStringLiteral("Light"));
    }
    xml += QStringLiteral("</components>");
    QString error;
    std::unique_ptr<TkavroProfile> profile = kavro::parseProfileXml(xml, &error);
    // A failure to parse or to store ends the whole run through qFatal, with the parser's or
    // saver's message.
    if (!profile || !kavro::saveProfileFiles(*profile, 0, QString(), &error))
        qFatal("benchmark account not prepared: %s", qPrintable(error));
    qputenv("XDG_DATA_HOME", saved);
}

void prepareProcess(QProcess &p, const QString &dataHome)
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("XDG_DATA_HOME"), dataHome);
    // An existing QT_QPA_PLATFORM is kept, and only a missing one becomes offscreen.
    if (!env.contains(QStringLiteral("QT_QPA_PLATFORM")))
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    p.setProcessEnvironment(env);
    p.setProcessChannelMode(QProcess::ForwardedErrorChannel);
}

QString benchDataHome(const QString &tempDir)
{
    const QString kept = qEnvironmentVariable("KAVRO_BENCH_HOME");
    // For tempDir /tmp/x with KAVRO_BENCH_HOME unset or empty, this gives /tmp/x/data.
    return (kept.isEmpty() ? tempDir : kept) + QStringLiteral("/data");
}

} // namespace kavro::bench
