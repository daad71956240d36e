/*
 * Builds whole HTML pages of the book site as strings, from the catalogue and settings in the
 * `site` it is handed. The page functions at the end fill a `page_head`, call `page_start`, open
 * the content element, append blocks made by the helpers above them, close the element and finish
 * with `page_end`. Category and search pages share one path: they fill a `listing`, which
 * `listing_page` cuts to the requested page and frames. Where the two skins differ, `at.look`
 * picks the markup while the books and their order stay the same. Nothing here changes the
 * catalogue, and the reader comments are computed from each book, so they need no storage.
 */
#include "pages.h"

#include <algorithm>
#include <array>
#include <functional>

#include "chapter.h"
#include "cover_image.h"
#include "page_parts.h"

namespace folvanta::sample {
namespace {

// Limits the title lists of both skins' category blocks. The rankings beside them pass their own
// count, so changing this leaves those alone.
constexpr std::size_t books_per_home_block = 10;
constexpr std::size_t latest_list_length = 30;

// Folvanta shows a book's size as the first line of its information paragraph minus
// the line's first nine characters, so this label must stay nine characters long
// (two ideographic spaces and seven more).
constexpr std::string_view size_label = "\u3000\u3000本书文件大小：";

// Picked by index modulo the array's size in `comment_on`, and written into pages without
// escaping, so an added name must hold no HTML markup characters. The size also matters for
// variety, as explained where the index is computed.
constexpr std::array<std::string_view, 12> commenters{
    "书虫小陈", "夜读人",   "不吃香菜", "落叶知秋",   "追更到天亮", "老书客",
    "南方的猫", "一只咸鱼", "清茶淡饭", "路过的读者", "月下独酌",   "熬夜冠军"};
// Also written without escaping and picked modulo the size, with a different step from the names,
// so that a name is not tied to one text.
constexpr std::array<std::string_view, 12> comment_texts{
    "开头就很抓人，一口气看到了凌晨。",
    "设定挺新颖的，期待后面的发展。",
    "文笔不错，描写很细腻，就是节奏稍微慢了点。",
    "主角的性格我很喜欢，不圣母也不无脑。",
    "下载下来在手机上看，排版很干净，谢谢分享。",
    "配角塑造得也很有意思，每个人都有自己的故事。",
    "看了三遍了，每次都有新的感受。",
    "前面有点慢热，坚持看下去会越来越好看。",
    "结局有点意外，但仔细想想又在情理之中。",
    "求同类型的推荐，书荒了。",
    "这本书陪我度过了好多个通勤的早晨。",
    "TXT 格式很方便，章节也完整。"};
// Must stay at or below 12, the length of both arrays above, or a book's page would repeat names
// and texts. It also bounds the hour in `comment_on`: numbers 0 to 9 give 8 to 17 o'clock.
constexpr std::size_t comments_per_book = 10;

// Both the name and the address go into the link as they stand, so an address with "&" or a quote
// would have to be written here in its HTML form.
constexpr std::array<std::pair<std::string_view, std::string_view>, 6> friend_sites{{
    {"墨韵文学", "https://example.org/moyun/"},
    {"听雨书斋", "https://example.org/tingyu/"},
    {"拾光小说", "https://example.net/shiguang/"},
    {"青灯阅读", "https://example.net/qingdeng/"},
    {"纸鸢书城", "https://example.com/zhiyuan/"},
    {"南窗读书", "https://example.com/nanchuang/"},
}};

// Turns each pair of "**" marks into a bold part and escapes the text between them: "a**b**c"
// becomes "a<b>b</b>c". Escaping piece by piece keeps the added tags intact. Marks must come in
// pairs, because the end of the text does not close an open <b>.
std::string text_and_marks_as_html(std::string_view marked) {
  std::string out;
  bool bold = false;
  for (;;) {
    const auto mark = marked.find("**");
    // Without a further mark `mark` is npos and `substr` takes all that is left, so the last piece
    // is written before the return below.
    out += escape(marked.substr(0, mark));
    if (mark == std::string_view::npos) return out;
    out += bold ? "</b>" : "<b>";
    bold = !bold;
    // Steps over the text and both asterisks, so the next search cannot find the same mark again.
    marked.remove_prefix(mark + 2);
  }
}

// The element around every page's content, under the header.
std::string_view content_open(const site& at) {
  // Each variant opens exactly one div, because the pages close it with a single "</div>" whatever
  // the skin. A second element added here would need closing in each page function.
  return at.look == skin::first ? "<div class=\"wrap\">\n" : "<div class=\"page-body\">\n";
}

// Gives the books of one page, counted from 1, or an empty list when the page lies past the end.
// If a page held 20 books, page 3 of 45 would cover indexes 40 to 44. The result holds pointers to
// the same books, not copies of them.
std::vector<const book*> page_slice(const std::vector<const book*>& books, std::size_t page) {
  const auto pages_before = page - 1;  // page >= 1
  // Checked before multiplying: any page number may come in from the address.
  if (pages_before > books.size() / listing_page_size) return {};
  // Cannot overflow: the check above keeps `pages_before` at or below the quotient, so the product
  // is at most `books.size()`.
  const auto first = pages_before * listing_page_size;
  // Still needed after the first check, which lets the quotient itself through. With 40 books and
  // 20 to a page, page 3 has `pages_before` 2 and `first` 40, just past the last book.
  if (first >= books.size()) return {};
  // Shortens the last page when it is not full.
  const auto last = std::min(books.size(), first + listing_page_size);
  return {books.begin() + static_cast<std::ptrdiff_t>(first),
          books.begin() + static_cast<std::ptrdiff_t>(last)};
}

// Rounds up, so a partly filled page counts: 45 books at 20 a page give (45 + 19) / 20 = 3. An
// empty list still counts as one page, which keeps the "last page" link of `pagination` from
// pointing to page 0.
std::size_t page_count(std::size_t books) {
  return std::max<std::size_t>(1, (books + listing_page_size - 1) / listing_page_size);
}

// The caller chooses and cuts `ranked`, usually to the page's category; the site-wide ranking
// below it is the same for all callers.
std::string side_column(const site& at, const std::vector<const book*>& ranked,
                        std::string_view ranked_heading) {
  std::string out = "<div class=\"side-col\">\n";
  append(out, ranking_box(ranked_heading, ranked));
  append(out, latest_box(at, 20));
  append(out, ranking_box("全站热门", most_read(all_books(at.books), 30)));
  append(out, tag_box(at));
  return out + "</div>\n";
}

// The first `lines` lines of the description, run together.
std::string blurb(const book& item, std::size_t lines) {
  // Lines are joined without a separator, and a shorter description simply gives less text. The
  // result is plain text, so callers escape it when they write it out.
  std::string text;
  for (std::size_t i = 0; i < item.description.size() && i < lines; ++i) {
    text += item.description[i];
  }
  return text;
}

// ---- Reader comments, invented and fixed per book ----

struct comment {
  // `who` and `text` can be views because they point into the constant arrays above. `when` is put
  // together for each comment and so has to own its characters.
  std::string_view who;
  std::string when;
  std::string_view text;
};

// Computes comment `number` of a book from its reader count alone, so the same book shows the same
// comments on every request. With 100 readers, number 2 gets minute (100 + 74) % 60 = 54, name
// (100 + 10) % 12 = 2, text (100 + 14) % 12 = 6 and the time 10:54 on the day the book was
// updated.
comment comment_on(const book& item, std::size_t number) {
  const auto seed = static_cast<std::size_t>(readers_of(item));
  const auto minute = (seed + number * 37) % 60;
  // The steps 5 and 7 share no factor with 12, so twelve numbers in a row give twelve different
  // names and twelve different texts. If an array grew to a multiple of its step, say 15 names,
  // the names would repeat after three comments.
  return {commenters[(seed + number * 5) % commenters.size()],
          item.updated + " " + std::to_string(8 + number) + (minute < 10 ? ":0" : ":") +
              std::to_string(minute),
          comment_texts[(seed + number * 7) % comment_texts.size()]};
}

// Shows comment 0 of each of the latest books. That is the first one `comments_for` writes on the
// book's own page, so the linked page shows the same name, time and text.
std::string recent_comments(const site& at, std::size_t count) {
  std::string out = "<div class=\"comments\"><div class=\"hd\"><h3>最新书评</h3></div>\n<ul>\n";
  for (const auto* item : at.books.latest(count)) {
    const auto said = comment_on(*item, 0);
    append(out, "<li><span class=\"who\">", said.who, "</span> 评论了 <a href=\"", book_path(*item),
           "\">《", escape(item->title), "》</a><span class=\"when\">", said.when,
           "</span>\n<p class=\"said\">", said.text, "</p></li>\n");
  }
  return out + "</ul></div>\n";
}

// ---- Home page ----

// Real pages are not tidy: the first book of every block is written with blanks around
// its title, and a title marked in the catalogue gets a bold part, so one link's text
// comes in several pieces.
std::string home_block_item(const book& item, bool first_in_block) {
  // The blanks go inside the link, around its text, while the title attribute keeps the plain
  // title. The two therefore differ for the first book of a block and for titles with bold marks.
  const auto padding = first_in_block ? " " : "";
  std::string out = "<li><span class=\"s1\">[";
  append(out, escape(item.author), "]</span><a href=\"", book_path(item), "\" title=\"",
         escape(item.title), "\">", padding, text_and_marks_as_html(item.marked_title), padding,
         "</a><span class=\"s3\">", escape(item.size), "</span></li>\n");
  return out;
}

// The block's first book with its cover and blurb, above the list of titles.
std::string block_feature(const book& item) {
  // Uses the whole description, unlike the tables, which take two lines through `blurb`. Lines are
  // escaped one at a time and follow each other without breaks.
  std::string out = "<div class=\"feature\"><a class=\"cover\" href=\"";
  append(out, book_path(item), "\"><img src=\"", cover_path(item), "\" alt=\"", escape(item.title),
         "\"></a><p>作者：", escape(item.author), "<br>");
  for (const auto& line : item.description) out += escape(line);
  return out + "</p></div>\n";
}

// The first book of the category appears twice, as the feature and at the head of the list. An
// empty category keeps its heading, an empty list and an empty ranking, so the block's structure
// does not change.
std::string home_block(const site& at, const category& group) {
  auto books = at.books.books_of(group);
  std::string out = "<div class=\"mlist mlist-";
  append(out, group.slug, "\">\n<div class=\"title\"><strong>", escape(group.name),
         "</strong><a href=\"", escape(more_link(at, group)), "\">更多</a></div>\n");
  // `front()` on an empty vector is undefined, hence the check.
  if (!books.empty()) out += block_feature(*books.front());
  out += "<div class=\"box\"><ul>\n";
  for (std::size_t i = 0; i < books.size() && i < books_per_home_block; ++i) {
    out += home_block_item(*books[i], i == 0);
  }
  out += "</ul></div>\n<div class=\"rank-side\"><div class=\"hd\"><h3>本类排行</h3></div><ol>\n";
  // `most_read` takes its vector by value, so it gets a copy and `books` keeps the catalogue's
  // order.
  for (const auto* item : most_read(books, 10)) {
    append(out, "<li><a href=\"", book_path(*item), "\">", escape(item->title), "</a><span>",
           std::to_string(readers_of(*item)), "人在读</span></li>\n");
  }
  return out + "</ol></div>\n</div>\n";
}

// The second skin's category block: a shelf with a header, its books as rows of a table, with the
// same texts and the same blanks around the first title.
std::string shelf_row(const book& item, bool first_in_block) {
  // Same rule as in `home_block_item`: blanks only in the link text, not in the title attribute.
  // Change both together to keep the skins' texts equal.
  const auto padding = first_in_block ? " " : "";
  std::string out = "<tr><td class=\"shelf-author\">[";
  append(out, escape(item.author), "]</td><td class=\"shelf-name\"><a href=\"", book_path(item),
         "\" title=\"", escape(item.title), "\">", padding,
         text_and_marks_as_html(item.marked_title), padding, "</a></td><td class=\"shelf-size\">",
         escape(item.size), "</td></tr>\n");
  return out;
}

// Writes the parts in the order of `home_block`: heading with the "more" link, feature, titles,
// ranking. The limits match too, so both skins show the same books of a category.
std::string shelf(const site& at, const category& group) {
  auto books = at.books.books_of(group);
  std::string out = "<section class=\"shelf\" id=\"shelf-";
  append(out, group.slug, "\">\n<header class=\"shelf-head\"><h2>", escape(group.name),
         "</h2><a class=\"shelf-more\" href=\"", escape(more_link(at, group)),
         "\">更多</a></header>\n");
  if (!books.empty()) out += block_feature(*books.front());
  out += "<table class=\"shelf-books\"><tbody>\n";
  for (std::size_t i = 0; i < books.size() && i < books_per_home_block; ++i) {
    out += shelf_row(*books[i], i == 0);
  }
  out += "</tbody></table>\n<aside class=\"shelf-rank\"><h3>本类排行</h3><ol>\n";
  for (const auto* item : most_read(books, 10)) {
    append(out, "<li><a href=\"", book_path(*item), "\">", escape(item->title), "</a><span>",
           std::to_string(readers_of(*item)), "人在读</span></li>\n");
  }
  return out + "</ol></aside>\n</section>\n";
}

// Every category's block, in the skin's markup.
std::string category_blocks(const site& at) {
  // Only the second skin has an element around its blocks. This test and the one on the return
  // must agree, or a div is left open or closed twice.
  std::string out = at.look == skin::first ? "" : "<div class=\"shelves\">\n";
  for (const auto& group : at.books.categories()) {
    out += at.look == skin::first ? home_block(at, group) : shelf(at, group);
  }
  return at.look == skin::first ? out : out + "</div>\n";
}

// Lists the latest books with category, title, a two-line blurb, author, size and date. Its "more"
// link goes to /map.html, the address that `latest_page` gives as its own.
std::string update_table(const site& at, std::size_t rows) {
  std::string out =
      "<div class=\"update-list\"><div class=\"hd\"><h3>最近更新</h3><a class=\"hd-more\" "
      "href=\"/map.html\">更多&gt;&gt;</a></div>\n<table>\n";
  for (const auto* item : at.books.latest(rows)) {
    const auto& group = at.books.category_of(*item);
    append(out, "<tr><td class=\"c1\">[<a href=\"", category_path(group, 1), "\">",
           escape(group.name), "</a>]</td><td class=\"c2\"><a href=\"", book_path(*item), "\">",
           escape(item->title), "</a></td><td class=\"c3\">", escape(blurb(*item, 2)),
           "</td><td class=\"c4\">", escape(item->author), "</td><td class=\"c5\">",
           escape(item->size), "</td><td class=\"c6\">", item->updated, "</td></tr>\n");
  }
  return out + "</table></div>\n";
}

// Goes through books rather than authors, so a writer with two books gets two entries, each naming
// one book. The order is that of the reader counts.
std::string author_box(const site& at) {
  std::string out = "<div class=\"authors\"><div class=\"hd\"><h3>人气作者</h3></div>\n<ul>\n";
  for (const auto* item : most_read(all_books(at.books), at.books.books().size())) {
    append(out, "<li><span class=\"author-name\">", escape(item->author), "</span><a href=\"",
           book_path(*item), "\">《", escape(item->title), "》</a><span class=\"author-note\">",
           escape(at.books.category_of(*item).name), "</span></li>\n");
  }
  return out + "</ul></div>\n";
}

std::vector<const book*> oldest_first(const site& at, std::size_t count) {
  // Asks for the whole catalogue before reversing. Reversing `latest(count)` would give the newest
  // books backwards: of 50 books with a count of 36, it would start at the 36th newest instead of
  // the oldest.
  auto books = at.books.latest(at.books.books().size());
  std::ranges::reverse(books);
  // Only ever shortens the list. Without the check, `resize` would fill a shorter list with null
  // pointers, which the callers' output code does not expect.
  if (books.size() > count) books.resize(count);
  return books;
}

// Folvanta lists every title box heading in the wrap but the last one, so the wrap
// ends with this title box, which is no category. The second skin keeps that: its friend
// links end the page body with a header like the shelves'.
std::string friend_links(const site& at) {
  std::string out =
      at.look == skin::first
          ? "<div class=\"links\"><div class=\"title\"><strong>友情链接</strong></div>\n"
            "<div class=\"links-body\">"
          : "<section class=\"friends\"><header class=\"shelf-head\"><h2>友情链接</h2>"
            "</header>\n<div class=\"friends-body\">";
  for (const auto& [name, address] : friend_sites) {
    append(out, "<a href=\"", address, "\" target=\"_blank\">", name, "</a>");
  }
  // Closes the two elements opened above, which differ by skin, so both choices have to be edited
  // together.
  return out + (at.look == skin::first ? "</div></div>\n" : "</div></section>\n");
}

// ---- Listings ----

std::string listing_entry(const site& at, const book& item) {
  std::string out = "<dl id=\"plist\"><dt><a href=\"";
  append(out, book_path(item), "\">", escape(item.title), "</a><span class=\"dt-cat\">[",
         escape(at.books.category_of(item).name), "]</span></dt>\n<dd>作者：", escape(item.author),
         "\u3000大小：", escape(item.size), "\u3000更新：", item.updated,
         "<br><span class=\"intro\">");
  return out + escape(blurb(item, 2)) + "</span></dd></dl>\n";
}

// The second skin lists books as rows of a table: a row per book, its blurb in the row below.
std::string listing_row(const site& at, const book& item) {
  // Writes two table rows per book. The colspan of 5 matches the five cells of the first row and
  // the five column heads in `listing_entries`; a new column changes all three.
  std::string out = "<tr class=\"book-row\"><td class=\"book-name\"><a href=\"";
  append(out, book_path(item), "\">", escape(item.title), "</a></td><td class=\"book-cat\">[",
         escape(at.books.category_of(item).name), "]</td><td class=\"book-author\">",
         escape(item.author), "</td><td class=\"book-size\">", escape(item.size),
         "</td><td class=\"book-date\">", item.updated, "</td></tr>\n");
  return out + "<tr class=\"book-intro\"><td colspan=\"5\">" + escape(blurb(item, 2)) +
         "</td></tr>\n";
}

// One page's books, in the skin's markup.
std::string listing_entries(const site& at, const std::vector<const book*>& entries) {
  // The list is empty when a search finds nothing or the page number is past the end. The first
  // skin then puts the message in its usual container, and the second returns early so that no
  // table with only a head row is written.
  std::string out;
  if (at.look == skin::first) {
    out += "<div class=\"list-body\">\n";
    for (const auto* item : entries) out += listing_entry(at, *item);
    if (entries.empty()) out += "<p class=\"empty\">没有更多内容了。</p>\n";
    return out + "</div>\n";
  }
  out += "<div class=\"results\">\n";
  if (entries.empty()) return out + "<p class=\"no-results\">没有更多内容了。</p>\n</div>\n";
  out +=
      "<table class=\"book-table\"><tbody>\n<tr class=\"book-head\"><th>书名</th><th>分类</th>"
      "<th>作者</th><th>大小</th><th>更新</th></tr>\n";
  for (const auto* item : entries) out += listing_row(at, *item);
  return out + "</tbody></table>\n</div>\n";
}

// Links to the first, previous, next and last page and to each page by number, with the current
// one in bold instead of linked. On page 2 of 3 that is first, previous (1), 1, bold 2, 3, next
// (3), last (3). Past the last page there is no next link and no bold number.
std::string pagination(std::size_t page, std::size_t pages,
                       const std::function<std::string(std::size_t)>& href) {
  std::string out = "<div class=\"pages\">";
  append(out, "<span>第", std::to_string(page), "/", std::to_string(pages), "页</span>");
  // `href` returns a plain address. It is escaped here because search addresses contain "&", which
  // has to be written as an entity inside an attribute.
  append(out, "<a href=\"", escape(href(1)), "\">首页</a>");
  if (page > 1) append(out, "<a href=\"", escape(href(page - 1)), "\">上一页</a>");
  for (std::size_t n = 1; n <= pages; ++n) {
    if (n == page) {
      append(out, "<b>", std::to_string(n), "</b>");
    } else {
      append(out, "<a href=\"", escape(href(n)), "\">", std::to_string(n), "</a>");
    }
  }
  if (page < pages) append(out, "<a href=\"", escape(href(page + 1)), "\">下一页</a>");
  append(out, "<a href=\"", escape(href(pages)), "\">尾页</a>");
  return out + "</div>\n";
}

// What a category page and a search page hand to the shared listing code. Both fill it by
// position, so the order of the fields matters.
struct listing {
  // Plain text, escaped when `listing_main` writes it.
  std::string heading;
  // Already HTML and inserted as it is, so whoever fills it must escape names first.
  std::string crumb;
  std::vector<const book*> books;  // all of them, not just this page's
  // Counted from 1, and possibly beyond the last page.
  std::size_t page;
  // Gives the plain address of page n. It may hold references to its maker's arguments, so a
  // `listing` should not outlive the call that built it.
  std::function<std::string(std::size_t)> href;
  std::string picks_heading;
  // Books for the cards under the page links, already ordered and cut by the caller.
  std::vector<const book*> picks;
};

std::string listing_main(const site& at, const listing& shown) {
  std::string out =
      "<div class=\"main-col\">\n<div class=\"crumbs\">当前位置：<a href=\"/\">首页</a>";
  // The total after the heading counts the full list, while `page_slice` picks the entries for
  // this page. This is why `books` has to arrive uncut.
  append(out, " &gt; ", shown.crumb, "</div>\n<div class=\"list-hd\"><h2>", escape(shown.heading),
         "</h2><span>共 ", std::to_string(shown.books.size()), " 本</span></div>\n",
         listing_entries(at, page_slice(shown.books, shown.page)));
  out += pagination(shown.page, page_count(shown.books.size()), shown.href);
  out += book_cards(at, shown.picks_heading, shown.picks);
  out += book_cards(at, "编辑推荐", most_read(all_books(at.books), 9));
  out += update_table(at, 36);
  out += recent_comments(at, 16);
  return out + "</div>\n";
}

// The main and side columns each close their own div, so the one "</div>" here ends the element
// from `content_open`. The directory and the footer come after it, outside the content.
std::string listing_page(const site& at, const listing& shown, const page_head& head,
                         const std::vector<const book*>& ranked, std::string_view ranked_heading) {
  std::string out = page_start(at, head);
  append(out, content_open(at), listing_main(at, shown), side_column(at, ranked, ranked_heading),
         "</div>\n", site_directory(at));
  return out + page_end(at);
}

// ---- Book and download pages ----

// The information paragraph: pieces separated by <br/>. The size line must end right
// after the size, since Folvanta shows what follows the label unchanged; the description
// lines carry the ideographic and plain blanks that real pages have around them.
std::string information_paragraph(const book& item, std::string_view class_name) {
  std::string out = "<p class=\"";
  append(out, class_name, "\">");
  // The escaped size stands directly between the label and the break. A blank or a tag added there
  // would become part of the size that is shown.
  append(out, size_label, escape(item.size), "<br/>\n\u3000\u3000作\u3000\u3000者：",
         escape(item.author), "<br/>\n<br/>\n");
  for (std::size_t i = 0; i < item.description.size(); ++i) {
    const auto trailing = i % 2 == 0 ? "" : "\u3000 ";
    append(out, i == 2 ? " " : "\u3000\u3000", escape(item.description[i]), trailing, "<br/>\n");
  }
  return out + "</p>\n";
}

// Some pages of the old template put the author inside the heading.
bool heading_names_author(const book& item) {
  // Decided by the last character of the id, so a given book always gets the same form: "17" and
  // "28" name the author, "19" does not. The id must not be empty, since `back()` on an empty
  // string is undefined.
  return item.id.back() == '7' || item.id.back() == '8';
}

// The book's title as a heading element: `open` and `close` are its tags.
std::string book_heading(const book& item, std::string_view open = "<h1>",
                         std::string_view close = "</h1>") {
  // The author goes inside the heading element, in a <small> after the title, so the heading's
  // full text is then longer than the title alone.
  std::string out(open);
  out += escape(item.title);
  if (heading_names_author(item)) out += "<small>作者：" + escape(item.author) + "</small>";
  append(out, close, "\n");
  return out;
}

// Ends with a link to the book's own page, which on the download page is the way back to it.
std::string crumbs_for(const site& at, const book& item) {
  const auto& group = at.books.category_of(item);
  std::string out = "<div class=\"crumbs\">当前位置：<a href=\"/\">首页</a> &gt; <a href=\"";
  append(out, category_path(group, 1), "\">", escape(group.name), "</a> &gt; <a href=\"",
         book_path(item), "\">", escape(item.title), "</a></div>\n");
  return out;
}

// Writes all paragraphs of chapter 1, generated from the book, each indented with two ideographic
// blanks.
std::string chapter_preview(const book& item) {
  const auto first = make_chapter(item, 1);
  std::string out = "<div class=\"preview\"><h3>在线试读：";
  append(out, escape(first.heading), "</h3>\n");
  for (const auto& paragraph : first.paragraphs) {
    append(out, "<p>\u3000\u3000", escape(paragraph), "</p>\n");
  }
  return out + "</div>\n";
}

std::string book_content(const site& at, const book& item) {
  const auto& group = at.books.category_of(item);
  std::string out = "<div id=\"content\">\n";
  append(out, crumbs_for(at, item), "<div class=\"bookinfo\">\n", book_heading(item),
         "<p class=\"cover\"><img src=\"", cover_path(item), "\" alt=\"", escape(item.title),
         "\"></p>\n", information_paragraph(item, "info"), "<p class=\"meta\">分类：",
         escape(group.name), "\u3000更新时间：", item.updated, "\u3000阅读人数：",
         std::to_string(readers_of(item)), "\u3000格式：TXT</p>\n</div>\n");
  // "#comments" points to the id that `comments_for` sets. That block is a separate part of the
  // page, added by `book_page`, so renaming the id means changing both skins' links as well.
  append(out, "<div class=\"pagefujian\"><div class=\"down_2\"><a title=\"点击下载\" href=\"",
         download_path(item), "\">TXT电子书下载</a></div><div class=\"down_3\"><a ",
         "href=\"#comments\">发表书评</a></div></div>\n");
  return out + chapter_preview(item) + "</div>\n";
}

// The second skin's book: an article whose card holds the heading, the cover and the facts (the
// same information paragraph), and a list of links to get the book.
std::string book_article(const site& at, const book& item) {
  // Uses the same helpers as `book_content` for crumbs, heading, information paragraph and
  // preview, with other tags and class names passed in, so a change to the facts reaches both
  // skins.
  const auto& group = at.books.category_of(item);
  std::string out = "<article class=\"book\" id=\"book-";
  append(out, item.id, "\">\n", crumbs_for(at, item), "<div class=\"book-card\">\n",
         "<div class=\"book-head\">", book_heading(item, "<h2 class=\"book-name\">", "</h2>"),
         "</div>\n", "<div class=\"book-cover\"><img src=\"", cover_path(item), "\" alt=\"",
         escape(item.title), "\"></div>\n<div class=\"book-info\">\n",
         information_paragraph(item, "facts"), "<p class=\"book-meta\">分类：", escape(group.name),
         "\u3000更新时间：", item.updated, "\u3000阅读人数：", std::to_string(readers_of(item)),
         "\u3000格式：TXT</p>\n</div>\n</div>\n");
  append(out, "<ul class=\"get-book\"><li class=\"get-txt\"><a rel=\"nofollow\" href=\"",
         download_path(item), "\">TXT电子书下载</a></li><li class=\"get-comment\"><a ",
         "href=\"#comments\">发表书评</a></li></ul>\n");
  return out + chapter_preview(item) + "</article>\n";
}

// Numbers run upwards, so the comments stand in order of time, from 8 to 17 o'clock of the same
// day. The form only shows a message: its handler returns false, which stops the browser from
// submitting.
std::string comments_for(const book& item) {
  std::string out =
      "<div class=\"comments\" id=\"comments\"><div class=\"hd\"><h3>读者书评</h3></div>\n<ul>\n";
  for (std::size_t i = 0; i < comments_per_book; ++i) {
    const auto said = comment_on(item, i);
    append(out, "<li><span class=\"who\">", said.who, "</span><span class=\"when\">", said.when,
           "</span>\n<p class=\"said\">", said.text, "</p></li>\n");
  }
  out +=
      "</ul>\n<form class=\"comment-form\" action=\"#comments\" method=\"get\" "
      "onsubmit=\"alert('示例站点不保存书评');return false;\"><textarea "
      "placeholder=\"说说你对这本书的看法……\"></textarea><br><button "
      "type=\"submit\">发表</button></form>\n</div>\n";
  return out;
}

std::vector<const book*> same_category_except(const site& at, const book& item) {
  auto books = at.books.books_of(at.books.category_of(item));
  // Compares addresses, not ids, so `item` has to be the catalogue's own object. A copy of the
  // book would match nothing and the book would be recommended on its own page.
  std::erase_if(books, [&](const book* other) { return other == &item; });
  return books;
}

// Offers two files: the first by a path on the current host, the second by a full address starting
// with the site's origin. For id "17" they are /files/17/chapter1.txt and /files/17/17-sample.txt.
std::string download_panel(const site& at, const book& item) {
  std::string out = "<div class=\"panel\">\n<div class=\"panel-heading\">《";
  append(out, escape(item.title), "》下载地址</div>\n<div class=\"panel-body\">\n");
  append(out, "<span class=\"downfile\"><a href=\"/files/", item.id,
         "/chapter1.txt\">TXT下载（第一章）</a></span>\n");
  append(out, "<span class=\"downfile\"><a href=\"", escape(at.origin), "/files/", item.id, "/",
         item.id, "-sample.txt\">备用下载（试读合集）</a></span>\n");
  return out + "</div>\n</div>\n";
}

// The second skin's download entries: items of a list, each a link and a note.
std::string download_list(const site& at, const book& item) {
  // Links to the same two addresses as `download_panel`, so a change to the file paths has to be
  // made in both.
  std::string out = "<div class=\"download-box\">\n<h2 class=\"download-title\">《";
  append(out, escape(item.title), "》下载地址</h2>\n<ul class=\"download-list\">\n");
  append(out, "<li class=\"download-item\"><a class=\"file-link\" href=\"/files/", item.id,
         "/chapter1.txt\">TXT下载（第一章）</a><span class=\"file-note\">全本</span></li>\n");
  append(out, "<li class=\"download-item\"><a class=\"file-link\" href=\"", escape(at.origin),
         "/files/", item.id, "/", item.id,
         "-sample.txt\">备用下载（试读合集）</a><span class=\"file-note\">试读</span></li>\n");
  return out + "</ul>\n</div>\n";
}

std::string download_help() {
  return "<div class=\"side-box\"><div class=\"hd\"><h3>下载说明</h3></div>\n"
         "<ol class=\"panel-help\">\n"
         "<li>点击上方任一地址即可下载，文件为 UTF-8 编码的 TXT 文本。</li>\n"
         "<li>如下载地址失效，请换用备用地址。</li>\n"
         "<li>推荐使用手机阅读器或电脑记事本打开。</li>\n"
         "<li>本站文件均为示例内容，请勿用于其他用途。</li>\n"
         "</ol></div>\n";
}

}  // namespace

// The empty slug in the head means that no category is highlighted in the navigation. The blocks
// follow in a fixed order in both skins; only their markup depends on the look.
std::string home_page(const site& at) {
  std::string out = page_start(at, {"好书TXT免费下载",
                                    "青简书苑：小说TXT全集免费下载，"
                                    "玄幻、武侠、都市、历史、科幻、悬疑、游戏各类好书。",
                                    "/", ""});
  append(out, content_open(at),
         "<div class=\"notice\"><b>公告：</b>本站为离线示例站点，"
         "书目与内容均为虚构，可放心试用各项功能。</div>\n");
  out += book_cards(at, "编辑推荐", most_read(all_books(at.books), 6));
  out += category_blocks(at);
  out += book_cards(at, "本周强推", at.books.latest(18));
  out += update_table(at, at.books.books().size());
  out += author_box(at);
  out += book_cards(at, "完本精选", oldest_first(at, 36));
  out += recent_comments(at, 20);
  // Has to stay the last block in the content element, because its heading is the one that the
  // reader of the headings leaves out. A titled block after it would take that place.
  out += friend_links(at);
  return out + "</div>\n" + site_directory(at) + page_end(at);
}

// Shows the same books in both skins, but the first writes the title before the date and the
// second the date before the title. Unlike the home page, it has no directory above the footer.
std::string latest_page(const site& at) {
  std::string out = page_start(at, {"最新入库", "青简书苑最新入库的小说。", "/map.html", ""});
  out += content_open(at);
  const auto latest = at.books.latest(latest_list_length);
  if (at.look == skin::first) {
    out += "<div id=\"content\">\n<h2>最新入库</h2>\n<ul>\n";
    for (const auto* item : latest) {
      append(out, "<li><a href=\"", book_path(*item), "\">", escape(item->title), "</a> <span>",
             item->updated, "</span></li>\n");
    }
    out += "</ul>\n</div>\n";
  } else {
    out += "<div id=\"latest\">\n<h2>最新入库</h2>\n<ol class=\"new-books\">\n";
    for (const auto* item : latest) {
      append(out, "<li><span class=\"new-date\">", item->updated,
             "</span> <a class=\"book\" href=\"", book_path(*item), "\">", escape(item->title),
             "</a></li>\n");
    }
    out += "</ol>\n</div>\n";
  }
  out += book_cards(at, "编辑推荐", most_read(all_books(at.books), 6));
  return out + "</div>\n" + page_end(at);
}

// Reads the category's books once and uses them for the entries, the nine picks and the ranking of
// ten; `most_read` works on copies, so the entries keep the catalogue's order. The head carries
// the page number in its title and path, which gives each page its own canonical address.
std::string category_page(const site& at, const category& group, std::size_t page) {
  const auto books = at.books.books_of(group);
  const listing shown{group.name,
                      escape(group.name),
                      books,
                      page,
                      [&group](std::size_t n) { return category_path(group, n); },
                      "本类推荐",
                      most_read(books, 9)};
  const page_head head{group.name + "小说_第" + std::to_string(page) + "页",
                       group.name + "小说TXT下载，" + group.name + "好书推荐。",
                       category_path(group, page), group.slug};
  return listing_page(at, shown, head, most_read(books, 10), group.name + "排行");
}

// The keyword takes two forms: plain for the texts, and encoded once, when the lambda is made, for
// the addresses. "a b&c" on page 2 gives "/index.php?keyword=a+b%26c&page=2", so the keyword's own
// "&" cannot start a new parameter.
std::string search_page(const site& at, std::string_view keyword, std::size_t page) {
  const std::string words(keyword);
  const auto href = [encoded = form_encode(keyword)](std::size_t n) {
    return "/index.php?keyword=" + encoded + "&page=" + std::to_string(n);
  };
  // The crumb is a fixed text because that field is written without escaping; the visitor's words
  // go only into the heading, which is escaped. `href` is copied here, as the head below still
  // calls it.
  const listing shown{"搜索“" + words + "”的结果",
                      "搜索结果",
                      at.books.search_titles(keyword),
                      page,
                      href,
                      "大家都在看",
                      at.books.latest(9)};
  const page_head head{"搜索：" + words, "在青简书苑搜索“" + words + "”。", href(page), ""};
  return listing_page(at, shown, head, most_read(all_books(at.books), 10), "搜索排行");
}

std::string book_page(const site& at, const book& item) {
  const auto& group = at.books.category_of(item);
  // Needs at least one description line, since `front()` on an empty vector is undefined.
  const page_head head{item.title + "TXT下载_" + item.author,
                       item.title + "，作者：" + item.author + "。" + item.description.front(),
                       book_path(item), group.slug};
  std::string out = page_start(at, head);
  // Both forms of the book close all they open, so cards and comments follow inside the main
  // column in either skin. The side column's ranking is limited to the book's category and may
  // include the book itself, unlike the cards.
  append(out, content_open(at), "<div class=\"main-col\">\n",
         at.look == skin::first ? book_content(at, item) : book_article(at, item),
         book_cards(at, "同类推荐", same_category_except(at, item)), comments_for(item), "</div>\n",
         side_column(at, most_read(at.books.books_of(group), 10), group.name + "排行"), "</div>\n",
         site_directory(at));
  return out + page_end(at);
}

// Has no main and side columns: crumbs, files, help, ranking and latest books stand one below the
// other in the content element, which is closed before the footer.
std::string download_page(const site& at, const book& item) {
  const auto& group = at.books.category_of(item);
  const page_head head{item.title + "TXT下载", item.title + "TXT电子书下载。", download_path(item),
                       group.slug};
  std::string out = page_start(at, head);
  append(out, content_open(at), crumbs_for(at, item),
         at.look == skin::first ? download_panel(at, item) : download_list(at, item),
         download_help(), ranking_box(group.name + "排行", most_read(at.books.books_of(group), 10)),
         latest_box(at, 10), "</div>\n");
  return out + page_end(at);
}

std::string not_found_page(const site& at) {
  std::string out = page_start(at, {"页面不存在", "页面不存在。", "/", ""});
  // Both openings consist of one div and one paragraph, so the shared text can end with the same
  // closing tags for either skin; the last "</div>" closes the content element.
  append(out, content_open(at),
         at.look == skin::first ? "<div class=\"list-body\"><p class=\"empty\">"
                                : "<div class=\"results\"><p class=\"no-results\">",
         "抱歉，您访问的页面不存在或已被删除。<a href=\"/\">返回首页</a></p></div>\n</div>\n");
  return out + page_end(at);
}

}  // namespace folvanta::sample
