// The script-function registry: what it registers on the game states, and how states files reach it.
#include <fstream>
#include <string>

#include "Game/TarvockScriptFunctions.h"
#include "gut/CGameStates.h"
#include "sal/crt.h"
#include "support/AssertCapture.h"
#include "support/GutRuntime.h"

namespace {
using namespace qoz;
using NS = qot::HashStringNS;

class ScriptFunctions : public test::RuntimeTest {
 protected:
  void SetUp() override {
    RuntimeTest::SetUp();
    states = new CGameStates(nullptr);
    game::RegisterTarvockScriptFunctions(*states);
  }
  void TearDown() override {
    delete states;
    RuntimeTest::TearDown();
  }
  void LoadStates(const std::string& text) {
    WriteFile("test.states", text);
    states->LoadStates(qot::io::CFileId("test.states"));
  }
  CGameStates* states = nullptr;
};

TEST_F(ScriptFunctions, TheSevenThatDoNothingAreRegisteredUnderTheirNames) {
  u32 count = 0;
  const game::TScriptFunction* table = game::GetScriptFunctions(count);
  ASSERT_EQ(count, 7u);
  EXPECT_EQ(states->GetRootGraph()->GetTriggerCount(), 7u);
  for (u32 i = 0; i < count; ++i) {
    EXPECT_EQ(sal::StrCmp(table[i].mName, "TARVOCK_", 8), 0) << table[i].mName;
    EXPECT_EQ(states->SetState(NS(table[i].mName)), 1) << table[i].mName;  // a trigger's name runs it
  }
}

TEST_F(ScriptFunctions, StatesFilesCallThemByNameOrWithATable) {
  LoadStates(
      "{ .Menu { .Actions {"
      "  .BARE TARVOCK_PopupExitGame"
      "  .TABLE { .trigger TARVOCK_LB_SinglePlayerState .extra \"ignored\" .n 3 }"
      "  .LATER TARVOCK_GoToLobby } } }");
  states->SetState("Menu");
  test::AssertCapture reports;
  EXPECT_EQ(states->RaiseAction("BARE"), 1);
  EXPECT_EQ(states->RaiseAction("TABLE"), 1);  // a no-argument function ignores the table
  EXPECT_TRUE(reports.Reports().empty());
  // A function of a later system is not registered yet: the entry does nothing, and says so.
  states->RaiseAction("LATER");
  ASSERT_EQ(reports.Reports().size(), 1u);
  EXPECT_NE(reports.Reports()[0].message.find("TARVOCK_GoToLobby"), std::string::npos);
}

}  // namespace
