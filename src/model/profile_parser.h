#pragma once

#include "component_files.h"
#include "image_index.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include <memory>

class TkavroPageComponent;

// Account-level settings a profile carries. Field names follow the account
// record that takes them over once the profile is stored.
struct TkavroProfileFlags
{
    bool beta = false;
    bool deviceHasSEMSetup = false;
    bool mainConfigScenesEnabled = true;
    bool mainConfigSchedulerEnabled = true;
    bool mainConfigAlertsEnabled = true;
    bool mainConfigSimulationEnabled = true;
    bool mainConfigSEMEnabled = true;
    int returnToPage = 0;
    int returnToPageTime = 60; // seconds
    int startpage = 0;
    QString MD5;
    int preferedDesign = -1; // "design_pref"; -1 when the device names none
    int allowFullColorIcons = 0;
    int forceDesign = 0;

    bool operator==(const TkavroProfileFlags &) const = default;
};

// Everything one profile document yields. The caller swaps it in for the
// model it holds; nothing here refers to the account or the controller.
struct TkavroProfile
{
    // The base node: a "page" named "base" with value "-1", whose one
    // section holds the start page first and then every other page.
    std::unique_ptr<TkavroPageComponent> root;
    // The first frame of the document with its child frames; nullptr when
    // the profile has no frame.
    std::unique_ptr<TkavroFrameData> startFrame;
    TkavroAlerts alerts;
    QList<TImageInfo> images;
    TkavroProfileFlags flags;
    int pageCount = 0;
    bool hasStartPage = false;
    // One line per sub-page row, for the log.
    QStringList subpageLog;

    TkavroProfile();
    ~TkavroProfile();
    TkavroProfile(TkavroProfile &&) noexcept;
    TkavroProfile &operator=(TkavroProfile &&) noexcept;

    // The start page, or nullptr.
    TkavroPageComponent *startPage() const;
    // Only a profile with a frame and a start page is stored and laid out.
    bool storable() const { return startFrame != nullptr && hasStartPage; }
};

namespace kavro {

// Bounds that keep a hostile document from building more than the cache
// files can hold: pages beyond kMaxProfilePages and rows beyond the node
// limit of the component file are dropped, as are frames beyond the frame
// limits, alerts beyond kMaxAlerts and images beyond the image index limit.
inline constexpr int kMaxProfilePages = 10000;

// Reads a profile document. A document that is not well-formed XML gives
// nullptr and the reader's message; nothing is built in that case. An
// integer element holding no number reads as 0 ("design_pref" as -1).
// Initialising the new nodes writes their first value slots to the status
// cache of the active account, as every new node does.
std::unique_ptr<TkavroProfile> parseProfileXml(const QString &xml, QString *error = nullptr);
std::unique_ptr<TkavroProfile> parseProfileXml(const QByteArray &xml, QString *error = nullptr);

// Demo mode: appends the row that leaves the demo to the start page's first
// section. caption is the translated "Stop demo". False without a start page.
bool appendStopDemoRow(TkavroProfile &profile, const QString &caption);

// The design preference the account record takes from a stored profile:
// the profile's, unless the user picked a design by hand (-2) and the
// profile does not force its own.
int profileDesignPreference(int recordPreferedDesign, const TkavroProfileFlags &flags);

// URL bytes as the profile sends them: hexadecimal, two digits per UTF-8
// byte. Anything else gives the empty text.
QString decodeHexUrl(const QString &hex);

} // namespace kavro
