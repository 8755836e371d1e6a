#pragma once
// The sniper-scope overlay ("ScopeFrame"): while the local player aims with a weapon that has a scope
// image, the image is drawn centred on the screen and black bands cover the rest, fading in at the end
// of the aiming transition.
#include "Game/WeakPtr.h"
#include "Hud/CHUDElement.h"
#include "res/resFileId.h"

namespace qoz::game {

class CEntity;
struct TMsgPlayerCreated;
struct TMsgEntityAimChanged;

class CScopeFrame final : public CHUDElement {
 public:
  CScopeFrame(const char* name, u32 id, const resLock& config, CChannel* hud, IHUDDrawer* drawer);
  ~CScopeFrame() override;

  void Update(u32 elapsedMs) override;
  void SetPosition(const GVec2<float>&) override {}
  const GVec2<float>& GetPosition() const override { return mCentre; }
  void Reset() override;

  bool IsActive() const { return mActive; }
  s32 GetTransitionLeft() const { return mTransitionLeft; }
  const gfxGuiSpriteDesc& GetScopeSprite() const { return mScope; }

 private:
  void OnPlayerCreated(const TMsgPlayerCreated* msg);
  void OnAimChanged(const TMsgEntityAimChanged* msg);
  // The scope image of the player's equipped weapon; null when it has none.
  const resFileId* EquippedWeaponScope() const;

  WeakPtr<CChannel> mHud;
  WeakPtr<CEntity> mPlayer;
  GVec2<float> mCentre{0.0f, 0.0f};
  GVec2<float> mSize{0.0f, 0.0f};
  float mScale = 1.0f;
  bool mActive = false;
  s32 mTransitionLeft = 0;
  s32 mFadeTime = 1;
  resFileId mScopeFile;
  gfxGuiSpriteDesc mScope;
};

CHUDElement* CreateScopeFrame(const char* name, u32 id, const resLock& config, CChannel* hud,
                              const resLock& parameters, IHUDDrawer* drawer);

}  // namespace qoz::game
