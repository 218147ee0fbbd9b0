#pragma once

#include <QString>

#include <memory>
#include <vector>

class TkavroPageComponent;

// The three per-account cache files: the component tree ("components.N.xcf"),
// the frame tree ("layouts.N.xcf") and the alert definitions ("alerts.N.xcf").
// Each is a typed-value stream. Readers build new objects and hand them over
// only when the whole file was read, so a damaged file never replaces what
// the caller holds.
namespace kavro {

class TTypedReader;
class TTypedWriter;

} // namespace kavro

// One frame as the layout file keeps it; the on-screen frame is built from it.
struct TkavroFrameData
{
    QString frameType = QStringLiteral("p"); // "p" pages, "h" side by side, "v" stacked
    QString framePt = QStringLiteral("r");   // "x" fixed, "p" percent, "r" rest
    qint32 baseframeid = 0;
    qint32 framePv = 0;
    qint32 framePm = 0;
    qint32 frameId = -1;
    qint32 frameTarget = -1;
    qint32 framePage = -1;
    QString frameAlign = QStringLiteral("d");
    std::vector<TkavroFrameData> childeren;

    bool operator==(const TkavroFrameData &other) const = default;
};

// One alert definition of the profile.
struct TkavroAlert
{
    qint32 ServiceID = -1;
    QString Name;
    QString Message;
    qint32 gotoPage = -1;
    QString Action;
    QString Sound;
    qint32 maxEvery = -1;
    double lastDone = 0; // when last shown (day count); never stored

    bool operator==(const TkavroAlert &other) const = default;
};

// The alert definitions of one account.
struct TkavroAlerts
{
    qint32 opt1 = 0; // option word, written as 0
    std::vector<TkavroAlert> alerts;

    // The first alert with that service id, or nullptr.
    TkavroAlert *FindAlert(int aid);

    bool operator==(const TkavroAlerts &other) const = default;
};

namespace kavro {

inline constexpr const char *kComponentFileHeader = "kavroComponentFileVersion";
inline constexpr int kComponentFileVersion = 2;
inline constexpr const char *kFrameVersionMarker = "V002";
inline constexpr const char *kAlertVersionMarker = "v1";
inline constexpr const char *kLinkedPageType = "linkedpage";

// Limits of the readers. Real profiles have a few hundred nodes, a handful of
// frames and a few dozen alerts, nested a few levels deep. The node limit
// counts a shared node once for every place it appears, which bounds every
// walk over the tree.
inline constexpr int kMaxTreeDepth = 64;
inline constexpr qint64 kMaxTreeNodes = 200000;
inline constexpr int kMaxFrames = 10000;
inline constexpr int kMaxAlerts = 10000;

// Component file: the header string, then the root and its descendants. A
// node reached a second time is written as a link to its first place.
void writeComponentTree(TTypedWriter &w, const TkavroPageComponent &root);
// A new root (every node initialised) or nullptr and the reason.
std::unique_ptr<TkavroPageComponent> readComponentTree(TTypedReader &r, QString *error = nullptr);

// Layout file: the root frame, each frame with its version marker.
void writeFrameTree(TTypedWriter &w, const TkavroFrameData &root);
std::unique_ptr<TkavroFrameData> readFrameTree(TTypedReader &r, QString *error = nullptr);

// Alert file: the option word, then the list of alerts.
void writeAlerts(TTypedWriter &w, const TkavroAlerts &alerts);
std::unique_ptr<TkavroAlerts> readAlerts(TTypedReader &r, QString *error = nullptr);

// File names of an account and their paths in a folder (the data folder
// when folder is empty).
QString componentFileName(int account);
QString layoutFileName(int account);
QString alertFileName(int account);
QString accountFilePath(const QString &fileName, const QString &folder = QString());

// Writing replaces a file atomically; false and the reason on failure.
bool saveComponentFile(const QString &path, const TkavroPageComponent &root,
                       QString *error = nullptr);
bool saveLayoutFile(const QString &path, const TkavroFrameData &root, QString *error = nullptr);
bool saveAlertFile(const QString &path, const TkavroAlerts &alerts, QString *error = nullptr);

// A missing file gives an empty object (a node without fields, a default
// frame, no alerts); a damaged one gives nullptr and the reason.
std::unique_ptr<TkavroPageComponent> loadComponentFile(const QString &path,
                                                       QString *error = nullptr);
std::unique_ptr<TkavroFrameData> loadLayoutFile(const QString &path, QString *error = nullptr);
std::unique_ptr<TkavroAlerts> loadAlertFile(const QString &path, QString *error = nullptr);

// Exchanges the component, layout and alert files of two accounts (when
// accounts are reordered). A file one account lacks simply moves; a leftover
// temporary file of an interrupted exchange is removed first.
void switchAccountFiles(int ac1, int ac2, const QString &folder = QString());
// Deletes the three files of an account; missing files are no error.
void removeAccountFiles(int ac, const QString &folder = QString());

} // namespace kavro
