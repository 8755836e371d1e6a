#pragma once
// The developer tools the application's start-up creates: the data builder, the debug and test modes,
// the remote file systems, the remote-debugging modules and registry, and the resource viewer and
// editor services. The debug client module is not built yet: it keeps the names and answers the
// start-up relies on, and does nothing else.
#include "gut/CDBuildModule.h"
#include "gut/CGalSyntheticTestModule.h"
#include "gut/CGfxDebugMode.h"
#include "gut/CPhyDebugMode.h"
#include "gut/IAppService.h"
#include "gut/IGameModule.h"
#include "gut/CRemoteFSModules.h"
#include "gut/CResServices.h"
#include "qot/dtl/vector.h"
#include "qot/modules/CCommandLine.h"
#include "res/resLock.h"

namespace qoz::qot::dbg {
class CDebugService_Server;
}

namespace qoz {

// A developer module that only carries its name and the answer of its Init.
class CDevModule : public IGameModule {
 public:
  CDevModule(const char* name, int initAnswer) : mName(name), mInitAnswer(initAnswer) {}
  int Init() override { return mInitAnswer; }
  void End() override {}
  void Update(u32) override {}
  qot::HashStringNS GetName() override { return mName; }

 private:
  qot::HashStringNS mName;
  int mInitAnswer;
};

template <class T>
class TDevModule : public CDevModule {
 public:
  using CDevModule::CDevModule;
  TTypeKey GetTypeId() override { return GetClassType(); }
  static TTypeKey GetClassType() { return dtl::TypeId<T>::Id(); }
};

// "DebugServer": on the debugged game's own screen, one line about the screen stream of each
// "Screen" server service whose "DrawTraza" is on: "Send    Fps <n> <Mbits> %<share of the raw
// frames sent>", at (3, screen height - 38).
class CDebugServerModule : public TDevModule<CDebugServerModule> {
 public:
  CDebugServerModule() : TDevModule("DebugServer", 1) {}
  int Init() override;
  void End() override;
  void DrawSendStats(unsigned elapsed);
  // The line for one second's figures; false (nothing to draw) when frames and bytes are both 0.
  static bool FormatSendStats(char* out, u32 size, s32 frames, s32 bytes, u32 frameBytes);

 private:
  bool mDrawing = false;
};

// The debug server's start-up and end, installed by the program that links the debug managers (a
// lower module cannot call them): without them the application runs without remote debugging.
struct TDebugServerHooks {
  // (command line, configuration, error text and its size) -> false when the server did not start.
  bool (*mCreate)(const qot::CCommandLine&, const resLock&, char*, u32) = nullptr;
  void (*mConfigure)(const char* applicationName, const resLock& config) = nullptr;
  // The developer-commands service ("DbgCommands"), made once the server is there so that its
  // commands reach it; the application owns what it answers.
  IAppService* (*mCreateCommands)() = nullptr;
  void (*mDestroy)() = nullptr;
  // The server services the start-up made; null while there is no server.
  dtl::vector<qot::dbg::CDebugService_Server*>* (*mServices)() = nullptr;
  // The debug client module ("DebugClient"), added inactive when the configuration has "Dbg_Client".
  IGameModule* (*mCreateClientModule)() = nullptr;
};
void SetDebugServerHooks(const TDebugServerHooks& hooks);
const TDebugServerHooks& GetDebugServerHooks();

}  // namespace qoz

namespace qoz::gut {

// The online environment's sub-environment texts ("SubEnviromentDev", "SubEnviromentLocal"), kept
// (at most 64 bytes each) for the online services, which read them when they build their names.
void SetSubEnvironmentDev(const char* text);
void SetSubEnvironmentLocal(const char* text);
const char* GetSubEnvironmentDev();
const char* GetSubEnvironmentLocal();

}  // namespace qoz::gut
