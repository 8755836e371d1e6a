#include "Social/CHelper.h"

#include <cstdio>

#include "Data/DataReaders.h"
#include "com/module/CCommunityModule.h"
#include "gui/CDataQueries.h"
#include "gui/guiAPI.h"
#include "gut/CGameApp.h"
#include "gut/CGameModuleManager.h"
#include "gut/CGameStates.h"
#include "gut/CSettings.h"
#include "gut/CTranslate.h"
#include "qot/debug/assert.h"
#include "qot/io/CFileSystem.h"
#include "qot/mem/CreateObjects.h"
#include "res/CRes.h"
#include "res/EType.h"
#include "res/ResFile.h"
#include "sal/crt.h"
#include "sal/device.h"

namespace qoz::social {

namespace {

const qot::HashStringConst kGameCenterType("GCenter");
const qot::HashStringConst kGlenwickLiteType("glenwicklite");
const qot::HashStringConst kStartDone("DoStartCommnity_Done");
const qot::HashStringConst kGameCenterNo("DoIsAvailable_GCenter_No");
const qot::HashStringConst kGameCenterYes("DoIsAvailable_GCenter_Yes");
const qot::HashStringConst kGlenwickLiteNo("DoIsAvailable_GlenwickLite_No");
const qot::HashStringConst kGlenwickLiteYes("DoIsAvailable_GlenwickLite_Yes");
const qot::HashStringConst kCurrentCommunity("Community_CurrentCommunity");
const qot::HashStringConst kLoginName("Community_LoginName");
const qot::HashStringConst kLoginPassword("Community_LoginPassword");
const qot::HashStringConst kGameCenterLoginDone("DoLoginConfig_GCenter_Done");
const qot::HashStringConst kGlenwickLiteLoginDone("DoLoginConfig_GlenwickLite_Done");
const qot::HashStringConst kNewAccountLogin("Community_CreateAccount_Login");
const qot::HashStringConst kNewAccountPassword("Community_CreateAccount_Password");
const qot::HashStringConst kNewAccountNick("Community_CreateAccount_Nick");
const qot::HashStringConst kNewAccountDone("DoCreateAccountConfig_GlenwickLite_Done");
const qot::HashStringConst kNewAccountParamError("DoCreateAccountConfig_GlenwickLite_ParamError");

const char* const kIconFolder = "data/GUI/tex/Achievements";

CHelper* gInstance = nullptr;

void Raise(const qot::HashStringNS& action) {
  if (CGameStates* states = game::GetGameStatesService()) states->RaiseAction(action);
}

CSettings* Settings() {
  CGameApp* app = CGameApp::GetInstance();
  return app ? app->GetService<CSettings>() : nullptr;
}

CTranslate* Translation() {
  CGameApp* app = CGameApp::GetInstance();
  return app ? app->GetService<CTranslate>() : nullptr;
}

// The device's id; the empty text when none is stored.
const char* DeviceId() {
  const char* id = sal::GetUniqueId();
  return id ? id : "";
}

void BuildIcons(const resLock& icons, CHelper::TIconList& out, bool withSprites) {
  const u32 count = icons.GetType() == res::TYPE_ARRAY && icons.GetElemSize() == 0 ? icons.GetSize() : 0;
  const guiAPI gui = withSprites ? guiAPI::Get() : guiAPI();
  char path[resFileId::kMaxFullPath + 1];
  for (u32 i = 0; i < count; ++i) {
    const resLock item = icons.Item(i);
    const qot::HashStringNS icon =
        item.GetType() == res::TYPE_ID ? item.AsId(qot::HashStringNS()) : qot::HashStringNS();
    // A path too long for a file id names no texture: it keeps its place with an empty sprite.
    const bool fits = sal::SPrintf(path, s32(sizeof(path)), "%s/%s", kIconFolder, icon.c_str()) < s32(sizeof(path));
    gfxGuiSpriteDesc sprite;
    if (withSprites && fits) sprite = gui.GetSprite(resFileId(path));
    out.push_back(dtl::pair<qot::HashStringNS, gfxGuiSpriteDesc>(qot::HashStringNS(fits ? path : ""), sprite));
  }
}

}  // namespace

CHelper* CHelper::GetInstance() {
  if (!gInstance) gInstance = cfg::CreateObject<CHelper>(0);
  return gInstance;
}

void CHelper::DestroyInstance() {
  CHelper* helper = gInstance;
  gInstance = nullptr;
  cfg::DestroyObject(0, helper);
}

bool CHelper::Exists() { return gInstance != nullptr; }

CHelper::CHelper() {
  // The translation service is looked up at each use: the application may replace it (a restart of
  // its first stage does), and a pointer kept here would outlive it.
  CGameApp* app = CGameApp::GetInstance();
  if (app && !app->GetService<CTranslate>()) {
    if (CTranslate* translate = cfg::CreateObject<CTranslate>(0, cfg::TMemoryMonitorInfo(), GetGameDataManager())) app->AddService(translate);
  }
}

CHelper::~CHelper() = default;

void CHelper::StartCommunities() {
  if (!FindCommunities() && !mReportedCommunities) {
    mReportedCommunities = true;
    std::fprintf(stderr, "social helper: the communities are not set up yet: they are taken when the community module comes\n");
  }
  Raise(kStartDone.Get());
}

bool CHelper::FindCommunities() {
  mGameCenterIndex = -1;
  mGlenwickLiteIndex = -1;
  CGameApp* app = CGameApp::GetInstance();
  CGameModuleManager* modules = app ? app->GetModuleManager() : nullptr;
  mCommunities = modules ? modules->FindModule<gut::CCommunityModule>() : nullptr;
  if (!mCommunities) return false;
  dtl::vector<qot::HashStringNS> types;
  for (u32 i = 0; i < mCommunities->GetCommunityCount(); ++i) types.push_back(mCommunities->GetCommunityType(s32(i)));
  AssignCommunityIndices(types.data(), types.size());
  return true;
}

gut::CCommunityModule* CHelper::Communities() const {
  if (!mCommunities) return nullptr;
  // The module found at the start may have left the manager since: it is not asked then.
  CGameApp* app = CGameApp::GetInstance();
  CGameModuleManager* modules = app ? app->GetModuleManager() : nullptr;
  return modules && modules->FindModule(mCommunities) != CGameModuleManager::kNoModule ? mCommunities : nullptr;
}

void CHelper::AssignCommunityIndices(const qot::HashStringNS* types, u32 count) {
  mGameCenterIndex = -1;
  mGlenwickLiteIndex = -1;
  for (u32 i = 0; types && i < count && i < 0x7FFFFFFFu; ++i) {
    if (types[i] == kGlenwickLiteType.Get()) mGlenwickLiteIndex = s32(i);
    if (types[i] == kGameCenterType.Get()) mGameCenterIndex = s32(i);
  }
}

void CHelper::CheckGameCenter() { Raise(mGameCenterIndex == -1 ? kGameCenterNo.Get() : kGameCenterYes.Get()); }

void CHelper::CheckGlenwickLite() {
  Raise(mGlenwickLiteIndex == -1 ? kGlenwickLiteNo.Get() : kGlenwickLiteYes.Get());
}

void CHelper::ConfigGameCenterLogin() {
  if (!Communities()) return;
  if (CSettings* settings = Settings()) {
    settings->SetInt(kCurrentCommunity.Get(), mGameCenterIndex);
    settings->SetString(kLoginName.Get(), "");
    settings->SetString(kLoginPassword.Get(), "");
  }
  Raise(kGameCenterLoginDone.Get());
}

void CHelper::ConfigGlenwickLiteLogin() {
  if (!Communities()) return;
  // The community's service knows a device by its id with an empty password: a weak login that the
  // wire form keeps (docs/social.md). The id goes to the settings only, never to a log.
  if (CSettings* settings = Settings()) {
    settings->SetInt(kCurrentCommunity.Get(), mGlenwickLiteIndex);
    settings->SetString(kLoginName.Get(), DeviceId());
    settings->SetString(kLoginPassword.Get(), "");
  }
  Raise(kGlenwickLiteLoginDone.Get());
}

void CHelper::ConfigGlenwickLiteNewAccount() {
  if (!Communities()) return;
  CSettings* settings = Settings();
  const char* nick = "";
  if (settings) {
    settings->SetInt(kCurrentCommunity.Get(), mGlenwickLiteIndex);
    settings->SetString(kNewAccountLogin.Get(), DeviceId());
    settings->SetString(kNewAccountPassword.Get(), "");
    nick = settings->GetString(kNewAccountNick.Get());
  }
  Raise(nick && nick[0] ? kNewAccountDone.Get() : kNewAccountParamError.Get());
}

qot::HashStringNS CHelper::GetLocalUserId(s32 index) const {
  gut::CCommunityModule* communities = Communities();
  return communities ? communities->GetLocalUser(index).GetId() : qot::HashStringNS();
}

s32 CHelper::GetLoginState(s32 community) const {
  return community == kGlenwickLite ? mGlenwickLiteLoginState : mGameCenterLoginState;
}

s32 CHelper::GetCommunityIndex(s32 community) const {
  return community == kGlenwickLite ? mGlenwickLiteIndex : mGameCenterIndex;
}

void CHelper::SetLoginState(s32 community, s32 state) {
  if (community == kGlenwickLite) mGlenwickLiteLoginState = state;
  else mGameCenterLoginState = state;
}

bool CHelper::IsLoggedIn(s32 community) const {
  // The local user's validity is the community module's to tell: without one nobody is logged in.
  if (GetLoginState(community) != kLoggedIn || GetCommunityIndex(community) == -1) return false;
  gut::CCommunityModule* communities = Communities();
  return communities && communities->GetLocalUser(GetCommunityIndex(community)).IsValid();
}

const char* CHelper::Translate(const qot::HashStringNS& key) const {
  if (CTranslate* translate = Translation()) return translate->GetProvider().Translate(key);
  return key.c_str();
}

const char* CHelper::TranslateFormat(const qot::HashStringNS& key, s32 value) {
  const char* format = Translate(key);
  u32 out = 0;
  bool used = false;
  const u32 room = kFormatBufferSize - 1;
  for (const char* p = format ? format : ""; *p && out < room;) {
    if (*p != '%') {
      mFormatBuffer[out++] = *p++;
      continue;
    }
    if (p[1] == '%') {
      mFormatBuffer[out++] = '%';
      p += 2;
      continue;
    }
    gui::TConversion conversion;
    const u32 length = gui::ScanConversion(p, conversion);
    if (length == 0) {
      mFormatBuffer[out++] = *p++;
      continue;
    }
    char text[32] = {};
    if (!used) gui::FormatValue(conversion, double(value), text);
    used = true;
    for (const char* t = text; *t && out < room;) mFormatBuffer[out++] = *t++;
    p += length;
  }
  mFormatBuffer[out] = '\0';
  return mFormatBuffer;
}

bool CHelper::LoadResFile(const resFileId& file, res::CRes& resource) {
  // What the resource held before is no answer for this file: a failed read must leave it empty.
  resource.Clear();
  const qot::io::CFileId id = file.GetFileId();
  if (!qot::io::FileExists(id)) return false;
  qot::IInputStream* stream = qot::io::OpenRead(id);
  if (!stream) return false;
  res::LoadResStream(stream, resource);
  qot::io::CloseRead(stream);
  return resource.GetRoot() != nullptr && resource.GetBlock() != nullptr;
}

void CHelper::CreateIconSprites(const resLock& icons, TIconList& out) { BuildIcons(icons, out, true); }

void CHelper::CreateIconList(const resLock& icons, TIconList& out) { BuildIcons(icons, out, false); }

}  // namespace qoz::social
