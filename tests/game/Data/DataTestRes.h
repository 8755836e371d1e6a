#pragma once
// Test helpers of the game data suite: resources written in the text form, loaded as a game reader
// would see them.
#include <fstream>
#include <sstream>
#include <string>

#include "engine/res/EditTextUtil.h"
#include "res/CRes.h"
#include "res/EditRes.h"
#include "res/resLock.h"

namespace datatest {

// A loaded resource made from text; root() locks its root cell (empty when the text did not parse).
struct TextRes {
  qoz::res::CRes res;
  bool ok = false;

  explicit TextRes(const std::string& text) {
    qoz::res::EditRes tree;
    ok = edittest::Parse(text, tree) && qoz::res::EditRes::ToRes(tree, res);
  }
  qoz::resLock root() { return ok ? qoz::resLock(&res) : qoz::resLock(); }
  qoz::resLock operator[](const char* key) { return root().DictFind(key); }
};

// The text writer's form of a value given as text, to compare written trees with.
inline std::string TextForm(const std::string& text) {
  qoz::res::EditRes tree;
  if (!edittest::Parse(text, tree)) return "<unparsed>";
  return edittest::Write(tree.GetRoot());
}

inline std::string ReadTestFile(const std::string& relative) {
  std::ifstream in(std::string(QOZ_TEST_DATA) + "/" + relative, std::ios::binary);
  std::ostringstream all;
  all << in.rdbuf();
  return all.str();
}

}  // namespace datatest
