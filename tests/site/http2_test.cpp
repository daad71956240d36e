// Behind an HTTP/2 front, as a site behind a CDN is: a page fetched ahead and a page wanted share
// one connection as two streams, and neither waits for the other.
#include <algorithm>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "site/site_client.h"
#include "support/fetch_outcome.h"
#include "support/http2_front.h"
#include "support/https_fixture.h"
#include "tls_identity.h"

namespace folvanta {
namespace {

using namespace std::chrono_literals;
using testing::http2_front;
using testing::https_fixture;
using testing::text_of;

testing::front_identity identity_of(const https_fixture& backend) {
  const tls::authority& authority = backend.authority();
  return {tls::certificate_pem(*authority.server.certificate), tls::key_pem(*authority.server.key),
          backend.ca_certificates()};
}

// "PORT PROTOCOL PATH STATUS" → "PROTOCOL PATH STATUS", and the client ports seen.
std::vector<std::string> without_ports(const std::vector<http2_front::answer>& answers,
                                       std::set<std::string>& ports) {
  std::vector<std::string> rest;
  for (const http2_front::answer& answer : answers) {
    ports.insert(answer.client_port);
    rest.push_back(answer.protocol + " " + answer.path + " " + answer.status);
  }
  return rest;
}

TEST(Http2Front, AWantedPageGoesOutWhileAStalledPageAheadStaysOpenOnTheSameConnection) {
  https_fixture backend;
  backend.serve_page("/a", "page a");
  backend.serve("/slow", {.body = "slow page", .delay = 3s});
  http2_front front(backend.port(), identity_of(backend));
  std::ostringstream out;
  {
    site_client site({.origin = front.origin(), .ca_certificates = backend.ca_certificates()});
    site.fetch_ahead(front.origin() + "/slow");
    // No byte moves on /slow for 3 s, past the 1 s after which HTTP/1.1 would drop it for /a.
    EXPECT_EQ(text_of(site.fetch_page(front.origin() + "/a"), out), "page a");
    EXPECT_EQ(text_of(site.fetch_page(front.origin() + "/slow"), out), "slow page");
  }
  std::set<std::string> ports;
  // Answered in this order: /a while /slow was still open, and /slow whole, never dropped.
  EXPECT_EQ(without_ports(front.answered(), ports),
            (std::vector<std::string>{"h2 /a 200", "h2 /slow 200"}));
  EXPECT_EQ(ports.size(), 1u);                           // one connection
  std::vector<std::string> reached = backend.targets();  // in either order: two backend links
  std::sort(reached.begin(), reached.end());
  EXPECT_EQ(reached, (std::vector<std::string>{"/a", "/slow"}));
  EXPECT_EQ(out.str(), "");
}

}  // namespace
}  // namespace folvanta
