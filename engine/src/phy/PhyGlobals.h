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

}  // namespace qoz::phy
