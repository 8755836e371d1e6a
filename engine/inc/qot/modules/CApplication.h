#pragma once
// The application base the game's application derives from.
#include "qot/modules/CCommandLine.h"
#include "qot/types.h"

namespace qoz::qot {

class CApplication {
 public:
  CApplication() = default;
  // Clears the command line's valid flag.
  virtual ~CApplication();
  CApplication(const CApplication&) = delete;
  CApplication& operator=(const CApplication&) = delete;

  // Takes the platform's command line, runs OnInit; true.
  virtual bool Init();
  // False once a quit was requested; otherwise performs a pending sleep and answers true.
  virtual bool Update();
  // Discards the OS-event queue, runs OnShutdown, forgets the command line.
  virtual void Shutdown();
  virtual const char* GetName();
  // Two operations kept for derived applications; the runtime calls neither.
  virtual void ReservedHook(void* argument);
  virtual int ReservedQuery();
  virtual void RequestQuit();
  // Several requests within one frame sleep the longest of them.
  virtual void RequestSleep(u32 milliseconds);
  virtual void OnInit();
  virtual void OnShutdown();

  const CCommandLine& GetCommandLine() const { return mCommandLine; }
  bool IsQuitRequested() const { return mQuit; }

 protected:
  bool mQuit = false;
  bool mSleep = false;
  u32 mSleepMs = 0;
  CCommandLine mCommandLine;
};

}  // namespace qoz::qot
