// The main of every test program. It brings the memory API up the way the program does at start,
// so suites that never mention memory still allocate through installed allocators.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>

#include "qot/mem/memory.h"

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define QOZ_TEST_LEAK_CHECK 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__)
#define QOZ_TEST_LEAK_CHECK 1
#endif
#ifdef QOZ_TEST_LEAK_CHECK
#include <sanitizer/lsan_interface.h>
#endif

namespace {

// A runner that gives a test its folders (ctest for the tests written out in tests/CMakeLists.txt,
// scripts/test's whole runs) says so in QOZ_TEST_HOME. Any other run (a suite's test that ctest
// runs one a process, a suite run whole by hand, one program test with a filter) would otherwise
// be its caller: the game it starts, and the engine's save and cache folders, would use the
// person's own home and data folders. Such a run takes a fresh home in the temporary folder, its
// data, cache and settings folders inside it (the save and cache folders follow them); the home is
// removed at the end unless a test failed, when it is kept and named for a look at what was written.
// Folders the caller names for the game itself (QOZ_SAVE_DIR, QOZ_CACHE_DIR) are kept.
struct TOwnHome {
  std::string path;

  TOwnHome() {
    const char* given = std::getenv("QOZ_TEST_HOME");
    if (given && given[0]) return;
    const char* tmp = std::getenv("TMPDIR");
    std::string pattern = std::string(tmp && tmp[0] ? tmp : "/tmp") + "/qoz-test-home-XXXXXX";
    if (!mkdtemp(pattern.data())) {
      std::fprintf(stderr, "test home: no folder of its own could be made under %s; the run stops\n",
                   tmp && tmp[0] ? tmp : "/tmp");
      std::exit(2);
    }
    path = pattern;
    const std::pair<const char*, const char*> folders[] = {
        {"HOME", ""}, {"XDG_DATA_HOME", "/data"}, {"XDG_CACHE_HOME", "/cache"}, {"XDG_CONFIG_HOME", "/config"}};
    for (const auto& [variable, sub] : folders) {
      const std::string folder = path + sub;
      std::error_code error;
      std::filesystem::create_directories(folder, error);
      setenv(variable, folder.c_str(), 1);
    }
    setenv("QOZ_TEST_HOME", path.c_str(), 1);
  }

  void End(bool passed) {
    if (path.empty()) return;
    if (!passed) {
      std::fprintf(stderr, "test home: kept at %s\n", path.c_str());
      return;
    }
    std::error_code error;
    std::filesystem::remove_all(path, error);
  }
};

}  // namespace

int main(int argc, char** argv) {
  TOwnHome home;
  qoz::qot::mem::RegisterDefaultFactories();
  qoz::qot::mem::InstallAllocators();
  ::testing::InitGoogleTest(&argc, argv);
  const int result = RUN_ALL_TESTS();
  home.End(result == 0);
#ifdef QOZ_TEST_LEAK_CHECK
  // The leak check runs here, while every library the tests loaded is still in place: at exit it
  // would run after the GL driver has been torn down and unloaded, and its tracer now and then
  // crashed reading what the driver left, failing tests that had passed. What is still held now
  // is held by a global or by this frame, so it is no leak; the check at exit is then skipped.
  __lsan_do_leak_check();
#endif
  return result;
}
