#pragma once
// The tools module ("ToolsModule"): the running game's side of the developers' browser tools, over
// the WebSocket remote-control server. It exists only in developer mode (InitToolsModule, the
// "ToolsModule" configuration set, creates it when the game parameters set "developer_mode").
//
// The server listens on 127.0.0.1 and takes a client only with its shared token: without one in the
// configuration ("WebSocket" / "Token") the module makes one per run from the system's random source
// and writes it to "websocket_token" in the save folder, readable by the user only; the file goes
// when the module ends. A tool's commands arrive on the module's channel ("ToolsChannel"):
//   "GetProducts"      answers {"command": "ItemsList", "items": [...]}: every catalogue item once, by
//                      equipment slot from slot 0, each slot in shop order; each item's description
//                      without its icons, with "decorated_name" (its display name translated).
//   "GetPlayerProfile" answers {"command": "PlayerProfile", "player_profile": {...}, "_id": the user
//                      id last announced}; only {"command": "PlayerProfile"} without a profile.
//   "BuyItem"          {"item_name"}: the shop item of that name is bought through the shop, free
//                      (flags 20), as a developer's grant; no answer.
// Any other command is ignored, and so are "command" and "item_name" texts longer than their bounds.
// Once more than a second has gone by, the action log's new records are pushed to the tool as one
// array. The console command "ActionLog .entity <id> [.remove 1]" chooses the entities it records.
#include "Game/CChannel.h"
#include "Game/WeakPtr.h"
#include "Shop/CShopDesc.h"
#include "WebSockets/CWebSocketManager.h"
#include "gut/DebugCommands.h"
#include "gut/IGameModule.h"
#include "qot/debug/CLogger.h"
#include "qot/strings/HashString.h"

namespace qoz::game {

class CActionLogMgr;
struct TMsgTokenSet;

class CToolsGameModule final : public IGameModule, public CWeakRefTarget, public gut::ICommandHandler {
 public:
  static constexpr const char* kName = "ToolsModule";
  static constexpr const char* kChannelName = "ToolsChannel";
  // The action log goes out once more than this has gone by (exactly this waits one step more).
  static constexpr u32 kPushPeriodMs = 1000;
  // Longer "command" texts are no command of this module; longer "item_name" texts name no item
  // (the catalogue takes no longer name).
  static constexpr u32 kMaxCommandText = 64;
  static constexpr u32 kMaxItemName = CShopDesc::kMaxTextLength - 1;
  // Where the module says what its server does (where it listens, why not); null: engine reports.
  using TReportSink = void (*)(const char* text, bool error);

  // The tools logger: the log sink that hands each line of the log system to the tools as
  // {"command": "log", "value": line}. The log system of this build hands no logger anything.
  class CToolsLogger final : public qot::dbg::CLogger {
   public:
    explicit CToolsLogger(CChannel* channel) : mChannel(channel) {}
    const char* GetName() const { return "ToolsLogger"; }
    CLogger* LogText(const char* text) override;
    CLogger* LogRecord(const qot::dbg::TLogRecord& record) override;
    void SetChannel(CChannel* channel) { mChannel = channel; }

   private:
    void Send(const char* line);
    CChannel* mChannel;
  };

  struct TData {
    explicit TData(CChannel* channel) : mLogger(channel) {}
    CWebSocketManager mWebSocket;
    CToolsLogger mLogger;
    // The last user id announced (TMsgTokenSet of type 0).
    qot::HashStringCS mToken;
    u32 mElapsed = 0;
    CActionLogMgr* mActionLog = nullptr;
    // The server's settings; invalid ones (the reason given) leave the module without a server.
    TWebSocketSettings mSettings;
    bool mSettingsValid = true;
    char mSettingsError[200] = {};
    char mTokenFile[512] = {};
    TReportSink mReport = nullptr;
    // "Application", made by the module only when nobody had made it.
    WeakPtr<CChannel> mApplication;
    CChannel* mOwnApplication = nullptr;
  };

  CToolsGameModule();
  ~CToolsGameModule() override;

  // Before Init: where and whom the server serves, and where the module reports. Invalid settings
  // (reason says why) keep the server from starting.
  void Configure(const TWebSocketSettings& settings, TReportSink report);
  void ConfigureInvalid(const char* reason, TReportSink report);

  int Init() override;
  void End() override;
  void Update(u32 ms) override;
  TTypeKey GetTypeId() override { return dtl::TypeId<CToolsGameModule>::Id(); }
  qot::HashStringNS GetName() override { return qot::HashStringNS(kName); }

  void OnMsgWebSocketCommandReceived(const TMsgWebSocketCommandReceived* message, CChannel* holder);
  void OnMsgTokenSet(const TMsgTokenSet* message);

  // "ActionLog": the developer console's choice of the entities whose actions are recorded.
  void ExecuteCommand(const qot::HashStringNS& name, const resLock& arguments, qot::CTextWriter& writer) override;
  void GetCommandHelp(const qot::HashStringNS& name, qot::CTextWriter& writer) override;

  CChannel& GetChannel() { return mChannel; }
  const CWebSocketManager& GetWebSocket() const { return mData->mWebSocket; }
  const qot::HashStringCS& GetToken() const { return mData->mToken; }
  u32 GetElapsed() const { return mData->mElapsed; }
  // The file holding this run's token; empty when the token came from the configuration.
  const char* GetTokenFile() const { return mData->mTokenFile; }

 private:
  void Report(bool error, const char* format, ...) __attribute__((format(printf, 3, 4)));
  bool StartServer();
  void StopServer();
  void AnswerProducts(CChannel* holder);
  void AnswerProfile(CChannel* holder);
  void BuyItem(const res::CEditResRef& command);
  void PushActionLog();

  TData* mData = nullptr;
  CChannel mChannel;
  bool mCommandRegistered = false;
};

}  // namespace qoz::game
