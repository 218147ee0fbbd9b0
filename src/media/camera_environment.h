#pragma once

#include "con_thread.h"

#include <functional>

// What a camera view needs to know about the connection to the device: the
// shell installs where it comes from (the controller); without it cameras
// are reached directly, as from the local network.
namespace kavro::camera {

struct TCameraEnvironment
{
    bool local = true;          // the device is reached on the local network
    bool accountUsesRLX = false; // the account may use the relay
    bool demo = false;          // a demo home: cameras send nothing over the network
    TRelayTicketProvider relayTicket; // where a relayed camera gets its ticket
};

void setEnvironmentSource(std::function<TCameraEnvironment()> source);
TCameraEnvironment environment();

} // namespace kavro::camera
