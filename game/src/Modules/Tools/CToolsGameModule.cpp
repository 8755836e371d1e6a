#include "Modules/Tools/CToolsGameModule.h"

#include <cstdarg>

#include "Actions/CActionLogMgr.h"
#include "App/AppMessages.h"
#include "Modules/Profile/CProfilesGameModule.h"
#include "Game/CChannelRegistry.h"
#include "Profile/CUserProfile.h"
#include "Profile/EquipmentSlotTypes.h"
#include "Profile/ProfileTypes.h"
#include "Shop/CShopInventory.h"
#include "Shop/ShopMessages.h"
#include "WebSockets/CWebSocketHost.h"
#include "gut/CGameApp.h"
#include "gut/CTranslate.h"
#include "qot/debug/assert.h"
#include "qot/mem/CreateObjects.h"
#include "res/CEditResRef.h"
#include "res/EditRes.h"
#include "sal/crt.h"
#include "sal/file.h"

namespace qoz::game {

namespace {

using NS = qot::HashStringNS;

// Made at each use: a name kept from an earlier run of the string tables would name nothing.
NS ActionLogCommand() { return NS("ActionLog"); }

// The tools buy as a developer's grant: free, and marked as the shop's.
constexpr u32 kToolsBuyFlags = kBuyFlagFree | kBuyFlagMarkShop;

// The text of a string or identifier entry when it has at most bound characters; false otherwise
// (missing, another kind, or longer: a text past the bound is nothing the module knows).
bool BoundedText(const res::CEditResRef& entry, u32 bound, const char*& text) {
  text = "";
  if (entry.IsEmpty()) return true;
  switch (entry.GetType()) {
    case res::TYPE_STRING: text = entry.AsString(""); break;
    case res::TYPE_ID: text = entry.GetId().c_str(); break;
    default: return true;
  }
  if (!text) text = "";
  for (u32 n = 0; text[n]; ++n)
    if (n >= bound) return false;
  return true;
}

// Keys as texts, not interned ids: an id is written in the spelling the string table met first, and
// a tool reads its keys exactly.
res::StrData Key(const char* text) { return res::StrData(text); }

const char* Translate(const char* key) {
  CGameApp* app = CGameApp::GetInstance();
  const CTranslate* translate = app ? app->GetService<CTranslate>() : nullptr;
  const char* text = translate ? translate->Translate(key) : nullptr;
  return text ? text : key;
}

void Send(CChannel* channel, const res::CEditResRef& root) {
  if (!channel || root.IsEmpty() || root.GetSize() == 0) return;
  TMsgWebSocketSendCommand send;
  send.mCommand = &root;
  channel->SendMessage(send);
}

}  // namespace

// ---- the tools logger ----

void CToolsGameModule::CToolsLogger::Send(const char* line) {
  if (!mChannel) return;
  res::EditRes document;
  res::CEditResRef root = document.GetRoot();
  root.AddPair(Key("command"), res::StrData("log"));
  root.AddPair(Key("value"), res::StrData(line ? line : ""));
  ::qoz::game::Send(mChannel, root);
}

qot::dbg::CLogger* CToolsGameModule::CToolsLogger::LogText(const char* text) {
  Send(text);
  return mNext;
}

qot::dbg::CLogger* CToolsGameModule::CToolsLogger::LogRecord(const qot::dbg::TLogRecord& record) {
  if (mChannel) Send(FormatRecordLine(record));
  return mNext;
}

// ---- the module ----

CToolsGameModule::CToolsGameModule() : mChannel(kChannelName) { mData = cfg::CreateObject<TData>(0, {}, &mChannel); }

CToolsGameModule::~CToolsGameModule() {
  if (mCommandRegistered) gut::UnregisterCommand(this);
  StopServer();
  if (mData) {
    qot::dbg::UnregisterLogger(&mData->mLogger);
    if (CChannel* application = mData->mApplication.Get()) application->RemoveAllCallbacks(this);
    cfg::DestroyObject(0, mData->mOwnApplication);
    cfg::DestroyObject(0, mData);
  }
  mData = nullptr;
  mChannel.RemoveAllCallbacks(this);
}

void CToolsGameModule::Configure(const TWebSocketSettings& settings, TReportSink report) {
  if (!mData) return;
  mData->mSettings = settings;
  mData->mSettingsValid = true;
  mData->mReport = report;
}

void CToolsGameModule::ConfigureInvalid(const char* reason, TReportSink report) {
  if (!mData) return;
  mData->mSettingsValid = false;
  sal::StrCopy(mData->mSettingsError, s32(sizeof mData->mSettingsError), reason ? reason : "");
  mData->mReport = report;
}

void CToolsGameModule::Report(bool error, const char* format, ...) {
  char text[700];
  va_list args;
  va_start(args, format);
  sal::VSPrintf(text, s32(sizeof text), format, args);
  va_end(args);
  if (mData && mData->mReport) mData->mReport(text, error);
  else if (error) QOZ_ASSERT_MSG(false, "%s", text);
}

int CToolsGameModule::Init() {
  if (!mData) return 1;
  // 1-2.
  mChannel.RegisterCallback<TMsgWebSocketCommandReceived>(this, &CToolsGameModule::OnMsgWebSocketCommandReceived);
  CChannel* application = CChannelRegistry::Get()->FindChannel("Application");
  if (!application && !mData->mOwnApplication) {
    mData->mOwnApplication = cfg::CreateObject<CChannel>(0, {}, "Application");
    application = mData->mOwnApplication;
  }
  mData->mApplication = application;
  if (application) application->RegisterCallback<TMsgTokenSet>(this, &CToolsGameModule::OnMsgTokenSet);
  // 3. A server that cannot start leaves the module running without it.
  StartServer();
  // 4.
  mData->mLogger.SetChannel(&mChannel);
  qot::dbg::RegisterLogger(&mData->mLogger);
  // 5.
  mData->mActionLog = CActionLogMgr::Get();
  gut::RegisterCommand(ActionLogCommand(), this);
  mCommandRegistered = true;
  return 1;
}

bool CToolsGameModule::StartServer() {
  TData& d = *mData;
  if (!d.mSettingsValid) {
    Report(true, "WebSocket server not started: the configuration's \"WebSocket\": %s", d.mSettingsError);
    return false;
  }
  TWebSocketSettings settings = d.mSettings;
  char reason[300] = {};
  bool made = false;
  if (!CWebSocketHost::MakeRunToken(settings, made, reason, sizeof reason)) {
    Report(true, "WebSocket server not started: %s", reason);
    return false;
  }
  d.mWebSocket.Configure(settings);
  d.mWebSocket.Init(&mChannel);
  if (!d.mWebSocket.IsServing()) {
    Report(true, "WebSocket server not started: %s", d.mWebSocket.GetStartError());
    StopServer();
    return false;
  }
  // Only a server that listens writes its token: the file may be another run's, whose server holds
  // the port this one could not take.
  if (made && !CWebSocketHost::WriteRunToken(settings.mToken, d.mTokenFile, sizeof d.mTokenFile, reason,
                                             sizeof reason)) {
    Report(true, "WebSocket server not started: %s", reason);
    StopServer();
    return false;
  }
  if (d.mTokenFile[0])
    Report(false, "WebSocket server on %s:%u (its token is in %s)", settings.mBind, d.mWebSocket.GetPort(),
           d.mTokenFile);
  else
    Report(false, "WebSocket server on %s:%u (its token comes from the configuration)", settings.mBind,
           d.mWebSocket.GetPort());
  return true;
}

void CToolsGameModule::StopServer() {
  if (!mData) return;
  mData->mWebSocket.Shutdown();
  // The token was this run's: nobody may use it once the server is gone.
  if (mData->mTokenFile[0]) sal::FileDelete(mData->mTokenFile);
  mData->mTokenFile[0] = 0;
}

void CToolsGameModule::End() {
  mChannel.RemoveAllCallbacks(this);
  if (mCommandRegistered) gut::UnregisterCommand(this);
  mCommandRegistered = false;
  if (!mData) return;
  if (CChannel* application = mData->mApplication.Get()) application->RemoveAllCallbacks(this);
  StopServer();
  qot::dbg::UnregisterLogger(&mData->mLogger);
  mData->mLogger.SetChannel(nullptr);
}

void CToolsGameModule::Update(u32 ms) {
  if (!mData) return;
  // 1.
  if (mData->mWebSocket.IsServing()) mData->mWebSocket.Update(ms);
  if (!mData) return;
  // 2-3.
  mData->mElapsed += ms;
  if (mData->mActionLog && mData->mElapsed > kPushPeriodMs) PushActionLog();
}

void CToolsGameModule::PushActionLog() {
  res::EditRes document;
  res::CEditResRef root = document.GetRoot();
  mData->mActionLog->Flush(root);
  Send(&mChannel, root);
  mData->mElapsed = 0;
}

void CToolsGameModule::OnMsgTokenSet(const TMsgTokenSet* message) {
  if (mData && message && message->mType == TOKEN_TYPE_USER_ID) mData->mToken = message->mToken;
}

void CToolsGameModule::OnMsgWebSocketCommandReceived(const TMsgWebSocketCommandReceived* message, CChannel* holder) {
  if (!mData || !message || !message->mCommand || message->mCommand->IsEmpty()) return;
  const res::CEditResRef& command = *message->mCommand;
  if (command.GetType() != res::TYPE_DICT) return;
  const char* name = "";
  if (!BoundedText(command.Find("command"), kMaxCommandText, name)) return;
  if (sal::StrCmp(name, "GetProducts") == 0) AnswerProducts(holder);
  else if (sal::StrCmp(name, "GetPlayerProfile") == 0) AnswerProfile(holder);
  else if (sal::StrCmp(name, "BuyItem") == 0) BuyItem(command);
}

void CToolsGameModule::AnswerProducts(CChannel* holder) {
  const CShopInventory* shop = CShopInventory::Get();
  res::EditRes document;
  res::CEditResRef root = document.GetRoot();
  root.AddPair(Key("command"), res::StrData("ItemsList"));
  res::CEditResRef items = document.NewCell(res::TYPE_ARRAY);
  CShopInventory::TIdList ids;
  for (s32 slot = 0; slot < s32(kEquipmentSlotTypeCount); ++slot) {
    // The items made for any body or for the first, then those made only for the second: every item
    // of the slot once, where asking for one body alone would leave the other's out.
    shop->GetItemsOfSlot(BODY_TYPE_MALE, slot, &ids, true, -1, -1, false, true, nullptr);
    shop->GetItemsOfSlot(BODY_TYPE_FEMALE, slot, &ids, false, -1, -1, false, true, nullptr);
    for (u32 id : ids) {
      const CShopDesc* item = shop->FindItemById(id);
      if (!item) continue;
      res::CEditResRef entry = document.NewCell(res::TYPE_DICT);
      if (entry.IsEmpty() || !item->Save(entry)) continue;
      entry.ErasePair("icon");
      entry.ErasePair("large_icon");
      const char* key = item->GetDisplayName() ? item->GetDisplayName() : item->GetName();
      entry.AddPair(Key("decorated_name"), res::StrData(Translate(key ? key : "")));
      items.AddCell(entry);
    }
  }
  root.AddPairCellStr(Key("items"), items);
  Send(holder, root);
}

void CToolsGameModule::AnswerProfile(CChannel* holder) {
  res::EditRes document;
  res::CEditResRef root = document.GetRoot();
  root.AddPair(Key("command"), res::StrData("PlayerProfile"));
  const CProfilesGameModule* profiles = CProfilesGameModule::GetInstance();
  const CUserProfile* user = profiles ? profiles->GetUserProfile() : nullptr;
  if (user) {
    res::CEditResRef profile = document.NewCell(res::TYPE_DICT);
    if (!profile.IsEmpty() && user->Save(profile, 1)) {
      root.AddPairCellStr(Key("player_profile"), profile);
      root.AddPair(Key("_id"), res::StrData(mData->mToken.c_str()));
    }
  }
  Send(holder, root);
}

void CToolsGameModule::BuyItem(const res::CEditResRef& command) {
  const char* name = "";
  if (!BoundedText(command.Find("item_name"), kMaxItemName, name) || !name[0]) return;
  const CShopDesc* item = CShopInventory::Get()->FindItemByName(name);
  CChannel* application = mData->mApplication.Get();
  if (!item || !application) return;
  TMsgBuyRequest request;
  request.mItem = s32(item->GetId());
  request.mFlags = kToolsBuyFlags;
  request.mQuantity = -1;
  request.mReplyChannel = nullptr;
  application->SendMessage(request);
}

void CToolsGameModule::ExecuteCommand(const qot::HashStringNS& name, const resLock& arguments,
                                      qot::CTextWriter& writer) {
  if (name != ActionLogCommand() || !mData) return;
  const resLock entity = arguments.DictFind("entity");
  if (entity.GetType() != res::TYPE_UINT && entity.GetType() != res::TYPE_INT) {
    writer.WriteError("ActionLog needs .entity <id>");
    return;
  }
  const u32 id = entity.GetType() == res::TYPE_UINT ? entity.GetUInt() : u32(entity.GetInt());
  CActionLogMgr* log = CActionLogMgr::Get();
  if (arguments.DictFind("remove").AsBool(false)) {
    log->RemoveEntity(id);
    writer.WriteLine("the actions of entity %u are no longer recorded", id);
  } else if (log->AddEntity(id)) {
    writer.WriteLine("the actions of entity %u are recorded for the tools", id);
  } else {
    writer.WriteError("the actions of entity %u cannot be recorded", id);
  }
}

void CToolsGameModule::GetCommandHelp(const qot::HashStringNS& name, qot::CTextWriter& writer) {
  if (name == ActionLogCommand())
    writer.WriteLine("ActionLog .entity <id> [.remove 1]: records the entity's actions (or stops), for the tools "
                     "connected to the WebSocket server");
}

}  // namespace qoz::game
