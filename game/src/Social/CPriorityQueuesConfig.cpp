// The social request queue's configuration: the community document decides which services exist, in
// which priority order and with which periods, the login and leaderboard options, and the analytics
// libraries. The document may come by content download: every cell is checked for its shape, names
// are bounded, and what does not fit is skipped.
#include <cstdio>

#include "Data/DataReaders.h"
#include "Game/BundleInfo.h"
#include "Social/CBrowser.h"
#include "Social/CFriends.h"
#include "Social/CLocalNotificationsModule.h"
#include "Social/CRateAppNotificationsModule.h"
#include "Social/CHelper.h"
#include "Social/CMetricsManager.h"
#include "Social/CTwitterMailService.h"
#include "Social/facebook/CFacebookPublisher.h"
#include "Social/analytics/AnalyticsAdapters.h"
#include "Social/ntp/CNTP.h"
#include "Social/playheaven/CPlayheaven.h"
#include "Social/tapjoy/CTapjoy.h"
#include "Social/url/CURLFileServices.h"
#include "Social/url/CURLLinkServices.h"
#include "Social/CPriorityQueues.h"
#include "Social/notifications/CPushNotificationsClientModule.h"
#include "Social/notifications/CPushNotificationsServerModule.h"
#include "com/module/CCommunityModule.h"
#include "gut/CGameApp.h"
#include "gut/CGameModuleManager.h"
#include "qot/mem/CreateObjects.h"
#include "res/CRes.h"
#include "res/EType.h"
#include "res/resFileId.h"
#include "res/resLock.h"
#include "sal/crt.h"
#include "sal/device.h"

namespace qoz::social {

namespace {

using TName = qot::HashStringNS;

constexpr u32 kMaxName = CPriorityQueues::kMaxNameLength;

TName BoundedName(const char* text, const TName& def) {
  if (!text || sal::StrLen(text) > kMaxName) return def;
  return TName(text);
}

// An id or string cell as a name; the default for any other cell or a text too long to be a name.
TName ReadName(const resLock& cell, const TName& def = TName()) {
  switch (cell.GetType()) {
    case res::TYPE_ID: {
      const TName id = cell.AsId(def);
      return id.c_str() && sal::StrLen(id.c_str()) <= kMaxName ? id : def;
    }
    case res::TYPE_STRING:
      return BoundedName(cell.AsString(nullptr), def);
    default:
      return def;
  }
}

// A key's text as written: a string cell keeps its letters; an id cell gives its interned text.
queue::TText ReadKeyText(const resLock& cell) {
  const TName name = ReadName(cell);
  if (cell.GetType() == res::TYPE_STRING && !name.IsEmpty()) return queue::TText(cell.AsString(""));
  return queue::TText(name.c_str());
}

bool IsNumber(const resLock& cell) { return cell.GetType() == res::TYPE_UINT || cell.GetType() == res::TYPE_INT; }

// A boolean key is an unsigned number of which only 1 means true.
bool ReadBool(const resLock& cell, bool def) { return IsNumber(cell) ? cell.GetUInt() == 1 : def; }

// An unsigned number of milliseconds; a negative number or another cell is not one.
bool ReadUnsigned(const resLock& cell, u32& out) {
  if (cell.GetType() == res::TYPE_UINT || (cell.GetType() == res::TYPE_INT && cell.GetInt() >= 0)) {
    out = cell.GetUInt();
    return true;
  }
  return false;
}

resLock Dict(const resLock& parent, const char* key) {
  const resLock cell = parent.DictFind(key);
  return cell.GetType() == res::TYPE_DICT ? cell : resLock();
}

// The cells of an array of cells; none for a binary array or any other cell.
u32 CellCount(const resLock& cell) {
  return cell.GetType() == res::TYPE_ARRAY && cell.GetElemSize() == 0 ? cell.GetSize() : 0;
}

void NotAvailable(const char* what) { std::fprintf(stderr, "social queue: %s: not available yet\n", what); }

// The module of the class the manager holds, or a new one made with the game states, added and
// started.
template <class T>
void EnsureStatesModule(CGameModuleManager* modules) {
  if (!modules || modules->FindModuleByType(dtl::TypeId<T>::Id()) != CGameModuleManager::kNoModule) return;
  T* module = cfg::CreateObject<T>(0, cfg::TMemoryMonitorInfo(), game::GetGameStatesService());
  modules->EnableModule(modules->AddModule(module));
}

// Lower-cased into out (room bytes), cut to fit.
void Lower(const char* text, char* out, u32 room) {
  u32 n = 0;
  for (const char* p = text ? text : ""; *p && n + 1 < room; ++p) out[n++] = char(sal::ToLower(u8(*p)));
  out[n] = '\0';
}

bool SameText(const char* a, const char* b) { return a && b && sal::StrICmp(a, b) == 0; }

// The module of that type the manager holds, made, added and enabled when it holds none; null
// without a manager.
template <class T>
T* EnsureModule(CGameModuleManager* modules) {
  if (!modules) return nullptr;
  if (T* found = modules->FindModule<T>()) return found;
  T* made = cfg::CreateObject<T>(0);
  const u32 index = made ? modules->AddModule(made) : CGameModuleManager::kNoModule;
  if (index == CGameModuleManager::kNoModule) return nullptr;
  modules->EnableModule(index);
  return made;
}

void SetUpPushClient(CGameModuleManager* modules, const resLock& root, CPriorityQueues::TPushCallback push) {
  auto* client = EnsureModule<notifications::CPushNotificationsClientModule>(modules);
  if (!client) return NotAvailable("the push notifications client (no game-module manager)");
  client->LoadConfiguration(root, notifications::TNotificationDelegate(push));
}

void SetUpPushServer(CGameModuleManager* modules, const resLock& root) {
  auto* server = EnsureModule<notifications::CPushNotificationsServerModule>(modules);
  if (!server) return NotAvailable("the push notifications server (no game-module manager)");
  server->LoadConfiguration(root, game::GetBundleInfo("PushNotificationsEnvironment"));
}

}  // namespace

void CPriorityQueues::ReadConfiguration(const char* fileName, TNotificationCallback localNotifications,
                                        TPushCallback pushClient) {
  char path[resFileId::kMaxFullPath + 1];
  const s32 written = sal::SPrintf(path, s32(sizeof(path)), "data/qzb/%s", fileName ? fileName : "");
  res::CRes document;
  if (written < 0 || written >= s32(sizeof(path)) || !CHelper::LoadResFile(resFileId(path), document)) {
    std::fprintf(stderr, "social queue: the community document \"%s\" does not load: no social service is set up\n",
                 written >= 0 && written < s32(sizeof(path)) ? path : "(name too long)");
    return;
  }
  ReadConfiguration(resLock(&document), localNotifications, pushClient);
}

void CPriorityQueues::ReadConfiguration(const resLock& root, TNotificationCallback localNotifications,
                                        TPushCallback pushClient) {
  if (root.GetType() != res::TYPE_DICT) {
    std::fprintf(stderr, "social queue: the community document is not a dictionary: no social service is set up\n");
    return;
  }
  ReadCommunities(root);
  ReadPriorityQueue(root);
  ReadCommonSetup(root);
  if (mSetUp[kMetrics]) ReadStatistics(root);
  SetUpModules(root, localNotifications, pushClient);
  ReadAdapters(root);
}

void CPriorityQueues::ReadCommunities(const resLock& root) {
  const resLock communities = Dict(root, "Communities");
  const resLock glenwickLite = Dict(communities, "GlenwickLite");
  if (glenwickLite.IsValid()) {
    mGlenwickLiteConfigured = true;
    mAutoCreateAccount = ReadBool(glenwickLite.DictFind("AutoCreateAccount"), false);
    mAutoNickAccount = ReadName(glenwickLite.DictFind("AutoNickAccount"));
    mStateToBeWhenNoAutoCreateAccount = ReadName(glenwickLite.DictFind("StateToBeWhenNoAutoCreateAccount"));
    mActionToRaiseWhenNoAutoCreateAccount = ReadName(glenwickLite.DictFind("ActionToRaiseWhenNoAutoCreateAccount"));
    mActionToListenWhenNoAutoNick = ReadName(glenwickLite.DictFind("ActionToListenWhenNoAutoNickInGLAndNickChanged"));
  }
  const resLock gameCenter = Dict(communities, "GameCenter");
  if (gameCenter.IsValid()) {
    mGameCenterConfigured = true;
    mActionWhenIDReceived = ReadName(gameCenter.DictFind("ActionWhenIDReceived"));
    mActionWhenLogout = ReadName(gameCenter.DictFind("ActionWhenLogout"));
    mActionWhenLogin = ReadName(gameCenter.DictFind("ActionWhenLogin"));
  }
}

void CPriorityQueues::ReadPriorityQueue(const resLock& root) {
  const resLock items = root.DictFind("PriorityQueue");
  const u32 count = CellCount(items);
  for (u32 i = 0; i < count; ++i) {
    const resLock item = items.Item(i);
    if (CellCount(item) != 2) continue;
    const TName name = ReadName(item.Item(0u));
    u32 period = 0;
    if (name.IsEmpty() || !ReadUnsigned(item.Item(1u), period)) continue;
    u32 type = kServiceCount;
    for (u32 t = 0; t < kServiceCount; ++t)
      if (SameText(name.c_str(), GetServiceName(t))) type = t;
    if (type == kServiceCount || mSetUp[type]) continue;
    if (!mServices[type]) {
      // The service works through a neighbour that is not in this build: it stays unset, which
      // refuses its requests. Its switch is left alone: the backup keeps the switches, and an off
      // written now would outlive the neighbour's arrival.
      NotAvailable(GetServiceName(type));
      continue;
    }
    TPriorityQueues* entry = cfg::CreateObject<TPriorityQueues>(0);
    entry->mExecutor = mServices[type];
    entry->mRecords = &mRoundRobin.mLists[type];
    entry->mPeriod = period;
    entry->mCountdown = 0;
    entry->mServiceType = type;
    entry->mNeedsNetwork = ServiceNeedsNetwork(type) ? 1 : 0;
    mEntries.push_back(entry);
    mSetUp[type] = true;
  }
}

void CPriorityQueues::ReadCommonSetup(const resLock& root) {
  const resLock common = Dict(root, "CommonSetup");
  mAutoDownloadLeaderboards = ReadBool(common.DictFind("AutodownloadLeaderboards"), false);
  mAutoRequestLeaderboardOnReport = ReadBool(common.DictFind("AutoRequestLeaderBoardOnSuccessReport"), false);
  if (ReadBool(common.DictFind("SyncronizeLeaderboards"), false)) mAutoDownloadLeaderboards = true;
  // The queue's own guards: how long a request may stay unanswered, how many requests a service
  // may hold. A zero would stop every request or refuse every one: the defaults stay then.
  u32 value = 0;
  if (ReadUnsigned(common.DictFind("RequestTimeOut"), value) && value > 0) mTimeOut = value;
  if (ReadUnsigned(common.DictFind("MaxRequestsPerService"), value) && value > 0) mListCap = value;
}

void CPriorityQueues::ReadStatistics(const resLock& root) {
  const resLock statistics = Dict(root, "Statistics");
  const resLock libraries = statistics.DictFind("Libraries");
  const u32 count = CellCount(libraries);
  for (u32 i = 0; i < count; ++i) {
    const TName name = ReadName(libraries.Item(i));
    if (SameText(name.c_str(), "Flurry")) mFlurry = true;
    if (SameText(name.c_str(), "Omniata")) mOmniata = true;
    if (SameText(name.c_str(), "Apsalar")) mApsalar = true;
    if (SameText(name.c_str(), "Disk")) mDisk = true;
  }
  if (count == 0) return;
  mUseAutoMetrics = ReadBool(statistics.DictFind("UseAutoMetrics"), false);

  if (mFlurry) {
    const resLock flurry = Dict(statistics, "FlurryConfiguration");
    const char* environment = game::GetBundleInfo("FlurryEnvironment");
    const char* key = SameText(environment, "DEV") ? "APIKey_DEV" : SameText(environment, "LIVE") ? "APIKey_LIVE" : "APIKey";
    mFlurryStart.mApiKey = ReadKeyText(flurry.DictFind(key));
    mFlurryStart.mSendDeviceName = ReadBool(flurry.DictFind("SendDeviceNameOnInit"), false);
    mFlurryStart.mTrackUserLocation = ReadBool(flurry.DictFind("TrackUserLocation"), false);
    mFlurryStart.mSendDataWhenAppCloses = ReadBool(flurry.DictFind("SendDataWhenAppCloses"), true);
    mFlurryStart.mSendDataWhenAppPauses = ReadBool(flurry.DictFind("SendDataWhenAppPauses"), false);
    flurry::CLibFlurry::GetInstance()->Init(mFlurryStart.mApiKey.c_str(), mFlurryStart.mSendDeviceName,
                                            mFlurryStart.mTrackUserLocation, mFlurryStart.mSendDataWhenAppCloses,
                                            mFlurryStart.mSendDataWhenAppPauses);
  }
  if (mOmniata) {
    const resLock platforms = Dict(statistics, "OmniataConfiguration");
    const resLock models = Dict(platforms, game::GetPlatformName());
    char model[kMaxName + 1];
    Lower(sal::GetDeviceInfoString(sal::DEVICE_INFO_MODEL), model, sizeof(model));
    resLock selected;
    const u32 keys = models.GetSize();
    for (u32 i = 0; i < keys && !selected.IsValid(); ++i) {
      char key[kMaxName + 1];
      Lower(ReadName(models.DictKey(i)).c_str(), key, sizeof(key));
      // A key of no letters would name every model.
      if (key[0] && sal::StrStr(model, key)) selected = models.DictVal(i);
    }
    if (selected.GetType() != res::TYPE_DICT) selected = Dict(models, "default");
    // Without an environment in the bundle the plain key is read, as for Flurry.
    const char* environment = game::GetBundleInfo("OmniataEnvironment");
    char keyName[65];
    if (environment) sal::SPrintf(keyName, s32(sizeof(keyName)), "APIKey_%s", environment);
    else sal::SPrintf(keyName, s32(sizeof(keyName)), "APIKey");
    mOmniataStart.mApiKey = ReadKeyText(selected.DictFind(keyName));
    mOmniataStart.mDevelop = SameText(environment, "DEV") && ReadBool(selected.DictFind("Develop"), false);
    COmniata::GetInstance()->Init(mOmniataStart.mApiKey.empty() ? nullptr : mOmniataStart.mApiKey.c_str(),
                                  mOmniataStart.mDevelop);
  }
  if (mApsalar) apsalar::CLibApsalar::GetInstance()->Init();
  if (mDisk) {
    const resLock disk = Dict(statistics, "DiskConfiguration");
    mDiskStart.mFile = ReadName(disk.DictFind("File"));
    mDiskStart.mSendDeviceName = ReadBool(disk.DictFind("SendDeviceNameOnInit"), false);
    disk::CLibDisk::GetInstance()->Init(mDiskStart.mFile.c_str(), mDiskStart.mSendDeviceName);
  }
  // The rules are read from the same document.
  if (mUseAutoMetrics) CMetricsManager::GetInstance()->Load(root);
}

void CPriorityQueues::SetUpModules(const resLock& root, TNotificationCallback localNotifications,
                                   TPushCallback pushClient) {
  // The application makes the community module itself, once the platform layer its communities
  // need is installed: here it is found and enabled. The other modules join with their own systems;
  // until then the manager gets none of them.
  CGameApp* app = CGameApp::GetInstance();
  CGameModuleManager* modules = app ? app->GetModuleManager() : nullptr;
  const u32 community = modules ? modules->FindModuleByType(dtl::TypeId<gut::CCommunityModule>::Id()) : CGameModuleManager::kNoModule;
  // Before the application's second stage it is not there yet: the application adds it enabled.
  if (community == CGameModuleManager::kNoModule)
    std::fprintf(stderr, "social queue: the community module is not made yet: the application enables it as it makes it\n");
  else modules->EnableModule(community);
  if (mSetUp[kHTTPGet]) EnsureStatesModule<url::CURLFileDownloader>(modules);
  if (mSetUp[kHTTPCheck]) EnsureStatesModule<url::CURLFileChecker>(modules);
  if (mSetUp[kNotifications]) {
    const resLock services = Dict(root, "NotificationsConfiguration").DictFind("Services");
    const u32 count = CellCount(services);
    for (u32 i = 0; i < count; ++i) {
      const TName name = ReadName(services.Item(i));
      if (SameText(name.c_str(), "RateApplication")) mRateApplication = true;
      if (SameText(name.c_str(), "LocalNotifications")) mLocalNotifications = true;
      if (SameText(name.c_str(), "PushNotifications_Client")) mPushClient = true;
      if (SameText(name.c_str(), "PushNotifications_Server")) mPushServer = true;
    }
    if (mPushClient) SetUpPushClient(modules, root, pushClient);
    if (mPushServer) SetUpPushServer(modules, root);
    if (mLocalNotifications) {
      if (auto* module = EnsureModule<notifications::CLocalNotificationsModule>(modules))
        module->LoadConfiguration(root, localNotifications);
      else NotAvailable("the local notifications module (no module manager)");
    }
    if (mRateApplication) {
      if (auto* module = EnsureModule<notifications::CRateAppNotificationsModule>(modules))
        module->LoadConfiguration(root, false);
      else NotAvailable("the rate-app module (no module manager)");
    }
  }
  if (mSetUp[kURLExpander]) EnsureStatesModule<url::CURLExpander>(modules);
  if (mSetUp[kURLShortener]) EnsureStatesModule<url::CURLShortener>(modules);
}

void CPriorityQueues::ReadAdapters(const resLock& root) {
  (void)root;
  // The friends catalogue is the community manager's: it reads its section while it exists.
  if (mSetUp[kFriends] && CFriends::Exists()) CFriends::GetInstance()->Load(root);
  // The offer wall and the placement network start once, through the queue.
  if (mSetUp[kTapjoy]) tapjoy::CTapjoy::GetInstance()->LoadConfiguration(root);
  if (mSetUp[kPlayheaven]) playheaven::CPlayheaven::GetInstance()->LoadConfiguration();
  if (mSetUp[kTapjoy] && mSwitches[kTapjoy]) Append(kTapjoy, cfg::CreateObject<queue::TTapjoy>(0));
  if (mSetUp[kPlayheaven] && mSwitches[kPlayheaven]) Append(kPlayheaven, cfg::CreateObject<queue::TPlayheaven>(0));
  if (mSetUp[kNTP]) ntp::CNTP::GetInstance()->LoadConfiguration(root);
  if (mSetUp[kFacebook]) facebook::CFacebookPublisher::GetInstance()->LoadConfiguration(root);
  if (mSetUp[kBrowseURL]) url::CBrowser::GetInstance()->LoadConfiguration(root);
  if (mSetUp[kMail] || mSetUp[kTwitter]) CTwitterMailService::LoadConfiguration(root, mSetUp[kMail], mSetUp[kTwitter]);
}

}  // namespace qoz::social
