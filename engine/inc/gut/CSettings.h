#pragma once
// qoz::CSettings: a named table of settings that GUI layouts bind to and that may be stored; it serves
// the console command "DumpSettings".
#include "gut/DebugCommands.h"
#include "gut/GuiServices.h"
#include "gut/IAppService.h"

namespace qoz {

class CSettings : public TAppService<CSettings>, public gui::CKeyValueProvider, public gut::ICommandHandler {
 public:
  // Registers the provider with the manager when one is given.
  CSettings(gui::CGameDataManager* manager, const qot::HashStringNS& name, bool persistent);
  ~CSettings() override;

  qot::HashStringNS GetName() override { return gui::CKeyValueProvider::GetName(); }
  void ExecuteCommand(const qot::HashStringNS& name, const resLock& arguments, qot::CTextWriter& writer) override;
  void GetCommandHelp(const qot::HashStringNS& name, qot::CTextWriter& writer) override;

 protected:
  // For tables of the same kind that serve no console command.
  CSettings(gui::CGameDataManager* manager, const qot::HashStringNS& name, bool persistent, bool withCommand);

 private:
  bool mCommand = false;
};

}  // namespace qoz
