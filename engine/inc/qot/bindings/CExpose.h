#pragma once
// The exposer core: the one hub between the engine's bound objects and the tools that show them. It
// keeps what the tools must see (attached panels, registered images, named selections, the
// file-system root, named snapshots of the attach list) and fans every change out to the registered
// exposers; an exposer that registers late gets the whole state replayed. It knows nothing of
// transports: the remote-debugging service registers one exposer and turns its calls into messages.
//
// Every free function checks for the core and does nothing (or gives a neutral answer) without one,
// so exposing calls can stay in shipping code.
#include "qot/bindings/qotBB.h"
#include "qot/bindings/qotBindedObj.h"
#include "qot/bindings/qotSelection.h"
#include "qot/debug/dsk/CCtrlDesc.h"

namespace qoz {

class IExposer {
 public:
  virtual ~IExposer() = default;
  // The answer of a message box; 0 when not handled.
  virtual int ShowMsgBox(const qot::HashStringNS& text, const qot::HashStringNS& caption, int buttons, int icon) = 0;
  // request is a value item's parameter table, which receives the answer.
  virtual bool QueryUserValue(CPropTable& request, const qot::HashStringNS& message) = 0;
  virtual void RegisterImage(unsigned int width, unsigned int height, const GVec4<unsigned char>* pixels,
                             const qot::HashStringNS& name) = 0;
  virtual void UnRegisterImage(const qot::HashStringNS& name) = 0;
  virtual void Attach(const qotBB_Attach& attach) = 0;
  virtual void Detach(const qot::HashStringNS& attachId) = 0;
  virtual void RefreshAttach(const qot::HashStringNS& attachId, const CPropTable& params, int flag) = 0;
  virtual void SendAttachCmd(const qot::HashStringNS& attachId, const CPropTable& command) = 0;
  // The object's properties or actions changed.
  virtual void RefreshBinding(const qotBindedObj& object) = 0;
  // The registered handlers of a type changed.
  virtual void RefreshBindingsType(u32 type) = 0;
  // Forget this object.
  virtual void DeleteBindedObj(const qotBindedObj& object) = 0;
  // The object at this address is being destroyed.
  virtual void DeleteBindedObj(const void* object) = 0;
  virtual void FocusAttachedControl(const qot::HashStringNS& attachId) = 0;
  // info is a value item describing what is loading.
  virtual void StartLoadingLock(const qotBB& info) = 0;
  virtual void StopLoadingLock() = 0;
  virtual void BeginLayoutEdit() = 0;
  virtual void EndLayoutEdit() = 0;
  virtual bool IsInsideLayoutEdit() = 0;
  virtual qotBindedObj GetFileSystemRoot() = 0;
  virtual void SetFileSystemRoot(const qotBindedObj& root) = 0;
  virtual qot::HashStringNS GetExposerName() = 0;
};

namespace qot {

class CSelection;

// Creates the core unless one exists; answers 1.
int CreateExposeCore();
void DestroyExposeCore();

void ExposeClear();
// False for a null exposer, the empty name or a name already registered.
bool ExposeRegister(const HashStringNS& name, IExposer* exposer);
// Needs both the name and the same exposer.
bool ExposeUnregister(const HashStringNS& name, IExposer* exposer);
// Keeps the attach (sharing its table) in place of any with its id and tells every exposer; an attach
// without an id is ignored.
void ExposeAttach(const qotBB_Attach& attach);
void ExposeDetach(const HashStringNS& attachId);
// Detaches every attach not marked "IgnoreDettachAll".
void ExposeDetachAll();
// Sends the parameters of the attach with that id ("parent::child" for sub-attaches) to every
// exposer. The desktop descriptions know this as ExposeUpdateAttach.
void ExposeRefreshAttach(const HashStringNS& attachId, int flag);
void ExposeSendAttachCmd(const HashStringNS& attachId, const CPropTable& command);
void ExposeStoreAttachSet(const HashStringNS& name);
bool ExposeRestoreAttachSet(const HashStringNS& name);
void ExposeDeleteAttachSet(const HashStringNS& name);
// Every exposer's RefreshBinding.
void ExposeNotifyObject(const qotBindedObj& object);
void ExposeRefreshType(u32 type);
// The object is going away: exposers forget it, attaches drop it as their "Value", kept selections
// drop it without announcing.
void ExposeObjectDestroyed(const qotBindedObj& object);
void ExposeFocusAttach(const HashStringNS& attachId);
// The first nonzero answer in registration order; 0 when none.
int ExposeMessageBox(const HashStringNS& text, const HashStringNS& caption, int buttons, int icon);
bool ExposeInputDialog(CPropTable& request, const HashStringNS& message);
// How many exposers are registered.
u32 ExposeGetExposerCount();
void ExposeStartLoadingLock(const qotBB& info);
void ExposeStopLoadingLock();
bool ExposeBeginLayoutEdit();
void ExposeEndLayoutEdit();
bool ExposeIsInsideLayoutEdit();
// Bits: 1 the menu strip, 2 the property inspector, 4 the log and its context menu.
void ExposeShowDefaultWindows(int flags);
// A menu strip sharing the default menu strip's table, so items added to it reach the real menu; a
// new, unattached one without a core.
dbg::dsk::CMenuStripDesc GetExposeRootTable();
void ExposeSetFileSystemRoot(const qotBindedObj& root);
// The root the core holds (an empty bound object without a core).
qotBindedObj ExposeGetFileSystemRoot();
void ExposeSelect(const qotBindedObj& object, const HashStringNS& selectionName);
qotBindedObj ExposeGetSelected(const HashStringNS& selectionName);
// The kept selection of that name, else the unkept one, else a new one (kept when asked).
qotSelection GetSelection(const HashStringNS& name, bool keep);
bool ExposeRegisterImage(unsigned int width, unsigned int height, const GVec4<unsigned char>* pixels,
                         const HashStringNS& name);
bool ExposeUnregisterImage(const HashStringNS& name);
// Drops a selection from the core's list of selections it knows without keeping (its destructor).
void ExposeForgetSelection(CSelection* selection);

}  // namespace qot
}  // namespace qoz
