#pragma once
// One screen of the GUI: the controls a layout resource ("ui") describes, in drawing order (the first
// at the back, hit-tested last), drawn into one canvas on one 2D layer. The layout applies screen
// configurations (per-screen variants of sizes and placements), passes actions to its controls and
// runs the touch and key passes the GUI system hands it.
//
// Layout resource: "reference_width" and "reference_height" (480 and 320 by default), "layout" (the
// array of control entries) and "configurations" (configuration name to a dictionary with its own
// reference size and a "layout" of partial entries, each naming a control by "name").
#include "gfx/api/GuiHandles.h"
#include "qot/dtl/vector.h"
#include "qot/strings/HashString.h"
#include "res/resLock.h"

namespace qoz::gui {

class CControl;
class CCanvas;
class CGuiSystem;

class CLayout {
 public:
  static constexpr u32 kDefaultWidth = 480;
  static constexpr u32 kDefaultHeight = 320;
  static constexpr s32 kNone = -1;

  // Kept while the GUI runs in editing mode: which configuration the editor shows and whether the
  // controls were changed since the layout was last built from its resource.
  struct TEditingData {
    s32 mConfiguration = kNone;
    qot::HashStringNS mConfigurationName;
    qot::HashStringNS mOther;
    bool mUnsaved = false;
  };

  // Builds the controls from the resource (an empty lock gives no controls).
  CLayout(const resLock& root, const gfxGuiLayer& layer, CGuiSystem* system);
  // The controls must have been destroyed (DestroyControls) before.
  ~CLayout();
  CLayout(const CLayout&) = delete;
  CLayout& operator=(const CLayout&) = delete;

  // Destroys the controls and creates them again from the root's "layout". Asked while one of the
  // layout's passes runs, it waits for the pass's end.
  void Rebuild(const resLock& root);
  void DestroyControls();
  // Of the names the layout defines, the one latest in the list is applied; none found goes back to
  // the base layout.
  void SelectConfiguration(const dtl::vector<qot::HashStringNS>& names);
  CControl* FindControl(const qot::HashStringNS& name) const;
  resLock FindControlDictionary(const qot::HashStringNS& name) const;
  // Each control's Update with the time, in drawing order; then the canvas is flushed.
  void Refresh(u32 now);
  // Each control's Tick, in drawing order.
  void FixedStep();
  // No control has an animation short of its target.
  bool IsIdle() const;
  void SendAction(const qot::HashStringNS& name);
  // A control made at run time joins the end of the drawing order; the layout owns it.
  bool AddControl(CControl* control);
  // Takes the control out and destroys it; during a pass, at the pass's end.
  bool RemoveControl(CControl* control);
  void SetLayer(const gfxGuiLayer& layer);
  qot::HashStringNS GetLayerName() const { return mLayer.GetName(); }
  const gfxGuiLayer& GetLayer() const { return mLayer; }
  void ClearCanvas();

  // Input, in layout units; true when the layout took the event.
  bool OnTouchDown(s32 x, s32 y, const void* touch);
  bool OnTouchUp(s32 x, s32 y, const void* touch);
  bool OnTouchMove(s32 x, s32 y, const void* touch, s32 multiTap);
  // Offered to the focused controls, first to last, until one takes the key.
  bool OnKeyDown(s32 code);
  bool OnKeyUp(s32 code);
  bool OnKeyPhase3(s32 code);

  u32 GetControlCount() const { return mControls.size(); }
  CControl* GetControl(u32 i) const { return i < mControls.size() ? mControls[i] : nullptr; }
  u32 GetWidth() const { return mWidth; }
  u32 GetHeight() const { return mHeight; }
  s32 GetConfiguration() const { return mConfiguration; }
  s32 GetHeldControl() const { return mHeld; }
  const resLock& GetResource() const { return mResource; }
  CCanvas* GetCanvas() const { return mCanvas; }
  CGuiSystem* GetSystem() const { return mSystem; }
  bool IsInputEnabled() const { return mInputEnabled; }
  void SetInputEnabled(bool enabled) { mInputEnabled = enabled; }
  bool IsBusy() const { return mBusy != 0; }
  // Null outside editing mode.
  const TEditingData* GetEditingData() const { return mEditing; }
  bool HasUnsavedEdits() const { return mEditing && mEditing->mUnsaved; }

 private:
  // Marks a pass over the controls; structural changes asked inside wait for the outermost one's end.
  class CPass {
   public:
    explicit CPass(CLayout* layout) : mLayout(layout) { ++mLayout->mBusy; }
    ~CPass();
    CPass(const CPass&) = delete;
    CPass& operator=(const CPass&) = delete;

   private:
    CLayout* mLayout;
  };

  void BeginEditing();
  void MarkUnsaved(bool persistent);
  void CreateControls(const resLock& array);
  void ApplyConfiguration(const resLock& configuration);
  void ReopenCanvases();
  void LayoutControls();
  void RunDeferred();
  void EraseControl(CControl* control);
  bool KeyPass(s32 code, int which);
  u32 WalkOnFrom(u32 index, const CControl* control) const;
  static u32 ReadSize(const resLock& root, const qot::HashStringNS& key, u32 def);

  dtl::vector<CControl*> mControls;
  u32 mWidth = kDefaultWidth;
  u32 mHeight = kDefaultHeight;
  gfxGuiLayer mLayer;
  s32 mHeld = kNone;
  s32 mConfiguration = kNone;
  CGuiSystem* mSystem;
  resLock mResource;
  u32 mReferenceWidth = kDefaultWidth;
  u32 mReferenceHeight = kDefaultHeight;
  CCanvas* mCanvas = nullptr;
  bool mInputEnabled = true;
  u32 mBusy = 0;
  bool mRebuildPending = false;
  resLock mPendingRoot;
  dtl::vector<CControl*> mPendingRemoval;
  TEditingData* mEditing = nullptr;
};

}  // namespace qoz::gui
