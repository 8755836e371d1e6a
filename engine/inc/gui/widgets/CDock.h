#pragma once
// "dock" (CDock): a carousel of pictures. The selected item sits full size in the middle and its
// neighbours shrink toward the sides; "selectedoption" is animatable, so values between two
// integers draw the row in between and every change slides. Drags and the left/right keys turn it.
#include "gfx/api/CGuiSprite.h"
#include "gui/CControl.h"
#include "res/resFileId.h"

namespace qoz::res {
class CEditResRef;
}

namespace qoz::gui {

class CControlFactory;
// The carousel ("dock") and the activity and progress indicators ("activity", "progress").
void RegisterGalleryWidgets(CControlFactory* factory);

class CDock : public CControl {
 public:
  enum : u32 { kSelectedOption = 10, kSeparation, kWrapAround, kSmallSize, kVAlign };
  enum : s32 { kKeyLeft = 14, kKeyRight = 15 };
  struct TTableItem {
    float mX = 0, mY = 0, mWidth = 0, mHeight = 0, mScale = 0;
    s32 mOffset = 0;
    float mAlpha = 0;
  };
  struct TRenderItem {
    float mX = 0, mY = 0, mWidth = 0, mHeight = 0, mScale = 0;
    s32 mIndex = 0;
    float mAlpha = 0;
  };

  const char* GetClassName() const override { return "CDock"; }
  void RegisterProperties() override;
  void Init(const resLock& entry, CContext* context, CGameDataManager* data) override;
  void Draw(CCanvas& canvas) override;
  bool OnKeyDown(s32 code) override;
  bool OnKeyUp(s32 code) override { (void)code; return false; }
  bool OnTouchMove(s32 x, s32 y, const void* touch) override;
  bool OnTouchUp(s32 x, s32 y, const void* touch) override;
  bool OnTap(s32 x, s32 y, const void* touch) override { (void)x, (void)y, (void)touch; return false; }

  virtual void DrawItem(u32 index, CCanvas& canvas, float width, float height, float alpha);
  // The size of item index (wrapped into the list); 0 x 0 without items.
  virtual void GetItemSize(s32 index, float& width, float& height) const;
  virtual void LoadItems(const resLock& items);
  // The layout editor's save: "items" as the array of the kept file ids.
  void SaveItems(res::CEditResRef& entry) const;

  u32 GetItemCount() const { return mSprites.size(); }
  const dtl::vector<resFileId>& GetItemFiles() const { return mFiles; }
  const dtl::vector<TTableItem>& GetSlots();
  // Rebuilds the render list from the displayed selection, as a draw does.
  const dtl::vector<TRenderItem>& ComputeRenderList();
  static CControl* Make();

 private:
  u32 Wrap(s32 index) const;
  void BuildSlots();
  dtl::vector<resFileId> mFiles;
  dtl::vector<gfxGuiSpriteDesc> mSprites;
  dtl::vector<TTableItem> mSlots;
  dtl::vector<TRenderItem> mRender;
  bool mSlotsBuilt = false;
  float mBuiltWidth = -1.0f, mBuiltHeight = -1.0f;
};

}  // namespace qoz::gui
