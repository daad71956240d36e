#pragma once

#include <cstddef>
#include <filesystem>
#include <istream>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace folvanta::sample {

struct book {
  std::string id;
  std::string title;
  // The title as the catalogue writes it: a part between "**" is bold on the home page.
  std::string marked_title;
  std::string author;
  std::string size;
  std::string updated;  // YYYY-MM-DD, so that text order is date order
  std::vector<std::string> description;
  std::size_t category = 0;  // index into catalogue::categories()
  // A serial still being written gains this many KB of chapters a day; 0 for a finished book.
  int serial_kb_per_day = 0;
  int cut_day = 0;  // from this day on (when not 0) the serial is cut to half its length
};

struct category {
  std::string slug;
  std::string name;
  // The home page's "更多" link before "{origin}" and "{slug}" are filled in.
  std::string more_link;
  std::vector<std::size_t> books;  // indexes into catalogue::books(), in catalogue order
};

// A catalogue file that cannot be read; what() names the file and line.
class catalogue_error : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The sample site's content, read once at start and never changed afterwards,
// so the server's threads share it without locking.
class catalogue {
 public:
  // The file format is described at the top of catalogue.txt. Throws catalogue_error.
  static catalogue load(const std::filesystem::path& file);
  static catalogue parse(std::istream& in, const std::string& source_name);

  // The site as it stands `day` days after the catalogue's newest date: each serial has grown by
  // its daily chapters (or been cut short) and is dated that day; finished books are unchanged.
  // Day 0 is the catalogue as written.
  catalogue on_day(int day) const;

  const std::vector<category>& categories() const { return categories_; }
  const std::vector<book>& books() const { return books_; }

  const category* find_category(std::string_view slug) const;
  const book* find_book(std::string_view id) const;
  const category& category_of(const book& item) const { return categories_.at(item.category); }

  std::vector<const book*> books_of(const category& group) const;
  // Newest first; books of the same date in catalogue order.
  std::vector<const book*> latest(std::size_t count) const;
  // Books whose title holds `keyword` as a substring (UTF-8 bytes), in catalogue order.
  // An empty keyword finds nothing, as an empty search box does on a real site.
  std::vector<const book*> search_titles(std::string_view keyword) const;

 private:
  catalogue(std::vector<category> categories, std::vector<book> books)
      : categories_(std::move(categories)), books_(std::move(books)) {}

  std::vector<category> categories_;
  std::vector<book> books_;
};

}  // namespace folvanta::sample
