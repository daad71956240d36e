#include "support/fixture_site.h"

namespace folvanta::testing {

void serve_fixture_site(https_fixture& server, const std::string& text) {
  const std::string origin = server.origin();
  server.serve_page("/", R"(<div class="wrap">
<div class="mlist"><div class="title"><strong>玄幻)" +
                             text + R"(</strong><a href=")" + origin +
                             R"(/sort/a">更多</a></div>
  <div class="box"><ul><li><a href="/post/1.html">第一本)" +
                             text + R"(</a></li></ul></div></div>
<div class="mlist"><div class="title"><strong>最新</strong><a href="map.html">更多</a></div></div>
<div class="mlist"><div class="title"><strong>尾</strong></div></div></div>)");
  server.serve_page("/post/1.html", "<h1>第一本" + text +
                                        R"(</h1><div id="content"><div></div><div><p></p><p>)"
                                        "\u3000\u3000小说文件大小：3 MB" +
                                        text + "<br/>作者<br/>描述" + text + R"(</p></div></div>
<div class="pagefujian"><div class="down_2"><a title="点击下载" href="/download/1.html">下载</a>
</div></div>)");
  server.serve_page("/download/1.html",
                    R"(<div class="panel"><div class="panel-body"><span class="downfile">)"
                    R"(<a href="/files/1.txt">全集)" +
                        text + "</a></span></div></div>");
  const std::string listing =
      R"(<dl id="plist"><dt><a href="/post/1.html">列表)" + text + "</a></dt></dl>";
  server.serve_page("/sort/a/page/1", listing);
  server.serve_page("/sort/a/page/2", listing);
  server.serve_page("/index.php", listing);
  server.serve_page("/map.html", R"(<div class="wrap"><div id="content"><ul><li>)"
                                 R"(<a href="/post/1.html">最新)" +
                                     text + "</a></li></ul></div></div>");
}

std::string road_through_every_screen() {
  return "x\n\n"                  // start menu: the pause
         "s\n 书 \n"              // title prompt, search results
         "p2\n0\nb\n"             // second page, a book, back
         "b\nb\n"                 // results, then prompt: back to the start menu
         "0\n0\n"                 // load, first category
         "0\nd\nb\n"              // its book, the download page, back
         "b\nm\np2\nb\n"          // back to the category, its listing
         "b\n1\nm\n0\nb\nb\nb\n"  // the latest list's book, back out
         "q\n";
}

}  // namespace folvanta::testing
