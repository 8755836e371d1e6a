#include "Tools/CEntitiesTool.h"

#include <strings.h>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "Entities/CEntity.h"
#include "Entities/CEntityDesc.h"
#include "Entities/CEntityDescLibrary.h"
#include "Entities/CMotor.h"
#include "Entities/EntityMessages.h"
#include "Game/CChannel.h"
#include "Game/CChannelRegistry.h"
#include "Level/CEntityMgr.h"
#include "Level/CLevel.h"
#include "Level/CLevelCarpet.h"
#include "Level/EntityMgrMessages.h"
#include "Level/LevelMessages.h"
#include "Nav/CRcNavMesh.h"
#include "Tools/CEditableEntity.h"
#include "Tools/TEntitiesToolBindings.h"
#include "gfx/api/CAPI.h"
#include "gut/CArcBallCamCtrl.h"
#include "gut/CControllersModule.h"
#include "gut/CEngine.h"
#include "gut/CGameApp.h"
#include "gut/CGameModuleManager.h"
#include "gut/EntityManager.h"
#include "qot/bindings/CExpose.h"
#include "qot/bindings/DragEvents.h"
#include "qot/bindings/TBindManager.h"
#include "qot/bindings/qotSelection.h"
#include "qot/debug/dsk/CCtrlDesc.h"
#include "qot/input/Input.h"
#include "qot/mem/CreateObjects.h"
#include "qot/streams/CMemInputStream.h"
#include "qot/tick/Screen.h"
#include "res/CRes.h"
#include "res/ResFile.h"
#include "res/resLock.h"

namespace qoz::game {

namespace {

using NS = qot::HashStringNS;

CEntitiesTool* gTool = nullptr;

// The message boxes' options: plain OK with the error icon.
constexpr int kBoxButtons = 0;
constexpr int kBoxErrorIcon = 16;
constexpr int kBoxWarningIcon = 48;
constexpr float kPickLength = 1000.0f;
constexpr const char* kBindingsMenu = "TarvockSmash::CBindingsGameModule::Menu";
// The drag cases and effect of the editor's archetype list.
constexpr int kDragArchetypes = 1;
constexpr int kDropCopy = 4;

// The layer name of an entity: its description's group, "Default" without one.
NS LayerOf(const CEntity* entity) {
  const char* group = entity ? entity->GetGroup() : nullptr;
  return NS((group && *group) ? group : CEntitiesTool::kDefaultLayer);
}

bool IsEditable(const CEntity* entity) {
  return entity && (entity->GetComponent<CMotor>() || entity->GetComponent<CPositionDesc>());
}

// Names were checked to fit; a longer one is cut at the field, never past it.
void CopyName(char* out, u32 size, const char* name) {
  u32 i = 0;
  for (; name && name[i] && i + 1 < size; ++i) out[i] = name[i];
  out[i] = '\0';
}

// The editor entities of a selection, held.
struct TCollectEntities : TSelectionItemPred {
  void operator()(qotBindedObj item) override {
    if (item.GetType() == Entity::GetClassType() && item.GetObject())
      entities.push_back(dtl::CRefPtr<Entity>(static_cast<Entity*>(item.GetObject())));
  }
  dtl::vector<dtl::CRefPtr<Entity>> entities;
};

}  // namespace

// ---- the instance ----

CEntitiesTool* CEntitiesTool::GetInstance() {
  if (gTool) return gTool;
  CEntitiesTool* tool = cfg::CreateObject<CEntitiesTool>(0, cfg::TMemoryMonitorInfo());
  if (!tool) return nullptr;
  tool->mDragListener = cfg::CreateObject<CDragListener>(0, cfg::TMemoryMonitorInfo(), tool);
  if (tool->mDragListener) qot::ui::AddDragListener(tool->mDragListener);
  gTool = tool;
  tool->Init();
  return tool;
}

CEntitiesTool* CEntitiesTool::GetExisting() { return gTool; }

bool CEntitiesTool::Exists() { return gTool != nullptr; }

void CEntitiesTool::DestroyInstance() {
  CEntitiesTool* tool = gTool;
  if (!tool) return;
  // Cleared first: editable entities that go with the tool find no tool to delete their entities
  // through, so closing the editor never changes the level.
  gTool = nullptr;
  cfg::DestroyObject(0, tool);
}

CEntitiesTool::CEntitiesTool() = default;

CLevel* CEntitiesTool::GetLevel() const { return mLevel.Get(); }

CEntitiesTool::~CEntitiesTool() {
  if (mDragListener) {
    qot::ui::RemoveDragListener(mDragListener);
    cfg::DestroyObject(0, mDragListener);
    mDragListener = nullptr;
  }
  Shutdown();
  if (gTool == this) gTool = nullptr;
}

bool CEntitiesTool::Init() {
  mEntityAPI = EntityAPI::Get();
  const qot::TMethodHolder bindings = MakeEntitiesToolMethodHolder();
  // Once: a second Init must not make the menu's actions run twice.
  qot::UnregisterBindings(bindings.mType, bindings.mMethods);
  qot::RegisterBindings(bindings.mType, bindings.mMethods);
  qot::dbg::dsk::CMenuStripDesc strip = qot::GetExposeRootTable();
  strip.RemoveStripSubItem(NS(kMenuItem));
  qot::dbg::dsk::CStripItemDesc item(NS(kMenuItem), qotBindedObj(dtl::TypeId<CEntitiesTool>::Id(), nullptr, this, this),
                                     nullptr, nullptr);
  item.GetAttach().SetTitle(NS("Entities Editor"));
  strip.AddStripSubItem(item);
  strip.Refresh(1);
  if (CChannel* application = ApplicationChannel())
    application->RegisterCallback<TMsgLevelStatusChanged>(this, &CEntitiesTool::OnLevelStatusChanged);
  return true;
}

void CEntitiesTool::Shutdown() {
  if (mInputRegistered) {
    qot::input::RemoveListener(qot::input::TInputListener(this, &CEntitiesTool::OnInputEvent));
    mInputRegistered = false;
  }
  if (CChannel* application = ApplicationChannel()) application->RemoveAllCallbacks(this);
  if (CLevel* level = mLevel.Get()) UnregisterLevelHandlers(level);
  // The level stays as it is: its entities outlive the editor's copies of them.
  mLevel = nullptr;
  qot::ExposeObjectDestroyed(qotBindedObj(dtl::TypeId<CEntitiesTool>::Id(), nullptr, this, this));
  qot::dbg::dsk::CMenuStripDesc strip = qot::GetExposeRootTable();
  strip.RemoveStripSubItem(NS(kMenuItem));
  strip.Refresh(1);
  const qot::TMethodHolder bindings = MakeEntitiesToolMethodHolder();
  qot::UnregisterBindings(bindings.mType, bindings.mMethods);
  if (mEntityAPI && EntityAPI::Exists() && EntityAPI::Get() == mEntityAPI) EntityAPI::Destroy();
  mEntityAPI = nullptr;
}

void CEntitiesTool::ShowError(const char* text) {
  qot::ExposeMessageBox(NS(text), NS("Error"), kBoxButtons, kBoxErrorIcon);
}

// ---- level tracking ----

void CEntitiesTool::RegisterLevelHandlers(CLevel* level) {
  CChannel* channel = level->GetLevelChannel();
  channel->RegisterCallback<TMsgLevelStatusChanged>(this, &CEntitiesTool::OnLevelStatusChanged);
  channel->RegisterCallback<TMsgEntityCreated>(this, &CEntitiesTool::OnEntityCreated);
  channel->RegisterCallback<TMsgDestroyEntity>(this, &CEntitiesTool::OnDestroyEntity);
}

void CEntitiesTool::UnregisterLevelHandlers(CLevel* level) { level->GetLevelChannel()->RemoveAllCallbacks(this); }

void CEntitiesTool::OnLevelStatusChanged(const TMsgLevelStatusChanged* msg) {
  switch (msg->mStatus) {
    case kLevelCreated: {
      if (!msg->mLevel || msg->mLevel == mLevel.Get()) return;
      if (CLevel* previous = mLevel.Get()) {
        UnregisterLevelHandlers(previous);
        // Forgotten first: the copies that go find no level to delete their entities from.
        mLevel = nullptr;
        ClearLayers();
      }
      mLevel = msg->mLevel;
      RegisterLevelHandlers(msg->mLevel);
      return;
    }
    case kLevelReady: {
      CLevel* level = mLevel.Get();
      CEntityMgr* manager = level ? level->GetEntityMgr() : nullptr;
      if (manager && manager->GetEntityCount() > 0) {
        // Copied first: adding may announce changes to tools that reach the manager's cursor.
        dtl::vector<CEntity*> entities;
        for (CEntity* entity = manager->GetFirstEntity(); entity; entity = manager->GetNextEntity())
          entities.push_back(entity);
        for (CEntity* entity : entities) AddEditableEntity(entity);
      } else if (EntityAPI* layers = GetEntityAPI()) {
        layers->CreateManager(NS(kEmptyLevelLayer));
      }
      return;
    }
    case kLevelUnloaded:
      // Editor mode stays as it is: the next level is edited straight away (a saved level loaded
      // again comes back under the editor's camera).
      if (CLevel* level = mLevel.Get()) UnregisterLevelHandlers(level);
      mLevel = nullptr;
      ClearLayers();
      return;
    default:
      return;
  }
}

void CEntitiesTool::AddEditableEntity(CEntity* entity) {
  EntityAPI* layers = GetEntityAPI();
  if (!layers || !IsEditable(entity)) return;
  const dtl::CRefPtr<EntityManager> layer = layers->CreateManager(LayerOf(entity));
  if (!layer) return;
  const dtl::CRefPtr<CEditableEntity> editable(
      cfg::CreateObject<CEditableEntity>(0, cfg::TMemoryMonitorInfo(), NS(entity->mName)));
  if (!editable) return;
  editable->Bind(entity);
  // A name the layer already holds (entities of a kind may share one): the copy that is not kept must
  // not take the entity with it when it goes.
  if (layer->AddEntity(dtl::CRefPtr<Entity>(editable.get())) < 0) editable->Bind(nullptr);
}

void CEntitiesTool::OnEntityCreated(const TMsgEntityCreated* msg) {
  CEntity* entity = msg->mEntity;
  EntityAPI* layers = GetEntityAPI();
  if (!entity || !layers) return;
  const dtl::CRefPtr<EntityManager> layer = layers->FindManager(LayerOf(entity));
  if (!layer) return;
  const dtl::CRefPtr<Entity> existing = layer->FindEntity(NS(entity->mName));
  if (CEditableEntity* editable = dynamic_cast<CEditableEntity*>(existing.get())) {
    editable->Bind(entity);
  } else {
    AddEditableEntity(entity);
  }
  NotifyEntityList();
}

void CEntitiesTool::OnDestroyEntity(const TMsgDestroyEntity* msg) {
  EntityAPI* layers = GetEntityAPI();
  if (!layers) return;
  const s32 id = msg->mEntityId;
  for (u32 i = 0; i < layers->GetManagerCount(); ++i) {
    const dtl::CRefPtr<EntityManager> layer = layers->GetManager(i);
    if (!layer) continue;
    for (u32 at = layer->GetEntityCount(); at-- > 0;) {
      const dtl::CRefPtr<Entity> entity = layer->GetEntity(at);
      CEditableEntity* editable = dynamic_cast<CEditableEntity*>(entity.get());
      if (!editable || editable->GetEntityId() != id) continue;
      // The entity is on its way out already: the copy lets go of it first, or its end would destroy
      // the entity again and take the level's stored description of it along (a barrel blown up in
      // play would be missing from the saved level).
      editable->Bind(nullptr);
      layer->RemoveEntityAt(at);
    }
    NotifyEntityList();
  }
}

void CEntitiesTool::ClearLayers() {
  if (EntityAPI* layers = GetEntityAPI()) layers->Clear();
  NotifyLayerList();
  qot::GetSelection(NS(), false).Clear();
  // The selected layer is gone with the others: the entity list is emptied with it.
  qot::GetSelection(NS(EntityEditorGUI::kLayerSelection), false).Clear();
}

// The editor window's lists are shown by the remote tool; telling it a list changed makes it ask again.
void CEntitiesTool::NotifyEntityList() { mGUI.NotifyEntityList(); }

void CEntitiesTool::NotifyLayerList() { mGUI.NotifyLayerList(); }

EntityAPI* CEntitiesTool::GetEntityAPI() const {
  // The application's end may have destroyed the registry under the tool.
  return (mEntityAPI && EntityAPI::Exists() && EntityAPI::Get() == mEntityAPI) ? mEntityAPI : nullptr;
}

bool CEntitiesTool::HasEditableEntity(const char* name) const {
  const EntityAPI* layers = GetEntityAPI();
  return layers && name && layers->HasEntity(NS(name));
}

// ---- editor mode ----

CControllersModule* CEntitiesTool::FindControllers() const {
  CGameApp* app = CGameApp::GetInstance();
  CGameModuleManager* modules = app ? app->GetModuleManager() : nullptr;
  if (!modules) return nullptr;
  const u32 index = modules->FindModuleByType(CControllersModule::GetClassType());
  if (index == CGameModuleManager::kNoModule || modules->GetDesc(index).mState == CGameModuleManager::kRemoved)
    return nullptr;
  return static_cast<CControllersModule*>(modules->GetModule(index));
}

namespace {

void CallBindingsMenu(const char* action) {
  const qot::dbg::dsk::CMenuStripDesc strip = qot::GetExposeRootTable();
  qot::dbg::dsk::CStripItemDesc item;
  if (!strip.FindStripSubItem(NS(kBindingsMenu), item)) return;
  const qotBindedObj object = item.GetAttach().GetValue<qotBindedObj>(qotBindedObj());
  if (!object.GetObject()) return;
  CPropTable params;
  params.CreateBody();
  qot::BindDoAction(object.GetType(), params, object.GetObject(), NS(action));
}

}  // namespace

void CEntitiesTool::SetEditorMode(bool on) {
  if (on && !mLevel.Get()) {
    qot::ExposeMessageBox(NS("A level must be loaded in order to enter editor mode"), NS("Error"), kBoxButtons,
                          kBoxWarningIcon);
    return;
  }
  if (on == mEditorMode) return;
  if (gfxToolsHints* hints = gfxToolsHints::Get()) hints->mEditorMode = on ? 1 : 0;
  CEntityDescLibrary::Get();
  CControllersModule* controllers = FindControllers();
  if (on) {
    mRememberedController = 0;
    CallBindingsMenu("EnableDebugCamera");
    if (!mInputRegistered) {
      qot::input::AddListener(qot::input::TInputListener(this, &CEntitiesTool::OnInputEvent));
      mInputRegistered = true;
    }
    if (controllers) {
      controllers->SetEditorActive(true);
      CGameModuleManager* modules = CGameApp::GetInstance()->GetModuleManager();
      const u32 index = modules->FindModule(controllers);
      if (modules->GetDesc(index).mState == CGameModuleManager::kInactive) modules->EnableModule(index);
      if (const auto arcball = controllers->FindControllerByType(dtl::TypeId<CArcBallCamCtrl>::Id())) {
        controllers->ActivateController(arcball->GetName());
        static_cast<CArcBallCamCtrl*>(arcball.get())->toggle = false;
      }
      controllers->ActivateControllerFromType(dtl::TypeId<gut::CEntitySelectionCtrl>::Id());
    }
    mGUI.Show();
  } else {
    CallBindingsMenu("DisableDebugCamera");
    if (controllers) controllers->SetEditorActive(false);
    if (mInputRegistered) {
      qot::input::RemoveListener(qot::input::TInputListener(this, &CEntitiesTool::OnInputEvent));
      mInputRegistered = false;
    }
    mGUI.Hide();
  }
  mEditorMode = on;
}

// ---- keys ----

void CEntitiesTool::RememberAndActivate(CControllersModule* controllers, u32 type) {
  mRememberedController = type;
  controllers->ActivateControllerFromType(type);
}

void CEntitiesTool::SetTransformMode(CControllersModule* controllers, u32 type, int mode) {
  const auto controller = controllers->FindControllerByType(type);
  if (CTransformCtrl* transform = controller ? controller->GetTransformCtrl() : nullptr) transform->SetMode(mode);
}

void CEntitiesTool::DeleteSelection() {
  // The names first: deleting announces changes that may change the selection.
  TCollectEntities collect;
  qot::GetSelection(NS(), false).ForEach(collect, Entity::GetClassType());
  const dtl::vector<dtl::CRefPtr<Entity>>& selected = collect.entities;
  for (const auto& entity : selected) {
    CPropTable params;
    entity->OnDelete(params);
  }
  if (EntityAPI* layers = GetEntityAPI())
    for (const auto& entity : selected) layers->RemoveEntity(entity->GetName());
}

void CEntitiesTool::OnInputEvent(const qot::input::TInputEvent& event) {
  if (event.mKind != qot::input::EInputEventKind_Button) return;
  CControllersModule* controllers = FindControllers();
  if (!controllers) return;
  const auto& key = static_cast<const qot::input::TInputEventButton&>(event);
  const u32 rotation = dtl::TypeId<CRotationCtrl>::Id(), translation = dtl::TypeId<CTranslationCtrl>::Id();
  const u32 snapping = dtl::TypeId<gfx::CWorldSnapTransformCtrl>::Id();
  if (key.mAction == qot::input::EButtonAction_Pressed) {
    if (key.mKey != kKeySnap) return;
    const auto active = controllers->GetActiveController(NS("Transform"));
    if (active && active->GetTypeId() != snapping) {
      mRememberedController = active->GetTypeId();
      controllers->ActivateControllerFromType(snapping);
    }
    return;
  }
  if (key.mAction != qot::input::EButtonAction_Released) return;
  const auto arcballRef = controllers->FindControllerByType(dtl::TypeId<CArcBallCamCtrl>::Id());
  CArcBallCamCtrl* arcball = static_cast<CArcBallCamCtrl*>(arcballRef.get());
  static constexpr int kPresets[] = {1, 0, 4, 5, 2, 3};
  switch (key.mKey) {
    case kKeyRight:
    case kKeyLeft:
    case kKeyFront:
    case kKeyBack:
    case kKeyTop:
    case kKeyBottom:
      if (arcball) arcball->SetViewPreset(kPresets[key.mKey - kKeyRight]);
      return;
    case kKeyDelete:
      DeleteSelection();
      return;
    case kKeyTranslate:
      RememberAndActivate(controllers, translation);
      return;
    case kKeyRotate:
      RememberAndActivate(controllers, rotation);
      SetTransformMode(controllers, rotation, 0);
      return;
    case kKeyApplyRotation: {
      const auto controller = controllers->FindControllerByType(rotation);
      if (!controller || controllers->GetActiveController(controller->GetGroup()) != controller) return;
      if (CTransformCtrl* transform = controller->GetTransformCtrl())
        static_cast<CRotationCtrl*>(transform)->ResetRotations();
      return;
    }
    case kKeyFreeCamera:
      controllers->ActivateControllerFromType(dtl::TypeId<CFreeCamCtrl>::Id());
      return;
    case kKeyResetModes:
      controllers->ActivateControllerFromType(mRememberedController);
      SetTransformMode(controllers, rotation, 0);
      SetTransformMode(controllers, translation, 0);
      return;
    case kKeyCentre:
      if (arcball) arcball->CenterOnSelection();
      return;
    case kKeyToggle:
      if (arcball) arcball->toggle = !arcball->toggle;
      return;
    case kKeyArcBall:
      controllers->ActivateControllerFromType(dtl::TypeId<CArcBallCamCtrl>::Id());
      return;
    case kKeySnap:
      if (mRememberedController) controllers->ActivateControllerFromType(mRememberedController);
      return;
    case kKeyTranslateLocal:
      RememberAndActivate(controllers, translation);
      SetTransformMode(controllers, translation, 1);
      return;
    default:
      return;
  }
}

// ---- drag and drop ----

void CEntitiesTool::CDragListener::OnDragEvent(CPropTable& event) {
  if (qot::ui::GetDragCase(event) == kDragArchetypes) {
    OnDrop(event);
  } else {
    OnDragOver(event);
  }
}

void CEntitiesTool::CDragListener::OnDragOver(CPropTable& event) {
  if (!qot::ui::IsDragSender(event, &mTool->GetEditorGUI())) return;
  qot::ui::SetDragCase(event, kDragArchetypes);
  qot::ui::SetDragDropEffect(event, kDropCopy);
}

namespace {

template <class F>
void ForEachDraggedArchetype(const CPropTable& event, F&& open) {
  dtl::vector<qotBindedProperty> items;
  qot::ui::GetDragData(event, items);
  for (const qotBindedProperty& item : items) {
    const NS* name = item.GetTable().GetValue<NS>(0);
    if (name) open(*name);
  }
}

}  // namespace

void CEntitiesTool::CDragListener::OnDrop(CPropTable& event, u32 x, u32 y) {
  if (qot::ui::GetDragCase(event) != kDragArchetypes) return;
  ForEachDraggedArchetype(event, [&](const NS& archetype) {
    CPropTable params;
    params.CreateBody();
    params.Add<GVec2<u32>>(NS("ScreenCoords"), GVec2<u32>(x, y));
    mTool->ShowCreateEntityDialog(archetype, params);
  });
}

void CEntitiesTool::CDragListener::OnDrop(CPropTable& event) {
  if (qot::ui::GetDragCase(event) != kDragArchetypes) return;
  ForEachDraggedArchetype(event, [&](const NS& archetype) {
    CPropTable params;
    params.CreateBody();
    mTool->ShowCreateEntityDialog(archetype, params);
  });
}

// ---- the operations ----

bool CEntitiesTool::IsValidName(const char* name) {
  if (!name || !*name) return false;
  u32 length = 0;
  for (const char* c = name; *c; ++c, ++length) {
    const char ch = *c;
    const bool word = (ch >= 'a' && ch <= 'z') || (ch >= 'A' && ch <= 'Z') || (ch >= '0' && ch <= '9') || ch == '_';
    if (!word || length >= kMaxNameLength) return false;
  }
  return true;
}

NS CEntitiesTool::MakeUniqueEntityName(const NS& archetype) const {
  if (!HasEditableEntity(archetype.c_str())) return archetype;
  char name[256];
  MakeDuplicateName(name, sizeof name, archetype.c_str());
  return NS(name);
}

int CEntitiesTool::ShowCreateEntityDialog(const NS& archetype, const CPropTable& params) {
  NS firstLayer;
  if (const EntityAPI* layers = GetEntityAPI())
    if (layers->GetManagerCount() > 0) firstLayer = layers->GetManager(0)->GetName();
  CPropTable request;
  request.CreateBody();
  request.Add<NS>(NS("Layer"), firstLayer);
  request.Add<NS>(NS("Entity name"), MakeUniqueEntityName(archetype));
  if (!qot::ExposeInputDialog(request, NS("Instantiate params"))) return 0;
  NS layer, name;
  request.GetValue<NS>(NS("Layer"), layer);
  request.GetValue<NS>(NS("Entity name"), name);
  return CreateEntity(archetype, layer, name, params);
}

int CEntitiesTool::CreateEntityWithPrompt(const NS& archetype, const NS& layer, const CPropTable& params) {
  CPropTable request;
  request.CreateBody();
  request.Add<NS>(NS("Value"), MakeUniqueEntityName(archetype));
  if (!qot::ExposeInputDialog(request, NS("Enter entity name"))) return 0;
  NS name;
  request.GetValue<NS>(NS("Value"), name);
  return CreateEntity(archetype, layer, name, params);
}

int CEntitiesTool::CreateEntity(const NS& archetype, const NS& layerName, const NS& entityName,
                                const CPropTable& params) {
  CLevel* level = mLevel.Get();
  EntityAPI* layers = GetEntityAPI();
  if (!level || !layers) return 0;
  // The level may know the name without an editable copy of it: a description whose entity was
  // destroyed in play, one whose entity is still a frame away, an entity with no place. The entity
  // manager would keep the stored description and make the new entity of it.
  const CEntityMgr* manager = level->GetEntityMgr();
  if (!entityName.IsEmpty() &&
      (layers->HasEntity(entityName) ||
       (manager && (manager->FindEntityByName(entityName.c_str()) || manager->FindLevelEntityDesc(entityName.c_str()))))) {
    ShowError("Error creating entity. Duplicated entity name");
    return 0;
  }
  // Typed in a remote tool: a name that is no identifier, or too long for the entity manager's
  // fields, would make an entity whose name no longer matches its editable copy, or add keys to the
  // description text it is formatted into.
  if (entityName.IsEmpty() || !IsValidName(entityName.c_str())) {
    ShowError("Invalid entity name");
    return 0;
  }
  // An archetype the library does not hold makes a description the entity manager refuses: nothing
  // would come of the messages.
  const CEntityDescLibrary* library = CEntityDescLibrary::Get();
  if (!IsValidName(archetype.c_str()) || !library || !library->FindRawDesc(archetype.c_str(), nullptr)) {
    ShowError("Invalid archetype name");
    return 0;
  }
  // Checked whether the layer exists or not: a layer made from a level's group may have any name, and
  // the name is formatted into the description text.
  if (layerName.IsEmpty() || !IsValidName(layerName.c_str())) {
    ShowError("Invalid entity manager name");
    return 0;
  }
  if (!layers->FindManager(layerName)) {
    if (!layers->CreateManager(layerName)) {
      ShowError("Error creating entity manager");
      return 0;
    }
  }
  CPositionDesc placement;
  ComputePlacement(params, placement);
  return SendCreateMessages(archetype, layerName, entityName, placement) ? 1 : 0;
}

bool CEntitiesTool::ComputePlacement(const CPropTable& params, CPositionDesc& out) const {
  out = CPositionDesc(GVec3<float>(0.0f, 0.0f, 0.0f));
  CLevel* level = mLevel.Get();
  if (!level) return false;
  const int width = qot::GetScreenWidth(), height = qot::GetScreenHeight();
  s32 x = width / 2, y = height / 2;
  GVec2<u32> point;
  if (params.GetValue<GVec2<u32>>(NS("ScreenCoords"), point)) {
    // Pixels past a 32-bit int are nowhere on a screen.
    if (point.x > 0x7FFFFFFFu || point.y > 0x7FFFFFFFu) return false;
    x = s32(point.x);
    y = s32(point.y);
  }
  gfxScnCam camera;
  CGameApp* app = CGameApp::GetInstance();
  if (CEngine* engine = app ? app->GetEngine() : nullptr) camera = engine->GetCamera();
  if (camera.IsEmpty())
    if (const CLevelCarpet* carpet = level->GetComponent<CLevelCarpet>()) camera = carpet->GetLevelCamera();
  GVec3<float> origin, direction;
  if (!camera.GetPickRay(x, y, origin, direction)) return false;
  const CRcNavMesh* mesh = level->GetComponent<CRcNavMesh>();
  u32 polygon = 0;
  GVec3<float> hit;
  if (!mesh || !mesh->Raycast(origin, direction * kPickLength, &polygon, &hit)) return false;
  if (!std::isfinite(hit.x) || !std::isfinite(hit.y) || !std::isfinite(hit.z)) return false;
  out.mPosition = hit;
  return true;
}

bool CEntitiesTool::SendCreateMessages(const NS& archetype, const NS& layer, const NS& entityName,
                                       const CPositionDesc& placement) {
  CLevel* level = mLevel.Get();
  CEntityMgr* manager = level ? level->GetEntityMgr() : nullptr;
  if (!level || !manager) return false;
  // Both names were checked to be identifiers: nothing in them can open another key of the text.
  char text[512];
  std::snprintf(text, sizeof text, "{ .template %s\n.group %s }", archetype.c_str(), layer.c_str());
  res::CRes description;
  qot::CMemInputStream in(text, u32(std::strlen(text)));
  if (!res::ParseTextToRes(&in, description)) return false;
  CChannel* channel = level->GetLevelChannel();
  TMsgCreateEntityDesc desc;
  CopyName(desc.mName, sizeof desc.mName, entityName.c_str());
  desc.mDescription = resLock(&description);
  channel->SendMessage(desc);
  TMsgCreateEntity create;
  create.mRequest = NextCreateRequest();
  CopyName(create.mEntityName, sizeof create.mEntityName, entityName.c_str());
  CopyName(create.mDescName, sizeof create.mDescName, entityName.c_str());
  create.mEntityId = manager->NewEntityId(0);
  create.mPlacement = placement;
  // The description is in the manager now; the entity follows at the next frame's delivery.
  return channel->DelayMessage(create, 0);
}

void CEntitiesTool::MakeDuplicateName(char* out, u32 capacity, const char* base) const {
  if (!out || capacity == 0) return;
  out[0] = '\0';
  if (!base) base = "";
  const size_t length = std::strlen(base);
  size_t digits = length;
  while (digits > 0 && base[digits - 1] >= '0' && base[digits - 1] <= '9') --digits;
  // Up to nine digits always fit an int; longer ones stay in the stem.
  long long number = 2;
  size_t stem = length;
  bool addSeparator = true;
  if (digits < length && digits > 0 && base[digits - 1] == '_' && length - digits <= 9) {
    number = std::atoll(base + digits) + 1;
    stem = digits;
    addSeparator = false;
  }
  CEntityMgr* manager = mLevel.Get() ? mLevel.Get()->GetEntityMgr() : nullptr;
  for (;; ++number) {
    std::snprintf(out, capacity, "%.*s%s%lld", int(stem), base, addSeparator ? "_" : "", number);
    // A stored description without its entity (destroyed in play) holds the name too: the copy's
    // description would not be stored under it.
    if (!manager || !(manager->FindEntityByName(out) || manager->FindLevelEntityDesc(out))) return;
  }
}

void CEntitiesTool::DuplicateEntity(CEntity* entity, NS& outName) {
  CLevel* level = mLevel.Get();
  if (!level || !entity) return;
  char name[256];
  MakeDuplicateName(name, sizeof name, entity->mName);
  // A name cut to the entity manager's fields would no longer be the copy's.
  if (!IsValidName(name)) {
    ShowError("Invalid entity name");
    return;
  }
  outName = NS(name);
  CPositionDesc placement;
  if (const CMotor* motor = entity->GetComponent<CMotor>()) placement = motor->GetPosition();
  CChannel* channel = level->GetLevelChannel();
  TMsgCreateEntityDesc desc;
  CopyName(desc.mName, sizeof desc.mName, name);
  CopyName(desc.mBaseName, sizeof desc.mBaseName,
           entity->mDescription && entity->mDescription->GetName() ? entity->mDescription->GetName() : entity->mName);
  channel->SendMessage(desc);
  TMsgCreateEntity create;
  create.mRequest = NextCreateRequest();
  CopyName(create.mEntityName, sizeof create.mEntityName, name);
  CopyName(create.mDescName, sizeof create.mDescName, name);
  if (CEntityMgr* manager = level->GetEntityMgr()) create.mEntityId = manager->NewEntityId(0);
  create.mPlacement = placement;
  channel->SendMessage(create);
}

void CEntitiesTool::DestroyEntity(CEntity* entity) {
  CLevel* level = mLevel.Get();
  if (!level || !entity) return;
  CChannel* channel = level->GetLevelChannel();
  channel->DelayMessage(TMsgDestroyEntity{entity->mId, entity->GetType()}, 0);
  TMsgDestroyEntityDesc desc;
  CopyName(desc.mName, sizeof desc.mName, entity->mName);
  channel->SendMessage(desc);
}

void CEntitiesTool::SetLevelEntityDescPosition(const char* name, const CPositionDesc& placement) {
  CLevel* level = mLevel.Get();
  if (!level || !name) return;
  TMsgSetLevelEntityDescPosition msg;
  msg.mPlacement = placement;
  CopyName(msg.mName, sizeof msg.mName, name);
  level->GetLevelChannel()->SendMessage(msg);
}

int CEntitiesTool::SaveLevelEntities(const resFileId& file) {
  CLevel* level = mLevel.Get();
  CEntityMgr* manager = level ? level->GetEntityMgr() : nullptr;
  return manager && manager->SaveLevelEntities(file) ? 1 : 0;
}

}  // namespace qoz::game
