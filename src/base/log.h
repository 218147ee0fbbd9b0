#pragma once

#include <QString>

#include <functional>

// The program log "log.txt": lines of the time of day, " - " and the text,
// UTF-8, CR LF. Any thread may log; writes are serialised by a mutex, so a
// worker never waits for the main thread.
namespace kavro {

bool openLog(const QString &path);
void closeLog();
bool isLogOpen();
void Log(const QString &text);

// A debug view that also receives each text; it is called on the main thread.
void setLogViewer(std::function<void(const QString &)> viewer);

} // namespace kavro
