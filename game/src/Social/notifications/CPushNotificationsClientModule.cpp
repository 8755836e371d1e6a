#include "Social/notifications/CPushNotificationsClientModule.h"

#include <cstdio>
#include <cstring>

#include "Social/CHelper.h"
#include "qot/io/CFileId.h"
#include "qot/net/qotNetData.h"
#include "res/CRes.h"
#include "res/EditRes.h"
#include "res/FormatConvert.h"
#include "res/resLock.h"
#include "sal/net/socket.h"

namespace qoz::social::notifications {

namespace {

using NS = qot::HashStringNS;

}  // namespace

CPushNotificationsClientModule::~CPushNotificationsClientModule() { mConnection = qotNetConnection(); }

int CPushNotificationsClientModule::Init() {
  mDevelopmentBasePort = kDefaultBasePort;
  mProductionBasePort = kDefaultBasePort;
  mDevelopment = false;
  return 1;
}

void CPushNotificationsClientModule::End() {
  if (IPushNotifications* push = GetPushNotifications()) push->Unregister();
  DestroyPushNotifications();
  if (mMessage.IsValid()) mMessage.RemoveHandler(TNetMsgHandler(this, &CPushNotificationsClientModule::OnPNWindowsMessage));
  mMessage = qotNetMsgDesc();
}

void CPushNotificationsClientModule::LoadConfiguration(const char* fileName, const TNotificationDelegate& notificationDelegate) {
  char path[resFileId::kMaxFullPath + 1];
  std::snprintf(path, sizeof path, "data/qzb/%s", fileName ? fileName : "");
  res::CRes document;
  const bool loaded = CHelper::LoadResFile(resFileId(path), document);
  LoadConfiguration(loaded ? resLock(&document) : resLock(), notificationDelegate);
}

s32 CPushNotificationsClientModule::LoadConfiguration(const resLock& root, const TNotificationDelegate& notificationDelegate) {
  const char* client = "Dummy";
  const resLock push = root.DictFind("NotificationsConfiguration").DictFind("PushNotifications");
  if (const char* text = ConfigText(push.DictFind("ClientConfiguration"))) client = text;
  const resLock enable = push.DictFind("EnableDevelopement");
  if (enable.IsValid()) mDevelopment = enable.AsUInt(0) == 1;
  const resLock environment = push.DictFind(mDevelopment ? "DevelopementConfiguration" : "ProductionConfiguration");
  const resLock basePort = environment.DictFind("BasePort");
  if (basePort.IsValid()) (mDevelopment ? mDevelopmentBasePort : mProductionBasePort) = u16(basePort.AsUInt(0));
  if (mDevelopment) {
    if (const char* bind = ConfigText(environment.DictFind("BindAddress"))) {
      u32 address = 0;
      const bool parsed = std::strlen(bind) < sizeof mBindAddress && sal::ParseIPv4(bind, &address);
      const u8* b = reinterpret_cast<const u8*>(&address);
      const u32 hostOrder = (u32(b[0]) << 24) | (u32(b[1]) << 16) | (u32(b[2]) << 8) | b[3];
      if (parsed && IsPrivateOrLoopback(hostOrder)) std::snprintf(mBindAddress, sizeof mBindAddress, "%s", bind);
      else std::printf("push client: \"BindAddress\" %s is not a loopback or private address; 127.0.0.1 is used\n", bind);
    }
  }
  s32 type = kPushLocalNetwork;
  if (NS(client) == NS("QVA")) type = kPushPlatform;
  else if (NS(client) == NS("UrbanAirship")) type = kPushUrbanAirship;
  IPushNotifications* made = CreatePushNotifications(type);
  if (made) made->Register(notificationDelegate);
  std::printf("push client: %s notifications%s\n",
              type == kPushPlatform ? "the platform's" : type == kPushLocalNetwork ? "local-network" : "no",
              mDevelopment ? " (development: \"PNWINDOWS\" heard)" : "");
  std::fflush(stdout);
  return made ? type : -1;
}

u16 CPushNotificationsClientModule::GetListenPort() const {
  u32 port = mDevelopment ? mDevelopmentBasePort : mProductionBasePort;
  const int instance = qot::io::GetGameInstance();
  if (instance != -1) port += u32(instance);
  return u16(port);
}

void CPushNotificationsClientModule::OnAccept(qotNetConnection&, qotNetConnection&, NetConnection::EResult) {}

void CPushNotificationsClientModule::Update(u32) {
  UpdatePlatformPushLink();
  // Only development hosts hear notifications over the local network.
  if (!mDevelopment || mConnection.IsValid()) return;
  const u16 port = GetListenPort();
  mConnection.Listen(port, qotNetConnection::TResultDelegate(this, &CPushNotificationsClientModule::OnAccept), 0,
                     mBindAddress);
  if (!mConnection.IsValid()) return;
  mMessage = mConnection.FindMsg(NS("PNWINDOWS"), dtl::TypeId<SSharedDataToRegisterPNWindows>::Get(), s32(kPNRecordBytes));
  mMessage.AddHandler(TNetMsgHandler(this, &CPushNotificationsClientModule::OnPNWindowsMessage));
  if (!mListenReported) {
    std::printf("push client: listening for \"PNWINDOWS\" on %s:%u\n", mBindAddress, unsigned(port));
    std::fflush(stdout);
    mListenReported = true;
  }
}

void CPushNotificationsClientModule::OnPNWindowsMessage(qotNetResponseParams* params) {
  if (!params || params->mData.GetTypeId() != dtl::TypeId<SSharedDataToRegisterPNWindows>::Get()) return;
  IPushNotifications* push = GetPushNotifications();
  if (!push) return;
  SSharedDataToRegisterPNWindows record;
  if (!ReadPNWindows(params->mData.GetBuffer(), u32(params->mData.GetSize()), record)) {
    std::printf("push client: a \"PNWINDOWS\" message with a field past its 256 bytes is dropped\n");
    std::fflush(stdout);
    return;
  }
  res::EditRes tree;
  if (record.mFields[kPNCustomData][0]) qot::JSONToEditRes(&tree, record.mFields[kPNCustomData]);
  push->DeliverNotification(tree, false);
}

}  // namespace qoz::social::notifications
