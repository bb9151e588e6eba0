// The card's driver as a service of the Wine prefix: stop it under open handles, start it again.
#pragma once

namespace soak {

// Each waits until the service reports the state asked for; false when it does not get there.
bool stopDriver();
bool startDriver();

}  // namespace soak
