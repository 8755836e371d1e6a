#pragma once
// The server's status message ("HttpStatusMesgModule"): once, at the first update after Init, the
// document at the application configuration's "Multiplayer"/"URL_HTTPMsgs" followed by
// "v=<version with '_' for '.'>&lang=<language>" is fetched: {"can_login": bool, "mesg": text}.
// The states ask "TARVOCK_CheckServerMsgCanLogin" ("ServerMsg_LoginOk" / "_LoginKo") and
// "TARVOCK_CheckServerMsgToDisplay" ("ServerMsg_ShowMsgOk" / "_ShowMsgKo"); the fetch itself ends
// with "HttpMesgOk" or "HttpMesgKo". A server that cannot be reached, does not answer within 5 s
// or answers without both keys lets the player log in and shows no message. The GUI reads the
// message from "ServerMsgProvider" (key "mesg").
#include "gut/GuiServices.h"
#include "gut/IGameModule.h"
#include "qot/dtl/string.h"
#include "qot/net/http/qotNetConnectionHttp.h"

namespace qoz::game {

class CHttpStatusMesgModule;

class TServerMsgProvider final : public gui::IGameDataProvider {
 public:
  explicit TServerMsgProvider(CHttpStatusMesgModule* module) : mModule(module) {}
  qot::HashStringNS GetName() override { return qot::HashStringNS("ServerMsgProvider"); }
  // The message once an answer is known, nothing (null) before; other keys give nothing.
  const char* GetString(const gui::CGameDataQuery& query) override;
  void Changed() { Touch(); }

 private:
  CHttpStatusMesgModule* mModule;
};

class CHttpStatusMesgModule final : public IGameModule {
 public:
  static constexpr const char* kName = "HttpStatusMesgModule";
  static constexpr u32 kTimeOutMs = 5000;
  // The document is two keys: anything bigger is not a status document.
  static constexpr u32 kMaxAnswerBytes = 64 * 1024;

  enum EState : s32 { kIdle = 0, kToSend = 1, kWaiting = 2, kReceived = 3, kUnusable = 4, kFailed = 5 };

  CHttpStatusMesgModule();
  ~CHttpStatusMesgModule() override;

  int Init() override;
  void End() override;
  void Update(u32 ms) override;
  TTypeKey GetTypeId() override { return dtl::TypeId<CHttpStatusMesgModule>::Id(); }
  qot::HashStringNS GetName() override { return qot::HashStringNS(kName); }

  // The request URL from the configured text, the application's version and the language code
  // (the version cut to 63 characters, both values percent-encoded); empty without a text.
  static dtl::string MakeUrl(const char* configured, const char* version, const char* language);
  // Replaces the URL the configuration gave (tools and tests), from the same three parts.
  void Configure(const char* configured, const char* version, const char* language) {
    mUrl = MakeUrl(configured, version, language);
  }
  // Reads an answer's body: true (state 3) when it holds both keys.
  bool TakeAnswer(const u8* body, u32 size);

  void OnCheckCanLogin();
  void OnCheckToDisplay();

  s32 GetState() const { return mState; }
  bool IsReceived() const { return mReceived; }
  bool CanLogin() const { return mCanLogin; }
  const char* GetMessage() const { return mMessage.c_str(); }
  const char* GetUrl() const { return mUrl.c_str(); }
  TServerMsgProvider* GetProvider() const { return mProvider; }

 private:
  void Reset();
  void OnConnection(qotNetConnectionHttp& connection, qotNetConnectionHttp::EResult result, qotHttpResult* answer,
                    void* user);

  s32 mState = kIdle;
  u32 mWaited = 0;
  bool mReceived = false;
  dtl::string mMessage;
  bool mCanLogin = true;
  qotNetConnectionHttp mConnection;
  dtl::string mUrl;
  TServerMsgProvider* mProvider = nullptr;
  bool mTriggers = false;
};

}  // namespace qoz::game
