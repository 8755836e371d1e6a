// The exposer core.
#include "qot/bindings/CExpose.h"

#include "numeric/GVec.h"
#include "qot/bindings/TBindManager.h"
#include "qot/io/CPathHolder.h"
#include "qot/mem/CreateObjects.h"

namespace qoz::qot {
namespace bp = bindingparams;
namespace ds = dbg::dsk;
namespace {

const HashStringConst kDefaultLogCtxMenu("CExpose::DefaultLogCtxMenu");
const HashStringConst kDefaultLog("CExpose::DefaultLog");
const HashStringConst kDefaultMenuStrip("DefaultMenuStrip");
const HashStringConst kDefaultInspector("CExpose::DefaultPropertyInspector");
const HashStringConst kClearItm("ClearItm");
const HashStringConst kLog("Log");
const HashStringConst kTable("Table");
const HashStringConst kStripItem("StripItem");
const HashStringConst kClear("Clear");
const HashStringConst kClearCmd("clear");
const HashStringConst kCommand("Command");
const HashStringConst kTop("Top");
const HashStringConst kBottom("Bottom");
const HashStringConst kRight("Right");
const HashStringConst kInspectorTitle("Property Inspector");

// A registered image owns a deep copy of its pixels.
struct TExposerImage {
  u32 mWidth = 0;
  u32 mHeight = 0;
  dtl::vector<GVec4<unsigned char>> mPixels;
};
using TImage = dtl::pair<HashStringNS, TExposerImage>;
using TExposerEntry = dtl::pair<HashStringNS, IExposer*>;
using TAttachSet = dtl::pair<HashStringNS, dtl::vector<qotBB_Attach>>;

qotBindedObj AttachValue(const qotBB_Attach& attach) {
  const qotBindedObj none;
  return attach.GetValue<qotBindedObj>(none);
}

class CExpose {
 public:
  CExpose();
  ~CExpose() = default;
  CExpose(const CExpose&) = delete;
  CExpose& operator=(const CExpose&) = delete;

  void Init();
  bool Clear();
  bool RegisterExposer(const HashStringNS& name, IExposer* exposer);
  bool UnregisterExposer(const HashStringNS& name, IExposer* exposer);
  void Attach(const qotBB_Attach& attach);
  void Detach(const HashStringNS& id);
  bool IsAttached(const HashStringNS& id) const;
  void DetachAll();
  void RefreshAttach(const HashStringNS& id, int flag);
  void StoreAttachSet(const HashStringNS& name);
  bool RestoreAttachSet(const HashStringNS& name);
  void DeleteAttachSet(const HashStringNS& name);
  void ObjectDestroyed(const void* object);
  bool RegisterImage(u32 width, u32 height, const GVec4<unsigned char>* pixels, const HashStringNS& name);
  bool UnregisterImage(const HashStringNS& name);
  qotSelection GetSelection(const HashStringNS& name, bool keep);
  void ForgetSelection(CSelection* selection) { mUnkeptSelections.remove(selection); }
  void SetFileSystemRoot(const qotBindedObj& root);
  void ShowDefaultWindows(int flags);
  void NotifySelf();

  // Calls f on every exposer registered when the pass starts, in registration order; one
  // unregistered by an earlier call is skipped (it may be gone), one registered meanwhile already had
  // the state replayed by RegisterExposer.
  template <class F>
  void Broadcast(F f) {
    const dtl::vector<TExposerEntry> exposers(mExposers);
    for (const TExposerEntry& entry : exposers)
      if (mExposers.contains(entry)) f(entry.second);
  }
  const dtl::vector<TExposerEntry>& GetExposers() const { return mExposers; }
  void SetLayoutEdit(int flag) { mLayoutEdit = flag; }
  int GetLayoutEdit() const { return mLayoutEdit; }
  const ds::CMenuStripDesc& GetMenuStrip() const { return mMenuStrip; }
  const qotBindedObj& GetFileSystemRoot() const { return mFileSystemRoot; }

 private:
  void OnClearLog(CPropTable&);
  void OnUserClosedAttach(CPropTable& params);
  int FindAttach(const HashStringNS& id) const;
  static void Show(ds::CCtrlDesc& desc, const HashStringNS& location, const HashStringNS& title, int mode, float size) {
    desc.Attach(location, title, mode, size);
  }

  dtl::vector<TExposerEntry> mExposers;
  dtl::vector<qotSelection> mKeptSelections;
  dtl::vector<CSelection*> mUnkeptSelections;
  dtl::vector<TImage> mImages;
  dtl::vector<qotBB_Attach> mAttaches;
  dtl::vector<TAttachSet> mAttachSets;
  qotBindedObj mFileSystemRoot;
  ds::CMenuStripDesc mMenuStrip;
  ds::CCtrlDesc mLog;
  ds::CCtrlDesc mInspector;
  ds::CContextMenuStripDesc mLogCtxMenu;
  int mLayoutEdit = 0;
};

CExpose* gExpose = nullptr;

}  // namespace

CExpose::CExpose() : mLog(HashStringNS()), mInspector(HashStringNS()) {}

void CExpose::Init() {
  GetSelection(HashStringNS(), true);

  if (io::CPathHolder* holder = io::CPathHolder::Create(io::CPath::FromText("data/")))
    SetFileSystemRoot(qotBindedObj(dtl::TypeId<io::CPathHolder>::Id(), holder, holder, holder));

  mLogCtxMenu.GetAttach().SetAttachId(kDefaultLogCtxMenu);
  ds::CStripItemDesc clear(kClearItm, nullptr, nullptr);
  clear.SetActionHandler(bp::THandler(this, &CExpose::OnClearLog)).SetChecked(true);
  clear.GetAttach().SetTitle(kClear);
  mLogCtxMenu.AddStripSubItem(clear);

  mLog.GetAttach().SetAttachId(kDefaultLog).SetEditorName(kLog);
  mMenuStrip.GetAttach().SetAttachId(kDefaultMenuStrip);
  mInspector.GetAttach()
      .SetAttachId(kDefaultInspector)
      .SetEditorName(kTable)
      .SetTargetSelection(GetSelection(HashStringNS(), true))
      .SetParam<bp::TrackSelection>(true)
      .SetParam<bp::AutoRefresh>(true)
      .SetParam<bp::Closable>(true);
}

void CExpose::NotifySelf() { ExposeNotifyObject(qotBindedObj(dtl::TypeId<CExpose>::Id(), nullptr, this, this)); }

void CExpose::OnClearLog(CPropTable&) {
  CPropTable command;
  command.Add(kCommand.Get(), kClearCmd.Get());
  ExposeSendAttachCmd(mLog.GetAttach().GetFullAttachId(), command);
}

void CExpose::OnUserClosedAttach(CPropTable& params) {
  HashStringNS id;
  params.GetValue<HashStringNS>(bp::AttachId::Name(), id);
  if (!id.IsEmpty()) Detach(id);
}

bool CExpose::Clear() {
  for (u32 i = 0; i < mKeptSelections.size(); ++i) mKeptSelections[i].Clear();
  NotifySelf();
  SetFileSystemRoot(qotBindedObj());
  const dtl::vector<qotBB_Attach> attaches(mAttaches);
  Broadcast([&](IExposer* exposer) {
    for (const qotBB_Attach& attach : attaches) {
      exposer->Detach(attach.GetAttachId());
      const qotBindedObj value = AttachValue(attach);
      if (value.GetConstObject()) exposer->DeleteBindedObj(value);
    }
  });
  mAttachSets.free_mem();
  mAttaches.free_mem();
  mExposers.free_mem();
  mImages.free_mem();
  return true;
}

bool CExpose::RegisterExposer(const HashStringNS& name, IExposer* exposer) {
  if (!exposer || name.IsEmpty()) return false;
  for (const TExposerEntry& entry : mExposers)
    if (entry.first == name) return false;
  if (!mExposers.push_back(TExposerEntry(name, exposer))) return false;
  exposer->SetFileSystemRoot(mFileSystemRoot);
  for (const TImage& image : dtl::vector<TImage>(mImages))
    exposer->RegisterImage(image.second.mWidth, image.second.mHeight, image.second.mPixels.data(), image.first);
  exposer->BeginLayoutEdit();
  for (const qotBB_Attach& attach : dtl::vector<qotBB_Attach>(mAttaches)) exposer->Attach(attach);
  if (!mLayoutEdit) exposer->EndLayoutEdit();
  NotifySelf();
  return true;
}

bool CExpose::UnregisterExposer(const HashStringNS& name, IExposer* exposer) {
  bool known = false;
  for (const TExposerEntry& entry : mExposers)
    if (entry.first == name && entry.second == exposer) known = true;
  if (known) {
    for (const qotBB_Attach& attach : dtl::vector<qotBB_Attach>(mAttaches)) {
      exposer->Detach(attach.GetAttachId());
      const qotBindedObj value = AttachValue(attach);
      if (value.GetConstObject()) exposer->DeleteBindedObj(value);
    }
    for (u32 i = mExposers.size(); i-- > 0;)
      if (mExposers[i].first == name && mExposers[i].second == exposer) mExposers.erase(mExposers.begin() + i);
  }
  NotifySelf();
  return known;
}

int CExpose::FindAttach(const HashStringNS& id) const {
  for (u32 i = 0; i < mAttaches.size(); ++i)
    if (mAttaches[i].GetAttachId() == id) return static_cast<int>(i);
  return -1;
}

bool CExpose::IsAttached(const HashStringNS& id) const { return FindAttach(id) >= 0; }

void CExpose::Attach(const qotBB_Attach& attach) {
  qotBB_Attach copy(attach);
  const HashStringNS id = copy.GetAttachId();
  if (id.IsEmpty()) return;
  const int old = FindAttach(id);
  if (old >= 0) mAttaches.erase(mAttaches.begin() + old);
  copy.SetParam<bp::UserClosedAttach>(bp::THandler(this, &CExpose::OnUserClosedAttach));
  mAttaches.push_back(copy);
  Broadcast([&](IExposer* exposer) { exposer->Attach(copy); });
  NotifySelf();
}

void CExpose::Detach(const HashStringNS& id) {
  const int pos = FindAttach(id);
  if (pos >= 0) mAttaches.erase(mAttaches.begin() + pos);
  Broadcast([&](IExposer* exposer) { exposer->Detach(id); });
  NotifySelf();
}

void CExpose::DetachAll() {
  for (u32 i = mAttaches.size(); i-- > 0;) {
    if (i >= mAttaches.size()) continue;  // an exposer detached more than one
    if (mAttaches[i].GetParam<bp::IgnoreDettachAll>(false)) continue;
    const HashStringNS id = mAttaches[i].GetAttachId();
    Broadcast([&](IExposer* exposer) { exposer->Detach(id); });
    const int pos = FindAttach(id);
    if (pos >= 0) mAttaches.erase(mAttaches.begin() + pos);
  }
}

void CExpose::RefreshAttach(const HashStringNS& id, int flag) {
  if (id.IsEmpty()) return;
  for (const qotBB_Attach& attach : mAttaches) {
    HashStringNS rest;
    qotBB_Attach found;
    switch (MatchAttachId(attach.GetAttachId(), id, rest)) {
      case kAttachIdMatch:
        found = attach;
        break;
      case kAttachIdDescend:
        // Only a child that exists counts: a path leading nowhere may still be a later attach's id.
        found = attach.FindSubAttach(rest, true);
        if (!found.GetTable().Size()) continue;
        break;
      case kAttachIdNone:
        continue;
    }
    const CPropTable params(found.GetTable());
    Broadcast([&](IExposer* exposer) { exposer->RefreshAttach(id, params, flag); });
    return;
  }
}

void CExpose::StoreAttachSet(const HashStringNS& name) {
  for (u32 i = 0; i < mAttachSets.size(); ++i) {
    if (mAttachSets[i].first != name) continue;
    mAttachSets.erase(mAttachSets.begin() + i);
    break;
  }
  TAttachSet set;
  set.first = name;
  for (const qotBB_Attach& attach : mAttaches) set.second.push_back(qotBB_Attach(attach.GetTable().Clone()));
  mAttachSets.push_back(set);
  NotifySelf();
}

bool CExpose::RestoreAttachSet(const HashStringNS& name) {
  for (const TAttachSet& set : mAttachSets) {
    if (set.first != name) continue;
    const dtl::vector<qotBB_Attach> attaches(set.second);
    DetachAll();
    for (const qotBB_Attach& attach : attaches)
      if (!IsAttached(attach.GetAttachId())) Attach(attach);
    return true;
  }
  return false;
}

void CExpose::DeleteAttachSet(const HashStringNS& name) {
  for (u32 i = 0; i < mAttachSets.size(); ++i) {
    if (mAttachSets[i].first != name) continue;
    mAttachSets.erase(mAttachSets.begin() + i);
    NotifySelf();
    return;
  }
}

void CExpose::ObjectDestroyed(const void* object) {
  Broadcast([&](IExposer* exposer) { exposer->DeleteBindedObj(object); });
  for (u32 i = mAttaches.size(); i-- > 0;) {
    if (AttachValue(mAttaches[i]).GetConstObject() == object)
      mAttaches[i].SetParam<bp::Value<qotBindedObj>>(qotBindedObj());
  }
  for (u32 i = 0; i < mKeptSelections.size(); ++i) mKeptSelections[i].Remove(object);
  NotifySelf();
}

bool CExpose::RegisterImage(u32 width, u32 height, const GVec4<unsigned char>* pixels, const HashStringNS& name) {
  for (const TImage& image : mImages)
    if (image.first == name) return false;
  // The copy is counted in pixels of 4 bytes: a size that does not fit the vector's count is refused
  // rather than cut.
  const u64 count = static_cast<u64>(width) * height;
  if (count > 0x3FFFFFFFull || (count && !pixels)) return false;
  Broadcast([&](IExposer* exposer) { exposer->RegisterImage(width, height, pixels, name); });
  TImage image;
  image.first = name;
  image.second.mWidth = width;
  image.second.mHeight = height;
  if (count) image.second.mPixels.assign(pixels, pixels + count);
  mImages.push_back(image);
  NotifySelf();
  return true;
}

bool CExpose::UnregisterImage(const HashStringNS& name) {
  Broadcast([&](IExposer* exposer) { exposer->UnRegisterImage(name); });
  for (u32 i = 0; i < mImages.size(); ++i) {
    if (mImages[i].first != name) continue;
    mImages.erase(mImages.begin() + i);
    NotifySelf();
    return true;
  }
  return false;
}

qotSelection CExpose::GetSelection(const HashStringNS& name, bool keep) {
  for (const qotSelection& kept : mKeptSelections)
    if (kept.GetName() == name) return kept;
  for (CSelection* unkept : mUnkeptSelections)
    if (unkept->GetName() == name) return qotSelection(unkept);
  const qotSelection created(CSelection::Create(name));
  if (!created.IsValid()) return created;
  if (keep) mKeptSelections.push_back(created);
  else mUnkeptSelections.push_back(created.Get());
  return created;
}

void CExpose::SetFileSystemRoot(const qotBindedObj& root) {
  mFileSystemRoot = root;
  Broadcast([&](IExposer* exposer) { exposer->SetFileSystemRoot(root); });
}

void CExpose::ShowDefaultWindows(int flags) {
  if (flags & 2) Show(mInspector, kRight, kInspectorTitle, 0, 0.2f);
  if (flags & 4) {
    Show(mLog, kBottom, kLog, 0, 0.2f);
    Show(mLogCtxMenu, mLog.GetAttach().GetFullAttachId(), HashStringNS(), 0, 0.5f);
  }
  if (flags & 1) Show(mMenuStrip, kTop, HashStringNS(), 0, 0.5f);
}

// ---- the front functions ----

int CreateExposeCore() {
  if (gExpose) return 1;
  CExpose* core = cfg::CreateObject<CExpose>(0);
  if (!core) return 1;
  gExpose = core;
  core->Init();
  return 1;
}

void DestroyExposeCore() {
  CExpose* core = gExpose;
  if (!core) return;
  core->Clear();
  // Unpublished first: the selections and widgets it destroys must find no core to report to.
  gExpose = nullptr;
  cfg::DestroyObject(0, core);
}

void ExposeClear() {
  if (gExpose) gExpose->Clear();
}

bool ExposeRegister(const HashStringNS& name, IExposer* exposer) {
  return gExpose && gExpose->RegisterExposer(name, exposer);
}

bool ExposeUnregister(const HashStringNS& name, IExposer* exposer) {
  return gExpose && gExpose->UnregisterExposer(name, exposer);
}

void ExposeAttach(const qotBB_Attach& attach) {
  if (gExpose) gExpose->Attach(attach);
}

void ExposeDetach(const HashStringNS& attachId) {
  if (gExpose) gExpose->Detach(attachId);
}

void ExposeDetachAll() {
  if (gExpose) gExpose->DetachAll();
}

void ExposeRefreshAttach(const HashStringNS& attachId, int flag) {
  if (gExpose) gExpose->RefreshAttach(attachId, flag);
}

void ExposeSendAttachCmd(const HashStringNS& attachId, const CPropTable& command) {
  if (gExpose) gExpose->Broadcast([&](IExposer* exposer) { exposer->SendAttachCmd(attachId, command); });
}

void ExposeStoreAttachSet(const HashStringNS& name) {
  if (gExpose) gExpose->StoreAttachSet(name);
}

bool ExposeRestoreAttachSet(const HashStringNS& name) { return gExpose && gExpose->RestoreAttachSet(name); }

void ExposeDeleteAttachSet(const HashStringNS& name) {
  if (gExpose) gExpose->DeleteAttachSet(name);
}

void ExposeNotifyObject(const qotBindedObj& object) {
  if (gExpose) gExpose->Broadcast([&](IExposer* exposer) { exposer->RefreshBinding(object); });
}

void ExposeRefreshType(u32 type) {
  if (gExpose) gExpose->Broadcast([&](IExposer* exposer) { exposer->RefreshBindingsType(type); });
}

void ExposeObjectDestroyed(const qotBindedObj& object) {
  if (gExpose) gExpose->ObjectDestroyed(object.GetConstObject());
}

void ExposeFocusAttach(const HashStringNS& attachId) {
  if (gExpose) gExpose->Broadcast([&](IExposer* exposer) { exposer->FocusAttachedControl(attachId); });
}

int ExposeMessageBox(const HashStringNS& text, const HashStringNS& caption, int buttons, int icon) {
  if (!gExpose) return 0;
  const dtl::vector<TExposerEntry> exposers(gExpose->GetExposers());
  for (const TExposerEntry& entry : exposers)
    if (const int answer = entry.second->ShowMsgBox(text, caption, buttons, icon)) return answer;
  return 0;
}

bool ExposeInputDialog(CPropTable& request, const HashStringNS& message) {
  if (!gExpose) return false;
  const dtl::vector<TExposerEntry> exposers(gExpose->GetExposers());
  bool answer = false;
  for (const TExposerEntry& entry : exposers)
    if ((answer = entry.second->QueryUserValue(request, message))) break;
  return answer;
}

u32 ExposeGetExposerCount() { return gExpose ? gExpose->GetExposers().size() : 0; }

void ExposeStartLoadingLock(const qotBB& info) {
  if (gExpose) gExpose->Broadcast([&](IExposer* exposer) { exposer->StartLoadingLock(info); });
}

void ExposeStopLoadingLock() {
  if (gExpose) gExpose->Broadcast([](IExposer* exposer) { exposer->StopLoadingLock(); });
}

bool ExposeBeginLayoutEdit() {
  if (!gExpose) return false;
  gExpose->Broadcast([](IExposer* exposer) { exposer->BeginLayoutEdit(); });
  gExpose->SetLayoutEdit(1);
  return true;
}

void ExposeEndLayoutEdit() {
  if (!gExpose) return;
  gExpose->Broadcast([](IExposer* exposer) { exposer->EndLayoutEdit(); });
  gExpose->SetLayoutEdit(0);
}

bool ExposeIsInsideLayoutEdit() { return gExpose && gExpose->GetLayoutEdit() != 0; }

void ExposeShowDefaultWindows(int flags) {
  if (gExpose) gExpose->ShowDefaultWindows(flags);
}

dbg::dsk::CMenuStripDesc GetExposeRootTable() {
  dbg::dsk::CMenuStripDesc strip;
  if (gExpose) static_cast<dbg::dsk::CCtrlDesc&>(strip) = gExpose->GetMenuStrip();
  return strip;
}

void ExposeSetFileSystemRoot(const qotBindedObj& root) {
  if (gExpose) gExpose->SetFileSystemRoot(root);
}

qotBindedObj ExposeGetFileSystemRoot() { return gExpose ? gExpose->GetFileSystemRoot() : qotBindedObj(); }

void ExposeSelect(const qotBindedObj& object, const HashStringNS& selectionName) {
  if (gExpose) gExpose->GetSelection(selectionName, true).Select(object);
}

qotBindedObj ExposeGetSelected(const HashStringNS& selectionName) {
  return gExpose ? gExpose->GetSelection(selectionName, true).GetSelected(0) : qotBindedObj();
}

qotSelection GetSelection(const HashStringNS& name, bool keep) {
  return gExpose ? gExpose->GetSelection(name, keep) : qotSelection();
}

bool ExposeRegisterImage(unsigned int width, unsigned int height, const GVec4<unsigned char>* pixels,
                         const HashStringNS& name) {
  return gExpose && gExpose->RegisterImage(width, height, pixels, name);
}

bool ExposeUnregisterImage(const HashStringNS& name) { return gExpose && gExpose->UnregisterImage(name); }

void ExposeForgetSelection(CSelection* selection) {
  if (gExpose) gExpose->ForgetSelection(selection);
}

// The hooks through which the binding manager creates and destroys the core and tells it of changes.
namespace {
void CreateCoreHook() { CreateExposeCore(); }
const TExposeHooks kCoreHooks{&CreateCoreHook, &DestroyExposeCore, &ExposeRefreshType, &ExposeNotifyObject};
}  // namespace

const TExposeHooks* GetExposeCoreHooks() { return &kCoreHooks; }

}  // namespace qoz::qot
