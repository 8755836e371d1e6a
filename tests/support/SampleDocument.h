#pragma once
// A document of the game's sample content (data/), read from the source tree and parsed as a text
// resource, for tests that run on the content the game ships.
#include <fstream>
#include <iterator>
#include <string>

#include "qot/streams/CMemInputStream.h"
#include "res/CRes.h"
#include "res/ResFile.h"
#include "res/resLock.h"

namespace qoz::test {

// The file's text, empty when it cannot be read. `path` is relative to data/.
inline std::string ReadSampleText(const std::string& path) {
  std::ifstream in(std::string(QOZ_TEST_DATA) + "/../../data/" + path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

struct TSampleDoc {
  res::CRes res;
  bool ok = false;
  explicit TSampleDoc(const std::string& text) {
    qot::CMemInputStream in(text.data(), u32(text.size()));
    ok = res::ParseTextToRes(&in, res);
  }
  // Empty when the text did not parse.
  resLock Lock() { return ok ? resLock(&res) : resLock(); }
};

}  // namespace qoz::test
