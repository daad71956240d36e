#pragma once

#include <filesystem>

#include "tls_identity.h"

namespace folvanta::sample {

struct stored_identity {
  tls::identity server;
  bool newly_made = false;
};

// The server's certificate and key, kept in `state_dir` so that a client that trusts
// state_dir/ca.pem once goes on trusting later runs. When server.pem or server-key.pem is
// missing, makes a new authority and server identity for localhost and 127.0.0.1 and
// writes ca.pem, server-key.pem (mode 0600) and server.pem. Throws std::runtime_error
// (std::system_error for file errors) naming the file at fault.
stored_identity load_or_make_identity(const std::filesystem::path& state_dir);

}  // namespace folvanta::sample
