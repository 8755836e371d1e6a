#pragma once
// qoz::CGameApp: the application object of the game framework. It reads the application configuration
// file, owns the engine object, the game-module manager and the application services, mounts the
// packages under "data" and the save folder under "save", routes input to the engine, the game modules
// and the GUI, schedules the GUI, and tears everything down in a fixed order.
//
// The one object of this kind is the global application instance; the start-up runs inside the
// constructor of the object that becomes it.
#include "gut/CEngine.h"
#include "gut/CGameModuleManager.h"
#include "gut/IAppService.h"
#include "qot/dtl/pair.h"
#include "qot/dtl/vector.h"
#include "qot/io/CFileId.h"
#include "qot/io/IFileSystem.h"
#include "qot/modules/CApplication.h"
#include "res/resLock.h"

namespace qoz::qot::dbg {
class CFileLogger;
}

namespace qoz {


class CGameApp : public qot::CApplication {
 public:
  static constexpr u32 kPackagePriority = 0;
  static constexpr u32 kSavePriority = 10;
  static constexpr u32 kGuiPriority = 0x5000;
  static constexpr u32 kGuiPeriod = 33;

  CGameApp(const qot::io::CFileId& configFile, bool graphics);
  ~CGameApp() override;

  // The start-up's result.
  bool Init() override;
  // Unloads the "ActiveSets" lists (last first), then destroys the application object itself.
  void Shutdown() override;
  const char* GetName() override { return mAppName.c_str(); }

  void AddService(IAppService* service);
  // The service is not destroyed.
  void RemoveService(IAppService* service);
  IAppService* GetServiceByName(const qot::HashStringNS& name) const;
  IAppService* GetServiceByType(TTypeKey type) const;
  template <class T>
  T* GetService() const {
    return static_cast<T*>(GetServiceByType(dtl::TypeId<T>::Id()));
  }
  u32 GetServiceCount() const { return mServices.size(); }
  IAppService* GetServiceAt(u32 i) const { return mServices[i]; }

  // Loads the engine module "snd"; 1.
  bool LoadSoundModule();

  // The input handler: engine, modules before the GUI, GUI, modules after the GUI.
  void OnInputEvent(const qot::input::TInputEvent& event);
  // The application's developer keys, offered every key event first; only events with modifier bit 0
  // set are theirs. 31 and 32 released toggle the graphics and physics debug modules and are never
  // consumed; 35 pressed pauses or resumes the scheduler; 39 pressed takes a screenshot; 40 and 41
  // pressed while the scheduler is paused step it by 33 and 17 ms. Answers whether it took the key.
  enum EDevKey : s32 {
    kKeyGfxDebug = 31,
    kKeyPhyDebug = 32,
    kKeyPause = 35,
    kKeyScreenshot = 39,
    kKeyStepLong = 40,
    kKeyStepShort = 41,
  };
  virtual int OnDevKey(const qot::input::TInputEvent& event);
  bool OnDeveloperKey(const qot::input::TInputEvent& event) { return OnDevKey(event) != 0; }

  // The screenshot: asks for its parameters ("Screenshot params"), captures the frame with the sprite
  // and debug-draw flags the answer gives, and writes the TGA file the user names. Nothing without a
  // main render target or when the dialog is cancelled.
  void TakeScreenshot();
  // The region a screenshot captures, from the dialog's answers. A crop side of 0 reaches from the
  // origin to the capture's edge (400 x 320 when the capture side is 0, which renders at the screen's
  // size); the region is then held to the image actually rendered (the screen's side where the
  // capture's is 0). False, before anything is allocated, for an origin at or past that image's edge
  // or a buffer over kMaxScreenshotBytes.
  struct TScreenshotRegion {
    u32 mWidth = 0;
    u32 mHeight = 0;
    u32 mBytes = 0;
  };
  static constexpr u64 kMaxScreenshotBytes = 256ull * 1024 * 1024;
  static bool GetScreenshotRegion(u16 captureWidth, u16 captureHeight, u16 x, u16 y, u16 cropWidth, u16 cropHeight,
                                  s32 screenWidth, s32 screenHeight, u32 bytesPerPixel, TScreenshotRegion& out);

  CEngine* GetEngine() const { return mEngine; }
  CGameModuleManager* GetModuleManager() const { return mModuleManager; }
  const resLock& GetConfigRoot() const { return mConfigRoot; }
  const qot::io::CFileId& GetConfigFile() const { return mConfigFile; }
  const qot::HashStringNS& GetPlatform() const { return mPlatform; }
  qot::dbg::CFileLogger* GetLogger() const { return mLogger; }
  const qot::io::CFileId& GetLogFile() const { return mLogFile; }
  u32 GetPackageCount() const { return mPackages.size(); }
  qot::io::IFileSystem* GetPackage(u32 i) const { return mPackages[i].second; }
  const qot::io::CFileId& GetPackageFile(u32 i) const { return mPackages[i].first; }
  qot::io::IFileSystem* GetSaveFileSystem() const { return mSaveFileSystem; }
  bool IsStarted() const { return mStarted; }
  bool HasGuiSchedule() const { return mGuiUpdateProcess >= 0; }

  // The global application instance; null when none exists.
  static CGameApp* GetInstance();

  // Something the user asked this run for (a configured server, say) could not start and has printed
  // why: the run ends, and its exit code says so. The name is what the program's last words name.
  void EndOnFailedStart(const char* what);
  // What the last run of this process ended on that way; null when none did. Kept past the
  // application's end for the program's exit code.
  static const char* GetFailedStart();

 private:
  void StartUp();
  bool ReadConfiguration();
  void ReadFileLog();
  void MountPackages(const resLock& pak);
  bool MountSaveFolder();
  void InstallGuiSchedule();
  void RemoveGuiSchedule();
  void LaunchConsole(const resLock& console);
  void CreateDeveloperModules();
  bool StartDebugService();
  // Gives every "Screen" server service the engine's capture source.
  void InstallScreenCapture();
  void LoadActiveSets();
  void OnGuiUpdate(u32 ms);
  void OnGuiRender(u32 ms);

  CEngine* mEngine = nullptr;
  CGameModuleManager* mModuleManager = nullptr;
  class CPerfStatsCommand* mPerfStatsCommand = nullptr;
  s32 mGuiUpdateProcess = -1;
  s32 mGuiRenderProcess = -1;
  qot::io::CFileId mConfigFile;
  dtl::vector<dtl::pair<qot::io::CFileId, qot::io::IFileSystem*>> mPackages;
  qot::HashStringNS mPlatform;
  resLock mConfigRoot;
  qot::HashStringNS mAppName;
  qot::dbg::CFileLogger* mLogger = nullptr;
  qot::io::CFileId mLogFile;
  dtl::vector<IAppService*> mServices;
  bool mStarted = false;
  bool mGraphics = false;
  bool mInputListening = false;
  qot::io::IFileSystem* mSaveFileSystem = nullptr;
  // The debug server's hooks ran, and its end is owed.
  bool mDebugServerMade = false;
  // The "ActiveSets" lists that were loaded, in array order.
  dtl::vector<qot::HashStringCS> mActiveSets;
};

}  // namespace qoz
