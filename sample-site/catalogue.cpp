/*
 * Reads a line-based catalogue into categories and books and answers lookups over them. One
 * builder takes the lines in order and throws at the first mistake; when the input ends it checks
 * that the whole is complete, and its lists are then moved into the catalogue. A category holds
 * positions in the shared book list, not books, so that list must keep its order. on_day returns a
 * changed copy, while the lookups return pointers into the catalogue they were asked of, which
 * must outlive them.
 */
#include "catalogue.h"

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <ctime>
#include <fstream>
#include <set>

#include "chapter.h"

namespace folvanta::sample {
namespace {

constexpr std::string_view ascii_blanks = " \t";

// The result is a view into the argument's characters, and text of blanks alone gives an empty
// one.
std::string_view trim(std::string_view text) {
  const auto first = text.find_first_not_of(ascii_blanks);
  if (first == std::string_view::npos) return {};
  const auto last = text.find_last_not_of(ascii_blanks);
  return text.substr(first, last - first + 1);
}

// n bars give n + 1 fields, empty ones included: "a | b |" gives "a", "b" and "". Empty text gives
// one empty field, never none.
std::vector<std::string> split_fields(std::string_view text) {
  std::vector<std::string> fields;
  for (;;) {
    const auto bar = text.find('|');
    fields.emplace_back(trim(text.substr(0, bar)));
    if (bar == std::string_view::npos) return fields;
    text.remove_prefix(bar + 1);
  }
}

bool is_digit(char c) {
  return c >= '0' && c <= '9';
}

bool is_slug(std::string_view text) {
  // all_of is true for an empty range, so emptiness has to be refused separately.
  return !text.empty() && std::ranges::all_of(text, [](char c) {
    return is_digit(c) || (c >= 'a' && c <= 'z') || c == '-';
  });
}

// Ids are compared as text, so "01" and "1" are two different books.
bool is_book_id(std::string_view text) {
  return !text.empty() && text.size() <= 9 && std::ranges::all_of(text, is_digit);
}

// Checks the shape alone, not whether the month or day exists. The fixed width and year-first
// order let dates be compared as plain strings, which latest and on_day rely on.
bool is_date(std::string_view text) {
  if (text.size() != 10) return false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const bool dash_expected = i == 4 || i == 7;
    if (dash_expected ? text[i] != '-' : !is_digit(text[i])) return false;
  }
  return true;
}

std::string without_marks(std::string_view marked) {
  std::string plain;
  for (std::size_t at = 0; at < marked.size();) {
    // Only a pair of asterisks is a mark; a single one stays, so "a**b*c" becomes "ab*c".
    if (marked.substr(at, 2) == "**") {
      at += 2;
    } else {
      plain += marked[at++];
    }
  }
  return plain;
}

std::size_t count_marks(std::string_view marked) {
  std::size_t count = 0;
  // Resumes after both asterisks, the same left-to-right pairing as in without_marks: "***" counts
  // as one mark.
  for (auto at = marked.find("**"); at != std::string_view::npos; at = marked.find("**", at + 2)) {
    ++count;
  }
  return count;
}

// Turns the file's lines into categories and books, checking each line as it comes
// so that a mistake is reported with its line number.
class catalogue_builder {
 public:
  explicit catalogue_builder(std::string source_name) : source_name_(std::move(source_name)) {}

  void read_line(std::string_view text) {
    // Counted before anything is skipped, so blank lines and comments keep the reported numbers in
    // step with the file.
    ++line_number_;
    // Editors on Windows may save with a byte order mark and CR LF line ends.
    if (line_number_ == 1 && text.starts_with("\xEF\xBB\xBF")) text.remove_prefix(3);
    // getline leaves the CR in place, and trim does not treat it as a blank, so it must go first
    // or blanks before it would survive.
    if (!text.empty() && text.back() == '\r') text.remove_suffix(1);
    text = trim(text);
    if (text.empty() || text.front() == '#') return;
    if (text.front() == '>') return add_description(trim(text.substr(1)));
    const auto blank = text.find_first_of(ascii_blanks);
    const auto kind = text.substr(0, blank);
    // substr would throw at npos, so a keyword alone gets an empty rest; it splits into one empty
    // field and is reported by the handler.
    const auto rest = blank == std::string_view::npos ? std::string_view{} : text.substr(blank);
    if (kind == "category") return add_category(split_fields(rest));
    if (kind == "book") return add_book(split_fields(rest));
    if (kind == "serial") return add_serial(split_fields(rest));
    fail("expected \"category\", \"book\", \"serial\" or \">\" at the start of the line");
  }

  // Moves the list out and leaves the builder without it, so check_complete has to run first.
  std::vector<category> take_categories() { return std::move(categories_); }
  std::vector<book> take_books() { return std::move(books_); }

  void check_complete() const {
    if (categories_.empty()) fail("the catalogue holds no category");
    check_last_book_described();
  }

 private:
  [[noreturn]] void fail(const std::string& message) const { fail_at(line_number_, message); }

  // Takes the line explicitly because a missing description is noticed only at the next book, the
  // next category or the end of the input, while the message should point at the book's own line.
  [[noreturn]] void fail_at(std::size_t line, const std::string& message) const {
    throw catalogue_error(source_name_ + ":" + std::to_string(line) + ": " + message);
  }

  void expect_fields(const std::vector<std::string>& fields, std::size_t count) const {
    if (fields.size() != count) {
      fail("expected " + std::to_string(count) + " fields separated by \"|\", found " +
           std::to_string(fields.size()));
    }
  }

  void check_last_book_described() const {
    if (!books_.empty() && books_.back().description.empty()) {
      fail_at(last_book_line_, "book " + books_.back().id + " has no description line (\"> ...\")");
    }
  }

  void add_category(const std::vector<std::string>& fields) {
    expect_fields(fields, 3);
    check_last_book_described();
    const auto& slug = fields[0];
    if (!is_slug(slug)) fail("a category slug holds only a-z, 0-9 and \"-\": \"" + slug + "\"");
    // insert reports false when the slug is already there, so one call both tests and records it.
    if (!slugs_.insert(slug).second) fail("category \"" + slug + "\" appears twice");
    if (fields[1].empty()) fail("the category has no name");
    if (fields[2].empty()) fail("the category has no more link");
    categories_.push_back(category{slug, fields[1], fields[2], {}});
  }

  // The book joins the category read last, and the description and serial lines that follow apply
  // to this book until the next one.
  void add_book(const std::vector<std::string>& fields) {
    expect_fields(fields, 5);
    if (categories_.empty()) fail("a book comes before the first category");
    check_last_book_described();
    const auto& id = fields[0];
    if (!is_book_id(id)) fail("a book id is 1 to 9 digits: \"" + id + "\"");
    if (!ids_.insert(id).second) fail("book " + id + " appears twice");
    // Marks open and close in pairs: "**A** b" has two and gives the title "A b", while the marked
    // text is stored beside it.
    if (count_marks(fields[1]) % 2 != 0) fail("the title has an unpaired \"**\"");
    book added{id, without_marks(fields[1]), fields[1], fields[2], fields[3], fields[4], {}, 0, 0,
               0};
    // Tested after the marks are removed, so a title of "****" counts as missing.
    if (added.title.empty()) fail("book " + id + " has no title");
    if (added.author.empty() || added.size.empty()) fail("book " + id + " lacks author or size");
    if (!is_date(added.updated)) fail("the date is written YYYY-MM-DD: \"" + added.updated + "\"");
    added.category = categories_.size() - 1;
    // The size before push_back is the position the new book is about to take, so this must come
    // before the next line.
    categories_.back().books.push_back(books_.size());
    books_.push_back(std::move(added));
    last_book_line_ = line_number_;
  }

  void add_serial(const std::vector<std::string>& fields) {
    if (books_.empty()) fail("a serial line comes before the first book");
    if (fields.size() != 1 && fields.size() != 2) fail("expected <KB a day> [| cut <day>]");
    // The whole text must be a number: "12kb" stops early and a value too large for int reports an
    // error. Zero is refused because on_day reads 0 as "not a serial" or "no cut".
    const auto number = [this](std::string_view text) {
      int value = 0;
      const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
      if (error != std::errc{} || end != text.data() + text.size() || value < 1) {
        fail("expected a number of at least 1: \"" + std::string(text) + "\"");
      }
      return value;
    };
    books_.back().serial_kb_per_day = number(fields[0]);
    if (fields.size() == 2) {
      // The fields are already trimmed, so "cut" with no day has lost its blank and fails here,
      // before the substr below.
      if (!fields[1].starts_with("cut ")) fail("expected \"cut <day>\": \"" + fields[1] + "\"");
      books_.back().cut_day = number(trim(std::string_view(fields[1]).substr(4)));
    }
  }

  void add_description(std::string_view line) {
    if (books_.empty()) fail("a description line comes before the first book");
    if (line.empty()) fail("the description line is empty");
    // Each ">" line adds an entry of its own; lines are not joined.
    books_.back().description.emplace_back(line);
  }

  std::string source_name_;
  std::size_t line_number_ = 0;
  // Set only once a book has been accepted, for the message about its missing description.
  std::size_t last_book_line_ = 0;
  std::vector<category> categories_;
  std::vector<book> books_;
  std::set<std::string, std::less<>> slugs_;
  // Kept for the whole file, so an id may not return under another category either.
  std::set<std::string, std::less<>> ids_;
};

}  // namespace

catalogue catalogue::load(const std::filesystem::path& file) {
  // Binary mode delivers the line ends unchanged, and read_line removes the CR itself.
  std::ifstream in(file, std::ios::binary);
  if (!in) throw catalogue_error("cannot open the catalogue " + file.string());
  return parse(in, file.string());
}

catalogue catalogue::parse(std::istream& in, const std::string& source_name) {
  catalogue_builder builder(source_name);
  for (std::string line; std::getline(in, line);) builder.read_line(line);
  // getline also stops on a read error, which must not pass for the end of a shorter catalogue.
  if (in.bad()) throw catalogue_error("cannot read the catalogue " + source_name);
  builder.check_complete();
  return catalogue(builder.take_categories(), builder.take_books());
}

namespace {

std::string days_after(const std::string& date, int days) {
  std::tm parts{};
  std::sscanf(date.c_str(), "%d-%d-%d", &parts.tm_year, &parts.tm_mon, &parts.tm_mday);
  parts.tm_year -= 1900;
  parts.tm_mon -= 1;
  // The day may run past the month's end; timegm carries it over, so 2024-01-30 plus 3 becomes
  // January 33 and then 2024-02-02. Working in UTC keeps daylight saving from shifting the date.
  parts.tm_mday += days;
  const std::time_t moment = timegm(&parts);
  gmtime_r(&moment, &parts);
  char text[16];
  return {text, std::strftime(text, sizeof text, "%Y-%m-%d", &parts)};
}

// A size as the catalogue writes it.
std::string size_text(std::size_t bytes) {
  char text[32];
  // 1,572,864 bytes give "1.50 MB". Below 1 MB the division drops the remainder, so 1,536 bytes
  // give "1 KB".
  if (bytes >= 1024 * 1024) {
    std::snprintf(text, sizeof text, "%.2f MB", static_cast<double>(bytes) / (1024.0 * 1024.0));
  } else {
    std::snprintf(text, sizeof text, "%zu KB", bytes / 1024);
  }
  return text;
}

}  // namespace

catalogue catalogue::on_day(int day) const {
  catalogue later = *this;
  // Day 0 is the catalogue as written, with no size or date put through reformatting.
  if (day == 0) return later;
  // Taken from the unchanged books, so every serial gets the same date: the newest in the
  // catalogue plus the number of days.
  const auto newest = std::ranges::max(books_, {}, &book::updated).updated;
  for (book& item : later.books_) {
    if (item.serial_kb_per_day == 0) continue;
    std::size_t bytes = size_in_bytes(item);
    const std::size_t per_day = static_cast<std::size_t>(item.serial_kb_per_day) * 1024;
    // From the cut day on, growth restarts from half the original size, not half the grown one.
    // With 600 KB, 100 KB a day and a cut on day 3, day 2 gives 800 KB, day 3 gives 300 KB and day
    // 5 gives 500 KB.
    if (item.cut_day != 0 && day >= item.cut_day) {
      bytes = bytes / 2 + static_cast<std::size_t>(day - item.cut_day) * per_day;
    } else {
      bytes += static_cast<std::size_t>(day) * per_day;
    }
    item.size = size_text(bytes);
    item.updated = days_after(newest, day);
  }
  return later;
}

// Needs an exact match and returns null when there is none.
const category* catalogue::find_category(std::string_view slug) const {
  const auto found = std::ranges::find(categories_, slug, &category::slug);
  return found == categories_.end() ? nullptr : &*found;
}

const book* catalogue::find_book(std::string_view id) const {
  const auto found = std::ranges::find(books_, id, &book::id);
  return found == books_.end() ? nullptr : &*found;
}

std::vector<const book*> catalogue::books_of(const category& group) const {
  std::vector<const book*> found;
  // at() throws on a position outside the book list instead of reading past it.
  for (const auto index : group.books) found.push_back(&books_.at(index));
  return found;
}

std::vector<const book*> catalogue::latest(std::size_t count) const {
  std::vector<const book*> found;
  for (const auto& item : books_) found.push_back(&item);
  // The stable sort keeps books with equal dates in catalogue order, so the selection is the same
  // on each call.
  std::ranges::stable_sort(found, std::ranges::greater{}, &book::updated);
  if (found.size() > count) found.resize(count);
  return found;
}

std::vector<const book*> catalogue::search_titles(std::string_view keyword) const {
  std::vector<const book*> found;
  // find locates an empty keyword in any title, so without this line a blank search would return
  // the whole catalogue.
  if (keyword.empty()) return found;
  for (const auto& item : books_) {
    // Compares bytes, so case matters, and looks in the title without its marks, so a match may
    // span a marked part.
    if (item.title.find(keyword) != std::string::npos) found.push_back(&item);
  }
  return found;
}

}  // namespace folvanta::sample
