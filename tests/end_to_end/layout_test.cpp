// The layout files against the real sample site: its second skin (other class names, other
// nesting) read through layout/second-skin.toml gives what the first gives with the built-in
// layout, and `folvanta check` names what no longer fits.
#include <chrono>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <toml++/toml.h>

#include "model/live_site.h"
#include "settings/layout_file.h"
#include "site/site_client.h"
#include "support/child_process.h"
#include "support/fake_link_handler.h"
#include "support/fetch_outcome.h"
#include "support/sample_site.h"
#include "support/temporary_folder.h"

namespace folvanta::testing {
namespace {

const std::string state_dir = FOLVANTA_E2E_STATE_DIR;
const std::string origin = FOLVANTA_E2E_ORIGIN;
const sample_site_place site_place{FOLVANTA_E2E_SAMPLE_SITE, state_dir, FOLVANTA_E2E_PORT};
const std::string default_layout = FOLVANTA_SOURCE_DIR "/layout/default.toml";
const std::string second_layout = FOLVANTA_SOURCE_DIR "/layout/second-skin.toml";

const std::vector<std::string> first_skin = {"--skin", "1"};
const std::vector<std::string> second_skin = {"--skin", "2"};

std::string contents(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// What a run of the program gave.
struct run_result {
  int status = -1;
  std::string output;
  std::string errors;
};

// Runs the program with `arguments`, an empty home folder and `typed` on its standard input.
run_result run_folvanta(const std::vector<std::string>& arguments, const std::string& typed = "") {
  const temporary_folder home;
  const std::string errors = (home.path() / "errors.txt").string();
  std::vector<std::string> command = {FOLVANTA_E2E_PROGRAM};
  command.insert(command.end(), arguments.begin(), arguments.end());
  // Standard error to a file of its own, so that it stays apart from the screens.
  command = in_empty_home(home, command);
  command.insert(command.begin(), {"/bin/sh", "-c", "exec \"$@\" 2>\"$0\"", errors});
  child_process folvanta(command, true);
  folvanta.type(typed);
  run_result result;
  result.output = folvanta.read_all_output();
  result.status = folvanta.wait();
  result.errors = contents(errors);
  return result;
}

// Search and its second page; home, the first category's first book, its downloads and the first
// entry; the category's listing, its page 2 and a book there; the latest list and a book of it.
const std::string whole_road =
    "s\n之\np2\nb\nb\n"
    "0\n0\n0\nd\n0\n"
    "b\nm\np2\n0\nb\nb\nb\n"
    "3\nm\n0\nb\nb\nb\n"
    "q\n";

// What the whole road shows, what the site was asked and the address the browser got.
struct road {
  run_result run;
  std::vector<std::string> requests;
  std::vector<std::string> opened;
};

road whole_road_on(const std::vector<std::string>& skin,
                   const std::vector<std::string>& arguments) {
  const sample_site site(site_place, skin);
  const fake_link_handler browser;
  road seen;
  seen.run = run_folvanta(arguments, whole_road);
  seen.requests = site.requests();
  seen.opened = browser.arguments().value_or(std::vector<std::string>{});
  return seen;
}

std::size_t count(const std::string& text, const std::string& part) {
  std::size_t found = 0;
  for (std::size_t at = text.find(part); at != text.npos; at = text.find(part, at + 1)) ++found;
  return found;
}

TEST(Layouts, TheWholeRoadOnTheSecondSkinShowsTheSameScreensWithItsLayoutAlone) {
  const road first = whole_road_on(first_skin, {});
  const road second = whole_road_on(second_skin, {"--layout", second_layout});

  // The first run went the whole road, so the comparison means something.
  EXPECT_EQ(first.run.status, 0);
  EXPECT_EQ(count(first.run.output, "读取完成!"), 4u) << first.run.output;
  EXPECT_EQ(count(first.run.output, "[ 大小 ] "), 4u) << first.run.output;
  EXPECT_NE(first.run.output.find("[ 0 ] ['TXT下载（第一章）']\n"), std::string::npos);
  EXPECT_EQ(first.run.output.find("请求出错"), std::string::npos) << first.run.output;
  EXPECT_EQ(first.run.errors, "");
  ASSERT_EQ(first.opened.size(), 1u);

  EXPECT_EQ(second.run.status, 0);
  EXPECT_EQ(second.run.output, first.run.output);
  EXPECT_EQ(second.run.errors, "");  // no key found nothing
  EXPECT_EQ(second.requests, first.requests);
  EXPECT_EQ(second.opened, first.opened);
}

// ---- Every page, read by the model ----

std::string joined(const std::vector<std::string>& texts) {
  std::string line;
  for (const std::string& text : texts) line += "[" + text + "]";
  return line;
}

std::string shown(const std::vector<listed_book>& books) {
  std::string text;
  for (const listed_book& book : books) text += book.title + " -> " + book.link + "\n";
  return text;
}

// Every page the site's links lead to, from the home page down, read with `layout`: the address
// of each page and what the model read on it.
std::map<std::string, std::string> every_page_read(const site_layout& layout) {
  std::ifstream ca(state_dir + "/ca.pem", std::ios::binary);
  site_client client(
      {.origin = origin, .ca_certificates = std::string(std::istreambuf_iterator<char>(ca), {})});
  const site_addresses addresses(origin, layout);
  std::map<std::string, std::string> read;
  const auto text_at = [&](const std::string& address) {
    std::ostringstream failures;
    return text_of(client.fetch_page(address), failures).value_or("failed: " + failures.str());
  };
  std::set<std::string> book_links;
  const auto list = [&](const std::string& address, const std::vector<listed_book>& books) {
    read[address] = shown(books);
    for (const listed_book& book : books) book_links.insert(book.link);
  };

  for (const category& each : read_home_page(layout, text_at(addresses.home()))) {
    read[addresses.home()] +=
        each.title + ": " + joined(each.more_links) + "\n" + shown(each.books);
    for (const listed_book& book : each.books) book_links.insert(book.link);
    if (each.more_links.empty() || each.more_is_latest) continue;
    for (std::int64_t page = 1; page <= 3; ++page) {
      const std::string address = addresses.listing(each.more_links.front(), page);
      list(address, read_listing_page(layout, text_at(address), page == 1));
    }
  }
  list(addresses.latest(), read_latest_page(layout, text_at(addresses.latest())));
  for (const char* keyword : {"之", "剑", "不存在的书"}) {
    const std::string address = addresses.search(keyword, 1);
    list(address, read_listing_page(layout, text_at(address), false));
  }
  for (const std::string& link : book_links) {
    const std::string address = addresses.book(link);
    const book_detail book = read_book_page(layout, text_at(address));
    read[address] = book.title + "\n" + book.size + "\n" + joined(book.description) + "\n" +
                    joined(book.download_links) + "\n" + book.cover_link;
    if (book.download_links.empty()) continue;
    const std::string downloads = addresses.download_page(book.download_links.front());
    for (const download_entry& entry :
         read_download_page(layout, text_at(downloads), downloads).entries) {
      read[downloads] += joined(entry.label) + " -> " + entry.address + "\n";
    }
  }
  return read;
}

TEST(Layouts, EveryPageOfTheSecondSkinReadsAsTheFirstWithItsLayout) {
  std::map<std::string, std::string> first;
  {
    const sample_site site(site_place, first_skin);
    first = every_page_read(built_in_layout());
  }
  std::map<std::string, std::string> second;
  {
    const sample_site site(site_place, second_skin);
    second = every_page_read(read_layout(contents(second_layout), second_layout));
  }
  // Every book of the catalogue was reached, with its page and its download page.
  std::size_t download_pages = 0;
  for (const auto& [address, page] : first) {
    download_pages += address.find("/download/") != std::string::npos;
    EXPECT_EQ(page.find("failed: "), std::string::npos) << address << "\n" << page;
    // Each book page shows its own cover.
    if (address.find("/post/") != std::string::npos) {
      const std::string file = address.substr(address.rfind('/') + 1);  // "10482.html"
      EXPECT_TRUE(page.ends_with("\n/covers/" + file.substr(0, file.find('.')) + ".jpg")) << page;
    }
  }
  EXPECT_EQ(download_pages, 75u);
  ASSERT_EQ(second.size(), first.size());
  for (const auto& [address, page] : first) EXPECT_EQ(second[address], page) << address;
}

// ---- folvanta check ----

// One line of `check`'s output, split at its tabs.
std::vector<std::string> fields_of(const std::string& line) {
  std::vector<std::string> fields;
  std::size_t start = 0;
  for (std::size_t tab = line.find('\t'); tab != line.npos; tab = line.find('\t', start)) {
    fields.push_back(line.substr(start, tab - start));
    start = tab + 1;
  }
  fields.push_back(line.substr(start));
  return fields;
}

// `check`'s report: each page's status by kind, and each key's verdicts with the page they were
// given on.
struct check_report {
  std::vector<std::string> kinds;
  std::map<std::string, std::string> status;                               // by page kind
  std::vector<std::pair<std::string, std::vector<std::string>>> verdicts;  // page kind, fields
  std::string summary;
};

check_report report_of(const std::string& output) {
  check_report report;
  std::istringstream lines(output);
  std::string kind;
  for (std::string line; std::getline(lines, line);) {
    const std::vector<std::string> fields = fields_of(line);
    if (fields.front() == "page") {
      EXPECT_EQ(fields.size(), 4u) << line;
      kind = fields.at(1);
      report.kinds.push_back(kind);
      report.status[kind] = fields.back();
    } else if (fields.front() == "summary") {
      report.summary = line;
    } else {
      EXPECT_EQ(fields.size(), 3u) << line;
      report.verdicts.emplace_back(kind, fields);
    }
  }
  return report;
}

// A value as its file would write it.
std::string printed(const toml::node& value) {
  std::ostringstream text;
  value.visit([&text](const auto& node) { text << node; });
  return text.str();
}

// The dotted keys that `layout_file` gives another value than the built-in file; a key it leaves
// out keeps the built-in value.
std::set<std::string> keys_changed_by(const std::string& layout_file) {
  const toml::table built_in = toml::parse(contents(default_layout), default_layout);
  const toml::table changed = toml::parse(contents(layout_file), layout_file);
  std::set<std::string> keys;
  for (const auto& [section, entries] : changed) {
    for (const auto& [key, value] : *entries.as_table()) {
      const std::string dotted = std::string(section.str()) + "." + std::string(key.str());
      const toml::node* before = built_in.at_path(dotted).node();
      if (!before || printed(*before) != printed(value)) keys.insert(dotted);
    }
  }
  return keys;
}

struct check_case {
  const char* name;
  const std::vector<std::string>& skin;
  std::vector<std::string> arguments;
  int status;
};

TEST(Layouts, CheckPassesOnEachSkinWithItsOwnLayoutAndNamesEveryKeyThatNoLongerFits) {
  const std::set<std::string> changed = keys_changed_by(second_layout);
  ASSERT_GE(changed.size(), 19u);  // every expression of every page kind
  const check_case cases[] = {
      {"the first skin, the built-in layout", first_skin, {"check"}, 0},
      {"the second skin, its own layout", second_skin, {"check", "--layout", second_layout}, 0},
      {"the second skin, the built-in layout", second_skin, {"check"}, 4},
  };
  const std::vector<std::string> kinds = {"home",   "listing-1", "listing-2", "latest",
                                          "search", "book",      "downloads"};
  for (const check_case& c : cases) {
    const sample_site site(site_place, c.skin);
    const auto started = std::chrono::steady_clock::now();
    const run_result run = run_folvanta(c.arguments);
    const auto took = std::chrono::steady_clock::now() - started;
    std::cout << "[ figure   ] check, " << c.name << ": "
              << std::chrono::duration_cast<std::chrono::milliseconds>(took).count() << " ms\n";
    EXPECT_EQ(run.status, c.status) << c.name << "\n" << run.output << run.errors;
    const check_report report = report_of(run.output);
    EXPECT_TRUE(report.summary.starts_with("summary\t")) << c.name << "\n" << run.output;

    std::set<std::string> missing;
    std::set<std::string> found_nothing;  // on a page that loaded
    for (const auto& [kind, fields] : report.verdicts) {
      const std::string& verdict = fields.front();
      const bool loaded = report.status.at(kind) == "200";
      // Never "missing" on a page that did not load.
      EXPECT_TRUE(verdict != "missing" || loaded)
          << c.name << ": " << fields.at(1) << " on " << kind;
      if (verdict == "missing") missing.insert(fields.at(1));
      if (loaded && fields.back() == "0") found_nothing.insert(fields.at(1));
      if (c.status == 0) {
        EXPECT_EQ(verdict, "ok") << c.name << ": " << fields.at(1) << " on " << kind;
      }
    }
    if (c.status == 0) {
      EXPECT_EQ(report.kinds, kinds) << c.name;
      for (const std::string& kind : kinds) {
        EXPECT_EQ(report.status.count(kind) ? report.status.at(kind) : "", "200")
            << c.name << ": " << kind;
      }
      continue;
    }
    // Every key the second skin's layout changes found nothing with the built-in one, on a page
    // that loaded; each is named missing but the two that may find nothing on any page.
    const std::set<std::string> may_find_nothing = {"book.description", "book.cover",
                                                    "downloads.label"};
    for (const std::string& key : changed) {
      EXPECT_TRUE(found_nothing.count(key)) << c.name << ": " << key << "\n" << run.output;
      if (may_find_nothing.count(key)) continue;
      EXPECT_TRUE(missing.count(key)) << c.name << ": " << key << " not named missing\n"
                                      << run.output;
    }
  }
}

// ---- A layout file that cannot be used ----

struct bad_layout_case {
  const char* problem;
  std::string text;
  int line;
  std::string says;  // what the problem names, after "FILE:LINE: "
};

TEST(Layouts, ABadLayoutFileStopsTheStartWithItsFileAndLine) {
  const bad_layout_case cases[] = {
      {"an unknown key", "[home]\n\nbooks_list = 'a'\n", 3, "unknown key 'home.books_list'"},
      {"an unknown section", "[homepage]\nbooks = 'a'\n", 1, "unknown section 'homepage'"},
      {"an XPath that does not compile", "[book]\ntitle = './/h1[@'\n", 2, "book.title: "},
      {"an unknown function", "# mine\n[book]\nsize = 'no-such-function(.)'\n", 3, "book.size: "},
      {"an undeclared prefix", "[latest]\nbook_title = 'x:y'\n", 2, "latest.book_title: "},
      {"texts where elements are read", "[downloads]\nentries = 'string(.)'\n", 2,
       "downloads.entries: "},
      {"a number where texts are read", "[listing]\nbook_link = 'count(.//a)'\n", 2,
       "listing.book_link: "},
      {"an unknown placeholder", "[addresses]\nsearch = '/s?q={query}&p={page}'\n", 2,
       "addresses.search: unknown placeholder '{query}'"},
      {"an encoding not listed", "[site]\n\n\npage_encoding = 'big5'\n", 4, "site.page_encoding: "},
      {"a value of the wrong type", "[home]\nbooks = 3\n", 2, "home.books "},
  };
  const sample_site site(site_place);
  const temporary_folder folder;
  const std::string file = (folder.path() / "mine.toml").string();
  for (const bad_layout_case& c : cases) {
    std::ofstream(file, std::ios::trunc) << c.text;
    const std::string expected = "folvanta: " + file + ":" + std::to_string(c.line) + ": " + c.says;
    for (const std::vector<std::string>& arguments :
         {std::vector<std::string>{"--layout", file}, {"check", "--layout", file}}) {
      const std::size_t requests_before = site.requests_logged();
      const run_result run = run_folvanta(arguments, "0\nq\n");
      EXPECT_EQ(run.status, 2) << c.problem << " (" << arguments.front() << ")";
      EXPECT_EQ(run.output, "") << c.problem;
      EXPECT_TRUE(run.errors.starts_with(expected)) << c.problem << "\n" << run.errors;
      // One problem only: the start stops at the first.
      EXPECT_EQ(count("\n" + run.errors, "\nfolvanta: "), 1u) << c.problem << "\n" << run.errors;
      EXPECT_EQ(site.requests_logged(), requests_before) << c.problem;
    }
  }
}

}  // namespace
}  // namespace folvanta::testing
