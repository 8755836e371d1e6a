#include "qot/debug/CClientRemoteForm.h"

#include "qot/bindings/qotBB.h"
#include "qot/dtl/TypeId.h"
#include "qot/debug/RemoteFormTables.h"
#include "qot/mem/CreateObjects.h"

namespace qoz::qot::dbg {

namespace {

using remoteform::MarkerTable;
using remoteform::NewTable;
using remoteform::Replace;
using remoteform::Wrap;

// Names are interned per use: nothing static may outlive the string table.
HashStringNS Key(const char* text) { return HashStringNS(text); }

void KeepLevel(const CPropTable& table, dtl::vector<HashStringNS>& out, u32 depth) {
  if (!table.HasBody() || depth > CClientRemoteForm::kMaxDepth) return;
  for (u32 i = 0; i < table.Size(); ++i) {
    if (const char* const* text = table.GetValue<const char*>(i)) {
      out.push_back(*text ? HashStringNS(*text) : HashStringNS());
    } else if (const CPropTable* nested = table.GetValue<CPropTable>(i)) {
      KeepLevel(*nested, out, depth + 1);
    } else if (const dtl::vector<CPropTable>* tables = table.GetValue<dtl::vector<CPropTable>>(i)) {
      for (const CPropTable& each : *tables) KeepLevel(each, out, depth + 1);
    }
  }
}

u32 RestoreLevel(CPropTable& table, const dtl::vector<HashStringNS>& strings, u32 at, u32 depth) {
  if (!table.HasBody() || depth > CClientRemoteForm::kMaxDepth) return at;
  for (u32 i = 0; i < table.Size(); ++i) {
    if (table.IsType<const char*>(i)) {
      if (at >= strings.size()) return at;
      // The table holds the text too, so it lives as long as the value that points at it.
      table.HoldText(strings[at]);
      if (const char** text = table.GetValueW<const char*>(i)) *text = strings[at].c_str();
      ++at;
    } else if (CPropTable* nested = table.GetValueW<CPropTable>(i)) {
      at = RestoreLevel(*nested, strings, at, depth + 1);
    } else if (dtl::vector<CPropTable>* tables = table.GetValueW<dtl::vector<CPropTable>>(i)) {
      for (CPropTable& each : *tables) at = RestoreLevel(each, strings, at, depth + 1);
    }
  }
  return at;
}

}  // namespace

CClientRemoteForm::~CClientRemoteForm() { Clear(); }

void CClientRemoteForm::Clear() {
  mByPair.clear();
  mByPointer.clear();
  mByAddress.clear();
  mProxyByNames.clear();
  const dtl::vector<CRemoteBindedDelegate*> proxies(mProxies);
  const dtl::vector<CRemoteBindedObj*> mirrors(mMirrors);
  mProxies.free_mem();
  mMirrors.free_mem();
  for (CRemoteBindedDelegate* proxy : proxies) cfg::DestroyObject(0, proxy);
  for (CRemoteBindedObj* mirror : mirrors) cfg::DestroyObject(0, mirror);
}

void CClientRemoteForm::ReadRemoteId(const CPropTable& table, s32& pointer, u32& type) {
  const int* p = table.HasBody() ? table.FindValue<int>(Key("ObjPtr")) : nullptr;
  const unsigned int* t = table.HasBody() ? table.FindValue<unsigned int>(Key("ObjType")) : nullptr;
  pointer = p ? *p : 0;
  type = t ? *t : 0;
}

void CClientRemoteForm::WriteRemoteId(const CRemoteBindedObj& mirror, CPropTable& table) {
  table.Add<int>(Key("ObjPtr"), s32(mirror.GetRemotePointer()));
  table.Add<unsigned int>(Key("ObjType"), mirror.GetRemoteTypeId());
}

void CClientRemoteForm::KeepStrings(const CPropTable& table, dtl::vector<HashStringNS>& out) { KeepLevel(table, out, 1); }

u32 CClientRemoteForm::RestoreStrings(CPropTable& table, const dtl::vector<HashStringNS>& strings, u32 start) {
  return RestoreLevel(table, strings, start, 1);
}

CRemoteBindedObj* CClientRemoteForm::FindMirror(s32 pointer, u32 type) const {
  const auto it = mByPair.find(TPair{pointer, type});
  return it == mByPair.end() ? nullptr : it->second;
}

CRemoteBindedObj* CClientRemoteForm::NewMirror(s32 pointer, u32 type) {
  if (mMirrors.size() >= kMaxMirrors) return nullptr;
  CRemoteBindedObj* mirror = cfg::CreateObject<CRemoteBindedObj>(0);
  if (!mirror) return nullptr;
  if (!mMirrors.push_back(mirror)) {
    cfg::DestroyObject(0, mirror);
    return nullptr;
  }
  mirror->SetOwner(mClient, HashStringNS(), u32(pointer));
  mirror->SetRemoteTypeId(type);
  mirror->GetBindedObj() = qotBindedObj(dtl::TypeId<CRemoteBindedObj>::Id(), nullptr, mirror, mirror);
  mByPointer[pointer].push_back(mirror);
  mByAddress.emplace(mirror, mirror);
  return mirror;
}

CRemoteBindedObj* CClientRemoteForm::FindOrCreateMirror(s32 pointer, u32 type) {
  if (pointer == 0) return nullptr;
  if (CRemoteBindedObj* known = FindMirror(pointer, type)) return known;
  CRemoteBindedObj* mirror = NewMirror(pointer, type);
  if (mirror) mByPair.emplace(TPair{pointer, type}, mirror);
  return mirror;
}

CRemoteBindedObj* CClientRemoteForm::CreateMirror(s32 pointer, u32 type) {
  CRemoteBindedObj* mirror = NewMirror(pointer, type);
  // The newest mirror of a pair is the one later forms of that pair find.
  if (mirror) mByPair[TPair{pointer, type}] = mirror;
  return mirror;
}

CRemoteBindedObj* CClientRemoteForm::MirrorOf(const qotBindedObj& object) const {
  if (object.GetType() != dtl::TypeId<CRemoteBindedObj>::Id()) return nullptr;
  const auto it = mByAddress.find(object.GetConstObject());
  return it == mByAddress.end() ? nullptr : it->second;
}

void CClientRemoteForm::GetMirrorsOf(s32 pointer, dtl::vector<CRemoteBindedObj*>& out) const {
  const auto it = mByPointer.find(pointer);
  if (it == mByPointer.end()) return;
  for (CRemoteBindedObj* mirror : it->second) out.push_back(mirror);
}

void CClientRemoteForm::DestroyMirrors(const dtl::vector<CRemoteBindedObj*>& mirrors) {
  if (mirrors.empty()) return;
  for (CRemoteBindedObj* mirror : mirrors) {
    if (mByAddress.erase(mirror) == 0) continue;
    const s32 pointer = s32(mirror->GetRemotePointer());
    const auto pair = mByPair.find(TPair{pointer, mirror->GetRemoteTypeId()});
    if (pair != mByPair.end() && pair->second == mirror) mByPair.erase(pair);
    const auto list = mByPointer.find(pointer);
    if (list != mByPointer.end()) {
      list->second.remove(mirror);
      if (list->second.empty()) mByPointer.erase(list);
    }
    mirror->GetBindedObj() = qotBindedObj();
  }
  // One pass over the list whatever the number destroyed.
  u32 kept = 0;
  for (u32 i = 0; i < mMirrors.size(); ++i) {
    CRemoteBindedObj* mirror = mMirrors[i];
    if (mByAddress.find(mirror) == mByAddress.end()) {
      cfg::DestroyObject(0, mirror);
      continue;
    }
    mMirrors[kept++] = mirror;
  }
  mMirrors.resize(kept);
}

CRemoteBindedDelegate* CClientRemoteForm::FindOrCreateProxy(const HashStringNS& id, const HashStringNS& name) {
  const auto it = mProxyByNames.find(TNames{id, name});
  if (it != mProxyByNames.end()) return it->second;
  if (mProxies.size() >= kMaxProxies) return nullptr;
  CRemoteBindedDelegate* proxy = cfg::CreateObject<CRemoteBindedDelegate>(0);
  if (!proxy) return nullptr;
  if (!mProxies.push_back(proxy)) {
    cfg::DestroyObject(0, proxy);
    return nullptr;
  }
  proxy->Set(mClient, id, name);
  mProxyByNames.emplace(TNames{id, name}, proxy);
  return proxy;
}

// ---- going out ----

bool CClientRemoteForm::ToRemoteForm(CPropTable& table) {
  if (!table.HasBody()) table.CreateBody();
  return ToLevel(table, 1);
}

bool CClientRemoteForm::WrapProperty(const qotBindedProperty& property, CPropTable& out, u32 depth) {
  CPropTable copy = property.GetTable().Clone();
  if (!copy.HasBody()) copy.CreateBody();
  if (!ToLevel(copy, depth + 1)) return false;
  out = Wrap(MarkerTable("qotBindedProperty"));
  out.Add<CPropTable>(Key("params"), copy);
  return true;
}

bool CClientRemoteForm::ToLevel(CPropTable& table, u32 depth) {
  if (depth > kMaxDepth) return false;
  dtl::vector<u32> remembered;
  for (u32 i = 0; i < table.Size(); ++i) {
    if (CPropTable* nested = table.GetValueW<CPropTable>(i)) {
      if (nested->HasBody() && !ToLevel(*nested, depth + 1)) return false;
    } else if (table.IsType<qotBindedObj>(i) || table.IsType<qotBindedProperty>(i) ||
               table.IsType<dtl::vector<qotBindedProperty>>(i)) {
      remembered.push_back(i);
    }
  }
  // Removing an entry moves the later ones down by one.
  u32 removed = 0;
  for (const u32 at : remembered) {
    const u32 pos = at - removed;
    if (const qotBindedObj* object = table.GetValue<qotBindedObj>(pos)) {
      if (!object->IsValid() || !object->GetConstObject()) {
        CPropTable aux = NewTable();
        aux.Add<int>(Key("ObjPtr"), 0);
        aux.Add<unsigned int>(Key("ObjType"), 0u);
        aux.Add<HashStringNS>(Key("mytype"), Key("qotBindedObj"));
        Replace(table, pos, Wrap(aux));
      } else if (const CRemoteBindedObj* mirror = MirrorOf(*object)) {
        CPropTable aux = NewTable();
        WriteRemoteId(*mirror, aux);
        aux.Add<HashStringNS>(Key("mytype"), Key("qotBindedObj"));
        Replace(table, pos, Wrap(aux));
      } else {
        // A local object has no name on the server.
        table.Erase(pos, pos + 1);
        ++removed;
      }
    } else if (const qotBindedProperty* property = table.GetValue<qotBindedProperty>(pos)) {
      const qotBindedProperty held(*property);
      CPropTable form;
      if (!WrapProperty(held, form, depth)) return false;
      Replace(table, pos, form);
    } else if (const dtl::vector<qotBindedProperty>* list = table.GetValue<dtl::vector<qotBindedProperty>>(pos)) {
      const dtl::vector<qotBindedProperty> held(*list);
      dtl::vector<CPropTable> forms;
      for (const qotBindedProperty& item : held) {
        CPropTable form;
        if (!WrapProperty(item, form, depth)) return false;
        forms.push_back(form);
      }
      Replace(table, pos, forms);
    }
  }
  return true;
}

// ---- coming in ----

bool CClientRemoteForm::FromRemoteForm(CPropTable& table, const CPropTable* enclosing) {
  if (!table.HasBody()) table.CreateBody();
  return FromLevel(table, enclosing, 1);
}

bool CClientRemoteForm::ReplaceWithProxy(CPropTable& table, u32 pos, const HashStringNS& kind, const HashStringNS& id) {
  enum { kNone, kProperty, kAction, kAttach, kTreeNode, kExposer } which = kNone;
  if (kind == Key("TPropertyValueChangedEventHandler")) which = kProperty;
  else if (kind == Key("TOnActionParamValueChanged")) which = kAction;
  else if (kind == Key("TAttachEventHandler")) which = kAttach;
  else if (kind == Key("TTreeNodeEventHandler")) which = kTreeNode;
  else if (kind == Key("TExposerEventHandler")) which = kExposer;
  if (which == kNone) return false;
  CRemoteBindedDelegate* proxy = FindOrCreateProxy(id, table.GetName(pos));
  // Past the limit the entry stays a plain table.
  if (!proxy) return true;
  using P = CRemoteBindedDelegate;
  switch (which) {
    case kProperty:
      Replace(table, pos, TPropertyValueChangedEventHandler(proxy, &P::OnPropertyValueChanged));
      break;
    case kAction:
      Replace(table, pos, TOnActionParamValueChanged(proxy, &P::OnActionParamValueChanged));
      break;
    case kAttach:
      Replace(table, pos, TAttachEventHandler(proxy, &P::OnAttachEvent));
      break;
    case kTreeNode:
      Replace(table, pos, TTreeNodeEventHandler(proxy, &P::OnTreeNodeEvent));
      break;
    default:
      Replace(table, pos, TExposerEventHandler(proxy, &P::OnExposerEvent));
      break;
  }
  return true;
}

bool CClientRemoteForm::FromLevel(CPropTable& table, const CPropTable* enclosing, u32 depth) {
  if (depth > kMaxDepth) return false;
  // The count is read again each time round: entries are replaced as the walk goes.
  for (u32 i = 0; i < table.Size(); ++i) {
    if (const dtl::vector<CPropTable>* list = table.GetValue<dtl::vector<CPropTable>>(i)) {
      const dtl::vector<CPropTable> held(*list);
      dtl::vector<CPropTable> collected;
      for (const CPropTable& each : held) {
        CPropTable element = each;
        if (!element.HasBody()) continue;
        const CPropTable* aux = element.FindValue<CPropTable>(Key("ParamsAux"));
        if (aux && aux->Size() > 0) {
          const CPropTable* params = element.FindValue<CPropTable>(Key("Params"));
          CPropTable inner = params && params->HasBody() ? *params : NewTable();
          if (!FromLevel(inner, &table, depth + 1)) return false;
          collected.push_back(inner.Clone());
        } else if (!FromLevel(element, &table, depth + 1)) {
          return false;
        }
      }
      if (!collected.empty()) Replace(table, i, collected);
      continue;
    }
    CPropTable* nestedSlot = table.GetValueW<CPropTable>(i);
    if (!nestedSlot || !nestedSlot->HasBody()) continue;
    CPropTable nested = *nestedSlot;
    const int auxPos = nested.Find<CPropTable>(Key("ParamsAux"));
    if (auxPos < 0) {
      if (!FromLevel(nested, &table, depth + 1)) return false;
      continue;
    }
    const CPropTable aux = *nested.GetValue<CPropTable>(u32(auxPos));
    nested.Erase(u32(auxPos), u32(auxPos) + 1);
    const HashStringNS* found = aux.HasBody() ? aux.FindValue<HashStringNS>(Key("mytype")) : nullptr;
    const HashStringNS kind = found ? *found : HashStringNS();
    const HashStringNS* idFound = aux.HasBody() ? aux.FindValue<HashStringNS>(Key("Id")) : nullptr;
    const HashStringNS id = idFound ? *idFound : HashStringNS();
    if (kind.IsEmpty()) continue;
    if (kind == Key("qotBindedObj")) {
      s32 pointer = 0;
      u32 type = 0;
      ReadRemoteId(aux, pointer, type);
      CRemoteBindedObj* mirror = pointer ? FindOrCreateMirror(pointer, type) : nullptr;
      Replace(table, i, mirror ? mirror->GetBindedObj() : qotBindedObj());
    } else if (kind == Key("qotBindedProperty")) {
      const CPropTable* params = nested.FindValue<CPropTable>(Key("params"));
      CPropTable inner = params && params->HasBody() ? *params : NewTable();
      if (!FromLevel(inner, &table, depth + 1)) return false;
      Replace(table, i, qotBindedProperty(inner.Clone()));
    } else if (kind == Key("ParentAttachImp")) {
      // The builders keep a child's link to its parent as a weak table handle.
      qotBB_Attach parent = mAttachLookup ? mAttachLookup(id) : qotBB_Attach(CPropTable());
      CPropTableWeak link;
      if (mAttachLookup && parent.GetTable().Size() > 0) link = CPropTableWeak(parent.GetTable());
      else if (enclosing && enclosing->HasBody()) link = CPropTableWeak(*enclosing);
      Replace(table, i, link);
    } else {
      ReplaceWithProxy(table, i, kind, id);
    }
  }
  return true;
}

}  // namespace qoz::qot::dbg
