#include "Modules/Online/CHttpStatusMesgModule.h"

#include "Modules/Online/OnlineSupport.h"
#include "Data/CLanguagesList.h"
#include "Data/DataReaders.h"
#include "Game/BundleInfo.h"
#include "gut/CGameApp.h"
#include "gut/CGameDataQuery.h"
#include "gut/CGameStates.h"
#include "gut/online/CRestApi.h"
#include "qot/mem/CreateObjects.h"
#include "qot/net/http/qotHttpRequest.h"
#include "res/CEditResRef.h"
#include "res/EType.h"
#include "res/EditRes.h"
#include "sal/ports.h"

#include <cstdio>

namespace qoz::game {

namespace {

using NS = qot::HashStringNS;

const char* const kCanLoginTrigger = "TARVOCK_CheckServerMsgCanLogin";
const char* const kToDisplayTrigger = "TARVOCK_CheckServerMsgToDisplay";
constexpr u32 kMaxVersion = 63;

// The message as one terminal line: a control character the server sent shows as a space.
dtl::string PrintableLine(const char* text, u32 limit) {
  dtl::string line;
  for (const char* c = text; *c && line.size() < limit; ++c) line += (u8(*c) < 0x20 || *c == 0x7f) ? ' ' : *c;
  return line;
}

void Raise(const char* action) {
  if (CGameStates* states = GetGameStatesService()) states->RaiseAction(NS(action));
}

}  // namespace

const char* TServerMsgProvider::GetString(const gui::CGameDataQuery& query) {
  if (!mModule || query.mKey != NS("mesg") || !mModule->IsReceived()) return nullptr;
  return mModule->GetMessage();
}

CHttpStatusMesgModule::CHttpStatusMesgModule() {
  mProvider = cfg::CreateObject<TServerMsgProvider>(0, cfg::TMemoryMonitorInfo(), this);
  const CGameApp* app = CGameApp::GetInstance();
  const char* configured =
      app ? app->GetConfigRoot().DictFind("Multiplayer").DictFind("URL_HTTPMsgs").AsString(nullptr) : nullptr;
  // The services' port of this run, when the environment names one.
  char moved[256];
  if (configured && sal::OverrideAddressPort(sal::kServicesPortVariable, configured, moved, sizeof(moved)))
    configured = moved;
  const char* language = nullptr;
  if (CSingleton<CLanguagesList>::Exists()) {
    const CLanguagesList* languages = CLanguagesList::Get();
    language = languages->GetIsoCode(languages->GetCurrentLanguage());
  }
  mUrl = MakeUrl(configured, GetBundleShortVersion(), language);
}

CHttpStatusMesgModule::~CHttpStatusMesgModule() {
  End();
  cfg::DestroyObject(0, mProvider);
  mProvider = nullptr;
}

dtl::string CHttpStatusMesgModule::MakeUrl(const char* configured, const char* version, const char* language) {
  if (!configured || !configured[0]) return dtl::string();
  dtl::string cut(version ? version : "");
  if (cut.size() > kMaxVersion) cut = cut.substr(0, kMaxVersion);
  for (u32 i = 0; i < cut.size(); ++i)
    if (cut[i] == '.') cut[i] = '_';
  dtl::string url(configured);
  url += "v=";
  online::AppendQueryValue(url, cut.c_str());
  url += "&lang=";
  online::AppendQueryValue(url, language ? language : "");
  return url;
}

void CHttpStatusMesgModule::Reset() {
  mConnection.Reset();
  mWaited = 0;
  mReceived = false;
  mCanLogin = true;
  mMessage.clear();
  if (mProvider) mProvider->Changed();
}

int CHttpStatusMesgModule::Init() {
  Reset();
  mState = !mUrl.empty() && online::CheckServerUrl(mUrl.c_str(), "status message") ? kToSend : kFailed;
  if (gui::CGameDataManager* manager = GetGameDataManager()) manager->RegisterProvider(mProvider);
  if (CGameStates* states = GetGameStatesService()) {
    using TCallback = gut::TTriggerCallback;
    states->RegisterTrigger(NS(kCanLoginTrigger),
                            TCallback(TCallback::TPlain(this, &CHttpStatusMesgModule::OnCheckCanLogin)));
    states->RegisterTrigger(NS(kToDisplayTrigger),
                            TCallback(TCallback::TPlain(this, &CHttpStatusMesgModule::OnCheckToDisplay)));
    mTriggers = true;
  }
  return 1;
}

void CHttpStatusMesgModule::End() {
  Reset();
  mState = kIdle;
  if (gui::CGameDataManager* manager = GetGameDataManager(); manager && mProvider)
    manager->UnregisterProvider(mProvider);
  if (mTriggers)
    if (CGameStates* states = GetGameStatesService()) {
      states->UnregisterTrigger(NS(kCanLoginTrigger));
      states->UnregisterTrigger(NS(kToDisplayTrigger));
    }
  mTriggers = false;
}

void CHttpStatusMesgModule::Update(u32 ms) {
  switch (mState) {
    case kToSend: {
      qot::THttpRequestDesc desc;
      desc.mProtocol = "HTTP/1.1";
      desc.mContentType = "application/x-www-form-urlencoded";
      desc.mUserAgent = "QVA-Qozavia";
      desc.mTimeOut = s32(kTimeOutMs);
      qotHttpRequest request;
      // The whole URL: its query ends with the language, which a shorter cut would drop.
      if (!qot::StartHttpRequest(request, mUrl.c_str(), desc) ||
          !mConnection.RequestJSON(request,
                                   qotNetConnectionHttp::TResultDelegate(this, &CHttpStatusMesgModule::OnConnection), 0,
                                   nullptr, 0)) {
        mState = kFailed;
        return;
      }
      mState = kWaiting;
      mWaited = 0;
      return;
    }
    case kWaiting:
      mWaited += ms;
      if (mWaited > kTimeOutMs) {
        mConnection.Reset();
        mState = kFailed;
      }
      return;
    case kReceived:
      mState = kIdle;
      std::printf("quillbrawler: status message: login %s, \"%s\"\n", mCanLogin ? "allowed" : "refused",
                  PrintableLine(mMessage.c_str(), 200).c_str());
      std::fflush(stdout);
      Raise("HttpMesgOk");
      return;
    case kUnusable:
    case kFailed:
      if (!mUrl.empty()) {
        std::printf("quillbrawler: the status message server gave no usable answer: login allowed, no message\n");
        std::fflush(stdout);
      }
      mConnection.Reset();
      mState = kIdle;
      mReceived = true;
      mCanLogin = true;
      mMessage.clear();
      if (mProvider) mProvider->Changed();
      Raise("HttpMesgKo");
      return;
    default:
      return;
  }
}

bool CHttpStatusMesgModule::TakeAnswer(const u8* body, u32 size) {
  res::EditRes answer;
  if (size > kMaxAnswerBytes || !CRestApi::ReadAnswer(body, size, answer)) {
    mState = kUnusable;
    return false;
  }
  const res::CEditResRef root = answer.GetRoot();
  const res::CEditResRef canLogin = root.Find("can_login").ResolveRef();
  const res::CEditResRef message = root.Find("mesg").ResolveRef();
  if (canLogin.IsEmpty() || message.IsEmpty()) {
    mState = kUnusable;
    return false;
  }
  // JSON's booleans read as 0 and 1; any other value is not one, and does not lock the player out.
  const bool isBool = canLogin.GetType() == res::TYPE_UINT && canLogin.AsUInt(2) <= 1;
  mCanLogin = isBool ? canLogin.AsUInt(1) != 0 : true;
  mMessage = message.GetType() == res::TYPE_STRING ? message.AsString("") : "";
  mReceived = true;
  mState = kReceived;
  if (mProvider) mProvider->Changed();
  return true;
}

void CHttpStatusMesgModule::OnConnection(qotNetConnectionHttp& connection, qotNetConnectionHttp::EResult result,
                                         qotHttpResult* answer, void*) {
  if (mState != kWaiting) return;
  switch (result) {
    case qotNetConnectionHttp::eResult_Connected:
      connection.Start();
      return;
    case qotNetConnectionHttp::eResult_TimeOut:
      mState = kFailed;
      return;
    case qotNetConnectionHttp::eResult_MoreData:
      // Bounded before the whole body is in: a server that sends without end is cut off.
      if (answer && u32(answer->GetReceived()) > kMaxAnswerBytes) {
        mConnection.Reset();
        mState = kUnusable;
      }
      return;
    case qotNetConnectionHttp::eResult_Complete: {
      u32 size = 0;
      const u8* body = answer ? answer->GetBody(size) : nullptr;
      TakeAnswer(body, size);
      return;
    }
    default:
      mState = kUnusable;
      return;
  }
}

void CHttpStatusMesgModule::OnCheckCanLogin() {
  Raise(!mReceived || mCanLogin ? "ServerMsg_LoginOk" : "ServerMsg_LoginKo");
}

void CHttpStatusMesgModule::OnCheckToDisplay() {
  Raise(mReceived && !mMessage.empty() ? "ServerMsg_ShowMsgOk" : "ServerMsg_ShowMsgKo");
}

}  // namespace qoz::game
