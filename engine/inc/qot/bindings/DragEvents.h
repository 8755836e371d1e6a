#pragma once
// The drag event table: the property table that a drag-and-drop notification carries (IDragListener,
// the editor's "_OnDragEnter" and "_OnDragDrop" actions). These functions read and write its fields
// by name and type, so that every participant uses the same keys. An entry of a field's name with
// another type counts as absent; getters never add entries.
//
//   "Sender"          qotBindedProperty           the dragged item; its "Value" holds the qotBindedObj
//   "TargetName"      HashStringNS                the drop target's name
//   "Data"            vector<qotBindedProperty>   further dragged items
//   "DragCase"        int                         phase or kind of the drag
//   "DragDropEffect"  int                         the effect the target chose
#include "qot/bindings/qotBindedObj.h"
#include "qot/bindings/qotBindedProperty.h"
#include "qot/dtl/vector.h"

namespace qoz::qot::ui {

// A deep copy of the sender; an empty bound property without one.
qotBindedProperty GetDragSender(const CPropTable& event);
HashStringNS GetDragTargetName(const CPropTable& event);
// Empties out, then fills it with copies of the "Data" elements.
void GetDragData(const CPropTable& event, dtl::vector<qotBindedProperty>& out);
// 0 when absent.
int GetDragCase(const CPropTable& event);
// Replace the entry's value, or add it.
void SetDragCase(CPropTable& event, int dragCase);
void SetDragDropEffect(CPropTable& event, int effect);
// Whether the sender's bound object reads the object at this address; false for null.
bool IsDragSender(const CPropTable& event, const void* object);
// Whether the first entry of the sender's table holds a bound object of this type.
bool IsDragSenderOfType(const CPropTable& event, u32 type);

}  // namespace qoz::qot::ui
