#include "WebSockets/CWebSocketHost.h"

#include <cstdarg>

#include "Game/CChannelRegistry.h"
#include "qot/mem/CreateObjects.h"
#include "qot/sched/CScheduler.h"
#include "res/CEditResRef.h"
#include "res/EditRes.h"
#include "sal/crt.h"
#include "sal/file.h"
#include "sal/net/socket.h"
#include "sal/paths.h"

namespace qoz::game {

namespace {

constexpr char kChannelName[] = "ToolsChannel";
constexpr char kTokenFileName[] = "websocket_token";
// Bytes of randomness in a token made for one run.
constexpr u32 kTokenBytes = 24;
// Before the game modules (0x3000): a command is answered in the frame it arrives.
constexpr int kUpdatePriority = 0x2800;

bool CopyText(char* out, u32 size, const char* text) { return text && sal::StrCopy(out, s32(size), text) != nullptr; }

}  // namespace

CWebSocketHost::~CWebSocketHost() { Stop(); }

bool CWebSocketHost::ReadSettings(const resLock& config, int optionPort, TWebSocketSettings& out, bool& wanted,
                                  char* reason, u32 reasonSize) {
  out = TWebSocketSettings();
  const resLock section = config.DictFind("WebSocket");
  wanted = optionPort >= 0 || section.DictFind("Enabled").AsBool(false);
  const s32 port = optionPort >= 0 ? optionPort : section.DictFind("Port").AsInt(out.mPort);
  if (port < 0 || port > 65535) {
    sal::SPrintf(reason, s32(reasonSize), "\"Port\" %d is not a port number (0 to 65535)", port);
    return false;
  }
  out.mPort = u16(port);
  if (const char* bind = section.DictFind("Bind").AsString(nullptr)) {
    u32 address = 0;
    if (!sal::ParseIPv4(bind, &address) || !CopyText(out.mBind, sizeof out.mBind, bind)) {
      sal::SPrintf(reason, s32(reasonSize), "\"Bind\" \"%s\" is not an IPv4 address", bind);
      return false;
    }
  }
  const resLock origins = section.DictFind("Origins");
  if (origins.IsValid()) {
    out.mOriginCount = 0;
    for (u32 i = 0; i < origins.GetSize(); ++i) {
      const char* origin = origins.Item(i).AsString(nullptr);
      if (!out.AddOrigin(origin)) {
        sal::SPrintf(reason, s32(reasonSize), "\"Origins\" holds more than %u origins, or one that is not a text of "
                     "1 to %u characters", TWebSocketSettings::kMaxOrigins, TWebSocketSettings::kTextSize - 1);
        return false;
      }
    }
  }
  if (const char* token = section.DictFind("Token").AsString(nullptr)) {
    if (!token[0] || !CopyText(out.mToken, sizeof out.mToken, token)) {
      sal::SPrintf(reason, s32(reasonSize), "\"Token\" is not a text of 1 to %u characters",
                   TWebSocketSettings::kTextSize - 1);
      return false;
    }
  }
  return true;
}

void CWebSocketHost::Report(bool error, const char* format, ...) {
  char text[640];
  va_list args;
  va_start(args, format);
  sal::VSPrintf(text, s32(sizeof text), format, args);
  va_end(args);
  if (mSink) mSink(text, error);
}

bool CWebSocketHost::Start(const TWebSocketSettings& given, TReportSink sink) {
  Stop();
  mSink = sink;
  TWebSocketSettings settings = given;
  mTokenFile[0] = 0;
  if (!settings.mToken[0]) {
    u8 random[kTokenBytes];
    if (!sal::GetSecureRandom(random, sizeof random)) {
      Report(true, "WebSocket server not started: no random source for its token");
      return false;
    }
    static constexpr char kHex[] = "0123456789abcdef";
    for (u32 i = 0; i < kTokenBytes; ++i) {
      settings.mToken[2 * i] = kHex[random[i] >> 4];
      settings.mToken[2 * i + 1] = kHex[random[i] & 15];
    }
    settings.mToken[2 * kTokenBytes] = 0;
    sal::SPrintf(mTokenFile, s32(sizeof mTokenFile), "%s%s", sal::GetSavePath(), kTokenFileName);
    if (!sal::FileWritePrivate(mTokenFile, settings.mToken, s32(2 * kTokenBytes))) {
      Report(true, "WebSocket server not started: its token could not be written to %s", mTokenFile);
      mTokenFile[0] = 0;
      return false;
    }
  }
  mChannel = CChannelRegistry::Get() ? CChannelRegistry::Get()->FindChannel(kChannelName) : nullptr;
  if (!mChannel) {
    mChannel = cfg::CreateObject<CChannel>(0, cfg::TMemoryMonitorInfo(), kChannelName);
    mOwnChannel = mChannel != nullptr;
  }
  if (!mChannel) return false;
  mChannel->RegisterCallback<TMsgWebSocketCommandReceived>(this, &CWebSocketHost::OnCommandReceived);
  mManager.Configure(settings);
  mManager.Init(mChannel);
  if (!mManager.IsServing()) {
    Report(true, "WebSocket server not started: %s", mManager.GetStartError());
    Stop();
    return false;
  }
  mProcess = qot::time::AddProcess(qot::time::TProcessDelegate(this, &CWebSocketHost::Update),
                                   qot::time::EProcessKind_PerFrame, 0, kUpdatePriority);
  if (mTokenFile[0])
    Report(false, "WebSocket server on %s:%u (its token is in %s)", settings.mBind, mManager.GetPort(), mTokenFile);
  else
    Report(false, "WebSocket server on %s:%u (its token comes from the configuration)", settings.mBind,
           mManager.GetPort());
  return true;
}

void CWebSocketHost::Update(u32 elapsedMs) {
  if (mManager.IsInitialised()) mManager.Update(elapsedMs);
}

void CWebSocketHost::Stop() {
  if (mProcess >= 0) qot::time::RemoveProcess(mProcess);
  mProcess = -1;
  if (mChannel) mChannel->RemoveAllCallbacks(this);
  mManager.Shutdown();
  if (mOwnChannel && mChannel) cfg::DestroyObject(0, mChannel);
  mChannel = nullptr;
  mOwnChannel = false;
  if (mTokenFile[0]) sal::FileDelete(mTokenFile);
  mTokenFile[0] = 0;
}

void CWebSocketHost::OnCommandReceived(const TMsgWebSocketCommandReceived* message) {
  if (!message || !message->mCommand || !mChannel) return;
  const char* name = message->mCommand->Find("command").AsString("");
  Report(false, "WebSocket command \"%s\" received; the tools module that answers it is not available yet", name);
  res::EditRes reply;
  res::CEditResRef root = reply.GetRoot();
  // Keys as texts, not interned ids: an id is written in the spelling the string table met first
  // ("Command" once something of the engine names it so), and a tool reads its keys exactly.
  root.AddPair(res::StrData("command"), res::StrData(name));
  root.AddPair(res::StrData("error"), res::StrData("not available yet"));
  TMsgWebSocketSendCommand send;
  send.mCommand = &root;
  mChannel->SendMessage(send);
}

}  // namespace qoz::game
