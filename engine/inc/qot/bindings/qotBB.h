#pragma once
// The binding builder: how engine and game code describe what the remote tools show. A description is
// a parameter table filled through typed setters whose names come from one fixed vocabulary
// (qot::bindingparams): a value with its editor (qotBB), an action (qotBB_Action), or an attached
// panel or widget (qotBB_Attach) with its tree of sub-attaches.
//
// Descriptions are values: a copy shares the parameter table with its source, so a parameter written
// through one is seen through every copy (the exposer core's stored copy follows the caller's attach).
// Builders are used only once the runtime has started: before the string table starts every
// parameter name reads as the empty string, and adding a parameter needs the property holder.
#include "qot/bindings/qotBindedObj.h"
#include "qot/bindings/qotSelection.h"
#include "qot/dtl/delegate.h"
#include "qot/dtl/pair.h"
#include "qot/dtl/vector.h"
#include "qot/ptable/CPropTable.h"

namespace qoz {

namespace qot::bindingparams {

using THandler = dtl::delegate<void(CPropTable&)>;
using TNamedValue = dtl::pair<HashStringNS, unsigned int>;

// The vocabulary, in the order the names are created.
#define QOZ_BINDING_PARAM_NAMES(X)                                                                        \
  X(Location) X(EditorName) X(Title) X(Closable) X(CombineMode) X(RootName) X(TargetSelection)            \
  X(SetSelection) X(TrackSelection) X(AutoRefresh) X(ValueChangedHandler) X(ExtensionFilters)             \
  X(SelectExternal) X(Root) X(Value) X(ReadOnly) X(EditorStyle) X(HideChilds) X(HideActions) X(Tooltip)    \
  X(Icon) X(IconSize) X(FontBold) X(FontItalic) X(FontUnderline) X(FontSize) X(IconReplacesText)           \
  X(ShortCutKey) X(ShortCutModifier) X(ActionParamChangedHandler) X(TableRefreshParams) X(RangeMin)        \
  X(RangeMax) X(HideNUD) X(HideSlider) X(SliderOrientation) X(BufferSize) X(RowDefinition) X(MaxStride)    \
  X(HideRoot) X(NodeHeight) X(Editable) X(ItemTemplate) X(ItemTemplates) X(StandardValues)                 \
  X(StandardValuesMap) X(StandardValuesOnly) X(FlagMap) X(CursorPosition) X(HighlightLine) X(ForeColor)    \
  X(BackColor) X(ApplyChangesOnReset) X(ShowTreeLines) X(ShowTreeRootLines) X(IsExpanded) X(CombineSize)   \
  X(HideTreeFilterBox) X(Text) X(ShowPlusMinus) X(NodeDoubleClickHandler) X(BooleanEditorStyle)            \
  X(SubAttaches) X(ContainerOrientation) X(ContainerAllowResizing) X(ContainerSeparatorSize)               \
  X(ContainerSeparatorStyle) X(EditStartHandler) X(EditEndHandler) X(AttachId) X(SubAttachSize)            \
  X(ActionHandler) X(ActionParams) X(Checked) X(DragEnterHandler) X(DragDropHandler) X(LoadingMaskColor)   \
  X(UserClosedAttach) X(IgnoreDettachAll) X(SendToClient)

namespace names {
#define QOZ_BINDING_PARAM_NAME(N) extern const HashStringConst k##N;
QOZ_BINDING_PARAM_NAMES(QOZ_BINDING_PARAM_NAME)
#undef QOZ_BINDING_PARAM_NAME
}  // namespace names

// A parameter: its name and the value type it is stored with. A parameter of the same name and
// another value type is another entry.
#define QOZ_BINDING_PARAM(N, T)                                                \
  struct N {                                                                   \
    using Type = T;                                                            \
    static const HashStringNS& Name() { return names::k##N; }                  \
  }
#define QOZ_BINDING_VECTOR_PARAM(N, T)                                         \
  struct N {                                                                   \
    using Type = dtl::vector<T>;                                               \
    using SubType = T;                                                         \
    static const HashStringNS& Name() { return names::k##N; }                  \
  }

template <class T>
QOZ_BINDING_PARAM(Value, T);
template <class T>
QOZ_BINDING_VECTOR_PARAM(StandardValues, T);

QOZ_BINDING_PARAM(Location, HashStringNS);
QOZ_BINDING_PARAM(EditorName, HashStringNS);
QOZ_BINDING_PARAM(Title, HashStringNS);
QOZ_BINDING_PARAM(Closable, bool);
QOZ_BINDING_PARAM(CombineMode, int);
QOZ_BINDING_PARAM(RootName, HashStringNS);
QOZ_BINDING_PARAM(TargetSelection, qotBindedObj);
QOZ_BINDING_PARAM(SetSelection, bool);
QOZ_BINDING_PARAM(TrackSelection, bool);
QOZ_BINDING_PARAM(AutoRefresh, bool);
QOZ_BINDING_PARAM(ValueChangedHandler, THandler);
QOZ_BINDING_PARAM(ExtensionFilters, HashStringNS);
QOZ_BINDING_PARAM(SelectExternal, bool);
QOZ_BINDING_PARAM(Root, qotBindedObj);
QOZ_BINDING_PARAM(ReadOnly, bool);
QOZ_BINDING_PARAM(EditorStyle, HashStringNS);
QOZ_BINDING_PARAM(HideChilds, bool);
QOZ_BINDING_PARAM(HideActions, bool);
QOZ_BINDING_PARAM(Tooltip, const char*);
QOZ_BINDING_PARAM(Icon, HashStringNS);
QOZ_BINDING_PARAM(IconSize, GVec2<unsigned int>);
QOZ_BINDING_PARAM(FontBold, bool);
QOZ_BINDING_PARAM(FontItalic, bool);
QOZ_BINDING_PARAM(FontUnderline, bool);
QOZ_BINDING_PARAM(FontSize, float);
QOZ_BINDING_PARAM(IconReplacesText, bool);
QOZ_BINDING_PARAM(ShortCutKey, int);
QOZ_BINDING_PARAM(ShortCutModifier, int);
QOZ_BINDING_PARAM(ActionParamChangedHandler, THandler);
QOZ_BINDING_PARAM(TableRefreshParams, CPropTable);
QOZ_BINDING_PARAM(RangeMin, float);
QOZ_BINDING_PARAM(RangeMax, float);
QOZ_BINDING_PARAM(HideNUD, bool);
QOZ_BINDING_PARAM(HideSlider, bool);
QOZ_BINDING_PARAM(SliderOrientation, int);
QOZ_BINDING_PARAM(BufferSize, int);
QOZ_BINDING_PARAM(RowDefinition, CPropTable);
QOZ_BINDING_PARAM(MaxStride, int);
QOZ_BINDING_PARAM(HideRoot, bool);
QOZ_BINDING_PARAM(NodeHeight, int);
QOZ_BINDING_PARAM(Editable, bool);
QOZ_BINDING_PARAM(ItemTemplate, CPropTable);
QOZ_BINDING_VECTOR_PARAM(ItemTemplates, CPropTable);
QOZ_BINDING_VECTOR_PARAM(StandardValuesMap, TNamedValue);
QOZ_BINDING_PARAM(StandardValuesOnly, bool);
QOZ_BINDING_VECTOR_PARAM(FlagMap, TNamedValue);
QOZ_BINDING_PARAM(CursorPosition, int);
QOZ_BINDING_PARAM(HighlightLine, int);
QOZ_BINDING_PARAM(ForeColor, GColor<float>);
QOZ_BINDING_PARAM(BackColor, GColor<float>);
QOZ_BINDING_PARAM(ApplyChangesOnReset, bool);
QOZ_BINDING_PARAM(ShowTreeLines, bool);
QOZ_BINDING_PARAM(ShowTreeRootLines, bool);
QOZ_BINDING_PARAM(IsExpanded, bool);
QOZ_BINDING_PARAM(CombineSize, float);
QOZ_BINDING_PARAM(HideTreeFilterBox, bool);
QOZ_BINDING_PARAM(Text, const char*);
QOZ_BINDING_PARAM(ShowPlusMinus, bool);
QOZ_BINDING_PARAM(NodeDoubleClickHandler, THandler);
QOZ_BINDING_PARAM(BooleanEditorStyle, int);
QOZ_BINDING_VECTOR_PARAM(SubAttaches, CPropTable);
QOZ_BINDING_PARAM(ContainerOrientation, int);
QOZ_BINDING_PARAM(ContainerAllowResizing, bool);
QOZ_BINDING_PARAM(ContainerSeparatorSize, int);
QOZ_BINDING_PARAM(ContainerSeparatorStyle, int);
QOZ_BINDING_PARAM(EditStartHandler, THandler);
QOZ_BINDING_PARAM(EditEndHandler, THandler);
QOZ_BINDING_PARAM(AttachId, HashStringNS);
QOZ_BINDING_PARAM(SubAttachSize, float);
QOZ_BINDING_PARAM(ActionHandler, THandler);
QOZ_BINDING_PARAM(ActionParams, CPropTable);
QOZ_BINDING_PARAM(Checked, bool);
QOZ_BINDING_PARAM(DragEnterHandler, THandler);
QOZ_BINDING_PARAM(DragDropHandler, THandler);
QOZ_BINDING_PARAM(LoadingMaskColor, GColor<float>);
QOZ_BINDING_PARAM(UserClosedAttach, THandler);
QOZ_BINDING_PARAM(IgnoreDettachAll, bool);
QOZ_BINDING_PARAM(SendToClient, bool);

#undef QOZ_BINDING_PARAM
#undef QOZ_BINDING_VECTOR_PARAM

// Not part of the vocabulary: a child attach's link to its parent's table, set when the child is
// inserted. It is a weak handle, so a child that outlives its parent finds no parent instead of a
// stale one.
struct ParentAttachImp {
  using Type = CPropTableWeak;
  static const HashStringNS& Name();
};

}  // namespace qot::bindingparams

template <class Derived>
class qotBB_Base {
 public:
  qotBB_Base() { mTable.CreateBody(); }
  // Shares the table (a table without a body gets one of its own).
  explicit qotBB_Base(const CPropTable& table) : mTable(table) { mTable.CreateBody(); }
  qotBB_Base(const qotBB_Base&) = default;
  qotBB_Base& operator=(const qotBB_Base&) = default;
  virtual ~qotBB_Base() = default;

  CPropTable& GetTable() { return mTable; }
  const CPropTable& GetTable() const { return mTable; }

  // Replaces the value of the entry of P's name and type (marking it modified) or appends one.
  template <class P>
  Derived& SetParam(const typename P::Type& value) {
    mTable.AddUnique<typename P::Type>(P::Name(), value, true);
    return Self();
  }
  // The answer may be the fallback itself: a temporary fallback must not outlive the full expression.
  template <class P>
  const typename P::Type& GetParam(const typename P::Type& fallback) const {
    const typename P::Type* value = mTable.FindValue<typename P::Type>(P::Name());
    return value ? *value : fallback;
  }
  template <class P>
  bool HasParam() const {
    return mTable.Find<typename P::Type>(P::Name()) >= 0;
  }
  // Inserts into the vector parameter at min(index, size), creating the vector when absent; the entry
  // is marked modified.
  template <class P>
  Derived& InsertVectorSubItem(u32 index, const typename P::SubType& item) {
    if (typename P::Type* items = WriteVector<P>()) {
      const u32 at = index < items->size() ? index : items->size();
      items->insert(items->begin() + at, item);
    }
    return Self();
  }
  template <class P>
  Derived& AddVectorSubItem(const typename P::SubType& item) {
    if (typename P::Type* items = WriteVector<P>()) items->push_back(item);
    return Self();
  }

 protected:
  Derived& Self() { return static_cast<Derived&>(*this); }
  // The vector parameter for writing (created empty when absent); null without a holder or memory.
  template <class P>
  typename P::Type* WriteVector() {
    const u32 pos = mTable.AddUnique<typename P::Type>(P::Name(), typename P::Type(), false);
    return pos == CPropTable::npos ? nullptr : mTable.GetValueW<typename P::Type>(pos);
  }

  CPropTable mTable;
};

// Editors and styles of value items. Both hold any int: tools may send numbers outside the lists,
// which name nothing.
enum EEditorName_BPU : int {
  ColorEditor_BPU = 0,
  ArrayEditor_BPU = 1,
  StringEditor_BPU = 2,
  TextEditor_BPU = 3,
  FlagMaskEditor_BPU = 4,
  RangedIntegralEditor_BPU = 5,
  R3DirectionPicker_BPU = 6,
  QuaternionEditor_BPU = 7,
  NoEditor_BPU = 8,
};
enum EEditorStyle_BPU : int {
  DropDown_BPU = 0,
  Modal_BPU = 1,
};
// The names the tools know; the empty name for values outside the lists.
qot::HashStringNS GetEditorName_BPU(int editor);
qot::HashStringNS GetEditorStyleName_BPU(int style);

// A value item with its editor hints.
class qotBB : public qotBB_Base<qotBB> {
 public:
  using qotBB_Base<qotBB>::qotBB_Base;
};

// "Value" = value, "ReadOnly", "EditorStyle" = the style's name and, unless the editor is
// NoEditor_BPU, "EditorName" = the editor's name.
template <class T>
qotBB qotBB_Value(const T& value, bool readOnly, EEditorName_BPU editor, EEditorStyle_BPU style) {
  namespace bp = qot::bindingparams;
  qotBB item;
  item.SetParam<bp::Value<T>>(value).template SetParam<bp::ReadOnly>(readOnly).template SetParam<bp::EditorStyle>(
      GetEditorStyleName_BPU(style));
  if (editor != NoEditor_BPU) item.SetParam<bp::EditorName>(GetEditorName_BPU(editor));
  return item;
}

// An action; its "Value" is the table of the action's parameters.
class qotBB_Action : public qotBB_Base<qotBB_Action> {
 public:
  qotBB_Action();
};

// A value restricted to a list of standard values, appended with AddVectorSubItem<StandardValues<T>>.
template <class T>
class qotBB_EnumeratedVectorBuilder : public qotBB_Base<qotBB_EnumeratedVectorBuilder<T>> {
 public:
  qotBB_EnumeratedVectorBuilder(const T& value, bool standardValuesOnly, bool readOnly, EEditorStyle_BPU style) {
    namespace bp = qot::bindingparams;
    this->template SetParam<bp::Value<T>>(value);
    this->template SetParam<bp::ReadOnly>(readOnly);
    this->template SetParam<bp::EditorStyle>(GetEditorStyleName_BPU(style));
    this->template SetParam<bp::StandardValuesOnly>(standardValuesOnly);
    this->template SetParam<bp::StandardValues<T>>(dtl::vector<T>());
  }
};

// An attached panel or widget, and its tree of sub-attaches.
class qotBB_Attach : public qotBB_Base<qotBB_Attach> {
 public:
  qotBB_Attach() = default;
  explicit qotBB_Attach(const CPropTable& table) : qotBB_Base<qotBB_Attach>(table) {}

  qotBB_Attach& SetAttachId(const qot::HashStringNS& id) { return SetParam<qot::bindingparams::AttachId>(id); }
  qot::HashStringNS GetAttachId() const;
  bool HasAttachId() const { return HasParam<qot::bindingparams::AttachId>(); }
  qotBB_Attach& SetEditorName(const qot::HashStringNS& name) { return SetParam<qot::bindingparams::EditorName>(name); }
  qotBB_Attach& SetTitle(const qot::HashStringNS& title) { return SetParam<qot::bindingparams::Title>(title); }
  qotBB_Attach& SetLocation(const qot::HashStringNS& location) {
    return SetParam<qot::bindingparams::Location>(location);
  }
  qotBB_Attach& SetCombineMode(int mode) { return SetParam<qot::bindingparams::CombineMode>(mode); }
  qotBB_Attach& SetCombineSize(float size) { return SetParam<qot::bindingparams::CombineSize>(size); }
  // "TargetSelection" = the selection as a bound object (type CSelection, counted).
  qotBB_Attach& SetTargetSelection(const qotSelection& selection);
  qotSelection GetTargetSelection() const;
  template <class T>
  const T& GetValue(const T& fallback) const {
    return GetParam<qot::bindingparams::Value<T>>(fallback);
  }
  // Copies the source's entries over this attach's own (the tables stay separate); nothing for a
  // source without a body.
  qotBB_Attach& SetParams(const CPropTable& params);

  // Makes out share the parent's table; false when there is no parent or it is gone.
  bool GetParent(qotBB_Attach& out) const;
  // The attach id prefixed by every ancestor's id, each followed by "::" (root first).
  qot::HashStringNS GetFullAttachId() const;

  qotBB_Attach& AddSubAttach(const qotBB_Attach& child) { return InsertSubAttach(child, GetSubAttachCount()); }
  // Links the child to this attach and inserts a handle sharing its table into "SubAttaches".
  qotBB_Attach& InsertSubAttach(const qotBB_Attach& child, u32 index);
  u32 GetSubAttachCount() const;
  // An attach sharing the child's table; an empty attach out of range.
  qotBB_Attach GetSubAttach(u32 index) const;
  // Erases the first child with that id.
  qotBB_Attach& RemoveSubAttach(const qot::HashStringNS& id);
  // The first child with that id; with deep, "child::grandchild" ids are followed down the tree. An
  // empty attach when nothing matches.
  qotBB_Attach FindSubAttach(const qot::HashStringNS& id, bool deep) const;
};

namespace qot {
// How an id addresses an attach among siblings, shared by the builder's search and the exposer core:
// kMatch when the attach's id is the sought id; kDescend when the sought id is the attach's id, "::"
// and more (rest then holds what follows the separator); kNone otherwise. Ids compare without regard
// to case.
enum EAttachIdMatch { kAttachIdNone, kAttachIdMatch, kAttachIdDescend };
EAttachIdMatch MatchAttachId(const HashStringNS& attachId, const HashStringNS& sought, HashStringNS& rest);

// Whether the descriptors of bound property values could be filled with the builder's others.
bool BuildBindedPropertyPropTypes();
}  // namespace qot

}  // namespace qoz
