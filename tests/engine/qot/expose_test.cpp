// The exposer core: registration and replay, attaches with their refresh, sets and close handler,
// destroyed objects, images, selections, the default windows, and the neutral answers without a core.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ExposerRecorder.h"
#include "numeric/GVec.h"
#include "qot/bindings/CExpose.h"
#include "qot/bindings/TBindManager.h"
#include "qot/modules/CAppModule.h"
#include "qot/modules/CApplication.h"
#include "qot/modules/Services.h"
#include "qot/ptable/CPropHolder.h"
#include "qot/strings/CHStrMgr.h"

namespace {
using namespace qoz;
using namespace qoz::qot;
using NS = HashStringNS;
using Calls = std::vector<std::string>;
using test::CExposerRecorder;
namespace bp = bindingparams;

class Expose : public ::testing::Test {
 protected:
  void SetUp() override {
    CHStrMgr::Init();
    ASSERT_TRUE(CreatePropHolder());
    SetExposeHooks(nullptr);
    ASSERT_EQ(CreateBindings(), 1);  // brings the core up
  }
  void TearDown() override { DestroyBindings(); }

  static qotBB_Attach Attach(const char* id) { return qotBB_Attach().SetAttachId(id); }

  CExposerRecorder mA, mB;
};

TEST_F(Expose, RegistrationNeedsANewNameAndUnregistrationTheSamePair) {
  EXPECT_FALSE(ExposeRegister("Null", nullptr));
  EXPECT_FALSE(ExposeRegister(NS(), &mA));
  EXPECT_TRUE(ExposeRegister("Tool", &mA));
  EXPECT_FALSE(ExposeRegister("tool", &mB));  // the name alone decides
  EXPECT_FALSE(ExposeUnregister("Tool", &mB));
  EXPECT_FALSE(ExposeUnregister("Other", &mA));
  EXPECT_TRUE(ExposeUnregister("Tool", &mA));
  EXPECT_TRUE(ExposeRegister("Tool", &mB));
}

TEST_F(Expose, LateExposerGetsTheWholeStateReplayed) {
  const GVec4<unsigned char> pixels[6] = {};
  ExposeAttach(Attach("One"));
  ExposeAttach(Attach("Two"));
  ExposeAttach(Attach("Three"));
  ASSERT_TRUE(ExposeRegisterImage(2, 3, pixels, "Icon"));
  ASSERT_TRUE(ExposeRegisterImage(1, 1, pixels, "Dot"));
  ASSERT_TRUE(ExposeRegister("Tool", &mA));
  EXPECT_EQ(mA.WithoutNotices(), (Calls{"SetFileSystemRoot", "RegisterImage Icon 2x3", "RegisterImage Dot 1x1",
                                        "BeginLayoutEdit", "Attach One", "Attach Two", "Attach Three",
                                        "EndLayoutEdit"}));
  EXPECT_EQ(mA.mCalls.back(), "RefreshBinding");  // the core announces itself changed

  // Inside a layout edit the closing call is left to the one who opened it.
  EXPECT_TRUE(ExposeBeginLayoutEdit());
  EXPECT_TRUE(ExposeIsInsideLayoutEdit());
  ASSERT_TRUE(ExposeRegister("Late", &mB));
  EXPECT_EQ(mB.WithoutNotices().back(), "Attach Three");
  ExposeEndLayoutEdit();
  EXPECT_FALSE(ExposeIsInsideLayoutEdit());
  EXPECT_EQ(mB.WithoutNotices().back(), "EndLayoutEdit");

  // Unregistering detaches every attach from that exposer only.
  mA.Clear();
  mB.Clear();
  EXPECT_TRUE(ExposeUnregister("Tool", &mA));
  EXPECT_EQ(mA.WithoutNotices(), (Calls{"Detach One", "Detach Two", "Detach Three"}));
  EXPECT_TRUE(mB.WithoutNotices().empty());
}

TEST_F(Expose, AttachKeepsOnePerIdAndTheToolMayCloseIt) {
  ASSERT_TRUE(ExposeRegister("Tool", &mA));
  mA.Clear();
  ExposeAttach(qotBB_Attach().SetTitle("no id"));
  EXPECT_TRUE(mA.WithoutNotices().empty());

  qotBB_Attach first = Attach("Panel");
  qotBB_Attach second = Attach("Panel").SetTitle("second");
  ExposeAttach(first);
  ExposeAttach(second);
  EXPECT_EQ(mA.WithoutNotices(), (Calls{"Attach Panel", "Attach Panel"}));
  // The core keeps the second alone.
  ASSERT_TRUE(ExposeRegister("Late", &mB));
  EXPECT_EQ(mB.WithoutNotices(), (Calls{"SetFileSystemRoot", "BeginLayoutEdit", "Attach Panel", "EndLayoutEdit"}));
  mB.Clear();
  ExposeRefreshAttach("Panel", 1);
  EXPECT_TRUE(mB.mLastRefresh.SharesBodyWith(second.GetTable()));

  // The core's close handler sits in the caller's table (shared); a tool calls it with the id.
  const bp::THandler none;
  const bp::THandler& close = second.GetParam<bp::UserClosedAttach>(none);
  ASSERT_FALSE(close.is_null());
  mA.Clear();
  mB.Clear();
  CPropTable event;
  event.Add("AttachId", NS("Panel"));
  close(event);
  EXPECT_EQ(mA.WithoutNotices(), (Calls{"Detach Panel"}));
  EXPECT_EQ(mB.WithoutNotices(), (Calls{"Detach Panel"}));
  CPropTable noId;
  close(noId);
  EXPECT_EQ(mA.WithoutNotices().size(), 1u);
}

TEST_F(Expose, DetachAllSparesMarkedAttachesAndSetsRestoreWithoutDoubles) {
  ExposeAttach(Attach("Keep").SetParam<bp::IgnoreDettachAll>(true));
  ExposeAttach(Attach("Go"));
  ExposeStoreAttachSet("AntesConexion");
  ASSERT_TRUE(ExposeRegister("Tool", &mA));
  mA.Clear();
  ExposeDetachAll();
  EXPECT_EQ(mA.WithoutNotices(), (Calls{"Detach Go"}));

  mA.Clear();
  EXPECT_FALSE(ExposeRestoreAttachSet("Unknown"));
  EXPECT_TRUE(ExposeRestoreAttachSet("AntesConexion"));
  EXPECT_EQ(mA.WithoutNotices(), (Calls{"Attach Go"}));  // "Keep" is still there
  ExposeDeleteAttachSet("AntesConexion");
  EXPECT_FALSE(ExposeRestoreAttachSet("AntesConexion"));
}

TEST_F(Expose, RefreshSendsTheCurrentParametersOfTheAttachOrChildAddressed) {
  qotBB_Attach log = Attach("Log");
  qotBB_Attach item = Attach("Item");
  log.AddSubAttach(item);
  qotBB_Attach logX = Attach("LogX");
  ExposeAttach(log);
  ExposeAttach(logX);
  ASSERT_TRUE(ExposeRegister("Tool", &mA));

  // A change made through the caller's attach after attaching is what the refresh sends.
  mA.Clear();
  log.SetTitle("Changed");
  ExposeRefreshAttach("Log", 1);
  EXPECT_EQ(mA.WithoutNotices(), (Calls{"RefreshAttach Log 1"}));
  EXPECT_EQ(qotBB_Attach(mA.mLastRefresh).GetParam<bp::Title>(NS()), NS("Changed"));

  item.SetParam<bp::Checked>(true);
  ExposeRefreshAttach("log::ITEM", 1);
  EXPECT_EQ(mA.WithoutNotices().back(), "RefreshAttach log::ITEM 1");
  EXPECT_TRUE(mA.mLastRefresh.SharesBodyWith(item.GetTable()));

  // "Log" is a prefix of "LogX" without the separator: the later attach with that exact id is found.
  ExposeRefreshAttach("LogX", 1);
  EXPECT_TRUE(mA.mLastRefresh.SharesBodyWith(logX.GetTable()));

  // Paths that lead nowhere, unknown ids and the empty id send nothing.
  mA.Clear();
  ExposeRefreshAttach("Log::Missing", 1);
  ExposeRefreshAttach("Nobody", 1);
  ExposeRefreshAttach(NS(), 1);
  EXPECT_TRUE(mA.WithoutNotices().empty());
}

// A lamp whose bindings record the actions it gets.
struct CLamp {
  std::vector<std::string> mActions;
};
bool LampAction(u32, CPropTable&, void* object, const NS& name) {
  static_cast<CLamp*>(object)->mActions.push_back(name.c_str());
  return true;
}
bool LampSet(u32, CPropTable&, void*) { return true; }

TEST_F(Expose, BindingsSelectionsAndDestroyedObjectsReachTheExposers) {
  TBindingMethods methods;
  methods.mDoAction = TBindActionHandler(&LampAction);
  methods.mSetProperties = TBindSetHandler(&LampSet);
  ASSERT_TRUE(ExposeRegister("Tool", &mA));
  ASSERT_TRUE(RegisterBindings(dtl::TypeId<CLamp>::Id(), methods));
  EXPECT_EQ(mA.mCalls.back(), "RefreshBindingsType");

  CLamp lamp;
  const qotBindedObj obj = qotBindedObj::Make(&lamp);
  mA.Clear();
  obj.SetProperties(CPropTable());
  ASSERT_EQ(mA.mRefreshed.size(), 1u);
  EXPECT_EQ(mA.mRefreshed[0], obj);

  // Selecting through the core announces the selection itself.
  mA.mRefreshed.clear();
  ExposeSelect(obj, "Editor");
  EXPECT_EQ(ExposeGetSelected("Editor"), obj);
  EXPECT_EQ(lamp.mActions, (std::vector<std::string>{"_OnSelected"}));
  ASSERT_FALSE(mA.mRefreshed.empty());
  EXPECT_EQ(mA.mRefreshed[0].GetType(), dtl::TypeId<CSelection>::Id());

  // Destroyed: the exposers forget it, the attach's "Value" empties, the selection drops it silently.
  qotBB_Attach panel = Attach("Panel").SetParam<bp::Value<qotBindedObj>>(obj);
  ExposeAttach(panel);
  mA.Clear();
  ExposeObjectDestroyed(obj);
  EXPECT_EQ(mA.WithoutNotices(), (Calls{"DeleteBindedObj address"}));
  EXPECT_FALSE(panel.GetValue<qotBindedObj>(obj).IsValid());
  EXPECT_EQ(ExposeGetSelected("Editor"), qotBindedObj());
  EXPECT_EQ(lamp.mActions, (std::vector<std::string>{"_OnSelected"}));  // no "_OnUnselected"
  UnregisterBindings(dtl::TypeId<CLamp>::Id(), methods);
}

TEST_F(Expose, SelectionsAreKeptOrOnlyKnown) {
  const qotSelection kept = GetSelection("Kept", true);
  EXPECT_EQ(GetSelection("kept", false), kept);
  CSelection* address = nullptr;
  {
    const qotSelection loose = GetSelection("Loose", false);
    address = loose.Get();
    EXPECT_EQ(GetSelection("Loose", true), loose);  // known: found before anything is created
    CLamp lamp;
    loose.Insert(qotBindedObj::Make(&lamp), 0);
  }
  // The loose one went with its last handle and the core forgot it: the name gives a new, empty one.
  const qotSelection again = GetSelection("Loose", false);
  EXPECT_EQ(again.GetSelected(0), qotBindedObj());
  (void)address;
  EXPECT_EQ(GetSelection(NS(), false).GetName(), NS());  // the default selection exists from the start
}

TEST_F(Expose, MessageBoxesDialogsAndImages) {
  EXPECT_EQ(ExposeMessageBox("Hi", "Cap", 0, 16), 0);
  CPropTable ask;
  EXPECT_FALSE(ExposeInputDialog(ask, "Q"));  // no exposer
  ASSERT_TRUE(ExposeRegister("A", &mA));
  ASSERT_TRUE(ExposeRegister("B", &mB));
  mB.mMsgBoxAnswer = 3;
  EXPECT_EQ(ExposeMessageBox("Hi", "Cap", 0, 16), 3);
  mA.mMsgBoxAnswer = 1;
  mB.Clear();
  EXPECT_EQ(ExposeMessageBox("Hi", "Cap", 0, 16), 1);
  EXPECT_TRUE(mB.mCalls.empty());
  CPropTable request;
  mB.mInputAnswer = true;
  EXPECT_TRUE(ExposeInputDialog(request, "Q"));

  const GVec4<unsigned char> pixel[1] = {};
  EXPECT_TRUE(ExposeRegisterImage(1, 1, pixel, "Img"));
  EXPECT_FALSE(ExposeRegisterImage(1, 1, pixel, "img"));
  EXPECT_FALSE(ExposeRegisterImage(0x10000, 0x10000, pixel, "Huge"));  // more pixels than a copy can count
  EXPECT_FALSE(ExposeRegisterImage(2, 2, nullptr, "NoPixels"));
  mA.Clear();
  EXPECT_TRUE(ExposeUnregisterImage("Img"));
  EXPECT_FALSE(ExposeUnregisterImage("Img"));
  EXPECT_EQ(mA.WithoutNotices(), (Calls{"UnRegisterImage Img", "UnRegisterImage Img"}));  // told either way
}

TEST_F(Expose, DefaultWindowsAndTheClearLogItem) {
  ASSERT_TRUE(ExposeRegister("Tool", &mA));
  mA.Clear();
  ExposeShowDefaultWindows(7);
  EXPECT_EQ(mA.WithoutNotices(), (Calls{"Attach CExpose::DefaultPropertyInspector", "Attach CExpose::DefaultLog",
                                        "Attach CExpose::DefaultLogCtxMenu", "Attach DefaultMenuStrip"}));

  // Items added to the root table reach the real menu.
  dbg::dsk::CMenuStripDesc root = GetExposeRootTable();
  root.AddStripSubItem(dbg::dsk::CStripItemDesc("Game", "Game", nullptr));
  mA.Clear();
  ExposeRefreshAttach("DefaultMenuStrip::Game", 1);
  EXPECT_EQ(mA.WithoutNotices(), (Calls{"RefreshAttach DefaultMenuStrip::Game 1"}));

  // The log's context menu stands on the log, and its item clears the log.
  ExposeRefreshAttach("CExpose::DefaultLogCtxMenu", 1);
  const qotBB_Attach menu(mA.mLastRefresh);
  EXPECT_EQ(menu.GetParam<bp::Location>(NS()), NS("CExpose::DefaultLog"));
  const qotBB_Attach clear = menu.FindSubAttach("ClearItm", false);
  EXPECT_EQ(clear.GetFullAttachId(), NS("CExpose::DefaultLogCtxMenu::ClearItm"));
  const bp::THandler none;
  mA.Clear();
  CPropTable event;
  clear.GetParam<bp::ActionHandler>(none)(event);
  EXPECT_EQ(mA.WithoutNotices(), (Calls{"SendAttachCmd CExpose::DefaultLog clear"}));
}

TEST(ExposeWithoutCore, EveryFunctionAnswersNeutrally) {
  CHStrMgr::Init();
  ASSERT_TRUE(CreatePropHolder());
  CExposerRecorder a;
  CPropTable t;
  const GVec4<unsigned char> pixel[1] = {};
  EXPECT_FALSE(ExposeRegister("A", &a));
  EXPECT_FALSE(ExposeUnregister("A", &a));
  ExposeAttach(qotBB_Attach().SetAttachId("X"));
  ExposeDetach("X");
  ExposeDetachAll();
  ExposeRefreshAttach("X", 1);
  ExposeClear();
  EXPECT_FALSE(ExposeRestoreAttachSet("S"));
  EXPECT_EQ(ExposeMessageBox("a", "b", 0, 0), 0);
  EXPECT_FALSE(ExposeInputDialog(t, "m"));
  EXPECT_FALSE(ExposeBeginLayoutEdit());
  EXPECT_FALSE(ExposeIsInsideLayoutEdit());
  EXPECT_FALSE(ExposeRegisterImage(1, 1, pixel, "I"));
  EXPECT_FALSE(ExposeUnregisterImage("I"));
  EXPECT_FALSE(GetSelection("S", true).IsValid());
  EXPECT_EQ(ExposeGetSelected("S"), qotBindedObj());
  EXPECT_FALSE(GetExposeRootTable().GetAttach().HasAttachId());
  EXPECT_TRUE(a.mCalls.empty());
}

// The application starts after the tools have been shown their default windows in one layout edit.
std::vector<std::string>* gToolCalls = nullptr;
std::vector<std::string> gCallsAtAppInit;
struct TWatchingApp : CApplication {
  bool Init() override {
    gCallsAtAppInit = *gToolCalls;
    return CApplication::Init();
  }
};
CApplication* MakeWatchingApp(int, const char* const*) { return new TWatchingApp; }

TEST_F(Expose, LoadAppModuleShowsTheDefaultWindowsInOneLayoutEditFirst) {
  ASSERT_TRUE(ExposeRegister("Tool", &mA));
  mA.Clear();
  gToolCalls = &mA.mCalls;
  SetApplicationFactory(&MakeWatchingApp);
  CAppModule& app = GetAppModule();
  EXPECT_EQ(LoadAppModule(), 0);
  EXPECT_TRUE(AreModulesLoaded("app"));
  ASSERT_GE(gCallsAtAppInit.size(), 3u);
  EXPECT_EQ(gCallsAtAppInit.front(), "BeginLayoutEdit");
  EXPECT_EQ(gCallsAtAppInit.back(), "EndLayoutEdit");
  EXPECT_EQ(gCallsAtAppInit, mA.mCalls);
  EXPECT_FALSE(ExposeIsInsideLayoutEdit());

  UnloadModules("app");
  CApplication* made = app.GetApplicationObject();
  SetApplication(nullptr);
  delete made;
  SetApplicationFactory(nullptr);
  gToolCalls = nullptr;
  EXPECT_TRUE(ExposeUnregister("Tool", &mA));
}

}  // namespace

namespace {

// An exposer that, when told of an attach, unregisters and deletes another one.
class CUnregistering : public CExposerRecorder {
 public:
  CExposerRecorder* mVictim = nullptr;
  void Attach(const qotBB_Attach& attach) override {
    CExposerRecorder::Attach(attach);
    if (!mVictim) return;
    EXPECT_TRUE(ExposeUnregister("Victim", mVictim));
    delete mVictim;
    mVictim = nullptr;
  }
};

// The broadcast skips an exposer unregistered (and deleted) by an earlier one in the same pass;
// AddressSanitizer reports a use after free otherwise.
TEST_F(Expose, AnExposerUnregisteredDuringABroadcastIsNotCalled) {
  CUnregistering first;
  first.mVictim = new CExposerRecorder;
  ASSERT_TRUE(ExposeRegister("First", &first));
  ASSERT_TRUE(ExposeRegister("Victim", first.mVictim));
  ASSERT_TRUE(ExposeRegister("Last", &mB));
  first.Clear();
  mB.Clear();
  ExposeAttach(Attach("w"));
  EXPECT_EQ(first.mVictim, nullptr);
  EXPECT_EQ(first.WithoutNotices(), (Calls{"Attach w"}));
  EXPECT_EQ(mB.WithoutNotices(), (Calls{"Attach w"}));
  EXPECT_TRUE(ExposeUnregister("First", &first));
}

}  // namespace
