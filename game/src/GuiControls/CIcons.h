#pragma once
// The two picture controls of the game's layouts:
// - "AnimatedIcon": a list of frames (the entry's "elements", each a dictionary with a "file") shown
//   in turn, "speed" seconds each, stretched over the control and tinted with "color";
// - "RotatingIcon": the picture of "file" turning about the control's centre at 3 x "speed" radians
//   a second, in step with every other rotating icon (the angle is a function of the clock).
// Both ask for a redraw every GUI step and read "file" lazily, at the first draw after a load.
#include "gfx/api/CGuiSprite.h"
#include "gui/CCustomControlBase.h"
#include "qot/dtl/svector.h"

namespace qoz::game {

// What both icons register and how they load their "file".
class CIconControl : public gui::CCustomControlBase {
 public:
  enum EProperty : u32 { PROP_FILE = 0, PROP_COLOR, PROP_SPEED };

  void OnRegisterProperties() override;
  const gfxGuiSpriteDesc& GetFileSprite() const { return mFileSprite; }

 protected:
  // Through the GUI's asset manager, pivot at the picture's centre; clears the reload flag.
  void ReloadFile();

  gfxGuiSpriteDesc mFileSprite;
  bool mReload = true;
};

class CAnimatedIcon final : public CIconControl {
 public:
  static gui::CCustomControlBase* Create();
  CAnimatedIcon();

  void OnLoad(const resLock& entry) override;
  void Draw(const guiCanvas& canvas) override;
  void Tick() override;
  const char* GetTypeName() const override { return "CAnimatedIcon"; }

  u32 GetFrameCount() const { return mFrames.size(); }
  const gfxGuiSpriteDesc& GetFrame(u32 i) const { return mFrames[i]; }
  u32 GetFrameIndex() const { return mFrameIndex; }

 private:
  dtl::svector<gfxGuiSpriteDesc> mFrames;
  u32 mFrameIndex = 0;
  float mElapsed = 0.0f;
  float mLastClock = 0.0f;
};

class CRotatingIcon final : public CIconControl {
 public:
  static gui::CCustomControlBase* Create();

  void OnLoad(const resLock& entry) override;
  void Draw(const guiCanvas& canvas) override;
  void Tick() override;
  const char* GetTypeName() const override { return "CRotatingIcon"; }

  float GetAngle() const { return mAngle; }

 private:
  float mAngle = 0.0f;
};

}  // namespace qoz::game
