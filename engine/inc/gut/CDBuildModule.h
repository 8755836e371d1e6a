#pragma once
// "DBuildModule": the data builder's anchor in the developer tools. It reads the builder's settings
// from the application's configuration ("DBuild": "cfg", "buildset", "dll", "Params") and offers the
// tools menu a "Data Builder" category with "Reload DLL" (and takes "Unload DLL" too). The builder
// itself is not part of the game: no library is ever loaded; the module keeps a placeholder where a
// loaded builder would stand, and both actions refresh the tools menu.
#include "gut/IGameModule.h"
#include "qot/dtl/vector.h"
#include "qot/io/CFileId.h"
#include "qot/ptable/CPropTable.h"
#include "res/resFileId.h"
#include "res/resLock.h"

namespace qoz {

class CDBuildModule : public IGameModule {
 public:
  // The platform used when the application names none.
  static constexpr const char* kDefaultPlatform = "sgx";

  // The tools menu's handlers; each finds the module through the application's module manager and
  // answers false when the manager holds none (or only a removed one).
  struct TBindings {
    static bool GetActions(u32 type, CPropTable& out, const void* object);
    static bool DoAction(u32 type, CPropTable& params, void* object, const qot::HashStringNS& name);
  };

  CDBuildModule() = default;
  ~CDBuildModule() override;

  int Init() override;
  void End() override;
  void Update(u32) override {}
  qot::HashStringNS GetName() override { return qot::HashStringNS("DBuildModule"); }
  TTypeKey GetTypeId() override { return GetClassType(); }
  static TTypeKey GetClassType() { return dtl::TypeId<CDBuildModule>::Id(); }

  // Refreshes the tools menu; whether a builder (its placeholder) is there.
  bool RefreshToolsMenu();

  const qot::io::CFileId& GetConfigFile() const { return mConfigFile; }
  const dtl::vector<qot::HashStringNS>& GetBuildSet() const { return mBuildSet; }
  const qot::HashStringNS& GetPlatform() const { return mPlatform; }
  const resFileId& GetLibraryFile() const { return mLibraryFile; }
  const resLock& GetParams() const { return mParams; }
  bool HasBuilder() const { return mBuilder != nullptr; }

 private:
  void FreeBuilder();

  qot::io::CFileId mConfigFile;
  dtl::vector<qot::HashStringNS> mBuildSet;
  qot::HashStringNS mPlatform;
  resFileId mLibraryFile;
  // Where a loaded builder would be: a one-byte block of the module's, tagged with its kind.
  void* mBuilder = nullptr;
  TTypeKey mBuilderTag = 0;
  resLock mParams;
  bool mRegistered = false;
};

}  // namespace qoz
