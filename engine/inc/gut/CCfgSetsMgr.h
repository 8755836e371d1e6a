#pragma once
// qoz::CCfgSetsMgr: the service "CfgSetsMgr", which names optional groups of start-up work
// (configuration sets). The game registers each set with the function that starts it; the
// configuration's "ActiveSets" list, or the console command "CfgSets", says which sets run.
#include "gut/DebugCommands.h"
#include "gut/IAppService.h"
#include "qot/dtl/delegate.h"
#include "qot/dtl/vector.h"
#include "res/resLock.h"

namespace qoz {

class CCfgSetsMgr : public TAppService<CCfgSetsMgr>, public gut::ICommandHandler {
 public:
  using TStartFn = dtl::delegate<void()>;
  struct TSetDesc {
    qot::HashStringNS mName;
    TStartFn mStart;
  };

  // Registers the console command "CfgSets".
  CCfgSetsMgr();
  ~CCfgSetsMgr() override;

  qot::HashStringNS GetName() override;
  // Ignored for an empty name, an empty function or a name already registered.
  void AddSet(const qot::HashStringNS& name, const TStartFn& start);
  // Runs the registered sets that the dictionary's "ActiveSets" array names, in array order (a set
  // named twice runs twice); true when at least one ran.
  bool ActivateSets(const resLock& dictionary);

  // "CfgSets .ActiveSets [ A B ]": activates the listed sets; when none ran, an error line and the help.
  void ExecuteCommand(const qot::HashStringNS& name, const resLock& arguments, qot::CTextWriter& writer) override;
  void GetCommandHelp(const qot::HashStringNS& name, qot::CTextWriter& writer) override;

  u32 GetSetCount() const { return mSets.size(); }
  const TSetDesc& GetSet(u32 i) const { return mSets[i]; }

 private:
  dtl::vector<TSetDesc> mSets;
};

}  // namespace qoz
