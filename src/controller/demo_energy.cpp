#include "demo_energy.h"

#include <QJsonDocument>
#include <QJsonObject>

#include <algorithm>
#include <cmath>

namespace {
QString encode(const QJsonObject &o)
{
    return QString::fromLatin1(QJsonDocument(o).toJson(QJsonDocument::Compact).toBase64());
}

double round1(double v)
{
    return std::round(v * 10) / 10;
}
} // namespace

QString TDemoEnergy::flowValue(int secondsOfDay)
{
    const double hour = std::clamp(secondsOfDay, 0, 86399) / 3600.0;
    // The sun from 6 to 20 o'clock, 4.8 kW at its height.
    const double sun = hour > 6 && hour < 20 ? 4.8 * std::sin((hour - 6) / 14 * M_PI) : 0;
    // The home: a base load, more in the morning and in the evening.
    const double home = 0.45 + (hour >= 7 && hour < 9 ? 1.1 : 0) + (hour >= 17 && hour < 22 ? 1.6 : 0);
    const double surplus = sun - home;
    // The battery (10 kWh) takes up to 2.5 kW of the surplus and gives up to
    // 2 kW in the evening; its charge follows the hour.
    const double battery = surplus > 0 ? std::min(surplus, 2.5) : (hour >= 17 ? std::max(surplus, -2.0) : 0);
    const double stored = 10 * std::clamp(hour < 9 ? 0.25 : hour < 17 ? 0.25 + (hour - 9) * 0.09 : 0.97 - (hour - 17) * 0.1, 0.1, 0.97);
    const double grid = home + battery - sun;
    return encode(QJsonObject{{QStringLiteral("A"), round1(grid)},
                              {QStringLiteral("B"), round1(sun)},
                              {QStringLiteral("C"), round1(battery)},
                              {QStringLiteral("D"), round1(stored)},
                              {QStringLiteral("E"), 10},
                              {QStringLiteral("F"), round1(home)}});
}

QString TDemoEnergy::chargerValue(const QString &id) const
{
    if (id != QStringLiteral("cid") + QString::number(kChargerNumber * 100 + 99))
        return {};
    return encode(QJsonObject{{QStringLiteral("status"), status},
                              {QStringLiteral("error"), 0},
                              {QStringLiteral("currentCurrent"), status == 2 ? (fast ? 32 : 16) : 0},
                              {QStringLiteral("fast"), fast}});
}

QString TDemoEnergy::command(const QString &group)
{
    const QString head = QStringLiteral("ocpp-") + QString::number(kChargerNumber) + QLatin1Char('-');
    if (!group.startsWith(head))
        return {};
    const QString action = group.mid(head.size());
    if (action == QLatin1String("1"))
        status = 2;
    else if (action == QLatin1String("2"))
        status = 5; // stopped, still plugged in
    else if (action == QLatin1String("3"))
        fast = false;
    else if (action == QLatin1String("4"))
        fast = true;
    else if (action == QLatin1String("5"))
        status = 0;
    else
        return {};
    return QStringLiteral("cid") + QString::number(kChargerNumber * 100 + 99);
}
