#pragma once

namespace folvanta::testing {

// A port on 127.0.0.1 that nothing listens on now, as the system hands out.
int free_loopback_port();

// A socket connected to 127.0.0.1:`port`, or -1.
int connect_locally(int port);

}  // namespace folvanta::testing
