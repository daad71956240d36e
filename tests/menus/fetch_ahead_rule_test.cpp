// Pages are fetched ahead only while the reader reads: never when the next line is already typed.
#include <sstream>
#include <streambuf>

#include <gtest/gtest.h>

#include "menus/screens.h"
#include "support/memory_site.h"

namespace folvanta::testing {
namespace {

// Input typed at a reader's pace: each character arrives only when it is read, so nothing is ever
// waiting before the program asks for the next line.
class paced_input : public std::streambuf {
 public:
  explicit paced_input(std::string typed) : typed_(std::move(typed)) {}

 protected:
  int_type underflow() override {
    if (next_ >= typed_.size()) return traits_type::eof();
    char* at = typed_.data() + next_++;
    setg(at, at, at + 1);
    return traits_type::to_int_type(*at);
  }
  std::streamsize showmanyc() override { return 0; }

 private:
  std::string typed_;
  std::size_t next_ = 0;
};

enum class typing { paced, ahead };

// The calls the screen made of the site, with `typed` as the input.
std::vector<std::string> calls_of(const std::function<void(session&)>& screen,
                                  const std::string& typed, typing how) {
  memory_site site = small_site();
  paced_input paced(typed);
  std::istream paced_stream(&paced);
  std::istringstream ahead(typed);
  std::ostringstream out;
  console io(how == typing::paced ? paced_stream : static_cast<std::istream&>(ahead), out, false);
  const site_settings reach;
  session s{io, site, reach};
  s.categories = *site.home;
  try {
    screen(s);
  } catch (const end_of_input&) {
  }
  return site.calls;
}

TEST(FetchAheadRule, OnlyWhileNoLineIsWaiting) {
  const auto book = [](session& s) { detail_menu(s, "/post/1.html"); };
  EXPECT_EQ(calls_of(book, "b\n", typing::paced),
            (std::vector<std::string>{"book /post/1.html", "ahead downloads /download/1.html"}));
  EXPECT_EQ(calls_of(book, "b\n", typing::ahead), std::vector<std::string>{"book /post/1.html"});
}

TEST(FetchAheadRule, TheNextListingPageWhenThePageShownHasBooks) {
  const std::string more = "https://example.org/sort/a";
  const auto listing = [&](session& s) { more_menu(s, more); };
  // Page 2 has no book: nothing is fetched ahead after it.
  EXPECT_EQ(calls_of(listing, "p2\nb\n", typing::paced),
            (std::vector<std::string>{"listing " + more + " 1", "ahead listing " + more + " 2",
                                      "listing " + more + " 2"}));
  EXPECT_EQ(calls_of(listing, "p2\nb\n", typing::ahead),
            (std::vector<std::string>{"listing " + more + " 1", "listing " + more + " 2"}));
  const auto search = [](session& s) { search_menu(s, "书"); };
  EXPECT_EQ(calls_of(search, "b\n", typing::paced),
            (std::vector<std::string>{"search 书 1", "ahead search 书 2"}));
}

TEST(FetchAheadRule, TheHomePageUnlessTheFirstLineTypedIsAnotherCommand) {
  const auto start = [](session& s) {
    fetch_home_ahead(s);
    run_program(s);
  };
  EXPECT_EQ(calls_of(start, "0\nq\n", typing::paced),
            (std::vector<std::string>{"ahead home", "categories"}));
  EXPECT_EQ(calls_of(start, "0\nq\n", typing::ahead),
            (std::vector<std::string>{"ahead home", "categories"}));
  EXPECT_EQ(calls_of(start, "s\nb\nq\n", typing::ahead), std::vector<std::string>{});
}

}  // namespace
}  // namespace folvanta::testing
