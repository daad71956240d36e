// A hostile layout file, read as a user's is: refused or read, never a crash, and every refusal
// one neutralised line that names the file and a line. Shapes of many dotted parts come through
// expand_shape.
#include <cstdint>
#include <string>

#include "fuzz_support.h"
#include "settings/dotted_keys.h"
#include "settings/layout_file.h"
#include "text/printable.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace folvanta::fuzz;
  const std::string text = expand_shape(as_text(data, size));
  try {
    folvanta::read_layout(text, "fuzz.toml");
    check(!folvanta::line_of_overdotted_key(text), "a file with an over-dotted key is refused");
  } catch (const folvanta::layout_error& error) {
    const std::string line = error.what();
    check(line.starts_with("fuzz.toml:"), "a refusal names the file", line);
    check(line == folvanta::one_line(line), "a refusal is one neutralised line", line);
  }
  return 0;
}
