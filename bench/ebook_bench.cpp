// The TXT-to-EPUB converter on a 10 MB novel, in UTF-8 and in GBK: the conversion's time and its
// peak memory above the process's baseline, each run in a process of its own.
// Usage: folvanta-ebook-bench [runs]      (default 5)
//        folvanta-ebook-bench --convert TXT EPUB    (one run; prints its figures)
//        folvanta-ebook-bench --books FOLDER    (writes UTF-8.txt and GBK.txt, to profile)
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include <unicode/ucnv.h>

#include "ebook/ebook.h"

namespace {

// Generates a random Chinese novel, cuts a UTF-8 and a GBK copy of it to about the same size, and
// times the conversion of each. The program starts itself again through a shell for each timed
// run: the child takes the --convert branch of main and prints one line of four fields, which
// run_child reads back in the same order. The two ends of that line must therefore change
// together. The parent sorts the runs by time and prints one table row per book.
constexpr std::size_t book_size = 10 * 1000 * 1000;

// A kibibyte figure of this process from /proc/self/status ("VmRSS", "VmHWM").
long status_kib(std::string_view field) {
  // The kernel writes lines such as "VmRSS:", blanks, "1234 kB". Cutting the field name and one
  // more character drops the colon, and stol skips the blanks and stops before the unit, giving
  // 1234.
  std::ifstream status("/proc/self/status");
  for (std::string line; std::getline(status, line);) {
    if (line.starts_with(field)) return std::stol(line.substr(field.size() + 1));
  }
  // No such line, or no /proc at all, gives -1 rather than an exception.
  return -1;
}

int convert_once(const char* text_file, const char* epub_file) {
  // Read before any conversion work, so that the difference printed below leaves out what the
  // process already held at its start.
  const long baseline = status_kib("VmRSS");
  const auto start = std::chrono::steady_clock::now();
  folvanta::ebook::conversion_options options;
  options.replace_existing = true;  // each run writes the same book again
  const folvanta::ebook::epub_book book =
      folvanta::ebook::convert_file_to_epub(text_file, {"基准", "", "", 0}, epub_file, options);
  const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
  // The high-water mark covers the whole life of a process and does not fall again, so a second
  // conversion in the same process would inherit the peak of the first.
  std::cout << took.count() << ' ' << status_kib("VmHWM") - baseline << ' ' << book.chapter_count
            << ' ' << book.encoding << '\n';
  return 0;
}

// Common characters, drawn at random into sentences: text that compresses about as a novel does.
std::string novel_text(std::size_t size) {
  const std::u8string_view characters =
      u8"的一是了我不人在他有这个上们来到时大地为子中你说生国年着就那和要她出也得里后自以会家可下"
      u8"而过天去能对小多然于心学么之都好看起发当没成只如事把还用第样道想作种开美总从无情己面最女但"
      u8"现前些所同日手又行意动方期它头经长儿回位分爱老因很给名法间斯知世什两次使身者被高已亲其进此"
      u8"话常与活正感见明问力理尔点文几定本公特做外孩相西果走将月十实向声车全信重三机工物气每并别真"
      u8"打太新比才便夫再书部水像眼等体却加电主界门利海受听表德少克代员许稜先口由死安写性马光白或"
      u8"住";
  std::vector<std::string> pool;
  // Steps by three bytes, the UTF-8 length of each character in the list; a character of another
  // length would put all later cuts inside characters.
  for (std::size_t at = 0; at < characters.size(); at += 3) {
    pool.emplace_back(reinterpret_cast<const char*>(characters.data() + at), 3);
  }
  // The fixed seed gives the same sequence of numbers in each run of the bench, so that figures
  // can be compared.
  std::uint32_t state = 12345;
  const auto next = [&state](std::uint32_t bound) {
    state = state * 1664525u + 1013904223u;
    // The low bits of such a generator repeat after short periods, so they are shifted out before
    // the remainder. The result lies in 0 to bound - 1, and bound must not be 0.
    return (state >> 8) % bound;
  };
  std::string text = "书名：基准\n作者：无名\n\n";
  // The size is tested only between chapters, so the text ends with a whole chapter and runs
  // somewhat past the size asked for.
  for (int chapter = 1; text.size() < size; ++chapter) {
    text += "第" + std::to_string(chapter) + "章 " + pool[next(pool.size())] +
            pool[next(pool.size())] + "\n\n";
    // 20 to 59 paragraphs, each of 1 to 4 sentences of 8 to 27 characters.
    const std::uint32_t paragraphs = 20 + next(40);
    for (std::uint32_t p = 0; p < paragraphs; ++p) {
      text += "\u3000\u3000";
      for (std::uint32_t sentence = 1 + next(4); sentence > 0; --sentence) {
        for (std::uint32_t c = 8 + next(20); c > 0; --c) text += pool[next(pool.size())];
        text += next(3) == 0 ? "，" : "。";
      }
      text += "\n";
    }
  }
  return text;
}

std::string to_gbk(const std::string& utf8) {
  // UTF-8 length is room enough: the Chinese characters shrink from three bytes to two, and ASCII
  // stays at one.
  std::string out(utf8.size(), '\0');
  // ICU functions return at once when handed a status that already holds an error, so it must
  // start as success.
  UErrorCode status = U_ZERO_ERROR;
  const int32_t length = ucnv_convert("GBK", "UTF-8", out.data(), static_cast<int32_t>(out.size()),
                                      utf8.data(), static_cast<int32_t>(utf8.size()), &status);
  // A failed conversion gives an empty string.
  out.resize(U_SUCCESS(status) ? static_cast<std::size_t>(length) : 0);
  return out;
}

// Cut at the last line end within `size` bytes; a line feed is never inside a GBK character.
std::string first_lines(std::string text, std::size_t size) {
  // With no line feed in range, rfind gives npos, and npos + 1 wraps to 0: the result is empty.
  text.resize(text.rfind('\n', size) + 1);
  return text;
}

// The figures stay at zero and empty when a child prints nothing.
struct run_figures {
  double seconds = 0;
  long peak_kib = 0;
  std::string chapters;
  std::string encoding;
};

run_figures run_child(const std::string& self, const std::filesystem::path& text,
                      const std::filesystem::path& epub) {
  // The single quotes keep a path with spaces one argument for the shell.
  const std::string command =
      "'" + self + "' --convert '" + text.string() + "' '" + epub.string() + "'";
  FILE* pipe = popen(command.c_str(), "r");
  std::array<char, 256> line{};
  run_figures figures;
  if (pipe != nullptr && std::fgets(line.data(), line.size(), pipe) != nullptr) {
    std::istringstream(line.data()) >> figures.seconds >> figures.peak_kib >> figures.chapters >>
        figures.encoding;
  }
  // Waits for the child to exit, so that runs do not overlap and compete for the processor.
  if (pipe != nullptr) pclose(pipe);
  return figures;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 4 && std::string_view(argv[1]) == "--convert") return convert_once(argv[2], argv[3]);
  // At least one run, since the table below takes the front, middle and back of the figures; text
  // that is no number counts as 0 and so becomes 1.
  const int runs = argc == 2 ? std::max(1, std::atoi(argv[1])) : 5;

  const bool books_only = argc == 3 && std::string_view(argv[1]) == "--books";
  // The process id keeps two benches running at once out of each other's folder.
  const std::filesystem::path folder =
      books_only ? std::filesystem::path(argv[2])
                 : std::filesystem::temp_directory_path() /
                       ("folvanta-ebook-bench-" + std::to_string(getpid()));
  std::filesystem::create_directories(folder);
  // Twice the size, because GBK needs about two thirds of the bytes: 20 MB of UTF-8 become some 13
  // MB, still enough to cut 10 MB from.
  const std::string utf8 = novel_text(book_size * 2);
  const std::vector<std::pair<std::string, std::string>> books{
      {"UTF-8", first_lines(utf8, book_size)}, {"GBK", first_lines(to_gbk(utf8), book_size)}};
  if (books_only) {
    for (const auto& [name, bytes] : books) {
      std::ofstream(folder / (name + ".txt"), std::ios::binary)
          .write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    }
    // Returns ahead of the remove_all below, which would delete the caller's folder.
    return 0;
  }

  std::cout << "book     TXT MB  EPUB MB  chapters  median s  max s  peak MB above start (max)\n";
  for (const auto& [name, bytes] : books) {
    const auto text = folder / (name + ".txt");
    const auto epub = folder / (name + ".epub");
    std::ofstream(text, std::ios::binary)
        .write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    std::vector<run_figures> figures;
    for (int run = 0; run < runs; ++run) figures.push_back(run_child(argv[0], text, epub));
    // Sorted by time, the middle entry is the median and the last the slowest; of an even count,
    // the later of the two middle ones is taken.
    std::sort(figures.begin(), figures.end(),
              [](const auto& a, const auto& b) { return a.seconds < b.seconds; });
    long peak = 0;
    for (const run_figures& run : figures) peak = std::max(peak, run.peak_kib);
    // Sizes are in decimal megabytes, so 10,000 KiB of peak print as 10.2 MB.
    std::printf("%-7s %7.2f %8.2f %9s %9.3f %6.3f %8.1f (%.1fx the TXT)\n", name.c_str(),
                static_cast<double>(bytes.size()) / 1e6,
                static_cast<double>(std::filesystem::file_size(epub)) / 1e6,
                figures.front().chapters.c_str(), figures[figures.size() / 2].seconds,
                figures.back().seconds, static_cast<double>(peak) * 1024 / 1e6,
                static_cast<double>(peak) * 1024 / static_cast<double>(bytes.size()));
  }
  std::filesystem::remove_all(folder);
  return 0;
}
