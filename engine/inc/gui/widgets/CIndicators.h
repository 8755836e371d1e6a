#pragma once
// "activity" (CActivityIndicator), a spinning picture, and "progress" (CProgressIndicator), a bar
// filled to a fraction. Both draw two sprites (a background and the spinner or bar); with "native"
// they take the platform's activity indicator or progress bar instead (sal/native_views.h). Linux
// places no such view, only a record of what it would show, so there the GUI draws the record in
// the view's place: the spinner while the record spins, the bar at the record's progress (the
// platform's bar keeps only 0 to 1). Like every view laid over the game, the drawing hides while
// native views are hidden (a GUI pop-up is open).
#include "gfx/api/CGuiSprite.h"
#include "gui/CControl.h"
#include "gui/widgets/NativeStandIn.h"

namespace qoz::sal {
struct CActivityIndicator;
struct CProgressView;
}  // namespace qoz::sal

namespace qoz::gui {

// What the two indicators share: the native flag and view, the two sprites and their loading.
class CIndicatorBase : public CControl {
 public:
  enum : u32 { kNative = 10, kImage, kImageBack, kValueA, kValueB };
  void Init(const resLock& entry, CContext* context, CGameDataManager* data) override;
  bool IsNative() const { return mNative; }
  const gfxGuiSpriteDesc& GetForeground() const { return mFore; }
  const gfxGuiSpriteDesc& GetBackground() const { return mBack; }

 protected:
  // Registers the base properties, then 10 to 14 under the given names of 11 to 14.
  void RegisterIndicatorProperties(const char* image, const char* back, const char* a, const char* b);
  virtual void CreateNative(float x, float y, float width, float height) = 0;
  virtual void OnSpritesLoaded() {}
  void LoadSprites();
  // Clears, reloads changed sprites, draws the background; false when nothing is to be drawn.
  bool BeginDraw(CCanvas& canvas, float& alpha);
  bool Hidden();

  bool mNative = false;
  gfxGuiSpriteDesc mFore, mBack;
  CNativeStandIn mStandIn;
};

class CActivityIndicator : public CIndicatorBase {
 public:
  enum : u32 { kSpeed = kValueA, kOffset = kValueB };
  ~CActivityIndicator() override;
  const char* GetClassName() const override { return "CActivityIndicator"; }
  void RegisterProperties() override;
  void Tick() override;
  void Draw(CCanvas& canvas) override;
  float GetAngle() const { return mAngle; }
  const sal::CActivityIndicator* GetNativeView() const { return mView; }
  static CControl* Make();

 private:
  void CreateNative(float x, float y, float width, float height) override;
  void OnSpritesLoaded() override;
  sal::CActivityIndicator* mView = nullptr;
  float mAngle = 0.0f, mSpeed = 0.0f;
};

class CProgressIndicator : public CIndicatorBase {
 public:
  enum : u32 { kBarProgress = kValueA, kBarSize = kValueB };
  ~CProgressIndicator() override;
  const char* GetClassName() const override { return "CProgressIndicator"; }
  void RegisterProperties() override;
  void Tick() override;
  void Draw(CCanvas& canvas) override;
  const sal::CProgressView* GetNativeView() const { return mView; }
  static CControl* Make();

 private:
  void CreateNative(float x, float y, float width, float height) override;
  sal::CProgressView* mView = nullptr;
};

}  // namespace qoz::gui
