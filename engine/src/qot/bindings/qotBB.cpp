// The binding builder.
#include "qot/bindings/qotBB.h"

#include "numeric/GColor.h"
#include "numeric/GVec.h"
#include "qot/bindings/qotBindedProperty.h"
#include "qot/io/CFileId.h"

namespace qoz {
namespace qot {
namespace bindingparams::names {
// Defined in vocabulary order, so the names are created in that order.
#define QOZ_BINDING_PARAM_NAME(N) const HashStringConst k##N(#N);
QOZ_BINDING_PARAM_NAMES(QOZ_BINDING_PARAM_NAME)
#undef QOZ_BINDING_PARAM_NAME
}  // namespace bindingparams::names

namespace {
const HashStringConst kParentAttachImp("ParentAttachImp");
const HashStringConst kSeparator("::");

// Editor names by EEditorName_BPU value, style names by EEditorStyle_BPU value.
const HashStringConst kEditorNames[] = {
    HashStringConst("ColorEditor"),   HashStringConst("ArrayEditor"),        HashStringConst("StringEditor"),
    HashStringConst("TextEditor"),    HashStringConst("FlagMaskEditor"),     HashStringConst("RangedIntegralEditor"),
    HashStringConst("R3DirectionPicker"), HashStringConst("QuaternionEditor"),
};
const HashStringConst kEditorStyles[] = {HashStringConst("DropDown"), HashStringConst("Modal")};

// The value types that parameters are stored with, filled at start like the descriptors of the rest
// of the runtime.
struct TBuildParamTypes {
  TBuildParamTypes() {
    BuildPropTypes<HashStringNS, bool, int, unsigned int, unsigned char, unsigned short, signed char, short, float,
                   const char*, const void*, GVec2<float>, GVec3<float>, GVec4<float>, GVec2<unsigned int>,
                   CPropTable, dtl::vector<CPropTable>, dtl::vector<HashStringNS>,
                   dtl::vector<bindingparams::TNamedValue>, bindingparams::THandler, qotBindedObj, io::CFileId,
                   CPropTableWeak>();
    BuildBindedPropertyPropTypes();
  }
} gBuildParamTypes;
}  // namespace

bool BuildBindedPropertyPropTypes() {
  BuildPropTypes<qotBindedProperty, dtl::vector<qotBindedProperty>>();
  return true;
}

const HashStringNS& bindingparams::ParentAttachImp::Name() { return kParentAttachImp; }

EAttachIdMatch MatchAttachId(const HashStringNS& attachId, const HashStringNS& sought, HashStringNS& rest) {
  if (attachId == sought) return kAttachIdMatch;
  const u32 length = attachId.GetLength();
  const u32 total = sought.GetLength();
  // Descend only where the separator follows the attach's id: "Menu" must not capture "MenuBar".
  if (length == 0 || total < length + 2) return kAttachIdNone;
  const char* text = sought.c_str();
  if (text[length] != ':' || text[length + 1] != ':') return kAttachIdNone;
  if (HashStringNS(text, length) != attachId) return kAttachIdNone;
  rest = HashStringNS(text + length + 2, total - length - 2);
  return kAttachIdDescend;
}

}  // namespace qot

namespace bp = qot::bindingparams;

qot::HashStringNS GetEditorName_BPU(int editor) {
  if (editor < 0 || editor >= static_cast<int>(sizeof(qot::kEditorNames) / sizeof(qot::kEditorNames[0])))
    return qot::HashStringNS();
  return qot::kEditorNames[editor];
}

qot::HashStringNS GetEditorStyleName_BPU(int style) {
  if (style < 0 || style >= static_cast<int>(sizeof(qot::kEditorStyles) / sizeof(qot::kEditorStyles[0])))
    return qot::HashStringNS();
  return qot::kEditorStyles[style];
}

qotBB_Action::qotBB_Action() {
  CPropTable params;
  params.CreateBody();
  SetParam<bp::Value<CPropTable>>(params);
}

qot::HashStringNS qotBB_Attach::GetAttachId() const { return GetParam<bp::AttachId>(qot::HashStringNS()); }

qotBB_Attach& qotBB_Attach::SetTargetSelection(const qotSelection& selection) {
  qot::CSelection* s = selection.Get();
  return SetParam<bp::TargetSelection>(qotBindedObj(dtl::TypeId<qot::CSelection>::Id(), s, s, s));
}

qotSelection qotBB_Attach::GetTargetSelection() const {
  const qotBindedObj none;
  const qotBindedObj& target = GetParam<bp::TargetSelection>(none);
  if (target.GetType() != dtl::TypeId<qot::CSelection>::Id() || !target.GetConstObject()) return qotSelection();
  return qotSelection(static_cast<qot::CSelection*>(const_cast<void*>(target.GetConstObject())));
}

qotBB_Attach& qotBB_Attach::SetParams(const CPropTable& params) {
  mTable.CopyValuesFrom(params);
  return *this;
}

bool qotBB_Attach::GetParent(qotBB_Attach& out) const {
  const CPropTableWeak* link = mTable.FindValue<CPropTableWeak>(bp::ParentAttachImp::Name());
  if (!link) return false;
  const CPropTable parent = link->Lock();
  if (!parent.HasBody()) return false;
  out = qotBB_Attach(parent);
  return true;
}

qot::HashStringNS qotBB_Attach::GetFullAttachId() const {
  qot::HashStringNS id = GetAttachId();
  qotBB_Attach current = *this;
  qotBB_Attach parent;
  while (current.GetParent(parent)) {
    id = parent.GetAttachId() + qot::kSeparator.Get() + id;
    current = parent;
  }
  return id;
}

qotBB_Attach& qotBB_Attach::InsertSubAttach(const qotBB_Attach& child, u32 index) {
  // Through a copy: the child may be this attach's own handle.
  qotBB_Attach linked(child);
  linked.SetParam<bp::ParentAttachImp>(CPropTableWeak(mTable));
  return InsertVectorSubItem<bp::SubAttaches>(index, linked.GetTable());
}

u32 qotBB_Attach::GetSubAttachCount() const {
  const dtl::vector<CPropTable>* children = mTable.FindValue<dtl::vector<CPropTable>>(bp::SubAttaches::Name());
  return children ? children->size() : 0;
}

qotBB_Attach qotBB_Attach::GetSubAttach(u32 index) const {
  const dtl::vector<CPropTable>* children = mTable.FindValue<dtl::vector<CPropTable>>(bp::SubAttaches::Name());
  if (!children || index >= children->size()) return qotBB_Attach();
  return qotBB_Attach((*children)[index]);
}

qotBB_Attach& qotBB_Attach::RemoveSubAttach(const qot::HashStringNS& id) {
  const int pos = mTable.Find<dtl::vector<CPropTable>>(bp::SubAttaches::Name());
  if (pos < 0) return *this;
  dtl::vector<CPropTable>* children = mTable.GetValueW<dtl::vector<CPropTable>>(static_cast<u32>(pos));
  if (!children) return *this;
  for (u32 i = 0; i < children->size(); ++i) {
    if (qotBB_Attach((*children)[i]).GetAttachId() != id) continue;
    children->erase(children->begin() + i);
    break;
  }
  return *this;
}

namespace {
bool FindIn(const qotBB_Attach& parent, const qot::HashStringNS& id, bool deep, qotBB_Attach& out) {
  const u32 count = parent.GetSubAttachCount();
  for (u32 i = 0; i < count; ++i) {
    const qotBB_Attach child = parent.GetSubAttach(i);
    qot::HashStringNS rest;
    switch (qot::MatchAttachId(child.GetAttachId(), id, rest)) {
      case qot::kAttachIdMatch:
        out = child;
        return true;
      case qot::kAttachIdDescend:
        // A path that leads nowhere inside this child may still be the exact id of a later one.
        if (deep && FindIn(child, rest, true, out)) return true;
        break;
      case qot::kAttachIdNone:
        break;
    }
  }
  return false;
}
}  // namespace

qotBB_Attach qotBB_Attach::FindSubAttach(const qot::HashStringNS& id, bool deep) const {
  qotBB_Attach found;
  FindIn(*this, id, deep, found);
  return found;
}

}  // namespace qoz
