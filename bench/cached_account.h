#pragma once

#include <QString>

class QProcess;

namespace kavro::bench {

// Writes, into the data folder of XDG data home `dataHome`, one account
// with the cached files of a profile whose start page holds `rows` rows:
// switches, and every third row a value. Dies when the files cannot be written.
void writeCachedAccount(const QString &dataHome, int rows);

// The data home for a benchmark: KAVRO_BENCH_HOME keeps it there (for a look
// with a profiler), otherwise a folder under `tempDir`.
QString benchDataHome(const QString &tempDir);

// Makes p start a program with that data home, offscreen unless the
// environment names a platform, its error output passed through.
void prepareProcess(QProcess &p, const QString &dataHome);

} // namespace kavro::bench
