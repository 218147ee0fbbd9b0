#pragma once

#include <QString>

// The energy of the demo homes: the flow between grid, solar roof, battery
// and home through the day, and a car charger that starts, stops and
// charges fast when told. Values in the device's own form (Base64 JSON).
class TDemoEnergy
{
public:
    // The flow overview's value at a local time of day (seconds since
    // midnight): solar production follows the sun, the battery takes the
    // surplus, the grid the rest.
    static QString flowValue(int secondsOfDay);

    // The charger's value ("cid" + number × 100 + 99) for number; empty for
    // other ids.
    QString chargerValue(const QString &id) const;
    // A charger command group ("ocpp-" + number + "-1" … "-5"): the id of the
    // value to push afterwards, empty when it is no command of the charger.
    QString command(const QString &group);

    static constexpr int kChargerNumber = 1;
    int status = 1; // connected, not charging
    bool fast = false;
};
