#include "gut/CSettings.h"

namespace qoz {
namespace {
// Made on each use: a name kept in a static would outlive a restart of the string tables.
qot::HashStringNS DumpSettingsName() { return qot::HashStringNS("DumpSettings"); }
}  // namespace

CSettings::CSettings(gui::CGameDataManager* manager, const qot::HashStringNS& name, bool persistent)
    : CSettings(manager, name, persistent, true) {}

CSettings::CSettings(gui::CGameDataManager* manager, const qot::HashStringNS& name, bool persistent,
                     bool withCommand)
    : gui::CKeyValueProvider(name, persistent), mCommand(withCommand) {
  if (manager) manager->RegisterProvider(this);
  if (mCommand) gut::RegisterCommand(DumpSettingsName(), this);
}

CSettings::~CSettings() {
  if (gui::CGameDataManager* manager = GetGameDataManager()) manager->UnregisterProvider(this);
  if (mCommand) gut::UnregisterCommand(this);
}

void CSettings::ExecuteCommand(const qot::HashStringNS& name, const resLock&, qot::CTextWriter&) {
  if (name == DumpSettingsName()) Dump();
}

void CSettings::GetCommandHelp(const qot::HashStringNS& name, qot::CTextWriter& writer) {
  if (name != DumpSettingsName()) return;
  writer.WriteTitle("DumpSettings");
  writer.WriteLine("\tHace un log los settings actuales");
}

}  // namespace qoz
