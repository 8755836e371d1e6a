#include "Modules/Online/COnlineGameServicesModule.h"

#include "App/CTarvockGameApp.h"
#include "Modules/Online/OnlineSupport.h"
#include "Data/CLanguagesList.h"
#include "Game/BundleInfo.h"
#include "Game/CChannel.h"
#include "Game/CChannelRegistry.h"
#include "Game/OnlineMessages.h"
#include "Profile/ProfileMessages.h"
#include "gut/CGameApp.h"
#include "res/CEditResRef.h"
#include "res/CRes.h"
#include "res/EType.h"
#include "sal/crt.h"

namespace qoz::game {

namespace {

void Take(dtl::string& text, bool& has, const char* value) {
  has = value != nullptr;
  text = value ? value : "";
}

}  // namespace

// ---- the common parameters ----

CCommonParams::CCommonParams() {
  const char* platform = GetPlatformName();
  // The server knows the one platform by its short name.
  if (platform && sal::StrICmp(platform, "android") == 0) platform = "and";
  const char* language = nullptr;
  if (CSingleton<CLanguagesList>::Exists()) {
    const CLanguagesList* languages = CLanguagesList::Get();
    language = languages->GetIsoCode(languages->GetCurrentLanguage());
  }
  const CGameApp* app = CGameApp::GetInstance();
  SetTexts(platform, GetBundleShortVersion(), language,
           app && !app->GetPlatform().IsEmpty() ? app->GetPlatform().c_str() : "sgx");
}

void CCommonParams::SetTexts(const char* platform, const char* gameVersion, const char* language,
                             const char* gpuPlatform) {
  Take(mPlatform, mHasPlatform, platform);
  Take(mGameVersion, mHasGameVersion, gameVersion);
  Take(mLanguage, mHasLanguage, language);
  Take(mGpuPlatform, mHasGpuPlatform, gpuPlatform);
  GenerateURL();
}

void CCommonParams::GenerateURL() {
  if (!mHasPlatform && !mHasGameVersion && !mHasLanguage && !mHasGpuPlatform && mRegisterDate == 0 && mSegments.empty())
    return;
  dtl::string query("?");
  const auto add = [&query](bool has, const char* key, const char* value) {
    if (!has) return;
    if (query.size() > 1) query += "&";
    query += key;
    query += "=";
    online::AppendQueryValue(query, value);
  };
  add(mHasPlatform, "platform", mPlatform.c_str());
  add(mHasGameVersion, "gameVersion", mGameVersion.c_str());
  add(mHasLanguage, "lang", mLanguage.c_str());
  add(mHasGpuPlatform, "gpuPlatform", mGpuPlatform.c_str());
  if (mRegisterDate != 0) {
    char number[24];
    sal::SPrintf(number, s32(sizeof number), "%lld", static_cast<long long>(mRegisterDate));
    add(true, "registerDate", number);
  }
  if (!mSegments.empty()) {
    add(true, "segments", mSegments[0].c_str());
    for (u32 i = 1; i < mSegments.size(); ++i) {
      query += ",";
      online::AppendQueryValue(query, mSegments[i].c_str());
    }
  }
  mQuery = dtl::basic_string<char>(query.c_str(), query.size());
}

// ---- the module ----

COnlineGameServicesModule::COnlineGameServicesModule() {
  if (CChannel* application = ApplicationChannel())
    application->RegisterCallback<TMsgProfileStatsChanged>(this, &COnlineGameServicesModule::OnProfileStatsChanged);
}

COnlineGameServicesModule::~COnlineGameServicesModule() {
  End();
  if (CChannel* application = ApplicationChannel()) application->RemoveAllCallbacks(this);
}

void COnlineGameServicesModule::ConfigureServer(const char* url, u16 port, const char* serverVersion) {
  mData.mConfigured = online::CheckServerUrl(url, "game services");
  mData.mBaseUrl = mData.mConfigured ? url : "";
  mData.mPort = port;
  mData.mServerVersion = serverVersion ? serverVersion : "";
}

int COnlineGameServicesModule::Init() {
  resLock settings;
  CTarvockGameApp::GetOnlineSettings(settings, CTarvockGameApp::GetInstance(), CTarvockGameApp::kGameServicesSettings);
  ConfigureServer(settings.DictFind("Url").AsString(""), u16(settings.DictFind("Port").AsUInt(0)),
                  settings.DictFind("ServerVersion").AsString(""));
  if (CChannel* application = ApplicationChannel()) {
    application->RegisterCallback<TMsgGetOnlineExtraContentRequest>(this,
                                                                    &COnlineGameServicesModule::OnExtraContentRequest);
    application->RegisterCallback<TMsgGetOnlineNotificationsConfigRequest>(
        this, &COnlineGameServicesModule::OnNotificationsConfigRequest);
    application->RegisterCallback<TMsgGetActiveEventsRequest>(this, &COnlineGameServicesModule::OnActiveEventsRequest);
    mHandlers = true;
  }
  return 1;
}

void COnlineGameServicesModule::End() {
  DropRequests();
  if (!mHandlers) return;
  mHandlers = false;
  if (CChannel* application = ApplicationChannel()) {
    application->RemoveCallback<TMsgGetOnlineExtraContentRequest>(this,
                                                                  &COnlineGameServicesModule::OnExtraContentRequest);
    application->RemoveCallback<TMsgGetOnlineNotificationsConfigRequest>(
        this, &COnlineGameServicesModule::OnNotificationsConfigRequest);
    application->RemoveCallback<TMsgGetActiveEventsRequest>(this, &COnlineGameServicesModule::OnActiveEventsRequest);
  }
}

dtl::string COnlineGameServicesModule::MakeUrl(const char* path) const {
  dtl::string url = mData.mBaseUrl;
  if (!mData.mServerVersion.empty()) {
    url += "/";
    url += mData.mServerVersion;
  }
  url += path;
  url.append(mData.mParams.mQuery.c_str(), mData.mParams.mQuery.size());
  return url;
}

void COnlineGameServicesModule::Get(const char* path, s32 id, const CRestApi::THandler& handler) {
  res::EditRes none;
  res::CEditResRef root = none.GetRoot();
  // No server to ask: the request fails now rather than by a time-out against nobody.
  if (!mData.mConfigured || !RequestGet(MakeUrl(path).c_str(), mData.mPort, mData.mTimeOut, id, handler))
    handler(root, true, id);
}

void COnlineGameServicesModule::OnProfileStatsChanged(const TMsgProfileStatsChanged* msg) {
  CCommonParams& params = mData.mParams;
  params.mRegisterDate = s64(msg->mRegisterDate);
  params.mSegments.clear();
  for (u32 i = 0; i < msg->mSegments.size() && i < CCommonParams::kMaxSegments; ++i)
    params.mSegments.push_back(msg->mSegments[i]);
  params.GenerateURL();
}

void COnlineGameServicesModule::OnExtraContentRequest(const TMsgGetOnlineExtraContentRequest* msg) {
  Get("/extraContent", msg->mRequestId, CRestApi::THandler(this, &COnlineGameServicesModule::OnExtraContent));
}

void COnlineGameServicesModule::OnNotificationsConfigRequest(const TMsgGetOnlineNotificationsConfigRequest* msg) {
  Get("/announcement", msg->mRequestId, CRestApi::THandler(this, &COnlineGameServicesModule::OnNotificationsConfig));
}

void COnlineGameServicesModule::OnActiveEventsRequest(const TMsgGetActiveEventsRequest* msg) {
  Get("/event", msg->mRequestId, CRestApi::THandler(this, &COnlineGameServicesModule::OnActiveEvents));
}

void COnlineGameServicesModule::OnExtraContent(res::CEditResRef& response, bool error, s32 tag) {
  TMsgGetOnlineExtraContentResponse answer;
  answer.mRequestId = tag;
  res::CRes content;
  if (!error && response.ToRes(content)) {
    answer.mResult = 0;
    answer.mContent = &content;
  }
  if (CChannel* application = ApplicationChannel()) application->SendMessage(answer);
}

void COnlineGameServicesModule::OnNotificationsConfig(res::CEditResRef& response, bool error, s32 tag) {
  TMsgGetOnlineNotificationsConfigResponse answer;
  answer.mRequestId = tag;
  res::CRes content;
  if (!error && response.ToRes(content)) {
    answer.mResult = 0;
    answer.mConfig = resLock(&content);
  }
  if (CChannel* application = ApplicationChannel()) application->SendMessage(answer);
  answer.mConfig = resLock();
}

void COnlineGameServicesModule::OnActiveEvents(res::CEditResRef& response, bool error, s32 tag) {
  TMsgGetActiveEventsResponse answer;
  answer.mRequestId = tag;
  const res::CEditResRef events = error ? res::CEditResRef() : response.Find("Events").ResolveRef();
  if (!events.IsEmpty() && events.GetType() == res::TYPE_ARRAY) {
    if (events.GetSize() == 0) {
      answer.mResult = 0;
    } else {
      const res::CEditResRef first = events.Item(0).ResolveRef();
      const char* id = first.Find("eventId").AsString(nullptr);
      const bool idOk = id && sal::StrLen(id) <= kMaxEventIdLength;
      if (idOk) answer.mEventId = qot::HashStringNS(id);
      online::ReadUnsigned(first.Find("startTime"), answer.mStartTime);
      online::ReadUnsigned(first.Find("endTime"), answer.mEndTime);
      answer.mResult = idOk && !answer.mEventId.IsEmpty() && answer.mStartTime != 0 && answer.mEndTime != 0 ? 0 : 1;
    }
  }
  if (CChannel* application = ApplicationChannel()) application->SendMessage(answer);
}

}  // namespace qoz::game
