#pragma once
// Layout type "SkillGridView": the player's skill tree. Nodes of the skill map joined by lines, each
// node on a background telling whether its skill is owned, available or out of reach, with the
// skill's icon and, where the player's level does not allow the skill yet, a lock with the level
// required. The player drags the tree to scroll it (within "grid_extra_margin" beyond its outermost
// nodes) and taps a node to ask for its details: the skill goes to the skill-selection provider named
// in "provider" and "Skill_ShowDetails" goes out as a GUI action, once per tap.
//
// Taps and drags use the mapping the drawing uses: a node's centre is at
// offset + zoom x grid position x cell size, and a drag moves the offset with the finger.
#include "GuiControls/InformationDisplaySync.h"
#include "gfx/api/CGuiSprite.h"
#include "gui/CCustomControlBase.h"
#include "gui/widgets/IInformationProvider.h"
#include "numeric/GVec.h"
#include "qot/dtl/vector.h"

namespace qoz::game {

class CSkill;

// An information provider that shows the skill a grid hands it: the skills screen's details
// provider is one.
class CSkillSelectionProvider : public gui::IInformationProvider {
 public:
  virtual void SetSkill(const CSkill* skill, s32 nodeIndex) = 0;
  const dtl::TTypeIdInfo* GetTypeId() const override { return dtl::TypeId<CSkillSelectionProvider>::Get(); }
};

// Told on "Application" when a skill grid is loaded, with the active player's level (0 without one).
struct TMsgSkillTreeLoaded {
  u32 mLevel = 0;
};

class CSkillGridView final : public gui::CCustomControlBase {
 public:
  enum EProperty : u32 {
    PROP_OFFSETX = 0,
    PROP_OFFSETY,
    PROP_ZOOM,
    PROP_SKILL_BACK_ACTIVE,
    PROP_SKILL_BACK_AVAILABLE,
    PROP_SKILL_BACK_OFF,
    PROP_LINE_ACTIVE,
    PROP_LINE_AVAILABLE,
    PROP_LINE_OFF,
    PROP_LOCKED_SPRITE,
    PROP_GRID_BACK_OFFSET_X,
    PROP_GRID_BACK_OFFSET_Y,
    PROP_GRID_CELL_WIDTH,
    PROP_GRID_CELL_HEIGHT,
    PROP_GRID_EXTRA_MARGIN,
    PROP_PROVIDER,
  };
  // Half a node square at zoom 1; also how far outside the control a node is still drawn and how
  // near its centre a tap must land.
  static constexpr float kHalfNode = 77.0f;
  // A touch whose path is at least this long is a drag.
  static constexpr float kTapPath = 6.0f;
  static constexpr s32 kOffsetGlideMs = 100;
  static constexpr s32 kZoomGlideMs = 1000;
  static constexpr u32 kLevelTextCapacity = 32;
  // The GUI's key codes the view answers: Up and Down step through the skills (Left and Right are
  // left to the screen around it).
  enum : s32 { kKeyUp = 12, kKeyDown = 13 };
  // How far inside the control's edges a skill chosen by key is brought.
  static constexpr float kKeyedInset = 2.0f;

  enum EColour : s32 { COLOUR_NONE = 0, COLOUR_OFF, COLOUR_OWNED, COLOUR_AVAILABLE };

  static gui::CCustomControlBase* Create();

  void OnLoad(const resLock& entry) override;
  void OnRegisterProperties() override;
  void Draw(const guiCanvas& canvas) override;
  void Tick() override;
  bool OnTouchDown(s32 x, s32 y, const void* touch) override;
  bool OnTouchUp(s32 x, s32 y, const void* touch) override;
  bool OnTouchMove(s32 x, s32 y, const void* touch) override;
  bool OnTouchOver(s32 x, s32 y, const void* touch) override;
  bool OnClick(s32 x, s32 y, const void* touch) override;
  // Up and Down choose the previous or next shown skill of the map, round, as a tap on it would, and
  // the tree glides until its square lies whole inside the control; other keys are not taken.
  bool OnKeyDown(s32 code) override;
  const char* GetTypeName() const override { return "CSkillGridView"; }

  s32 GetSelectedNode() const { return mSelectedNode; }
  bool IsDragging() const { return mDragging; }
  // Per node, what the last draw did: -1 not drawn, else its EColour.
  const dtl::vector<s32>& GetDrawnColours() const { return mDrawnColours; }
  // Per node, whether the last draw put a lock over it.
  const dtl::vector<u8>& GetDrawnLocks() const { return mDrawnLocks; }
  // The texts made under the locks ("" until made).
  const char* GetLevelText(u32 node) const;
  // Per link of the skill map, the line image the last draw chose: 0 none, else EColour.
  const dtl::vector<s32>& GetDrawnLines() const { return mDrawnLines; }
  GVec2<float> GetContentMin() const { return mContentMin; }
  GVec2<float> GetContentMax() const { return mContentMax; }

 private:
  // The state colour of a shown node.
  EColour NodeColour(u32 node) const;
  void DrawLine(const guiCanvas& canvas, GVec2<float> a, GVec2<float> b, EColour colour, u32 link, float bottom);
  void MakeLevelText(u32 node, u32 level);
  void EndTouch(s32 x, s32 y);
  // The node chosen: selected, handed to the details provider, "Skill_ShowDetails" sent.
  void Choose(s32 node);
  // Glides the offsets by the least that brings the node's square inside the control.
  void BringIntoView(u32 node);

  bool mDragging = false;
  // Set by the release of a touch the view held: the click the GUI sends after a short touch belongs
  // to that touch, so it is neither a second tap nor a tap ending a drag.
  bool mReleaseTaken = false;
  s32 mPressX = 0, mPressY = 0;
  float mPressOffsetX = 0.0f, mPressOffsetY = 0.0f;
  float mDragDistance = 0.0f;
  s32 mLastX = 0, mLastY = 0;
  GVec2<float> mContentMin{1000.0f, 1000.0f};
  GVec2<float> mContentMax{-1000.0f, -1000.0f};
  s32 mSelectedNode = -1;
  gfxGuiSpriteDesc mLines[3];  // active, available, off
  gfxGuiSpriteDesc mBacks[3];  // active, available, off
  gfxGuiSpriteDesc mLock;
  dtl::vector<gfxGuiSpriteDesc> mIcons;
  dtl::vector<gfxGuiSpriteDesc> mLevelSprites;
  dtl::vector<dtl::vector<char>> mLevelTexts;
  infodisplay::CProviderLink mProvider;
  u32 mProviderStamp = 0;
  dtl::vector<s32> mDrawnColours;
  dtl::vector<u8> mDrawnLocks;
  dtl::vector<s32> mDrawnLines;
};

}  // namespace qoz::game
