#pragma once
// "LocalPushNotificationsModule": schedules the platform's local notifications that game systems ask
// for (TMsgAddLocalPushNotification and the update and deletes of LocalPushNotificationMessages.h)
// and keeps the list of those it scheduled in the persistent provider
// "LocalPushNotificationsProvider" (save key "LocalPushNotifications"), so that one text and date is
// scheduled once, also across runs.
//
// A date is on the reference-time scale: the delay is measured from the current reference time (the
// device clock while the remote time module does not answer), in 64 bits. Every platform
// notification carries its entry's id in its user information ("LocalPushId"), so a deleted entry's
// notification is cancelled too, in this run or a later one; an update or a reload (the trigger
// "TARVOCK_ReloadLocalPushNotifications") schedules the stored entries again with what they now say.
#include "Modules/Notifications/LocalPushNotificationMessages.h"
#include "Game/WeakPtr.h"
#include "gut/GuiServices.h"
#include "gut/IGameModule.h"
#include "qot/dtl/svector.h"

namespace qoz::game {

class CLocalPushNotificationsProvider final : public gui::IGameDataProvider {
 public:
  static constexpr const char* kName = "LocalPushNotificationsProvider";
  static constexpr const char* kSaveKey = "LocalPushNotifications";
  // A save file may hold no more entries than this (the platform store keeps fewer still).
  static constexpr u32 kMaxEntries = 512;

  qot::HashStringNS GetName() override { return qot::HashStringNS(kName); }
  bool IsPersistent() override { return true; }
  bool Load(const resLock& dictionary) override;
  void Save(res::CEditResRef& dictionary) override;

  bool UpdateLocalPushNotification(const TMsgUpdateLocalPushNotification* msg);
  bool DeleteLocalPushNotification(const CTagList& tags);
  // Index of the first entry with the id, -1 when none.
  s32 Find(const qot::HashStringNS& id) const;
  void Append(const TLocalPushNotification& entry);
  void RemoveAt(u32 index);
  void MarkChanged() { Touch(); }

  const dtl::svector<TLocalPushNotification>& GetList() const { return mList; }

 private:
  dtl::svector<TLocalPushNotification> mList;
};

class CLocalPushNotificationsModule final : public IGameModule, public CWeakRefTarget {
 public:
  static constexpr const char* kName = "LocalPushNotificationsModule";
  static constexpr const char* kReloadTrigger = "TARVOCK_ReloadLocalPushNotifications";
  static constexpr const char* kIdKey = "LocalPushId";

  CLocalPushNotificationsModule();
  ~CLocalPushNotificationsModule() override;

  int Init() override;
  void End() override;
  void Update(u32 ms) override;
  TTypeKey GetTypeId() override { return dtl::TypeId<CLocalPushNotificationsModule>::Id(); }
  qot::HashStringNS GetName() override { return qot::HashStringNS(kName); }

  void OnAdd(const TMsgAddLocalPushNotification* msg);
  void OnUpdate(const TMsgUpdateLocalPushNotification* msg);
  void OnDeleteById(const TMsgDeleteLocalPushNotificationById* msg);
  void OnDeleteByTags(const TMsgDeleteLocalPushNotificationByTags* msg);
  void OnReload() { mReload = true; }

  CLocalPushNotificationsProvider& GetProvider() { return *mProvider; }
  bool IsReloadPending() const { return mReload; }
  // Seconds from the time base (the current reference time) to the date; 64 bits, never wraps.
  static s64 DelayUntil(u32 date);

 private:
  // Cancels the platform notifications of the id and, when its date is still ahead, schedules it
  // again; true when one is scheduled.
  static bool Schedule(const TLocalPushNotification& entry);
  static void Cancel(const qot::HashStringNS& id);

  CLocalPushNotificationsProvider* mProvider = nullptr;
  bool mReload = true;
  bool mRegistered = false;
  bool mTrigger = false;
};

}  // namespace qoz::game
