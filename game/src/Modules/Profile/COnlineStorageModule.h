#pragma once
// The online storage module ("OnlineStorageModule"): the game's only way to the online profile
// service. Request records on "Application" (OnlineProfileMessages.h) become one REST call each;
// each answer becomes exactly one response record under the request's id. The address is
// "ProfileOnlineSettings" of the online settings.
//
// COnlineProfileOrder is one order the service queued for the player (gold, cash, a reset of the
// primary login token); the profiles module applies it once the service has acknowledged it.
#include "Modules/Profile/OnlineProfileMessages.h"
#include "Game/WeakPtr.h"
#include "gut/online/CRestProfileModule.h"

namespace qoz {
class resLock;
}

namespace qoz::game {

class COnlineProfileOrder {
 public:
  enum EKind : s32 { kNone = -1, kAddGold = 0, kAddCash = 1, kResetPrimaryToken = 2 };

  // The order of that name and value of an answer's "orders"; null for an empty value, an unknown
  // name, or a token reset in a build without a primary token type.
  static COnlineProfileOrder* Create(const resLock& name, const resLock& value);
  static void Destroy(COnlineProfileOrder* order);
  // Grants what the order says, once.
  void Apply();

  s32 mKind = kNone;
  u32 mAmount = 0;
  bool mApplied = false;
  s32 mTokenType = TOKEN_TYPE_NONE;
};

class COnlineStorageModule final : public CRestProfileModule, public CWeakRefTarget {
 public:
  static constexpr const char* kName = "OnlineStorageModule";
  static constexpr s32 kTimeOut = 5000;
  // An answer carrying one profile is at most this big (a reduced list: five of them).
  static constexpr u32 kMaxProfileBytes = 1u << 20;
  static constexpr u32 kMaxListBytes = 4u << 20;

  COnlineStorageModule();
  ~COnlineStorageModule() override;

  int Init() override;
  void End() override;
  TTypeKey GetTypeId() override { return dtl::TypeId<COnlineStorageModule>::Id(); }
  qot::HashStringNS GetName() override { return qot::HashStringNS(kName); }

  // The address as Init reads it; a plain-HTTP address of another machine is refused (requests
  // then fail at once with their error results).
  void ConfigureServer(const char* url, u16 port, const char* serverVersion, const char* gameVersion);

  void OnRegister(const TMsgRegisterOnlineProfileRequest* msg);
  void OnUpdate(const TMsgUpdateOnlineProfileRequest* msg);
  void OnGet(const TMsgGetOnlineProfileRequest* msg);
  void OnAddToken(const TMsgAddTokenOnlineProfileRequest* msg);
  void OnMerge(const TMsgMergeOnlineProfileRequest* msg);
  void OnAddFriends(const TMsgAddFriendsOnlineProfileRequest* msg);
  void OnGetFriends(const TMsgGetFriendsOnlineProfileRequest* msg);
  void OnGetStats(const TMsgGetOnlineProfileStatsRequest* msg);
  void OnOrdersProcessed(const TMsgOnlineOrdersProcessedRequest* msg);
  void OnGetAlerts(const TMsgGetOnlineRentingAlertsConfigRequest* msg);
  void OnRentalTime(const TMsgUpdateOnlineRentalTimeRequest* msg);

  // The answers, in the REST module's slots (public for tests and fuzz targets, which hand them
  // answers as the REST module does).
  void OnRestRegister(res::CEditResRef& response, bool error, s32 tag) override;
  void OnRestSaveProfile(res::CEditResRef& response, bool error, s32 tag) override;
  void OnRestProfile(res::CEditResRef& response, bool error, s32 tag) override;
  void OnRestToken(res::CEditResRef& response, bool error, s32 tag) override;
  void OnRestFriends(res::CEditResRef& response, bool error, s32 tag) override;
  void OnRestAddFriends(res::CEditResRef& response, bool error, s32 tag) override;
  void OnRestMerge(res::CEditResRef& response, bool error, s32 tag) override;
  void OnRestReducedProfiles(res::CEditResRef& response, bool error, s32 tag) override;
  void OnRestGetStats(res::CEditResRef& response, bool error, s32 tag) override;
  void OnRestStats(res::CEditResRef& response, bool error, s32 tag) override;
  void OnRestUnused2(res::CEditResRef& response, bool error, s32 tag) override;
  void OnRestGetAlerts(res::CEditResRef& response, bool error, s32 tag) override;
  void OnRestSetAlerts(res::CEditResRef& response, bool error, s32 tag) override;

  // Reads one answer object: its "_id" and its "profile" (else "profilereduced") into a new
  // profile. False, with nothing kept, when either is missing or the profile does not load.
  static bool ReadProfileRecord(const resLock& record, qot::HashStringCS& id, CUserProfile*& profile);

 private:
  // A request that cannot reach a server fails now with its error answer.
  bool Usable(s32 tag, void (COnlineStorageModule::*answer)(res::CEditResRef&, bool, s32));

  bool mHandlers = false;
  bool mConfigured = false;
};

}  // namespace qoz::game
