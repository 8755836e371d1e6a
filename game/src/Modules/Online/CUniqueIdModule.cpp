#include "Modules/Online/CUniqueIdModule.h"

#include "Modules/Profile/CProfilesGameModule.h"
#include "App/CTarvockGameApp.h"
#include "Modules/Online/OnlineSupport.h"
#include "Data/DataReaders.h"
#include "Game/BundleInfo.h"
#include "gut/CGameStates.h"
#include "gut/GuiServices.h"
#include "qot/io/CFileSystem.h"
#include "res/CEditResRef.h"
#include "res/EType.h"
#include "res/EditRes.h"
#include "res/StrData.h"
#include "sal/device.h"

namespace qoz::game {

namespace {

using NS = qot::HashStringNS;

const char* const kTriggers[] = {"CheckUniqueId", "RequestUniqueId", "FixSettings", "CheckProfileExist"};

void Raise(const char* action) {
  if (CGameStates* states = GetGameStatesService()) states->RaiseAction(NS(action));
}

qot::io::CFileId SettingsFile() {
  return qot::io::MakeInstanceFileId(qot::io::CFileId(CUniqueIdModule::kSettingsFile));
}

}  // namespace

CUniqueIdModule::CUniqueIdModule() = default;

CUniqueIdModule::~CUniqueIdModule() { End(); }

void CUniqueIdModule::ConfigureServer(const char* url, u16 port, const char* serverVersion) {
  mConfigured = online::CheckServerUrl(url, "online profile service");
  const char* version = GetBundleShortVersion();
  Configure(mConfigured ? url : "", port, serverVersion, version ? version : "");
}

int CUniqueIdModule::Init() {
  if (CGameStates* states = GetGameStatesService()) {
    using TCallback = gut::TTriggerCallback;
    states->RegisterTrigger(NS(kTriggers[0]), TCallback(TCallback::TPlain(this, &CUniqueIdModule::OnCheckUniqueId)));
    states->RegisterTrigger(NS(kTriggers[1]), TCallback(TCallback::TPlain(this, &CUniqueIdModule::OnRequestUniqueId)));
    states->RegisterTrigger(NS(kTriggers[2]), TCallback(TCallback::TPlain(this, &CUniqueIdModule::OnFixSettings)));
    states->RegisterTrigger(NS(kTriggers[3]),
                            TCallback(TCallback::TPlain(this, &CUniqueIdModule::OnCheckProfileExist)));
    mTriggers = true;
  }
  resLock settings;
  CTarvockGameApp::GetOnlineSettings(settings, CTarvockGameApp::GetInstance(), CTarvockGameApp::kProfileOnlineSettings);
  ConfigureServer(settings.DictFind("Url").AsString(""), u16(settings.DictFind("Port").AsUInt(0)),
                  settings.DictFind("ServerVersion").AsString(""));
  return 1;
}

void CUniqueIdModule::End() {
  DropRequests();
  mPending = false;
  if (mTriggers)
    if (CGameStates* states = GetGameStatesService())
      for (const char* trigger : kTriggers) states->UnregisterTrigger(NS(trigger));
  mTriggers = false;
  mSettings.Clear();
  mProfile.Clear();
}

void CUniqueIdModule::OnCheckUniqueId() {
  const char* id = sal::GetUniqueId();
  Raise(id && id[0] ? "UNIQUEID_YES" : "UNIQUEID_NO");
}

void CUniqueIdModule::OnRequestUniqueId() {
  if (mPending) return;
  if (!mConfigured) {
    Raise("UNIQUEID_ERROR");
    return;
  }
  // The user id the profile file holds; a file that does not load, or an id that could not be a
  // service's, asks for a new identity.
  // The user's unique id is his own: it is asked for with the secret the file keeps beside the id.
  // A file without one (an older build's) names a profile this device cannot speak for: the device
  // is given an identity of its own, as without a user.
  dtl::string user, secret;
  gui::CGameDataManager* manager = GetGameDataManager();
  res::CRes file;
  if (manager && manager->LoadFile(CProfilesGameModule::GetProfileFile(), 0, file)) {
    const resLock entry = resLock(&file).DictFind("user_id");
    const char* text = entry.GetType() == res::TYPE_STRING ? entry.AsString("") : "";
    const resLock kept = resLock(&file).DictFind("user_secret");
    const char* held = kept.GetType() == res::TYPE_STRING ? kept.AsString("") : "";
    if (online::IsUsableId(text) && held[0]) {
      user = text;
      secret = held;
    }
  }
  mPending = true;
  if (!user.empty()) RestRegisterId(0, user.c_str(), user.c_str(), secret.c_str());
  else RestGetRegister(0, nullptr);
}

void CUniqueIdModule::OnAnswer(res::CEditResRef& response, bool error) {
  mPending = false;
  const res::CEditResRef id = error ? res::CEditResRef() : response.Find("_id").ResolveRef();
  const char* text = !id.IsEmpty() && id.GetType() == res::TYPE_STRING ? id.AsString("") : "";
  // The id goes into the keychain and names the saves: only one that could be an id is taken.
  if (!online::IsUsableId(text)) {
    Raise("UNIQUEID_ERROR");
    return;
  }
  mUniqueId = qot::HashStringCS(text);
  Raise("UNIQUEID_RECEIVED");
}

bool CUniqueIdModule::Rewrite(res::CRes& record, const qot::io::CFileId& file) {
  gui::CGameDataManager* manager = GetGameDataManager();
  const resLock root(&record);
  if (!manager || root.GetType() != res::TYPE_DICT) return false;
  res::EditRes tree(root);
  res::CEditResRef top = tree.GetRoot();
  top.ErasePair("device_id");
  dtl::string device;
  if (gui::CGameDataManager::GetDeviceId(device)) {
    res::CEditResRef identity = tree.NewCell(res::TYPE_DICT);
    if (identity.IsEmpty() || !identity.AddPair(NS("uniqueid"), res::StrData(device.c_str())).ok ||
        !top.AddPairCell(NS("device_id"), identity).ok)
      return false;
  }
  res::CRes flat;
  return res::EditRes::ToRes(tree, flat) && manager->WriteRecord(file, flat);
}

void CUniqueIdModule::OnFixSettings() {
  gui::CGameDataManager* manager = GetGameDataManager();
  const qot::io::CFileId settingsFile = SettingsFile();
  const qot::io::CFileId profileFile = CProfilesGameModule::GetProfileFile();
  // Read under the identity they were written with, before the new one replaces it.
  if (!manager || !manager->LoadFile(settingsFile, 0, mSettings)) mSettings.Clear();
  if (!manager || !manager->LoadFile(profileFile, 0, mProfile)) mProfile.Clear();
  const char* stored = sal::GetUniqueId();
  const dtl::string previous(stored ? stored : "");
  if (mUniqueId.IsEmpty() || !sal::SetUniqueId(mUniqueId.c_str())) {
    Raise("SETTINGS_ERROR");
    return;
  }
  const bool settingsHeld = resLock(&mSettings).IsValid(), profileHeld = resLock(&mProfile).IsValid();
  const bool settingsWritten = !settingsHeld || Rewrite(mSettings, settingsFile);
  const bool profileWritten = settingsWritten && (!profileHeld || Rewrite(mProfile, profileFile));
  if (!settingsWritten || !profileWritten) {
    // A file left unwritten is bound to the identity it was read under, and would no longer load
    // under the new one: the old identity comes back, and so does a file already moved to the new.
    if (!previous.empty()) sal::SetUniqueId(previous.c_str());
    if (settingsHeld && settingsWritten) manager->WriteRecord(settingsFile, mSettings);
    Raise("SETTINGS_ERROR");
    return;
  }
  Raise("SETTINGS_OK");
}

void CUniqueIdModule::OnCheckProfileExist() {
  qot::io::CFileSystem* files = qot::io::CFileSystem::Instance();
  Raise(files && files->Exists(CProfilesGameModule::GetProfileFile()) ? "PROFILE_EXIST_OK" : "PROFILE_EXIST_KO");
}

}  // namespace qoz::game
