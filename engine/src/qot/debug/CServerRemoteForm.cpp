#include "qot/debug/CServerRemoteForm.h"

#include "qot/debug/RemoteFormTables.h"
#include "sal/crt.h"

namespace qoz::qot::dbg {

namespace {

using remoteform::MarkerTable;
using remoteform::Replace;
using remoteform::Wrap;

// Names are interned per use: nothing static may outlive the string table.
HashStringNS Key(const char* text) { return HashStringNS(text); }

// The full attach id of a nested table: its "AttachId" after the enclosing table's id.
HashStringNS NestedName(const CPropTable& nested, const HashStringNS& outer) {
  const HashStringNS* id = nested.FindValue<HashStringNS>(Key("AttachId"));
  if (!id || id->IsEmpty()) return HashStringNS();
  if (outer.IsEmpty()) return *id;
  char text[1024];
  sal::SPrintf(text, s32(sizeof text), "%s::%s", outer.c_str(), id->c_str());
  return HashStringNS(text);
}

bool ReadBufferSize(const CPropTable& table, u32& out) {
  if (const unsigned int* size = table.FindValue<unsigned int>(Key("BufferSize"))) {
    out = *size;
    return true;
  }
  if (const int* size = table.FindValue<int>(Key("BufferSize"))) {
    out = *size > 0 ? u32(*size) : 0;
    return true;
  }
  return false;
}

// The id itself or an id below it ("id::..."), letters in any case.
bool IsAtOrBelow(const HashStringNS& candidate, const HashStringNS& id) {
  if (candidate == id) return true;
  const char* c = candidate.c_str();
  const char* i = id.c_str();
  if (!*i) return false;
  for (; *i; ++c, ++i) {
    const char a = *c >= 'A' && *c <= 'Z' ? char(*c - 'A' + 'a') : *c;
    const char b = *i >= 'A' && *i <= 'Z' ? char(*i - 'A' + 'a') : *i;
    if (!a || a != b) return false;
  }
  return c[0] == ':' && c[1] == ':';
}

}  // namespace

void CServerRemoteForm::ForgetHandlersOf(const void* object) {
  if (!object) return;
  const auto bound = [object](const auto& entry) { return entry.mHandler.object() == object; };
  mAction.RemoveIf(bound);
  mProperty.RemoveIf(bound);
  mAttach.RemoveIf(bound);
  mTreeNode.RemoveIf(bound);
  mExposer.RemoveIf(bound);
}

void CServerRemoteForm::ForgetHandlers(const HashStringNS& attachId) {
  if (attachId.IsEmpty()) return;
  const auto below = [&attachId](const auto& entry) { return IsAtOrBelow(entry.mId, attachId); };
  mAction.RemoveIf(below);
  mProperty.RemoveIf(below);
  mAttach.RemoveIf(below);
  mTreeNode.RemoveIf(below);
  mExposer.RemoveIf(below);
}

s32 CServerRemoteForm::Remember(const qotBindedObj& object) {
  if (!object.IsValid()) return 0;
  if (const s32 known = GetHandle(object)) return known;
  // A session that ran out of handles sends no more objects rather than reuse one.
  if (mNextHandle <= 0 || mNextHandle == 0x7FFFFFFF) return 0;
  const s32 handle = mNextHandle++;
  mByHandle.emplace(handle, object);
  mByAddress[object.GetConstObject()].push_back(handle);
  return handle;
}

s32 CServerRemoteForm::GetHandle(const qotBindedObj& object) const {
  const auto it = mByAddress.find(object.GetConstObject());
  if (it == mByAddress.end()) return 0;
  for (const s32 handle : it->second)
    if (mByHandle.at(handle) == object) return handle;
  return 0;
}

qotBindedObj CServerRemoteForm::Find(s32 handle, u32 type) const {
  if (handle == 0) return qotBindedObj();
  const auto it = mByHandle.find(handle);
  if (it == mByHandle.end() || it->second.GetType() != type) return qotBindedObj();
  return it->second;
}

void CServerRemoteForm::GetHandles(const void* address, dtl::vector<s32>& out) const {
  const auto it = mByAddress.find(address);
  if (it == mByAddress.end()) return;
  for (const s32 handle : it->second) out.push_back(handle);
}

void CServerRemoteForm::ForgetAddress(const void* address) {
  const auto it = mByAddress.find(address);
  if (it == mByAddress.end()) return;
  for (const s32 handle : it->second) mByHandle.erase(handle);
  mByAddress.erase(it);
}

void CServerRemoteForm::Clear() {
  mByHandle.clear();
  mByAddress.clear();
  mAction.Clear();
  mProperty.Clear();
  mAttach.Clear();
  mTreeNode.Clear();
  mExposer.Clear();
}

bool CServerRemoteForm::Write(CPropTable& table, const HashStringNS& name, const HashStringNS& attachPath) {
  if (!table.HasBody()) table.CreateBody();
  return WriteLevel(table, name, attachPath, 1);
}

bool CServerRemoteForm::Read(CPropTable& table) {
  if (!table.HasBody()) table.CreateBody();
  return ReadLevel(table, 1);
}

bool CServerRemoteForm::WriteProperty(const qotBindedProperty& property, const HashStringNS& name,
                                      const HashStringNS& path, CPropTable& out, u32 depth) {
  CPropTable copy = property.GetTable().Clone();
  if (!copy.HasBody()) copy.CreateBody();
  const int value = copy.FindByName(Key("Value"));
  u32 size = 0;
  if (value >= 0 && copy.IsType<const void*>(u32(value)) && ReadBufferSize(copy, size) && size != 0) {
    const void* const* pointer = copy.GetValue<const void*>(u32(value));
    const u8* bytes = pointer ? static_cast<const u8*>(*pointer) : nullptr;
    // The whole buffer (the original copied only every other count, half of it); none too large.
    if (bytes && size <= kMaxBufferBytes) {
      dtl::vector<u8> data;
      data.resize(size, 0);
      if (data.size() == size) {
        sal::MemCopy(data.data(), bytes, size);
        copy.Erase(u32(value), u32(value) + 1);
        copy.Add<dtl::vector<u8>>(Key("Value"), data);
      }
    }
  }
  if (!WriteLevel(copy, name, path, depth + 1)) return false;
  CPropTable aux = MarkerTable("qotBindedProperty");
  out = Wrap(aux);
  out.Add<CPropTable>(Key("params"), copy);
  return true;
}

bool CServerRemoteForm::WriteNested(CPropTable& nested, const HashStringNS& path, u32 depth) {
  // A nested attach is named by its full id; any other nested table by the empty name, its
  // attaches still below the enclosing attach.
  const HashStringNS full = NestedName(nested, path);
  const bool attach = !full.IsEmpty();
  return WriteLevel(nested, full, attach ? full : path, depth + 1);
}

bool CServerRemoteForm::WriteLevel(CPropTable& table, const HashStringNS& name, const HashStringNS& path,
                                   u32 depth) {
  if (depth > kMaxDepth) return false;
  dtl::vector<u32> special;
  for (u32 i = 0; i < table.Size(); ++i) {
    if (table.IsType<CPropTable>(i)) {
      CPropTable* nested = table.GetValueW<CPropTable>(i);
      if (nested && nested->HasBody() && !WriteNested(*nested, path, depth)) return false;
    } else if (table.IsType<dtl::vector<CPropTable>>(i)) {
      dtl::vector<CPropTable>* nested = table.GetValueW<dtl::vector<CPropTable>>(i);
      for (u32 k = 0; nested && k < nested->size(); ++k)
        if ((*nested)[k].HasBody() && !WriteNested((*nested)[k], path, depth)) return false;
    } else if (table.IsType<qotBindedObj>(i) || table.IsType<qotBindedProperty>(i) ||
               table.IsType<dtl::vector<qotBindedProperty>>(i) || table.IsType<TOnActionParamValueChanged>(i) ||
               table.IsType<TPropertyValueChangedEventHandler>(i) || table.IsType<TAttachEventHandler>(i) ||
               table.IsType<TTreeNodeEventHandler>(i) || table.IsType<TExposerEventHandler>(i) ||
               table.IsType<const void*>(i)) {
      special.push_back(i);
    }
  }
  for (const u32 pos : special) {
    const HashStringNS entry = table.GetName(pos);
    if (const qotBindedObj* object = table.GetValue<qotBindedObj>(pos)) {
      CPropTable aux = MarkerTable("qotBindedObj");
      aux.Add<int>(Key("ObjPtr"), Remember(*object));
      aux.Add<unsigned int>(Key("ObjType"), object->IsValid() ? object->GetType() : 0u);
      Replace(table, pos, Wrap(aux));
    } else if (const qotBindedProperty* property = table.GetValue<qotBindedProperty>(pos)) {
      const qotBindedProperty held(*property);
      CPropTable form;
      if (!WriteProperty(held, name, path, form, depth)) return false;
      Replace(table, pos, form);
    } else if (const dtl::vector<qotBindedProperty>* list = table.GetValue<dtl::vector<qotBindedProperty>>(pos)) {
      const dtl::vector<qotBindedProperty> held(*list);
      dtl::vector<CPropTable> forms;
      for (const qotBindedProperty& item : held) {
        CPropTable form;
        if (!WriteProperty(item, name, path, form, depth)) return false;
        forms.push_back(form);
      }
      Replace(table, pos, forms);
    } else if (const void* const* pointer = table.GetValue<const void*>(pos)) {
      if (entry == Key("ParentAttachImp")) {
        if (!*pointer) continue;
        CPropTable aux = MarkerTable("ParentAttachImp");
        aux.Add<HashStringNS>(Key("Id"), mParentLookup ? mParentLookup(*pointer) : HashStringNS());
        Replace(table, pos, Wrap(aux));
      } else {
        Replace(table, pos, HashStringNS("Valor no soportado"));
      }
    } else {
      const char* kind = nullptr;
      if (const auto* d = table.GetValue<TOnActionParamValueChanged>(pos)) {
        mAction.Add(name, entry, *d);
        kind = "TOnActionParamValueChanged";
      } else if (const auto* d2 = table.GetValue<TPropertyValueChangedEventHandler>(pos)) {
        mProperty.Add(name, entry, *d2);
        kind = "TPropertyValueChangedEventHandler";
      } else if (const auto* d3 = table.GetValue<TAttachEventHandler>(pos)) {
        mAttach.Add(name, entry, *d3);
        kind = "TAttachEventHandler";
      } else if (const auto* d4 = table.GetValue<TTreeNodeEventHandler>(pos)) {
        mTreeNode.Add(name, entry, *d4);
        kind = "TTreeNodeEventHandler";
      } else if (const auto* d5 = table.GetValue<TExposerEventHandler>(pos)) {
        mExposer.Add(name, entry, *d5);
        kind = "TExposerEventHandler";
      }
      if (!kind) continue;
      CPropTable aux = MarkerTable(kind);
      aux.Add<HashStringNS>(Key("Id"), name);
      Replace(table, pos, Wrap(aux));
    }
  }
  return true;
}

bool CServerRemoteForm::ReadLevel(CPropTable& table, u32 depth) {
  if (depth > kMaxDepth) return false;
  for (u32 i = 0; i < table.Size(); ++i) {
    if (const dtl::vector<CPropTable>* list = table.GetValue<dtl::vector<CPropTable>>(i)) {
      const dtl::vector<CPropTable> held(*list);
      dtl::vector<qotBindedProperty> properties;
      for (const CPropTable& element : held) {
        const CPropTable* params = element.HasBody() ? element.FindValue<CPropTable>(Key("Params")) : nullptr;
        CPropTable copy = params ? params->Clone() : CPropTable();
        if (!copy.HasBody()) copy.CreateBody();
        if (!ReadLevel(copy, depth + 1)) return false;
        properties.push_back(qotBindedProperty(copy));
      }
      Replace(table, i, properties);
      continue;
    }
    CPropTable* nested = table.GetValueW<CPropTable>(i);
    if (!nested || !nested->HasBody()) continue;
    const CPropTable* aux = nested->FindValue<CPropTable>(Key("ParamsAux"));
    const HashStringNS* kind = aux && aux->HasBody() ? aux->FindValue<HashStringNS>(Key("mytype")) : nullptr;
    if (!kind || kind->IsEmpty()) {
      if (!ReadLevel(*nested, depth + 1)) return false;
    } else if (*kind == Key("qotBindedObj")) {
      const int* handle = aux->FindValue<int>(Key("ObjPtr"));
      const unsigned int* type = aux->FindValue<unsigned int>(Key("ObjType"));
      const s32 h = handle ? *handle : 0;
      const u32 t = type ? *type : 0;
      if (h == 0 || t == 0xFFFFFFFFu) continue;
      const qotBindedObj object = Find(h, t);
      if (object.IsValid()) Replace(table, i, object);
    } else if (*kind == Key("qotBindedProperty")) {
      const CPropTable* params = nested->FindValue<CPropTable>(Key("params"));
      CPropTable copy = params && params->HasBody() ? params->Clone() : CPropTable();
      if (!copy.HasBody()) copy.CreateBody();
      if (!ReadLevel(copy, depth + 1)) return false;
      Replace(table, i, qotBindedProperty(copy));
    }
  }
  return true;
}

}  // namespace qoz::qot::dbg
