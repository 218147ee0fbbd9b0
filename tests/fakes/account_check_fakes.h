#pragma once

#include <QString>

class FakeDevice;
class FakeWebApi;

// A fake device and the fake web API made ready for account checks: the
// device's certificate authority named in the program settings, the web API
// started, trusted (an authority file written into folder) and set as the
// web API address, answering the relay information (relay not in use); the
// device started, answering the serial number (the check) and the profile
// list with profiles ("id name" lines). False when a fake did not start.
bool prepareAccountCheckFakes(FakeDevice &device, FakeWebApi &web, const QString &folder,
                              const QString &profiles);
