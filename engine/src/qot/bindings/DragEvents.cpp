#include "qot/bindings/DragEvents.h"

#include "qot/dtl/string.h"

namespace qoz {
namespace {

// The descriptors of the values that drag tables and the remote bindings store, filled before any
// of them is needed. The math, file-id and path descriptors fill themselves on first use in the
// modules that own those types.
struct TDragPropTypes {
  TDragPropTypes() {
    BuildPropTypes<qotBindedObj, qotBindedProperty, qot::HashStringNS, CPropTable, bool, int, unsigned int,
                   signed char, unsigned char, short, unsigned short, long long, unsigned long long, float,
                   const void*, dtl::basic_string<char>, dtl::vector<qotBindedProperty>,
                   dtl::vector<qot::HashStringNS>, dtl::vector<dtl::vector<qot::HashStringNS>>, dtl::vector<int>>();
  }
} gDragPropTypes;

template <class T>
const T* Field(const CPropTable& event, const char* name) {
  const int pos = event.Find<T>(qot::HashStringNS(name));
  return pos < 0 ? nullptr : static_cast<const T*>(event.GetValuePtr(u32(pos)));
}

template <class T>
void SetField(CPropTable& event, const char* name, const T& value) {
  event.AddUnique<T>(qot::HashStringNS(name), value, true);
}

// The sender's bound object, read from its table without copying it.
qotBindedObj SenderObject(const CPropTable& event) {
  const qotBindedProperty* sender = Field<qotBindedProperty>(event, "Sender");
  if (!sender) return qotBindedObj();
  const qotBindedObj* object = Field<qotBindedObj>(sender->GetTable(), "Value");
  return object ? *object : qotBindedObj();
}

}  // namespace

namespace qot::ui {

qotBindedProperty GetDragSender(const CPropTable& event) {
  const qotBindedProperty* sender = Field<qotBindedProperty>(event, "Sender");
  return sender ? *sender : qotBindedProperty();
}

HashStringNS GetDragTargetName(const CPropTable& event) {
  const HashStringNS* name = Field<HashStringNS>(event, "TargetName");
  return name ? *name : HashStringNS();
}

void GetDragData(const CPropTable& event, dtl::vector<qotBindedProperty>& out) {
  out.clear();
  if (const dtl::vector<qotBindedProperty>* data = Field<dtl::vector<qotBindedProperty>>(event, "Data"))
    for (const qotBindedProperty& item : *data) out.push_back(item);
}

int GetDragCase(const CPropTable& event) {
  const int* value = Field<int>(event, "DragCase");
  return value ? *value : 0;
}

void SetDragCase(CPropTable& event, int dragCase) { SetField<int>(event, "DragCase", dragCase); }

void SetDragDropEffect(CPropTable& event, int effect) { SetField<int>(event, "DragDropEffect", effect); }

bool IsDragSender(const CPropTable& event, const void* object) {
  return object && SenderObject(event).GetConstObject() == object;
}

bool IsDragSenderOfType(const CPropTable& event, u32 type) {
  const qotBindedProperty* sender = Field<qotBindedProperty>(event, "Sender");
  if (!sender || sender->GetTable().IsEmpty()) return false;
  const qotBindedObj* object = sender->GetTable().GetValue<qotBindedObj>(0);
  return object && object->GetType() == type;
}

}  // namespace qot::ui
}  // namespace qoz
