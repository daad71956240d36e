#include "chapter.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cstdint>
#include <string_view>

namespace folvanta::sample {
namespace {

constexpr std::array<std::string_view, 6> openings{
    "天刚蒙蒙亮，远处的屋檐还浸在一层薄薄的雾气里。",
    "那一年的雨下得格外久，街角的青石板上长出了细细的苔痕。",
    "风从北边吹过来，带着一点说不清的凉意。",
    "钟声敲过三下，四周忽然安静得出奇。",
    "夜色像一块洗得发白的旧布，松松地搭在城头。",
    "没有人记得这一天是怎样开始的，只记得那天的天空特别高。",
};

// Ten stock sentences; a step of 3 through them (coprime with 10) never repeats one
// within a chapter.
constexpr std::array<std::string_view, 10> interludes{
    "“你真的想好了？”身后有人轻声问道。",
    "没有回答。只有一阵脚步声，渐渐远去。",
    "桌上的茶早已凉透，杯沿上还留着一圈淡淡的水痕。",
    "有些事情，一旦开始，就再也没有回头的余地。",
    "窗外传来几声犬吠，又很快被风声吞没。",
    "那是一种很奇怪的感觉，仿佛一切早已写好，只等着有人把它念出来。",
    "他停下脚步，抬头望了一眼，随即又低下头去。",
    "路还很长，可总得有人先迈出第一步。",
    "灯芯噼啪响了一声，屋子里的影子跟着晃了晃。",
    "多年以后回想起来，那一刻的每一个细节都还清清楚楚。",
};
constexpr std::size_t interlude_step = 3;

// Longer scene paragraphs; a step of 3 through eight (coprime) never repeats one either.
constexpr std::array<std::string_view, 8> scenes{
    "街上的行人渐渐多了起来，挑担的、推车的、赶路的，各自忙着各自的事情，谁也没有注意到角落里那个沉"
    "默的身影。",
    "屋里陈设简单，一张木桌，两把旧椅，墙上挂着一幅看不清落款的字画。桌角压着一封信，信封已经泛黄，"
    "封口却从未拆开。",
    "远处传来一阵急促的马蹄声，由远及近，又由近及远，最后消失在长街的尽头，只留下一地被惊起的尘土"
    "。",
    "那天晚上，月亮很圆，照得院子里一片雪白。老槐树的影子落在地上，随着夜风轻轻摇动，像一只欲言又止"
    "的手。",
    "所有的线索都摊在桌上，一条一条地重新梳理。每一条看起来都毫无关联，可放在一起，又隐约指向同一个"
    "方向。",
    "雨停之后，空气里弥漫着泥土和青草的气味。屋檐上的水珠一颗接一颗地落下来，在石阶上敲出清脆的声响"
    "。",
    "人群中有人认出了那张面孔，低声议论起来。议论声像水波一样一圈圈荡开，很快便传遍了整条街。",
    "灯下的影子被拉得很长。没有人说话，那件旧物被小心地收了起来，仿佛那是世上最重要的东西。",
};
constexpr std::size_t scene_step = 3;

constexpr std::array<std::string_view, 3> closings{
    "故事，就从这里开始。",
    "而这一切，不过是一个开端。",
    "第二天醒来的时候，一切都不一样了。",
};

constexpr std::array<std::string_view, 6> first_headings{"风起", "初见", "启程",
                                                         "旧梦", "异变", "雨夜"};
constexpr std::array<std::string_view, 6> later_headings{"余波", "山外", "故人",
                                                         "抉择", "暗流", "长路"};
constexpr std::array<std::string_view, 9> numerals{"一", "二", "三", "四", "五",
                                                   "六", "七", "八", "九"};

constexpr std::string_view indent = "\u3000\u3000";
constexpr std::string_view invented_note = "（本章内容由示例站点根据书目资料生成，纯属虚构。）";

// FNV-1a over the book id and the purpose: the same book always gets the same choices,
// and different purposes do not all pick the same position.
std::size_t pick(const book& item, std::uint32_t purpose, std::size_t count) {
  std::uint32_t hash = 2166136261u ^ purpose;
  for (const unsigned char c : item.id) hash = (hash ^ c) * 16777619u;
  return hash % count;
}

// A chapter number as a Chinese book writes it: 九, 十, 十一, 二十, 一百零五, 一千零一十.
std::string chinese_number(int number) {
  if (number < 10) return std::string(numerals[static_cast<std::size_t>(number - 1)]);
  static constexpr std::array<std::string_view, 4> units{"千", "百", "十", ""};
  static constexpr std::array<int, 4> values{1000, 100, 10, 1};
  std::string text;
  bool zero_pending = false;
  for (std::size_t i = 0; i < units.size(); ++i) {
    const int digit = number / values[i] % 10;
    if (digit == 0) {
      zero_pending = !text.empty();
      continue;
    }
    if (zero_pending) text += "零";
    zero_pending = false;
    // Ten to nineteen read "十…", not "一十…".
    if (!(digit == 1 && i == 2 && number < 20)) {
      text += numerals[static_cast<std::size_t>(digit - 1)];
    }
    text += units[i];
  }
  return text;
}

std::string heading_of(const book& item, int number) {
  const auto& names = number == 1 ? first_headings : later_headings;
  const auto name = names[pick(item, 10 + static_cast<std::uint32_t>(number), names.size())];
  return "第" + chinese_number(number) + "章\u3000" + std::string(name);
}

// The description lines, in order for the first chapter and backwards for later ones,
// each followed by a stock sentence, with scenes after the opening, after the first
// line and before the end, so the chapter reads as prose, not as a blurb.
std::vector<std::string> paragraphs_of(const book& item, int number) {
  const auto salt = static_cast<std::uint32_t>(number);
  auto next_interlude = pick(item, 20 + salt, interludes.size());
  auto next_scene = pick(item, 40 + salt, scenes.size());
  const auto add_scene = [&](std::vector<std::string>& paragraphs) {
    paragraphs.emplace_back(scenes[next_scene]);
    next_scene = (next_scene + scene_step) % scenes.size();
  };
  std::vector<std::string> paragraphs{std::string(openings[pick(item, salt, openings.size())])};
  add_scene(paragraphs);
  auto lines = item.description;
  if (number > 1) std::ranges::reverse(lines);
  for (std::size_t i = 0; i < lines.size(); ++i) {
    paragraphs.push_back(lines[i]);
    paragraphs.emplace_back(interludes[next_interlude]);
    next_interlude = (next_interlude + interlude_step) % interludes.size();
    if (i == 0) add_scene(paragraphs);
  }
  add_scene(paragraphs);
  paragraphs.emplace_back(closings[pick(item, 30 + salt, closings.size())]);
  return paragraphs;
}

void append_chapter(std::string& text, const chapter& part) {
  text += part.heading + "\n\n";
  for (const auto& paragraph : part.paragraphs) {
    text.append(indent).append(paragraph).append("\n\n");
  }
}

std::string title_lines(const book& item) {
  return "《" + item.title + "》\n作者：" + item.author + "\n";
}

// Chapters from the first on, until `text` holds about `bytes`, then the note.
void append_chapters(std::string& text, const book& item, std::size_t bytes) {
  text.reserve(bytes + 4096);
  for (int number = 1; number == 1 || text.size() + invented_note.size() < bytes; ++number) {
    append_chapter(text, make_chapter(item, number));
  }
  text.append(invented_note).append("\n");
}

}  // namespace

chapter make_chapter(const book& item, int number) {
  return chapter{heading_of(item, number), paragraphs_of(item, number)};
}

std::size_t size_in_bytes(const book& item) {
  double value = 0;
  const char* const last = item.size.data() + item.size.size();
  const auto [end, error] = std::from_chars(item.size.data(), last, value);
  const std::string_view unit(end, static_cast<std::size_t>(last - end));
  constexpr std::size_t fallback = 2 * 1024 * 1024;
  if (error != std::errc{} || value <= 0) return fallback;
  if (unit == " MB") return static_cast<std::size_t>(value * 1024 * 1024);
  if (unit == " KB") return static_cast<std::size_t>(value * 1024);
  return fallback;
}

std::string whole_book_file(const book& item) {
  std::string text = title_lines(item) + "\n";
  append_chapters(text, item, size_in_bytes(item));
  return text;
}

std::string sample_file(const book& item, const category& group) {
  std::string text = title_lines(item);
  text += "分类：" + group.name + "\n大小：" + item.size + "\n更新：" + item.updated + "\n\n";
  text += "内容简介：\n";
  for (const auto& line : item.description) text.append(indent).append(line).append("\n");
  text += "\n" + std::string(48, '-') + "\n\n";
  append_chapters(text, item, size_in_bytes(item) / 2);
  return text;
}

}  // namespace folvanta::sample
