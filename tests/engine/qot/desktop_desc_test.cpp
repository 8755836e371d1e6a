// Debug desktop binding descriptions: the parameters each kind writes, strips and docked containers,
// the push button's listeners, and what Attach, Detach and Refresh hand to the exposers.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ExposerRecorder.h"
#include "numeric/GVec.h"
#include "qot/bindings/TBindManager.h"
#include "qot/debug/dsk/CCtrlDesc.h"
#include "qot/ptable/CPropHolder.h"
#include "qot/strings/CHStrMgr.h"

namespace {
using namespace qoz;
using namespace qoz::qot;
using namespace qoz::qot::dbg::dsk;
using NS = HashStringNS;
using Calls = std::vector<std::string>;
namespace bp = bindingparams;

class DesktopDesc : public ::testing::Test {
 protected:
  void SetUp() override {
    CHStrMgr::Init();
    ASSERT_TRUE(CreatePropHolder());
    SetExposeHooks(nullptr);
    ASSERT_EQ(CreateBindings(), 1);
    ASSERT_TRUE(ExposeRegister("Tool", &mTool));
    mTool.Clear();
  }
  void TearDown() override { DestroyBindings(); }

  static u32 Count(const CCtrlDesc& d, const char* name) {
    const qotBB_Attach attach = d.GetAttach();
    const CPropTable& t = attach.GetTable();
    u32 n = 0;
    for (u32 i = 0; i < t.Size(); ++i)
      if (t.GetName(i) == NS(name)) ++n;
    return n;
  }

  test::CExposerRecorder mTool;
};

TEST_F(DesktopDesc, KindsWriteTheirEditorNames) {
  CContextMenuStripDesc ctx;
  EXPECT_EQ(Count(ctx, "EditorName"), 1u);
  EXPECT_EQ(ctx.GetAttach().GetParam<bp::EditorName>(NS()), NS("ContextMenuStrip"));
  EXPECT_FALSE(ctx.GetAttach().HasAttachId());
  CMenuStripDesc menu("Main");
  EXPECT_EQ(Count(menu, "EditorName"), 1u);
  EXPECT_EQ(menu.GetAttach().GetParam<bp::EditorName>(NS()), NS("MenuStrip"));

  // Text parameters hold the caller's pointer.
  char text[] = "Hello";
  CTextLabelDesc label("Label", text, 12.0f, true, false, true);
  text[0] = 'J';
  EXPECT_STREQ(label.GetAttach().GetValue<const char*>(nullptr), "Jello");
  EXPECT_EQ(label.GetAttach().GetParam<bp::FontSize>(0.0f), 12.0f);
  EXPECT_TRUE(label.GetAttach().GetParam<bp::FontUnderline>(false));

  CStripItemDesc plain;
  EXPECT_EQ(plain.GetAttach().GetTable().Size(), 1u);  // "EditorName" only
  CStripItemDesc item("Item", nullptr, "tip");
  EXPECT_EQ(Count(item, "Text"), 1u);  // stored although null
  EXPECT_EQ(item.GetAttach().GetParam<bp::Text>("unset"), nullptr);
}

TEST_F(DesktopDesc, AttachDetachAndRefreshGoThroughTheCore) {
  CCtrlDesc unnamed{NS()};
  unnamed.Attach("Top", "Hidden", 0, 0.5f);
  EXPECT_TRUE(mTool.WithoutNotices().empty());  // written, but not shown without an id
  EXPECT_EQ(unnamed.GetAttach().GetParam<bp::Title>(NS()), NS("Hidden"));

  CCtrlDesc log("Log");
  log.Attach("Bottom", "Log", 0, 0.2f);
  log.Attach(NS(), NS(), 1, 0.3f);  // empty title and location keep the earlier ones
  EXPECT_EQ(log.GetAttach().GetParam<bp::Title>(NS()), NS("Log"));
  EXPECT_EQ(log.GetAttach().GetParam<bp::Location>(NS()), NS("Bottom"));
  EXPECT_EQ(log.GetAttach().GetParam<bp::CombineMode>(0), 1);

  CContextMenuStripDesc ctx;
  ctx.GetAttach().SetAttachId("Ctx");
  CStripItemDesc clear("ClearItm", "Clear", nullptr);
  ctx.AddStripSubItem(clear);
  ctx.Attach(log.GetAttach().GetFullAttachId(), NS(), 0, 0.5f);
  mTool.Clear();
  clear.SetChecked(true).Refresh(1);
  clear.Detach();
  EXPECT_EQ(mTool.WithoutNotices(), (Calls{"RefreshAttach Ctx::ClearItm 1", "Detach Ctx::ClearItm"}));
  EXPECT_TRUE(mTool.mLastRefresh.SharesBodyWith(clear.GetAttach().GetTable()));
}

TEST_F(DesktopDesc, StripsAndContainersHoldTheirItems) {
  CMenuStripDesc menu("Menu");
  CStripItemDesc found;
  EXPECT_FALSE(menu.FindStripSubItem("Open", found));
  menu.AddStripSubItem(CStripItemDesc("Open", "Open", nullptr)).AddStripSubItem(CStripItemDesc("Quit", "Quit", nullptr));
  ASSERT_TRUE(menu.FindStripSubItem("quit", found));
  EXPECT_EQ(found.GetAttach().GetFullAttachId(), NS("Menu::Quit"));
  menu.RemoveStripSubItem("Open").RemoveStripSubItem("Nobody");
  EXPECT_EQ(menu.GetAttach().GetSubAttachCount(), 1u);
  EXPECT_FALSE(menu.FindStripSubItem("Open", found));
  EXPECT_EQ(found.GetAttach().GetAttachId(), NS("Quit"));  // unchanged by the failed search

  CDockStackContainerDesc dock("Dock", 1, true, 3, 2);
  CTextLabelDesc label("Name", "name", 10.0f, false, false, false);
  dock.AddDockedItem(0.28f, label).SetContainerSeparatorSize(0);
  EXPECT_EQ(label.GetAttach().GetParam<bp::SubAttachSize>(0.0f), 0.28f);
  EXPECT_EQ(label.GetAttach().GetFullAttachId(), NS("Dock::Name"));
  EXPECT_EQ(dock.GetAttach().GetParam<bp::ContainerSeparatorSize>(-1), 0);
}

// A listener of the push button that remembers the ids it gets.
struct CPressed {
  std::vector<std::string> mIds;
  void On(const NS& id) { mIds.push_back(id.c_str()); }
  void OnTable(CPropTable&) {}
};

TEST_F(DesktopDesc, BooleanEditorActsAsAPushButton) {
  CPressed pressed;
  CPropTable table;
  {
    CBooleanEditorDesc button("Go", "icon", GVec2<unsigned int>(16, 16), "Go", nullptr);
    button.ValueChanged += dtl::delegate<void(const NS&)>(&pressed, &CPressed::On);
    table = button.GetAttach().GetTable();
    const bp::THandler none;
    const bp::THandler handler = button.GetAttach().GetParam<bp::ValueChangedHandler>(none);
    button.Attach("Top", NS(), 0, 0.1f);
    for (int i = 0; i < 2; ++i) {
      button.GetAttach().SetParam<bp::Value<bool>>(true);  // the tool's change
      CPropTable change;
      change.Add("AttachId", NS("Go"));
      handler(change);
      EXPECT_FALSE(button.GetAttach().GetValue<bool>(true));
    }
    CPropTable anonymous;
    handler(anonymous);
    mTool.Clear();
  }
  EXPECT_EQ(pressed.mIds, (std::vector<std::string>{"Go", "Go", ""}));
  // Destroyed: its own handler is gone from the table, and the tool was refreshed.
  EXPECT_LT(table.Find<bp::THandler>("ValueChangedHandler"), 0);
  EXPECT_EQ(mTool.WithoutNotices(), (Calls{"RefreshAttach Go 1"}));

  // A handler somebody else stored stays.
  CPropTable kept;
  {
    CBooleanEditorDesc button("Other", NS(), GVec2<unsigned int>(0, 0), nullptr, nullptr);
    button.GetAttach().SetParam<bp::ValueChangedHandler>(bp::THandler(&pressed, &CPressed::OnTable));
    kept = button.GetAttach().GetTable();
  }
  EXPECT_GE(kept.Find<bp::THandler>("ValueChangedHandler"), 0);
}

}  // namespace
