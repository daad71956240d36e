#include "ebook/outline.h"

#include <algorithm>
#include <map>
#include <utility>

#include "ebook/headings.h"
#include "ebook/unicode_text.h"
#include "ebook/xhtml.h"

namespace folvanta::ebook {
namespace {

struct found_heading {
  std::size_t line;
  heading_match match;
  bool repeated = false;  // the same heading again right after it, with nothing between
};

section new_section(section_kind kind, std::string title, std::string_view body) {
  section made;
  made.kind = kind;
  made.title = std::move(title);
  made.body = body;
  return made;
}

std::vector<std::string_view> split_lines(std::string_view text) {
  std::vector<std::string_view> lines;
  while (!text.empty()) {
    const std::size_t end = text.find('\n');
    lines.push_back(text.substr(0, end));
    text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
  }
  return lines;
}

// Calls `visit(index, trimmed line)` for every line that could be a heading: not blank, and
// not the rest of a sentence that the line before it left open.
template <class Visit>
void for_each_candidate(const std::vector<std::string_view>& lines, std::size_t line_count,
                        Visit visit) {
  bool follows_open_sentence = false;
  for (std::size_t index = 0; index < line_count; ++index) {
    const std::string_view line = trim_blanks(lines[index]);
    if (line.empty()) {
      follows_open_sentence = false;  // a blank line ends any sentence
      continue;
    }
    if (!follows_open_sentence && visit(index, line)) {
      follows_open_sentence = false;
      continue;
    }
    follows_open_sentence = continues_on_next_line(line);
  }
}

// The rule with the most headings among the first lines of the book, if any has enough.
const heading_rule* choose_rule(const std::vector<std::string_view>& lines,
                                std::size_t line_count) {
  const auto rules = heading_rules();
  std::vector<int> counts(rules.size());
  for_each_candidate(lines, line_count, [&](std::size_t, std::string_view line) {
    for (std::size_t i = 0; i < rules.size(); ++i) counts[i] += rules[i].match(line).has_value();
    return false;
  });
  const heading_rule* best = nullptr;
  int best_count = 0;
  for (std::size_t i = 0; i < rules.size(); ++i) {
    if (counts[i] >= rules[i].minimum_matches && counts[i] > best_count) {
      best = &rules[i];
      best_count = counts[i];
    }
  }
  return best;
}

std::size_t lines_in_sample(const std::vector<std::string_view>& lines, std::string_view text) {
  std::size_t count = 0;
  while (count < lines.size() &&
         static_cast<std::size_t>(lines[count].data() - text.data()) < rule_sample_size) {
    ++count;
  }
  return count;
}

std::vector<found_heading> find_headings(const std::vector<std::string_view>& lines,
                                         const heading_rule* rule) {
  std::vector<found_heading> found;
  for_each_candidate(lines, lines.size(), [&](std::size_t index, std::string_view line) {
    std::optional<heading_match> match;
    if (rule != nullptr) match = rule->match(line);
    if (!match) match = match_special_heading(line);
    if (!match) match = match_volume_line(line);
    if (!match) return false;
    if (!found.empty() && trim_blanks(lines[found.back().line]) == line) {
      bool blank_between = true;
      for (std::size_t between = found.back().line + 1; between < index; ++between) {
        blank_between = blank_between && trim_blanks(lines[between]).empty();
      }
      found.back().repeated = blank_between;
    }
    found.push_back({index, *match});
    return true;
  });
  return found;
}

// The text from the line after `from` up to the start of line `to`.
std::string_view text_between(std::string_view text, const std::vector<std::string_view>& lines,
                              std::size_t from_line_end, std::size_t to) {
  const std::size_t end =
      to < lines.size() ? static_cast<std::size_t>(lines[to].data() - text.data()) : text.size();
  const std::size_t begin = std::min(from_line_end, end);
  return text.substr(begin, end - begin);
}

std::size_t end_of_line(std::string_view text, std::string_view line) {
  return static_cast<std::size_t>(line.data() - text.data()) + line.size() + 1;
}

bool is_blank_text(std::string_view text) {
  return trim_blanks(text).empty();
}

std::vector<section> sections_of(std::string_view text, const std::vector<std::string_view>& lines,
                                 const std::vector<found_heading>& found) {
  std::vector<section> sections;
  const std::string_view before = text_between(text, lines, 0, found.front().line);
  if (!is_blank_text(before))
    sections.push_back(new_section(section_kind::preface, "前言", before));

  const bool has_chapters = std::any_of(found.begin(), found.end(), [](const auto& heading) {
    return heading.match.unit != heading_unit::volume;
  });
  bool in_volume = false;
  for (std::size_t i = 0; i < found.size(); ++i) {
    if (found[i].repeated) continue;
    const std::string_view line = lines[found[i].line];
    section next =
        new_section(section_kind::chapter, std::string(trim_blanks(line)),
                    text_between(text, lines, end_of_line(text, line),
                                 i + 1 < found.size() ? found[i + 1].line : lines.size()));
    if (has_chapters && found[i].match.unit == heading_unit::volume) {
      next.kind = section_kind::volume;
      in_volume = true;
    } else {
      next.in_volume = in_volume;
      if (found[i].match.numbered_chapter) next.chapter_number = found[i].match.number;
    }
    sections.push_back(std::move(next));
  }
  return sections;
}

// Every section in pieces that fit a page: "title", "title (2)", "title (3)"…
std::vector<section> in_pages(std::vector<section> sections) {
  std::vector<section> pages;
  pages.reserve(sections.size());
  for (section& whole : sections) {
    const std::vector<std::string_view> pieces = split_body(whole.body, largest_page_body);
    for (std::size_t i = 0; i < pieces.size(); ++i) {
      section page = whole;
      page.body = pieces[i];
      if (i > 0) {
        page.title += " (" + std::to_string(i + 1) + ")";
        page.continued = true;
      }
      pages.push_back(std::move(page));
    }
  }
  return pages;
}

std::vector<section> headless_parts(std::string_view text) {
  std::vector<section> parts;
  for (const std::string_view piece : split_body(text, headless_part_size)) {
    if (is_blank_text(piece)) continue;
    parts.push_back(
        new_section(section_kind::part, "第 " + std::to_string(parts.size() + 1) + " 部分", piece));
  }
  return parts;
}

bool ends_a_sentence(UChar32 c) {
  return c == U'。' || c == U'！' || c == U'？' || c == '!' || c == '?' || c == U'…' || c == U'”' ||
         c == U'」';
}

// Where to cut a paragraph that is longer than a page on its own, starting at `from`: after the
// last sentence that fits, or at the last code point that fits when no sentence ends in the
// second half of the page.
std::size_t cut_point(std::string_view text, std::size_t from, std::size_t end, std::size_t limit) {
  text_cursor cursor(text.substr(0, end), from);
  std::size_t cost = paragraph_markup;
  std::size_t sentence_end = 0;
  std::size_t last_fit = from;
  while (!cursor.done()) {
    const std::size_t start = cursor.position();
    const UChar32 c = cursor.next();
    cost += escaped_size(text.substr(start, cursor.position() - start));
    if (cost > limit) break;
    last_fit = cursor.position();
    if (ends_a_sentence(c)) sentence_end = last_fit;
  }
  if (cursor.done() && cost <= limit) return end;
  return sentence_end > from + (last_fit - from) / 2 ? sentence_end : last_fit;
}

}  // namespace

std::vector<std::string_view> split_body(std::string_view body, std::size_t limit) {
  std::vector<std::string_view> pieces;
  std::size_t piece_start = 0;
  std::size_t cost = 0;
  const auto close_piece = [&](std::size_t at) {
    pieces.push_back(body.substr(piece_start, at - piece_start));
    piece_start = at;
    cost = 0;
  };
  for (std::size_t at = 0; at < body.size();) {
    const std::size_t end = std::min(body.find('\n', at), body.size());
    const std::string_view paragraph = trim_blanks(body.substr(at, end - at));
    const std::size_t paragraph_cost = escaped_size(paragraph) + paragraph_markup;
    if (!paragraph.empty()) {
      if (cost > 0 && cost + paragraph_cost > limit) close_piece(at);
      if (paragraph_cost <= limit) {
        cost += paragraph_cost;
      } else {
        for (std::size_t from = at; from < end;) {
          const std::size_t cut = cut_point(body, from, end, limit);
          if (cut == end) {
            cost = escaped_size(trim_blanks(body.substr(from, end - from))) + paragraph_markup;
            break;
          }
          close_piece(cut);
          from = cut;
        }
      }
    }
    at = end + 1;
  }
  if (cost > 0 || pieces.empty()) pieces.push_back(body.substr(piece_start));
  return pieces;
}

book_outline find_chapters(std::string_view text) {
  const std::vector<std::string_view> lines = split_lines(text);
  const heading_rule* rule = choose_rule(lines, lines_in_sample(lines, text));
  if (rule == nullptr) rule = choose_rule(lines, lines.size());

  book_outline outline;
  const std::vector<found_heading> found = find_headings(lines, rule);
  if (found.empty()) {
    outline.sections = headless_parts(text);
  } else {
    if (rule != nullptr) outline.rule = rule->name;
    outline.sections = in_pages(sections_of(text, lines, found));
  }
  outline.chapter_count = static_cast<std::size_t>(std::count_if(
      outline.sections.begin(), outline.sections.end(),
      [](const section& page) { return page.kind != section_kind::volume && !page.continued; }));
  return outline;
}

std::vector<std::string> numbering_problems(const std::vector<section>& sections) {
  // Runs of chapter numbers; a volume whose first chapter does not go on from the last one
  // starts a new run.
  std::vector<std::vector<std::int64_t>> runs(1);
  bool volume_opened = false;
  for (const section& page : sections) {
    if (page.kind == section_kind::volume) volume_opened = true;
    if (!page.chapter_number || page.continued) continue;
    std::vector<std::int64_t>& run = runs.back();
    if (volume_opened && !run.empty() &&
        *page.chapter_number <= *std::max_element(run.begin(), run.end())) {
      runs.emplace_back();
    }
    volume_opened = false;
    runs.back().push_back(*page.chapter_number);
  }

  std::vector<std::string> problems;
  const auto chapter = [](std::int64_t number) { return "第 " + std::to_string(number) + " 章"; };
  for (const std::vector<std::int64_t>& run : runs) {
    std::map<std::int64_t, int> seen;
    for (const std::int64_t number : run) ++seen[number];
    std::int64_t expected = seen.empty() ? 0 : seen.begin()->first;
    for (const auto& [number, times] : seen) {
      if (number == expected + 1) {
        problems.push_back(chapter(expected) + " 缺失");
      } else if (number > expected + 1) {
        problems.push_back("第 " + std::to_string(expected) + "-" + std::to_string(number - 1) +
                           " 章 缺失");
      }
      if (times > 1) problems.push_back(chapter(number) + " 重复");
      expected = number + 1;
    }
  }
  return problems;
}

}  // namespace folvanta::ebook
