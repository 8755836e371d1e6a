#pragma once
// The GUI fixture with the actions its listeners heard, in order, and raw touches of any phase.
#include <string>
#include <vector>

#include "GuiFixture.h"

namespace qoz::test {

class GuiActionTest : public GuiTest {
 protected:
  void SetUp() override {
    GuiTest::SetUp();
    mSystem->AddListener(guiAPI::TListener(this, &GuiActionTest::OnEvent));
  }
  void TearDown() override {
    mSystem->RemoveListener(guiAPI::TListener(this, &GuiActionTest::OnEvent));
    GuiTest::TearDown();
  }
  void OnEvent(u32 kind, const qot::HashStringNS& name, const dtl::any&) {
    if (kind == 0) mActions.push_back(name.c_str());
  }
  bool Send(s32 phase, s32 x, s32 y) {
    auto t = Touch(phase, x, y);
    return mSystem->ProcessInput(t);
  }
  std::vector<std::string> mActions;
};

}  // namespace qoz::test
