#pragma once
// The GUI as the rest of the program reaches it: value handles on the GUI system (guiAPI), a layout
// (guiLayout), a control (guiControl) and a canvas (guiCanvas). Every operation of an empty handle
// does nothing and answers null, zero, false or an empty value.
#include "gfx/api/CGuiSprite.h"
#include "gfx/api/GuiHandles.h"
#include "gui/CPropertyInterpolator.h"
#include "qot/dtl/CRefPtr.h"
#include "qot/dtl/any.h"
#include "qot/dtl/delegate.h"
#include "qot/dtl/vector.h"
#include "qot/input/TInputEvent.h"
#include "qot/io/CFileId.h"
#include "qot/strings/HashString.h"
#include "res/resFileId.h"
#include "res/resLock.h"

namespace qoz::gui {
class CGuiSystem;
class CLayout;
class CControl;
class CCanvas;
class CCustomControlBase;
class CFont;
class CTranslate;
}  // namespace qoz::gui

namespace qoz {

// A control seen through a handle: the writable pointer is null on a read-only handle, whose setters
// then do nothing. Handles order by the readable pointer.
class guiControl {
 public:
  guiControl() = default;
  explicit guiControl(gui::CControl* control) : mControl(control), mConstControl(control) {}
  explicit guiControl(const gui::CControl* control) : mConstControl(control) {}

  bool IsValid() const { return mConstControl != nullptr; }
  gui::CControl* Get() const { return mControl; }
  const gui::CControl* GetConst() const { return mConstControl; }
  bool IsWritable() const { return mControl != nullptr; }

  qot::HashStringNS GetName() const;
  void GetPosition(float& x, float& y) const;
  void SetPosition(float x, float y) const;
  void GetSize(float& width, float& height) const;
  float GetAlpha() const;
  void SetAlpha(float alpha) const;
  void SetFocusable(bool focusable) const;
  // By property name; nothing when the control has no such property. Float setters take effect at once.
  void SetFloatProperty(const qot::HashStringNS& name, float value) const;
  float GetFloatProperty(const qot::HashStringNS& name) const;
  void SetBoolProperty(const qot::HashStringNS& name, bool value) const;
  void SetHashStringProperty(const qot::HashStringNS& name, const qot::HashStringNS& value) const;
  void SetStringProperty(const qot::HashStringNS& name, const qot::HashStringCS& value) const;

  bool operator==(const guiControl& o) const { return mConstControl == o.mConstControl; }
  bool operator!=(const guiControl& o) const { return mConstControl != o.mConstControl; }
  bool operator<(const guiControl& o) const { return mConstControl < o.mConstControl; }

 private:
  gui::CControl* mControl = nullptr;
  const gui::CControl* mConstControl = nullptr;
};

// The payload of the listener events that a control sends: its resource entry (or an empty lock) and
// a handle on it.
struct guiEventInfo {
  resLock mRes;
  guiControl mControl;
};

class guiCanvas {
 public:
  guiCanvas() = default;
  explicit guiCanvas(gui::CCanvas* canvas) : mCanvas(canvas) {}
  bool IsValid() const { return mCanvas != nullptr; }
  gui::CCanvas* Get() const { return mCanvas; }
  // Drawing and clipping forward to gui::CCanvas (gui/CCanvas.h), into the innermost open canvas.
  void DrawSprite(const gfxGuiSpriteDesc& desc, float x, float y, float width, float height,
                  const GColor<float>& colour, float angle) const;
  void DrawRect(float x, float y, float width, float height, const GColor<float>& colour) const;
  void DrawGradientRect(float x, float y, float width, float height, u32 kind, const GColor<float>& colour) const;
  void DrawSpriteAt(float x, float y, const gfxGuiSpriteDesc& desc, const GColor<float>& colour, float angle) const;
  void DrawSpriteRect(float x, float y, const gfxGuiSpriteDesc& desc, float width, float height,
                      const GColor<float>& colour, float angle) const;
  void DrawRadial(float cx, float cy, const gfxGuiSpriteDesc& desc, float width, float height, float progress,
                  s32 direction, const GColor<float>& colour) const;
  // The nested canvas (empty when none could be had); PopClip closes it.
  guiCanvas PushClip(float x, float y, float minX, float minY, float maxX, float maxY) const;
  guiCanvas PushClipRelative(float dx, float dy, float minX, float minY, float maxX, float maxY) const;
  guiCanvas PushClipCopy() const;
  guiCanvas PushClip() const { return PushClipCopy(); }
  bool PopClip() const;
  void SetMode(u32 mode) const;
  void GetOrigin(float& x, float& y) const;
  void GetClipMin(float& x, float& y) const;
  void GetClipMax(float& x, float& y) const;
  void Clear() const;

 private:
  gui::CCanvas* mCanvas = nullptr;
};

class guiLayout {
 public:
  guiLayout() = default;
  explicit guiLayout(gui::CLayout* layout) : mLayout(layout) {}
  bool IsValid() const { return mLayout != nullptr; }
  gui::CLayout* Get() const { return mLayout; }
  guiControl FindControl(const qot::HashStringNS& name) const;
  // Passes the name as an action to every control of the layout.
  void PlayAnimation(const qot::HashStringNS& name) const;
  // Rebuilds the layout from the file's resource and plays "on_enter"; false when it cannot be loaded.
  bool Reload(const resFileId& file) const;
  // Destroys the controls and the layout; the handle becomes empty.
  void Destroy();

 private:
  gui::CLayout* mLayout = nullptr;
};

class guiAPI {
 public:
  // Called with (event kind, name, data): kind 0 an action, 1 a touch-down taken by a control, 2 the
  // end of a touch a control held, 3 a control loaded, 4 a control destroyed, 5 the end of a Render.
  using TListener = dtl::delegate<void(u32 kind, const qot::HashStringNS& name, const dtl::any& data)>;
  using TCustomCreator = gui::CCustomControlBase* (*)();

  guiAPI() = default;
  explicit guiAPI(gui::CGuiSystem* system) : mSystem(system) {}

  static guiAPI Get();
  static bool IsAvailable();
  gui::CGuiSystem* GetSystem() const { return mSystem; }
  bool IsValid() const { return mSystem != nullptr; }

  void Update() const;
  void Render() const;
  static void UpdateScheduled(u32 ms);
  static void RenderScheduled(u32 ms);
  bool ProcessInput(qot::input::TInputEvent& event) const;
  void SendAction(const qot::HashStringNS& name) const;
  void AddListener(const TListener& listener) const;
  void RemoveListener(const TListener& listener) const;

  guiLayout LoadLayout(const qot::HashStringNS& layer, const resFileId& file) const;
  void UnloadLayout(const guiLayout& layout) const;
  bool SetLayouts(const dtl::vector<qot::io::CFileId>& files, s32 firstInteractive) const;
  // The pop-up stack (gui/CPopup.h): layouts opened above the screen, closing with "on_leave".
  bool OpenPopup(const qot::io::CFileId& file) const;
  bool ClosePopup(const qot::io::CFileId& file) const;
  bool CloseTopPopup() const;
  bool IsPopupOpen(const qot::io::CFileId& file) const;
  u32 GetPopupCount() const;
  u32 LoadVirtualGUIs(const resLock& array) const;
  // The real file a virtual GUI stands for, else the id itself (also without a system).
  qot::io::CFileId ResolveFile(const qot::io::CFileId& id) const;
  u32 SetScreenConfiguration(s32 width, s32 height, const dtl::vector<qot::HashStringNS>& names) const;
  void SetLayerOrder(const qot::HashStringNS& layer, s32 offset) const;
  gfxGuiLayer GetLayer(const qot::HashStringNS& layer) const;
  void KillLeaving() const;
  void Reset() const;
  guiControl FindControl(const qot::HashStringNS& name) const;
  void RegisterControlType(const qot::HashStringNS& type, TCustomCreator creator, bool replace) const;
  // How many cached resources that nothing references went.
  int PurgeUnusedResources(int flag) const;
  // The asset manager's (gui/CAssetManager.h); false, empty or nothing without a system.
  bool AddAtlas(const resFileId& file) const;
  void RemoveAtlas(const qot::HashStringNS& name) const;
  gfxGuiSpriteDesc GetSprite(const resFileId& file) const;
  galTexture GetPixelTexture() const;
  void SetCacheBudget(u32 texels) const;
  // The same budget in bytes of texture memory (four bytes a texel).
  void SetTextureBudget(u32 bytes) const;
  // The game-data provider "translate" (gut/GuiServices.h); null without a system or while none is
  // registered.
  gui::CTranslate* GetTranslate() const;
  // The font manager's slots (gui/CFont.h): false, or null, without a system.
  bool SetFont(s32 slot, const resFileId& file) const;
  dtl::CRefPtr<gui::CFont> GetFont(s32 slot) const;

 private:
  gui::CGuiSystem* mSystem = nullptr;
};

}  // namespace qoz
