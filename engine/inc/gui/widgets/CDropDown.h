#pragma once
// The drop-down chooser ("dropdown"). The closed widget, CDropDownLabel, shows its selected option
// on a background with an arrow; a touch opens a CDropDownList, a full-screen control the label
// appends to its own layout (so it is drawn above and offered touches first). The list shows every
// option in a scrollable column just below the label: a tap on a row chooses it and closes the list,
// a touch outside the column closes it without a choice.
//
// The label and its open list know each other; whichever goes first unlinks the other, so neither
// is left pointing at a freed control.
#include "gui/GuiStyle.h"
#include "gui/widgets/CChooserBase.h"

namespace qoz::gui {

class CDropDownList;

class CDropDownLabel : public CChooserBase {
 public:
  enum : u32 { kLabel = 21, kList, kArrowOn, kArrowOff, kTextColor, kSelectedTextColor, kSelectedBgColor };
  ~CDropDownLabel() override;
  const char* GetClassName() const override { return "CDropDownLabel"; }
  void RegisterProperties() override;
  void Init(const resLock& entry, CContext* context, CGameDataManager* data) override;
  void Draw(CCanvas& canvas) override;
  void Tick() override;
  bool OnTouchDown(s32 x, s32 y, const void* touch) override;
  bool OnTouchUp(s32 x, s32 y, const void* touch) override;
  bool OnTouchMove(s32 x, s32 y, const void* touch) override;
  void OnDestroy() override;
  static CControl* Make();

  CDropDownList* GetOpenList() const { return mOpen; }
  void OpenList();
  void CloseList();

 private:
  friend class CDropDownList;
  void Unlink();
  CDropDownList* mOpen = nullptr;
  gui9Patch* mBackground = nullptr;
  gfxGuiSpriteDesc mArrowOpen, mArrowClosed;
};

class CDropDownList : public CControl {
 public:
  static constexpr float kRowHeight = 32.0f;

  ~CDropDownList() override;
  const char* GetClassName() const override { return "CDropDownList"; }
  void RegisterProperties() override { RegisterBaseProperties(); }
  void Init(const resLock& entry, CContext* context, CGameDataManager* data) override;
  void Draw(CCanvas& canvas) override;
  void Tick() override;
  bool OnTouchDown(s32 x, s32 y, const void* touch) override;
  bool OnTouchUp(s32 x, s32 y, const void* touch) override;
  bool OnTouchMove(s32 x, s32 y, const void* touch) override;
  bool OnTap(s32 x, s32 y, const void* touch) override;
  bool IsPersistent() const override { return false; }
  void OnDestroy() override;

  virtual void GetColumnOrigin(float& x, float& y) const;
  virtual void GetColumnSize(float& width, float& height) const;

  void SetOwner(CDropDownLabel* owner) { mOwner = owner; }
  CDropDownLabel* GetOwner() const { return mOwner; }
  float GetOffset() const { return mOffset; }
  float GetVelocity() const { return mVelocity; }
  bool IsSelectionMade() const { return mSelected; }

 private:
  friend class CDropDownLabel;
  void ClampOffset();
  // Whether the point (the list covers the layout from its corner) lies on the owner label.
  bool OnOwner(float x, float y) const;
  // Through the owner; a list whose owner went takes itself out.
  void Close();

  CDropDownLabel* mOwner = nullptr;
  float mOffset = 0.0f;
  float mVelocity = 0.0f;
  bool mDragging = false;
  float mDragStart = 0.0f;
  bool mSelected = false;
  gui9Patch* mBackground = nullptr;
};

}  // namespace qoz::gui
