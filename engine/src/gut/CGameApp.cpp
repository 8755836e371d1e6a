#include "gut/CGameApp.h"
#include "gut/CGeneralPerformanceModule.h"

#include <cstdio>

#include "gut/CAnimEventDispatcher.h"
#include "gut/DevTools.h"
#include "gut/EntityManager.h"
#include "gut/GuiServices.h"
#include "gut/IKeyTable.h"
#include "gut/ToolsMenu.h"
#include "qot/debug/Log.h"
#include "qot/bindings/CExpose.h"
#include "qot/debug/CDebugService_ServerScreen.h"
#include "qot/debug/CFileLogger.h"
#include "qot/debug/assert.h"
#include "qot/input/Input.h"
#include "qot/io/CFileSystem.h"
#include "qot/io/CPackagerFileSystem.h"
#include "qot/io/CStdFileSystem.h"
#include "qot/mem/CreateObjects.h"
#include "qot/modules/Services.h"
#include "qot/sched/CScheduler.h"
#include "res/CResManager.h"
#include "sal/crt.h"
#include "sal/paths.h"
#include "sal/platform.h"

namespace qoz {
namespace {

CGameApp* gInstance = nullptr;

constexpr const char kDefaultAppName[] = "Qoz_Application";
constexpr const char kDefaultPackage[] = "core.pak";
constexpr const char kDefaultPlatform[] = "sgx";
constexpr const char kDefaultConsole[] = "..\\..\\..\\dist\\tools\\tcpconsole\\bin\\release\\TCPConsole.exe";

qot::io::CFileId ToFileId(const resLock& cell) { return resFileId(cell.AsFileId(resFileId())).GetFileId(); }

template <class T, class... Args>
T* Create(Args&&... args) {
  return cfg::CreateObject<T>(0, cfg::TMemoryMonitorInfo(), static_cast<Args&&>(args)...);
}

}  // namespace

CGameApp* CGameApp::GetInstance() { return gInstance; }

namespace {
char gFailedStart[96] = "";
}  // namespace

void CGameApp::EndOnFailedStart(const char* what) {
  sal::SPrintf(gFailedStart, s32(sizeof gFailedStart), "%s", what && *what ? what : "a module");
  RequestQuit();
}

const char* CGameApp::GetFailedStart() { return gFailedStart[0] ? gFailedStart : nullptr; }

CGameApp::CGameApp(const qot::io::CFileId& configFile, bool graphics)
    : mConfigFile(configFile), mPlatform(kDefaultPlatform), mAppName(kDefaultAppName), mGraphics(graphics) {
  if (gInstance) return;
  gInstance = this;
  gFailedStart[0] = 0;
  StartUp();
}

CGameApp::~CGameApp() {
  if (mInputListening) qot::input::RemoveListener(qot::input::TInputListener(this, &CGameApp::OnInputEvent));
  mInputListening = false;
  cfg::DestroyObject(0, mPerfStatsCommand);
  mPerfStatsCommand = nullptr;
  if (mModuleManager) {
    mModuleManager->Clear();
    cfg::DestroyObject(0, mModuleManager);
    mModuleManager = nullptr;
  }
  RemoveGuiSchedule();
  // In order of addition; a service's destructor may still look for the ones after it.
  for (u32 i = 0; i < mServices.size(); ++i) {
    IAppService* service = mServices[i];
    mServices[i] = nullptr;
    cfg::DestroyObject(0, service);
  }
  mServices.clear();
  // The editors' entities are drawn by this engine: they let go of it before it goes.
  EntityAPI::Destroy();
  if (mEngine) {
    mEngine->Shutdown();
    cfg::DestroyObject(0, mEngine);
    mEngine = nullptr;
  }
  if (mLogger) {
    qot::dbg::UnregisterLogger(mLogger);
    cfg::DestroyObject(0, mLogger);
    mLogger = nullptr;
  }
  mConfigRoot = resLock();
  qot::io::CFileSystem* files = qot::io::CFileSystem::Peek();
  for (u32 i = 0; i < mPackages.size(); ++i) {
    if (!mPackages[i].second) continue;
    if (files) files->UnmountAndDestroy(mPackages[i].second);
    else cfg::DestroyObject(0, mPackages[i].second);
  }
  mPackages.clear();
  if (mSaveFileSystem) {
    if (files) files->UnmountAndDestroy(mSaveFileSystem);
    else cfg::DestroyObject(0, mSaveFileSystem);
    mSaveFileSystem = nullptr;
  }
  if (mDebugServerMade && GetDebugServerHooks().mDestroy) GetDebugServerHooks().mDestroy();
  mDebugServerMade = false;
  // Only the instance ran the runtime application's start: another object must not clear the
  // instance's OS-event queue or command line.
  if (gInstance == this) {
    qot::CApplication::Shutdown();
    gInstance = nullptr;
  }
  if (qot::GetApplication() == this) qot::SetApplication(nullptr);
}

bool CGameApp::Init() { return mStarted; }

void CGameApp::Shutdown() {
  for (u32 i = mActiveSets.size(); i-- > 0;) qot::UnloadModules(mActiveSets[i].c_str());
  mActiveSets.clear();
  cfg::DestroyObject(0, this);
}

void CGameApp::StartUp() {
  // 1. The runtime application: the command line and the OnInit hook.
  mStarted = qot::CApplication::Init();
  if (mStarted) {
    mStarted = ReadConfiguration();
    // 2-4 above; 5. the engine.
    mEngine = Create<CEngine>();
    if (!mEngine || !mEngine->Configure(qot::GetResManager(), mConfigRoot.DictFind("Engine"), mGraphics)) {
      cfg::DestroyObject(0, mEngine);
      mEngine = nullptr;
      mStarted = false;
    }
  }
  // 6. The module manager.
  if (mStarted) {
    mModuleManager = Create<CGameModuleManager>();
    if (!mModuleManager || !mModuleManager->Init(mEngine)) {
      cfg::DestroyObject(0, mModuleManager);
      mModuleManager = nullptr;
      mStarted = false;
    }
  }
  if (mStarted) {
    // 7.
    const resLock dev = mConfigRoot.DictFind("SubEnviromentDev");
    if (dev.IsValid()) gut::SetSubEnvironmentDev(dev.AsString(""));
    const resLock local = mConfigRoot.DictFind("SubEnviromentLocal");
    if (local.IsValid()) gut::SetSubEnvironmentLocal(local.AsString(""));
    // 8. The data builder; a failure is remembered but the start-up goes on to step 12.
    CDBuildModule* builder = Create<CDBuildModule>();
    const u32 index = mModuleManager->AddModule(builder);
    if (mModuleManager->EnableModule(index) == 1) {
      gut::RefreshToolsMenu();
    } else if (index != CGameModuleManager::kNoModule) {
      mModuleManager->RemoveModule(index);
      mModuleManager->PurgeRemoved();
      cfg::DestroyObject(0, builder);
      mStarted = false;
    }
    // 9. The animation event dispatcher.
    CAnimEventDispatcher* dispatcher = Create<CAnimEventDispatcher>();
    const u32 slot = mModuleManager->AddModule(dispatcher);
    if (mModuleManager->EnableModule(slot) == 0) {
      if (slot != CGameModuleManager::kNoModule) {
        mModuleManager->RemoveModule(slot);
        mModuleManager->PurgeRemoved();
        cfg::DestroyObject(0, dispatcher);
      }
      mStarted = false;
    }
  }
  if (mStarted) {
    // 10. Packages, then the save folder; input is listened to once both are there.
    MountPackages(mConfigRoot.DictFind("Pak"));
    mStarted = MountSaveFolder();
    if (mStarted) {
      qot::input::AddListener(qot::input::TInputListener(this, &CGameApp::OnInputEvent));
      mInputListening = true;
    }
    // 11.
    if (mGraphics && mStarted) InstallGuiSchedule();
  }
  // 12. Always.
  AddService(Create<CResViewerService>());
  AddService(Create<CResEditorService>());
  if (!mStarted) return;
  // 13.
  LaunchConsole(mConfigRoot.DictFind("Console"));
  // 14.
  CreateDeveloperModules();
  // 15.
  mStarted = StartDebugService();
  if (!mStarted) return;
  // The debug server's clients reach the performance screen through the bindings.
  if (mPerfStatsCommand && mConfigRoot.DictFind("Dbg_Server").IsValid()) mPerfStatsCommand->Expose();
  // 16.
  qot::LoadModules("game_modules");
  LoadActiveSets();
}

bool CGameApp::ReadConfiguration() {
  // 2. "-cfg" names another configuration file.
  char path[512];
  const char* current = mConfigFile.GetFullPath();
  mCommandLine.GetOptionString("cfg", path, s32(sizeof path), current ? current : "");
  mConfigFile.SetFromFullPath(path);
  if (!mConfigFile.IsEmpty() && qot::GetResManager())
    mConfigRoot = resLock(qot::GetResManager()->Load(resFileId(mConfigFile)));
  // 3.
  mAppName = qot::HashStringNS(mConfigRoot.DictFind("AppName").AsString(kDefaultAppName));
  // 4.
  ReadFileLog();
  return true;
}

void CGameApp::ReadFileLog() {
  const resLock log = mConfigRoot.DictFind("FileLog");
  const resLock fileCell = log.DictFind("File");
  if (!fileCell.IsValid()) return;
  qot::io::CFileId file = ToFileId(fileCell);
  if (file.IsEmpty()) return;
  if (qot::io::CPath::IsRelative(file.GetPath())) {
    char folder[1024];
    sal::SPrintf(folder, s32(sizeof folder), "%s/%s", sal::GetSavePath(), file.GetPath().GetText());
    // A folder that cannot be normalised leaves no log rather than one somewhere else.
    if (!file.SetPath(folder, true)) return;
  }
  mLogFile = qot::io::MakeInstanceFileId(file);
  const char* mask = log.DictFind("Mask").AsString("");
  const bool forward = log.DictFind("Forward").AsUInt(1) != 0;
  mLogger = Create<qot::dbg::CFileLogger>(mLogFile, mask, forward);
  if (mLogger) qot::dbg::RegisterLogger(mLogger);
}

void CGameApp::MountPackages(const resLock& pak) {
  const resLock files = pak.DictFind("File");
  const u32 type = files.GetType();
  // Only packages the configuration names are reported when missing; the default one may be absent.
  const bool named = files.IsValid();
  if (type == res::TYPE_ARRAY) {
    for (u32 i = 0; i < files.GetSize(); ++i)
      mPackages.push_back(dtl::pair<qot::io::CFileId, qot::io::IFileSystem*>(ToFileId(files.Item(i)), nullptr));
  } else {
    qot::io::CFileId file = ToFileId(files);
    if (!files.IsValid() || file.IsEmpty()) file = qot::io::CFileId(kDefaultPackage);
    mPackages.push_back(dtl::pair<qot::io::CFileId, qot::io::IFileSystem*>(file, nullptr));
  }
  mPlatform = pak.DictFind("Platform").AsId(qot::HashStringNS(kDefaultPlatform));
  const qot::io::CPath platform = qot::io::CPath::Normalize(mPlatform.c_str());
  qot::io::CFileSystem* fileSystem = qot::io::CFileSystem::Instance();
  const dtl::vector<qot::io::CPath> noFolders;
  const qot::io::CPath prefix = qot::io::CPath::Normalize("data");
  for (u32 i = 0; i < mPackages.size();) {
    if (mPackages[i].first.GetFileName().IsEmpty() && mPackages[i].first.GetPath().IsEmpty()) {
      // An empty entry ends the list: what follows it is neither opened nor mounted.
      mPackages.erase(mPackages.begin() + i, mPackages.end());
      break;
    }
    qot::io::CPackagerFileSystem* package = qot::io::CPackagerFileSystem::Open(mPackages[i].first, platform, noFolders);
    const char* path = mPackages[i].first.GetFullPath();
    if (!package) {
      QOZ_ASSERT_MSG(!named, "application: package \"%s\" is missing or its header is unreadable", path ? path : "");
      mPackages.erase(mPackages.begin() + i);
      continue;
    }
    // The reader keeps such a package as an empty one; what the game wanted from it is then missing,
    // and the package is what to name.
    QOZ_ASSERT_MSG(package->GetHeaderState() != qot::io::CPackagerFileSystem::kHeaderRejected,
                   "application: package \"%s\" has a damaged header", path ? path : "");
    mPackages[i].second = package;
    fileSystem->Mount(prefix, kPackagePriority, package);
    ++i;
  }
  if (!mPackages.empty()) fileSystem->SetCurrentPath(mPackages[0].first);
}

bool CGameApp::MountSaveFolder() {
  const qot::io::CPath root = qot::io::CPath::Normalize(sal::GetSavePath());
  qot::io::CStdFileSystem* save = Create<qot::io::CStdFileSystem>(root);
  if (!save) return false;
  mSaveFileSystem = save;
  qot::io::CFileSystem::Instance()->Mount(qot::io::CPath::Normalize("save"), kSavePriority, save);
  return true;
}

void CGameApp::InstallGuiSchedule() {
  if (!gut::GetGuiSystem()) return;
  mGuiUpdateProcess = qot::time::AddProcess(qot::time::TProcessDelegate(this, &CGameApp::OnGuiUpdate),
                                            qot::time::EProcessKind_Fixed, kGuiPeriod, int(kGuiPriority));
  mGuiRenderProcess = qot::time::AddProcess(qot::time::TProcessDelegate(this, &CGameApp::OnGuiRender),
                                            qot::time::EProcessKind_PerFrame, 0, int(kGuiPriority));
}

void CGameApp::RemoveGuiSchedule() {
  if (mGuiUpdateProcess >= 0) qot::time::RemoveProcess(mGuiUpdateProcess);
  if (mGuiRenderProcess >= 0) qot::time::RemoveProcess(mGuiRenderProcess);
  mGuiUpdateProcess = mGuiRenderProcess = -1;
}

void CGameApp::OnGuiUpdate(u32 ms) {
  if (gut::IGuiSystem* gui = gut::GetGuiSystem()) gui->UpdateScheduled(ms);
}

void CGameApp::OnGuiRender(u32 ms) {
  if (gut::IGuiSystem* gui = gut::GetGuiSystem()) gui->RenderScheduled(ms);
}

void CGameApp::LaunchConsole(const resLock& console) {
  if (!console.DictFind("AutoLaunch").AsUInt(0)) return;
  const char* relative = console.DictFind("RelativeCommandLine").AsString(kDefaultConsole);
  const qot::io::CFileSystem* files = qot::io::CFileSystem::Instance();
  char command[512];
  sal::SPrintf(command, s32(sizeof command), "%s%s", files->GetBasePath().GetText(), relative);
  // The platform starts nothing: no configured text ever reaches a shell.
  sal::LaunchProgram(command);
}

void CGameApp::CreateDeveloperModules() {
  mModuleManager->AddModule(Create<CGfxDebugMode>());
  mModuleManager->AddModule(Create<CPhyDebugMode>());
  mModuleManager->AddModule(Create<CGalSyntheticTestModule>(GetServiceByType(dtl::TypeId<CGameStates>::Id())));
  mModuleManager->AddModule(Create<CRemoteFSClient>());
  mModuleManager->AddModule(Create<CRemoteFSServer>());
  // The performance screen itself is made on demand; its console command is there from the start.
  if (!mPerfStatsCommand) mPerfStatsCommand = Create<CPerfStatsCommand>();
}

bool CGameApp::StartDebugService() {
  const TDebugServerHooks& hooks = GetDebugServerHooks();
  if (hooks.mCreate) {
    mDebugServerMade = true;
    char error[256] = {};
    // Without its debug server the game still runs: the failure is reported, not fatal.
    if (!hooks.mCreate(mCommandLine, mConfigRoot, error, sizeof error))
      qot::dbg::Log(qot::dbg::kLogError, qot::dbg::kLogLibraryGut, "debug server not started: %s", error[0] ? error : "out of memory");
    if (hooks.mConfigure) hooks.mConfigure(GetName(), mConfigRoot);
    InstallScreenCapture();
  }
  // Made after the server, not before it: made earlier, its commands would find no server to
  // register with and stay unreachable.
  if (hooks.mCreateCommands) AddService(hooks.mCreateCommands());
  if (mConfigRoot.DictFind("Dbg_Client").IsValid()) {
    if (hooks.mCreateClientModule) {
      if (IGameModule* client = hooks.mCreateClientModule()) mModuleManager->AddModule(client);
    }
    return true;
  }
  if (mConfigRoot.DictFind("Dbg_Server").IsValid())
    mModuleManager->EnableModule(mModuleManager->AddModule(Create<CDebugServerModule>()));
  return true;
}

void CGameApp::InstallScreenCapture() {
  const TDebugServerHooks& hooks = GetDebugServerHooks();
  dtl::vector<qot::dbg::CDebugService_Server*>* services = hooks.mServices ? hooks.mServices() : nullptr;
  // The display is up by now (the engine was configured first); a run without graphics has no picture.
  if (!services || !mEngine || !mEngine->HasGraphics()) return;
  for (qot::dbg::CDebugService_Server* service : *services) {
    auto* screen = dynamic_cast<qot::dbg::CDebugService_ServerScreen*>(service);
    if (!screen) continue;
    screen->SetCaptureSource(qot::dbg::TScreenCaptureSource(mEngine, &CEngine::CaptureScreen));
    if (screen->GetScreenInfo().mWidth == 0)
      qot::dbg::Log(qot::dbg::kLogWarning, qot::dbg::kLogLibraryGut, "debug screen stream: the display gave no picture; nothing will be streamed");
  }
}

void CGameApp::LoadActiveSets() {
  const resLock sets = mConfigRoot.DictFind("ActiveSets");
  for (u32 i = 0; i < sets.GetSize() && sets.GetType() == res::TYPE_ARRAY; ++i) {
    const char* names = sets.Item(i).AsString(nullptr);
    if (!names) continue;
    mActiveSets.push_back(qot::HashStringCS(names));
    qot::LoadModules(names);
  }
}

void CGameApp::AddService(IAppService* service) {
  if (service) mServices.push_back(service);
}

void CGameApp::RemoveService(IAppService* service) {
  for (u32 i = 0; i < mServices.size(); ++i) {
    if (mServices[i] != service) continue;
    mServices.erase(mServices.begin() + i);
    return;
  }
}

IAppService* CGameApp::GetServiceByName(const qot::HashStringNS& name) const {
  for (u32 i = 0; i < mServices.size(); ++i)
    if (mServices[i] && mServices[i]->GetName() == name) return mServices[i];
  return nullptr;
}

IAppService* CGameApp::GetServiceByType(TTypeKey type) const {
  for (u32 i = 0; i < mServices.size(); ++i)
    if (mServices[i] && mServices[i]->GetTypeId() == type) return mServices[i];
  return nullptr;
}

bool CGameApp::LoadSoundModule() {
  qot::LoadModules("snd");
  return true;
}

void CGameApp::OnInputEvent(const qot::input::TInputEvent& incoming) {
  // A copy of the event's own kind, so the handled marker travels with it to every later stage.
  qot::input::TMyEventHolder holder(incoming);
  qot::input::TInputEvent& event = holder.Get();
  bool consumed = false;
  switch (event.mKind) {
    case qot::input::EInputEventKind_Stick:
      consumed = mEngine && mEngine->OnStick(event);
      break;
    case qot::input::EInputEventKind_Touch:
      consumed = mEngine && mEngine->OnTouch(event);
      break;
    case qot::input::EInputEventKind_Button:
      consumed = OnDevKey(event) || (mEngine && mEngine->OnDevKey(event));
      if (consumed) static_cast<qot::input::TInputEventButton&>(event).mHandled = 1;
      break;
    default:
      break;
  }
  if (!consumed && mModuleManager) consumed = mModuleManager->DispatchInputEvent(event, 0, false);
  if (!consumed)
    if (gut::IGuiSystem* gui = gut::GetGuiSystem()) consumed = gui->ProcessInput(event);
  if (mModuleManager) mModuleManager->DispatchInputEvent(event, 1, consumed);
}

}  // namespace qoz
