#include "Social/notifications/PushNotifications.h"

#include <cstdio>
#include <cstring>

#include "gut/CGameApp.h"
#include "Social/PlatformUtilities.h"
#include "qot/io/CFileId.h"
#include "qot/mem/CreateObjects.h"
#include "res/EditRes.h"
#include "res/FormatConvert.h"
#include "res/resLock.h"
#include "sal/net/interfaces.h"

namespace qoz::social::notifications {

namespace {

constexpr u16 kDefaultGatewayPort = 2195;

IPushNotifications* gCurrent = nullptr;
CNotificationsListener* gListener = nullptr;
// The listener the platform implementation installed, and the link that feeds it.
CNotificationsListener* gCurrentListener = nullptr;
CPushGatewayLink* gLink = nullptr;
s32 gBadge = 0;

const char* Text(const resLock& dict, const char* key) {
  const char* text = ConfigText(dict.DictFind(key));
  return text ? text : "";
}

u16 Port(const resLock& dict, const char* key) {
  const resLock value = dict.DictFind(key);
  const u32 port = value.IsValid() ? value.AsUInt(0) : 0;
  return port > 0 && port <= 65535 ? u16(port) : 0;
}

void LinkToken(const u8* token) {
  if (!gCurrentListener) return;
  // The platform hands the token as its description: "<xxxxxxxx xxxxxxxx ...>".
  char digits[2 * kTokenBytes + 1];
  FormatDeviceToken(token, digits);
  char description[2 * kTokenBytes + kTokenBytes / 4 + 3];
  u32 n = 0;
  description[n++] = '<';
  for (u32 i = 0; i < 2 * kTokenBytes; ++i) {
    if (i > 0 && i % 8 == 0) description[n++] = ' ';
    description[n++] = digits[i];
  }
  description[n++] = '>';
  description[n] = '\0';
  gCurrentListener->OnRegistered(description);
}
void LinkFailed(const char* error) {
  if (gCurrentListener) gCurrentListener->OnRegistrationFailed(error);
}
void LinkPayload(const char* payload, u32 length) {
  // The game runs in front whenever it polls its link.
  if (gCurrentListener) gCurrentListener->OnRemoteNotification(payload, length, false);
}

// Badge, sound and alert, once the gateway has given the device its token.
constexpr u32 kRemoteNotificationTypes = 7;
u32 RemoteNotificationTypes() {
  return gCurrentListener && gCurrentListener->IsRegistered() ? kRemoteNotificationTypes : 0;
}

void EndPlatformLink() {
  if (gLink) cfg::DestroyObject(0, gLink);
  gLink = nullptr;
}

class CPlatformPushNotifications final : public IPushNotifications {
 public:
  ~CPlatformPushNotifications() override { Unregister(); }

  void Register(const TNotificationDelegate& notificationDelegate) override {
    mDelegate = notificationDelegate;
    gCurrentListener = CNotificationsListener::GetInstance();
    gCurrentListener->SetDelegate(mDelegate);
    Platform_SetRemoteNotificationTypesSource(&RemoteNotificationTypes);
    // The platform's remote-notification registration: the link to the gateway.
    EndPlatformLink();
    TPushConfiguration configuration;
    ReadPushConfiguration(configuration);
    // Without a gateway there is nothing to register with: push is off, said once a run.
    if (!configuration.mProduction.mHost[0] || configuration.mProduction.mPort == 0) {
      gCurrentListener->OnPushOff("no push gateway is configured");
      return;
    }
    gLink = cfg::CreateObject<CPushGatewayLink>(0);
    if (!gLink) return;
    gLink->SetHandlers(&LinkToken, &LinkFailed, &LinkPayload);
    gLink->Start(configuration.mProduction, configuration.mDeviceId);
  }
  void Unregister() override {
    if (!gCurrentListener) return;
    // The platform keeps no listener past this: the link that would call it goes first.
    EndPlatformLink();
    Platform_SetRemoteNotificationTypesSource(nullptr);
    CNotificationsListener::DestroyInstance();
    gCurrentListener = nullptr;
  }
  bool IsRegistered() const override { return gCurrentListener && gCurrentListener->IsRegistered(); }
  bool HasRegistrationFailed() const override { return gCurrentListener && gCurrentListener->HasRegistrationFailed(); }
  const char* GetDeviceToken() const override { return gCurrentListener ? gCurrentListener->GetDeviceToken() : nullptr; }
  void DeliverNotification(const res::EditRes&, bool) override {}
  bool VouchesForSender() const override { return true; }
};

class CLocalNetworkPushNotifications final : public IPushNotifications {
 public:
  void Register(const TNotificationDelegate& notificationDelegate) override { mDelegate = notificationDelegate; }
  void Unregister() override {}
  bool IsRegistered() const override { return false; }
  bool HasRegistrationFailed() const override { return false; }
  const char* GetDeviceToken() const override {
    const char* address = nullptr;
    for (u32 i = 0; i < sal::GetInterfaceCount() && !address; ++i) {
      const char* candidate = sal::GetInterfaceAddress(i);
      if (candidate && std::strncmp(candidate, "127.", 4) != 0) address = candidate;
    }
    return LocalNetworkToken(address ? address : "127.0.0.1", qot::io::GetGameInstance());
  }
  void DeliverNotification(const res::EditRes& data, bool fromSystem) override {
    if (mDelegate) mDelegate(data, fromSystem);
  }
  bool VouchesForSender() const override {
#ifdef NDEBUG
    return false;
#else
    return true;
#endif
  }
};

}  // namespace

IPushNotifications* CreatePushNotifications(s32 type) {
  DestroyPushNotifications();
  if (type == kPushPlatform) gCurrent = cfg::CreateObject<CPlatformPushNotifications>(0);
  else if (type == kPushLocalNetwork) gCurrent = cfg::CreateObject<CLocalNetworkPushNotifications>(0);
  return gCurrent;
}

void DestroyPushNotifications() {
  if (gCurrent) cfg::DestroyObject(0, gCurrent);
  gCurrent = nullptr;
}

IPushNotifications* GetPushNotifications() { return gCurrent; }

const char* ConfigText(const resLock& value) {
  if (value.GetType() == res::TYPE_STRING) return value.AsString("");
  if (value.GetType() == res::TYPE_ID) return value.AsId(qot::HashStringNS()).c_str();
  return nullptr;
}

void ReadPushConfiguration(const resLock& config, TPushConfiguration& out) {
  out = TPushConfiguration();
  const resLock push = config.DictFind("PushGateway");
  const char* host = Text(push, "Host");
  const char* sandboxHost = Text(push, "SandboxHost");
  u16 port = Port(push, "Port");
  u16 sandboxPort = Port(push, "SandboxPort");
  if (!*host) host = *sandboxHost ? sandboxHost : "";
  if (!*sandboxHost) sandboxHost = host;
  if (port == 0) port = kDefaultGatewayPort;
  if (sandboxPort == 0) sandboxPort = port;
  const char* authority = Text(push, "AuthorityFile");
  const char* certificate = Text(push, "CertificateFile");
  const char* key = Text(push, "KeyFile");
  out.mProduction.Set(host, port, certificate, key, authority);
  out.mSandbox.Set(sandboxHost, sandboxPort, certificate, key, authority);
  std::snprintf(out.mDeviceId, sizeof out.mDeviceId, "%s", Text(push, "DeviceId"));
  std::snprintf(out.mCredentialsFolder, sizeof out.mCredentialsFolder, "%s", Text(push, "CredentialsFolder"));
}

void ReadPushConfiguration(TPushConfiguration& out) {
  CGameApp* app = CGameApp::GetInstance();
  ReadPushConfiguration(app ? app->GetConfigRoot() : resLock(), out);
}

// ---- the listener ----

CNotificationsListener* CNotificationsListener::GetInstance() {
  if (!gListener) gListener = cfg::CreateObject<CNotificationsListener>(0);
  return gListener;
}

void CNotificationsListener::DestroyInstance() {
  if (gListener) cfg::DestroyObject(0, gListener);
  gListener = nullptr;
}

bool CNotificationsListener::Exists() { return gListener != nullptr; }

void CNotificationsListener::StripTokenDescription(const char* description, dtl::string& out) {
  out.clear();
  for (const char* p = description ? description : ""; *p; ++p)
    if (*p != '<' && *p != '>' && *p != ' ') out.append(p, 1);
}

void CNotificationsListener::OnRegistered(const char* tokenDescription) {
  // The token is the player's push address: the log says that it came, not what it is.
  std::printf("[Social/CPushNotificationsListener::didRegisterForRemoteNotificationsWithDeviceToken] Register notifications with token: (%u digits)\n",
              unsigned(2 * kTokenBytes));
  std::fflush(stdout);
  StripTokenDescription(tokenDescription, mDeviceToken);
  mRegistrationFailed = false;
  mRegistered = true;
}

void CNotificationsListener::OnRegistrationFailed(const char* error) {
  std::printf("[Social/CPushNotificationsListener::didFailToRegisterForRemoteNotificationsWithError] Fail to register notifications with error: %s\n",
              error ? error : "");
  std::fflush(stdout);
  mRegistrationFailed = true;
  mRegistered = false;
}

void CNotificationsListener::OnPushOff(const char* reason) {
  static bool told = false;
  if (!told) {
    told = true;
    std::printf("push notifications: off (%s)\n", reason);
    std::fflush(stdout);
  }
  mRegistrationFailed = true;
  mRegistered = false;
}

void CNotificationsListener::OnRemoteNotification(const char* payload, u32 length, bool fromSystem) {
  HandleRemoteNotification(payload, length, fromSystem);
}

void CNotificationsListener::HandleRemoteNotification(const char* payload, u32 length, bool fromSystem) {
  dtl::string text;
  CustomDataOfPayload(payload, length, text);
  SetApplicationIconBadgeNumber(0);
  if (!mDelegate) return;
  res::EditRes tree;
  if (!text.empty()) qot::JSONToEditRes(&tree, text.c_str());
  // The delegate may end the push layer (and this listener) while it runs: a copy calls it.
  const TNotificationDelegate call = mDelegate;
  call(tree, fromSystem);
}

s32 GetApplicationIconBadgeNumber() { return gBadge; }
void SetApplicationIconBadgeNumber(s32 value) { gBadge = value; }

void UpdatePlatformPushLink() {
  if (gLink) gLink->Update();
}

const char* LocalNetworkToken(const char* hostAddress, int gameInstance) {
  static char token[80];
  std::snprintf(token, sizeof token, "%s:%d", hostAddress ? hostAddress : "", 40000 + (gameInstance > 0 ? gameInstance : 0));
  return token;
}

}  // namespace qoz::social::notifications
