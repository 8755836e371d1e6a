// The second start-up stage: what depends on downloaded content (extra packages, device profiles,
// game parameters, the data libraries, the remaining modules, the saved and per-launch settings),
// the online settings document and the platform's name.
#include "Data/CDirtyWordsChecker.h"
#include "gut/GuiServices.h"
#include "gui/guiAPI.h"
#include "qot/io/CFileSystem.h"
#include "gut/ServicePorts.h"
#include "App/AppInternal.h"
#include "Modules/Engagement/CAchievementsModule.h"
#include "App/AppMessages.h"
#include "App/AppStandIns.h"
#include "Modules/Metrics/CTarvockMetrics.h"
#include "Modules/Profile/CProfilesGameModule.h"
#include "Modules/FrontEnd/CSystemInfoProvider.h"
#include "Game/BundleInfo.h"
#include "App/CTarvockGameApp.h"
#include "Modules/Script/TarvockScriptFunctions.h"
#include "Modules/Social/CCommunityLists.h"
#include "Social/CCommunityManagerModule.h"
#include "Social/CHelper.h"
#include "App/SecondStageStandIns.h"
#include "FrontEnd/CMainMenuGameModule.h"
#include "FrontEnd/CTutorialGameModule.h"
#include "Data/CDeviceProfiles.h"
#include "Data/CGameParams.h"
#include "Data/CLanguagesList.h"
#include "Data/CTarvockFileRegistry.h"
#include "Data/DataReaders.h"
#include "Entities/DataLibraries.h"
#include "Game/CChannel.h"
#include "Events/CEventInfo.h"
#include "Missions/CMissionGameModule.h"
#include "Missions/CObjectivesLibrary.h"
#include "Profile/CPlayerProgression.h"
#include "Profile/CSkill.h"
#include "Profile/CSkillMap.h"
#include "gfx/api/CAPI.h"
#include "gut/CCfgSetsMgr.h"
#include "gut/CEngine.h"
#include "gut/CGameStates.h"
#include "gut/app/CDownloadNewContentModule.h"
#include "gut/CSettings.h"
#include "qot/debug/assert.h"
#include "qot/io/CPath.h"
#include "sal/crt.h"
#include "sal/device.h"
#include "sal/ports.h"
#include "shell/GLView.h"

namespace qoz::game {
namespace {

using NS = qot::HashStringNS;
using app::Create;

constexpr const char* kOnlineSettingsFile = "data/qzb/online_settings.bin";
constexpr const char* kDefaultEnvironment = "LIVE";
constexpr u32 kHudFileEntry = 3;
constexpr u32 kGameParamsEntry = 17;
constexpr u32 kDefaultProfilesEntry = 14;
constexpr const char* kGuiAtlasFile = "data/guiatlas.tex";


CTarvockGameApp::TStageObserver gStageObserver = nullptr;

// The word filter's glyph test: the running GUI's first font, asked at each call (no GUI: none).
class CGuiFontGlyphs final : public IFontGlyphs {
 public:
  bool HasGlyph(u32 code) const override {
    gut::IGuiSystem* gui = gut::GetGuiSystem();
    return gui && gui->FontHasGlyph(0, code);
  }
};
CGuiFontGlyphs gGuiFontGlyphs;

// A name that stays inside its folder: no folder part, no parent step. The length leaves room, within
// the file system's 255 bytes a name, for what is added to it: an extension, the game-instance
// suffix, the temporary name of a save.
constexpr u32 kMaxPlainName = 200;
bool IsPlainFileName(const char* name) { return qot::io::CFileName::IsPlain(name, kMaxPlainName); }

// The save folder's other records, and the names a save makes beside its file (the temporary
// "~" name and the ".bak" copy): settings written under one of them would replace that record.
bool IsReservedSaveName(const char* name) {
  const u32 n = sal::StrLen(name);
  if (name[n - 1] == '~') return true;
  const qot::io::CFileName file(name);
  if (sal::StrICmp(file.GetExtension().c_str(), "bak") == 0) return true;
  const char* record = gut::app::CDownloadNewContentModule::kSaveFile + sizeof("save/") - 1;
  // "UniqueId" holds the install id the saves are stamped with; "CommMgrBackUp.dat" the community
  // services' switches.
  return sal::StrICmp(name, record) == 0 || sal::StrICmp(file.GetName().c_str(), "download") == 0 ||
         sal::StrICmp(name, "UniqueId") == 0 || sal::StrICmp(name, "CommMgrBackUp.dat") == 0;
}

const char* SettingsName(u32 service) {
  switch (service) {
    case CTarvockGameApp::kProfileOnlineSettings: return "ProfileOnlineSettings";
    case CTarvockGameApp::kRemoteTimeServerSettings: return "RemoteTimeServerSettings";
    case CTarvockGameApp::kShopServerSettings: return "ShopServerSettings";
    case CTarvockGameApp::kGameServicesSettings: return "GameServicesSettings";
    case CTarvockGameApp::kTelemetrySettings: return "TelemetrySettings";
    case CTarvockGameApp::kURLShortenerSettings: return "URLShortenerSettings";
    default: return nullptr;
  }
}

}  // namespace

void CTarvockGameApp::SetSecondStageObserver(TStageObserver observer) { gStageObserver = observer; }

CTarvockGameApp::TData::~TData() {
  cfg::DestroyObject(0, mSystemInfo);
  mSystemInfo = nullptr;
  ReleasePackages();
}

void CTarvockGameApp::TData::ReleasePackages() {
  for (u32 i = 0; i < mPackages.size(); ++i) cfg::DestroyObject(0, mPackages[i]);
  mPackages.clear();
}

void CTarvockGameApp::TData::OnInitAfterDownloadData() {
  if (mApp) mApp->OnInitAfterDownloadData();
}

bool CTarvockGameApp::GetSettingsFile(qot::io::CFileId& out) {
  out = qot::io::CFileId();
  const CGameParams* params = CSingleton<CGameParams>::Get();
  const char* name = params ? params->GetString(NS("settings_file"), "") : "";
  // Downloaded content may replace the game parameters: the name may only name a file of "save".
  if (!name || !name[0]) return false;
  if (!IsPlainFileName(name)) {
    QOZ_ASSERT_MSG(false, "settings_file: \"%s\" is not a plain file name", name);
    return false;
  }
  if (IsReservedSaveName(name)) {
    QOZ_ASSERT_MSG(false, "settings_file: \"%s\" names another record of the save folder", name);
    return false;
  }
  char path[300];
  if (sal::SPrintf(path, s32(sizeof path), "save/%s", name) <= 0) return false;
  out = qot::io::MakeInstanceFileId(qot::io::CFileId(path));
  return true;
}

void CTarvockGameApp::GetOnlineSettings(resLock& out, CTarvockGameApp* app, u32 service) {
  GetOnlineSettings(out, app, SettingsName(service));
}

void CTarvockGameApp::GetOnlineSettings(resLock& out, CTarvockGameApp* app, const char* name) {
  out = resLock();
  TData* data = app ? app->mData : nullptr;
  if (!data) return;
  if (data->mOnlineSettings.IsEmpty()) {
    // A failed read leaves the cache empty: the next call reads again.
    resLock document;
    // The services may listen elsewhere than the sample says: a test's own, on a free port.
    if (OpenResLock(document, resFileId(qot::io::CFileId(kOnlineSettingsFile))))
      data->mOnlineSettings = gut::OverrideServicePorts(document.DictFind("OnlineSettings"), sal::kServicesPortVariable);
  }
  if (!name) return;
  const char* environment = GetBundleInfo("OnlineProfileEnvironment");
  if (!environment) environment = kDefaultEnvironment;
  out = data->mOnlineSettings.DictFind(name).DictFind(environment);
}

void CTarvockGameApp::MountExtraPackages() {
  const resLock names = GetConfigRoot().DictFind("Mount_ExtraPaks");
  if (names.GetSize() == 0 || !mData) return;
  const qot::io::CPath prefix = qot::io::CPath::Normalize("data");
  for (u32 i = 0; i < names.GetSize(); ++i) {
    const char* name = names.Item(i).AsString("");
    qot::io::CMountHandle* handle = Create<qot::io::CMountHandle>();
    if (!handle) continue;
    // A package of the platform folder, named without a folder: a name that leads elsewhere mounts
    // nothing, and its handle stays empty.
    if (IsPlainFileName(name)) {
      char file[300];
      sal::SPrintf(file, s32(sizeof file), "%s.pak", name);
      qot::io::MountPackage(*handle, prefix, qot::io::CFileId(file), GetPlatform().c_str(), 0);
    } else {
      QOZ_ASSERT_MSG(false, "Mount_ExtraPaks: \"%s\" is not a package name", name);
    }
    mData->mPackages.push_back(handle);
  }
  // Modules made at the first stage read the online settings before these packages were there: the
  // next read takes the settings a package mounted here may bring.
  mData->mOnlineSettings = resLock();
}

void CTarvockGameApp::LoadSavedSettings() {
  gui::CGameDataManager* data = GetGameDataManager();
  qot::io::CFileId file;
  if (!data || !GetSettingsFile(file)) return;
  data->Load(file, 0);
}

void CTarvockGameApp::WriteLaunchSettings() {
  CSettings* settings = mGlobalSettings;
  if (!settings) return;
  // The device's unique id, as the save is stamped with it; empty on a device that has none yet.
  dtl::string id;
  gui::CGameDataManager::GetDeviceId(id);
  settings->SetString(NS("mac_address"), id.c_str());
  settings->SetInt(NS("launch_count"), settings->GetInt(NS("launch_count")) + 1);
  const char* version = GetBundleShortVersion();
  const char* subversion = GetBundleSubVersion();
  const char* changeset = GetChangeset();
  settings->SetString(NS("version"), version ? version : "");
  settings->SetString(NS("subversion"), subversion ? subversion : "");
  settings->SetString(NS("changeset"), changeset ? changeset : "");
  settings->SetFloatIfMissing(NS("control_method"), 2.0f);
  settings->SetFloatIfMissing(NS("option_enemy_awareness_marks"), 1.0f);
  settings->SetFloatIfMissing(NS("option_pickup_awareness_marks"), 1.0f);
  settings->SetFloatIfMissing(NS("sensitivity"), 0.5f);
  settings->SetInt(NS("main_menu_option"), 0);
}

void CTarvockGameApp::WriteSessionSettings() {
  CSettings* settings = mGlobalSettings;
  if (!settings) return;
  settings->SetInt(NS("Community_CurrentCommunity"), 0);
  for (const char* key : {"time_limit", "auto_assist", "score_limit", "game_mode", "help_selected"})
    settings->SetFloat(NS(key), 0.0f);
}

void CTarvockGameApp::ApplyRenderSettings() {
  CGameParams* params = CGameParams::Get();
  // 23.
  if (mData) {
    const char* mode = params->GetString(NS("show_fps_mode"), "");
    s32 wanted = 0;
    if (sal::StrICmp(mode, "Compact") == 0) wanted = 1;
    else if (sal::StrICmp(mode, "Frame") == 0) wanted = 2;
    else if (sal::StrICmp(mode, "Resource") == 0) wanted = 3;
    if (wanted) mData->SetFpsMode(wanted);
    else mData->mFpsMode = 0;
  }
  // 24.
  if (CEngine* engine = GetEngine()) {
    engine->SetRenderQuality(1.0f, params->GetParamByName("menu_antialiasing_enabled") != 0.0f);
    if (mData) mData->mRenderScale = 1.0f;
  }
  // 25.
  if (gfxRenderHints* hints = gfxRenderHints::Get()) {
    hints->mContributionCulling = params->GetParamByName("enable_contribution_culling") > 0.0f ? 1 : 0;
    hints->mContributionFactor = params->GetParamByName("contribution_culling_factor");
    hints->mContributionMinDistance = params->GetParamByName("contribution_culling_min_distance");
  }
}

void CTarvockGameApp::OnInitAfterDownloadData() {
  // 1. Once per start.
  if (!mData || mData->mSecondStageDone) return;
  CGameModuleManager* modules = GetModuleManager();
  auto enable = [modules](TTypeKey type) {
    if (!modules) return;
    const u32 index = modules->FindModuleByType(type);
    if (index != CGameModuleManager::kNoModule) modules->EnableModule(index);
  };
  // 3.
  MountExtraPackages();
  // 4.
  CDeviceProfiles* profiles = CDeviceProfiles::Get();
  profiles->Unload();
  profiles->Load();
  // 5.
  CGameParams* params = CGameParams::Get();
  params->CreateData();
  CTarvockFileRegistry* files = CTarvockFileRegistry::Get();
  resFileId file;
  if (files->GetFile(kGameParamsEntry, &file)) {
    resLock document;
    if (OpenResLock(document, file)) params->Load(document);
  }
  if (CGameStates* states = GetGameStates()) RegisterDeveloperScriptFunctions(*states);
  // 6.
  files->SetFileName(kHudFileEntry, profiles->GetHud().c_str());
  mData->InitGUIConfiguration();
  // 7.
  CLanguagesList* languages = CLanguagesList::Get();
  languages->SelectLanguage(languages->GetCurrentLanguage(), true);
  // 8.
  AddGameModule(Create<CSoundGameModule>(), true);
  AddGameModule(Create<CTutorialGameModule>(), false);
  AddGameModule(Create<CMainMenuGameModule>(GetPlatformName()), false);
  // 9.
  // Content without the atlas has its GUI pictures load one by one (the asset manager's texture cache).
  if (guiAPI::IsAvailable() && qot::io::FileExists(qot::io::CFileId(kGuiAtlasFile)) &&
      !guiAPI::Get().AddAtlas(resFileId(kGuiAtlasFile)))
    QOZ_ASSERT_MSG(false, "GUI sprite atlas \"%s\" could not be loaded", kGuiAtlasFile);
  // 10.
  AddGameModule(Create<CMusicGameModule>(), true);
  enable(dtl::TypeId<CNotificationsGameModule>::Id());
  // 11.
  LoadDataLibraries();
  // The level table is read once here; a document that cannot be read leaves it empty.
  LoadPlayerProgression();
  // The map names its skills through the registry: the registry first.
  if (!LoadSkillRegistry()) QOZ_ASSERT_MSG(false, "skills: the document \"skills\" could not be read");
  if (!LoadSkillMap()) QOZ_ASSERT_MSG(false, "skills: the document \"skill_grid\" could not be read");
  // After the catalogue (prizes and shown items name shop items); the missions before the
  // achievements, whose mission-event conditions count them.
  // A run after the save files were erased reads them again under the running mission module.
  CMissionGameModule* missions = modules ? modules->FindModule<CMissionGameModule>() : nullptr;
  if (missions) missions->DropMissions();
  if (CAchievementsModule* achievements = modules ? modules->FindModule<CAchievementsModule>() : nullptr)
    achievements->DropAchievements();
  if (!LoadObjectiveLibraries())
    QOZ_ASSERT_MSG(false, "objectives: the document \"missions\" or \"achievements\" could not be read");
  if (missions) missions->RestoreMissions();
  // The events' prizes and recommended items name shop items: after the catalogue.
  if (!LoadEventsLibrary())
    QOZ_ASSERT_MSG(false, "events: the document \"%s\" could not be read", CEventsLibrary::kEventsFile);
  // 12.
  if (CCfgSetsMgr* sets = GetService<CCfgSetsMgr>()) sets->ActivateSets(GetConfigRoot());
  // The option "-websocket" or the configuration's "WebSocket" / "Enabled" ask for the tools module
  // as its set would.
  StartAskedToolsModule();
  // 13.
  CTarvockRemoteTimeModule* remoteTime = Create<CTarvockRemoteTimeModule>();
  CLocalPushNotificationsModule* localPush = Create<CLocalPushNotificationsModule>();
  AddGameModule(Create<CTarvockTelemetryModule>(), false);
  // 14.
  LoadSavedSettings();
  // 15.
  AddGameModule(remoteTime, true);
  AddGameModule(localPush, true);
  enable(dtl::TypeId<CProfilesGameModule>::Id());
  // 16.
  if (mChannel) mChannel->SendMessage(TMsgSettingsLoaded{});
  // 17.
  // The playing days count this load; the session runs until focus is lost or the game ends.
  if (CTarvockMetrics* metrics = CTarvockMetrics::Get()) {
    metrics->OnDataLoaded();
    metrics->StartSession();
  }
  // 18.
  if (GetCommandLine().HasOption("ActiveProfile")) {
    char name[kMaxProfileName + 1] = {};
    GetCommandLine().GetOptionString("ActiveProfile", name, s32(sizeof name), "");
    CProfilesGameModule* profilesModule = modules ? modules->FindModule<CProfilesGameModule>() : nullptr;
    if (!profilesModule) QOZ_ASSERT_MSG(false, "ActiveProfile: no profiles module to select \"%s\" in", name);
    else if (profilesModule->SelectProfileByName(name) < 0)
      QOZ_ASSERT_MSG(false, "ActiveProfile: the profile has no player \"%s\"", name);
  }
  // 19.
  WriteLaunchSettings();
  // 20. The Game Center community finds its platform layer installed (since the first stage) when the
  // module reads the configuration.
  if (!mData->mCommunityLists) mData->mCommunityLists = Create<CCommunityLists>(GetGameStates());
  if (mData->mCommunityLists) mData->mCommunityLists->InstallGameKit(GetConfigRoot().DictFind("GameCenter"));
  gut::CCommunityModule* community = Create<gut::CCommunityModule>(GetGameStates());
  mData->mCommunity = community;
  AddGameModule(community, true);
  if (modules && modules->FindModule(community) == CGameModuleManager::kNoModule) mData->mCommunity = nullptr;
  if (mData->mCommunityLists) mData->mCommunityLists->SetModule(mData->mCommunity);
  // The community manager started its login before the communities were there: it logs in again now;
  // the social queue's helper, started then too, takes them for its requests.
  if (mData->mCommunity && modules) {
    if (social::CCommunityManagerModule* manager = modules->FindModule<social::CCommunityManagerModule>())
      manager->OnCommunitiesAdded();
    if (social::CHelper::Exists()) social::CHelper::GetInstance()->FindCommunities();
  }
  // 21. The character screens check names with the word filter: it is made here once, with its
  // dictionary, when no module of the game made it.
  if (modules && modules->FindModuleByType(dtl::TypeId<CDirtyWordsChecker>::Id()) == CGameModuleManager::kNoModule) {
    SetWordFilterFont(&gGuiFontGlyphs);
    CDirtyWordsChecker* filter = Create<CDirtyWordsChecker>();
    if (filter && !filter->LoadDictionary()) QOZ_ASSERT_MSG(false, "the word filter's dictionary could not be read");
    if (filter) AddGameModule(filter, true);
  }
  if (files->GetFile(kDefaultProfilesEntry, &file) && modules) {
    const u32 index = modules->FindModuleByType(dtl::TypeId<CPlayerCreationGameModule>::Id());
    if (index != CGameModuleManager::kNoModule && modules->GetDesc(index).mState != CGameModuleManager::kRemoved) {
      resLock document;
      if (OpenResLock(document, file) &&
          !static_cast<CPlayerCreationGameModule*>(modules->GetModule(index))->SetDefaultProfiles(document))
        QOZ_ASSERT_MSG(false, "the default profiles of the player creation are not a list of characters");
    }
  }
  // 22.
  WriteSessionSettings();
  // 23-25.
  ApplyRenderSettings();
  // 26.
  if (mChannel) mChannel->SendMessage(TMsgGlobalDataLoaded{});
  // 27.
  sal::EnableGameControllers(true, false);
  // 28.
  mData->mSecondStageDone = true;
  if (gStageObserver) gStageObserver();
}

}  // namespace qoz::game
