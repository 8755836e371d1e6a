#include "gut/CExitFlowModule.h"

#include "gut/CGameApp.h"
#include "gut/CGameDataQuery.h"
#include "gut/CGameStates.h"
#include "gut/PopupApi.h"
#include "qot/io/CFileId.h"

namespace qoz {
namespace {

using NS = qot::HashStringNS;
using CS = qot::HashStringCS;

constexpr const char* kEmulateCategory = "Multiplayer_emulate";
constexpr const char* kEmulateInitLayout = "Data/gui/multiplayerTest/ErrorProcessingInit.ui";
constexpr const char* kEmulateInitPopup = "Data/gui/multiplayerTest/Error.ui";
constexpr const char* kEmulateContinueLayout = "Data/gui/multiplayerTest/ErrorProcessingContinue.ui";

CS LayoutText(const char* path) { return CS(path ? path : ""); }

bool OpenLayout(const CS& path) { return !path.IsEmpty() && gut::popups::OpenPopup(qot::io::CFileId(path.c_str())); }
bool CloseLayout(const CS& path) { return !path.IsEmpty() && gut::popups::ClosePopup(qot::io::CFileId(path.c_str())); }

CGameStates* AppStates() {
  CGameApp* app = CGameApp::GetInstance();
  return app ? app->GetService<CGameStates>() : nullptr;
}

}  // namespace

// The script functions, in the order they are registered.
struct CExitFlowModule::TTrigger {
  const char* mName;
  void (CExitFlowModule::*mHandler)();
};

void CExitFlowModule::TExitFlowInfo::Clear() {
  mSeverity = kNoFlow;
  mCategory = NS();
  mFlow = NS();
  mMessage = NS();
  for (CS& layout : mLayouts) layout = CS();
}

CExitFlowModule::CExitFlowModule() {
  if (gui::CGameDataManager* data = GetGameDataManager()) data->RegisterProvider(this);
}

CExitFlowModule::~CExitFlowModule() {
  UnregisterTriggers();
  // Only the manager of the GUI that is still up: an older one went with its GUI system.
  if (mDataManager && mDataManager == GetGameDataManager()) mDataManager->UnregisterProvider(this);
}

CGameStates* CExitFlowModule::LiveStates() const {
  CGameStates* states = AppStates();
  return states && states == mGameStates ? states : nullptr;
}

void CExitFlowModule::RegisterTriggers() {
  if (mTriggersRegistered || !mGameStates) return;
  u32 count = 0;
  const TTrigger* triggers = Triggers(count);
  for (u32 i = 0; i < count; ++i)
    mGameStates->RegisterTrigger(NS(triggers[i].mName), gut::TTriggerCallback::TPlain(this, triggers[i].mHandler));
  mTriggersRegistered = true;
}

void CExitFlowModule::UnregisterTriggers() {
  if (!mTriggersRegistered) return;
  mTriggersRegistered = false;
  // The delegates point at this module: a states service that outlives it must not keep them.
  CGameStates* states = LiveStates();
  if (!states) return;
  u32 count = 0;
  const TTrigger* triggers = Triggers(count);
  for (u32 i = 0; i < count; ++i) states->UnregisterTrigger(NS(triggers[i].mName));
}

int CExitFlowModule::Init() {
  CGameStates* states = AppStates();
  if (states != mGameStates) {
    // Another service than the one the triggers went to (a restarted game): theirs are gone with it.
    UnregisterTriggers();
    mTriggersRegistered = false;
    mGameStates = states;
  }
  RegisterTriggers();
  mDevelopMode = false;
  if (CGameApp* app = CGameApp::GetInstance())
    mDevelopMode = app->GetConfigRoot().DictFind("Multiplayer").DictFind("Develop").AsUInt(0) != 0;
  const NS category(kEmulateCategory);
  AddExitFlow(category, NS("MULTIPLAYER_INFORMATIVE"), 0);
  AddExitFlow(category, NS("MULTIPLAYER_PROCESS_ERROR"), 6);
  AddExitFlow(category, NS("MULTIPLAYER_SESSION_ERROR"), 7);
  AddExitFlow(category, NS("MULTIPLAYER_FATAL_ERROR"), 10);
  AddExitFlow(category, NS("MULTIPLAYER_SUPERFATAL_ERROR"), 11);
  SetAllExitFlowLayouts(category, nullptr, kEmulateInitLayout, kEmulateInitPopup, kEmulateContinueLayout);
  return 1;
}

void CExitFlowModule::End() {
  switch (mStep) {
    case kPreInitPopupShown: CloseLayout(mCurrent.mLayouts[kPreInitPopup]); break;
    case kInitAnnounced: CloseLayout(mCurrent.mLayouts[kInitLayout]); break;
    case kInitPopupShown: CloseLayout(mCurrent.mLayouts[kInitPopup]); break;
    case kContinueRequested: CloseLayout(mCurrent.mLayouts[kContinueLayout]); break;
    default: break;
  }
  mPending.Clear();
  mCurrent.Clear();
  mStep = kIdle;
  if (mDevelopPopupShown) {
    gut::popups::ClosePopup(qot::io::CFileId(kDevelopPopup));
    mDevelopPopupShown = false;
  }
  mTable.clear();
}

// --- The table -----------------------------------------------------------------------------------

CExitFlowModule::TExitFlowTable* CExitFlowModule::FindCategory(const NS& category) {
  for (u32 i = mTable.size(); i-- > 0;)
    if (mTable[i].mCategory == category) return &mTable[i];
  return nullptr;
}

const CExitFlowModule::TExitFlowTable* CExitFlowModule::FindCategory(const NS& category) const {
  for (u32 i = mTable.size(); i-- > 0;)
    if (mTable[i].mCategory == category) return &mTable[i];
  return nullptr;
}

const CExitFlowModule::TActionFlow* CExitFlowModule::FindFlow(const TExitFlowTable& table, const NS& flow) const {
  for (u32 i = table.mFlows.size(); i-- > 0;)
    if (table.mFlows[i].mName == flow) return &table.mFlows[i];
  return nullptr;
}

void CExitFlowModule::AddExitFlow(const NS& category, const NS& flow, int severity) {
  TExitFlowTable* table = FindCategory(category);
  if (!table) {
    TExitFlowTable added;
    added.mCategory = category;
    mTable.push_back(added);
    table = &mTable.back();
  }
  // One flow per severity: a second name for a severity is ignored, so the actions keep the first.
  for (const TActionFlow& existing : table->mFlows)
    if (existing.mSeverity == severity && existing.mName != flow) return;
  TActionFlow added;
  added.mName = flow;
  added.mSeverity = severity;
  table->mFlows.push_back(added);
}

void CExitFlowModule::SetExitFlowLayouts(const NS& category, const NS& flow, const char* preInitPopup,
                                         const char* initLayout, const char* initPopup, const char* continueLayout) {
  TExitFlowTable* table = FindCategory(category);
  if (!table) return;
  for (TActionFlow& f : table->mFlows) {
    if (f.mName != flow) continue;
    f.mLayouts[kPreInitPopup] = LayoutText(preInitPopup);
    f.mLayouts[kInitLayout] = LayoutText(initLayout);
    f.mLayouts[kInitPopup] = LayoutText(initPopup);
    f.mLayouts[kContinueLayout] = LayoutText(continueLayout);
    return;
  }
}

void CExitFlowModule::SetAllExitFlowLayouts(const NS& category, const char* preInitPopup, const char* initLayout,
                                            const char* initPopup, const char* continueLayout) {
  TExitFlowTable* table = FindCategory(category);
  if (!table) return;
  for (TActionFlow& f : table->mFlows) {
    f.mLayouts[kPreInitPopup] = LayoutText(preInitPopup);
    f.mLayouts[kInitLayout] = LayoutText(initLayout);
    f.mLayouts[kInitPopup] = LayoutText(initPopup);
    f.mLayouts[kContinueLayout] = LayoutText(continueLayout);
  }
}

void CExitFlowModule::RemoveExitFlowCategory(const NS& category) {
  for (u32 i = mTable.size(); i-- > 0;)
    if (mTable[i].mCategory == category) {
      mTable.erase(mTable.begin() + i);
      return;
    }
}

int CExitFlowModule::SelectExitFlow(const NS& category, const NS& flow, const NS& message, const NS& developText,
                                    const NS& title) {
  const TExitFlowTable* table = FindCategory(category);
  if (!table || flow.IsEmpty()) return 0;
  const TActionFlow* found = FindFlow(*table, flow);
  if (!found) return 0;
  if (mStep != kIdle && mCurrent.mSeverity != kNoFlow && mCurrent.mSeverity >= found->mSeverity) return 0;
  if (mPending.IsSet() && mPending.mSeverity >= found->mSeverity) return 0;
  mPending.mCategory = category;
  mPending.mFlow = flow;
  mPending.mSeverity = found->mSeverity;
  mPending.mMessage = message;
  mPending.mDevelopText = developText;
  mPending.mTitle = title;
  for (u32 i = 0; i < kLayoutCount; ++i) mPending.mLayouts[i] = found->mLayouts[i];
  return 1;
}

int CExitFlowModule::CancelExitFlow(const NS& category, const NS& flow) {
  if (mPending.IsSet() && mPending.mCategory == category && mPending.mFlow == flow) mPending.Clear();
  if (mCurrent.IsSet() && mCurrent.mCategory == category && mCurrent.mFlow == flow && mStep == kPreInitPopupShown)
    GoToStep(kIdle, false);
  return 1;
}

// --- Steps ---------------------------------------------------------------------------------------

void CExitFlowModule::ClosePopupOfStep(s32 next) {
  const CS* layouts = mCurrent.mLayouts;
  switch (mStep) {
    case kPreInitPopupShown: CloseLayout(layouts[kPreInitPopup]); break;
    case kInitAnnounced: {
      // The same layout continues the flow when nothing comes between: it stays open.
      const bool kept = layouts[kInitLayout] == layouts[kContinueLayout] && layouts[kInitPopup].IsEmpty() &&
                        !mPending.IsSet();
      if (!kept) CloseLayout(layouts[kInitLayout]);
      break;
    }
    case kInitPopupShown: CloseLayout(layouts[kInitPopup]); break;
    case kContinueRequested:
    case kContinueAnnounced:
    case kFinishRequested:
    case kFinishAnnounced:
      if (next <= kInitPopupShown) CloseLayout(layouts[kContinueLayout]);
      break;
    default: break;
  }
}

bool CExitFlowModule::GoToStep(s32 step, bool forced) {
  if (mStep == kPaused && !forced) return false;
  if (step != kIdle && step <= mStep && !mPending.IsSet()) return false;
  ClosePopupOfStep(step);
  if (mPending.IsSet()) {
    mCurrent = mPending;
    mPending.Clear();
  }
  mStep = step;
  if (step == kIdle) mCurrent.Clear();
  // The layouts bound to the flow's texts read them again.
  Touch();
  return true;
}

void CExitFlowModule::Announce(const char* prefix) {
  CGameStates* states = LiveStates();
  if (!states) return;
  const TExitFlowTable* table = FindCategory(mCurrent.mCategory);
  if (!table) return;
  NS flow;
  for (const TActionFlow& f : table->mFlows)
    if (f.mSeverity == mCurrent.mSeverity) {
      flow = f.mName;
      break;
    }
  if (flow.IsEmpty()) return;
  dtl::string action(prefix);
  action.append(flow.c_str());
  states->RaiseAction(NS(action.c_str()));
}

void CExitFlowModule::Update(u32) {
  const CS* layouts = mCurrent.mLayouts;
  switch (mStep) {
    case kPreInitRequested:
      GoToStep(kPreInitAnnounced, false);
      Announce("EXITFLOW_PREINIT_");
      break;
    case kPreInitPopupRequested:
      if (!layouts[kPreInitPopup].IsEmpty()) {
        GoToStep(kPreInitPopupShown, false);
        OpenLayout(mCurrent.mLayouts[kPreInitPopup]);
      } else {
        GoToStep(kInitRequested, false);
      }
      break;
    case kInitRequested:
      OpenLayout(layouts[kInitLayout]);
      GoToStep(kInitAnnounced, false);
      Announce("EXITFLOW_INIT_");
      break;
    case kInitPopupRequested:
      if (!layouts[kInitPopup].IsEmpty()) {
        GoToStep(kInitPopupShown, false);
        OpenLayout(mCurrent.mLayouts[kInitPopup]);
      } else {
        GoToStep(kContinueRequested, false);
      }
      break;
    case kContinueRequested: {
      const bool stillShown = layouts[kContinueLayout] == layouts[kInitLayout] && layouts[kInitPopup].IsEmpty();
      if (!stillShown) OpenLayout(layouts[kContinueLayout]);
      GoToStep(kContinueAnnounced, false);
      Announce("EXITFLOW_CONTINUE_");
      break;
    }
    case kFinishRequested:
      GoToStep(kFinishAnnounced, false);
      Announce("EXITFLOW_FINISH_");
      if (mStep == kFinishRequested) mCurrent.Clear();
      break;
    case kResumedIdle: {
      GoToStep(kIdle, false);
      if (CGameStates* states = LiveStates()) states->RaiseAction(NS("EXITFLOW_NO_EXITACTIONS_WHILE_PAUSED"));
      break;
    }
    default: break;
  }
}

void CExitFlowModule::OnPauseCheckExitActions() {
  if (mStep == kIdle) GoToStep(kPaused, false);
}

void CExitFlowModule::OnResumeCheckExitActions() {
  if (mStep != kPaused) return;
  if (!mPending.IsSet()) GoToStep(kResumedIdle, true);
  else if (!mPending.mLayouts[kPreInitPopup].IsEmpty()) GoToStep(kPreInitRequested, true);
  else if (!mPending.mLayouts[kInitPopup].IsEmpty()) GoToStep(kInitRequested, true);
  else GoToStep(kContinueRequested, true);
}

void CExitFlowModule::Emulate(const char* flow, const char* message, const char* title) {
  if (SelectExitFlow(NS(kEmulateCategory), NS(flow), NS(message), NS("Develop Text"), NS(title)))
    GoToStep(kInitRequested, false);
}

void CExitFlowModule::OnEmulateSuperFatal() {
  Emulate("MULTIPLAYER_SUPERFATAL_ERROR", "DEVELOP_SUPERFATAL_ERROR", "MULTIPLAYER_ERROR");
}
void CExitFlowModule::OnEmulateFatal() { Emulate("MULTIPLAYER_FATAL_ERROR", "DEVELOP_FATAL_ERROR", "MULTIPLAYER_ERROR"); }
void CExitFlowModule::OnEmulateSession() {
  Emulate("MULTIPLAYER_SESSION_ERROR", "DEVELOP_SESSION_ERROR", "MULTIPLAYER_ERROR");
}
void CExitFlowModule::OnEmulateProcess() {
  Emulate("MULTIPLAYER_PROCESS_ERROR", "DEVELOP_PROCESS_ERROR", "MULTIPLAYER_ERROR");
}
void CExitFlowModule::OnEmulateInformative() {
  Emulate("MULTIPLAYER_INFORMATIVE", "DEVELOP_INFORMATIVE", "MULTIPLAYER_INFORMATIVE");
}

// --- Input and texts -----------------------------------------------------------------------------

int CExitFlowModule::OnKey(const qot::input::TInputEvent& event) {
  if (event.mKind != qot::input::EInputEventKind_Button) return 0;
  const auto& key = static_cast<const qot::input::TInputEventButton&>(event);
  if (key.mAction != qot::input::EButtonAction_Pressed || key.mHandled || key.mKey != kDevelopKey) return 0;
  if (!LiveStates() || !mDevelopMode) return 0;
  const qot::io::CFileId popup(kDevelopPopup);
  if (mDevelopPopupShown) gut::popups::ClosePopup(popup);
  else gut::popups::OpenPopup(popup);
  mDevelopPopupShown = !mDevelopPopupShown;
  return 1;
}

qot::HashStringNS CExitFlowModule::GetText(const NS& key) const {
  if (key == NS("Error")) return mCurrent.mMessage;
  if (key == NS("ErrorDevelop")) return mDevelopMode ? mCurrent.mDevelopText : NS();
  if (key == NS("Title")) return mCurrent.mTitle;
  return NS();
}

const char* CExitFlowModule::GetString(const gui::CGameDataQuery& query) { return GetText(query.mKey).c_str(); }

qot::HashStringNS CExitFlowModule::GetBoundValue(const resLock& parameter) {
  return parameter.Item(1u).AsId(NS());
}

const CExitFlowModule::TTrigger* CExitFlowModule::Triggers(u32& count) {
  static const TTrigger kTriggers[] = {
      {"EXITFLOW_PreInit", &CExitFlowModule::OnPreInit},
      {"EXITFLOW_ShowPreInitPopUp", &CExitFlowModule::OnShowPreInitPopUp},
      {"EXITFLOW_Init", &CExitFlowModule::OnInit},
      {"EXITFLOW_ShowInitPopUp", &CExitFlowModule::OnShowInitPopUp},
      {"EXITFLOW_Continue", &CExitFlowModule::OnContinue},
      {"EXITFLOW_Finish", &CExitFlowModule::OnFinish},
      {"EXITFLOW_End", &CExitFlowModule::OnEnd},
      {"EXITFLOW_PauseCheckExitActions", &CExitFlowModule::OnPauseCheckExitActions},
      {"EXITFLOW_ResumeCheckExitActions", &CExitFlowModule::OnResumeCheckExitActions},
      {"EXITFLOW_Develop_emulate_multiplayer_superfatal_error", &CExitFlowModule::OnEmulateSuperFatal},
      {"EXITFLOW_Develop_emulate_multiplayer_fatal_error", &CExitFlowModule::OnEmulateFatal},
      {"EXITFLOW_Develop_emulate_multiplayer_session_error", &CExitFlowModule::OnEmulateSession},
      {"EXITFLOW_Develop_emulate_multiplayer_process_error", &CExitFlowModule::OnEmulateProcess},
      {"EXITFLOW_Develop_emulate_multiplayer_informative", &CExitFlowModule::OnEmulateInformative},
  };
  count = sizeof(kTriggers) / sizeof(kTriggers[0]);
  return kTriggers;
}

}  // namespace qoz
