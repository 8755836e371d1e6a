#pragma once
// Suites of the application layer on the real engine: the graphics modules and "gut" once per suite
// on the headless device (support/HeadlessGraphics.h), with the scheduler paused so that only the
// test drives time.
#include <gtest/gtest.h>

#include "gut/GutModule.h"
#include "qot/modules/IModule.h"
#include "qot/sched/CScheduler.h"
#include "support/HeadlessGraphics.h"

namespace qoz::test {

class HeadlessGutTest : public ::testing::Test {
 public:
  static void SetUpTestSuite() {
    StartHeadlessGraphics();
    gut::GetModule();
    qot::LoadModules("res anm gal gfx gut");
    qot::time::PauseScheduler(true);
  }
  static void TearDownTestSuite() { StopHeadlessGraphics(); }
};

}  // namespace qoz::test
