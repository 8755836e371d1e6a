#include "Tools/TEntitiesToolBindings.h"

#include "Data/CTarvockFileRegistry.h"
#include "Tools/CEntitiesTool.h"
#include "qot/bindings/CExpose.h"
#include "qot/dtl/TypeId.h"

namespace qoz::game {

namespace {

using NS = qot::HashStringNS;

// The level entity files' place in the source data; renamed to the current level's file as it loads.
constexpr u32 kLevelEntitiesSource = 8;
constexpr int kBoxButtons = 0;
constexpr int kBoxErrorIcon = 16;

void AddAction(CPropTable& out, const char* name) {
  CPropTable params;
  params.CreateBody();
  out.Add<CPropTable>(NS(name), params);
}

}  // namespace

bool TEntitiesToolBindings::GetActions(u32 type, CPropTable& out, const void*) {
  if (type != dtl::TypeId<CEntitiesTool>::Id()) return true;
  const CEntitiesTool* tool = CEntitiesTool::GetInstance();
  if (!tool) return true;
  if (tool->IsEditorMode()) {
    AddAction(out, "Leave Editor");
    AddAction(out, "Save");
  } else {
    AddAction(out, "Enter Editor");
  }
  return true;
}

bool TEntitiesToolBindings::DoAction(u32 type, CPropTable&, void*, const NS& name) {
  if (type != dtl::TypeId<CEntitiesTool>::Id()) return true;
  CEntitiesTool* tool = CEntitiesTool::GetInstance();
  if (!tool) return true;
  // Interned without case: one comparison of items.
  if (name == NS("Enter Editor")) {
    tool->SetEditorMode(true);
  } else if (name == NS("Leave Editor")) {
    tool->SetEditorMode(false);
  } else if (name == NS("Save")) {
    // The menu item's object is the tool itself; the live instance is asked, never the address the
    // remote side sent back.
    resFileId file;
    const CTarvockFileRegistry* files = CTarvockFileRegistry::Get();
    if (files) files->GetSourceFile(kLevelEntitiesSource, &file);
    const int saved = tool->SaveLevelEntities(file);
    if (!tool->GetLevel()) return false;
    // A level whose entities could not be written must not look saved.
    if (!saved)
      qot::ExposeMessageBox(NS("The level's entities could not be saved"), NS("Save Level"), kBoxButtons, kBoxErrorIcon);
    // The level's scene has no groups the editor changes (the entities are its only edits), so no
    // group is offered for saving.
  }
  return true;
}

qot::TMethodHolder MakeEntitiesToolMethodHolder() {
  qot::TMethodHolder holder;
  holder.mMethods.mGetActions = qot::TBindGetHandler(&TEntitiesToolBindings::GetActions);
  holder.mMethods.mDoAction = qot::TBindActionHandler(&TEntitiesToolBindings::DoAction);
  holder.mType = dtl::TypeId<CEntitiesTool>::Id();
  return holder;
}

}  // namespace qoz::game
