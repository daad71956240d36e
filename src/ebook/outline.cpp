/*
 * Divides a book's clean text into titled pages and checks how its chapters are numbered.
 * find_chapters picks a heading rule, scans the text with it, turns the headings into sections and
 * splits those that are too long for a page; a text in which the scan finds no heading is cut into
 * numbered parts instead. Section bodies are views into the caller's text, so that text must
 * outlive the outline. check_numbering works on the finished sections alone and relies on the
 * volume, chapter_number and continued marks set on the way.
 */
#include "ebook/outline.h"

#include <algorithm>
#include <utility>

#include "ebook/heading_scan.h"
#include "ebook/headings.h"
#include "ebook/unicode_text.h"
#include "ebook/xhtml.h"

namespace folvanta::ebook {
namespace {

section new_section(section_kind kind, std::string title, std::string_view body) {
  section made;
  made.kind = kind;
  made.title = std::move(title);
  made.body = body;
  return made;
}

// The rule with the most headings among the lines that start before `sample_end`, if any has
// enough.
const heading_rule* choose_rule(std::string_view text, std::size_t sample_end) {
  const auto rules = heading_rules();
  std::vector<int> counts(rules.size());
  bool follows_open_sentence = false;
  for_each_line(text, [&](std::size_t begin, std::size_t end) {
    // The limit is tested against a line's start, so a line that crosses sample_end is still read
    // whole.
    if (begin >= sample_end) return false;
    const std::string_view line = trim_blanks(text.substr(begin, end - begin));
    if (line.empty()) {
      follows_open_sentence = false;
      return true;
    }
    bool matched = false;
    // A line after one that ends in "，" is the rest of its sentence and counts for no rule, even
    // if it begins with 第三章. A blank line between them lifts this.
    if (!follows_open_sentence) {
      for (std::size_t i = 0; i < rules.size(); ++i) {
        const bool match = rules[i].match(line).has_value();
        counts[i] += match;
        matched = matched || match;
      }
    }
    follows_open_sentence = !matched && continues_on_next_line(line);
    return true;
  });
  const heading_rule* best = nullptr;
  int best_count = 0;
  for (std::size_t i = 0; i < rules.size(); ++i) {
    // The strict > keeps the earlier rule on a tie. With counts 1, 0, 0 and 2 the first rule wins,
    // because the fourth needs 3 matches.
    if (counts[i] >= rules[i].minimum_matches && counts[i] > best_count) {
      best = &rules[i];
      best_count = counts[i];
    }
  }
  return best;
}

bool is_blank_text(std::string_view text) {
  return trim_blanks(text).empty();
}

std::vector<section> sections_of(std::string_view text, const std::vector<found_heading>& found) {
  std::vector<section> sections;
  const std::string_view before = text.substr(0, found.front().begin);
  if (!is_blank_text(before)) {
    sections.push_back(new_section(section_kind::preface, "前言", before));
  }
  // Special sections count as chapters here. When volume lines are the only headings, they become
  // chapters themselves, as there is nothing for them to hold.
  const bool has_chapters = std::any_of(found.begin(), found.end(), [](const auto& heading) {
    return !heading.contents && heading.match.unit != heading_unit::volume;
  });
  bool in_volume = false;
  for (std::size_t i = 0; i < found.size(); ++i) {
    const found_heading& heading = found[i];
    const std::size_t end = i + 1 < found.size() ? found[i + 1].begin : text.size();
    // std::min makes the length 0 when a body would start past the next heading; the unsigned
    // subtraction would otherwise wrap round and take in the rest of the book.
    section next = new_section(section_kind::chapter, std::string(heading.title),
                               text.substr(heading.body, end - std::min(heading.body, end)));
    next.title_from_text = heading.title_from_text;
    next.heading_at = heading.begin;
    if (heading.contents) {
      next.kind = section_kind::contents;
    } else if (has_chapters && heading.match.unit == heading_unit::volume) {
      next.kind = section_kind::volume;
      in_volume = true;
    } else if (heading.match.book_level) {
      in_volume = false;  // an afterword closes the last volume
    } else {
      next.in_volume = in_volume;
      // Only 第N章 headings hand on their number; 第N回 or "1、" headings stay out of the numbering
      // check.
      if (heading.match.numbered_chapter) next.chapter_number = heading.match.number;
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
    // Even an empty body gives one piece, so a heading with no text under it keeps its page.
    const std::vector<std::string_view> pieces = split_body(whole.body, largest_page_body);
    for (std::size_t i = 0; i < pieces.size(); ++i) {
      section page = whole;
      page.body = pieces[i];
      if (i > 0) {
        page.title += " (" + std::to_string(i + 1) + ")";
        page.continued = true;
        page.title_from_text = false;
        page.heading_at.reset();
      }
      pages.push_back(std::move(page));
    }
  }
  return pages;
}

std::vector<section> headless_parts(std::string_view text) {
  std::vector<section> parts;
  for (const std::string_view piece : split_body(text, headless_part_size)) {
    // A blank piece is dropped before it gets a number, so the parts count up without a gap.
    if (is_blank_text(piece)) continue;
    if (parts.size() >= section_limit) throw too_many_sections();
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
  // The cursor steps by code points, so a cut never splits a UTF-8 sequence. `limit` must have
  // room for paragraph_markup and one escaped code point, as the loop in split_body advances only
  // by what this returns.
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
  // Both tests are needed: when the last code point is the one that overflows, the cursor is done
  // as well, yet that code point belongs to the next piece.
  if (cursor.done() && cost <= limit) return end;
  // With `from` 0 and last_fit 1000, a sentence end at 700 is taken, while one at 400 is passed
  // over for 1000. A sentence_end of 0 means none was found and fails the test.
  return sentence_end > from + (last_fit - from) / 2 ? sentence_end : last_fit;
}

}  // namespace

// The pieces are adjoining views that together give back the whole of `body`. `cost` is the XHTML
// size of the piece still open. With a limit of 204800, a body of up to 20479 bytes is returned
// whole at once.
std::vector<std::string_view> split_body(std::string_view body, std::size_t limit) {
  // Most chapters fit a page whatever they hold: escaped, a byte is at most 6 ("&quot;"), and
  // each paragraph's 8 bytes of markup need at least 2 bytes of text (a character and the blank
  // or line end before the next); the count below is then not needed.
  if (body.size() * 10 + paragraph_markup <= limit) return {body};
  std::vector<std::string_view> pieces;
  std::size_t piece_start = 0;
  std::size_t cost = 0;
  const auto close_piece = [&](std::size_t at) {
    pieces.push_back(body.substr(piece_start, at - piece_start));
    piece_start = at;
    cost = 0;
  };
  std::size_t previous_end = 0;
  for_each_paragraph(body, [&](std::size_t begin, std::size_t end) {
    const std::size_t paragraph_cost =
        escaped_size(body.substr(begin, end - begin)) + paragraph_markup;
    // A paragraph too long for any page closes the piece before it too, so its own cuts start from
    // a fresh piece.
    if (cost > 0 && cost + paragraph_cost > limit) {
      // At the start of the paragraph's line, its indent included, when it starts a line.
      const std::size_t line_end =
          begin == 0 ? std::string_view::npos : body.rfind('\n', begin - 1);
      // A line break before previous_end means that both paragraphs share a line; going back to
      // that line's start would cut into the earlier one.
      close_piece(line_end != std::string_view::npos && line_end >= previous_end ? line_end + 1
                                                                                 : begin);
    }
    previous_end = end;
    if (paragraph_cost <= limit) {
      cost += paragraph_cost;
      return;
    }
    for (std::size_t from = begin; from < end;) {
      const std::size_t cut = cut_point(body, from, end, limit);
      if (cut == end) {
        // The rest of a cut paragraph stays open with its own cost, so the paragraphs after it can
        // still join its piece.
        cost = escaped_size(trim_blanks(body.substr(from, end - from))) + paragraph_markup;
        break;
      }
      close_piece(cut);
      from = cut;
    }
  });
  if (cost > 0 || pieces.empty()) pieces.push_back(body.substr(piece_start));
  return pieces;
}

too_many_sections::too_many_sections()
    : std::runtime_error("章节过多 (超过 " + std::to_string(section_limit) +
                         " 个), 无法生成 EPUB") {}

book_outline find_chapters(std::string_view text) {
  const heading_rule* rule = choose_rule(text, rule_sample_size);
  // The whole text is read only when no rule reaches its minimum in the sample. If the rule is
  // still null, the scan looks for volumes and special sections alone.
  if (rule == nullptr) rule = choose_rule(text, text.size());

  book_outline outline;
  heading_scan scan = scan_headings(text, rule);
  if (scan.headings.empty()) {
    outline.sections = headless_parts(text);
  } else {
    if (rule != nullptr) outline.rule = rule->name;
    outline.sections = in_pages(sections_of(text, scan.headings));
    outline.repeated_heading_characters = scan.repeated_heading_characters;
  }
  // Splitting can take a book over the limit even when its headings are under it, so the finished
  // pages are counted.
  if (outline.sections.size() > section_limit) throw too_many_sections();
  outline.chapter_count = static_cast<std::size_t>(
      std::count_if(outline.sections.begin(), outline.sections.end(), [](const section& page) {
        return page.kind != section_kind::volume && page.kind != section_kind::contents &&
               !page.continued;
      }));
  return outline;
}

namespace {

std::string chapter_name(std::int64_t number) {
  return "第 " + std::to_string(number) + " 章";
}

// Gaps and repeats of one run of numbers, in one sort: linear in the run beside it.
void check_run(std::vector<std::int64_t>& run, numbering_check& check) {
  // Sorting means that chapters out of order but complete raise no problem. For 1, 2, 2, 2, 5 the
  // result is one repeat of 2 and the gap 3-4.
  std::sort(run.begin(), run.end());
  for (std::size_t i = 0; i < run.size(); ++i) {
    const std::int64_t number = run[i];
    if (i > 0 && number == run[i - 1]) {
      // Reports a number at its second occurrence only; at the third, run[i - 2] is equal as well.
      if (i < 2 || run[i - 2] != number) {
        check.problems.push_back(chapter_name(number) + " 重复");
        check.repeats.push_back(number);
      }
      continue;
    }
    if (i == 0 || number <= run[i - 1] + 1) continue;
    const std::int64_t first = run[i - 1] + 1;
    const std::int64_t last = number - 1;
    check.problems.push_back(first == last ? chapter_name(first) + " 缺失"
                                           : "第 " + std::to_string(first) + "-" +
                                                 std::to_string(last) + " 章 缺失");
    // The message names the full range, while the list stops at gap_list_limit for all runs
    // together. Numbers can have nine digits, so one stray number could otherwise add hundreds of
    // millions of entries.
    for (std::int64_t missing = first; missing <= last && check.gaps.size() < gap_list_limit;
         ++missing) {
      check.gaps.push_back(missing);
    }
  }
}

}  // namespace

numbering_check check_numbering(const std::vector<section>& sections) {
  // Runs of chapter numbers; a volume whose first chapter does not go on from the highest
  // number so far starts a new run.
  numbering_check check;
  std::vector<std::int64_t> run;
  std::int64_t highest = 0;
  bool volume_opened = false;
  for (const section& page : sections) {
    if (page.kind == section_kind::volume) volume_opened = true;
    if (!page.chapter_number || page.continued) continue;
    // After a volume with chapters 1 to 10, a chapter 1 starts a new run. A chapter 13 stays in
    // the old run, and 11-12 are reported missing.
    if (volume_opened && !run.empty() && *page.chapter_number <= highest) {
      check_run(run, check);
      run.clear();
    }
    volume_opened = false;
    highest = run.empty() ? *page.chapter_number : std::max(highest, *page.chapter_number);
    run.push_back(*page.chapter_number);
  }
  // The last run has no volume after it to close it; with no numbered chapters it is empty and
  // adds nothing.
  check_run(run, check);
  return check;
}

std::vector<std::string> numbering_problems(const std::vector<section>& sections) {
  return check_numbering(sections).problems;
}

}  // namespace folvanta::ebook
