// Debug desktop binding descriptions.
#include "qot/debug/dsk/CCtrlDesc.h"

#include "numeric/GVec.h"
#include "qot/bindings/CExpose.h"

namespace qoz::qot::dbg::dsk {
namespace bp = bindingparams;
namespace {
const HashStringConst kBooleanEditor("BooleanEditor");
const HashStringConst kDockStackContainer("DockStackContainer");
const HashStringConst kMenuStrip("MenuStrip");
const HashStringConst kContextMenuStrip("ContextMenuStrip");
const HashStringConst kStripItem("StripItem");
const HashStringConst kTextLabel("TextLabel");
}  // namespace

CCtrlDesc::CCtrlDesc(const HashStringNS& name) {
  if (name.GetLength() > 0) mAttach.SetAttachId(name);
}

void CCtrlDesc::Attach(const HashStringNS& location, const HashStringNS& title, int combineMode, float combineSize) {
  if (!title.IsEmpty()) mAttach.SetTitle(title);
  if (!location.IsEmpty()) mAttach.SetLocation(location);
  mAttach.SetCombineMode(combineMode).SetCombineSize(combineSize);
  ExposeAttach(mAttach);
}

void CCtrlDesc::Detach() { ExposeDetach(mAttach.GetFullAttachId()); }

void CCtrlDesc::Refresh(int flags) { ExposeRefreshAttach(mAttach.GetFullAttachId(), flags); }

CBooleanEditorDesc::CBooleanEditorDesc(const HashStringNS& name, const HashStringNS& icon,
                                       const GVec2<unsigned int>& iconSize, const char* text, const char* tooltip)
    : CCtrlDesc(name) {
  mAttach.SetEditorName(kBooleanEditor)
      .SetParam<bp::BooleanEditorStyle>(1)
      .SetParam<bp::Value<bool>>(false)
      .SetParam<bp::Icon>(icon)
      .SetParam<bp::IconSize>(iconSize)
      .SetParam<bp::Text>(text)
      .SetParam<bp::Tooltip>(tooltip)
      .SetParam<bp::ValueChangedHandler>(bp::THandler(this, &CBooleanEditorDesc::OnValueChanged));
}

CBooleanEditorDesc::~CBooleanEditorDesc() {
  CPropTable& table = mAttach.GetTable();
  const int pos = table.Find<bp::THandler>(bp::ValueChangedHandler::Name());
  if (pos < 0) return;
  const bp::THandler* stored = table.GetValue<bp::THandler>(static_cast<u32>(pos));
  if (!stored || *stored != bp::THandler(this, &CBooleanEditorDesc::OnValueChanged)) return;
  table.Erase(static_cast<u32>(pos), static_cast<u32>(pos) + 1);
  Refresh(1);
}

void CBooleanEditorDesc::OnValueChanged(CPropTable& change) {
  mAttach.SetParam<bp::Value<bool>>(false);
  Refresh(1);
  HashStringNS id;
  change.GetValue<HashStringNS>(bp::AttachId::Name(), id);
  ValueChanged(id);
}

CDockStackContainerDesc::CDockStackContainerDesc(const HashStringNS& name, int orientation, bool allowResizing,
                                                 int separatorSize, int separatorStyle)
    : CCtrlDesc(name) {
  mAttach.SetEditorName(kDockStackContainer)
      .SetParam<bp::ContainerOrientation>(orientation)
      .SetParam<bp::ContainerAllowResizing>(allowResizing)
      .SetParam<bp::ContainerSeparatorSize>(separatorSize)
      .SetParam<bp::ContainerSeparatorStyle>(separatorStyle);
}

CDockStackContainerDesc& CDockStackContainerDesc::SetContainerOrientation(int orientation) {
  mAttach.SetParam<bp::ContainerOrientation>(orientation);
  return *this;
}

CDockStackContainerDesc& CDockStackContainerDesc::SetContainerAllowResizing(bool allow) {
  mAttach.SetParam<bp::ContainerAllowResizing>(allow);
  return *this;
}

CDockStackContainerDesc& CDockStackContainerDesc::SetContainerSeparatorSize(int size) {
  mAttach.SetParam<bp::ContainerSeparatorSize>(size);
  return *this;
}

CDockStackContainerDesc& CDockStackContainerDesc::AddDockedItem(float size, const CCtrlDesc& item) {
  qotBB_Attach child = item.GetAttach();
  child.SetParam<bp::SubAttachSize>(size);
  mAttach.InsertSubAttach(child, mAttach.GetSubAttachCount());
  return *this;
}

CStripDesc::CStripDesc(const HashStringNS& name) : CCtrlDesc(name) { mAttach.SetEditorName(kMenuStrip); }

CStripDesc& CStripDesc::AddStripSubItem(const CCtrlDesc& item) {
  mAttach.AddSubAttach(item.GetAttach());
  return *this;
}

CStripDesc& CStripDesc::RemoveStripSubItem(const HashStringNS& id) {
  mAttach.RemoveSubAttach(id);
  return *this;
}

bool CStripDesc::FindStripSubItem(const HashStringNS& id, CStripItemDesc& out) const {
  const u32 count = mAttach.GetSubAttachCount();
  for (u32 i = 0; i < count; ++i) {
    const qotBB_Attach item = mAttach.GetSubAttach(i);
    if (item.GetAttachId() != id) continue;
    out.mAttach = item;
    return true;
  }
  return false;
}

CMenuStripDesc::CMenuStripDesc(const HashStringNS& name) : CStripDesc(name) { mAttach.SetEditorName(kMenuStrip); }

CContextMenuStripDesc::CContextMenuStripDesc() { mAttach.SetEditorName(kContextMenuStrip); }

CStripItemDesc::CStripItemDesc() : CCtrlDesc(HashStringNS()) { mAttach.SetEditorName(kStripItem); }

CStripItemDesc::CStripItemDesc(const HashStringNS& name, const char* text, const char* tooltip) : CCtrlDesc(name) {
  mAttach.SetParam<bp::Text>(text).SetParam<bp::Tooltip>(tooltip).SetEditorName(kStripItem);
}

CStripItemDesc::CStripItemDesc(const HashStringNS& name, const qotBindedObj& value, const char* text,
                               const char* tooltip)
    : CCtrlDesc(name) {
  mAttach.SetParam<bp::Value<qotBindedObj>>(value)
      .SetParam<bp::Text>(text)
      .SetParam<bp::Tooltip>(tooltip)
      .SetEditorName(kStripItem);
}

CStripItemDesc::CStripItemDesc(const qotBB_Attach& attach) : CCtrlDesc(HashStringNS()) { mAttach = attach; }

CStripItemDesc& CStripItemDesc::SetChecked(bool checked) {
  mAttach.SetParam<bp::Checked>(checked);
  return *this;
}

CStripItemDesc& CStripItemDesc::SetActionHandler(const bp::THandler& handler) {
  mAttach.SetParam<bp::ActionHandler>(handler);
  return *this;
}

CTextLabelDesc::CTextLabelDesc(const HashStringNS& name, const char* text, float fontSize, bool bold, bool italic,
                               bool underline)
    : CCtrlDesc(name) {
  mAttach.SetParam<bp::Value<const char*>>(text)
      .SetEditorName(kTextLabel)
      .SetParam<bp::FontSize>(fontSize)
      .SetParam<bp::FontBold>(bold)
      .SetParam<bp::FontItalic>(italic)
      .SetParam<bp::FontUnderline>(underline);
}

CTextLabelDesc& CTextLabelDesc::SetValue(const char* text) {
  mAttach.SetParam<bp::Value<const char*>>(text);
  return *this;
}

}  // namespace qoz::qot::dbg::dsk
