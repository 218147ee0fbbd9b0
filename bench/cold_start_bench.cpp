// Cold start: from starting the client process to the first painted page of
// a cached 300-row account, against the floor of a bare Qt window with one
// label started and painted the same way.
#include "kavro_base.h"
#include "profile_parser.h"
#include "profile_store.h"
#include "settings_file.h"

#include <benchmark/benchmark.h>

#include <QDir>
#include <QElapsedTimer>
#include <QProcess>
#include <QTemporaryDir>

namespace {

// A private data folder with one account and the cached files of a profile
// whose start page holds 300 switches.
const QString &preparedDataHome()
{
    static QTemporaryDir dir;
    static const QString home = [] {
        // KAVRO_BENCH_HOME keeps the prepared folder there, for a look with a profiler.
        const QString kept = qEnvironmentVariable("KAVRO_BENCH_HOME");
        const QString data = (kept.isEmpty() ? dir.path() : kept) + QStringLiteral("/data");
        const QByteArray saved = qgetenv("XDG_DATA_HOME");
        qputenv("XDG_DATA_HOME", data.toUtf8());
        TkavroSettingsData d;
        auto a = std::make_unique<TkavroSettings>();
        a->Accountname = QStringLiteral("Home");
        d.accounts.push_back(std::move(a));
        d.accountnr = 0;
        d.introdone = 1;
        TkavroSettingsFile::save(kavro::dataFilePath(QStringLiteral("settings.xcf")), d);
        QString xml = QStringLiteral(
            "<components><layout><frame><type>p</type><pt>r</pt><id>1</id><page>1</page>"
            "</frame></layout><startpage>1</startpage>"
            "<component><page>1</page><order>1</order><type>page</type><desc>Home</desc>"
            "</component>");
        for (int i = 0; i < 300; ++i)
            xml += QStringLiteral("<component><page>1</page><order>%1</order><type>switch</type>"
                                  "<desc>Light %1</desc><statusgroup>%1</statusgroup>"
                                  "<sendgroup>1/1/%1</sendgroup></component>")
                       .arg(i + 2);
        xml += QStringLiteral("</components>");
        QString error;
        std::unique_ptr<TkavroProfile> profile = kavro::parseProfileXml(xml, &error);
        if (!profile || !kavro::saveProfileFiles(*profile, 0, QString(), &error))
            qFatal("cold start: profile not prepared: %s", qPrintable(error));
        qputenv("XDG_DATA_HOME", saved);
        return data;
    }();
    return home;
}

void runUntilExit(benchmark::State &state, const QString &program, const QStringList &args,
                  const QString &dataHome)
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("XDG_DATA_HOME"), dataHome);
    if (!env.contains(QStringLiteral("QT_QPA_PLATFORM")))
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    for (auto _ : state) {
        QProcess p;
        p.setProcessEnvironment(env);
        p.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        QElapsedTimer t;
        t.start();
        p.start(program, args);
        if (!p.waitForFinished(60000) || p.exitCode() != 0) {
            state.SkipWithError("the program did not end normally");
            return;
        }
        state.SetIterationTime(double(t.nsecsElapsed()) / 1e9);
    }
}

void BM_ColdStart(benchmark::State &state)
{
    runUntilExit(state, QStringLiteral(KAVRO_CLIENT_BINARY),
                 {QStringLiteral("--size=800x700"), QStringLiteral("--quit-when-shown")},
                 preparedDataHome());
}
BENCHMARK(BM_ColdStart)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);

// The floor: a bare window with one label, shown, painted once, closed.
void BM_ColdStartBareWindow(benchmark::State &state)
{
    runUntilExit(state, QStringLiteral(KAVRO_BARE_WINDOW_BINARY), {}, preparedDataHome());
}
BENCHMARK(BM_ColdStartBareWindow)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);

} // namespace
