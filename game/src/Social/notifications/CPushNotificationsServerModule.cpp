#include "Social/notifications/CPushNotificationsServerModule.h"

#include <cstdio>
#include <cstring>

#include "Game/BundleInfo.h"
#include "Social/CHelper.h"
#include "Social/notifications/PushNotifications.h"
#include "qot/net/qotNetData.h"
#include "qot/net/qotNetMsgReg.h"
#include "Social/CPriorityQueues.h"
#include "gut/CGameApp.h"
#include "gut/CGameModuleManager.h"
#include "res/CRes.h"
#include "res/EditRes.h"
#include "res/FormatConvert.h"
#include "res/resLock.h"

namespace qoz::social::notifications {

namespace {

using NS = qot::HashStringNS;

// A file name of the credentials folder: no folder part, no parent step.
bool IsPlainName(const char* name) {
  return name && *name && !std::strchr(name, '/') && std::strcmp(name, ".") != 0 && std::strcmp(name, "..") != 0 &&
         std::strlen(name) < 256;
}

}  // namespace

CPushNotificationsServerModule::~CPushNotificationsServerModule() {
  mSender.WaitAll();
  mConnection = qotNetConnection();
}

int CPushNotificationsServerModule::Init() {
  gut::RegisterCommand(NS("PushSend"), this);
  mDevelopment = false;
  mDevelopmentCertificate = "Cert.pem";
  mProductionCertificate = "Cert.pem";
  mDevelopmentKey = "Key_NoPass.pem";
  mProductionKey = "Key_NoPass.pem";
  return 1;
}

void CPushNotificationsServerModule::End() {
  gut::UnregisterCommand(this);
  mQueue.clear();
  // Sends in flight end within their time-outs; nothing of theirs outlives the module.
  mSender.WaitAll();
}

void CPushNotificationsServerModule::LoadConfiguration(const char* fileName) {
  char path[resFileId::kMaxFullPath + 1];
  std::snprintf(path, sizeof path, "data/qzb/%s", fileName ? fileName : "");
  res::CRes document;
  const bool loaded = CHelper::LoadResFile(resFileId(path), document);
  LoadConfiguration(loaded ? resLock(&document) : resLock(), game::GetBundleInfo("PushNotificationsEnvironment"));
}

void CPushNotificationsServerModule::LoadConfiguration(const resLock& root, const char* environment) {
  if (environment) mDevelopment = std::strcmp(environment, "DEV") == 0;
  const resLock push = root.DictFind("NotificationsConfiguration").DictFind("PushNotifications");
  const resLock section = push.DictFind(mDevelopment ? "DevelopementConfiguration" : "ProductionConfiguration");
  const char* certificate = ConfigText(section.DictFind("CertificateFile"));
  const char* key = ConfigText(section.DictFind("KeyFile"));
  if (certificate) (mDevelopment ? mDevelopmentCertificate : mProductionCertificate) = certificate;
  if (key) (mDevelopment ? mDevelopmentKey : mProductionKey) = key;
  if (!mConfigured) ReadPushConfiguration(mConfiguration);
}

const char* CPushNotificationsServerModule::GetCertificateFile(bool development) const {
  return development ? mDevelopmentCertificate.c_str() : mProductionCertificate.c_str();
}

const char* CPushNotificationsServerModule::GetKeyFile(bool development) const {
  return development ? mDevelopmentKey.c_str() : mProductionKey.c_str();
}

void CPushNotificationsServerModule::GetGateway(TPushGateway& out) const {
  out = mDevelopment ? mConfiguration.mSandbox : mConfiguration.mProduction;
  const char* certificate = GetCertificateFile(mDevelopment);
  const char* key = GetKeyFile(mDevelopment);
  const char* folder = mConfiguration.mCredentialsFolder;
  if (!*folder || !IsPlainName(certificate) || !IsPlainName(key)) {
    // No folder configured: no credentials, and the gateway refuses the sender.
    out.mCertificateFile[0] = out.mKeyFile[0] = '\0';
    return;
  }
  const size_t n = std::strlen(folder);
  const char* slash = n > 0 && folder[n - 1] == '/' ? "" : "/";
  std::snprintf(out.mCertificateFile, sizeof out.mCertificateFile, "%s%s%s", folder, slash, certificate);
  std::snprintf(out.mKeyFile, sizeof out.mKeyFile, "%s%s%s", folder, slash, key);
}

void CPushNotificationsServerModule::SendPushNotification(const char* token, const char* body, const char* buttonText,
                                                          const char* sound, const char* image, const char* customData,
                                                          s32 badge) {
  const auto text = [](const char* t) { return t ? t : ""; };
  char host[kMaxHostLength + 1];
  u16 port = 0;
  // An address token makes the game connect where it says: only development hosts use them.
  if (mDevelopment && ParseAddressToken(token, host, port)) {
    if (mQueue.size() >= kMaxQueued) {
      std::printf("push server: %u notifications wait for development hosts; this one is dropped\n", kMaxQueued);
      std::fflush(stdout);
      return;
    }
    TNotificationToIP entry;
    entry.mHost = host;
    entry.mPort = port;
    entry.mBody = text(body);
    entry.mButtonText = text(buttonText);
    entry.mSound = text(sound);
    entry.mImage = text(image);
    entry.mCustomData = text(customData);
    mQueue.push_back(entry);
    return;
  }
  TPushMessage message;
  message.mDeviceToken = text(token);
  message.mBody = text(body);
  message.mButtonText = text(buttonText);
  message.mSound = text(sound);
  message.mImage = text(image);
  message.mCustomData = text(customData);
  message.mBadge = badge;
  TPushGateway gateway;
  GetGateway(gateway);
  mSender.Start(gateway, message);
}

void CPushNotificationsServerModule::SendRequest(queue::TPushNotification& record) {
  CGameApp* app = CGameApp::GetInstance();
  CGameModuleManager* modules = app ? app->GetModuleManager() : nullptr;
  CPushNotificationsServerModule* server = modules ? modules->FindModule<CPushNotificationsServerModule>() : nullptr;
  if (server) {
    server->SendPushNotification(record.mTexts[0].c_str(), record.mTexts[1].c_str(), record.mTexts[2].c_str(),
                                 record.mTexts[3].c_str(), record.mTexts[4].c_str(), record.mTexts[5].c_str(),
                                 record.mNumber);
  } else {
    std::printf("social queue: a push notification found no push server module; not sent\n");
    std::fflush(stdout);
  }
  for (queue::TText& text : record.mTexts) text.clear();
}

void CPushNotificationsServerModule::Update(u32 ms) {
  mSender.Reap();
  if (mQueue.empty()) return;
  TNotificationToIP& first = mQueue[0];
  if (first.mConnecting) {
    mConnectingMs += ms;
    if (mConnectingMs >= kConnectTimeOutMs) {
      std::printf("push server: the development host %s:%u did not answer; its notification is dropped\n",
                  first.mHost.c_str(), unsigned(first.mPort));
      std::fflush(stdout);
      DropFirst();
    }
    return;
  }
  first.mConnecting = true;
  mConnectingMs = 0;
  mConnection = qotNetConnection();
  const u32 served = mServed;
  const dtl::string host = first.mHost;
  const bool started = mConnection.Connect(host.c_str(), first.mPort,
                                           qotNetConnection::TResultDelegate(this, &CPushNotificationsServerModule::OnConnectResult), false);
  // A result given inside Connect has already served the entry.
  if (!started && served == mServed) DropFirst();
}

void CPushNotificationsServerModule::DropFirst() {
  if (!mQueue.empty()) mQueue.erase(mQueue.begin());
  mConnectingMs = 0;
  ++mServed;
}

void CPushNotificationsServerModule::OnConnectResult(qotNetConnection& connection, qotNetConnection&,
                                                     NetConnection::EResult result) {
  // Only the answer of the connection serving the first entry counts.
  if (connection != mConnection || mQueue.empty() || !mQueue[0].mConnecting) return;
  if (result == NetConnection::eResult_Connected) SendToAddress();
  else DropFirst();
}

void CPushNotificationsServerModule::SendToAddress() {
  if (mQueue.empty()) return;
  const TNotificationToIP& first = mQueue[0];
  const qotNetMsgDesc desc =
      mConnection.FindMsg(NS("PNWINDOWS"), dtl::TypeId<SSharedDataToRegisterPNWindows>::Get(), s32(kPNRecordBytes));
  SSharedDataToRegisterPNWindows record;
  record.SetField(kPNBody, first.mBody.c_str());
  record.SetField(kPNButton, first.mButtonText.c_str());
  record.SetField(kPNSound, first.mSound.c_str());
  record.SetField(kPNImage, first.mImage.c_str());
  record.SetField(kPNCustomData, first.mCustomData.c_str());
  qotNetData data = qotNetData::Create(dtl::TypeId<SSharedDataToRegisterPNWindows>::Get(), s32(kPNRecordBytes));
  data.Append(record.mFields, s32(kPNRecordBytes));
  mConnection.Send(desc, data, 0);
  std::printf("push server: \"PNWINDOWS\" sent to %s:%u\n", first.mHost.c_str(), unsigned(first.mPort));
  std::fflush(stdout);
  DropFirst();
}

}  // namespace qoz::social::notifications

namespace qoz::social::notifications {

void CPushNotificationsServerModule::GetCommandHelp(const qot::HashStringNS&, qot::CTextWriter& writer) {
  writer.WriteLine("PushSend .Token <device token> .Body <text> .Button <text> [.Sound <file>] [.Image <file>] "
               "[.Badge <n>] [.Data <JSON text or dictionary>]: queues a push notification");
}

void CPushNotificationsServerModule::ExecuteCommand(const qot::HashStringNS&, const resLock& arguments,
                                                    qot::CTextWriter& writer) {
  const auto text = [&](const char* key) {
    const char* value = ConfigText(arguments.DictFind(key));
    return value ? value : "";
  };
  char data[kPNFieldBytes * 4] = "";
  const resLock cell = arguments.DictFind("Data");
  if (cell.GetType() == res::TYPE_DICT || cell.GetType() == res::TYPE_ARRAY) {
    res::EditRes tree(cell);
    const res::CEditResRef root = tree.FindRoot();
    if (root.IsEmpty() || !qot::EditResToJSONText(data, sizeof data, root, false)) {
      writer.WriteError("PushSend: .Data does not fit a notification");
      return;
    }
  } else {
    std::snprintf(data, sizeof data, "%s", text("Data"));
  }
  const resLock badge = arguments.DictFind("Badge");
  const char* const texts[6] = {text("Token"), text("Body"), text("Button"), text("Sound"), text("Image"), data};
  CPriorityQueues* queue = CPriorityQueues::Exists() ? CPriorityQueues::GetInstance() : nullptr;
  if (!queue || !queue->IsServiceSetUp(CPriorityQueues::kNotifications) || !queue->WantsPushServer()) {
    writer.WriteError("PushSend: the Notifications service is not set up; nothing queued");
    return;
  }
  queue->SendPushNotification(texts, badge.IsValid() ? s32(badge.AsUInt(0)) : 0);
  writer.WriteLine("PushSend: queued");
}

}  // namespace qoz::social::notifications
