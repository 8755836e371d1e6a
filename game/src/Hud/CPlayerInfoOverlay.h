#pragma once
// Information over the characters of a match ("PlayerInfoOverlay"), anchored above each head: the
// name while the character is in sight, a health bar after it is hurt, a boss or tag icon, the local
// player's gadget bar, a "confused" icon, and enemy markers that stick to the screen border. Sight is
// decided with ray tests against the level, and what the local player sees is reported as exposure.
#include "Hud/CHUDElement.h"

namespace qoz::game {

class CPlayerInfoOverlay final : public CHUDElement {
 public:
  // Sprites of the element's list.
  enum ESprite : s32 { kEnemyMarker = 0, kConfusedIcon = 1 };

  CPlayerInfoOverlay(const char* name, u32 id, const resLock& config, CChannel* hud, IHUDDrawer* drawer);
  ~CPlayerInfoOverlay() override;

  void Update(u32 elapsedMs) override;
  void Reset() override {}
  void SetPosition(const GVec2<float>&) override {}
  const GVec2<float>& GetPosition() const override { return mOrigin; }

  struct Data;
  const Data* GetData() const { return mData; }

 private:
  Data* mData = nullptr;
  GVec2<float> mResolution{0.0f, 0.0f};
  GVec2<float> mOrigin{0.0f, 0.0f};
};

CHUDElement* CreatePlayerInfoOverlay(const char* name, u32 id, const resLock& config, CChannel* hud,
                                     const resLock& parameters, IHUDDrawer* drawer);

}  // namespace qoz::game
