#pragma once
// What the mission screens read: one information provider per mission slot
// ("MissionProvider_Slot<slot>"), answering for the slot's running mission or, until the game states
// clear it, the mission last finished there, with the slot's skip offer; and the data provider
// "MissionsProvider" of the gold rewards paid as completed missions reach the reward steps, which
// also keeps the cursor the game states walk the rewards with.
#include "gui/widgets/IInformationProvider.h"
#include "gut/GuiServices.h"
#include "qot/types.h"

namespace qoz::game {

class CMissionGameModule;
class CMissionInfo;
class CObjective;

class CMissionProvider final : public gui::IInformationProvider {
 public:
  explicit CMissionProvider(s32 slot) : mSlot(slot) {}

  // A new mission also looks up its skip offer: the first visible elite item of the mission's tier
  // tagged "skip_mission".
  void SetObjective(CObjective* objective);
  CObjective* GetObjective() const { return mActive; }
  void SetFinishedMission(const CMissionInfo* mission) { mFinished = mission; }
  const CMissionInfo* GetFinishedMission() const { return mFinished; }
  void SetNew(bool isNew) { mNew = isNew; }
  bool IsNew() const { return mNew; }
  void SetSkipEnabled(bool enabled) { mSkipEnabled = enabled; }
  bool IsSkipEnabled() const { return mSkipEnabled; }
  // -1 without an offer.
  s32 GetSkipItem() const { return mSkipItem; }
  s32 GetSlot() const { return mSlot; }
  bool HasData() const { return mActive || mFinished; }

  float GetValue(const TKey& key) override;
  float GetMaxValue(const TKey& key) override;
  const char* GetText(const TKey& key) override;
  const dtl::TTypeIdInfo* GetTypeId() const override { return dtl::TypeId<CMissionProvider>::Get(); }

 private:
  // The active mission's description, else the finished one.
  const CMissionInfo* Shown() const;

  CObjective* mActive = nullptr;
  const CMissionInfo* mFinished = nullptr;
  bool mNew = false;
  s32 mSlot;
  bool mSkipEnabled = false;
  s32 mSkipItem = -1;
};

class CMissionsProvider final : public gui::IGameDataProvider {
 public:
  static constexpr const char* kName = "MissionsProvider";

  explicit CMissionsProvider(const CMissionGameModule* module);
  ~CMissionsProvider() override;

  qot::HashStringNS GetName() override { return qot::HashStringNS(kName); }
  bool GetBool(const gui::CGameDataQuery& query) override;
  float GetFloat(const gui::CGameDataQuery& query) override;
  const char* GetString(const gui::CGameDataQuery& query) override;

  // The same answers by key, as the bound queries get them.
  bool GetBool(const qot::HashStringNS& key) const;
  float GetNumber(const qot::HashStringNS& key) const;
  const char* GetText(const qot::HashStringNS& key);

  s32 GetCursor() const { return mCursor; }
  void SetCursor(s32 cursor) { mCursor = cursor; }
  void Changed() { Touch(); }

 private:
  s32 Completed() const;

  const CMissionGameModule* mModule;
  s32 mCursor = 0;
  char mText[120] = {};
};

}  // namespace qoz::game
