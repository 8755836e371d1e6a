#include "Modules/Events/CEventsGameModule.h"

#include <cmath>
#include <cstdio>
#include <string>

#include "App/AppMessages.h"
#include "Modules/Notifications/LocalPushNotificationMessages.h"
#include "Modules/Profile/OnlineProfileMessages.h"
#include "Data/CGameParams.h"
#include "Data/CLoadingScreenManager.h"
#include "Data/DataReaders.h"
#include "Data/EventQueries.h"
#include "Data/MatchNames.h"
#include "Events/CEvent.h"
#include "Events/CEventInfo.h"
#include "FrontEnd/TutorialMessages.h"
#include "Game/CChannelRegistry.h"
#include "Game/CSingleton.h"
#include "Game/OnlineMessages.h"
#include "Hud/NotificationMessages.h"
#include "Level/CNetAdapter.h"
#include "Level/MatchMessages.h"
#include "Missions/CObjectiveInfo.h"
#include "Missions/ObjectiveMessages.h"
#include "Profile/CPlayerProfile.h"
#include "Profile/CUserProfile.h"
#include "Profile/EquipmentSlotTypes.h"
#include "Profile/ProfileMessages.h"
#include "Shop/CShopDesc.h"
#include "Shop/CShopInventory.h"
#include "Shop/ShopMessages.h"
#include "com/comPlayerInfo.h"
#include "gut/CGameApp.h"
#include "gut/CGameDataQuery.h"
#include "gut/CGameStates.h"
#include "gut/CTranslate.h"
#include "qot/dtl/algorithm.h"
#include "qot/mem/CreateObjects.h"
#include "qot/ptable/CPropTable.h"
#include "res/CEditResRef.h"
#include "res/CRes.h"
#include "res/EType.h"
#include "res/EditRes.h"
#include "res/StrData.h"
#include "sal/crt.h"

namespace qoz::game {

namespace {

using NS = qot::HashStringNS;
using TCallback = gut::TTriggerCallback;

constexpr u32 kDay = 86400;
// A claim never runs out at the never-value by accident: a far expiration stops just short of it.
constexpr u32 kLatestExpiration = TClaimableItem::kNever - 1;
constexpr u32 kClaimFlags = kBuyFlagFree | kBuyFlagShopFunction | kBuyFlagMarkShop;

CChannel* FindChannel(const char* name) {
  CChannelRegistry* registry = CChannelRegistry::Get();
  return registry ? registry->FindChannel(name) : nullptr;
}

const CShopInventory* Catalogue() { return CSingleton<CShopInventory>::Get(); }

const CShopDesc* ItemById(u32 id) {
  const CShopInventory* shop = Catalogue();
  return shop ? shop->FindItemById(id) : nullptr;
}

const CShopDesc* ItemByName(const char* name) {
  const CShopInventory* shop = Catalogue();
  return shop && name && name[0] ? shop->FindItemByName(name) : nullptr;
}

CPlayerProfile* ActivePlayer() {
  CUserProfile* user = CUserProfile::GetDeviceProfile();
  return user ? user->GetActivePlayerProfile() : nullptr;
}

const char* Translate(const char* key) {
  CGameApp* app = CGameApp::GetInstance();
  CTranslate* translate = app ? app->GetService<CTranslate>() : nullptr;
  return translate ? translate->Translate(key) : key;
}

// The reference time; 0 when nobody answers.
TMsgQueryRefTime AskRefTime(CChannel* channel) {
  TMsgQueryRefTime query;
  if (channel) channel->SendMessage(query);
  return query;
}

const char* EventName(const CEvent* event) {
  return event && event->mDescription && event->mDescription->mName ? event->mDescription->mName : "";
}

// The tier the event plays now, when it plays one.
const CObjectiveInfo* CurrentTier(const CEvent* event) {
  if (!event || !event->IsActiveOrComplete() || !event->mDescription) return nullptr;
  return event->mDescription->GetTier(event->GetCurrentTierNumber());
}

// The slot types whose items are worn or held, which a claim may equip.
bool CanBeEquipped(s32 slot) {
  switch (slot) {
    case SLOT_TYPE_WEAPON:
    case SLOT_TYPE_HEAD:
    case SLOT_TYPE_BODY:
    case SLOT_TYPE_LEGS:
    case SLOT_TYPE_GADGET:
    case SLOT_TYPE_BUNDLE:
    case SLOT_TYPE_ARMOR:
    case SLOT_TYPE_WEAPON_SKIN:
    case SLOT_TYPE_HEAD_SKIN:
    case SLOT_TYPE_BODY_SKIN:
    case SLOT_TYPE_LEGS_SKIN:
    case SLOT_TYPE_GADGET_SKIN:
    case SLOT_TYPE_ARMOR_SKIN:
      return true;
    default:
      return false;
  }
}

// T + hours x 3600, kept below the never-value: a large duration from data must not wrap round to an
// early expiration.
u32 ExpirationOf(u32 time, s32 hours) {
  if (hours < 0) return TClaimableItem::kNever;
  const u64 at = u64(time) + u64(u32(hours)) * 3600u;
  return at > kLatestExpiration ? kLatestExpiration : u32(at);
}

bool ShortEnough(const char* text) { return text && sal::StrLen(text) <= CEventsGameModule::kMaxSavedNameLength; }

// The event's tip screens, a batch of the loading-screen manager named after the event.
void RemoveTipScreens(const CEventInfo* description) {
  if (!description || !description->mName || description->GetConfig(EEventConfig::TipScreens, nullptr) != 1) return;
  if (CLoadingScreenManager* screens = CLoadingScreenManager::Get()) screens->RemoveBatch(NS(description->mName));
}

void SortClaims(dtl::vector<TClaimableItem>& claims) {
  if (claims.size() >= 2) dtl::heap_sort(claims.begin(), claims.end(), &TClaimableItem::SortByExpirationTime);
}

}  // namespace

// ---- the active event provider ----

void CEventsGameModule::TEventProvider::FormatRemaining(u32 s, char* out, u32 size) {
  sal::SPrintf(out, s32(size), "%dd %02dh %02dm %02ds", s32(s / 86400u), s32((s / 3600u) % 24u), s32((s / 60u) % 60u),
               s32(s % 60u));
}

bool CEventsGameModule::TEventProvider::GetBool(const gui::CGameDataQuery& query) {
  if (!mEvent) return false;
  if (query.mKey == NS("is_new")) return mEvent->mIsNew;
  if (query.mKey == NS("is_event_active")) return mEvent->IsActiveOrComplete();
  return false;
}

float CEventsGameModule::TEventProvider::GetFloat(const gui::CGameDataQuery& query) {
  const CObjectiveInfo* tier = CurrentTier(mEvent);
  if (!tier) return 0.0f;
  bool yes = false;
  if (query.mKey == NS("tier_is_singleplayer")) yes = tier->HasGameMode(GAME_MODE_SINGLEPLAYER);
  else if (query.mKey == NS("tier_is_multiplayer")) yes = tier->HasGameMode(GAME_MODE_MULTIPLAYER);
  else if (query.mKey == NS("tier_is_deathmatch")) yes = tier->HasMatchMode(MATCH_MODE_DEATHMATCH);
  else if (query.mKey == NS("tier_is_team_deathmatch")) yes = tier->HasMatchMode(MATCH_MODE_TEAM_DEATHMATCH);
  return yes ? 1.0f : 0.0f;
}

const char* CEventsGameModule::TEventProvider::GetString(const gui::CGameDataQuery& query) {
  if (!mEvent) return "";
  const bool small = query.mKey == NS("banner_small");
  if (small || query.mKey == NS("banner_big")) {
    const resFileId* banner = mEvent->mDescription ? mEvent->mDescription->GetBanner(small ? 0 : 2) : nullptr;
    if (!banner || banner->IsEmpty() || !banner->CopyFullPath(mText, sizeof mText)) return "";
    return mText;
  }
  if (query.mKey == NS("remaining_time")) {
    FormatRemaining(u32(mRemaining), mText, sizeof mText);
    return mText;
  }
  // The event's name as the online services gave it (the id its description is kept under): the
  // event page shows its translation.
  if (query.mKey == NS("name")) return mEvent->mDescription && mEvent->mDescription->mName ? mEvent->mDescription->mName : "";
  return "";
}

// ---- the module ----

CEventsGameModule::CEventsGameModule() : mEventsChannel("EventsChannel"), mData(cfg::CreateObject<TData>(0)) {}

CEventsGameModule::~CEventsGameModule() {
  RegisterAll(false);
  if (mCurrentEvent) cfg::DestroyObject(0, mCurrentEvent);
  mCurrentEvent = nullptr;
  if (mData) cfg::DestroyObject(0, mData);
  mData = nullptr;
}

int CEventsGameModule::Init() {
  RegisterAll(true);
  return 1;
}

void CEventsGameModule::End() { RegisterAll(false); }

void CEventsGameModule::RegisterAll(bool on) {
  if (on == mRegistered || !mData) return;
  mRegistered = on;
  CChannel* application = ApplicationChannel();
  CGameStates* states = GetGameStatesService();
  struct TFunction {
    const char* mName;
    void (CEventsGameModule::*mPlain)();
    void (CEventsGameModule::*mTable)(const CPropTable&);
  };
  static constexpr TFunction kFunctions[] = {
      {"TARVOCK_GetActiveEvent", &CEventsGameModule::OnTriggerGetActiveEvent, nullptr},
      {"TARVOCK_CheckEventIsSynched", &CEventsGameModule::OnTriggerCheckEventIsSynched, nullptr},
      {"TARVOCK_ClaimSelectedPrize", nullptr, &CEventsGameModule::OnTriggerClaimSelectedPrize},
      {"TARVOCK_ClearEvent", nullptr, &CEventsGameModule::OnTriggerClearEvent},
      {"TARVOCK_CheckEventIsActive", nullptr, &CEventsGameModule::OnTriggerCheckEventIsActive},
      {"TARVOCK_SendEventProgress", nullptr, &CEventsGameModule::OnTriggerSendEventProgress},
      {"TARVOCK_FillEventLeaderboard", nullptr, &CEventsGameModule::OnTriggerFillEventLeaderboard},
      {"TARVOCK_MarkActiveEventAsNotNew", nullptr, &CEventsGameModule::OnTriggerMarkActiveEventAsNotNew},
      {"TARVOCK_CheckEventProgressAvailable", nullptr, &CEventsGameModule::OnTriggerCheckEventProgressAvailable},
      {"TARVOCK_EventDeveloperActions", nullptr, &CEventsGameModule::OnTriggerEventDeveloperActions},
      {"TARVOCK_CheckEventPrizesNotifications", nullptr, &CEventsGameModule::OnTriggerCheckEventPrizesNotifications},
      {"TARVOCK_ResetEventPrizesNotifications", &CEventsGameModule::OnTriggerResetEventPrizesNotifications, nullptr},
      {"TARVOCK_CheckIfNeedsEquipPopup", nullptr, &CEventsGameModule::OnTriggerCheckIfNeedsEquipPopup},
      {"TARVOCK_SetRecommendedItem", nullptr, &CEventsGameModule::OnTriggerSetRecommendedItem},
  };
  gui::CGameDataManager* manager = GetGameDataManager();
  TData& d = *mData;
  if (on) {
    mEventsChannel.RegisterCallback<TMsgEventResult>(this, &CEventsGameModule::OnMsgEventResult);
    if (application) {
      application->RegisterCallback<TMsgGetActiveEventsResponse>(this,
                                                                 &CEventsGameModule::OnMsgGetActiveEventsResponse);
      application->RegisterCallback<TMsgQueryActiveEvent>(this, &CEventsGameModule::OnMsgQueryActiveEvent);
      application->RegisterCallback<TMsgBuyResponse>(this, &CEventsGameModule::OnMsgBuyResponse);
      application->RegisterCallback<TMsgEquipResponse>(this, &CEventsGameModule::OnMsgEquipResponse);
      application->RegisterCallback<TMsgQueryItemClaimable>(this, &CEventsGameModule::OnMsgQueryItemClaimable);
      application->RegisterCallback<TMsgQueryItemRecommended>(this, &CEventsGameModule::OnMsgQueryItemRecommended);
      application->RegisterCallback<TMsgRefTimeUpdated>(this, &CEventsGameModule::OnMsgRefTimeUpdated);
      application->RegisterCallback<TMsgUserProfileSet>(this, &CEventsGameModule::OnMsgUserProfileSet);
      application->RegisterCallback<TMsgOnAppToForeground>(this, &CEventsGameModule::OnMsgAppToForeground);
      application->RegisterCallback<TMsgClaimableItemResult>(this, &CEventsGameModule::OnMsgClaimableItemResult);
      application->RegisterCallback<TMsgPlayerProfileSet>(this, &CEventsGameModule::OnMsgPlayerProfileSet);
    }
    for (const TFunction& f : kFunctions) {
      if (!states) break;
      if (f.mPlain) states->RegisterTrigger(NS(f.mName), TCallback(TCallback::TPlain(this, f.mPlain)));
      else states->RegisterTrigger(NS(f.mName), TCallback(TCallback::TWithTable(this, f.mTable)));
    }
    if (manager) manager->RegisterProvider(&d.mActiveEventProvider);
    gui::IInformationProvider::Register(NS("EventItemsProvider"), &d.mEventItems);
    gui::IInformationProvider::Register(NS("EventPrizesProvider"), &d.mEventPrizes);
    gui::IInformationProvider::Register(NS("MatchResultsPrizesProvider"), &d.mMatchResultsPrizes);
    gui::IInformationProvider::Register(NS("MatchLeaderboardProvider"), &d.mMatchLeaderboard);
    gui::IInformationProvider::Register(NS("RecommendedItemsProvider"), d.mEventPrizes.GetRecommendedItemsProvider());
    return;
  }
  mEventsChannel.RemoveAllCallbacks(this);
  if (application) application->RemoveAllCallbacks(this);
  if (states) {
    states->UnregisterTrigger(NS("TARVOCK_MarkActiveEventAsNotNew"));
    for (const TFunction& f : kFunctions)
      if (sal::StrCmp(f.mName, "TARVOCK_MarkActiveEventAsNotNew") != 0) states->UnregisterTrigger(NS(f.mName));
  }
  if (manager && manager->IsRegistered(&d.mActiveEventProvider)) manager->UnregisterProvider(&d.mActiveEventProvider);
  gui::IInformationProvider::Unregister(&d.mEventItems);
  gui::IInformationProvider::Unregister(&d.mEventPrizes);
  gui::IInformationProvider::Unregister(&d.mMatchResultsPrizes);
  gui::IInformationProvider::Unregister(&d.mMatchLeaderboard);
  gui::IInformationProvider::UnregisterByName(NS("RecommendedItemsProvider"));
}

void CEventsGameModule::Raise(const char* action) const {
  if (CGameStates* states = GetGameStatesService()) states->RaiseAction(NS(action));
}

void CEventsGameModule::Update(u32 ms) {
  // A lost answer must not block events for good.
  if (mPendingRequest != -1) {
    mPendingMs = ms > kRequestTimeOutMs - mPendingMs ? kRequestTimeOutMs : mPendingMs + ms;
    if (mPendingMs >= kRequestTimeOutMs) FailPendingRequest();
  }
  if (!mCurrentEvent || !mData) return;
  mCurrentEvent->Update();
  TEventProvider& provider = mData->mActiveEventProvider;
  if (mCurrentEvent->mRemaining != provider.mRemaining) {
    provider.mRemaining = mCurrentEvent->mRemaining;
    provider.Changed();
  }
}

void CEventsGameModule::FailPendingRequest() {
  std::printf("quillbrawler: the online services did not answer which live event runs (%u s)\n",
              kRequestTimeOutMs / 1000u);
  std::fflush(stdout);
  mPendingRequest = -1;
  mPendingMs = 0;
  Raise("TARVOCK_GetActiveEvents_ERR");
}

// ---- asking for and launching the event ----

void CEventsGameModule::OnTriggerGetActiveEvent() {
  if (mPendingRequest != -1) return;
  ReleaseCurrentEvent();
  CChannel* application = ApplicationChannel();
  if (!application) return;
  mPendingRequest = s32(NextRequestId());
  mPendingMs = 0;
  application->SendMessage(TMsgGetActiveEventsRequest{mPendingRequest});
}

void CEventsGameModule::OnMsgGetActiveEventsResponse(const TMsgGetActiveEventsResponse* msg, CChannel* channel) {
  // 1.
  if (mPendingRequest == -1 || msg->mRequestId != mPendingRequest) return;
  mPendingRequest = -1;
  mPendingMs = 0;
  // 2.
  if (msg->mResult != 0) {
    std::printf("quillbrawler: the online services gave no usable live event\n");
    std::fflush(stdout);
    Raise("TARVOCK_GetActiveEvents_ERR");
    return;
  }
  // 3.
  if (msg->mEventId.IsEmpty()) {
    std::printf("quillbrawler: no live event runs now\n");
    std::fflush(stdout);
    Raise("TARVOCK_GetActiveEvents_NO_ACTIVE_EVENT");
    return;
  }
  // 4.
  const CEventsLibrary* library = CEventsLibrary::Get();
  const CEventInfo* description = library ? library->FindEvent(msg->mEventId.c_str()) : nullptr;
  if (!description) {
    std::printf("quillbrawler: the live event \"%s\" is not in the events library\n", msg->mEventId.c_str());
    std::fflush(stdout);
    Raise("TARVOCK_GetActiveEvents_ERR");
    return;
  }
  // 5.
  res::CRes data;
  if (channel) channel->SendMessage(TMsgQueryUserProfileData{kEventsDataSlot, &data});
  if (!mProfileDataRead && mData) {
    ReadEventsData(resLock(&data), *mData);
    mProfileDataRead = true;
  }
  const resLock saved = resLock(&data).DictFind("active").DictFind(description->mName);
  // 6. While it initialises, the event's first results are heard without saving: slot 2 still
  // holds its progress, which a save now would drop.
  CEvent* event = cfg::CreateObject<CEvent>(0);
  mLaunching = true;
  const int started = event ? event->Init(description, msg->mStartTime, msg->mEndTime, &mEventsChannel, saved) : 0;
  mLaunching = false;
  if (!started) {
    if (event) cfg::DestroyObject(0, event);
    std::printf("quillbrawler: the live event \"%s\" cannot run now (%u to %u)\n", description->mName, msg->mStartTime,
                msg->mEndTime);
    std::fflush(stdout);
    Raise("TARVOCK_GetActiveEvents_NO_ACTIVE_EVENT");
    return;
  }
  // 7.
  if (saved.IsEmpty() && channel) channel->SendMessage(TMsgSetTutorialCompleted{NS("event_tutorial"), false});
  // 8.
  const resLock expired = saved.DictFind("expired_prizes");
  if (mData && expired.GetType() == res::TYPE_ARRAY)
    for (u32 i = 0; i < expired.GetSize() && i < kMaxSavedPrizes; ++i)
      if (const CShopDesc* item = ItemByName(ResReadString(expired.Item(i), nullptr)))
        mData->mExpired.push_back(item->GetId());
  // 9.
  mCurrentEvent = event;
  if (mData && mData->mActiveEventProvider.mEvent != event) {
    mData->mActiveEventProvider.mEvent = event;
    mData->mActiveEventProvider.Changed();
  }
  float completion = 0.0f;
  event->GetCompletion(&completion);
  u32 matches = 0;
  for (u32 g = 0; g < CEvent::kModes; ++g)
    for (u32 m = 0; m < CEvent::kModes; ++m) matches += event->GetTotalMatches(g, m);
  std::printf(
      "quillbrawler: live event \"%s\" launched (%s): tier %u of %u, completion %.3f, %u matches played, %u "
      "prizes to claim, %s\n",
      description->mName, CEvent::GetStateName(event->mState), event->GetCurrentTierNumber(),
      description->GetTierCount(), double(completion), matches, mData ? mData->mClaimable.size() : 0u,
      saved.IsEmpty() ? "new" : "saved progress");
  std::fflush(stdout);
  // 10.
  mEventsChannel.SendMessage(TMsgEventResult{event, EventLaunched, 0, 0});
  // 11.
  Raise("TARVOCK_GetActiveEvents_EVENT_LAUNCHED");
}

void CEventsGameModule::OnMsgQueryActiveEvent(const TMsgQueryActiveEvent* msg) {
  const_cast<TMsgQueryActiveEvent*>(msg)->mEvent = mCurrentEvent;
}

void CEventsGameModule::OnMsgEventResult(const TMsgEventResult* msg) {
  const bool current = msg->mEvent && msg->mEvent == mCurrentEvent;
  // A queued end names its event by address, which a new event may have taken since: the end is
  // this event's only when the event did finish that way.
  const bool ended = current && ((msg->mResult == EventExpired && mCurrentEvent->mState == CEvent::Expired) ||
                                 (msg->mResult == EventOutOfSynch && mCurrentEvent->mState == CEvent::OutOfSynch));
  switch (msg->mResult) {
    case TierStarted:
    case MatchPlayed:
      if (msg->mResult == MatchPlayed && current) {
        float completion = 0.0f;
        mCurrentEvent->GetCompletion(&completion);
        std::printf("quillbrawler: live event \"%s\": match played, tier %u, completion %.3f\n",
                    EventName(mCurrentEvent), mCurrentEvent->GetCurrentTierNumber(), double(completion));
        std::fflush(stdout);
      }
      SaveEventsData(1);
      break;
    case TierCompleted: {
      std::printf("quillbrawler: live event \"%s\": tier %u completed\n", EventName(msg->mEvent), msg->mTier);
      std::fflush(stdout);
      GrantTierPrizes(*msg);
      RefreshEventItems();
      if (mData) mData->mEventPrizes.MarkChanged();
      if (CChannel* application = ApplicationChannel()) {
        TMsgShowNotification note;
        note.mText = "id_event_tier_completed";
        note.mArgument = EventName(msg->mEvent);
        note.mKind = 5;
        application->SendMessage(note);
      }
      SaveEventsData(4);
      break;
    }
    case EventLaunched: {
      CEvent* event = msg->mEvent;
      const CEventInfo* description = event ? event->mDescription : nullptr;
      if (description) {
        resLock changes;
        CShopInventory* shop = CSingleton<CShopInventory>::Get();
        if (shop && description->GetConfig(EEventConfig::ShopChanges, &changes)) {
          u32 id = 0xFFFFFFFFu;
          shop->ApplyOverrides(changes, true, &id);
          mShopChangesId = id == 0xFFFFFFFFu ? -1 : s32(id);
        }
        resLock tutorials;
        CChannel* application = ApplicationChannel();
        if (application && description->GetConfig(EEventConfig::Tutorials, &tutorials))
          application->SendMessage(TMsgAddTutorials{&tutorials});
        resLock tips;
        if (description->mName && description->GetConfig(EEventConfig::TipScreens, &tips))
          if (CLoadingScreenManager* screens = CLoadingScreenManager::Get())
            screens->AddBatch(NS(description->mName), tips);
      }
      RefreshEventItems();
      if (mData) mData->mEventPrizes.SetEvent(event, 0, -1);
      break;
    }
    case EventCompleted:
      if (current && mData && mCurrentEvent->mDescription) {
        std::printf("quillbrawler: live event \"%s\" completed\n", EventName(mCurrentEvent));
        std::fflush(stdout);
        mData->mCompletedEvents.push_back(NS(mCurrentEvent->mDescription->mName));
        SaveEventsData(1);
      }
      break;
    case TierProgress: {
      const CObjectiveInfo* tier = msg->mEvent ? msg->mEvent->GetCurrentTierInfo() : nullptr;
      if (tier && tier->HasSavedProgress()) SaveEventsData(1);
      break;
    }
    // Queued results: one of an event released since then must not end the event running now.
    case EventExpired:
      if (!ended) break;
      if (mData) {
        mData->mActiveEventProvider.Changed();
        mData->mEventPrizes.MarkChanged();
      }
      RemoveTipScreens(mCurrentEvent->mDescription);
      Raise("TARVOCK_EventExpired");
      break;
    case EventOutOfSynch:
      if (!ended) break;
      RevertShopChanges();
      RemoveTipScreens(mCurrentEvent->mDescription);
      Raise("TARVOCK_EventOutOfSynch");
      break;
    default:
      break;
  }
  if (CChannel* application = ApplicationChannel()) application->SendMessage(*msg);
}

void CEventsGameModule::RevertShopChanges() {
  const CEventInfo* description = mCurrentEvent ? mCurrentEvent->mDescription : nullptr;
  resLock changes;
  CShopInventory* shop = CSingleton<CShopInventory>::Get();
  if (mShopChangesId != -1 && description && description->GetConfig(EEventConfig::ShopChanges, &changes) && shop)
    shop->RevertOverrides(u32(mShopChangesId), changes);
  mShopChangesId = -1;
}

int CEventsGameModule::ReleaseCurrentEvent() {
  if (!mCurrentEvent) return 0;
  // 1-2.
  RevertShopChanges();
  RemoveTipScreens(mCurrentEvent->mDescription);
  // 3.
  cfg::DestroyObject(0, mCurrentEvent);
  mCurrentEvent = nullptr;
  if (!mData) return 1;
  // 4.
  mData->mExpired.clear();
  // 5.
  if (mData->mActiveEventProvider.mEvent) {
    mData->mActiveEventProvider.mEvent = nullptr;
    mData->mActiveEventProvider.Changed();
  }
  // 6.
  mData->mEventPrizes.SetEvent(nullptr, 0, -1);
  mData->mMatchResultsPrizes.SetEvent(nullptr, 0, -1);
  return 1;
}

bool CEventsGameModule::SaveEventsData(u32 saveClass) {
  if (mLaunching || !mData) return false;
  // The profile's prizes and completed events are part of what is written: read them first when the
  // profile never announced itself, or the save would drop them.
  if (!mProfileDataRead) {
    res::CRes data;
    if (CChannel* application = ApplicationChannel())
      application->SendMessage(TMsgQueryUserProfileData{kEventsDataSlot, &data});
    dtl::vector<TClaimableItem> won;
    dtl::vector<NS> completed;
    won.swap(mData->mClaimable);
    completed.swap(mData->mCompletedEvents);
    ReadEventsData(resLock(&data), *mData);
    for (const TClaimableItem& claim : won) mData->mClaimable.push_back(claim);
    for (const NS& name : completed) mData->mCompletedEvents.push_back(name);
    SortClaims(mData->mClaimable);
    mProfileDataRead = true;
  }
  // 1.
  res::EditRes tree;
  res::CEditResRef root = tree.GetRoot();
  if (root.IsEmpty() || !root.SetType(res::TYPE_DICT)) return false;
  // 2.
  if (mCurrentEvent) {
    res::CEditResRef active = tree.NewCell(res::TYPE_DICT);
    res::CEditResRef node = tree.NewCell(res::TYPE_DICT);
    if (mCurrentEvent->Save(node) == 1) {
      if (!mData->mExpired.empty()) {
        res::CEditResRef expired = tree.NewCell(res::TYPE_ARRAY);
        for (const u32 id : mData->mExpired)
          if (const CShopDesc* item = ItemById(id)) expired.Add(res::StrData(item->GetName()));
        node.AddPairCell(NS("expired_prizes"), expired);
      }
      active.AddPairCell(NS(EventName(mCurrentEvent)), node);
    }
    root.AddPairCell(NS("active"), active);
  }
  // 3.
  if (!mData->mCompletedEvents.empty()) {
    res::CEditResRef completed = tree.NewCell(res::TYPE_ARRAY);
    for (const NS& name : mData->mCompletedEvents) completed.Add(name);
    root.AddPairCell(NS("completed"), completed);
  }
  // 4.
  if (!mData->mClaimable.empty()) {
    res::CEditResRef prizes = tree.NewCell(res::TYPE_ARRAY);
    for (const TClaimableItem& claim : mData->mClaimable) {
      const CShopDesc* item = ItemById(claim.mItem);
      if (!item || !item->GetName()) continue;
      res::CEditResRef prize = tree.NewCell(res::TYPE_DICT);
      prize.AddPair(NS("itemName"), res::StrData(item->GetName()));
      prize.AddPair(NS("eventName"), claim.mEvent);
      prize.AddPair(NS("tier"), claim.mTier);
      prize.AddPair(NS("amount"), claim.mAmount);
      prize.AddPair(NS("expirationTime"), claim.mExpiration);
      prizes.AddCell(prize);
    }
    root.AddPairCell(NS("claimable_prizes"), prizes);
  }
  // 5.
  if (CChannel* application = ApplicationChannel())
    application->SendMessage(TMsgSetUserProfileData{kEventsDataSlot, saveClass, &root});
  return true;
}

void CEventsGameModule::ReadEventsData(const resLock& root, TData& data) {
  data.mClaimable.clear();
  data.mCompletedEvents.clear();
  if (root.GetType() != res::TYPE_DICT) return;
  const resLock completed = root.DictFind("completed");
  for (u32 i = 0; completed.GetType() == res::TYPE_ARRAY && i < completed.GetSize() && i < kMaxSavedCompleted; ++i) {
    const NS name = ResReadHashString(completed.Item(i), NS());
    if (!name.IsEmpty() && ShortEnough(name.c_str())) data.mCompletedEvents.push_back(name);
  }
  const resLock prizes = root.DictFind("claimable_prizes");
  for (u32 i = 0; prizes.GetType() == res::TYPE_ARRAY && i < prizes.GetSize() && i < kMaxSavedPrizes; ++i) {
    const resLock prize = prizes.Item(i);
    if (prize.GetType() != res::TYPE_DICT) continue;
    const CShopDesc* item = ItemByName(ResReadString(prize.DictFind("itemName"), nullptr));
    if (!item) continue;
    // The amount becomes the purchase's quantity: below -1 (the item's own amount) a coin pack would
    // turn it into billions of coins.
    const s32 amount = ResReadInt(prize.DictFind("amount"), 0);
    if (amount < -1) continue;
    const NS event = ResReadHashString(prize.DictFind("eventName"), NS());
    TClaimableItem claim;
    claim.mEvent = ShortEnough(event.c_str()) ? event : NS();
    claim.mTier = ResReadUInt(prize.DictFind("tier"), 0);
    claim.mItem = item->GetId();
    claim.mAmount = amount;
    claim.mExpiration = ResReadUInt(prize.DictFind("expirationTime"), 0);
    claim.mNew = false;
    data.mClaimable.push_back(claim);
  }
  SortClaims(data.mClaimable);
}

void CEventsGameModule::OnMsgUserProfileSet(const TMsgUserProfileSet* msg) {
  if (!mData) return;
  mData->mClaimable.clear();
  mData->mCompletedEvents.clear();
  mProfileDataRead = msg->mSet != 0;
  if (!msg->mSet) return;
  res::CRes data;
  if (CChannel* application = ApplicationChannel()) application->SendMessage(TMsgQueryUserProfileData{kEventsDataSlot, &data});
  ReadEventsData(resLock(&data), *mData);
}

void CEventsGameModule::OnMsgPlayerProfileSet(const TMsgPlayerProfileSet* msg) {
  if (msg->mActive && mCurrentEvent) RefreshEventItems();
}

void CEventsGameModule::RefreshEventItems() {
  if (!mData || !mCurrentEvent) return;
  mData->mEventItemIds.clear();
  mData->mEventItems.Clear();
  const CPlayerProfile* player = ActivePlayer();
  if (mCurrentEvent->GetRecommendedItems(&mData->mEventItemIds) && player) {
    for (const u32 id : mData->mEventItemIds) {
      const CShopDesc* item = ItemById(id);
      if (!item || item->GetHidden() == 2) continue;
      if (item->GetHidden() == 1 && !player->IsItemOwned(item->GetSlot(), id)) continue;
      mData->mEventItems.AddItem(id, -1);
    }
  }
  mData->mEventItems.MarkChanged();
}

void CEventsGameModule::OnMsgAppToForeground(const TMsgOnAppToForeground*, CChannel* channel) {
  if (mCurrentEvent) mCurrentEvent->Finish(CEvent::OutOfSynch, AskRefTime(channel).mTime);
}

// ---- the event's own script functions ----

void CEventsGameModule::OnTriggerCheckEventIsSynched() {
  if (!mCurrentEvent) Raise("TARVOCK_CheckEventIsSynched_NO_ACTIVE_EVENT");
  else if (mCurrentEvent->mState == CEvent::OutOfSynch) Raise("TARVOCK_CheckEventIsSynched_NOT_SYNCHED");
  else Raise("TARVOCK_CheckEventIsSynched_SYNCHED");
}

void CEventsGameModule::OnTriggerClearEvent(const CPropTable& arguments) {
  const NS status = GetPropHashString(NS("status"), arguments, NS());
  if (mCurrentEvent && status == NS(CEvent::GetStateName(mCurrentEvent->mState))) ReleaseCurrentEvent();
}

void CEventsGameModule::OnTriggerCheckEventIsActive(const CPropTable& arguments) {
  if (!GetGameStatesService()) return;
  if (!mCurrentEvent || !mCurrentEvent->IsActiveOrComplete()) {
    Raise("TARVOCK_CheckEventIsActive_EVENT_NOT_ACTIVE");
    return;
  }
  const NS mode = GetPropHashString(NS("game_mode"), arguments, NS());
  const s32 gameMode = mode.IsEmpty() ? -1 : GameModeFromName(mode.c_str());
  if (gameMode == -1) {
    Raise("TARVOCK_CheckEventIsActive_EVENT_ACTIVE");
    return;
  }
  // A tierless event (complete from the start) has no tier to play in any mode.
  const CObjectiveInfo* tier = CurrentTier(mCurrentEvent);
  Raise(tier && tier->HasGameMode(gameMode) ? "TARVOCK_CheckEventIsActive_EVENT_ACTIVE"
                                            : "TARVOCK_CheckEventIsActive_EVENT_NOT_ACTIVE");
}

void CEventsGameModule::OnTriggerMarkActiveEventAsNotNew(const CPropTable&) {
  if (!mCurrentEvent || !mCurrentEvent->mIsNew) return;
  mCurrentEvent->mIsNew = false;
  if (mData) mData->mActiveEventProvider.Changed();
  SaveEventsData(1);
}

void CEventsGameModule::OnTriggerEventDeveloperActions(const CPropTable& arguments) {
  const NS action = GetPropHashString(NS("action"), arguments, NS());
  if (action.IsEmpty() || !mCurrentEvent) return;
  // These complete tiers and grant their prizes: a released game never takes them.
  const CGameParams* params = CGameParams::Get();
  if (!params || !params->IsDeveloperMode()) {
    std::printf("quillbrawler: live event developer actions need \"developer_mode\"\n");
    std::fflush(stdout);
    return;
  }
  CChannel* events = mCurrentEvent->GetEventChannel();
  const CEventInfo* description = mCurrentEvent->mDescription;
  if (action == NS("CompleteCurrentTier")) {
    if (mCurrentEvent->mState == CEvent::Active)
      events->SendMessage(TMsgObjectiveEvent{TMsgObjectiveEvent::kCompleted, mCurrentEvent->GetCurrentTierInfo()});
  } else if (action == NS("CompleteEvent")) {
    if (mCurrentEvent->mState != CEvent::Active || !description) return;
    const u32 first = mCurrentEvent->GetCurrentTierNumber();
    for (u32 n = first; mCurrentEvent && n <= description->GetTierCount(); ++n)
      events->SendMessage(TMsgObjectiveEvent{TMsgObjectiveEvent::kCompleted, description->GetTier(n)});
  } else if (action == NS("EventExpired")) {
    CChannel* application = ApplicationChannel();
    if (!application) return;
    const TMsgQueryRefTime now = AskRefTime(application);
    if (now.mAnswered && now.mFromServer) mCurrentEvent->Finish(CEvent::Expired, now.mTime);
  } else if (action == NS("ResetProgress")) {
    CChannel* application = ApplicationChannel();
    if (!application) return;
    res::EditRes tree;
    res::CEditResRef root = tree.GetRoot();
    if (!root.IsEmpty() && root.SetType(res::TYPE_DICT))
      application->SendMessage(TMsgSetUserProfileData{kEventsDataSlot, 1, &root});
    if (mCurrentEvent) mCurrentEvent->Finish(CEvent::OutOfSynch, AskRefTime(application).mTime);
    if (mData) mData->mClaimable.clear();
  }
}

// ---- prizes ----

void CEventsGameModule::GrantTierPrizes(const TMsgEventResult& msg) {
  const CEventInfo* description = msg.mEvent ? msg.mEvent->mDescription : nullptr;
  const CObjectiveInfo* tier = description ? description->GetTier(msg.mTier) : nullptr;
  if (!tier || !mData) return;
  const CPlayerProfile* player = ActivePlayer();
  CChannel* application = ApplicationChannel();
  for (u32 i = 0; i < tier->GetPrizeCount(); ++i) {
    const NS name = tier->GetPrizeItem(i);
    const CShopDesc* item = ItemByName(name.c_str());
    if (!item) continue;
    if (item->IsUnique() && player && player->IsItemOwned(item->GetSlot(), item->GetId())) continue;
    TClaimableItem claim;
    claim.mEvent = NS(description->mName ? description->mName : "");
    claim.mTier = msg.mTier;
    claim.mItem = item->GetId();
    claim.mAmount = tier->GetPrizeItemCount(i);
    claim.mExpiration = ExpirationOf(msg.mTime, tier->GetPrizeDuration());
    claim.mNew = true;
    mData->mClaimable.push_back(claim);
    mData->mEventPrizes.SetItemTimer(claim.mItem, msg.mTime, claim.mExpiration);
    mData->mEventItems.SetItemTimer(claim.mItem, msg.mTime, claim.mExpiration);
    std::printf("quillbrawler: live event prize claimable: %s x%d until %u\n", item->GetName(), claim.mAmount,
                claim.mExpiration);
    std::fflush(stdout);
    if (application)
      application->SendMessage(TMsgClaimableItemResult{claim.mEvent, claim.mItem, claim.mAmount, claim.mTier,
                                                       CLAIMABLE_ITEM_GRANTED, msg.mTime, claim.mExpiration});
  }
  SortClaims(mData->mClaimable);
}

bool CEventsGameModule::ExpireClaims(u32 now, CChannel* channel) {
  if (!mData || mData->mClaimable.empty()) return false;
  dtl::vector<TClaimableItem>& claims = mData->mClaimable;
  for (u32 i = 0; i < claims.size(); ++i) {
    const TClaimableItem& claim = claims[i];
    if (claim.mExpiration == TClaimableItem::kNever || claim.mExpiration > now) continue;
    if (channel)
      channel->SendMessage(TMsgClaimableItemResult{claim.mEvent, claim.mItem, claim.mAmount, claim.mTier,
                                                   CLAIMABLE_ITEM_EXPIRED, now, claim.mExpiration});
    for (u32 k = i; k < claims.size(); ++k) mData->mExpired.push_back(claims[k].mItem);
    claims.resize(i);
    return true;
  }
  return false;
}

void CEventsGameModule::OnMsgRefTimeUpdated(const TMsgRefTimeUpdated* msg, CChannel* channel) {
  if (!msg->mFromServer || !mData) return;
  const bool expired = ExpireClaims(msg->mTime, channel);
  if (expired) SaveEventsData(1);
  if (!mData->mClaimable.empty()) {
    // Copied first: a receiver of the results may change the list.
    const dtl::vector<TClaimableItem> claims = mData->mClaimable;
    for (const TClaimableItem& claim : claims) {
      mData->mEventPrizes.SetItemTimer(claim.mItem, msg->mTime, claim.mExpiration);
      mData->mEventItems.SetItemTimer(claim.mItem, msg->mTime, claim.mExpiration);
      if (channel)
        channel->SendMessage(TMsgClaimableItemResult{claim.mEvent, claim.mItem, claim.mAmount, claim.mTier,
                                                     CLAIMABLE_ITEM_STILL_CLAIMABLE, msg->mTime, claim.mExpiration});
    }
    mData->mEventPrizes.MarkChanged();
    mData->mEventItems.MarkChanged();
  } else if (expired) {
    mData->mEventPrizes.MarkChanged();
    mData->mEventItems.MarkChanged();
  }
}

s32 CEventsGameModule::GetSelectedItemId(const NS& source) {
  CChannel* application = ApplicationChannel();
  if (!application || !mData) return -1;
  if (source == NS("shop")) {
    TMsgGetSelectedItem query{1, -1};
    application->SendMessage(query);
    return query.mItemId;
  }
  if (source == NS("recommended_item")) return mData->mEventPrizes.GetRecommendedItemsProvider()->GetSelectedItemId();
  if (source == NS("prizes")) return mData->mEventPrizes.GetSelectedItemId();
  if (source == NS("event_items")) return mData->mEventItems.GetSelectedItemId();
  return -1;
}

void CEventsGameModule::OnTriggerClaimSelectedPrize(const CPropTable& arguments) {
  CChannel* application = ApplicationChannel();
  if (!mData || !application) return;
  const NS source = GetPropHashString(NS("source"), arguments, NS());
  const s32 item = GetSelectedItemId(source);
  if (item == -1) return;
  const u32 tier = source == NS("prizes") ? mData->mEventPrizes.GetSelectedPrizeTier() : 0;
  const bool equip = GetPropHashString(NS("autoequip"), arguments, NS()) == NS("true");
  s32 found = -1;
  for (u32 i = 0; i < mData->mClaimable.size() && found == -1; ++i) {
    const TClaimableItem& claim = mData->mClaimable[i];
    if (claim.mItem == u32(item) && (tier == 0 || claim.mTier == tier)) found = s32(i);
  }
  if (found == -1) return;
  mData->mPendingClaim = found;
  application->SendMessage(
      TMsgBuyRequest{item, kClaimFlags | (equip ? kBuyFlagEquip : 0u), mData->mClaimable[u32(found)].mAmount, nullptr});
  mData->mPendingClaim = -1;
}

void CEventsGameModule::OnMsgBuyResponse(const TMsgBuyResponse* msg, CChannel* channel) {
  if (!mData) return;
  mData->mEventPrizes.MarkChanged();
  const s32 pending = mData->mPendingClaim;
  if (pending < 0 || u32(pending) >= mData->mClaimable.size()) return;
  const TClaimableItem claim = mData->mClaimable[u32(pending)];
  if (s32(claim.mItem) != msg->mItemId) return;
  if (msg->mResult == 0 && mData->mEventItems.GetSelectedItemId() == s32(claim.mItem)) mData->mEventItems.MarkChanged();
  // A purchase that failed for want of something (results other than 0 and 1) leaves the prize to be
  // claimed again: removing it would lose a prize the player won.
  if (msg->mResult != 0 && msg->mResult != 1) return;
  const u32 now = AskRefTime(channel).mTime;
  if (channel)
    channel->DelayMessage(TMsgClaimableItemResult{claim.mEvent, claim.mItem, claim.mAmount, claim.mTier,
                                                  CLAIMABLE_ITEM_CLAIMED, now, claim.mExpiration},
                          0);
  mData->mClaimable.erase(mData->mClaimable.begin() + pending);
  mData->mPendingClaim = -1;
  mData->mEventPrizes.MarkChanged();
  SaveEventsData(4);
  if (const CShopDesc* item = ItemById(claim.mItem)) {
    std::printf("quillbrawler: live event prize claimed: %s x%d\n", item->GetName() ? item->GetName() : "", claim.mAmount);
    std::fflush(stdout);
  }
}

void CEventsGameModule::OnMsgEquipResponse(const TMsgEquipResponse* msg) {
  if (!mData || msg->mResult != TMsgEquipResponse::kEquipped) return;
  if (msg->mItemId == mData->mEventPrizes.GetRecommendedItemsProvider()->GetSelectedItemId())
    mData->mEventPrizes.MarkChanged();
  if (msg->mItemId != -1 && msg->mItemId == mData->mEventItems.GetSelectedItemId()) {
    mData->mEventItems.MarkChanged();
    Raise("TARVOCK_EVENTITEM_EQUIPPED");
  }
}

void CEventsGameModule::OnTriggerCheckIfNeedsEquipPopup(const CPropTable& arguments) {
  const s32 item = GetSelectedItemId(GetPropHashString(NS("source"), arguments, NS()));
  if (item == -1) return;
  NS yes = GetPropHashString(NS("YES"), arguments, NS());
  NS no = GetPropHashString(NS("NO"), arguments, NS());
  if (yes.IsEmpty()) yes = NS("NeedsEquipPopup");
  if (no.IsEmpty()) no = NS("TARVOCK_AutoEquipClaimedItemYES");
  // An id the catalogue does not know is nothing to equip.
  const CShopDesc* desc = ItemById(u32(item));
  if (CGameStates* states = GetGameStatesService())
    states->RaiseAction(desc && CanBeEquipped(desc->GetSlot()) ? yes : no);
}

void CEventsGameModule::OnMsgClaimableItemResult(const TMsgClaimableItemResult* msg, CChannel* channel) {
  if (msg->mResult == CLAIMABLE_ITEM_CLAIMED) RefreshEventItems();
  else if (msg->mResult != CLAIMABLE_ITEM_GRANTED && msg->mResult != CLAIMABLE_ITEM_EXPIRED) return;
  if (msg->mExpiration == TClaimableItem::kNever || !mData || !channel) return;
  u32 latest = 0;
  for (const TClaimableItem& claim : mData->mClaimable)
    if (claim.mExpiration > latest) latest = claim.mExpiration;
  if (msg->mExpiration != latest) return;
  TMsgDeleteLocalPushNotificationByTags remove;
  remove.mTags.Add(CTagList::TTag("ItemClaimable"));
  channel->SendMessage(remove);
  const char* text = Translate("CLAIM_PUSH_NOTIFICATION_MESSAGE");
  const char* title = Translate("CLAIM_PUSH_NOTIFICATION_TITLE");
  const u32 now = AskRefTime(channel).mTime;
  const u32 end = msg->mExpiration;
  if (now == 0 || end <= now || end - now <= kDay) return;
  // Latest first: E - 1 day, E - 2 days, ... while after now. Counted in days first: k x 86400 in
  // 32 bits wraps for an expiration near the clock's end, and the loop would never stop.
  const u32 days = (end - now - 1) / kDay;
  for (u32 k = 1; k <= days; ++k)
    channel->SendMessage(TMsgAddLocalPushNotification(end - k * kDay, text, title, NS("ItemClaimable")));
}

void CEventsGameModule::OnTriggerCheckEventPrizesNotifications(const CPropTable& arguments) {
  const NS pending = GetPropHashString(NS("OnPending"), arguments, NS());
  const NS finished = GetPropHashString(NS("OnFinished"), arguments, NS());
  if (pending.IsEmpty() || finished.IsEmpty() || !mData) return;
  mData->mMatchResultsPrizes.SetEvent(nullptr, 0, -1);
  bool found = false;
  if (mCurrentEvent) {
    for (const TClaimableItem& claim : mData->mClaimable) {
      if (!claim.mNew) continue;
      mData->mMatchResultsPrizes.SetEvent(mCurrentEvent, claim.mTier, s32(claim.mItem));
      found = true;
      break;
    }
  }
  if (CGameStates* states = GetGameStatesService()) states->RaiseAction(found ? pending : finished);
}

void CEventsGameModule::OnTriggerResetEventPrizesNotifications() {
  if (!mData) return;
  for (TClaimableItem& claim : mData->mClaimable) claim.mNew = false;
}

void CEventsGameModule::OnTriggerSetRecommendedItem(const CPropTable& arguments) {
  if (!mData) return;
  const s32 index = s32(GetPropUInt(NS("index"), arguments, 0));
  mData->mEventPrizes.UpdateRecommendedItems(index);
}

void CEventsGameModule::OnMsgQueryItemClaimable(const TMsgQueryItemClaimable* msg) {
  if (!mData) return;
  auto* query = const_cast<TMsgQueryItemClaimable*>(msg);
  for (const TClaimableItem& claim : mData->mClaimable) {
    if (!query->mEvent.IsEmpty() && !(query->mEvent == claim.mEvent)) continue;
    if (query->mTier != 0 && query->mTier != claim.mTier) continue;
    if (query->mItem != claim.mItem) continue;
    query->mAmount = claim.mAmount;
    query->mExpiration = claim.mExpiration;
    query->mClaimable = true;
    query->mCount = 0;
    if (query->mCountWanted)
      for (const TClaimableItem& other : mData->mClaimable)
        if (other.mItem == claim.mItem) ++query->mCount;
    return;
  }
  if (mData->mExpired.contains(query->mItem)) {
    query->mClaimable = false;
    query->mAmount = -1;
    query->mExpired = true;
    query->mCount = 0;
  }
}

void CEventsGameModule::OnMsgQueryItemRecommended(const TMsgQueryItemRecommended* msg) {
  if (mData) const_cast<TMsgQueryItemRecommended*>(msg)->mRecommended = mData->mEventItems.ContainsItem(msg->mItem);
}

// ---- events in matches ----

bool CEventsGameModule::ReadMatchInfo(const CPropTable& info, const NS& event, const NS& startKey, const NS& endKey,
                                      float* start, float* end) {
  const NS active = GetPropHashString(NS("ActiveEvent"), info, NS());
  if (active.IsEmpty() || !ShortEnough(active.c_str()) || !(active == event)) return false;
  const float a = GetPropFloat(startKey, info, 0.0f);
  const float b = GetPropFloat(endKey, info, 0.0f);
  if (!std::isfinite(a) || !std::isfinite(b)) return false;
  const auto clamp = [](float v) { return v < 0.0f ? 0.0f : v > 1.0f ? 1.0f : v; };
  if (start) *start = clamp(a);
  if (end) *end = clamp(b);
  return true;
}

void CEventsGameModule::OnTriggerSendEventProgress(const CPropTable& arguments) {
  const NS key = GetPropHashString(NS("param_id"), arguments, NS());
  if (key.IsEmpty() || !mCurrentEvent) return;
  CChannel* input = FindChannel("NetInputChannel");
  if (!input) return;
  float completion = 0.0f;
  mCurrentEvent->GetCompletion(&completion);
  CPropTable table;
  table.CreateBody();
  table.Add(key, completion);
  table.Add(NS("ActiveEvent"), NS(EventName(mCurrentEvent)));
  input->SendMessage(TMsgSetMyPlayerGameInfo{&table});
}

void CEventsGameModule::OnTriggerFillEventLeaderboard(const CPropTable& arguments) {
  if (!mData || !mCurrentEvent) return;
  mData->mMatchLeaderboard.Clear();
  CChannel* level = FindChannel("Level");
  if (!level) return;
  TMsgQueryMatchPlayers players;
  level->SendMessage(players);
  if (players.mCount == 0) return;
  const NS startKey = GetPropHashString(NS("start_param"), arguments, NS());
  const NS endKey = GetPropHashString(NS("end_param"), arguments, NS());
  if (startKey.IsEmpty() || endKey.IsEmpty()) return;
  CChannel* input = FindChannel("NetInputChannel");
  if (!input) return;
  const NS event(EventName(mCurrentEvent));
  const u32 count = players.mCount < kMaxMatchPlayers ? players.mCount : kMaxMatchPlayers;
  for (u32 i = 0; i < count; ++i) {
    TMsgQueryPlayerGameInfo query;
    query.mPlayerId = players.mPlayers[i];
    input->SendMessage(query);
    float start = 0.0f, end = 0.0f;
    if (query.mResult && ReadMatchInfo(query.mResult->mProperties, event, startKey, endKey, &start, &end))
      mData->mMatchLeaderboard.SetProgress(players.mPlayers[i], start, end);
  }
  PrintMatchLeaderboard(event);
}

void CEventsGameModule::PrintMatchLeaderboard(const NS& event) {
  const CEventLeaderboardProvider::TData* entries = mData->mMatchLeaderboard.GetEntries();
  const u32 count = entries ? entries->size() : 0;
  // One line, rows in the board's order: a player the profiles do not name is shown by its network
  // id, as the scoreboard shows it.
  std::string line = "quillbrawler: live event \"" + std::string(event.c_str()) + "\" match leaderboard:";
  if (count == 0) line += " no player follows the event";
  for (u32 i = 0; i < count; ++i) {
    const TEventProgress& row = (*entries)[i];
    mData->mMatchLeaderboard.SetCurrentItem(s32(i));
    const char* name = mData->mMatchLeaderboard.GetText(gui::IInformationProvider::TKey("name"));
    char text[320];
    const u64 id = row.mPlayer.GetValue();
    if (name && *name)
      sal::SPrintf(text, s32(sizeof text), "%s %u. %s %.3f to %.3f", i ? ";" : "", i + 1, name, double(row.mStart),
                   double(row.mEnd));
    else
      sal::SPrintf(text, s32(sizeof text), "%s %u. player %08x%08x %.3f to %.3f", i ? ";" : "", i + 1,
                   u32(id >> 32), u32(id), double(row.mStart), double(row.mEnd));
    line += text;
  }
  mData->mMatchLeaderboard.SetCurrentItem(0);
  std::printf("%s\n", line.c_str());
  std::fflush(stdout);
}

void CEventsGameModule::OnTriggerCheckEventProgressAvailable(const CPropTable& arguments) {
  if (!GetGameStatesService()) return;
  bool available = false;
  const NS mode = GetPropHashString(NS("match_mode"), arguments, NS());
  const s32 matchMode = mode.IsEmpty() ? -1 : MatchModeFromName(mode.c_str());
  const CObjectiveInfo* tier = CurrentTier(mCurrentEvent);
  // A tierless event has no tier whose mode could match.
  if (tier && matchMode != -1 && tier->HasMatchMode(matchMode)) {
    if (CChannel* input = FindChannel("NetInputChannel")) {
      TMsgQueryPlayerGameInfo query;
      query.mPlayerId = CNetAdapter::OfflinePlayerId();
      input->SendMessage(query);
      available = query.mResult && !GetPropHashString(NS("ActiveEvent"), query.mResult->mProperties, NS()).IsEmpty();
    }
  }
  Raise(available ? "TARVOCK_CheckEventProgress_AVAILABLE" : "TARVOCK_CheckEventProgress_NOT_AVAILABLE");
}

}  // namespace qoz::game
