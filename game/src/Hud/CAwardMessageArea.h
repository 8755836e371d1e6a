#pragma once
// The award pop-ups of the HUD ("AwardMessageArea"): each award the local player earns becomes an
// icon and a line (the award's translated name and a signed amount) centred in the area, that pops in,
// holds, then shrinks and fades out. Awards queue; only the oldest is shown.
#include "Game/WeakPtr.h"
#include "Hud/CHUDElement.h"
#include "qot/dtl/vector.h"

namespace qoz::game {

struct TMsgPlayerCreated;
struct TMsgAwardGiven;

class CAwardMessageArea final : public CHUDElement {
 public:
  // The line is cut to this many bytes.
  static constexpr u32 kTextSize = 128;
  // Awards waiting beyond this many are dropped, the newest first: each holds a texture, and a
  // burst of them would take minutes to show anyway.
  static constexpr u32 kMaxQueued = 32;

  struct TMessage {
    gfxGuiSpriteDesc mTextSprite;
    gfxGuiSpriteDesc mIconSprite;
    s32 mIconOffset[2] = {0, 0};
    GVec2<float> mTextCentre{0.0f, 0.0f};
    GColor<float> mColour{1.0f, 1.0f, 1.0f, 1.0f};
    u32 mElapsed = 0;
    u32 mDuration = 0;
    float mScale = 0.0f;
  };

  class TData : public CWeakRefTarget {
   public:
    void OnAwardGiven(const TMsgAwardGiven* msg);

    GVec2<float> mPosition{0.0f, 0.0f};
    GVec2<float> mSize{1024.0f, 256.0f};
    dtl::vector<TMessage> mPopUps;
    IHUDDrawer* mDrawer = nullptr;
    WeakPtr<CChannel> mPlayer;
  };

  CAwardMessageArea(const char* name, u32 id, const resLock& config, CChannel* hud, const resLock& parameters,
                    IHUDDrawer* drawer);
  ~CAwardMessageArea() override;

  void Update(u32 elapsedMs) override;
  void SetPosition(const GVec2<float>& position) override;
  const GVec2<float>& GetPosition() const override;

  const TData& GetData() const { return *mData; }
  // The text of an award as the pop-up shows it.
  static void FormatAward(char (&out)[kTextSize], const TMsgAwardGiven& award);

 private:
  void OnPlayerCreated(const TMsgPlayerCreated* msg);

  TData* mData = nullptr;
  WeakPtr<CChannel> mHud;
};

CHUDElement* CreateAwardMessageArea(const char* name, u32 id, const resLock& config, CChannel* hud,
                                    const resLock& parameters, IHUDDrawer* drawer);

}  // namespace qoz::game
