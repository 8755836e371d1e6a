#pragma once
// Marks tagged entities ("EntitySpotter") while one of the local player's enabling stats is on: an
// entity in view gets its sprites over it, one out of view gets them pinned towards the screen border
// in its direction, optionally turned to point at it. Entities beyond the maximum distance are not
// marked; a killed entity's marks fade out over a second.
#include "Game/CChannel.h"
#include "Game/CTagList.h"
#include "Hud/CHUDElement.h"
#include "qot/dtl/vector.h"

namespace qoz::game {

struct TMsgDamageDone;
struct TMsgDestroyEntity;
struct TMsgEntityCreated;
struct TMsgEntityMoved;
struct TMsgStatChanged;

class CEntitySpotter final : public CHUDElement {
 public:
  static constexpr s32 kDeathFadeMs = 1000;

  CEntitySpotter(const char* name, u32 id, const resLock& config, CChannel* hud, IHUDDrawer* drawer);
  ~CEntitySpotter() override;

  void Update(u32 elapsedMs) override;
  // Kept, without effect on drawing: the marks follow their entities.
  void SetPosition(const GVec2<float>& position) override { mPosition = position; }
  const GVec2<float>& GetPosition() const override { return mPosition; }

  bool IsEnabled() const;
  u32 GetTrackedCount() const;
  CChannel& GetStatsChannel();

  struct TData;

 private:
  TData* mData = nullptr;
  GVec2<float> mPosition{0.0f, 0.0f};
};

CHUDElement* CreateEntitySpotter(const char* name, u32 id, const resLock& config, CChannel* hud,
                                 const resLock& parameters, IHUDDrawer* drawer);

}  // namespace qoz::game
