#include "WebSockets/CWebSocketHost.h"

#include "sal/crt.h"
#include "sal/file.h"
#include "sal/net/socket.h"
#include "sal/paths.h"

namespace qoz::game {

namespace {

bool CopyText(char* out, u32 size, const char* text) { return text && sal::StrCopy(out, s32(size), text) != nullptr; }

}  // namespace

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

bool CWebSocketHost::MakeRunToken(TWebSocketSettings& settings, bool& made, char* reason, u32 reasonSize) {
  made = false;
  if (settings.mToken[0]) return true;
  u8 random[kTokenBytes];
  if (!sal::GetSecureRandom(random, sizeof random)) {
    sal::SPrintf(reason, s32(reasonSize), "no random source for its token");
    return false;
  }
  static constexpr char kHex[] = "0123456789abcdef";
  for (u32 i = 0; i < kTokenBytes; ++i) {
    settings.mToken[2 * i] = kHex[random[i] >> 4];
    settings.mToken[2 * i + 1] = kHex[random[i] & 15];
  }
  settings.mToken[2 * kTokenBytes] = 0;
  made = true;
  return true;
}

bool CWebSocketHost::WriteRunToken(const char* token, char* file, u32 fileSize, char* reason, u32 reasonSize) {
  if (fileSize) file[0] = 0;
  sal::SPrintf(file, s32(fileSize), "%s%s", sal::GetSavePath(), kTokenFileName);
  if (!token || !token[0] || !sal::FileWritePrivate(file, token, s32(sal::StrLen(token)))) {
    sal::SPrintf(reason, s32(reasonSize), "its token could not be written to %s", file);
    file[0] = 0;
    return false;
  }
  return true;
}

}  // namespace qoz::game
