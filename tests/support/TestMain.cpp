// The main of every test program. It brings the memory API up the way the program does at start,
// so suites that never mention memory still allocate through installed allocators.
#include <gtest/gtest.h>

#include "qot/mem/memory.h"

int main(int argc, char** argv) {
  qoz::qot::mem::RegisterDefaultFactories();
  qoz::qot::mem::InstallAllocators();
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
