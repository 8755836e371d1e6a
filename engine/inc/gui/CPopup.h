#pragma once
// The pop-up stack: layouts opened on top of whatever the game shows (dialogs, confirmations), apart
// from the state layouts. Each is an explicit layout of the GUI system on a 2D layer named after its
// file (the name part; "Popup" when there is none), so two files of one name share a layer. Closing
// plays "on_leave"; the entry stays, still counted and still taking input, until its layout comes
// to rest, and the frame that finds it so removes it (one a frame). The layers of the pop-ups are
// kept in stack order directly below a layer named "Popup" when one exists.
//
// The GUI system owns the stack; game code reaches it through guiAPI and the application framework
// through gut::popups. Within an application its frame step is the task of the game module "CPopup"
// (CPopupModule below), which the first use creates, an opened pop-up enables and the step that empties
// the stack disables; while it is active the platform's native views are hidden. Without an
// application (tools, tests of the GUI alone) the GUI system steps it from Render.
#include "gut/IGameModule.h"
#include "gut/PopupApi.h"
#include "qot/dtl/vector.h"
#include "qot/io/CFileId.h"
#include "qot/strings/HashString.h"

namespace qoz::gui {

class CGuiSystem;
class CLayout;

class CPopup : public gut::popups::IPopupHost {
 public:
  struct TPopup {
    qot::io::CFileId mFile;
    CLayout* mLayout = nullptr;
    bool mClosing = false;
    qot::HashStringNS mLayer;
  };

  explicit CPopup(CGuiSystem* system) : mSystem(system) {}
  CPopup(const CPopup&) = delete;
  CPopup& operator=(const CPopup&) = delete;

  // An empty file name does nothing (false). Opening one already in the stack moves it to the top and,
  // when it was closing, plays "on_enter" again and keeps it.
  bool OpenPopup(const qot::io::CFileId& file) override;
  // Marks the first entry of the file closing and plays "on_leave"; false when none is open.
  bool ClosePopup(const qot::io::CFileId& file) override;
  bool CloseTop();
  // Closing entries included.
  bool IsOpen(const qot::io::CFileId& file) const;
  u32 GetCount() const { return mStack.size(); }
  const TPopup& GetEntry(u32 i) const { return mStack[i]; }
  // Unloads and destroys every pop-up at once.
  void CloseAll();
  // Every pop-up's layout again from its file, entering; closing flags stay.
  void ReloadAll();
  // Once a frame: removes the first closing entry whose layout is idle.
  void FrameStep();
  // The application's "CPopup" module, created and added when there is an application without one;
  // null without an application.
  static IGameModule* EnsureModule();
  // Whether the application has the module (then it, not the GUI system, steps the stack).
  static bool HasModule();

 private:
  static qot::HashStringNS LayerName(const qot::io::CFileId& file);
  CLayout* LoadEntry(const TPopup& entry);
  void DropEntry(TPopup& entry);
  void Reorder();

  CGuiSystem* mSystem;
  dtl::vector<TPopup> mStack;  // bottom first
};

// The stack's game module. It holds nothing of the GUI system and finds the stack through the
// running system, so the module manager and the GUI may end in either order.
class CPopupModule : public IGameModule {
 public:
  // Hides the native views; 1.
  int Init() override;
  // Shows them again.
  void End() override;
  // Steps the stack; once it is empty, disables itself.
  void Update(u32 ms) override;
  TTypeKey GetTypeId() override { return dtl::TypeId<CPopupModule>::Id(); }
  qot::HashStringNS GetName() override;
};

}  // namespace qoz::gui
