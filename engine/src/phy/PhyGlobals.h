#pragma once
// The module-wide objects that Init creates and Shutdown destroys; null outside that span.
namespace qoz::res {
class CResManager;
}

namespace qoz::phy {

struct TStaticGlobalData;
class CMaterialManager;
class CShapeManager;

res::CResManager* GetResManager();
TStaticGlobalData* GetStaticGlobalData();
CMaterialManager* GetMaterialManagerObject();
CShapeManager* GetShapeManagerObject();
// Counts the module's starts; 0 while it is down. Whatever holds storage of one start (a member's
// discards list) keeps the count it was made under and sees the storage gone once it differs.
unsigned GetModuleGeneration();

}  // namespace qoz::phy
