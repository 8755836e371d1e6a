#include "gut/CCfgSetsMgr.h"

#include "res/EType.h"

namespace qoz {
namespace {
// Made on each use: a name kept in a static would outlive a restart of the string tables.
qot::HashStringNS CommandName() { return qot::HashStringNS("CfgSets"); }
}  // namespace

CCfgSetsMgr::CCfgSetsMgr() { gut::RegisterCommand(CommandName(), this); }

CCfgSetsMgr::~CCfgSetsMgr() { gut::UnregisterCommand(this); }

qot::HashStringNS CCfgSetsMgr::GetName() { return qot::HashStringNS("CfgSetsMgr"); }

void CCfgSetsMgr::AddSet(const qot::HashStringNS& name, const TStartFn& start) {
  if (name.IsEmpty() || start.is_null()) return;
  for (u32 i = 0; i < mSets.size(); ++i)
    if (mSets[i].mName == name) return;
  mSets.push_back(TSetDesc{name, start});
}

bool CCfgSetsMgr::ActivateSets(const resLock& dictionary) {
  const resLock sets = dictionary.DictFind("ActiveSets");
  if (!sets.IsValid() || sets.GetType() != res::TYPE_ARRAY) return false;
  bool ran = false;
  for (u32 i = 0; i < sets.GetSize(); ++i) {
    const qot::HashStringNS name = sets.Item(i).AsId(qot::HashStringNS());
    if (name.IsEmpty()) continue;
    for (u32 j = 0; j < mSets.size(); ++j) {
      if (mSets[j].mName != name) continue;
      // A start function may register further sets: the delegate is copied before it runs.
      const TStartFn start = mSets[j].mStart;
      start();
      ran = true;
      break;
    }
  }
  return ran;
}

void CCfgSetsMgr::ExecuteCommand(const qot::HashStringNS& name, const resLock& arguments, qot::CTextWriter& writer) {
  if (name != CommandName()) return;
  if (ActivateSets(arguments)) return;
  writer.WriteError("Syntax error or no set found.");
  GetCommandHelp(name, writer);
}

void CCfgSetsMgr::GetCommandHelp(const qot::HashStringNS& name, qot::CTextWriter& writer) {
  if (name != CommandName()) return;
  writer.WriteTitle("%s .ActiveSets [ SetName0 SetName1 ]", name.c_str());
  writer.WriteLine("\tConfigura como activa una lista de sets.");
  writer.WriteLine("\tLos sets a activar deben de haber sido registrados previamente (CCfgSetsMgr::AddSet)");
}

}  // namespace qoz
