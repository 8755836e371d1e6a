#include "Tools/CEditableEntity.h"

#include <cmath>

#include "Data/CStatsTable.h"
#include "Data/StatIds.h"
#include "Data/StatsMessages.h"
#include "Entities/CEntity.h"
#include "Entities/CEntityCarpet.h"
#include "Entities/CEntityDesc.h"
#include "Entities/CMotor.h"
#include "Entities/ComponentMessages.h"
#include "Game/CChannel.h"
#include "Tools/CEntitiesTool.h"
#include "gfx/api/CScnObj.h"
#include "gut/CEngine.h"
#include "gut/CGameApp.h"
#include "qot/bindings/CExpose.h"
#include "qot/bindings/TBindManager.h"
#include "qot/bindings/qotSelection.h"
#include "qot/mem/CreateObjects.h"

namespace qoz::game {

namespace {

using NS = qot::HashStringNS;
using TQuat = numeric::TQuaternion<float>;

const GColor<float> kSelectedColour(1.0f, 1.0f, 0.0f, 1.0f);
const GColor<float> kPlainColour(1.0f, 1.0f, 1.0f, 1.0f);
const GColor<float> kNoFill(0.0f, 0.0f, 0.0f, 0.0f);
// The axes frame of an entity faces the other way from its model: a half turn about z.
const TQuat kHalfTurnZ(0.0f, 0.0f, 1.0f, 0.0f);

bool Finite(const GVec3<float>& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }
bool Finite(const TQuat& q) {
  return std::isfinite(q.x) && std::isfinite(q.y) && std::isfinite(q.z) && std::isfinite(q.w);
}
bool Differs(const GVec3<float>& a, const GVec3<float>& b) { return a.x != b.x || a.y != b.y || a.z != b.z; }
bool Differs(const TQuat& a, const TQuat& b) { return a.x != b.x || a.y != b.y || a.z != b.z || a.w != b.w; }

TQuat RotationOf(const CPositionDesc& placement) {
  const auto& q = placement.mOrientation;
  return TQuat(q.x, q.y, q.z, q.w);
}

bool IsSelected(const Entity* entity) {
  return qot::GetSelection(NS(), false).IsSelected(entity, Entity::GetClassType());
}

void TellTool(const CEntity* entity, const CPositionDesc& placement) {
  if (CEntitiesTool* tool = CEntitiesTool::GetExisting()) tool->SetLevelEntityDescPosition(entity->mName, placement);
}

void SendMoveOrder(CEntity* entity, s32 kind, float a, float b, float c, float d) {
  TMsgMoveOrder order;
  order.mType = kind;
  order.mA = a;
  order.mB = b;
  order.mC = c;
  order.mD = d;
  entity->mChannel.SendMessage(order);
}

}  // namespace

CEditableEntity::CEditableEntity(const NS& name) : Entity(name) {
  mShape = dtl::CRefPtr<CShape>(cfg::CreateObject<CBox>(0, cfg::TMemoryMonitorInfo()));
}

CEditableEntity::~CEditableEntity() { Delete(); }

CEntity* CEditableEntity::GetEntity() const { return mEntity.Get(); }

CBox* CEditableEntity::GetBox() const { return static_cast<CBox*>(mShape.get()); }

void CEditableEntity::PlaceBox(const GVec3<float>& position, const TQuat& rotation) {
  if (CBox* box = GetBox()) {
    box->mPosition = position;
    box->mRotation = rotation;
  }
}

void CEditableEntity::SetBoxFromSize() {
  if (CBox* box = GetBox()) {
    box->mMinimum = GVec3<float>(-mWidth / 2.0f, -mHeight / 2.0f, -0.5f);
    box->mMaximum = GVec3<float>(mWidth / 2.0f, mHeight / 2.0f, 1.0f);
  }
}

void CEditableEntity::Bind(CEntity* entity) {
  mEntityId = -1;
  mEntity = entity;
  if (!entity) return;
  mEntityId = entity->mId;
  mWidth = mHeight = 0.0f;
  CBox* box = GetBox();
  const CEntityCarpet* carpet = entity->GetComponent<CEntityCarpet>();
  GVec3<float> minimum, maximum, centre;
  const s32 type = entity->GetType();
  if (carpet && carpet->GetSceneObject().GetBox(minimum, maximum, centre)) {
    if (box) {
      box->mMinimum = minimum;
      box->mMaximum = maximum;
    }
  } else if (type == ENTITY_TYPE_TRIGGER || type == ENTITY_TYPE_TAGGED_AREA) {
    mWidth = entity->GetStat(GetStatId("width"), 0.0f);
    mHeight = entity->GetStat(GetStatId("height"), 0.0f);
    SetBoxFromSize();
  } else if (box) {
    box->mMinimum = GVec3<float>(-0.5f, -0.5f, 0.0f);
    box->mMaximum = GVec3<float>(0.5f, 0.5f, 2.0f);
  }
  if (const CMotor* motor = entity->GetComponent<CMotor>()) {
    PlaceBox(motor->GetPosition().mPosition, RotationOf(motor->GetPosition()));
    TellTool(entity, motor->GetPosition());
  } else if (const CPositionDesc* placement = entity->GetComponent<CPositionDesc>()) {
    PlaceBox(placement->mPosition, TQuat(0.0f, 0.0f, 0.0f, 1.0f));
    TellTool(entity, *placement);
  } else {
    PlaceBox(GVec3<float>(0.0f, 0.0f, 0.0f), TQuat(0.0f, 0.0f, 0.0f, 1.0f));
  }
  CStatsTable* stats = entity->GetComponent<CStatsTable>();
  bool listening = false;
  if (stats && entity->mDescription) {
    entity->mDescription->GetStats().ForEachStat([&](const CStatsTable::TStat& stat) {
      stats->RegisterToStatChanges(stat.mId, &entity->mChannel);
      listening = true;
    });
  }
  if (listening) {
    entity->mChannel.RemoveCallback(this, &CEditableEntity::OnStatChanged);
    entity->mChannel.RegisterCallback<TMsgStatChanged>(this, &CEditableEntity::OnStatChanged);
  }
}

void CEditableEntity::OnStatChanged(const TMsgStatChanged* msg) {
  if (msg->mStatId == GetStatId("width")) {
    mWidth = msg->mNewValue;
  } else if (msg->mStatId == GetStatId("height")) {
    mHeight = msg->mNewValue;
  } else {
    return;
  }
  SetBoxFromSize();
}

CPropTable CEditableEntity::GetProperties() {
  CPropTable table;
  table.CreateBody();
  CEntity* entity = mEntity.Get();
  if (!entity) return table;
  qot::BindGetProperties(dtl::TypeId<CEntity>::Id(), table, entity, false);
  if (const CMotor* motor = entity->GetComponent<CMotor>()) {
    table.Add<GVec3<float>>(NS("Position"), motor->GetPosition().mPosition);
    table.Add<TQuat>(NS("Rotation"), RotationOf(motor->GetPosition()));
  } else if (const CPositionDesc* placement = entity->GetComponent<CPositionDesc>()) {
    table.Add<GVec3<float>>(NS("Position"), placement->mPosition);
    table.Add<TQuat>(NS("Rotation"), TQuat(0.0f, 0.0f, 0.0f, 1.0f));
  }
  const CEntityCarpet* carpet = entity->GetComponent<CEntityCarpet>();
  if (carpet && !carpet->GetSceneObject().IsEmpty()) {
    table.Add<NS>(NS("PushCategory"), NS("Gfx"));
    gfx::CScnObj* object = carpet->GetSceneObject().Get();
    table.Add<qotBindedObj>(NS("Object"), qotBindedObj(dtl::TypeId<gfx::CScnObj>::Id(), nullptr, object, object));
    table.Add<NS>(NS("PopCategory"), NS("Gfx"));
  }
  return table;
}

void CEditableEntity::SetProperties(CPropTable properties) {
  CEntity* entity = mEntity.Get();
  if (!entity) return;
  qot::BindSetProperties(dtl::TypeId<CEntity>::Id(), properties, entity);
  // The inspector is a remote tool: a value that is no number would move the entity nowhere.
  GVec3<float> position;
  const bool hasPosition = properties.GetValue<GVec3<float>>(NS("Position"), position) && Finite(position);
  TQuat rotation;
  const bool hasRotation = properties.GetValue<TQuat>(NS("Rotation"), rotation) && Finite(rotation);
  if (CMotor* motor = entity->GetComponent<CMotor>()) {
    if (!IsReadOnly() && IsActive()) {
      if (hasPosition && Differs(position, motor->GetPosition().mPosition))
        SendMoveOrder(entity, TMsgMoveOrder::kTeleport, position.x, position.y, position.z, 0.0f);
      if (hasRotation && Differs(rotation, RotationOf(motor->GetPosition())))
        SendMoveOrder(entity, TMsgMoveOrder::kOrientation, rotation.x, rotation.y, rotation.z, rotation.w);
    }
    // The entity may be gone after the orders' handlers.
    entity = mEntity.Get();
    if (!entity) return;
    entity->mChannel.SendMessage(TMsgUpdateMotor{});
    if (const CMotor* moved = entity->GetComponent<CMotor>()) {
      TellTool(entity, moved->GetPosition());
      PlaceBox(moved->GetPosition().mPosition, RotationOf(moved->GetPosition()));
    }
  } else if (CPositionDesc* placement = entity->GetComponent<CPositionDesc>()) {
    if (!hasPosition) return;
    placement->mPosition = position;
    TellTool(entity, *placement);
    PlaceBox(position, GetBox() ? GetBox()->mRotation : TQuat(0.0f, 0.0f, 0.0f, 1.0f));
  }
}

void CEditableEntity::Delete() {
  CEntity* entity = mEntity.Get();
  if (!entity) return;
  if (CEntitiesTool* tool = CEntitiesTool::GetExisting()) tool->DestroyEntity(entity);
  mEntityId = -1;
  mEntity = nullptr;
  mShape.reset();
}

void CEditableEntity::AttachSnapController() {
  // The world-snapping transform controller is one of the graphics tools, which are not built: no
  // controller of its type is ever registered, so there is no target to set.
}

void CEditableEntity::Duplicate() {
  CEntity* entity = mEntity.Get();
  CEntitiesTool* tool = CEntitiesTool::GetExisting();
  if (!entity || !tool) return;
  NS copyName;
  const dtl::CRefPtr<Entity> self(this);
  tool->DuplicateEntity(entity, copyName);
  entity = mEntity.Get();
  if (!entity) return;
  entity->mChannel.SendMessage(TMsgUpdateMotor{});
  entity = mEntity.Get();
  EntityAPI* layers = tool->GetEntityAPI();
  if (!entity || !layers) return;
  const char* group = entity->GetGroup();
  const dtl::CRefPtr<EntityManager> layer =
      layers->FindManager(NS((group && *group) ? group : CEntitiesTool::kDefaultLayer));
  const dtl::CRefPtr<Entity> copy = layer ? layer->FindEntity(copyName) : dtl::CRefPtr<Entity>();
  if (!copy) return;
  const qotSelection selection = qot::GetSelection(NS(), false);
  const int at = selection.Find(static_cast<Entity*>(this), Entity::GetClassType());
  if (at < 0) return;
  selection.Deselect(static_cast<Entity*>(this));
  selection.Insert(qotBindedObj(Entity::GetClassType(), copy.get(), copy.get(), copy.get()), u32(at));
}

void CEditableEntity::SetPosition(const GVec3<float>& position) {
  CEntity* entity = mEntity.Get();
  if (!entity || !Finite(position)) return;
  if (const CMotor* motor = entity->GetComponent<CMotor>()) {
    if (Differs(position, motor->GetPosition().mPosition)) {
      SendMoveOrder(entity, TMsgMoveOrder::kTeleport, position.x, position.y, position.z, 0.0f);
      entity = mEntity.Get();
      const CMotor* moved = entity ? entity->GetComponent<CMotor>() : nullptr;
      if (!moved) return;
      PlaceBox(moved->GetPosition().mPosition, GetBox() ? GetBox()->mRotation : TQuat(0.0f, 0.0f, 0.0f, 1.0f));
    }
    entity->mChannel.SendMessage(TMsgUpdateMotor{});
    entity = mEntity.Get();
    if (const CMotor* moved = entity ? entity->GetComponent<CMotor>() : nullptr) TellTool(entity, moved->GetPosition());
  } else if (CPositionDesc* placement = entity->GetComponent<CPositionDesc>()) {
    if (Differs(position, placement->mPosition)) {
      placement->mPosition = position;
      PlaceBox(position, GetBox() ? GetBox()->mRotation : TQuat(0.0f, 0.0f, 0.0f, 1.0f));
    }
    TellTool(entity, *placement);
  }
}

void CEditableEntity::OnDelete(CPropTable&) { Delete(); }
void CEditableEntity::OnSnapController(CPropTable&) { AttachSnapController(); }
void CEditableEntity::OnDuplicate(CPropTable&) { Duplicate(); }

void CEditableEntity::OnSetPosition(CPropTable& params) {
  GVec3<float> position;
  if (params.GetValue<GVec3<float>>(NS("Position"), position)) SetPosition(position);
}

void CEditableEntity::OnPreRender(unsigned elapsedMs) {
  if (CBox* box = GetBox()) {
    box->mColour = IsSelected(this) ? kSelectedColour : kPlainColour;
    box->mFillColour = kNoFill;
  }
  const CEntitiesTool* tool = CEntitiesTool::GetExisting();
  if (!tool || !tool->IsEditorMode()) return;
  Entity::OnPreRender(elapsedMs);
  CEntity* entity = mEntity.Get();
  CGameApp* app = CGameApp::GetInstance();
  CEngine* engine = app ? app->GetEngine() : nullptr;
  if (!entity || !engine) return;
  GVec3<float> position;
  TQuat rotation;
  if (const CMotor* motor = entity->GetComponent<CMotor>()) {
    position = motor->GetPosition().mPosition;
    rotation = RotationOf(motor->GetPosition()) * kHalfTurnZ;
  } else if (const CPositionDesc* placement = entity->GetComponent<CPositionDesc>()) {
    position = placement->mPosition;
    rotation = kHalfTurnZ;
  } else {
    return;
  }
  engine->GetDebugDrawer().DrawAxis(numeric::ToMat3x4(rotation, position), 1.0f, kPlainColour, kPlainColour,
                                    kPlainColour, 0, 0, 0);
}

}  // namespace qoz::game
