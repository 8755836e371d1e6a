#pragma once
// The level editor's window as the remote desktop tool shows it: a stack of three lists under bold
// headings (the archetypes of the entity-description library, the editor's layers, the entities of
// the selected layer) with a "Create layer" button. The game never draws it: it is a binding
// description whose lists are filled by providers registered here, and whose clicks, drags and menu
// choices come back as events and actions carried out here.
//
// Everything the remote tool sends back (node names, drag lists, dialog answers, objects) is checked
// against the editor's own lists before use: a layer or entity removed meanwhile is refused, never
// reached through the address the tool still holds.
#include "qot/bindings/TBindManager.h"
#include "qot/bindings/qotBindedObj.h"
#include "qot/debug/dsk/CCtrlDesc.h"
#include "qot/dtl/vector.h"
#include "qot/strings/HashString.h"

namespace qoz {
class EntityAPI;
class EntityManager;
class Entity;
}  // namespace qoz

namespace qoz::game {

// Type keys of the three lists' bound objects.
struct TArchetypesList {};
struct TLayerList {};
struct TEntityList {};

class EntityEditorGUI {
 public:
  using NS = qot::HashStringNS;

  static constexpr const char* kAttachId = "TarvockSmash::EntityEditorGUI";
  static constexpr const char* kLayerSelection = "TarvockSmash::EntitiesTool::LayerSelection";
  static constexpr const char* kEntitySelection = "TarvockSmash::EntitiesTool::EntitySelection";

  // Builds the description, registers the providers and listens to the layer selection. Needs the
  // runtime started (names and property tables).
  EntityEditorGUI();
  ~EntityEditorGUI();
  EntityEditorGUI(const EntityEditorGUI&) = delete;
  EntityEditorGUI& operator=(const EntityEditorGUI&) = delete;

  void RegisterBindings(bool on);

  // The window shown docked on the left of the remote desktop, and taken away.
  void Show();
  void Hide();

  qot::dbg::dsk::CDockStackContainerDesc& GetWindow() { return mWindow; }
  qotBB_Attach GetArchetypeList() const { return mArchetypeList.GetAttach(); }
  qotBB_Attach GetLayerList() const { return mLayerList.GetAttach(); }
  qotBB_Attach GetEntityList() const { return mEntityList.GetAttach(); }
  qot::dbg::dsk::CBooleanEditorDesc& GetCreateLayerButton() { return mCreateLayerButton; }
  const char* GetEntityHeading() const { return mEntityHeading; }

  // The lists' bound objects: their values, and what the remote tool is told to fetch again.
  qotBindedObj ArchetypesObject() const;
  qotBindedObj LayersObject() const;
  qotBindedObj EntitiesObject() const;
  void NotifyLayerList() const;
  void NotifyEntityList() const;

  // ---- providers ----
  bool GetArchetypesProperties(u32 type, CPropTable& out, const void* object);
  bool GetLayersProperties(u32 type, CPropTable& out, const void* object);
  bool GetEntitiesProperties(u32 type, CPropTable& out, const void* object);
  bool GetLayerActions(u32 type, CPropTable& out, const void* object);
  bool DoLayerAction(u32 type, CPropTable& params, void* object, const NS& name);
  bool GetEntityActions(u32 type, CPropTable& out, const void* object);
  bool DoEntityAction(u32 type, CPropTable& params, void* object, const NS& name);

  // ---- events ----
  void OnCreateLayerClicked(const NS& attachId);
  void OnArchetypeDoubleClick(CPropTable& event);
  void OnEntityDoubleClick(CPropTable& event);
  void OnEntityListDragEnter(CPropTable& event);
  void OnEntityListDragDrop(CPropTable& event);
  void OnLayerSelectionChanged();

  // The selected layer while it is still one of the editor's; null otherwise.
  EntityManager* GetSelectedLayer() const;

 private:
  void OnLayerSelection(qot::CSelection::TRun selected, qot::CSelection::TRun deselected);
  // The layer or entity at that address while the editor still holds it; null otherwise.
  EntityManager* FindLayer(const void* object) const;
  Entity* FindEntity(const void* object) const;
  void MoveDraggedEntities(CPropTable& event, EntityManager* target);

  qot::dbg::dsk::CDockStackContainerDesc mWindow;
  qot::dbg::dsk::CCtrlDesc mArchetypeList;
  qot::dbg::dsk::CCtrlDesc mLayerList;
  qot::dbg::dsk::CCtrlDesc mEntityList;
  qot::dbg::dsk::CBooleanEditorDesc mCreateLayerButton;
  qot::dbg::dsk::CTextLabelDesc mArchetypeHeading;
  qot::dbg::dsk::CTextLabelDesc mLayerHeading;
  qot::dbg::dsk::CTextLabelDesc mEntityHeadingLabel;
  NS mLayerSelectionName;
  NS mEntitySelectionName;
  char mEntityHeading[128];
  bool mShown = false;
};

// ---- names ----
void CollectLayerNames(const EntityAPI& layers, dtl::vector<qot::HashStringNS>& out);
void CollectEntityNames(const EntityAPI& layers, dtl::vector<qot::HashStringNS>& out);
// base + "_1", else the first base + "_N" (N from 2) that no name equals without regard to case.
void MakeUniqueName(qot::HashStringNS& out, const qot::HashStringNS& base, const dtl::vector<qot::HashStringNS>& names);
void MakeUniqueLayerName(qot::HashStringNS& out, const EntityAPI& layers);
void MakeUniqueEntityName(qot::HashStringNS& out, const qot::HashStringNS& base, const EntityAPI& layers);

}  // namespace qoz::game
