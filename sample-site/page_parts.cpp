/*
 * Builds the HTML pieces that site pages are assembled from, each returned as a string. page_start
 * writes the document head and the top of the body, page_end writes the footer and scripts and
 * closes the document, so a page needs both, with the boxes, cards and directory in between. The
 * path helpers give the pieces one shared form for links to books and categories. Text from the
 * catalogue is encoded at the point where it is inserted: escape for HTML, script_string for
 * inline script. Nothing is remembered between calls; output depends on the arguments and the
 * constants here.
 */
#include "page_parts.h"

#include <algorithm>
#include <array>
#include <utility>

#include "cover_image.h"

namespace folvanta::sample {
namespace {

// Goes into the page head without escape, so it must hold no HTML special characters. The header
// and footer spell the name out in their own literals and do not follow a change here.
constexpr std::string_view site_name = "青简书苑";

// The stylesheet is inline, as on many small download sites, so every page carries it.
constexpr std::string_view stylesheet = R"css(
*{margin:0;padding:0;box-sizing:border-box}
html{background:#f3efe6}
body{font:14px/1.75 "Microsoft YaHei","PingFang SC","Hiragino Sans GB","Noto Sans CJK SC",sans-serif;color:#333;min-width:1000px}
a{color:#2b5c8a;text-decoration:none}
a:hover{color:#c0392b;text-decoration:underline}
ul,ol{list-style:none}
img{border:0;vertical-align:middle}
table{border-collapse:collapse;width:100%}
h2,h3{font-weight:normal}
.topbar{background:#2f2a24;color:#bdb4a4;font-size:12px;height:30px;line-height:30px}
.topbar-inner{width:1000px;margin:0 auto;overflow:hidden}
.topbar-inner .topbar-links{float:right}
.topbar-inner a{color:#e0d6c4;margin:0 4px}
.header{background:#fffdf8;border-bottom:1px solid #e2dccf}
.header-inner{width:1000px;margin:0 auto;height:86px;position:relative}
.logo{position:absolute;left:0;top:18px;font-size:30px;letter-spacing:4px;color:#7a4b1e}
.logo a{color:#7a4b1e}
.logo span{font-size:12px;letter-spacing:0;color:#a89b87;margin-left:10px}
.search{position:absolute;right:0;top:26px}
.search input{width:300px;height:34px;border:2px solid #9c6b3a;border-right:0;padding:0 10px;font-size:14px;outline:none}
.search button{width:80px;height:34px;border:0;background:#9c6b3a;color:#fff;font-size:15px;cursor:pointer}
.search button:hover{background:#7a4b1e}
.hotwords{position:absolute;right:0;top:64px;font-size:12px;color:#999}
.hotwords a{color:#888;margin-left:6px}
.nav{background:#9c6b3a;height:40px}
.nav ul{width:1000px;margin:0 auto}
.nav li{float:left}
.nav li a{display:block;padding:0 17px;line-height:40px;color:#fff;font-size:15px}
.nav li a:hover,.nav li.on a{background:#7a4b1e;text-decoration:none}
.wrap{width:1000px;margin:12px auto;overflow:hidden}
.notice{background:#fffbea;border:1px solid #f0e2b6;padding:6px 12px;margin-bottom:12px;font-size:13px;color:#8a6d3b}
.notice b{color:#c0392b}
.mlist{float:left;width:494px;margin:0 12px 12px 0;background:#fff;border:1px solid #e2dccf;height:372px;overflow:hidden}
.mlist:nth-of-type(2n){margin-right:0}
.mlist .title{height:36px;line-height:36px;border-bottom:2px solid #9c6b3a;padding:0 12px;background:#faf6ee}
.mlist .title strong{font-size:16px;color:#7a4b1e}
.mlist .title a{float:right;font-size:12px;color:#999}
.mlist .box{float:left;width:300px;padding:6px 12px}
.mlist .box li{height:30px;line-height:30px;overflow:hidden;border-bottom:1px dashed #eee}
.mlist .box li .s1{color:#999;font-size:12px;margin-right:4px}
.mlist .box li .s3{float:right;color:#aaa;font-size:12px}
.mlist .rank-side{float:right;width:180px;padding:6px 10px 0 0}
.mlist .rank-side li{height:28px;line-height:28px;overflow:hidden;font-size:13px}
.hd{height:34px;line-height:34px;border-bottom:2px solid #9c6b3a;padding:0 10px;background:#faf6ee}
.hd h3{font-size:15px;color:#7a4b1e;display:inline}
.hd .hd-more{float:right;font-size:12px;color:#999}
.rank li{height:30px;line-height:30px;overflow:hidden;padding:0 10px;border-bottom:1px dashed #eee}
.rank li em{display:inline-block;width:18px;height:18px;line-height:18px;text-align:center;font-style:normal;font-size:12px;background:#ccc;color:#fff;margin-right:6px}
.rank li em.top{background:#c0392b}
.rank li span{float:right;color:#aaa;font-size:12px}
.update-list{clear:both;background:#fff;border:1px solid #e2dccf;margin-bottom:12px}
.update-list td{height:32px;border-bottom:1px dashed #eee;padding:0 6px;font-size:13px;white-space:nowrap;overflow:hidden}
.update-list td.c3{color:#888;max-width:360px;text-overflow:ellipsis}
.update-list td.c5,.update-list td.c6{color:#aaa;font-size:12px}
.cards{clear:both;background:#fff;border:1px solid #e2dccf;margin-bottom:12px;overflow:hidden}
.cards li{float:left;width:33.3%;height:150px;padding:12px;overflow:hidden}
.cards .cover{float:left;margin-right:10px}
.cards .cover img{width:90px;height:120px;background:#eee}
.cards .card-title{font-size:15px;font-weight:bold}
.cards .card-author{color:#999;font-size:12px}
.cards .card-intro{color:#666;font-size:12px;line-height:1.6;height:58px;overflow:hidden}
.links{clear:both;background:#fff;border:1px solid #e2dccf}
.links .title{height:34px;line-height:34px;border-bottom:2px solid #9c6b3a;padding:0 12px;background:#faf6ee}
.links .title strong{color:#7a4b1e}
.links .links-body{padding:8px 12px}
.links .links-body a{margin-right:14px;color:#666;font-size:13px}
.crumbs{height:34px;line-height:34px;font-size:13px;color:#888}
.main-col{float:left;width:720px}
.side-col{float:right;width:268px}
.side-box{background:#fff;border:1px solid #e2dccf;margin-bottom:12px}
.side-box .latest li{height:30px;line-height:30px;overflow:hidden;padding:0 10px;font-size:13px}
.side-box .latest li span{float:right;color:#aaa;font-size:12px}
.tags{padding:10px;line-height:2.2}
.tags a{display:inline-block;padding:0 8px;margin:0 4px 4px 0;background:#f5efe3;color:#7a4b1e;font-size:12px}
.list-hd{height:40px;line-height:40px;border-bottom:2px solid #9c6b3a;background:#faf6ee;padding:0 12px}
.list-hd h2{display:inline;font-size:17px;color:#7a4b1e}
.list-hd span{float:right;color:#999;font-size:12px}
.list-body{background:#fff;border:1px solid #e2dccf;border-top:0;padding:0 12px;margin-bottom:12px}
#plist{padding:12px 0;border-bottom:1px dashed #e5e0d5}
#plist dt{font-size:16px;font-weight:bold}
#plist dt .dt-cat{font-size:12px;font-weight:normal;color:#999;margin-left:8px}
#plist dd{color:#666;font-size:13px}
#plist dd .intro{color:#888}
.empty{padding:40px 0;text-align:center;color:#999}
.pages{text-align:center;padding:10px 0 20px}
.pages a,.pages b,.pages span{display:inline-block;padding:0 10px;height:28px;line-height:28px;border:1px solid #ddd;margin:0 2px;background:#fff}
.pages b{background:#9c6b3a;border-color:#9c6b3a;color:#fff}
.pages span{border:0;background:none;color:#999}
#content{background:#fff;border:1px solid #e2dccf;padding:0 16px 16px;margin-bottom:12px}
#content h1{font-size:24px;color:#333;padding:16px 0 8px;font-weight:normal}
#content h1 small{font-size:14px;color:#999;margin-left:12px}
#content h2{font-size:18px;color:#7a4b1e;padding:12px 0 8px}
#content ul li{height:32px;line-height:32px;border-bottom:1px dashed #eee}
#content ul li span{float:right;color:#aaa;font-size:12px}
.bookinfo{overflow:hidden}
.bookinfo .cover{float:left;margin:0 16px 8px 0}
.bookinfo .cover img{width:120px;height:160px;background:#eee}
.bookinfo .info{color:#555;line-height:2}
.bookinfo .meta{clear:both;color:#999;font-size:12px;padding-top:8px}
.pagefujian{overflow:hidden;padding:12px 0;border-top:1px dashed #eee}
.pagefujian div{float:left;margin-right:12px}
.pagefujian a{display:block;padding:0 22px;height:36px;line-height:36px;background:#c0392b;color:#fff;font-size:15px}
.pagefujian .down_3 a{background:#9c6b3a}
.preview{border-top:1px dashed #eee;padding-top:8px}
.preview h3{font-size:16px;color:#7a4b1e;padding:6px 0}
.preview p{text-indent:0;color:#444;line-height:2;margin-bottom:6px}
.comments{background:#fff;border:1px solid #e2dccf;margin-bottom:12px}
.comments li{padding:10px 12px;border-bottom:1px dashed #eee;overflow:hidden}
.comments .who{color:#2b5c8a;font-size:13px}
.comments .when{float:right;color:#aaa;font-size:12px}
.comments .said{color:#555;padding-top:4px}
.comment-form{padding:12px}
.comment-form textarea{width:100%;height:80px;border:1px solid #ddd;padding:6px}
.comment-form button{margin-top:6px;padding:4px 18px;background:#9c6b3a;color:#fff;border:0}
.panel{background:#fff;border:1px solid #e2dccf;margin-bottom:12px}
.panel-heading{height:38px;line-height:38px;padding:0 12px;border-bottom:2px solid #9c6b3a;background:#faf6ee;color:#7a4b1e;font-size:15px}
.panel-body{padding:16px 12px}
.panel-body .downfile{display:inline-block;margin:0 12px 8px 0}
.panel-body .downfile a{display:block;padding:0 20px;height:36px;line-height:36px;background:#c0392b;color:#fff}
.panel-help{padding:10px 16px;color:#777;font-size:13px}
.panel-help li{list-style:decimal inside;line-height:2}
.feature{float:left;width:300px;height:96px;padding:8px 12px 0;overflow:hidden}
.feature .cover img{width:60px;height:80px;float:left;margin-right:8px}
.feature p{font-size:12px;color:#888;line-height:1.6}
.authors{clear:both;background:#fff;border:1px solid #e2dccf;margin-bottom:12px;overflow:hidden}
.authors li{float:left;width:33.3%;height:30px;line-height:30px;padding:0 12px;overflow:hidden;font-size:13px}
.authors .author-name{color:#7a4b1e;margin-right:6px}
.authors .author-note{color:#aaa;font-size:12px;margin-left:6px}
.directory{clear:both;background:#fff;border:1px solid #e2dccf;margin:0 auto 12px;width:1000px}
.directory .dir{padding:6px 12px;border-bottom:1px dashed #eee;overflow:hidden}
.directory .dir dt{float:left;width:80px;font-weight:bold}
.directory .dir dd{margin-left:80px;line-height:2}
.directory .dir dd a{margin-right:12px;font-size:13px;color:#555}
.footer{background:#2f2a24;color:#8f8777;font-size:12px;padding:16px 0;text-align:center;clear:both}
.footer a{color:#bdb4a4;margin:0 4px}
#gotop{position:fixed;right:30px;bottom:40px;width:44px;height:44px;line-height:44px;text-align:center;background:#9c6b3a;color:#fff;display:none}
)css";

// What the second skin's own class names look like, after the rules both skins share.
constexpr std::string_view second_skin_stylesheet = R"css(
.page-body{width:1000px;margin:12px auto;overflow:hidden}
.shelves{overflow:hidden}
.shelf{float:left;width:494px;margin:0 12px 12px 0;background:#fff;border:1px solid #e2dccf;height:372px;overflow:hidden}
.shelf:nth-of-type(2n){margin-right:0}
.shelf-head{height:36px;line-height:36px;border-bottom:2px solid #9c6b3a;padding:0 12px;background:#faf6ee}
.shelf-head h2{display:inline;font-size:16px;color:#7a4b1e}
.shelf-head .shelf-more{float:right;font-size:12px;color:#999}
.shelf-books{float:left;width:300px;margin:6px 12px}
.shelf-books td{height:30px;border-bottom:1px dashed #eee;white-space:nowrap;overflow:hidden}
.shelf-books .shelf-author,.shelf-books .shelf-size{color:#999;font-size:12px}
.shelf-rank{float:right;width:180px;padding:6px 10px 0 0}
.shelf-rank h3{font-size:14px;color:#7a4b1e}
.shelf-rank li{height:28px;line-height:28px;overflow:hidden;font-size:13px}
.friends{clear:both;background:#fff;border:1px solid #e2dccf}
.friends-body{padding:8px 12px}
.friends-body a{margin-right:14px;color:#666;font-size:13px}
.results{background:#fff;border:1px solid #e2dccf;border-top:0;padding:0 12px;margin-bottom:12px}
.book-table th{text-align:left;color:#999;font-weight:normal;font-size:12px;padding:8px 4px}
.book-table .book-row td{padding:10px 4px 0;font-size:13px}
.book-table .book-name{font-size:16px;font-weight:bold}
.book-table .book-intro td{color:#888;font-size:13px;padding:0 4px 10px;border-bottom:1px dashed #e5e0d5}
.no-results{padding:40px 0;text-align:center;color:#999}
#latest{background:#fff;border:1px solid #e2dccf;padding:0 16px 16px;margin-bottom:12px}
#latest h2{font-size:18px;color:#7a4b1e;padding:12px 0 8px}
.new-books li{height:32px;line-height:32px;border-bottom:1px dashed #eee}
.new-books .new-date{color:#aaa;font-size:12px;margin-right:8px}
.book{display:block;background:#fff;border:1px solid #e2dccf;padding:0 16px 16px;margin-bottom:12px}
.book-card{overflow:hidden}
.book-name{font-size:24px;color:#333;padding:16px 0 8px;font-weight:normal}
.book-name small{font-size:14px;color:#999;margin-left:12px}
.book-cover{float:left;margin:0 16px 8px 0}
.book-cover img{width:120px;height:160px;background:#eee}
.book-info .facts{color:#555;line-height:2}
.book-info .book-meta{clear:both;color:#999;font-size:12px;padding-top:8px}
.get-book{overflow:hidden;padding:12px 0;border-top:1px dashed #eee}
.get-book li{float:left;margin-right:12px}
.get-book a{display:block;padding:0 22px;height:36px;line-height:36px;background:#c0392b;color:#fff;font-size:15px}
.get-book .get-comment a{background:#9c6b3a}
.download-box{background:#fff;border:1px solid #e2dccf;margin-bottom:12px}
.download-title{height:38px;line-height:38px;padding:0 12px;border-bottom:2px solid #9c6b3a;background:#faf6ee;color:#7a4b1e;font-size:15px}
.download-list{padding:16px 12px}
.download-item{display:inline-block;margin:0 12px 8px 0}
.download-item .file-link{display:inline-block;padding:0 20px;height:36px;line-height:36px;background:#c0392b;color:#fff}
.download-item .file-note{color:#aaa;font-size:12px;margin-left:6px}
)css";

// Behaviour that such pages carry inline; written without any closing tag inside
// strings, so the HTML parser sees one plain script element.
constexpr std::string_view page_script = R"js(
(function () {
  var gotop = document.getElementById('gotop');
  function onScroll() {
    var y = document.documentElement.scrollTop || document.body.scrollTop;
    if (gotop) { gotop.style.display = y > 300 ? 'block' : 'none'; }
  }
  window.onscroll = onScroll;
  window.checkSearch = function (form) {
    var words = form.keyword.value.replace(/^[\s\u3000]+|[\s\u3000]+$/g, '');
    if (!words) { alert('请输入要搜索的书名'); return false; }
    form.keyword.value = words;
    return true;
  };
  // Title suggestions from the book index that every page carries.
  var box = document.querySelector('.search input'), list = document.getElementById('suggest');
  if (box && list && window.bookIndex) {
    box.addEventListener('input', function () {
      var words = box.value, shown = 0;
      while (list.firstChild) { list.removeChild(list.firstChild); }
      for (var i = 0; i < bookIndex.length && shown < 10; i++) {
        if (words && bookIndex[i][1].indexOf(words) >= 0) {
          var option = document.createElement('option');
          option.value = bookIndex[i][1];
          option.label = bookIndex[i][2];
          list.appendChild(option);
          shown++;
        }
      }
    });
  }
  window.addFav = function () {
    alert('请按 Ctrl+D 将本站加入收藏夹');
  };
  // Remembers the last books opened, for the "最近阅读" hint on the next visit.
  try {
    var key = 'qj_history', seen = JSON.parse(localStorage.getItem(key) || '[]');
    var m = location.pathname.match(/^\/post\/(\d+)\.html$/);
    if (m && seen.indexOf(m[1]) < 0) {
      seen.unshift(m[1]);
      localStorage.setItem(key, JSON.stringify(seen.slice(0, 20)));
    }
  } catch (e) {}
})();
)js";

// Shared by the header and tag_box, which write the words into HTML unescaped, so an entry must
// hold no "&" or "<". Keep the count in the type equal to the number of entries: a larger count
// would fill up with empty words and give links without text.
constexpr std::array<std::string_view, 8> hot_words{"剑",   "龙",   "之", "星",
                                                    "江湖", "末日", "仙", "夜"};

// An empty current_slug marks the home item as the current one; otherwise the category with the
// same slug is marked. A slug that matches no category leaves the whole bar unmarked. Slugs enter
// the links unescaped, so they must be free of quotes and other HTML special characters.
std::string navigation(const site& at, std::string_view current_slug) {
  std::string out = "<div class=\"nav\"><ul>\n";
  append(out, "<li", current_slug.empty() ? " class=\"on\"" : "", "><a href=\"/\">首页</a></li>\n");
  for (const auto& group : at.books.categories()) {
    append(out, "<li", group.slug == current_slug ? " class=\"on\"" : "", "><a href=\"",
           category_path(group, 1), "\">", escape(group.name), "</a></li>\n");
  }
  out += "<li><a href=\"/map.html\">最新入库</a></li>\n</ul></div>\n";
  return out;
}

// The markup is tied to page_script by name: the class "search", the field "keyword", the id
// "suggest", and the functions checkSearch and addFav. Rename them in both places. The datalist
// starts empty, and the script fills it with up to ten matching titles as the visitor types.
std::string header(const site& at, std::string_view current_slug) {
  std::string out =
      "<div class=\"topbar\"><div class=\"topbar-inner\">"
      "<span>欢迎来到青简书苑，好书TXT免费下载！</span><span class=\"topbar-links\">"
      "<a href=\"/map.html\">最新入库</a>|<a href=\"javascript:void(0)\" "
      "onclick=\"addFav()\">收藏本站</a></span></div></div>\n"
      "<div class=\"header\"><div class=\"header-inner\">\n"
      "<div class=\"logo\"><a href=\"/\">青简书苑</a><span>离线示例站</span></div>\n"
      "<form class=\"search\" action=\"/index.php\" method=\"get\" "
      "onsubmit=\"return checkSearch(this)\"><input type=\"text\" name=\"keyword\" "
      "placeholder=\"输入书名，例如：剑\" autocomplete=\"off\" list=\"suggest\"><button "
      "type=\"submit\">搜 索</button><datalist id=\"suggest\"></datalist></form>\n"
      "<div class=\"hotwords\">热门搜索：";
  for (const auto word : hot_words) {
    // The word appears twice in different forms: encoded in the query of the link, and plain as
    // the link's text.
    append(out, "<a href=\"/index.php?keyword=", form_encode(word), "\">", word, "</a>");
  }
  out += "</div>\n</div></div>\n";
  return out + navigation(at, current_slug);
}

// Cuts off the first five characters, so a date in the form YYYY-MM-DD becomes MM-DD. The text
// must have at least five characters, since substr throws std::out_of_range when the start lies
// past the end.
std::string month_day(const book& item) {
  return item.updated.substr(5);
}

// A JSON string that is also safe inside a <script> element: "<" never appears raw.
std::string script_string(std::string_view text) {
  constexpr std::string_view hex = "0123456789abcdef";
  std::string out = "\"";
  for (const char c : text) {
    // char may be signed, which would make the bytes of Chinese text negative: they would pass the
    // test for control characters below and index hex out of range. As unsigned values they are
    // 0x80 or more and are copied unchanged.
    const auto byte = static_cast<unsigned char>(c);
    if (c == '"' || c == '\\') {
      out += '\\';
      out += c;
    } else if (byte < 0x20 || c == '<' || c == '>' || c == '&') {
      out += "\\u00";
      out += hex[byte >> 4];
      out += hex[byte & 15];
    } else {
      out += c;
    }
  }
  return out + "\"";
}

// [id, title, author] of every book, read by the search box's suggestions.
std::string book_index_script(const site& at) {
  std::string out = "<script>var bookIndex=[";
  // The separator also carries the opening bracket of the entry. The first one has no comma and
  // the later ones do, so no comma is left at the end; an empty catalogue gives a valid empty
  // array.
  const char* separator = "\n[";
  for (const auto& item : at.books.books()) {
    // page_script reads these entries by position, the title at 1 and the author at 2, so the
    // order must not change without it.
    append(out, separator, script_string(item.id), ",", script_string(item.title), ",",
           script_string(item.author), "]");
    separator = ",\n[";
  }
  return out + "];</script>\n";
}

}  // namespace

// Covers both kinds of quotes, so the result fits into attribute values as well as element text.
// Apply it exactly once: a second pass would turn "&amp;" into "&amp;amp;", and the reader would
// see the entity instead of the character.
std::string escape(std::string_view text) {
  std::string out;
  // Only a lower bound, exact when nothing needs escaping; the string grows for each entity.
  out.reserve(text.size());
  for (const char c : text) {
    switch (c) {
      case '&':
        out += "&amp;";
        break;
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      case '"':
        out += "&quot;";
        break;
      case '\'':
        out += "&#39;";
        break;
      default:
        out += c;
    }
  }
  return out;
}

// Works on bytes, so a character outside ASCII becomes several escapes: "剑" is E5 89 91 in UTF-8
// and comes out as "%E5%89%91". also_plain lists further characters to leave as they are, such as
// a slash when a whole path is encoded.
std::string percent_encode(std::string_view text, std::string_view also_plain, bool blank_as_plus) {
  constexpr std::string_view hex = "0123456789ABCDEF";
  std::string out;
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    // Explicit ranges keep the result independent of the locale, which isalnum would not.
    const bool plain = (byte >= '0' && byte <= '9') || (byte >= 'A' && byte <= 'Z') ||
                       (byte >= 'a' && byte <= 'z') || c == '-' || c == '_' || c == '.' ||
                       also_plain.find(c) != std::string_view::npos;
    if (plain) {
      // This test comes first, so a blank listed in also_plain stays a blank even with
      // blank_as_plus. A literal "+" is escaped as "%2B" unless listed there, which keeps it apart
      // from a blank written as "+".
      out += c;
    } else if (c == ' ' && blank_as_plus) {
      out += '+';
    } else {
      out += '%';
      out += hex[byte >> 4];
      out += hex[byte & 15];
    }
  }
  return out;
}

// page_script matches this same form, "/post/", digits and ".html", to note which books were
// opened; a new form here needs a new pattern there.
std::string book_path(const book& item) {
  return "/post/" + item.id + ".html";
}

std::string download_path(const book& item) {
  return "/download/" + item.id + ".html";
}

// Pages 0 and 1 both give the bare address, so the first page has a single link form. Page 2 of
// slug "x" is "/sort/x/page/2".
std::string category_path(const category& group, std::size_t page) {
  const std::string first = "/sort/" + group.slug;
  return page <= 1 ? first : first + "/page/" + std::to_string(page);
}

// Fills in the category's link template. Each placeholder is replaced wherever it occurs, {origin}
// before {slug}, and a template with neither comes back unchanged. The result is not escaped for
// HTML.
std::string more_link(const site& at, const category& group) {
  std::string link = group.more_link;
  for (const auto& [placeholder, value] :
       {std::pair<std::string_view, std::string_view>{"{origin}", at.origin},
        {"{slug}", group.slug}}) {
    // The next search starts behind the inserted value, not at it. A value that contained its own
    // placeholder would otherwise be expanded again and again without end.
    for (auto found = link.find(placeholder); found != std::string::npos;
         found = link.find(placeholder, found + value.size())) {
      link.replace(found, placeholder.size(), value);
    }
  }
  return link;
}

// Derives a made-up reader count from the id, so a book shows the same number on every page and
// after a restart without anything being stored. The id is expected to consist of digits.
unsigned readers_of(const book& item) {
  unsigned seed = 0;
  for (const char c : item.id) seed = seed * 10 + static_cast<unsigned>(c - '0');
  // The remainder is 0 to 97999, so the result lies between 2000 and 99999. Id "12" gives 12 *
  // 7919 + 104729 = 199757, remainder 3757, result 5757. Long ids may overflow, which for unsigned
  // values is a defined wrap and still lands in the range.
  return (seed * 7919u + 104729u) % 98000u + 2000u;
}

// Takes the list by value because it sorts and shortens it; the caller's order is untouched.
std::vector<const book*> most_read(std::vector<const book*> books, std::size_t count) {
  // Sorts by descending count. The stable sort keeps books with equal counts in the order they
  // came in, so the ranking does not vary between calls.
  std::ranges::stable_sort(books, std::ranges::greater{},
                           [](const book* item) { return readers_of(*item); });
  // The size check matters: resize on a shorter list would pad it with null pointers, which
  // ranking_box and book_cards would dereference.
  if (books.size() > count) books.resize(count);
  return books;
}

std::vector<const book*> all_books(const catalogue& books) {
  std::vector<const book*> all;
  // item has to be a reference: the address of a loop copy would dangle at once. The pointers are
  // borrowed from the catalogue and must not be used after it is gone or its list of books has
  // changed.
  for (const auto& item : books.books()) all.push_back(&item);
  return all;
}

// Leaves the body element open for the content that follows; page_end closes it.
std::string page_start(const site& at, const page_head& head) {
  std::string out =
      "<!DOCTYPE html>\n<html lang=\"zh-CN\">\n<head>\n<meta charset=\"utf-8\">\n"
      "<meta http-equiv=\"X-UA-Compatible\" content=\"IE=edge\">\n"
      "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n";
  append(out, "<title>", escape(head.title), "_", site_name, "</title>\n");
  append(out, "<meta name=\"keywords\" content=\"", escape(head.title), ",TXT下载,小说下载,电子书,",
         site_name, "\">\n");
  append(out, "<meta name=\"description\" content=\"", escape(head.description), "\">\n");
  // Origin and path are joined without a separator, and options.h keeps the origin free of a
  // trailing slash, so head.path has to begin with one. Escaping comes after the join, so an "&"
  // in a query is written as "&amp;", which a browser reads back as "&".
  append(out, "<link rel=\"canonical\" href=\"", escape(at.origin + head.path), "\">\n");
  // The second skin adds to the shared rules and does not replace them. Its sheet has to come
  // last, because of two CSS rules with equal specificity the later one wins. Both sheets are
  // inserted raw and so must not contain a closing style tag.
  append(out, "<style>", stylesheet, at.look == skin::second ? second_skin_stylesheet : "",
         "</style>\n</head>\n<body>\n");
  return out + header(at, head.current_slug);
}

// The footer repeats the category links of the navigation, in the same catalogue order. The whole
// book index is sent with the page as well, so page size grows with the catalogue.
std::string page_end(const site& at) {
  std::string out = "<div class=\"footer\">\n<p><a href=\"/\">首页</a>";
  for (const auto& group : at.books.categories()) {
    append(out, "|<a href=\"", category_path(group, 1), "\">", escape(group.name), "</a>");
  }
  // The id "gotop" is what page_script looks up. The stylesheet hides the link at first, and the
  // script shows it once the page is scrolled by more than 300 pixels.
  out +=
      "|<a href=\"/map.html\">最新入库</a></p>\n"
      "<p>本站为 Folvanta 的离线示例站点：书名、作者、简介与章节均为虚构，仅供试用。</p>\n"
      "<p>本站所有小说均来自网友上传，如有侵权请联系删除。Copyright &copy; 青简书苑</p>\n"
      "</div>\n<a id=\"gotop\" href=\"#\">顶部</a>\n";
  // The index must come before page_script, which tests window.bookIndex once as it runs and
  // attaches no suggestions if it is not there yet. Both stand at the end of the body because the
  // script looks up the search box and the top link immediately, so these must already be parsed.
  append(out, book_index_script(at), "<script>", page_script, "</script>\n</body>\n</html>\n");
  return out;
}

// Numbers the books in the order given and does not sort, so pass a list that is already ranked,
// such as the result of most_read. An empty list gives the heading over an empty list element.
std::string ranking_box(std::string_view heading, const std::vector<const book*>& books) {
  std::string out = "<div class=\"side-box\"><div class=\"hd\"><h3>";
  append(out, escape(heading), "</h3></div>\n<ol class=\"rank\">\n");
  std::size_t place = 0;
  for (const auto* item : books) {
    // Counting up before use makes the first place 1, so places 1 to 3 get the highlighted number
    // and the fourth does not.
    ++place;
    append(out, "<li><em", place <= 3 ? " class=\"top\"" : "", ">", std::to_string(place),
           "</em><a href=\"", book_path(*item), "\" title=\"", escape(item->title), "\">",
           escape(item->title), "</a><span>", std::to_string(readers_of(*item)), "</span></li>\n");
  }
  return out + "</ol></div>\n";
}

// Which books appear, and in what order, is decided by the catalogue's latest(count); this
// function only lays them out, with the date shortened by month_day.
std::string latest_box(const site& at, std::size_t count) {
  std::string out =
      "<div class=\"side-box\"><div class=\"hd\"><h3>最新入库</h3><a class=\"hd-more\" "
      "href=\"/map.html\">更多&gt;&gt;</a></div>\n<ul class=\"latest\">\n";
  for (const auto* item : at.books.latest(count)) {
    append(out, "<li><a href=\"", book_path(*item), "\">", escape(item->title), "</a><span>",
           month_day(*item), "</span></li>\n");
  }
  return out + "</ul></div>\n";
}

// Mixes two kinds of links that look alike: category tags open the first page of the category,
// while hot words start a search for the word.
std::string tag_box(const site& at) {
  std::string out =
      "<div class=\"side-box\"><div class=\"hd\"><h3>热门标签</h3></div>\n<div class=\"tags\">";
  for (const auto& group : at.books.categories()) {
    append(out, "<a href=\"", category_path(group, 1), "\">", escape(group.name), "</a>");
  }
  for (const auto word : hot_words) {
    append(out, "<a href=\"/index.php?keyword=", form_encode(word), "\">", word, "</a>");
  }
  return out + "</div></div>\n";
}

std::string book_cards(const site& at, std::string_view heading,
                       const std::vector<const book*>& books) {
  std::string out = "<div class=\"cards\"><div class=\"hd\"><h3>";
  append(out, escape(heading), "</h3></div>\n<ul>\n");
  for (const auto* item : books) {
    // Used for both the cover image and the title, so that the two links of a card lead to the
    // same page.
    const auto link = book_path(*item);
    append(out, "<li><a class=\"cover\" href=\"", link, "\"><img src=\"", cover_path(*item),
           "\" alt=\"", escape(item->title),
           "\"></a><div class=\"card-text\"><a class=\"card-title\" href=\"", link, "\">",
           escape(item->title), "</a>\n<p class=\"card-author\">",
           escape(at.books.category_of(*item).name), " / ", escape(item->author), " / ",
           escape(item->size), "</p>\n<p class=\"card-intro\">");
    // The lines are joined with nothing between them, so "ab" and "cd" show as "abcd". That suits
    // Chinese text, which puts no blanks between sentences.
    for (const auto& line : item->description) out += escape(line);
    out += "</p></div></li>\n";
  }
  return out + "</ul></div>\n";
}

// Lists the books by category, one row per category in catalogue order. A category without books
// still gets its row, with an empty list of links.
std::string site_directory(const site& at) {
  std::string out = "<div class=\"directory\"><div class=\"hd\"><h3>全站书目</h3></div>\n";
  for (const auto& group : at.books.categories()) {
    append(out, "<dl class=\"dir\"><dt><a href=\"", category_path(group, 1), "\">",
           escape(group.name), "</a></dt><dd>");
    for (const auto* item : at.books.books_of(group)) {
      // The author goes into the title attribute, so it shows as a tooltip while the visible text
      // stays short.
      append(out, "<a href=\"", book_path(*item), "\" title=\"", escape(item->author), "\">",
             escape(item->title), "</a>");
    }
    out += "</dd></dl>\n";
  }
  return out + "</div>\n";
}

}  // namespace folvanta::sample
