/*
 * Pure helpers for alerts pushed by the device: the repeat limit of a code, whether an alert may
 * show given its last showing, placeholder filling and the banner's box size.
 */
#include "alert_rules.h"

#include "component_files.h"

#include <algorithm>
#include <cmath>

namespace kavro::alert {

int repeatLimitSeconds(int maxEvery)
{
    switch (maxEvery) {
    case 1:
        return 60;
    case 2:
        return 300;
    case 3:
        return 900;
    case 4:
        return 3600;
    case 5:
        return 10800;
    default:
        // Codes above 5 all mean a day; 0 and negative codes mean no limit.
        return maxEvery > 0 ? 86400 : 0;
    }
}

bool mayShow(const TkavroAlert &a, double now)
{
    const int limit = repeatLimitSeconds(a.maxEvery);
    // lastDone 0 means the alert never showed.
    if (limit == 0 || a.lastDone == 0)
        return true;
    // Day counts become seconds; the 1e-6 keeps a gap of exactly 300 s that comes out as
    // 299.9999999 from being floored to 299.
    const double seconds = std::floor((now - a.lastDone) * 86400.0 + 1e-6);
    return seconds >= limit;
}

QString fillPlaceholders(const QString &message, const QString &value, const QDateTime &now)
{
    QString out;
    out.reserve(std::min<qsizetype>(message.size(), kMaxAlertText));
    const QString x = value;
    const QString d = now.toString(QStringLiteral("dd-MM"));
    const QString D = now.toString(QStringLiteral("dd-MM-yyyy"));
    const QString t = now.toString(QStringLiteral("HH:mm"));
    const QString T = now.toString(QStringLiteral("HH:mm:ss"));
    // The loop stops once the limit is reached, but one filled placeholder can overshoot it, hence
    // the truncate below.
    for (qsizetype i = 0; i < message.size() && out.size() < kMaxAlertText;) {
        const QChar c = message.at(i);
        // An unknown letter such as "[q]" is no placeholder: its '[' is copied and reading goes on
        // with the letter.
        if (c == QLatin1Char('[') && i + 2 < message.size() &&
            message.at(i + 2) == QLatin1Char(']')) {
            const QString *with = nullptr;
            switch (message.at(i + 1).unicode()) {
            case 'x':
                with = &x;
                break;
            case 'd':
                with = &d;
                break;
            case 'D':
                with = &D;
                break;
            case 't':
                with = &t;
                break;
            case 'T':
                with = &T;
                break;
            default:
                break;
            }
            if (with) {
                out += *with;
                i += 3;
                continue;
            }
        }
        out += c;
        ++i;
    }
    if (out.size() > kMaxAlertText)
        out.truncate(kMaxAlertText);
    return out;
}

QSize boxSize(QSize banner, bool withPicture)
{
    const int maxW = withPicture ? 1000 : 400;
    const int maxH = withPicture ? 800 : 250;
    // The maximum first, then the minimum.
    const int w = std::max(150, std::min(maxW, int(banner.width() * 0.8)));
    const int h = std::max(100, std::min(maxH, int(banner.height() * 0.8)));
    return {w, h};
}

} // namespace kavro::alert
