#include "qot/debug/CDebugService_ServerBindings.h"

#include "qot/debug/RemoteFormTables.h"
#include "qot/mem/CreateObjects.h"
#include "qot/net/NetUpdate.h"
#include "qot/streams/CCompressedOutputStream.h"
#include "qot/streams/CDynamicMemOutputStream.h"
#include "qot/tasks/CQueueManager.h"
#include "res/CEditResRef.h"
#include "res/CRes.h"
#include "res/EditRes.h"
#include "res/resFileId.h"
#include "res/resLock.h"
#include "sal/clock.h"
#include "sal/crt.h"

namespace qoz::qot::dbg {

namespace bp = qot::bindingparams;

struct CDebugService_ServerBindings::TMessages {
  qotNetMsgDesc attachBinding, bindingActions, bindingProperties, refreshAttach, queryUserValue, startLoadingLock,
      setFileSystemRoot, sendAttachCmd, eventHandlerResponse, doActionResponse, refreshBinding;
  qotNetMsgDesc dettachBinding, deleteBinding, focusAttachedControl, stopLoadingLock, registerImage, unRegisterImage,
      refreshBindingsType, beginLayoutEdit, endLayoutEdit, isInsideLayoutEdit;
  qotNetMsgDesc showMsgBox, deleteBindedObj, createBindedObj;
  // Handlers, to unregister.
  qotNetMsgDesc isInsideLayoutEditRes, requestActions, requestProperties, doBindingAction, doSetProperties,
      attachEvent, propertyChanged, actionChanged, treeNodeEvent, exposerEvent, queryUserValueRes;
};

namespace {

HashStringNS N(const char* text) { return HashStringNS(text); }

using remoteform::NewTable;

void PutU32(dtl::vector<u8>& out, u32 value) {
  for (u32 i = 0; i < 4; ++i) out.push_back(u8(value >> (8 * i)));
}

// The id of an attach table.
HashStringNS AttachIdOf(const CPropTable& table) {
  const HashStringNS* id = table.HasBody() ? table.FindValue<HashStringNS>(bp::AttachId::Name()) : nullptr;
  return id ? *id : HashStringNS();
}

// "parent::rest": the rest, when the id starts with the parent's id and "::".
bool SubIdOf(const HashStringNS& id, const HashStringNS& parent, const char*& rest) {
  const u32 length = u32(sal::StrLen(parent.c_str()));
  if (length == 0 || sal::StrLen(id.c_str()) <= length + 2) return false;
  for (u32 i = 0; i < length; ++i) {
    const char a = id.c_str()[i], b = parent.c_str()[i];
    const char la = a >= 'A' && a <= 'Z' ? char(a - 'A' + 'a') : a;
    const char lb = b >= 'A' && b <= 'Z' ? char(b - 'A' + 'a') : b;
    if (la != lb) return false;
  }
  if (id.c_str()[length] != ':' || id.c_str()[length + 1] != ':') return false;
  rest = id.c_str() + length + 2;
  return true;
}

CPropTable* FindIn(CPropTable& table, const char* id) {
  dtl::vector<CPropTable>* subs = table.HasBody() ? table.GetValueW<dtl::vector<CPropTable>>(
                                                        u32(table.Find<dtl::vector<CPropTable>>(bp::SubAttaches::Name())))
                                                  : nullptr;
  if (!subs) return nullptr;
  const HashStringNS wanted(id);
  for (CPropTable& sub : *subs) {
    const HashStringNS subId = AttachIdOf(sub);
    if (subId == wanted) return &sub;
    const char* rest = nullptr;
    if (SubIdOf(wanted, subId, rest)) return FindIn(sub, rest);
  }
  return nullptr;
}

bool RemoveIn(CPropTable& table, const char* id) {
  const int pos = table.HasBody() ? table.Find<dtl::vector<CPropTable>>(bp::SubAttaches::Name()) : -1;
  dtl::vector<CPropTable>* subs = pos >= 0 ? table.GetValueW<dtl::vector<CPropTable>>(u32(pos)) : nullptr;
  if (!subs) return false;
  const HashStringNS wanted(id);
  for (u32 i = 0; i < subs->size(); ++i) {
    const HashStringNS subId = AttachIdOf((*subs)[i]);
    if (subId == wanted) {
      subs->erase(subs->begin() + i);
      return true;
    }
    const char* rest = nullptr;
    if (SubIdOf(wanted, subId, rest)) return RemoveIn((*subs)[i], rest);
  }
  return false;
}

void ClearValueAt(CPropTable& table, const void* address) {
  if (!table.HasBody()) return;
  const int pos = table.Find<qotBindedObj>(bp::Value<qotBindedObj>::Name());
  if (pos < 0) return;
  const qotBindedObj* value = table.GetValue<qotBindedObj>(u32(pos));
  if (value && value->IsValid() && value->GetConstObject() == address)
    *table.GetValueW<qotBindedObj>(u32(pos)) = qotBindedObj();
}

}  // namespace

CDebugService_ServerBindings::~CDebugService_ServerBindings() { CDebugService_ServerBindings::Detach(); }

bool CDebugService_ServerBindings::Init(CDebugMgr* manager) {
  Detach();
  if (!CDebugService_Server::Attach(manager, N("Bindings"), false)) {
    Detach();
    return false;
  }
  mMsgs = cfg::CreateObject<TMessages>(0);
  if (!mMsgs) {
    Detach();
    return false;
  }
  mInitialised = true;
  mFileSystemRoot = qotBindedObj();
  TMessages& m = *mMsgs;
  m.attachBinding = GetMsgDescRes("AttachBinding");
  m.bindingActions = GetMsgDescRes("BindingActions");
  m.bindingProperties = GetMsgDescRes("BindingProperties");
  m.refreshAttach = GetMsgDescRes("RefreshAttach");
  m.queryUserValue = GetMsgDescRes("QueryUserValue");
  m.startLoadingLock = GetMsgDescRes("StartLoadingLock");
  m.setFileSystemRoot = GetMsgDescRes("SetFileSystemRoot");
  m.sendAttachCmd = GetMsgDescRes("SendAttachCmd");
  m.eventHandlerResponse = GetMsgDescRes("EventHandlerResponse");
  m.doActionResponse = GetMsgDescRes("DoActionResponse");
  m.refreshBinding = GetMsgDescRes("RefreshBinding");
  m.dettachBinding = GetMsgDesc("DettachBinding", nullptr);
  m.deleteBinding = GetMsgDesc("DeleteBinding", nullptr);
  m.focusAttachedControl = GetMsgDesc("FocusAttachedControl", nullptr);
  m.stopLoadingLock = GetMsgDesc("StopLoadingLock", nullptr);
  m.registerImage = GetMsgDesc("RegisterImage", nullptr);
  m.unRegisterImage = GetMsgDesc("UnRegisterImage", nullptr);
  m.refreshBindingsType = GetMsgDesc("RefreshBindingsType", nullptr);
  m.beginLayoutEdit = GetMsgDesc("BeginLayoutEdit", nullptr);
  m.endLayoutEdit = GetMsgDesc("EndLayoutEdit", nullptr);
  m.isInsideLayoutEdit = GetMsgDesc("IsInsideLayoutEdit", nullptr);
  m.showMsgBox = GetMsgDescPropTable("ShowMsgBox");
  m.deleteBindedObj = GetMsgDescPropTable("DeleteBindedObj");
  m.createBindedObj = GetMsgDescPropTable("CreateBindedObj");
  using S = CDebugService_ServerBindings;
  m.isInsideLayoutEditRes = RegisterRawHandler("IsInsideLayoutEditRes", TRawHandler(this, &S::OnIsInsideLayoutEditRes));
  m.requestActions = RegisterResHandler("RequestActions", TResHandler(this, &S::OnRequestActions));
  m.requestProperties = RegisterResHandler("RequestProperties", TResHandler(this, &S::OnRequestProperties));
  m.doBindingAction = RegisterResHandler("DoBindingAction", TResHandler(this, &S::OnDoBindingAction));
  m.doSetProperties = RegisterResHandler("DoSetProperties", TResHandler(this, &S::OnDoSetProperties));
  m.attachEvent = RegisterResHandler("AttachEventHandlerDelegate", TResHandler(this, &S::OnAttachEvent));
  m.propertyChanged = RegisterResHandler("PropertyChangedDelegate", TResHandler(this, &S::OnPropertyChanged));
  m.actionChanged = RegisterResHandler("ActionChangedDelegate", TResHandler(this, &S::OnActionChanged));
  m.treeNodeEvent = RegisterResHandler("TreeNodeEventDelegate", TResHandler(this, &S::OnTreeNodeEvent));
  m.exposerEvent = RegisterResHandler("ExposerEventDelegate", TResHandler(this, &S::OnExposerEvent));
  m.queryUserValueRes = RegisterResHandler("QueryUserValueRes", TResHandler(this, &S::OnQueryUserValueRes));
  mForm.SetParentLookup(CServerRemoteForm::TParentLookup(this, &S::FindParentAttach));
  ExposeRegister(N("dnlExposerRemote"), this);
  return true;
}

void CDebugService_ServerBindings::Detach() {
  if (mInitialised) {
    mInitialised = false;
    mForm.Clear();
    mAttaches.clear();
    mImages.clear();
    ExposeUnregister(N("dnlExposerRemote"), this);
    mFileSystemRoot = qotBindedObj();
    mUserValue = qotBindedProperty();
    using S = CDebugService_ServerBindings;
    TMessages& m = *mMsgs;
    UnregisterRawHandler(m.isInsideLayoutEditRes, TRawHandler(this, &S::OnIsInsideLayoutEditRes));
    UnregisterResHandler(m.requestActions, TResHandler(this, &S::OnRequestActions));
    UnregisterResHandler(m.requestProperties, TResHandler(this, &S::OnRequestProperties));
    UnregisterResHandler(m.doBindingAction, TResHandler(this, &S::OnDoBindingAction));
    UnregisterResHandler(m.doSetProperties, TResHandler(this, &S::OnDoSetProperties));
    UnregisterResHandler(m.attachEvent, TResHandler(this, &S::OnAttachEvent));
    UnregisterResHandler(m.propertyChanged, TResHandler(this, &S::OnPropertyChanged));
    UnregisterResHandler(m.actionChanged, TResHandler(this, &S::OnActionChanged));
    UnregisterResHandler(m.treeNodeEvent, TResHandler(this, &S::OnTreeNodeEvent));
    UnregisterResHandler(m.exposerEvent, TResHandler(this, &S::OnExposerEvent));
    UnregisterResHandler(m.queryUserValueRes, TResHandler(this, &S::OnQueryUserValueRes));
  }
  if (mMsgs) cfg::DestroyObject(0, mMsgs);
  mMsgs = nullptr;
  CDebugService_Server::Detach();
}

bool CDebugService_ServerBindings::SendTable(const qotNetMsgDesc& desc, CPropTable& table, const HashStringNS& name,
                                             const qotNetConnection* to, const HashStringNS& attachPath) {
  if (!mForm.Write(table, name, attachPath)) return false;
  res::EditRes edit;
  res::CEditResRef root = edit.GetRoot();
  if (!CPropTable::SaveToRes(root, table, nullptr, nullptr)) return false;
  res::CRes* resource = cfg::CreateObject<res::CRes>(0, cfg::TMemoryMonitorInfo(), true);
  if (!resource) return false;
  resource->AddRef();
  const bool ok = res::EditRes::ToRes(edit, *resource);
  if (ok) {
    if (to)
      SendRes(desc, *resource, *to, 0);
    else
      SendResToAll(desc, *resource, 0);
  }
  resource->ReleaseRef();
  return ok;
}

void CDebugService_ServerBindings::SendText(const qotNetMsgDesc& desc, const HashStringNS& text) {
  SendRawToAll(desc, text.c_str(), s32(sal::StrLen(text.c_str())), 0);
}

void CDebugService_ServerBindings::SendAttach(const qotNetMsgDesc& desc, const HashStringNS& id,
                                              const CPropTable& attach) {
  if (!HasSubscribers()) return;
  CPropTable message = NewTable();
  message.Add<HashStringNS>(N("Id"), id);
  message.Add<CPropTable>(N("Attach"), attach.Clone());
  // The attach's own full id names it: the part of the id before its last "::" encloses it.
  char path[1024] = {};
  sal::SPrintf(path, s32(sizeof path), "%s", id.c_str());
  char* cut = nullptr;
  for (char* at = path; *at; ++at)
    if (at[0] == ':' && at[1] == ':') cut = at;
  if (cut) *cut = 0;
  SendTable(desc, message, id, nullptr, cut ? N(path) : HashStringNS());
}

bool CDebugService_ServerBindings::LoadRequest(const resLock& root, CPropTable& out) {
  out = NewTable();
  const u32 bytes = root.res ? root.res->GetApproxSize() : 0;
  if (!CPropTable::LoadFromResWithin(out, root, bytes)) return false;
  if (!mForm.Read(out)) return false;
  ConfineFileIds(out, 1);
  return true;
}

bool CDebugService_ServerBindings::IsConfinedPath(const char* path) {
  if (!path || !path[0]) return true;
  if (path[0] == '/' || path[0] == '\\') return false;
  if (((path[0] >= 'a' && path[0] <= 'z') || (path[0] >= 'A' && path[0] <= 'Z')) && path[1] == ':') return false;
  // No ".." component anywhere.
  for (const char* at = path; *at;) {
    const char* end = at;
    while (*end && *end != '/' && *end != '\\') ++end;
    if (end - at == 2 && at[0] == '.' && at[1] == '.') return false;
    at = *end ? end + 1 : end;
  }
  return true;
}

void CDebugService_ServerBindings::ConfineFileIds(CPropTable& table, u32 depth) {
  if (!table.HasBody() || depth > CServerRemoteForm::kMaxDepth) return;
  for (u32 i = 0; i < table.Size(); ++i) {
    if (const resFileId* id = table.GetValue<resFileId>(i)) {
      const qot::io::CFileId file = id->GetFileId();
      if (!IsConfinedPath(file.GetFullPath())) *table.GetValueW<resFileId>(i) = resFileId();
    } else if (dtl::vector<resFileId>* ids = table.GetValueW<dtl::vector<resFileId>>(i)) {
      for (resFileId& each : *ids)
        if (!IsConfinedPath(each.GetFileId().GetFullPath())) each = resFileId();
    } else if (CPropTable* nested = table.GetValueW<CPropTable>(i)) {
      ConfineFileIds(*nested, depth + 1);
    } else if (dtl::vector<CPropTable>* tables = table.GetValueW<dtl::vector<CPropTable>>(i)) {
      for (CPropTable& each : *tables) ConfineFileIds(each, depth + 1);
    } else if (qotBindedProperty* property = table.GetValueW<qotBindedProperty>(i)) {
      ConfineFileIds(property->GetTable(), depth + 1);
    } else if (dtl::vector<qotBindedProperty>* properties = table.GetValueW<dtl::vector<qotBindedProperty>>(i)) {
      // A vector of tables from the client arrives as these: their file ids are the client's too.
      for (qotBindedProperty& each : *properties) ConfineFileIds(each.GetTable(), depth + 1);
    }
  }
}

qotBindedObj CDebugService_ServerBindings::FindObject(const CPropTable& request) const {
  const int* handle = request.FindValue<int>(N("ObjPtr"));
  const unsigned int* type = request.FindValue<unsigned int>(N("ObjType"));
  return mForm.Find(handle ? *handle : 0, type ? *type : 0);
}

HashStringNS CDebugService_ServerBindings::FindParentAttach(const void* body) {
  for (const qotBB_Attach& attach : mAttaches)
    if (attach.GetTable().GetBody() == body) return attach.GetAttachId();
  return HashStringNS();
}

CPropTable* CDebugService_ServerBindings::FindAttach(const HashStringNS& id) {
  for (qotBB_Attach& attach : mAttaches) {
    const HashStringNS own = attach.GetAttachId();
    if (own == id) return &attach.GetTable();
    const char* rest = nullptr;
    if (SubIdOf(id, own, rest)) return FindIn(attach.GetTable(), rest);
  }
  return nullptr;
}

template <class F>
void CDebugService_ServerBindings::Wait(F&& answered) {
  const u64 start = sal::GetTickMs();
  ++mWaitDepth;
  // The network and the tasks run meanwhile, so the answer (and any other request) is handled.
  // A question asked by a client's request waits inside the update of that client's socket, whose
  // queue does not run again inside its own run: the subscribers' links are read here as well.
  while (!answered() && HasSubscribers() && mInitialised) {
    const u64 now = sal::GetTickMs();
    if (now >= start && now - start > kWaitMs) break;
    NetUpdate();
    // Handles of their own: a handler may unsubscribe a client or close its link.
    const dtl::vector<qotNetConnection> clients = GetSubscribers();
    for (const qotNetConnection& client : clients) {
      if (answered() || !mInitialised) break;
      client.ReceiveNow();
    }
    if (answered() || !mInitialised) break;
    CQueueManager::Update(GetQueueManager());
    if (answered() || !HasSubscribers()) break;
    sal::SleepMs(kWaitStepMs);
  }
  --mWaitDepth;
}

void CDebugService_ServerBindings::OnSubscribed(qotNetConnection& connection) {
  CDebugService_Server::OnSubscribed(connection);
  CPropTable root = NewTable();
  root.Add<qotBindedObj>(N("FileSystemRoot"), mFileSystemRoot);
  char name[32];
  sal::SPrintf(name, s32(sizeof name), "%d%u", mForm.Remember(mFileSystemRoot),
               mFileSystemRoot.IsValid() ? mFileSystemRoot.GetType() : 0u);
  SendTable(mMsgs->setFileSystemRoot, root, N(name), &connection);
  for (const TImage& image : mImages) SendImage(image, &connection);
  const dtl::vector<qotBB_Attach> attaches = mAttaches;
  for (const qotBB_Attach& attach : attaches) SendAttach(mMsgs->attachBinding, attach.GetAttachId(), attach.GetTable());
}

int CDebugService_ServerBindings::ShowMsgBox(const HashStringNS& text, const HashStringNS& caption, int buttons,
                                             int icon) {
  if (!mInitialised || !HasSubscribers()) return 0;
  CPropTable box = NewTable();
  box.Add<HashStringNS>(N("Message"), text);
  box.Add<HashStringNS>(N("Tittle"), caption);
  box.Add<unsigned int>(N("IdButtons"), unsigned(buttons));
  box.Add<unsigned int>(N("IdIcon"), unsigned(icon));
  SendPropTableToAll(mMsgs->showMsgBox, box, 0);
  return 0;
}

bool CDebugService_ServerBindings::QueryUserValue(CPropTable& request, const HashStringNS& message) {
  // Too deep inside other waits: not asked, as if nobody were there to answer.
  if (!mInitialised || !HasSubscribers() || mWaitDepth >= kMaxWaitDepth) return false;
  CPropTable query = NewTable();
  query.Add<qotBindedProperty>(N("Property"), qotBindedProperty(request.Clone()));
  query.Add<HashStringNS>(N("Message"), message);
  mUserValue = qotBindedProperty();
  mUserValueAnswered = false;
  if (!SendTable(mMsgs->queryUserValue, query, HashStringNS(), nullptr)) return false;
  Wait([&] { return mUserValueAnswered; });
  // Every client gone: nobody answered, the question is left as it was asked.
  if (!mUserValueAnswered && !HasSubscribers()) return false;
  request = mUserValue.IsValid() ? mUserValue.GetTable().Clone() : NewTable();
  return true;
}

bool CDebugService_ServerBindings::BuildImageRecord(const HashStringNS& name, u32 width, u32 height, const u8* pixels,
                                                    dtl::vector<u8>& out) {
  out.clear();
  const u64 bytes = u64(width) * height * 4;
  if (bytes > 0xFFFFFFFFu || (bytes && !pixels)) return false;
  const u32 length = u32(sal::StrLen(name.c_str())) + 1;
  PutU32(out, length);
  for (u32 i = 0; i < length; ++i) out.push_back(u8(name.c_str()[i]));
  PutU32(out, width);
  PutU32(out, height);
  CDynamicMemOutputStream memory(static_cast<u32>(bytes));
  {
    CCompressedOutputStream zip(&memory, kCompressionFast, kCompressionZlib);
    if (bytes && zip.Write(pixels, u32(bytes)) != u32(bytes)) return false;
    if (!zip.Finish()) return false;
  }
  PutU32(out, memory.mSize);
  for (u32 i = 0; i < memory.mSize; ++i) out.push_back(memory.mData[i]);
  return true;
}

void CDebugService_ServerBindings::SendImage(const TImage& image, const qotNetConnection* to) {
  dtl::vector<u8> record;
  if (!BuildImageRecord(image.mName, image.mWidth, image.mHeight, image.mPixels.data(), record)) return;
  if (to)
    SendRaw(mMsgs->registerImage, record.data(), s32(record.size()), *to, 0);
  else
    SendRawToAll(mMsgs->registerImage, record.data(), s32(record.size()), 0);
}

void CDebugService_ServerBindings::RegisterImage(unsigned int width, unsigned int height,
                                                 const GVec4<unsigned char>* pixels, const HashStringNS& name) {
  if (!mInitialised) return;
  const u64 bytes = u64(width) * height * 4;
  if (bytes > 0xFFFFFFFFu || (bytes && !pixels)) return;
  TImage image;
  image.mName = name;
  image.mWidth = width;
  image.mHeight = height;
  image.mPixels.resize(u32(bytes), 0);
  if (image.mPixels.size() != bytes) return;
  if (bytes) sal::MemCopy(image.mPixels.data(), pixels, u32(bytes));
  mImages.push_back(image);
  if (HasSubscribers()) SendImage(mImages.back(), nullptr);
}

void CDebugService_ServerBindings::UnRegisterImage(const HashStringNS& name) {
  if (mInitialised && HasSubscribers()) SendText(mMsgs->unRegisterImage, name);
}

void CDebugService_ServerBindings::Attach(const qotBB_Attach& attach) {
  if (!mInitialised || !attach.GetParam<bp::SendToClient>(true)) return;
  const HashStringNS id = attach.GetAttachId();
  for (u32 i = mAttaches.size(); i-- > 0;)
    if (mAttaches[i].GetAttachId() == id) {
      mAttaches.erase(mAttaches.begin() + i);
      mForm.ForgetHandlers(id);
    }
  mAttaches.push_back(qotBB_Attach(attach.GetTable().Clone()));
  SendAttach(mMsgs->attachBinding, id, mAttaches.back().GetTable());
}

void CDebugService_ServerBindings::Detach(const HashStringNS& id) {
  if (!mInitialised) return;
  bool removed = false;
  for (u32 i = 0; i < mAttaches.size();) {
    const HashStringNS own = mAttaches[i].GetAttachId();
    if (own == id) {
      mAttaches.erase(mAttaches.begin() + i);
      removed = true;
      continue;
    }
    const char* rest = nullptr;
    if (SubIdOf(id, own, rest)) {
      if (RemoveIn(mAttaches[i].GetTable(), rest)) mForm.ForgetHandlers(id);
      break;
    }
    ++i;
  }
  // A client firing a handler of a gone attach would reach an object that may be gone with it.
  if (removed) mForm.ForgetHandlers(id);
  if (removed) SendText(mMsgs->dettachBinding, id);
}

void CDebugService_ServerBindings::DetachAll() {
  if (!mInitialised) return;
  const dtl::vector<qotBB_Attach> attaches = mAttaches;
  for (const qotBB_Attach& attach : attaches) {
    mForm.ForgetHandlers(attach.GetAttachId());
    SendText(mMsgs->dettachBinding, attach.GetAttachId());
  }
  mAttaches.clear();
}

void CDebugService_ServerBindings::RefreshAttach(const HashStringNS& id, const CPropTable& params, int) {
  if (!mInitialised) return;
  CPropTable* stored = FindAttach(id);
  if (!stored) return;
  stored->Clear();
  stored->CopyValuesFrom(params);
  SendAttach(mMsgs->refreshAttach, id, params);
}

void CDebugService_ServerBindings::SendAttachCmd(const HashStringNS& id, const CPropTable& command) {
  if (!mInitialised || !HasSubscribers()) return;
  CPropTable message = NewTable();
  message.Add<CPropTable>(N("Params"), command.Clone());
  message.Add<HashStringNS>(N("AttachId"), id);
  SendTable(mMsgs->sendAttachCmd, message, id, nullptr);
}

void CDebugService_ServerBindings::RefreshBinding(const qotBindedObj& object) {
  if (!mInitialised) return;
  CPropTable message = NewTable();
  message.Add<int>(N("ObjPtr"), mForm.Remember(object));
  message.Add<unsigned int>(N("ObjType"), object.IsValid() ? object.GetType() : 0u);
  SendTable(mMsgs->refreshBinding, message, HashStringNS(), nullptr);
}

void CDebugService_ServerBindings::RefreshBindingsType(u32 type) {
  if (!mInitialised) return;
  u8 bytes[4] = {u8(type), u8(type >> 8), u8(type >> 16), u8(type >> 24)};
  SendRawToAll(mMsgs->refreshBindingsType, bytes, 4, 0);
}

void CDebugService_ServerBindings::DeleteBindedObj(const qotBindedObj& object) {
  DeleteBindedObj(object.GetConstObject());
}

void CDebugService_ServerBindings::DeleteBindedObj(const void* address) {
  if (!mInitialised) return;
  for (qotBB_Attach& attach : mAttaches) {
    CPropTable& table = attach.GetTable();
    ClearValueAt(table, address);
    const int pos = table.Find<dtl::vector<CPropTable>>(bp::SubAttaches::Name());
    if (dtl::vector<CPropTable>* subs = pos >= 0 ? table.GetValueW<dtl::vector<CPropTable>>(u32(pos)) : nullptr)
      for (CPropTable& sub : *subs) ClearValueAt(sub, address);
  }
  dtl::vector<s32> handles;
  mForm.GetHandles(address, handles);
  mForm.ForgetAddress(address);
  mForm.ForgetHandlersOf(address);
  // The client knows the object by its handle; one never sent is announced as 0.
  if (handles.empty()) handles.push_back(0);
  for (const s32 handle : handles) {
    const u32 h = u32(handle);
    u8 bytes[4] = {u8(h), u8(h >> 8), u8(h >> 16), u8(h >> 24)};
    SendRawToAll(mMsgs->deleteBinding, bytes, 4, 0);
  }
}

void CDebugService_ServerBindings::FocusAttachedControl(const HashStringNS& id) {
  if (mInitialised && FindAttach(id)) SendText(mMsgs->focusAttachedControl, id);
}

void CDebugService_ServerBindings::StartLoadingLock(const qotBB& info) {
  if (!mInitialised || !HasSubscribers()) return;
  CPropTable copy = info.GetTable().Clone();
  SendTable(mMsgs->startLoadingLock, copy, HashStringNS(), nullptr);
}

void CDebugService_ServerBindings::StopLoadingLock() {
  if (mInitialised && HasSubscribers()) SendRawToAll(mMsgs->stopLoadingLock, nullptr, 0, 0);
}

void CDebugService_ServerBindings::BeginLayoutEdit() {
  if (mInitialised) SendRawToAll(mMsgs->beginLayoutEdit, nullptr, 0, 0);
}

void CDebugService_ServerBindings::EndLayoutEdit() {
  if (mInitialised) SendRawToAll(mMsgs->endLayoutEdit, nullptr, 0, 0);
}

bool CDebugService_ServerBindings::IsInsideLayoutEdit() {
  if (!mInitialised || !HasSubscribers() || mWaitDepth >= kMaxWaitDepth) return false;
  mLayoutEdit = false;
  mLayoutEditAnswered = false;
  SendRawToAll(mMsgs->isInsideLayoutEdit, nullptr, 0, 0);
  // Ends on its own answer, not after the whole wait.
  Wait([&] { return mLayoutEditAnswered; });
  return mLayoutEdit;
}

qotBindedObj CDebugService_ServerBindings::GetFileSystemRoot() { return mFileSystemRoot; }

void CDebugService_ServerBindings::SetFileSystemRoot(const qotBindedObj& root) {
  if (!mInitialised || mFileSystemRoot.IsValid() || !root.IsValid()) return;
  mFileSystemRoot = root;
  const s32 handle = mForm.Remember(root);
  CPropTable message = NewTable();
  message.Add<qotBindedObj>(N("FileSystemRoot"), root);
  char name[32];
  sal::SPrintf(name, s32(sizeof name), "%d%u", handle, root.GetType());
  SendTable(mMsgs->setFileSystemRoot, message, N(name), nullptr);
}

namespace {

// {"ObjPtr", "ObjType"} of a request, and the object name "%d%d" its tables are written under.
CPropTable ReplyHeader(const CPropTable& request, HashStringNS& name) {
  const int* handle = request.FindValue<int>(N("ObjPtr"));
  const unsigned int* type = request.FindValue<unsigned int>(N("ObjType"));
  CPropTable reply = NewTable();
  reply.Add<int>(N("ObjPtr"), handle ? *handle : 0);
  reply.Add<unsigned int>(N("ObjType"), type ? *type : 0u);
  char text[32];
  sal::SPrintf(text, s32(sizeof text), "%d%u", handle ? *handle : 0, type ? *type : 0u);
  name = N(text);
  return reply;
}

}  // namespace

void CDebugService_ServerBindings::OnRequestActions(qotNetConnection& from, resLock& root) {
  CPropTable request;
  if (!LoadRequest(root, request)) return;
  const qotBindedObj object = FindObject(request);
  HashStringNS name;
  CPropTable reply = ReplyHeader(request, name);
  if (object.IsValid()) {
    CPropTable actions = NewTable();
    CPropTable properties = NewTable();
    object.GetActions(actions);
    object.GetProperties(properties);
    reply.Add<CPropTable>(N("actions"), actions);
    reply.Add<CPropTable>(N("properties"), properties);
  } else {
    reply.Add<CPropTable>(N("Actions"), NewTable());
  }
  SendTable(mMsgs->bindingActions, reply, name, &from);
}

void CDebugService_ServerBindings::OnRequestProperties(qotNetConnection& from, resLock& root) {
  CPropTable request;
  if (!LoadRequest(root, request)) return;
  const qotBindedObj object = FindObject(request);
  HashStringNS name;
  CPropTable reply = ReplyHeader(request, name);
  CPropTable properties = NewTable();
  if (object.IsValid()) object.GetProperties(properties);
  reply.Add<CPropTable>(N("Properties"), properties);
  SendTable(mMsgs->bindingProperties, reply, name, &from);
}

void CDebugService_ServerBindings::OnDoSetProperties(qotNetConnection&, resLock& root) {
  CPropTable request;
  if (!LoadRequest(root, request)) return;
  const qotBindedObj object = FindObject(request);
  if (!object.IsValid()) return;
  const CPropTable* properties = request.FindValue<CPropTable>(N("Properties"));
  object.SetProperties(properties && properties->HasBody() ? *properties : NewTable());
}

void CDebugService_ServerBindings::OnDoBindingAction(qotNetConnection& from, resLock& root) {
  CPropTable request;
  if (!LoadRequest(root, request)) return;
  const HashStringNS* action = request.FindValue<HashStringNS>(N("action"));
  if (!action || action->IsEmpty()) return;
  const qotBindedObj object = FindObject(request);
  if (!object.IsValid()) return;
  const CPropTable* given = request.FindValue<CPropTable>(N("Params"));
  CPropTable params = given && given->HasBody() ? *given : NewTable();
  object.DoAction(*action, params);
  const bool* wait = params.FindValue<bool>(N("WaitForResponse"));
  if (!wait || !*wait) return;
  CPropTable reply = NewTable();
  reply.Add<int>(N("ObjPtr"), *request.FindValue<int>(N("ObjPtr")));
  const unsigned int* type = request.FindValue<unsigned int>(N("ObjType"));
  reply.Add<unsigned int>(N("ObjType"), type ? *type : 0u);
  reply.Add<CPropTable>(N("Params"), params);
  SendTable(mMsgs->doActionResponse, reply, HashStringNS(), &from);
}

void CDebugService_ServerBindings::OnQueryUserValueRes(qotNetConnection&, resLock& root) {
  CPropTable answer;
  if (!LoadRequest(root, answer)) return;
  const qotBindedProperty* property = answer.FindValue<qotBindedProperty>(N("Property"));
  mUserValue = property ? *property : qotBindedProperty();
  mUserValueAnswered = true;
}

void CDebugService_ServerBindings::OnIsInsideLayoutEditRes(qotNetConnection&, const u8* bytes, s32 size) {
  if (!bytes || size != 1) return;
  mLayoutEdit = bytes[0] != 0;
  mLayoutEditAnswered = true;
}

namespace {

// "ParamsAux" {"Id", "Name"} and "Params" of a handler message.
struct THandlerCall {
  HashStringNS id;
  HashStringNS name;
  CPropTable* params = nullptr;
};

bool ReadCall(CPropTable& message, THandlerCall& call) {
  const CPropTable* aux = message.FindValue<CPropTable>(N("ParamsAux"));
  if (aux && aux->HasBody()) {
    if (const HashStringNS* id = aux->FindValue<HashStringNS>(N("Id"))) call.id = *id;
    if (const HashStringNS* name = aux->FindValue<HashStringNS>(N("Name"))) call.name = *name;
  }
  int pos = message.Find<CPropTable>(N("Params"));
  if (pos < 0) pos = int(message.Add<CPropTable>(N("Params"), NewTable()));
  call.params = message.GetValueW<CPropTable>(u32(pos));
  if (call.params && !call.params->HasBody()) call.params->CreateBody();
  return call.params != nullptr;
}

template <class T>
T Arg(const CPropTable& params, const char* name) {
  const T* value = params.FindValue<T>(N(name));
  return value ? *value : T();
}

}  // namespace

void CDebugService_ServerBindings::OnAttachEvent(qotNetConnection&, resLock& root) {
  CPropTable message;
  THandlerCall call;
  if (!LoadRequest(root, message) || !ReadCall(message, call)) return;
  const TAttachEventHandler* handler = CServerRemoteForm::FindHandler(mForm.GetAttachHandlers(), call.id, call.name);
  if (handler && *handler) (*handler)(Arg<HashStringNS>(*call.params, "IdAttach"));
}

void CDebugService_ServerBindings::OnPropertyChanged(qotNetConnection&, resLock& root) {
  CPropTable message;
  THandlerCall call;
  if (!LoadRequest(root, message) || !ReadCall(message, call)) return;
  const TPropertyValueChangedEventHandler* handler =
      CServerRemoteForm::FindHandler(mForm.GetPropertyHandlers(), call.id, call.name);
  if (handler && *handler)
    (*handler)(Arg<HashStringNS>(*call.params, "PropertyName"), Arg<qotBindedProperty>(*call.params, "Property"));
}

void CDebugService_ServerBindings::OnActionChanged(qotNetConnection&, resLock& root) {
  CPropTable message;
  THandlerCall call;
  if (!LoadRequest(root, message) || !ReadCall(message, call)) return;
  const TOnActionParamValueChanged* handler =
      CServerRemoteForm::FindHandler(mForm.GetActionHandlers(), call.id, call.name);
  if (!handler || !*handler) return;
  int pos = call.params->Find<CPropTable>(N("ActionParams"));
  if (pos < 0) pos = int(call.params->Add<CPropTable>(N("ActionParams"), NewTable()));
  CPropTable* actionParams = call.params->GetValueW<CPropTable>(u32(pos));
  if (!actionParams) return;
  if (!actionParams->HasBody()) actionParams->CreateBody();
  (*handler)(Arg<qotBindedProperty>(*call.params, "ActionOwner"), Arg<HashStringNS>(*call.params, "ActionName"),
             *actionParams, Arg<HashStringNS>(*call.params, "ChangedParam"));
}

void CDebugService_ServerBindings::OnTreeNodeEvent(qotNetConnection&, resLock& root) {
  CPropTable message;
  THandlerCall call;
  if (!LoadRequest(root, message) || !ReadCall(message, call)) return;
  const TTreeNodeEventHandler* handler = CServerRemoteForm::FindHandler(mForm.GetTreeNodeHandlers(), call.id, call.name);
  if (handler && *handler)
    (*handler)(Arg<qotBindedProperty>(*call.params, "NodeValue"), Arg<HashStringNS>(*call.params, "NodeName"),
               Arg<dtl::vector<HashStringNS>>(*call.params, "NodePath"));
}

void CDebugService_ServerBindings::OnExposerEvent(qotNetConnection& from, resLock& root) {
  CPropTable message;
  THandlerCall call;
  if (!LoadRequest(root, message) || !ReadCall(message, call)) return;
  const TExposerEventHandler* handler = CServerRemoteForm::FindHandler(mForm.GetExposerHandlers(), call.id, call.name);
  if (!handler || !*handler) return;
  const TExposerEventHandler run = *handler;
  CPropTable params = *call.params;
  run(params);
  const bool* wait = params.FindValue<bool>(N("WaitForResponse"));
  if (wait && *wait && mInitialised) SendTable(mMsgs->eventHandlerResponse, message, call.id, &from);
}

}  // namespace qoz::qot::dbg
