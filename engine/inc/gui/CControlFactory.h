#pragma once
// Turns the "type" of a layout entry into a new control. It knows the built-in control types, which
// register their creators as their widgets are built, and the game's own types, written against
// CCustomControlBase, which it wraps in a host control. Type names are interned, case-insensitive,
// and looked up by binary search over their identity.
#include "gui/CControl.h"
#include "qot/dtl/vector.h"
#include "qot/strings/HashString.h"

namespace qoz::gui {

class CCustomControlBase;

class CControlFactory {
 public:
  using TCreator = CControl* (*)();
  using TCustomCreator = CCustomControlBase* (*)();
  // The built-in type names, in registration order.
  static constexpr u32 kBuiltInCount = 23;
  static const char* const kBuiltInNames[kBuiltInCount];

  CControlFactory() = default;
  ~CControlFactory();
  CControlFactory(const CControlFactory&) = delete;
  CControlFactory& operator=(const CControlFactory&) = delete;

  // Adds every built-in type; a name already present keeps its creator. A built-in type whose widget
  // is not built yet is known without a creator: a layout naming it gets no control, said once per type.
  void RegisterBuiltInTypes();
  // A built-in widget's creator (used as each widget lands); a present name keeps its creator.
  void RegisterBuiltInType(const qot::HashStringNS& name, TCreator creator);
  // Absent: added. Present: replaced only with the replace flag.
  void RegisterCustomType(const qot::HashStringNS& name, TCustomCreator creator, bool replace);
  // A new control, or null: the custom types first (each instance in a new host), then the built-in
  // ones. A custom creator that answers null makes no control.
  CControl* Create(const qot::HashStringNS& name);

  u32 GetBuiltInCount() const { return mBuiltIn.size(); }
  u32 GetCustomCount() const { return mCustom.size(); }

 private:
  template <class TFn>
  struct TEntry {
    qot::HashStringNS mName;
    TFn mCreator = nullptr;
    bool mReported = false;
  };
  template <class TFn>
  static u32 LowerBound(const dtl::vector<TEntry<TFn>>& table, const qot::HashStringNS& name);

  dtl::vector<TEntry<TCreator>> mBuiltIn;
  dtl::vector<TEntry<TCustomCreator>> mCustom;
};

}  // namespace qoz::gui
