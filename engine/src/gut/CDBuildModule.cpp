#include "gut/CDBuildModule.h"

#include "gut/CGameApp.h"
#include "gut/CGameModuleManager.h"
#include "gut/ToolsMenu.h"
#include "qot/bindings/CExpose.h"
#include "qot/bindings/TBindManager.h"
#include "qot/debug/dsk/CCtrlDesc.h"
#include "qot/mem/memory.h"
#include "qot/strings/RuntimeNames.h"

namespace qoz {
namespace {

const qot::HashStringConst kDBuild("DBuild");
const qot::HashStringConst kCfg("cfg");
const qot::HashStringConst kBuildSet("buildset");
const qot::HashStringConst kDll("dll");
const qot::HashStringConst kParams("Params");
const qot::HashStringConst kDataBuilder("Data Builder");
const qot::HashStringConst kReloadDll("Reload DLL");
const qot::HashStringConst kUnloadDll("Unload DLL");
// Keys of the builder's parameters, kept for the builder that would read them.
const qot::HashStringConst kDisableIdCheck("DisableIdCheck");
const qot::HashStringConst kVerboseLevel("VerboseLevel");
const qot::HashStringConst kQuality("Quality");
const qot::HashStringConst kFinal("Final");
const qot::HashStringConst kAdditionalProfiles("AdditionalProfiles");
const qot::HashStringConst kPreprocessorDefines("PreprocessorDefines");

// The kind of the placeholder that stands where a loaded builder would be.
struct TBuilderPlaceholder {};

qot::TBindingMethods Methods() {
  qot::TBindingMethods m;
  m.mGetActions = qot::TBindGetHandler(&CDBuildModule::TBindings::GetActions);
  m.mDoAction = qot::TBindActionHandler(&CDBuildModule::TBindings::DoAction);
  return m;
}

u32 ToolsMenuType() { return dtl::TypeId<bindings::TToolsMenu>::Id(); }

CDBuildModule* FindModule() {
  CGameApp* app = CGameApp::GetInstance();
  CGameModuleManager* modules = app ? app->GetModuleManager() : nullptr;
  return modules ? modules->FindModule<CDBuildModule>() : nullptr;
}

qot::io::CFileId ReadFileId(const resLock& cell) { return cell.AsFileId(resFileId()).GetFileId(); }

}  // namespace

CDBuildModule::~CDBuildModule() {
  // A module destroyed while active still lets go of the menu and of its placeholder.
  if (mRegistered) qot::UnregisterBindings(ToolsMenuType(), Methods());
  FreeBuilder();
}

int CDBuildModule::Init() {
  CGameApp* app = CGameApp::GetInstance();
  const resLock section = app ? app->GetConfigRoot().DictFind(kDBuild.Get()) : resLock();
  if (!section.IsValid()) return 1;
  mConfigFile = ReadFileId(section.DictFind(kCfg.Get()));
  mBuildSet.clear();
  const resLock sets = section.DictFind(kBuildSet.Get());
  if (sets.GetType() == res::TYPE_ARRAY) {
    for (u32 i = 0; i < sets.GetSize(); ++i) {
      const qot::HashStringNS id = sets.Item(i).AsId(qot::HashStringNS());
      if (!id.IsEmpty()) mBuildSet.push_back(id);
    }
  } else if (sets.IsValid()) {
    const qot::HashStringNS id = sets.AsId(qot::HashStringNS());
    if (!id.IsEmpty()) mBuildSet.push_back(id);
  }
  mLibraryFile = resFileId(ReadFileId(section.DictFind(kDll.Get())));
  mPlatform = app->GetPlatform();
  if (mPlatform.IsEmpty()) mPlatform = qot::HashStringNS(kDefaultPlatform);
  if (!mConfigFile.IsEmpty() && !mPlatform.IsEmpty() && !mBuilder) {
    mBuilder = qot::mem::Alloc(1, 0, nullptr);
    mBuilderTag = mBuilder ? dtl::TypeId<TBuilderPlaceholder>::Id() : 0;
    mParams = section.DictFind(kParams.Get());
  }
  if (!mRegistered) mRegistered = qot::RegisterBindings(ToolsMenuType(), Methods());
  return 1;
}

void CDBuildModule::End() {
  if (mRegistered) qot::UnregisterBindings(ToolsMenuType(), Methods());
  mRegistered = false;
  FreeBuilder();
}

void CDBuildModule::FreeBuilder() {
  if (mBuilder && mBuilderTag == dtl::TypeId<TBuilderPlaceholder>::Id()) qot::mem::Free(mBuilder, nullptr);
  mBuilder = nullptr;
  mBuilderTag = 0;
  mParams = resLock();
}

bool CDBuildModule::RefreshToolsMenu() {
  gut::RefreshToolsMenu();
  return mBuilder != nullptr;
}

bool CDBuildModule::TBindings::GetActions(u32, CPropTable& out, const void*) {
  if (!FindModule()) return false;
  out.Add(qot::names::kPushCategory.Get(), kDataBuilder.Get());
  out.Add(kReloadDll.Get(), CPropTable());
  out.Add(qot::names::kPopCategory.Get(), kDataBuilder.Get());
  return true;
}

bool CDBuildModule::TBindings::DoAction(u32, CPropTable&, void*, const qot::HashStringNS& name) {
  CDBuildModule* module = FindModule();
  if (!module) return false;
  if (name != kReloadDll.Get() && name != kUnloadDll.Get()) return false;
  module->RefreshToolsMenu();
  return true;
}

}  // namespace qoz

namespace qoz::gut {

bool RefreshToolsMenu() {
  qot::dbg::dsk::CStripItemDesc item;
  if (!qot::GetExposeRootTable().FindStripSubItem("ToolsMenu", item)) return false;
  const qotBindedObj none;
  const qotBindedObj& object = item.GetAttach().GetParam<qot::bindingparams::Value<qotBindedObj>>(none);
  if (object.IsValid()) qot::ExposeNotifyObject(object);
  return true;
}

}  // namespace qoz::gut
