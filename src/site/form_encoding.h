#pragma once

#include <string>
#include <string_view>

namespace folvanta {

// `value`'s bytes as the value of an application/x-www-form-urlencoded query, as libcurl appends
// one: a blank becomes "+", letters, digits and "-._~" stay, every other byte is "%xx" in lower
// case.
std::string form_encode(std::string_view value);

}  // namespace folvanta
