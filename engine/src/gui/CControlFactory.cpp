#include "gui/CControlFactory.h"

#include "gui/CCustomControlBase.h"
#include "GuiReport.h"
#include "qot/mem/CreateObjects.h"

namespace qoz::gui {

const char* const CControlFactory::kBuiltInNames[kBuiltInCount] = {
    "picture",  "label",    "labelmenu", "dock",       "button",   "entrybox",           "tableview", "credits",
    "sliderbar", "chooser", "videoclip", "web",        "twitter",  "dropdown",           "progress",  "activity",
    "choose",   "date",     "adbanner",  "staticrect", "informationdisplay", "gfxobject", "gfxscene"};

CControlFactory::~CControlFactory() {
  mBuiltIn.clear();
  mCustom.clear();
}

template <class TFn>
u32 CControlFactory::LowerBound(const dtl::vector<TEntry<TFn>>& table, const qot::HashStringNS& name) {
  u32 lo = 0, hi = table.size();
  while (lo < hi) {
    const u32 mid = lo + (hi - lo) / 2;
    if (table[mid].mName < name) lo = mid + 1;
    else hi = mid;
  }
  return lo;
}

void CControlFactory::RegisterBuiltInTypes() {
  for (const char* name : kBuiltInNames) RegisterBuiltInType(qot::HashStringNS(name), nullptr);
}

void CControlFactory::RegisterBuiltInType(const qot::HashStringNS& name, TCreator creator) {
  if (name.IsEmpty()) return;
  const u32 at = LowerBound(mBuiltIn, name);
  if (at < mBuiltIn.size() && mBuiltIn[at].mName == name) {
    // A widget that lands fills the place its name already holds.
    if (!mBuiltIn[at].mCreator) mBuiltIn[at].mCreator = creator;
    return;
  }
  TEntry<TCreator> entry;
  entry.mName = name;
  entry.mCreator = creator;
  mBuiltIn.insert(mBuiltIn.begin() + at, entry);
}

void CControlFactory::RegisterCustomType(const qot::HashStringNS& name, TCustomCreator creator, bool replace) {
  if (name.IsEmpty() || !creator) return;
  const u32 at = LowerBound(mCustom, name);
  if (at < mCustom.size() && mCustom[at].mName == name) {
    if (replace) mCustom[at].mCreator = creator;
    return;
  }
  TEntry<TCustomCreator> entry;
  entry.mName = name;
  entry.mCreator = creator;
  mCustom.insert(mCustom.begin() + at, entry);
}

CControl* CControlFactory::Create(const qot::HashStringNS& name) {
  const u32 custom = LowerBound(mCustom, name);
  if (custom < mCustom.size() && mCustom[custom].mName == name) {
    // A host around nothing would write through null at its first registration: no control.
    CCustomControlBase* object = mCustom[custom].mCreator();
    if (!object) return nullptr;
    CCustomControlHost* host = cfg::CreateObject<CCustomControlHost>(0, cfg::TMemoryMonitorInfo(), object);
    if (!host) cfg::DestroyObject(0, object);
    return host;
  }
  const u32 builtIn = LowerBound(mBuiltIn, name);
  if (builtIn >= mBuiltIn.size() || !(mBuiltIn[builtIn].mName == name)) return nullptr;
  TEntry<TCreator>& entry = mBuiltIn[builtIn];
  if (entry.mCreator) return entry.mCreator();
  if (!entry.mReported) {
    entry.mReported = true;
    Report("gui: control type \"%s\" has no widget: the control is left out", name.c_str());
  }
  return nullptr;
}

}  // namespace qoz::gui
