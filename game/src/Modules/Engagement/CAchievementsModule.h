#pragma once
// Runs the game's achievements: each achievement of the achievements library that is not completed
// yet runs as a live objective reporting on the module's own channel. A completion shows the unlock
// notification, tells the social layer (TMsgAchievementEvent) and is remembered; the social layer
// collects the list of achievements with TMsgAchievementRequest.
//
// The state (the running achievements' progress, the completed ones) is kept in the local GUI save
// until the online profile is usable, then in data slot 0 of the user profile, and the local copy
// is dropped. Until the online profile answers, the local save's state is only held and written
// back as it was read: nothing runs.
#include "Game/CChannel.h"
#include "Game/WeakPtr.h"
#include "gut/GuiServices.h"
#include "gut/IGameModule.h"
#include "qot/dtl/vector.h"
#include "res/CRes.h"
#include "res/resLock.h"

namespace qoz::game {

class CObjective;
class CObjectiveInfo;
struct TMsgAchievementRequest;
struct TMsgObjectiveEvent;
struct TMsgOnlineProfileStatusChanged;
struct TMsgGlobalDataLoaded;

class CAchievementsModule final : public IGameModule, public CWeakRefTarget {
 public:
  static constexpr const char* kName = "AchievementsModule";
  static constexpr u32 kProfileSlot = 0;
  static constexpr u32 kProfileSaveUrgency = 1;
  // What a saved state may name: the saved data is outside input.
  static constexpr u32 kMaxSavedEntries = 4096;

  class TData final : public gui::IGameDataProvider {
   public:
    explicit TData(CAchievementsModule* owner) : mOwner(owner), mChannel(kName) {}
    ~TData() override;

    qot::HashStringNS GetName() override { return qot::HashStringNS(kName); }
    bool IsPersistent() override { return mLocalOnly; }
    u32 GetChangeStamp() override { return mChangeStamp; }
    // The local save's sub-dictionary is held, as it is, until the online profile answers.
    bool Load(const resLock& dictionary) override;
    void Save(res::CEditResRef& dictionary) override;

    CAchievementsModule* mOwner;
    u32 mChangeStamp = 0;
    CChannel mChannel;
    dtl::vector<CObjective*> mActive;
    dtl::vector<const CObjectiveInfo*> mCompleted;
    bool mLocalOnly = true;
    res::CRes mHeldData;
  };

  // Where the program prints each achievement completed and the state taken over (one line each);
  // null for none.
  using TReportSink = void (*)(const char* text, bool error);
  static void SetReportSink(TReportSink sink);

  CAchievementsModule();
  ~CAchievementsModule() override;

  int Init() override;
  void End() override;
  void Update(u32 ms) override;
  TTypeKey GetTypeId() override { return dtl::TypeId<CAchievementsModule>::Id(); }
  qot::HashStringNS GetName() override { return qot::HashStringNS(kName); }

  TData* GetData() const { return mData; }
  // "data/gui/uncompressed/ACH_%s.tex" with the achievement's name; empty for null.
  static const char* GetAchievementIcon(const CObjectiveInfo* achievement);

  void OnOnlineProfileStatusChanged(const TMsgOnlineProfileStatusChanged* msg, CChannel* channel);
  void OnObjectiveEvent(const TMsgObjectiveEvent* msg);
  void OnAchievementRequest(const TMsgAchievementRequest* msg);
  void OnGlobalDataLoaded(const TMsgGlobalDataLoaded* msg);

  // The hand-over of a usable online status (1 error, 3 ready) on the channel it came by.
  void TakeProfileStatus(s32 status, CChannel* channel);
  CObjective* LaunchAchievement(const CObjectiveInfo* achievement);
  // Reads a saved state: 0 for an empty lock, else 1.
  s32 UnSerialize(const resLock& state);
  void Save();
  // The achievements library is read again (the second stage run anew): the running and completed
  // achievements point into the descriptions read before, so they go before it is cleared; the
  // state is taken again from the saves at the end of that stage.
  void DropAchievements();

 private:
  void ClearState();
  bool IsRunning(const CObjectiveInfo* achievement) const;
  bool IsCompleted(const CObjectiveInfo* achievement) const;
  static bool IsInLibrary(const CObjectiveInfo* achievement);
  void Report(const char* text) const;

  TData* mData = nullptr;
  // No online profile has answered by the time the game data is loaded: its answer is taken as
  // "unavailable" (status 1) once, so the achievements run from the local save.
  bool mStatusSeen = false;
};

}  // namespace qoz::game
