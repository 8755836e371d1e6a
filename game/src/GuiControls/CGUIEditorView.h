#pragma once
// Layout type "GUIEditorView": where the player rearranges the touch controls of the match's HUD.
// Over the HUD it asks, on the "Controls" channel, for the screen areas of the movable controls
// (`TMsgEnumHUDControls`, answered at once with one `TMsgHUDControlAreaInfo` each) and switches the HUD
// to its editing mode; it frames every area (the held one in blue), lets one area at a time be dragged
// (its centre kept on the virtual screen) and tells the HUD each new centre (`TMsgHUDControlAreaMoved`).
// `TMsgHUDDiscardControlAreaChanges` sends every area back where it was first reported;
// `TMsgHUDSetDefaultLayout` (the HUD resets itself on it) makes the view ask for the areas again.
//
// The areas are screen pixels, so the view covers the screen from its origin whatever its layout
// says. It never leaves the editing mode: the game does that when the editor closes.
#include "Game/CChannel.h"
#include "Game/WeakPtr.h"
#include "Hud/HudMessages.h"
#include "gui/CCustomControlBase.h"
#include "qot/dtl/svector.h"

namespace qoz::game {

class CGUIEditorView final : public gui::CCustomControlBase, public CWeakRefTarget {
 public:
  // A HUD reporting more areas than this (it has far fewer controls) gets the first ones framed.
  static constexpr u32 kMaxAreas = 256;

  static gui::CCustomControlBase* Create();
  ~CGUIEditorView() override;

  void OnLoad(const resLock& entry) override;
  void Draw(const guiCanvas& canvas) override;
  void Tick() override;
  bool OnTouchDown(s32 x, s32 y, const void* touch) override;
  bool OnTouchUp(s32 x, s32 y, const void* touch) override;
  bool OnTouchMove(s32 x, s32 y, const void* touch) override;
  bool OnTouchOver(s32 x, s32 y, const void* touch) override;
  bool OnClick(s32 x, s32 y, const void* touch) override;
  const char* GetTypeName() const override { return "CGUIEditorView"; }

  const dtl::svector<TMsgHUDControlAreaInfo>& GetAreas() const { return mAreas; }
  const dtl::svector<TMsgHUDControlAreaInfo>& GetOpeningAreas() const { return mOpening; }
  s32 GetSelected() const { return mSelected; }
  bool IsDragging() const { return mDragging; }

 private:
  // The "Controls" channel, with the handlers registered on it once it exists.
  CChannel* Controls();
  void Release();
  // The areas belong to the HUD whose channel they came on: with that channel gone (the match ended
  // under the view) they are forgotten, so a later match's HUD is asked for its own.
  void ForgetGoneHud();
  // Covers the screen from its origin.
  void FitScreen();
  void OnAreaInfo(const TMsgHUDControlAreaInfo* msg);
  void OnDiscard(const TMsgHUDDiscardControlAreaChanges* msg);
  void OnDefaultLayout(const TMsgHUDSetDefaultLayout* msg);

  WeakPtr<CChannel> mChannel;
  bool mListening = false;
  dtl::svector<TMsgHUDControlAreaInfo> mAreas;
  dtl::svector<TMsgHUDControlAreaInfo> mOpening;
  bool mDragging = false;
  s32 mSelected = -1;
  s32 mPressX = 0, mPressY = 0;
  s32 mTouchX = 0, mTouchY = 0;
  float mGrabX = 0.0f, mGrabY = 0.0f;
};

}  // namespace qoz::game
