#pragma once
// A language file of the translation provider in text form, from the texts of its keys in order.
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

namespace qoz::test {

inline std::string LanguageFile(const std::vector<std::pair<std::string, std::string>>& texts) {
  std::string keys, offsets, data;
  unsigned at = 0;
  for (const auto& t : texts) {
    keys += " " + t.first;
    offsets += " " + std::to_string(at);
    for (char c : t.second + std::string(1, '\0')) {
      char hex[4];
      std::snprintf(hex, sizeof hex, " %02X", unsigned(static_cast<unsigned char>(c)));
      data += hex;
      ++at;
    }
  }
  return "{ .keys [" + keys + " ] .offsets [" + offsets + " ] .data [!1" + data + " ] }";
}

}  // namespace qoz::test
