#pragma once
// The match's developer-console commands, served while a match controller runs its level: they do
// for the local player what play would, so a developer (or a scripted run, -ScriptCommand) can make
// the match's rarer messages happen on demand.
//   Resupply [.supplier <entity id>]: the local player asks for a resupply, of the given entity or of
//     the first other device's player in the match, as a supply point's request would.
//   Damage .entity <name or id> [.amount <points>]: the local player deals damage to an entity of the
//     level (its whole life unless given), as a hit of his would.
//   Respawn: the local player gives up his life (as the Delete key does) unless he is dead already,
//     and asks for his respawn at once, as the respawn screen does at the end of its countdown.
//   EndMatch: the match ends now, as the match module's developer trigger ends it (a scripted run
//     goes on to the results without playing the match's minutes).
#include "gut/DebugCommands.h"

namespace qoz::game {

class CMatchController;

class CMatchCommands final : public gut::ICommandHandler {
 public:
  explicit CMatchCommands(CMatchController* controller) : mController(controller) {}
  ~CMatchCommands() override;
  CMatchCommands(const CMatchCommands&) = delete;
  CMatchCommands& operator=(const CMatchCommands&) = delete;

  // The commands go to this match (the newest match holds the names).
  void Register();

  void ExecuteCommand(const qot::HashStringNS& name, const resLock& arguments, qot::CTextWriter& writer) override;
  void GetCommandHelp(const qot::HashStringNS& name, qot::CTextWriter& writer) override;

 private:
  void Resupply(const resLock& arguments, qot::CTextWriter& writer);
  void Damage(const resLock& arguments, qot::CTextWriter& writer);
  void Respawn(qot::CTextWriter& writer);
  void EndMatch(qot::CTextWriter& writer);

  CMatchController* mController;
  bool mRegistered = false;
};

}  // namespace qoz::game
