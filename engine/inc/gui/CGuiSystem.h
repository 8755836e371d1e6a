#pragma once
// The GUI system: owns the layouts on screen (the state layouts the game-state graph places and the
// explicit ones game code loads), the layouts still playing their leave animations, the control
// factory, the game-data manager, the canvas pool, the listeners and the virtual GUIs. It steps the
// layouts in fixed 33 ms steps, refreshes them once a frame, routes touches and keys to them and tells
// listeners what happened. It is the application framework's GUI (gut::IGuiSystem) while it runs.
//
// Layouts and controls are destroyed only between passes: a destruction asked from inside a step,
// a refresh, an input dispatch or a notification (a listener resetting the GUI, say) waits for the
// outermost one's end.
#include "gfx/api/GuiHandles.h"
#include "gui/CCanvas.h"
#include "gui/CContext.h"
#include "gui/CPopup.h"
#include "gui/guiAPI.h"
#include "gut/GuiServices.h"
#include "qot/dtl/objectPool.h"
#include "qot/dtl/vector.h"
#include "qot/io/CFileId.h"
#include "qot/io/IFileSystem.h"

namespace qoz::res {
class CResManager;
}

namespace qoz::gui {

class CLayout;
class CControl;
class CControlFactory;
class CAssetManager;
class CFontManager;

// Called on every touch-down with the name of the control that took it (empty when none did), the
// point (local to the control, or the screen point) and 1 when a control took it, else 0. Any code
// may set it.
using TTouchDownHook = void (*)(const qot::HashStringNS& name, const float point[2], s32 taken);
extern TTouchDownHook gTouchDownHook;

class CGuiSystem : public gut::IGuiSystem {
 public:
  static constexpr u32 kStepMs = 33;
  static constexpr u32 kMaxLagMs = 198;  // six steps at most per Update
  static constexpr u32 kLayerCount = 17;  // "0" to "16"
  static constexpr u32 kCanvasChunkBytes = 4096;
  using TClock = u32 (*)();

  struct TLayout {
    qot::io::CFileId mFile;
    CLayout* mLayout = nullptr;
    bool mExplicit = false;
  };
  // The selector is owned by the system (destroyed by Reset); its value, truncated, indexes the options.
  // Its description is kept for binding it again while its provider is not registered.
  struct TVirtualGUI {
    qot::io::CFileId mFile;
    dtl::vector<qot::io::CFileId> mOptions;
    CGameDataQuery* mSelector = nullptr;
    resLock mSelectorDescription;
  };

  CGuiSystem();
  ~CGuiSystem() override;
  CGuiSystem(const CGuiSystem&) = delete;
  CGuiSystem& operator=(const CGuiSystem&) = delete;

  // The singleton while the module runs, null otherwise.
  static CGuiSystem* Get();
  static void SetInstance(CGuiSystem* system);

  // Creates the 2D layers, the factory, the canvas pool and the context; false when the pool cannot
  // be set up.
  bool Init(res::CResManager* resources);

  void Update();
  void Render();
  bool ProcessInput(qot::input::TInputEvent& event) override;
  void NotifyListeners(u32 kind, const qot::HashStringNS& name, const dtl::any& data);
  void SendAction(const qot::HashStringNS& name);
  void AddListener(const guiAPI::TListener& listener);
  void RemoveListener(const guiAPI::TListener& listener);

  CLayout* LoadLayout(const qot::HashStringNS& layer, const resFileId& file);
  void UnloadLayout(CLayout* layout);
  // Destroys a layout that is in neither list (after UnloadLayout); between passes only.
  void DestroyLayout(CLayout* layout);
  u32 LoadVirtualGUIs(const resLock& array);
  qot::io::CFileId ResolveFile(const qot::io::CFileId& id);
  bool HasVirtualGUI(const qot::io::CFileId& id) const;
  u32 SetScreenConfiguration(s32 width, s32 height, const dtl::vector<qot::HashStringNS>& names);
  void SetLayerOrder(const qot::HashStringNS& layer, s32 offset);
  gfxGuiLayer GetLayer(const qot::HashStringNS& layer) const;
  void KillLeaving() { mKillLeaving = true; }
  // Destroys every layout, pop-ups included.
  void Reset();
  // Pop-ups come back from their files too.
  void ReloadLayouts();
  // The asset manager reloaded atlases: layouts are rebuilt or redrawn over them.
  void OnAtlasesReloaded();
  CControl* FindControl(const qot::HashStringNS& name) const;
  void RegisterControlType(const qot::HashStringNS& type, guiAPI::TCustomCreator creator, bool replace);
  int PurgeUnusedResources(int flag);

  CCanvas* GetCanvas(const gfxGuiLayer& layer, const CCanvas::TArea& area);
  void ReleaseCanvas(CCanvas*& canvas);
  u32 GetCanvasCount() const { return mCanvasPool.count(); }

  CPopup& GetPopups() { return mPopups; }
  CContext* GetContext() { return &mContext; }
  CAssetManager* GetAssetManager() const { return mAssets; }
  CFontManager* GetFontManager() const { return mFonts; }
  CGameDataManager* GetGameDataManager() override { return &mGameData; }
  // The game-data provider "translate", looked up when first asked and kept while it stays registered;
  // null while none is.
  CTranslate* GetTranslate();
  bool FontHasGlyph(s32 font, u32 code) override;
  CControlFactory* GetControlFactory() const { return mFactory; }
  res::CResManager* GetResManager() const { return mResources; }

  u32 GetLayoutCount() const { return mLayouts.size(); }
  const TLayout& GetLayoutEntry(u32 i) const { return mLayouts[i]; }
  u32 GetLeavingCount() const { return mLeaving.size(); }
  const TLayout& GetLeavingEntry(u32 i) const { return mLeaving[i]; }
  s32 GetFocusedLayout() const { return mFocused; }
  s32 GetFirstInteractive() const { return mFirstInteractive; }
  s32 GetBaseLayerIndex() const { return mBaseLayer; }
  s32 GetScreenWidth() const { return mScreenWidth; }
  s32 GetScreenHeight() const { return mScreenHeight; }
  void SetInputBlocked(bool blocked) { mInputBlocked = blocked; }
  bool IsInputBlocked() const { return mInputBlocked; }
  bool IsEditing() const { return mEditing; }
  // The development tools' switch: layouts made while it is set keep editing data.
  void SetEditing(bool editing) { mEditing = editing; }
  // Whether a layout holds unsaved edits decides whether the development tools warn about them.
  void CheckUnsavedLayouts();
  // Tells the development tools that the system changed (its layouts or their unsaved edits).
  void NotifyTools();
  // Empties the tools' selection of GUI objects before a change of layouts may free what it names.
  static void ClearToolSelection();
  // The millisecond clock of steps and animations; null restores the platform's.
  void SetClock(TClock clock);
  u32 Now() const;

  // ---- the application framework's view ----
  void UpdateScheduled(u32 ms) override;
  void RenderScheduled(u32 ms) override;
  void AddListener(const TListener& listener) override;
  void RemoveListener(const TListener& listener) override;
  // The files become the state layouts, in drawing order: new ones are loaded and enter, missing ones
  // leave; layouts before firstInput take no touches. False (said once per call) when a file cannot be
  // loaded: what was placed before it stays.
  bool SetLayouts(const dtl::vector<qot::io::CFileId>& layouts, u32 firstInput) override;
  void CollectLayoutActions(const qot::io::CFileId& layout, dtl::vector<qot::HashStringNS>& names) override;
  void SetLayerPosition(const qot::HashStringNS& layer, s32 position) override { SetLayerOrder(layer, position); }
  void RegisterVirtualUIs(const resLock& description) override { LoadVirtualGUIs(description); }
  bool IsVirtualUI(const qot::io::CFileId& id) override { return HasVirtualGUI(id); }
  bool HasLayer(const qot::HashStringNS& name) override { return GetLayer(name).Get() != nullptr; }

 private:
  struct TListenerEntry {
    guiAPI::TListener mListener;
    TListener mFramework;
    bool mRemoved = false;
  };
  // Marks a pass; layouts whose destruction was asked inside wait for the outermost one's end.
  class CPass {
   public:
    explicit CPass(CGuiSystem* system) : mSystem(system) { ++mSystem->mBusy; }
    ~CPass();
    CPass(const CPass&) = delete;
    CPass& operator=(const CPass&) = delete;

   private:
    CGuiSystem* mSystem;
  };

  CLayout* NewLayout(const resLock& root, const gfxGuiLayer& layer);
  void ApplyConfigurations(CLayout* layout);
  static gfxGuiLayer LayerForPosition(u32 position);
  void DropLayout(CLayout* layout);
  void RunDeferred();
  void EraseRemovedListeners();
  template <class TFn>
  void Add(TFn TListenerEntry::*slot, const TFn& listener);
  template <class TFn>
  void Remove(TFn TListenerEntry::*slot, const TFn& listener);
  void OnFilesChanged(const qot::io::TFileChange* first, const qot::io::TFileChange* last);
  s32 EvaluateSelector(TVirtualGUI& entry);

  res::CResManager* mResources = nullptr;
  dtl::vector<TLayout> mLayouts;
  dtl::vector<TLayout> mLeaving;
  u32 mLastUpdate = 0;
  dtl::vector<TVirtualGUI> mVirtualGUIs;
  CGameDataManager mGameData;
  CContext mContext;
  CControlFactory* mFactory = nullptr;
  CAssetManager* mAssets = nullptr;
  CFontManager* mFonts = nullptr;
  dtl::vector<qot::HashStringNS> mConfigurations;
  s32 mScreenWidth = 480;
  s32 mScreenHeight = 320;
  dtl::vector<qot::HashStringNS> mBaseConfigurations;
  s32 mFocused = -1;
  dtl::vector<TListenerEntry> mListeners;
  dtl::objectPool<CCanvas> mCanvasPool;
  s32 mBaseLayer = 0;
  s32 mFirstInteractive = 0;
  bool mInputBlocked = false;
  bool mEditing = false;
  bool mKillLeaving = false;
  bool mFileListener = false;
  dtl::vector<gfxGuiLayer> mOwnLayers;
  TClock mClock = nullptr;
  u32 mBusy = 0;
  dtl::vector<CLayout*> mGraveyard;
  CPopup mPopups{this};
  CTranslate* mTranslate = nullptr;  // not owned
};

}  // namespace qoz::gui
