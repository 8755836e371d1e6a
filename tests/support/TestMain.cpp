// The main of every test program. It brings the memory API up the way the program does at start,
// so suites that never mention memory still allocate through installed allocators.
#include <gtest/gtest.h>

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

int main(int argc, char** argv) {
  qoz::qot::mem::RegisterDefaultFactories();
  qoz::qot::mem::InstallAllocators();
  ::testing::InitGoogleTest(&argc, argv);
  const int result = RUN_ALL_TESTS();
#ifdef QOZ_TEST_LEAK_CHECK
  // The leak check runs here, while every library the tests loaded is still in place: at exit it
  // would run after the GL driver has been torn down and unloaded, and its tracer now and then
  // crashed reading what the driver left, failing tests that had passed. What is still held now
  // is held by a global or by this frame, so it is no leak; the check at exit is then skipped.
  __lsan_do_leak_check();
#endif
  return result;
}
