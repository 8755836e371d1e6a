#include "gut/CResServices.h"

#include "qot/mem/CreateObjects.h"

namespace qoz {
namespace {

template <class T>
void DestroyAll(dtl::vector<T*>& list) {
  // Taken out first: a destructor that reaches the service again finds the list empty.
  dtl::vector<T*> owned;
  owned.swap(list);
  for (T* item : owned) cfg::DestroyObject(0, item);
}

}  // namespace

CResEditorService::~CResEditorService() { DestroyAll(mEditors); }

CResViewerService::~CResViewerService() { DestroyAll(mViewers); }

}  // namespace qoz
