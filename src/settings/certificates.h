#pragma once

#include <string_view>

namespace folvanta {

// Whether `text` holds at least one certificate in PEM form (RFC 7468): a "-----BEGIN
// CERTIFICATE-----" line, base64 text of a DER structure, and the matching END line. Other blocks
// and text around them are allowed, as in the CA bundles systems ship.
bool holds_pem_certificate(std::string_view text);

}  // namespace folvanta
