#pragma once
// Binding descriptions of the debug desktop's widgets. The game does not draw them: each description
// is an attach (a parameter table whose "EditorName" names the widget kind) that the exposer core
// hands to the registered exposers, and the debugging tool builds the widget from it and calls the
// delegates stored in the table when the user acts.
//
// Copies of a description share its table, so what is written after Attach is what the next Refresh
// sends. Parameters of type const char* hold the caller's pointer (callers pass string constants).
#include "qot/bindings/qotBB.h"
#include "qot/dtl/delegate.h"

namespace qoz::qot::dbg::dsk {

class CStripItemDesc;

class CCtrlDesc {
 public:
  // "AttachId" = name, unless the name is empty.
  explicit CCtrlDesc(const HashStringNS& name);
  CCtrlDesc(const CCtrlDesc&) = default;
  CCtrlDesc& operator=(const CCtrlDesc&) = default;
  virtual ~CCtrlDesc() = default;

  // A builder sharing the description's table.
  qotBB_Attach GetAttach() const { return mAttach; }
  // Writes "Title" and "Location" (each only when not empty), "CombineMode" and "CombineSize", then
  // hands the description to the exposer core, which shows only descriptions with an attach id.
  void Attach(const HashStringNS& location, const HashStringNS& title, int combineMode, float combineSize);
  void Detach();
  // Every exposer receives the full attach id, the current table and the flags.
  void Refresh(int flags);

 protected:
  friend class CStripDesc;
  qotBB_Attach mAttach;
};

// A push button: each change the tool reports is passed to the listeners with the change's
// "AttachId", and the value goes back to false.
class CBooleanEditorDesc : public CCtrlDesc {
 public:
  CBooleanEditorDesc(const HashStringNS& name, const HashStringNS& icon, const GVec2<unsigned int>& iconSize,
                     const char* text, const char* tooltip);
  // The table keeps a delegate to this object: a copy would leave it calling the wrong one.
  CBooleanEditorDesc(const CBooleanEditorDesc&) = delete;
  CBooleanEditorDesc& operator=(const CBooleanEditorDesc&) = delete;
  // Unhooks its own "ValueChangedHandler" (a handler somebody else stored stays) and refreshes.
  ~CBooleanEditorDesc() override;

  void OnValueChanged(CPropTable& change);

  dtl::multicastdelegate<void(const HashStringNS&)> ValueChanged;
};

class CDockStackContainerDesc : public CCtrlDesc {
 public:
  CDockStackContainerDesc(const HashStringNS& name, int orientation, bool allowResizing, int separatorSize,
                          int separatorStyle);
  CDockStackContainerDesc& SetContainerOrientation(int orientation);
  CDockStackContainerDesc& SetContainerAllowResizing(bool allow);
  CDockStackContainerDesc& SetContainerSeparatorSize(int size);
  // The item's "SubAttachSize" = size, then the item goes at the end of the container's sub-attaches.
  CDockStackContainerDesc& AddDockedItem(float size, const CCtrlDesc& item);
};

class CStripDesc : public CCtrlDesc {
 public:
  CStripDesc() : CStripDesc(HashStringNS()) {}
  explicit CStripDesc(const HashStringNS& name);
  CStripDesc& AddStripSubItem(const CCtrlDesc& item);
  CStripDesc& RemoveStripSubItem(const HashStringNS& id);
  // Makes out share the table of the first item with that id; false (out unchanged) without one.
  bool FindStripSubItem(const HashStringNS& id, CStripItemDesc& out) const;
};

class CMenuStripDesc : public CStripDesc {
 public:
  CMenuStripDesc() : CMenuStripDesc(HashStringNS()) {}
  explicit CMenuStripDesc(const HashStringNS& name);
};

class CContextMenuStripDesc : public CStripDesc {
 public:
  CContextMenuStripDesc();
};

class CStripItemDesc : public CCtrlDesc {
 public:
  CStripItemDesc();
  CStripItemDesc(const HashStringNS& name, const char* text, const char* tooltip);
  CStripItemDesc(const HashStringNS& name, const qotBindedObj& value, const char* text, const char* tooltip);
  // An item that shares the builder's table.
  explicit CStripItemDesc(const qotBB_Attach& attach);

  CStripItemDesc& SetChecked(bool checked);
  CStripItemDesc& SetActionHandler(const bindingparams::THandler& handler);
};

class CTextLabelDesc : public CCtrlDesc {
 public:
  CTextLabelDesc(const HashStringNS& name, const char* text, float fontSize, bool bold, bool italic, bool underline);
  CTextLabelDesc& SetValue(const char* text);
};

}  // namespace qoz::qot::dbg::dsk
