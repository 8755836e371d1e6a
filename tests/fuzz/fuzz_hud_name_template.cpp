// The match log's lines: a translation (a language file's text, or the key itself) is the template and
// players' names fill it. Any template and any names must give an ended line within the buffer, the
// template's conversions never reaching printf.
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "Hud/HudText.h"

using namespace qoz;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2 || size > 8192) return 0;
  const unsigned count = data[0] % 4;
  const unsigned room = 1 + data[1];
  // The rest: template, then the names, separated by NUL bytes.
  std::vector<std::string> parts(1);
  for (size_t i = 2; i < size; ++i) {
    if (data[i] == 0)
      parts.emplace_back();
    else
      parts.back().push_back(char(data[i]));
  }
  std::vector<const char*> names;
  for (unsigned i = 0; i < count; ++i) names.push_back(i + 1 < parts.size() ? parts[i + 1].c_str() : "");
  std::vector<char> out(room, 'x');
  const bool accepted = game::FormatNames(out.data(), room, parts[0].c_str(), names.data(), count);
  if (std::memchr(out.data(), 0, room) == nullptr) __builtin_trap();
  // The whole line the template (or, refused, the names alone) makes; what fits must begin it. A
  // name that reached a formatter, or a place filled out of turn, would not.
  std::string whole;
  if (accepted) {
    unsigned next = 0;
    for (const char* p = parts[0].c_str(); *p; ++p) {
      if (*p != '%') {
        whole.push_back(*p);
      } else if (*++p == '%') {
        whole.push_back('%');
      } else {
        if (*p != 's' || next >= count) __builtin_trap();  // an accepted template asks only for names
        whole += names[next++];
      }
    }
  } else {
    for (unsigned i = 0; i < count; ++i) whole += (i ? " " : "") + std::string(names[i]);
  }
  if (whole.compare(0, std::strlen(out.data()), out.data()) != 0) __builtin_trap();
  std::vector<char> line(room);
  std::memcpy(line.data(), out.data(), room);
  game::AppendText(line.data(), room, parts.back().c_str());
  if (std::memchr(line.data(), 0, room) == nullptr) __builtin_trap();
  return 0;
}
