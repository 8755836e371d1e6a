#pragma once
// The multiplayer scoreboard of the HUD ("MultiplayerScores"): two lines. In a deathmatch the leader
// and either the runner-up (when the local player leads) or the local player with his rank; in a team
// deathmatch the local team's score above the enemy's. The local player's side is drawn in its colour.
#include "Game/WeakPtr.h"
#include "Hud/CHUDElement.h"

namespace qoz::game {

struct TMsgUpdateScoreBoard;
struct TMsgPlayerCreated;
struct TScore;

class CMPScores final : public CHUDElement {
 public:
  enum ESprite : s32 { kTeamBackground = 0, kDeathmatchBackground = 1 };
  // The label and the score of a line are rendered into text sprites of at most this many bytes.
  static constexpr u32 kTextSize = 256;

  class Data : public CWeakRefTarget {
   public:
    struct TTeamInfo {
      s32 mId = -1;  // the side
      bool mShown = false;
      s32 mValue = 0;
      gfxGuiSpriteDesc mValueImage;
      gfxGuiSpriteDesc mLabelImage;
      char mName[kTextSize] = {};
    };

    void OnUpdateScoreBoard(const TMsgUpdateScoreBoard* msg);
    void OnPlayerCreated(const TMsgPlayerCreated* msg);
    void FillLine(const TScore& score, s32 rank, TTeamInfo& line);

    GColor<float> mPlayerColour{1.0f, 1.0f, 1.0f, 1.0f};
    GVec2<float> mBaseOffset, mTextOffset, mScoreOffset;
    s32 mFont = 0;
    float mTextHeight = 0.0f;
    s32 mLocalFaction = 0;
    TTeamInfo mFirst, mSecond;
    IHUDDrawer* mDrawer = nullptr;
    s32 mMatchType = -1;
  };

  CMPScores(const char* name, u32 id, const resLock& config, CChannel* hud, const resLock& parameters,
            IHUDDrawer* drawer);
  ~CMPScores() override;

  void Update(u32 elapsedMs) override;
  void SetPosition(const GVec2<float>& position) override { mPosition = position; }
  const GVec2<float>& GetPosition() const override { return mPosition; }
  void Reset() override {}

  const Data& GetData() const { return *mData; }

 private:
  void DrawLine(const Data::TTeamInfo& line, float dy, bool label);

  GVec2<float> mPosition{0.0f, 0.0f};
  Data* mData = nullptr;
};

CHUDElement* CreateMPScores(const char* name, u32 id, const resLock& config, CChannel* hud, const resLock& parameters,
                            IHUDDrawer* drawer);

// A colour of the HUD's data: three or four numbers 0 to 255 (alpha 255 when three); the default for
// anything else.
GColor<float> ReadHUDColour(const resLock& value, const GColor<float>& def);

}  // namespace qoz::game
