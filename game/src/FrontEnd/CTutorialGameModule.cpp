#include "FrontEnd/CTutorialGameModule.h"

#include "Data/CTarvockFileRegistry.h"
#include "Data/DataReaders.h"
#include "Data/MatchNames.h"
#include "FrontEnd/FrontEndSupport.h"
#include "FrontEnd/TutorialMessages.h"
#include "Game/CChannel.h"
#include "Game/CChannelRegistry.h"
#include "Game/CSingleton.h"
#include "MatchConfig/MatchConfigMessages.h"
#include "Profile/CPlayerProfile.h"
#include "Profile/CUserProfile.h"
#include "Data/StatIds.h"
#include "Shop/CShopDesc.h"
#include "Shop/CShopInventory.h"
#include "gui/guiAPI.h"
#include "gut/CGameDataQuery.h"
#include "gut/CGameStates.h"
#include "qot/mem/CreateObjects.h"
#include "qot/ptable/CPropTable.h"
#include "res/CEditResRef.h"
#include "res/EType.h"
#include "res/EditRes.h"
#include "sal/crt.h"

namespace qoz::game {

namespace {

using NS = qot::HashStringNS;

const qot::HashStringConst kSlidesTutorials("slides_tutorials");
const qot::HashStringConst kCompletedOnBuy("tutorials_completed_on_buy");
const qot::HashStringConst kCompleted("completed");
const qot::HashStringConst kCheckTutorialVisibleKey("CheckTutorialVisible");
const qot::HashStringConst kIsTutorialVisibleKey("IsTutorialVisible");
const qot::HashStringConst kMinLevel("min_level");
const qot::HashStringConst kPrerequisites("prerequisites");
const qot::HashStringConst kExclusive("exclusive");
const qot::HashStringConst kTutorial("tutorial");
const qot::HashStringConst kGameMode("game_mode");
const qot::HashStringConst kSet("set");
const qot::HashStringConst kTrue("true");
const qot::HashStringConst kFalse("false");
const qot::HashStringConst kTutorialControl("Tutorial");
const qot::HashStringConst kItemWidth("itemwidth");
const qot::HashStringConst kOffset("OFFSET");

const char* const kCheckTutorialCompleted = "TARVOCK_CheckTutorialCompleted";
const char* const kSetTutorialCompleted = "TARVOCK_SetTutorialCompleted";
const char* const kResetAllTutorials = "TARVOCK_ResetAllTutorials";
const char* const kCheckTutorialVisible = "TARVOCK_CheckTutorialVisible";
const char* const kSetTutorialVisible = "TARVOCK_SetTutorialVisible";
const char* const kNextSlide = "TARVOCK_NextSlide";
const char* const kPreviousSlide = "TARVOCK_PreviousSlide";

// The game's data-file table's entry of "tutorials.config".
constexpr u32 kTutorialsFileEntry = 23;
// The user profile's data slot of the tutorials, and the priority its save takes.
constexpr u32 kProfileSlot = 1;
constexpr u32 kProfileSavePriority = 1;
enum : s32 { kProfileError = 1, kProfileReady = 3 };

bool Contains(const dtl::vector<NS>& list, const NS& id) {
  for (const NS& entry : list)
    if (entry == id) return true;
  return false;
}

bool RemoveFirst(dtl::vector<NS>& list, const NS& id) {
  for (u32 i = 0; i < list.size(); ++i)
    if (list[i] == id) {
      list.erase(list.begin() + i);
      return true;
    }
  return false;
}

// The active player's level; false without an active player profile (the level test then passes).
bool PlayerLevel(float& level) {
  const CPlayerProfile* player = CUserProfile::GetActiveDevicePlayerProfile();
  if (!player) return false;
  level = player->GetStat(STAT_LEVEL, 0.0f);
  return true;
}

void Raise(const char* action) { frontend::RaiseStateAction(NS(action)); }

}  // namespace

// ---- the data ----

CTutorialGameModule::TData::TData() = default;

void CTutorialGameModule::TData::LoadConfigurationFile() {
  resFileId file;
  CTarvockFileRegistry* files = CTarvockFileRegistry::Get();
  resLock root;
  if (files && files->GetFile(kTutorialsFileEntry, &file) && OpenResLock(root, file)) LoadConfiguration(root);
}

CTutorialGameModule::TData::~TData() {
  for (auto& entry : mProviders) cfg::DestroyObject(0, entry.second);
  mProviders.clear();
}

bool CTutorialGameModule::TData::LoadConfiguration(const resLock& configuration) {
  if (!configuration.IsValid()) return false;
  const resLock sequences = configuration.DictFind(kSlidesTutorials.Get());
  const u32 sequenceCount = sequences.GetType() == res::TYPE_DICT ? sequences.GetSize() : 0;
  for (u32 i = 0; i < sequenceCount && i < kMaxSequences; ++i) {
    const NS name = sequences.DictKey(i).AsId(NS());
    CTutorialProvider** existing = mProviders.get(name);
    // Live events add to what is there: the bound holds over every load, a known name still reloads.
    if (!existing && mProviders.size() >= kMaxSequences) continue;
    if (existing && *existing) {
      cfg::DestroyObject(0, *existing);
      *existing = nullptr;
    }
    CTutorialProvider* provider = cfg::CreateObject<CTutorialProvider>(0);
    if (!provider) continue;
    if (!provider->Load(sequences.DictVal(i))) {
      cfg::DestroyObject(0, provider);
      continue;
    }
    mProviders[name] = provider;
  }
  const resLock rules = configuration.DictFind(kCompletedOnBuy.Get());
  const u32 ruleCount = rules.GetType() == res::TYPE_DICT ? rules.GetSize() : 0;
  for (u32 i = 0; i < ruleCount && i < kMaxBuyRules; ++i) {
    const NS item = rules.DictKey(i).AsId(NS());
    if (!mCompletedOnBuy.get(item) && mCompletedOnBuy.size() >= kMaxBuyRules) continue;
    dtl::vector<NS>& list = mCompletedOnBuy[item];
    const resLock ids = rules.DictVal(i);
    const u32 count = ids.GetType() == res::TYPE_ARRAY ? ids.GetSize() : 0;
    // Lists only grow, duplicates and all; a list stops at its bound.
    for (u32 j = 0; j < count && list.size() < kMaxTutorialsPerItem; ++j) list.push_back(ids.Item(j).AsId(NS()));
  }
  return true;
}

bool CTutorialGameModule::TData::UnSerialize(const resLock& state) {
  if (!state.IsValid()) return false;
  const resLock ids = state.DictFind(kCompleted.Get());
  const u32 count = ids.GetType() == res::TYPE_ARRAY ? ids.GetSize() : 0;
  for (u32 i = 0; i < count && mCompleted.size() < kMaxTutorials; ++i) mCompleted.push_back(ids.Item(i).AsId(NS()));
  return true;
}

bool CTutorialGameModule::TData::IsCompleted(const NS& tutorial) const { return Contains(mCompleted, tutorial); }
bool CTutorialGameModule::TData::IsVisible(const NS& tutorial) const { return Contains(mVisible, tutorial); }

void CTutorialGameModule::TData::SetTutorialCompleted(const NS& tutorial, bool completed) {
  if (completed) {
    RemoveFirst(mVisible, tutorial);
    if (IsCompleted(tutorial) || mCompleted.size() >= kMaxTutorials) return;
    mCompleted.push_back(tutorial);
    Save();
  } else if (RemoveFirst(mCompleted, tutorial)) {
    Save();
  }
}

void CTutorialGameModule::TData::Save() {
  if (mPersistent) {
    // The save store writes the providers whose stamp moved.
    Touch();
    return;
  }
  CChannel* application = ApplicationChannel();
  if (!application) return;
  res::EditRes tree;
  res::CEditResRef root = tree.GetRoot();
  if (root.IsEmpty() || !root.SetType(res::TYPE_DICT)) return;
  SaveState(root);
  TMsgSetUserProfileData msg;
  msg.mSlot = kProfileSlot;
  msg.mSavePriority = kProfileSavePriority;
  msg.mRoot = &root;
  application->SendMessage(msg);
}

resLock CTutorialGameModule::TData::HeldRoot() { return mHeld.GetRoot() ? resLock(&mHeld) : resLock(); }

bool CTutorialGameModule::TData::LoadState(const resLock& entry) {
  mHeld.Clear();
  if (entry.IsValid()) mHeld = res::CRes(entry);
  return true;
}

void CTutorialGameModule::TData::SaveState(res::CEditResRef& dictionary) {
  if (dictionary.IsEmpty()) return;
  const resLock held = HeldRoot();
  if (held.IsValid()) {
    // The state as it was loaded: the online profile has not said yet what counts.
    for (u32 i = 0; held.GetType() == res::TYPE_DICT && i < held.GetSize(); ++i)
      dictionary.AddPair(held.DictKey(i).AsId(NS()), held.DictVal(i));
    return;
  }
  if (mCompleted.empty()) return;
  const res::EditResRef::CAddPairResult added = dictionary.AddPair(kCompleted.Get(), res::TYPE_ARRAY);
  if (!added.ok) return;
  res::CEditResRef list = added.value;
  for (const NS& id : mCompleted) list.Add(id);
}

void CTutorialGameModule::TData::BindQuery(gui::CGameDataQuery* query, const resLock& description) {
  if (!query) return;
  query->mKey = description.Item(1u).AsId(NS());
  query->mData = 0;
  if (query->mKey != kCheckTutorialVisibleKey.Get() && query->mKey != kIsTutorialVisibleKey.Get()) return;
  TTutorial* request = cfg::CreateObject<TTutorial>(0);
  if (!request) return;
  request->mName = description.Item(2u).AsId(NS());
  if (description.GetSize() > 3) {
    const resLock options = description.Item(3u);
    request->mMinLevel = options.DictFind(kMinLevel.Get()).AsUInt(0);
    const resLock prerequisites = options.DictFind(kPrerequisites.Get());
    const u32 count = prerequisites.GetType() == res::TYPE_ARRAY ? prerequisites.GetSize() : 0;
    for (u32 i = 0; i < count && i < kMaxPrerequisites; ++i)
      request->mPrerequisites.push_back(prerequisites.Item(i).AsId(NS()));
    request->mExclusive = options.DictFind(kExclusive.Get()).AsBool(false);
  }
  query->mData = reinterpret_cast<uintptr_t>(request);
}

void CTutorialGameModule::TData::UnbindQuery(gui::CGameDataQuery* query) {
  if (!query || !query->mData) return;
  cfg::DestroyObject(0, reinterpret_cast<TTutorial*>(query->mData));
  query->mData = 0;
}

float CTutorialGameModule::TData::CheckVisible(const TTutorial& request) {
  if (IsVisible(request.mName)) return 1.0f;
  if (IsCompleted(request.mName)) return 0.0f;
  if (request.mExclusive && !mVisible.empty()) return 0.0f;
  float level = 0.0f;
  if (request.mMinLevel != 0 && PlayerLevel(level) && level < float(request.mMinLevel)) return 0.0f;
  for (const NS& prerequisite : request.mPrerequisites)
    if (mCompleted.empty() || !IsCompleted(prerequisite)) return 0.0f;
  if (mVisible.size() >= kMaxTutorials) return 0.0f;
  // Shown from now on; nothing is saved for it.
  mVisible.push_back(request.mName);
  return 1.0f;
}

float CTutorialGameModule::TData::GetFloat(const gui::CGameDataQuery& query) {
  const TTutorial* request = reinterpret_cast<const TTutorial*>(query.mData);
  if (!request) return 0.0f;
  if (query.mKey == kCheckTutorialVisibleKey.Get()) return CheckVisible(*request);
  if (query.mKey == kIsTutorialVisibleKey.Get()) return IsVisible(request->mName) ? 1.0f : 0.0f;
  return 0.0f;
}

// ---- the module ----

CTutorialGameModule::CTutorialGameModule() {
  mData = cfg::CreateObject<TData>(0);
  if (!mData) return;
  mData->LoadConfigurationFile();
  if (gui::CGameDataManager* manager = GetGameDataManager()) manager->RegisterProvider(mData);
  if (CChannel* application = ApplicationChannel()) {
    application->RegisterCallback<TMsgBuyResponse>(this, &CTutorialGameModule::OnBuyResponse);
    application->RegisterCallback<TMsgOnlineProfileStatusChanged>(this, &CTutorialGameModule::OnOnlineProfileStatusChanged);
    application->RegisterCallback<TMsgAddTutorials>(this, &CTutorialGameModule::OnAddTutorials);
    application->RegisterCallback<TMsgSetTutorialCompleted>(this, &CTutorialGameModule::OnSetTutorialCompletedMsg);
  }
}

CTutorialGameModule::~CTutorialGameModule() {
  if (mTriggers) End();
  if (CChannel* application = ApplicationChannel()) application->RemoveAllCallbacks(this);
  if (!mData) return;
  if (gui::CGameDataManager* manager = GetGameDataManager(); manager && manager->IsRegistered(mData))
    manager->UnregisterProvider(mData);
  cfg::DestroyObject(0, mData);
  mData = nullptr;
}

int CTutorialGameModule::Init() {
  if (!mData) return 0;
  if (CGameStates* states = GetGameStatesService()) {
    using TCallback = gut::TTriggerCallback;
    states->RegisterTrigger(NS(kCheckTutorialCompleted),
                            TCallback(TCallback::TWithTable(this, &CTutorialGameModule::OnCheckTutorialCompleted)));
    states->RegisterTrigger(NS(kSetTutorialCompleted),
                            TCallback(TCallback::TWithTable(this, &CTutorialGameModule::OnSetTutorialCompleted)));
    states->RegisterTrigger(NS(kResetAllTutorials),
                            TCallback(TCallback::TPlain(this, &CTutorialGameModule::OnResetAllTutorials)));
    states->RegisterTrigger(NS(kCheckTutorialVisible),
                            TCallback(TCallback::TWithTable(this, &CTutorialGameModule::OnCheckTutorialVisible)));
    states->RegisterTrigger(NS(kSetTutorialVisible),
                            TCallback(TCallback::TWithTable(this, &CTutorialGameModule::OnSetTutorialVisible)));
    states->RegisterTrigger(NS(kNextSlide), TCallback(TCallback::TWithTable(this, &CTutorialGameModule::OnNextSlide)));
    states->RegisterTrigger(NS(kPreviousSlide),
                            TCallback(TCallback::TWithTable(this, &CTutorialGameModule::OnPreviousSlide)));
    mTriggers = true;
  }
  if (CChannel* application = ApplicationChannel())
    application->RegisterCallback<TMsgRefTimeUpdated>(this, &CTutorialGameModule::OnRefTimeUpdated);
  // The online profile service is not built, so no status will come: what it would answer is that
  // it is unavailable (status 1), which leaves the saved state the one that counts. Once.
  if (!mProfileStatusAssumed) {
    mProfileStatusAssumed = true;
    TakeProfileStatus(kProfileError);
  }
  return 1;
}

void CTutorialGameModule::End() {
  if (mData) mData->mTutorialControl = guiControl();
  if (mTriggers)
    if (CGameStates* states = GetGameStatesService()) {
      for (const char* trigger : {kCheckTutorialCompleted, kSetTutorialCompleted, kResetAllTutorials,
                                  kCheckTutorialVisible, kSetTutorialVisible, kNextSlide, kPreviousSlide})
        states->UnregisterTrigger(NS(trigger));
    }
  mTriggers = false;
  if (CChannel* application = ApplicationChannel())
    application->RemoveCallback<TMsgRefTimeUpdated>(this, &CTutorialGameModule::OnRefTimeUpdated);
}

// ---- triggers ----

void CTutorialGameModule::OnCheckTutorialCompleted(const CPropTable& arguments) {
  if (!mData) return;
  const NS tutorial = GetPropHashString(kTutorial.Get(), arguments, NS());
  auto answer = [&tutorial](const char* outcome) {
    char action[128];
    sal::SPrintf(action, s32(sizeof action), "TARVOCK_%s_%s", tutorial.c_str(), outcome);
    Raise(action);
  };
  if (tutorial.IsEmpty()) return answer("ERROR");
  const u32 minLevel = GetPropUInt(kMinLevel.Get(), arguments, 0);
  float level = 0.0f;
  if (minLevel != 0 && PlayerLevel(level) && level < float(minLevel)) return answer("RequirementsFailed");
  const NS mode = GetPropHashString(kGameMode.Get(), arguments, NS());
  if (!mode.IsEmpty()) {
    const s32 wanted = GameModeFromName(mode.c_str());
    if (wanted == -1) return answer("ERROR");
    if (CChannel* application = ApplicationChannel()) {
      TMatchConfig config;
      config.mGameMode = -1;
      application->SendMessage(TMsgQueryMatchConfig{&config});
      if (config.mGameMode != wanted) return answer("RequirementsFailed");
    }
  }
  answer(mData->IsCompleted(tutorial) ? "completed" : "NOT_completed");
}

void CTutorialGameModule::OnSetTutorialCompleted(const CPropTable& arguments) {
  if (!mData) return;
  const NS tutorial = GetPropHashString(kTutorial.Get(), arguments, NS());
  if (tutorial.IsEmpty()) return;
  const NS set = GetPropHashString(kSet.Get(), arguments, kTrue.Get());
  if (set == kTrue.Get()) mData->SetTutorialCompleted(tutorial, true);
  else if (set == kFalse.Get()) mData->SetTutorialCompleted(tutorial, false);
}

void CTutorialGameModule::OnResetAllTutorials() {
  if (!mData) return;
  mData->mCompleted.clear();
  mData->Save();
}

void CTutorialGameModule::OnCheckTutorialVisible(const CPropTable& arguments) {
  if (!mData) return;
  const NS tutorial = GetPropHashString(kTutorial.Get(), arguments, NS());
  if (tutorial.IsEmpty()) return;
  char action[64];
  sal::SPrintf(action, s32(sizeof action), "TARVOCK_%s_%s", tutorial.c_str(),
               mData->IsVisible(tutorial) ? "visible" : "NOT_visible");
  Raise(action);
}

void CTutorialGameModule::OnSetTutorialVisible(const CPropTable& arguments) {
  if (!mData) return;
  const NS tutorial = GetPropHashString(kTutorial.Get(), arguments, NS());
  if (tutorial.IsEmpty()) return;
  const NS set = GetPropHashString(kSet.Get(), arguments, kTrue.Get());
  if (set == kTrue.Get()) {
    if (mData->IsVisible(tutorial) || mData->mVisible.size() >= kMaxTutorials) return;
    mData->mVisible.push_back(tutorial);
    mData->Save();
  } else if (set == kFalse.Get()) {
    if (RemoveFirst(mData->mVisible, tutorial)) mData->Save();
  }
}

void CTutorialGameModule::OnNextSlide(const CPropTable& arguments) { ScrollSlides(arguments, true); }
void CTutorialGameModule::OnPreviousSlide(const CPropTable& arguments) { ScrollSlides(arguments, false); }

void CTutorialGameModule::ScrollSlides(const CPropTable& arguments, bool next) {
  if (!mData) return;
  const NS sequence = GetPropHashString(kTutorial.Get(), arguments, NS());
  CTutorialProvider* const* found = mData->mProviders.get(sequence);
  CTutorialProvider* provider = found ? *found : nullptr;
  if (!provider) return;
  const s32 highlighted = provider->GetHighlightObject(), count = provider->GetCount();
  if (highlighted == -1) return;
  if (next ? highlighted >= count - 1 : highlighted <= 0) return;
  if (!mData->mTutorialControl.IsValid()) mData->mTutorialControl = guiAPI::Get().FindControl(kTutorialControl.Get());
  const guiControl& control = mData->mTutorialControl;
  const float width = control.IsValid() ? control.GetFloatProperty(kItemWidth.Get()) : 0.0f;
  // The highlight follows the scroll (the view selects the slide it centres), never this trigger.
  control.SetFloatProperty(kOffset.Get(), -(width * float(next ? highlighted + 1 : highlighted - 1)));
}

// ---- messages ----

void CTutorialGameModule::OnBuyResponse(const TMsgBuyResponse* msg) {
  if (!mData || !msg || msg->mResult != 0) return;
  const CShopInventory* shop = CSingleton<CShopInventory>::Get();
  const CShopDesc* item = shop ? shop->FindItemById(msg->mItemId) : nullptr;
  if (!item) return;
  const dtl::vector<NS>* tutorials = mData->mCompletedOnBuy.get(NS(item->GetName() ? item->GetName() : ""));
  if (!tutorials) return;
  // A copy: completing saves, and nothing here may change the rules meanwhile, but the list is small.
  const dtl::vector<NS> list = *tutorials;
  for (const NS& tutorial : list) {
    RemoveFirst(mData->mVisible, tutorial);
    if (mData->IsCompleted(tutorial) || mData->mCompleted.size() >= kMaxTutorials) continue;
    mData->mCompleted.push_back(tutorial);
    mData->Save();
  }
}

void CTutorialGameModule::OnOnlineProfileStatusChanged(const TMsgOnlineProfileStatusChanged* msg) {
  if (msg) TakeProfileStatus(msg->mStatus);
}

void CTutorialGameModule::TakeProfileStatus(s32 status) {
  if (!mData || (status != kProfileError && status != kProfileReady)) return;
  CChannel* application = ApplicationChannel();
  res::CRes profile;
  if (application) {
    TMsgQueryUserProfileData query;
    query.mSlot = kProfileSlot;
    query.mData = &profile;
    application->SendMessage(query);
  }
  const bool profileHasData = profile.GetRoot() != nullptr;
  const resLock source = profileHasData ? resLock(&profile) : mData->HeldRoot();
  if (source.IsValid()) {
    mData->UnSerialize(source);
    if (status == kProfileReady && !profileHasData && application) {
      res::EditRes tree;
      res::CEditResRef root = tree.GetRoot();
      if (!root.IsEmpty() && root.SetVal<resLock>(source)) {
        TMsgSetUserProfileData moved;
        moved.mSlot = kProfileSlot;
        moved.mSavePriority = kProfileSavePriority;
        moved.mRoot = &root;
        application->SendMessage(moved);
      }
    }
  }
  if (status == kProfileReady || profileHasData) mData->mPersistent = false;
  mData->mHeld.Clear();
}

void CTutorialGameModule::OnAddTutorials(const TMsgAddTutorials* msg) {
  if (mData && msg && msg->mConfig) mData->LoadConfiguration(*msg->mConfig);
}

void CTutorialGameModule::OnSetTutorialCompletedMsg(const TMsgSetTutorialCompleted* msg) {
  if (mData && msg && !msg->mTutorial.IsEmpty()) mData->SetTutorialCompleted(msg->mTutorial, msg->mCompleted);
}

void CTutorialGameModule::OnRefTimeUpdated(const TMsgRefTimeUpdated*) {
  if (!mData) return;
  for (auto& entry : mData->mProviders)
    if (entry.second && entry.second->IsUpdatedOnReferenceTime()) entry.second->MarkChanged();
}

}  // namespace qoz::game
