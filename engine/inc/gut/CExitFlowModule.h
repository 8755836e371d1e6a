#pragma once
// qoz::CExitFlowModule ("ExitFlowModule"): how the game leaves what it is doing (a lost session, a
// loading error, the end of a match). Game code selects a flow and raises its own action; the states
// files then walk the flow through its steps with the "EXITFLOW_..." script functions, and the
// module shows and hides the flow's pop-ups and answers each step with an action named after the
// flow. Flows live in categories and carry a severity: a more serious flow can take over a lighter
// one, never the reverse.
//
// The module is also the data provider "ExitFlowModule" the pop-up layouts read the flow's texts
// from ("Error", "ErrorDevelop", "Title").
#include "gut/GuiServices.h"
#include "gut/IGameModule.h"
#include "qot/dtl/vector.h"
#include "qot/strings/HashString.h"

namespace qoz {

class CGameStates;

class CExitFlowModule final : public IGameModule, public gui::IGameDataProvider {
 public:
  static constexpr const char* kName = "ExitFlowModule";
  static constexpr s32 kNoFlow = 12;
  static constexpr s32 kDevelopKey = 34;
  static constexpr const char* kDevelopPopup = "Data/gui/multiplayerTest/DevelopErrors.ui";

  enum EStep : s32 {
    kIdle = 0,
    kPreInitRequested = 1,
    kPreInitAnnounced = 2,
    kPreInitPopupRequested = 3,
    kPreInitPopupShown = 4,
    kInitRequested = 5,
    kInitAnnounced = 6,
    kInitPopupRequested = 7,
    kInitPopupShown = 8,
    kContinueRequested = 9,
    kContinueAnnounced = 10,
    kFinishRequested = 11,
    kFinishAnnounced = 12,
    kPaused = 13,
    kResumedIdle = 14,
  };

  // The four layouts of a flow, in this order; an empty text is none.
  enum ELayout : u32 { kPreInitPopup = 0, kInitLayout = 1, kInitPopup = 2, kContinueLayout = 3, kLayoutCount = 4 };

  struct TActionFlow {
    qot::HashStringNS mName;
    qot::HashStringCS mLayouts[kLayoutCount];
    s32 mSeverity = kNoFlow;
  };
  struct TExitFlowTable {
    qot::HashStringNS mCategory;
    dtl::vector<TActionFlow> mFlows;
  };
  struct TExitFlowInfo {
    qot::HashStringNS mCategory;
    qot::HashStringNS mFlow;
    s32 mSeverity = kNoFlow;
    qot::HashStringNS mMessage;
    qot::HashStringNS mDevelopText;
    qot::HashStringNS mTitle;
    qot::HashStringCS mLayouts[kLayoutCount];

    bool IsSet() const { return !mFlow.IsEmpty(); }
    // The developer text and the title stay until the next selection.
    void Clear();
  };

  // Registers the module as a data provider with the GUI's game-data manager when there is one.
  CExitFlowModule();
  // Leaves the game-data manager and takes its script functions back from the game states.
  ~CExitFlowModule() override;

  int Init() override;
  void End() override;
  void Update(u32 ms) override;
  int OnKey(const qot::input::TInputEvent& event) override;
  TTypeKey GetTypeId() override { return dtl::TypeId<CExitFlowModule>::Id(); }
  qot::HashStringNS GetName() override { return qot::HashStringNS(kName); }
  void OnRegister(gui::CGameDataManager* manager) override { mDataManager = manager; }
  // The bound texts of the layouts: GetText of the query's key (interned, so it outlives the call).
  const char* GetString(const gui::CGameDataQuery& query) override;

  // Appends the category when absent, then the flow without layouts, unless the category already
  // holds another flow of the same severity.
  void AddExitFlow(const qot::HashStringNS& category, const qot::HashStringNS& flow, int severity);
  // Null or empty paths are none. The first flow of that name in the category.
  void SetExitFlowLayouts(const qot::HashStringNS& category, const qot::HashStringNS& flow, const char* preInitPopup,
                          const char* initLayout, const char* initPopup, const char* continueLayout);
  // Every flow of the category.
  void SetAllExitFlowLayouts(const qot::HashStringNS& category, const char* preInitPopup, const char* initLayout,
                             const char* initPopup, const char* continueLayout);
  // 1 when the flow became the pending flow.
  int SelectExitFlow(const qot::HashStringNS& category, const qot::HashStringNS& flow, const qot::HashStringNS& message,
                     const qot::HashStringNS& developText, const qot::HashStringNS& title);
  int CancelExitFlow(const qot::HashStringNS& category, const qot::HashStringNS& flow);
  void RemoveExitFlowCategory(const qot::HashStringNS& category);

  // The data provider's texts: "Error", "ErrorDevelop" (developer mode only), "Title"; any other key
  // answers the empty text.
  qot::HashStringNS GetText(const qot::HashStringNS& key) const;
  // A GUI parameter bound to this provider takes the second element of its array, as an id.
  static qot::HashStringNS GetBoundValue(const resLock& parameter);

  s32 GetStep() const { return mStep; }
  const TExitFlowInfo& GetCurrent() const { return mCurrent; }
  const TExitFlowInfo& GetPending() const { return mPending; }
  const dtl::vector<TExitFlowTable>& GetTable() const { return mTable; }
  bool IsDevelopMode() const { return mDevelopMode; }
  bool IsDevelopPopupShown() const { return mDevelopPopupShown; }

 private:
  struct TTrigger;
  static const TTrigger* Triggers(u32& count);
  void RegisterTriggers();
  void UnregisterTriggers();
  // The game states the triggers were registered with, while it is still the application's.
  CGameStates* LiveStates() const;
  TExitFlowTable* FindCategory(const qot::HashStringNS& category);
  const TExitFlowTable* FindCategory(const qot::HashStringNS& category) const;
  // The last flow of that name.
  const TActionFlow* FindFlow(const TExitFlowTable& table, const qot::HashStringNS& flow) const;
  // True when the step changed.
  bool GoToStep(s32 step, bool forced);
  void ClosePopupOfStep(s32 next);
  void Announce(const char* prefix);
  void Emulate(const char* flow, const char* message, const char* title);

  void OnPreInit() { GoToStep(kPreInitRequested, false); }
  void OnShowPreInitPopUp() { GoToStep(kPreInitPopupRequested, false); }
  void OnInit() { GoToStep(kInitRequested, false); }
  void OnShowInitPopUp() { GoToStep(kInitPopupRequested, false); }
  void OnContinue() { GoToStep(kContinueRequested, false); }
  void OnFinish() { GoToStep(kFinishRequested, false); }
  void OnEnd() { GoToStep(kIdle, false); }
  void OnPauseCheckExitActions();
  void OnResumeCheckExitActions();
  void OnEmulateSuperFatal();
  void OnEmulateFatal();
  void OnEmulateSession();
  void OnEmulateProcess();
  void OnEmulateInformative();

  s32 mStep = kIdle;
  CGameStates* mGameStates = nullptr;
  TExitFlowInfo mCurrent;
  TExitFlowInfo mPending;
  dtl::vector<TExitFlowTable> mTable;
  bool mDevelopMode = false;
  bool mDevelopPopupShown = false;
  bool mTriggersRegistered = false;
  gui::CGameDataManager* mDataManager = nullptr;
};

}  // namespace qoz
