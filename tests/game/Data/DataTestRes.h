#pragma once
// Test helpers of the game data suite: resources written in the text form, loaded as a game reader
// would see them.
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>

#include "engine/res/EditTextUtil.h"
#include "qot/io/CFileSystem.h"
#include "qot/io/CStdFileSystem.h"
#include "qot/modules/Services.h"
#include "res/CRes.h"
#include "res/CResManager.h"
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

// A scratch folder as the root of the engine's file system, with a resource manager installed when
// asked for; everything goes again when the object does.
class TempFiles {
 public:
  explicit TempFiles(bool withManager) {
    char pattern[] = "/tmp/qoz_game_data_XXXXXX";
    if (!mkdtemp(pattern)) return;
    root = pattern;
    qoz::qot::io::CFileSystem::DestroyInstance();
    mFs = std::make_unique<qoz::qot::io::CStdFileSystem>(qoz::qot::io::CPath::Normalize((root.string() + "/").c_str()));
    qoz::qot::io::CFileSystem::Instance()->Mount(qoz::qot::io::CPath(), 10, mFs.get());
    if (withManager && manager.Init()) qoz::qot::SetResManager(&manager);
  }
  ~TempFiles() {
    if (qoz::qot::GetResManager() == &manager) qoz::qot::SetResManager(nullptr);
    manager.Shutdown();
    qoz::qot::io::CFileSystem::DestroyInstance();
    if (!root.empty()) std::filesystem::remove_all(root);
  }
  TempFiles(const TempFiles&) = delete;
  TempFiles& operator=(const TempFiles&) = delete;

  // Writes the text under the root, making its folders.
  void Write(const std::string& relative, const std::string& text) const {
    const std::filesystem::path path = root / relative;
    std::filesystem::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << text;
  }

  std::filesystem::path root;
  qoz::res::CResManager manager;

 private:
  std::unique_ptr<qoz::qot::io::CStdFileSystem> mFs;
};

}  // namespace datatest
