#include "Tools/EntityEditorGUI.h"

#include <strings.h>
#include <cstdio>
#include <cstring>

#include "Entities/CEntityDesc.h"
#include "Entities/CEntityDescLibrary.h"
#include "Tools/CEditableEntity.h"
#include "Tools/CEntitiesTool.h"
#include "gut/CArcBallCamCtrl.h"
#include "gut/CControllersModule.h"
#include "gut/EntityManager.h"
#include "qot/bindings/CExpose.h"
#include "qot/bindings/DragEvents.h"
#include "qot/bindings/qotBindedProperty.h"

namespace qoz::game {

namespace {

using NS = qot::HashStringNS;
namespace bp = qot::bindingparams;
namespace dsk = qot::dbg::dsk;

constexpr int kBoxButtons = 0;
constexpr int kBoxErrorIcon = 16;
constexpr int kBoxInformationIcon = 64;
// The drag cases: archetypes over a layer, archetypes over the entity list, entities over a layer.
constexpr int kDragArchetypesOnLayer = 1;
constexpr int kDragArchetypesOnEntities = 2;
constexpr int kDragEntitiesOnLayer = 3;
constexpr float kHeadingFontSize = 10.0f;

EntityAPI* Layers() { return EntityAPI::Exists() ? EntityAPI::Get() : nullptr; }

void ShowError(const char* text, int icon) { qot::ExposeMessageBox(NS(text), NS("Error"), kBoxButtons, icon); }

CPropTable EmptyTable() {
  CPropTable table;
  table.CreateBody();
  return table;
}

// The archetype a dragged item names: its first value when that is a name.
NS ArchetypeOf(const qotBindedProperty& item) {
  const NS* name = item.GetTable().GetValue<NS>(0);
  return name ? *name : NS();
}

// The first object of a selection (ForEach walks in order; the rest are ignored).
struct TFirstItem : TSelectionItemPred {
  void operator()(qotBindedObj item) override {
    if (!found) {
      first = item;
      found = true;
    }
  }
  qotBindedObj first;
  bool found = false;
};

GColor<float> ColourOf(const Entity& entity) {
  const bool visible = entity.IsActive(), locked = entity.IsReadOnly();
  if (visible) return locked ? GColor<float>(1.0f, 0.0f, 0.0f, 1.0f) : GColor<float>(0.0f, 0.0f, 0.0f, 1.0f);
  return locked ? GColor<float>(1.0f, 0.6f, 0.6f, 1.0f) : GColor<float>(0.0f, 1.0f, 0.0f, 1.0f);
}

qotBindedObj BoundLayer(EntityManager* layer) {
  return qotBindedObj(EntityManager::GetClassType(), layer, layer, layer);
}

qotBindedObj BoundEntity(Entity* entity) { return qotBindedObj(Entity::GetClassType(), entity, entity, entity); }

}  // namespace

// ---- names ----

void CollectLayerNames(const EntityAPI& layers, dtl::vector<NS>& out) {
  for (u32 i = 0; i < layers.GetManagerCount(); ++i)
    if (const dtl::CRefPtr<EntityManager> layer = layers.GetManager(i)) out.push_back(layer->GetName());
}

void CollectEntityNames(const EntityAPI& layers, dtl::vector<NS>& out) {
  for (u32 i = 0; i < layers.GetManagerCount(); ++i) {
    const dtl::CRefPtr<EntityManager> layer = layers.GetManager(i);
    if (!layer) continue;
    for (u32 e = 0; e < layer->GetEntityCount(); ++e)
      if (const dtl::CRefPtr<Entity> entity = layer->GetEntity(e)) out.push_back(entity->GetName());
  }
}

void MakeUniqueName(NS& out, const NS& base, const dtl::vector<NS>& names) {
  // The counters the names already take, read off "base_N" (N written as "%d" writes it): the answer
  // is the least free one, found in one pass rather than by testing every candidate against every
  // name. Only counters up to the number of names can all be taken.
  const char* stem = base.c_str();
  const size_t stemLength = std::strlen(stem);
  const u32 limit = names.size() + 1;
  dtl::vector<u8> taken;
  taken.resize(limit + 1, 0);
  for (const NS& name : names) {
    const char* text = name.c_str();
    if (strncasecmp(text, stem, stemLength) != 0 || text[stemLength] != '_') continue;
    const char* digits = text + stemLength + 1;
    if (*digits < '1' || *digits > '9') continue;
    u64 number = 0;
    const char* c = digits;
    for (; *c >= '0' && *c <= '9' && number <= limit; ++c) number = number * 10 + u64(*c - '0');
    if (*c == '\0' && number <= limit) taken[u32(number)] = 1;
  }
  char candidate[128];
  for (u32 n = 1;; ++n) {
    if (n <= limit && taken[n]) continue;
    const int written = std::snprintf(candidate, sizeof candidate, "%s_%u", stem, n);
    // Checked once more by equality: the pass reads counters by letters, the names compare as items.
    const NS proposal(candidate);
    bool clash = false;
    for (const NS& name : names)
      if (name == proposal) {
        clash = true;
        break;
      }
    // A stem too long for the buffer loses its counter: every candidate would be the same.
    if (!clash || written < 0 || size_t(written) >= sizeof candidate) {
      out = proposal;
      return;
    }
  }
}

void MakeUniqueLayerName(NS& out, const EntityAPI& layers) {
  dtl::vector<NS> names;
  CollectLayerNames(layers, names);
  MakeUniqueName(out, NS("Layer"), names);
}

void MakeUniqueEntityName(NS& out, const NS& base, const EntityAPI& layers) {
  dtl::vector<NS> names;
  CollectEntityNames(layers, names);
  MakeUniqueName(out, base, names);
}

// ---- the window ----

EntityEditorGUI::EntityEditorGUI()
    : mWindow(NS(kAttachId), 0, true, 3, 2),
      mArchetypeList(NS("ArchetypeList")),
      mLayerList(NS("LayerList")),
      mEntityList(NS("EntityList")),
      mCreateLayerButton(NS("CreateLayerBtn"), NS(), GVec2<unsigned int>(0, 0), "Create layer", nullptr),
      mArchetypeHeading(NS("ArchetypeListHeader"), "Archetypes ", kHeadingFontSize, true, false, false),
      mLayerHeading(NS("mayerListHeader"), "Layers", kHeadingFontSize, true, false, false),
      mEntityHeadingLabel(NS("EntityListHeader"), nullptr, kHeadingFontSize, true, false, false),
      mLayerSelectionName(kLayerSelection),
      mEntitySelectionName(kEntitySelection) {
  std::snprintf(mEntityHeading, sizeof mEntityHeading, "%s", "Entities");
  mEntityHeadingLabel.SetValue(mEntityHeading);

  RegisterBindings(true);
  mCreateLayerButton.ValueChanged += dtl::delegate<void(const NS&)>(this, &EntityEditorGUI::OnCreateLayerClicked);
  qot::GetSelection(mLayerSelectionName, true)
      .AddListener(qot::CSelection::TListener(this, &EntityEditorGUI::OnLayerSelection));
  qot::GetSelection(mEntitySelectionName, true);

  const qotBB_Attach archetypes = mArchetypeList.GetAttach(), layers = mLayerList.GetAttach(),
                     entities = mEntityList.GetAttach();
  for (qotBB_Attach list : {archetypes, layers, entities}) {
    list.SetEditorName(NS("Tree"))
        .SetParam<bp::HideRoot>(true)
        .SetParam<bp::HideTreeFilterBox>(true)
        .SetParam<bp::ShowTreeRootLines>(false);
  }
  qotBB_Attach(archetypes)
      .SetParam<bp::ShowPlusMinus>(false)
      .SetParam<bp::ShowTreeLines>(false)
      .SetParam<bp::SetSelection>(false)
      .SetParam<bp::NodeDoubleClickHandler>(bp::THandler(this, &EntityEditorGUI::OnArchetypeDoubleClick))
      .SetParam<bp::Value<qotBindedObj>>(ArchetypesObject());
  qotBB_Attach(layers)
      .SetTargetSelection(qot::GetSelection(mLayerSelectionName, true))
      .SetParam<bp::TrackSelection>(true)
      .SetParam<bp::Value<qotBindedObj>>(LayersObject());
  // The default selection: the one the editable entities and the camera tools work on.
  qotBB_Attach(entities)
      .SetParam<bp::NodeDoubleClickHandler>(bp::THandler(this, &EntityEditorGUI::OnEntityDoubleClick))
      .SetParam<bp::DragEnterHandler>(bp::THandler(this, &EntityEditorGUI::OnEntityListDragEnter))
      .SetParam<bp::DragDropHandler>(bp::THandler(this, &EntityEditorGUI::OnEntityListDragDrop))
      .SetTargetSelection(qot::GetSelection(NS(), true))
      .SetParam<bp::TrackSelection>(true)
      .SetParam<bp::Value<qotBindedObj>>(EntitiesObject());

  mWindow.SetContainerOrientation(1).SetContainerSeparatorSize(0).SetContainerAllowResizing(false);
  mWindow.AddDockedItem(0.04f, mArchetypeHeading)
      .AddDockedItem(0.28f, mArchetypeList)
      .AddDockedItem(0.04f, mLayerHeading)
      .AddDockedItem(0.28f, mLayerList)
      .AddDockedItem(0.04f, mCreateLayerButton)
      .AddDockedItem(0.04f, mEntityHeadingLabel)
      .AddDockedItem(0.28f, mEntityList);
}

EntityEditorGUI::~EntityEditorGUI() {
  RegisterBindings(false);
  const qotSelection layers = qot::GetSelection(mLayerSelectionName, false);
  layers.RemoveListener(qot::CSelection::TListener(this, &EntityEditorGUI::OnLayerSelection));
  layers.Clear();
  qot::GetSelection(mEntitySelectionName, false).Clear();
  // The remote tool must not keep a window whose events would reach this object.
  if (mShown) Hide();
  qot::ExposeObjectDestroyed(ArchetypesObject());
  qot::ExposeObjectDestroyed(LayersObject());
  qot::ExposeObjectDestroyed(EntitiesObject());
}

void EntityEditorGUI::RegisterBindings(bool on) {
  const auto holder = [](u32 type, qot::TBindGetHandler get, qot::TBindGetHandler actions,
                             qot::TBindActionHandler doAction) {
    qot::TMethodHolder h;
    h.mType = type;
    h.mMethods.mGetProperties = get;
    h.mMethods.mGetActions = actions;
    h.mMethods.mDoAction = doAction;
    return h;
  };
  using G = qot::TBindGetHandler;
  using A = qot::TBindActionHandler;
  const qot::TMethodHolder holders[] = {
      holder(dtl::TypeId<TArchetypesList>::Id(), G(this, &EntityEditorGUI::GetArchetypesProperties), G(), A()),
      holder(dtl::TypeId<TLayerList>::Id(), G(this, &EntityEditorGUI::GetLayersProperties), G(), A()),
      holder(dtl::TypeId<TEntityList>::Id(), G(this, &EntityEditorGUI::GetEntitiesProperties), G(), A()),
      holder(EntityManager::GetClassType(), G(), G(this, &EntityEditorGUI::GetLayerActions),
             A(this, &EntityEditorGUI::DoLayerAction)),
      holder(Entity::GetClassType(), G(), G(this, &EntityEditorGUI::GetEntityActions),
             A(this, &EntityEditorGUI::DoEntityAction)),
  };
  for (const qot::TMethodHolder& h : holders) {
    if (on) {
      qot::RegisterBindings(h.mType, h.mMethods);
    } else {
      qot::UnregisterBindings(h.mType, h.mMethods);
    }
  }
}

void EntityEditorGUI::Show() {
  mWindow.Attach(NS("Left"), NS("Entity Editor"), 0, 0.2f);
  mShown = true;
}

void EntityEditorGUI::Hide() {
  mWindow.Detach();
  mShown = false;
}

qotBindedObj EntityEditorGUI::ArchetypesObject() const {
  EntityEditorGUI* self = const_cast<EntityEditorGUI*>(this);
  return qotBindedObj(dtl::TypeId<TArchetypesList>::Id(), nullptr, self, self);
}

qotBindedObj EntityEditorGUI::LayersObject() const {
  EntityEditorGUI* self = const_cast<EntityEditorGUI*>(this);
  return qotBindedObj(dtl::TypeId<TLayerList>::Id(), nullptr, self, self);
}

qotBindedObj EntityEditorGUI::EntitiesObject() const {
  EntityEditorGUI* self = const_cast<EntityEditorGUI*>(this);
  return qotBindedObj(dtl::TypeId<TEntityList>::Id(), nullptr, self, self);
}

void EntityEditorGUI::NotifyLayerList() const { qot::ExposeNotifyObject(LayersObject()); }

void EntityEditorGUI::NotifyEntityList() const { qot::ExposeNotifyObject(EntitiesObject()); }

// ---- look-ups of what the remote tool names ----

EntityManager* EntityEditorGUI::FindLayer(const void* object) const {
  const EntityAPI* layers = Layers();
  if (!layers || !object) return nullptr;
  for (u32 i = 0; i < layers->GetManagerCount(); ++i) {
    const dtl::CRefPtr<EntityManager> layer = layers->GetManager(i);
    if (layer.get() == object) return layer.get();
  }
  return nullptr;
}

Entity* EntityEditorGUI::FindEntity(const void* object) const {
  const EntityAPI* layers = Layers();
  if (!layers || !object) return nullptr;
  for (u32 i = 0; i < layers->GetManagerCount(); ++i) {
    const dtl::CRefPtr<EntityManager> layer = layers->GetManager(i);
    for (u32 e = 0; layer && e < layer->GetEntityCount(); ++e) {
      const dtl::CRefPtr<Entity> entity = layer->GetEntity(e);
      if (entity.get() == object) return entity.get();
    }
  }
  return nullptr;
}

EntityManager* EntityEditorGUI::GetSelectedLayer() const {
  TFirstItem first;
  qot::GetSelection(mLayerSelectionName, false).ForEach(first, 0);
  if (!first.found || first.first.GetType() != EntityManager::GetClassType()) return nullptr;
  return FindLayer(first.first.GetConstObject());
}

// ---- providers ----

bool EntityEditorGUI::GetArchetypesProperties(u32, CPropTable& out, const void* object) {
  if (object != this) return true;
  const CEntityDescLibrary* library = CEntityDescLibrary::Get();
  if (!library) return true;
  for (u32 i = 0; i < library->GetDescCount(); ++i) {
    const CEntityDesc* description = library->GetDesc(s32(i));
    const NS name(description && description->GetName() ? description->GetName() : "");
    out.Add<NS>(name, name);
  }
  return true;
}

bool EntityEditorGUI::GetLayersProperties(u32, CPropTable& out, const void* object) {
  const EntityAPI* layers = Layers();
  if (object != this || !layers) return true;
  for (u32 i = 0; i < layers->GetManagerCount(); ++i)
    if (const dtl::CRefPtr<EntityManager> layer = layers->GetManager(i))
      out.Add<qotBindedObj>(layer->GetName(), BoundLayer(layer.get()));
  return true;
}

bool EntityEditorGUI::GetEntitiesProperties(u32, CPropTable& out, const void* object) {
  EntityManager* layer = object == this ? GetSelectedLayer() : nullptr;
  if (!layer) return true;
  for (u32 e = 0; e < layer->GetEntityCount(); ++e) {
    const dtl::CRefPtr<Entity> entity = layer->GetEntity(e);
    if (!entity) continue;
    qotBB item = qotBB_Value(BoundEntity(entity.get()), false, NoEditor_BPU, Modal_BPU);
    item.SetParam<bp::HideChilds>(true).SetParam<bp::ForeColor>(ColourOf(*entity));
    out.Add<qotBindedProperty>(entity->GetName(), qotBindedProperty(item.GetTable()));
  }
  return true;
}

bool EntityEditorGUI::GetLayerActions(u32, CPropTable& out, const void*) {
  for (const char* action : {"Remove", "Lock all", "Unlock all", "Show all", "Hide all"})
    out.Add<CPropTable>(NS(action), EmptyTable());
  return true;
}

void EntityEditorGUI::MoveDraggedEntities(CPropTable& event, EntityManager* target) {
  EntityManager* source = GetSelectedLayer();
  if (!source || !target || source == target) return;
  dtl::vector<qotBindedProperty> items;
  qot::ui::GetDragData(event, items);
  for (const qotBindedProperty& item : items) {
    const qotBindedObj* bound = item.GetTable().FindValue<qotBindedObj>(bp::Value<qotBindedObj>::Name());
    if (!bound || bound->GetType() != Entity::GetClassType()) continue;
    // Only an entity the selected layer still holds moves, found by its address alone; held while it
    // changes layer.
    dtl::CRefPtr<Entity> entity;
    for (u32 e = 0; e < source->GetEntityCount() && !entity; ++e) {
      const dtl::CRefPtr<Entity> candidate = source->GetEntity(e);
      if (candidate.get() == bound->GetConstObject()) entity = candidate;
    }
    if (!entity) continue;
    source->RemoveEntity(entity->GetName());
    // A layer that refuses it (its name taken there) leaves it where it was.
    if (target->AddEntity(entity) < 0) source->AddEntity(entity);
  }
}

bool EntityEditorGUI::DoLayerAction(u32, CPropTable& params, void* object, const NS& name) {
  EntityAPI* layers = Layers();
  EntityManager* layer = FindLayer(object);
  if (!layers || !layer) return true;
  if (name == NS("Remove")) {
    if (layer->GetEntityCount() > 0) {
      ShowError("Layer must be emptied first.", kBoxInformationIcon);
      return true;
    }
    const dtl::CRefPtr<EntityManager> held(layer);
    // A removed layer is no longer anybody's selection: its entity list goes with it.
    qot::GetSelection(mLayerSelectionName, false).Deselect(layer);
    layers->RemoveManager(held->GetName());
    NotifyLayerList();
  } else if (name == NS("Lock all") || name == NS("Unlock all") || name == NS("Show all") || name == NS("Hide all")) {
    const bool lock = name == NS("Lock all"), unlock = name == NS("Unlock all"), show = name == NS("Show all");
    for (u32 e = 0; e < layer->GetEntityCount(); ++e) {
      const dtl::CRefPtr<Entity> entity = layer->GetEntity(e);
      if (!entity) continue;
      if (lock || unlock) {
        entity->SetReadOnly(lock);
      } else {
        entity->SetActive(show);
      }
    }
  } else if (name == NS("_OnDragEnter")) {
    if (!qot::ui::IsDragSender(params, this)) return true;
    if (qot::ui::IsDragSenderOfType(params, dtl::TypeId<TArchetypesList>::Id())) {
      qot::ui::SetDragCase(params, kDragArchetypesOnLayer);
    } else if (qot::ui::IsDragSenderOfType(params, dtl::TypeId<TEntityList>::Id())) {
      const dtl::CRefPtr<EntityManager> target = layers->FindManager(qot::ui::GetDragTargetName(params));
      EntityManager* selected = GetSelectedLayer();
      if (target && selected && target.get() != selected) qot::ui::SetDragCase(params, kDragEntitiesOnLayer);
    }
  } else if (name == NS("_OnDragDrop")) {
    const int dragCase = qot::ui::GetDragCase(params);
    const NS targetName = qot::ui::GetDragTargetName(params);
    if (dragCase == kDragEntitiesOnLayer) {
      const dtl::CRefPtr<EntityManager> target = layers->FindManager(targetName);
      if (!target) return true;
      MoveDraggedEntities(params, target.get());
      NotifyEntityList();
    } else if (dragCase == kDragArchetypesOnLayer) {
      dtl::vector<qotBindedProperty> items;
      qot::ui::GetDragData(params, items);
      for (const qotBindedProperty& item : items) {
        CEntitiesTool* tool = CEntitiesTool::GetInstance();
        if (!tool) break;
        tool->CreateEntityWithPrompt(ArchetypeOf(item), targetName, EmptyTable());
      }
    }
  }
  return true;
}

bool EntityEditorGUI::GetEntityActions(u32, CPropTable& out, const void* object) {
  const Entity* entity = FindEntity(object);
  if (!entity) return true;
  CPropTable visible = EmptyTable(), locked = EmptyTable();
  visible.Add<bool>(bp::Checked::Name(), entity->IsActive());
  locked.Add<bool>(bp::Checked::Name(), entity->IsReadOnly());
  out.Add<CPropTable>(NS("Visible"), visible);
  out.Add<CPropTable>(NS("Locked"), locked);
  out.Add<CPropTable>(NS("Remove"), EmptyTable());
  return true;
}

bool EntityEditorGUI::DoEntityAction(u32, CPropTable&, void* object, const NS& name) {
  Entity* entity = FindEntity(object);
  if (!entity) return true;
  if (name == NS("Visible")) {
    entity->SetActive(!entity->IsActive());
    NotifyEntityList();
  } else if (name == NS("Locked")) {
    entity->SetReadOnly(!entity->IsReadOnly());
    NotifyEntityList();
  } else if (name == NS("Remove")) {
    CEditableEntity* editable = dynamic_cast<CEditableEntity*>(entity);
    CEntitiesTool* tool = CEntitiesTool::GetInstance();
    if (editable && tool) tool->DestroyEntity(editable->GetEntity());
  }
  return true;
}

// ---- events ----

void EntityEditorGUI::OnCreateLayerClicked(const NS&) {
  const EntityAPI* before = Layers();
  if (!before) return;
  NS proposal;
  MakeUniqueLayerName(proposal, *before);
  CPropTable request = qotBB_Value(proposal, false, NoEditor_BPU, Modal_BPU).GetTable();
  if (!qot::ExposeInputDialog(request, NS("Enter new layer name"))) return;
  const NS* answer = request.GetValue<NS>(0);
  const NS name = answer ? *answer : NS();
  // The dialog may have waited on the remote tool: the layers are taken again.
  EntityAPI* layers = Layers();
  if (!layers) return;
  // A name outside the entities tool's rule could not be written into the level's descriptions.
  if (name.IsEmpty() || !CEntitiesTool::IsValidName(name.c_str())) {
    ShowError("Invalid layer name", kBoxErrorIcon);
    return;
  }
  if (layers->HasManager(name)) {
    ShowError("There's already a layer with that name", kBoxErrorIcon);
    return;
  }
  layers->CreateManager(name);
  NotifyLayerList();
}

void EntityEditorGUI::OnArchetypeDoubleClick(CPropTable& event) {
  NS archetype;
  event.GetValue<NS>(NS("NodeName"), archetype);
  if (CEntitiesTool* tool = CEntitiesTool::GetInstance()) tool->ShowCreateEntityDialog(archetype, EmptyTable());
}

void EntityEditorGUI::OnEntityDoubleClick(CPropTable&) {
  CEntitiesTool* tool = CEntitiesTool::GetInstance();
  CControllersModule* controllers = tool ? tool->FindControllers() : nullptr;
  if (!controllers) return;
  const auto arcball = controllers->FindControllerByType(dtl::TypeId<CArcBallCamCtrl>::Id());
  if (arcball) static_cast<CArcBallCamCtrl*>(arcball.get())->CenterOnSelection();
}

void EntityEditorGUI::OnEntityListDragEnter(CPropTable& event) {
  if (qot::ui::IsDragSender(event, this) && qot::ui::IsDragSenderOfType(event, dtl::TypeId<TArchetypesList>::Id()))
    qot::ui::SetDragCase(event, kDragArchetypesOnEntities);
}

void EntityEditorGUI::OnEntityListDragDrop(CPropTable& event) {
  if (qot::ui::GetDragCase(event) != kDragArchetypesOnEntities) return;
  dtl::vector<qotBindedProperty> items;
  qot::ui::GetDragData(event, items);
  for (const qotBindedProperty& item : items) {
    CEntitiesTool* tool = CEntitiesTool::GetInstance();
    if (!tool) return;
    // Asked per item: an earlier dialog may have changed the layers.
    const EntityManager* layer = GetSelectedLayer();
    if (layer) {
      tool->CreateEntityWithPrompt(ArchetypeOf(item), layer->GetName(), EmptyTable());
    } else {
      tool->ShowCreateEntityDialog(ArchetypeOf(item), EmptyTable());
    }
  }
}

void EntityEditorGUI::OnLayerSelection(qot::CSelection::TRun, qot::CSelection::TRun) { OnLayerSelectionChanged(); }

void EntityEditorGUI::OnLayerSelectionChanged() {
  if (const EntityManager* layer = GetSelectedLayer()) {
    std::snprintf(mEntityHeading, sizeof mEntityHeading, "%s entities", layer->GetName().c_str());
  } else {
    std::snprintf(mEntityHeading, sizeof mEntityHeading, "%s", "Entities");
  }
  mEntityHeadingLabel.SetValue(mEntityHeading);
  mEntityHeadingLabel.Refresh(0);
  NotifyEntityList();
}

}  // namespace qoz::game
