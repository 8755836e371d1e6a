#pragma once
// The push-notification layer: registers the device with the push service, keeps its token and hands
// every notification that reaches the game to one delegate as an editable resource tree, with a
// flag that is true when the game was not in front. One object at a time, made by
// CreatePushNotifications:
// - the platform implementation: the device's remote notifications, which on this desktop are the
//   link to the push gateway of quillbrawler_services (PushGateway.h), configured by the application
//   configuration's "PushGateway" section;
// - the local-network implementation, for development hosts without a push service: its token is the
//   host's address and port, and notifications arrive as "PNWINDOWS" messages (the push client).
#include "Social/notifications/PushGateway.h"
#include "qot/dtl/delegate.h"
#include "qot/dtl/string.h"

namespace qoz {
class resLock;
}
namespace qoz::res {
class EditRes;
}

namespace qoz::social::notifications {

using TNotificationDelegate = dtl::delegate<void(const res::EditRes& data, bool fromSystem)>;

enum EPushNotificationsType : s32 { kPushPlatform = 0, kPushUrbanAirship = 1, kPushLocalNetwork = 2 };

class IPushNotifications {
 public:
  virtual ~IPushNotifications() = default;
  virtual void Register(const TNotificationDelegate& notificationDelegate) = 0;
  virtual void Unregister() = 0;
  virtual bool IsRegistered() const = 0;
  virtual bool HasRegistrationFailed() const = 0;
  // Null when there is no token holder.
  virtual const char* GetDeviceToken() const = 0;
  virtual void DeliverNotification(const res::EditRes& data, bool fromSystem) = 0;
  // Whether what this path delivers comes from a sender it vouches for: the gateway's link checks
  // the gateway's certificate; the local network takes any host, which only developer builds trust.
  virtual bool VouchesForSender() const = 0;

 protected:
  TNotificationDelegate mDelegate;
};

// Destroys the current object, then makes the one of that type (none for any type but 0 and 2).
IPushNotifications* CreatePushNotifications(s32 type);
void DestroyPushNotifications();
IPushNotifications* GetPushNotifications();

// The push gateway of the application configuration's "PushGateway" section: "Host" and "Port" of
// the production gateway, "SandboxHost" and "SandboxPort" of the development one (each pair
// defaulting to the other's host and to port 2195), "AuthorityFile" (the authority vouching for
// the gateway), "CertificateFile" and "KeyFile" (the device's own credentials for its link),
// "DeviceId" (the device's id at the gateway; empty: a new token every run) and
// "CredentialsFolder" (where the push server module's certificate and key file names are found).
struct TPushConfiguration {
  TPushGateway mProduction;
  TPushGateway mSandbox;
  char mDeviceId[kMaxDeviceIdBytes + 1] = "";
  char mCredentialsFolder[256] = "";
};
void ReadPushConfiguration(const resLock& config, TPushConfiguration& out);
// A configuration value written as a string or an id; null for any other cell.
const char* ConfigText(const resLock& value);
// From the running application's configuration (defaults without one).
void ReadPushConfiguration(TPushConfiguration& out);

// The platform's listener: the link's token, failure and notifications come here.
class CNotificationsListener {
 public:
  static CNotificationsListener* GetInstance();
  static void DestroyInstance();
  static bool Exists();

  virtual ~CNotificationsListener() = default;
  // The token's description ("<8 groups of 8 hexadecimal digits>") with every "<", ">" and blank
  // taken out becomes the device token.
  virtual void OnRegistered(const char* tokenDescription);
  virtual void OnRegistrationFailed(const char* error);
  // Registration was not tried (no gateway to register with): failed as well, said once a run.
  void OnPushOff(const char* reason);
  // A notification's payload (the JSON the gateway delivered); fromSystem when the game was not in
  // front.
  virtual void OnRemoteNotification(const char* payload, u32 length, bool fromSystem);

  void SetDelegate(const TNotificationDelegate& notificationDelegate) { mDelegate = notificationDelegate; }
  const char* GetDeviceToken() const { return mDeviceToken.c_str(); }
  bool IsRegistered() const { return mRegistered; }
  bool HasRegistrationFailed() const { return mRegistrationFailed; }

  // Reads "d" of the payload, resets the icon badge and hands the parsed tree to the delegate (an
  // empty tree when "d" is missing or is no JSON).
  void HandleRemoteNotification(const char* payload, u32 length, bool fromSystem);
  static void StripTokenDescription(const char* description, dtl::string& out);

 private:
  dtl::string mDeviceToken;
  bool mRegistrationFailed = false;
  bool mRegistered = false;
  TNotificationDelegate mDelegate;
};

// The platform's icon badge: notifications reset it.
s32 GetApplicationIconBadgeNumber();
void SetApplicationIconBadgeNumber(s32 value);

// The platform's side of the link, polled by the push client module each frame: nothing while no
// platform implementation is registered.
void UpdatePlatformPushLink();

// The local-network token: "<first IPv4 address>:<40000 + instance>" (40000 when the instance is
// -1 or 0), into one text each call overwrites.
const char* LocalNetworkToken(const char* hostAddress, int gameInstance);

}  // namespace qoz::social::notifications
