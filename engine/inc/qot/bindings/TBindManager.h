#pragma once
// The binding manager: per type id, the handler sets that list an object's properties, apply changed
// properties to it, list its actions and run one. Bound objects, the exposer core and the remote
// tools reach objects only through these handlers, so a type's reflection lives with the subsystem
// that owns the type. Several sets may be registered for one type; every one of them runs.
#include "qot/strings/HashString.h"
#include "qot/dtl/delegate.h"
#include "qot/dtl/vector.h"
#include "qot/ptable/CPropTable.h"

namespace qoz {
class qotBindedObj;
}

namespace qoz::qot {

using TBindGetHandler = dtl::delegate<bool(u32 type, CPropTable& out, const void* object)>;
using TBindSetHandler = dtl::delegate<bool(u32 type, CPropTable& in, void* object)>;
using TBindActionHandler = dtl::delegate<bool(u32 type, CPropTable& params, void* object, const HashStringNS& name)>;

// A registrant fills only the handlers it supports; null ones are skipped.
struct TBindingMethods {
  TBindGetHandler mGetProperties;
  TBindSetHandler mSetProperties;
  TBindGetHandler mGetActions;
  TBindActionHandler mDoAction;

  bool operator==(const TBindingMethods& o) const {
    return mGetProperties == o.mGetProperties && mSetProperties == o.mSetProperties &&
           mGetActions == o.mGetActions && mDoAction == o.mDoAction;
  }
};

struct TMethodHolder {
  TBindingMethods mMethods;
  u32 mType = 0;

  bool operator==(const TMethodHolder& o) const { return mType == o.mType && mMethods == o.mMethods; }
};

class TBindManager {
 public:
  static constexpr u32 kBucketCount = 32;
  static u32 BucketOf(u32 type) { return (type >> 1) & (kBucketCount - 1); }

  TBindManager() = default;
  ~TBindManager();
  TBindManager(const TBindManager&) = delete;
  TBindManager& operator=(const TBindManager&) = delete;

  bool Register(u32 type, const TBindingMethods& methods);
  // Removes every registration equal to {methods, type}.
  void Unregister(u32 type, const TBindingMethods& methods);

  // Each runs every matching handler in registration order, even after one failed, and answers the
  // AND of their answers (true when none matches). clear empties out first; GetProperties also
  // clears the modified marks afterwards, so a fresh listing shows nothing as modified.
  bool GetProperties(u32 type, CPropTable& out, const void* object, bool clear);
  bool GetActions(u32 type, CPropTable& out, const void* object, bool clear);
  bool SetProperties(u32 type, CPropTable& in, void* object);
  bool DoAction(u32 type, CPropTable& params, void* object, const HashStringNS& name);

  u32 GetHolderCount(u32 type) const;

 private:
  template <class F>
  bool Dispatch(u32 type, F call);

  dtl::vector<TMethodHolder> mBuckets[kBucketCount];
};

// Null before CreateBindings and after DestroyBindings.
TBindManager* GetBindManager();

// The runtime module's start-up and shut-down. CreateBindings answers 1; a manager that could not be
// allocated leaves every operation below answering false.
int CreateBindings();
void DestroyBindings();

bool RegisterBindings(u32 type, const TBindingMethods& methods);
bool UnregisterBindings(u32 type, const TBindingMethods& methods);
bool BindGetProperties(u32 type, CPropTable& out, const void* object, bool clear);
bool BindSetProperties(u32 type, CPropTable& in, void* object);
bool BindGetActions(u32 type, CPropTable& out, const void* object, bool clear);
bool BindDoAction(u32 type, CPropTable& params, void* object, const HashStringNS& name);

// How the exposer core hears of the bindings: it is created right after the manager and destroyed
// right before it, refreshes a type whose handlers changed, and is told of every property change
// applied through a bound object. The exposer core's own hooks are in place unless others are set
// (null members are skipped); setting null puts the core's back.
struct TExposeHooks {
  void (*mCreateCore)() = nullptr;
  void (*mDestroyCore)() = nullptr;
  void (*mRefreshType)(u32 type) = nullptr;
  void (*mNotifyObject)(const qotBindedObj& object) = nullptr;
};
void SetExposeHooks(const TExposeHooks* hooks);
const TExposeHooks* GetExposeHooks();
const TExposeHooks* GetExposeCoreHooks();

}  // namespace qoz::qot
