// The public handles of geometries, universes and ray-cast queries.
#include "phy/CGeom.h"
#include "phy/CRayCastQuery.h"
#include "phy/CUniverse.h"
#include "phy/phyAPI.h"
#include "phy/phyGeom.h"
#include "phy/phyRayCastQuery.h"
#include "phy/phyUniverse.h"
#include "qot/mem/CreateObjects.h"

namespace qoz {

// ---- phyGeom

phy::CGeom* phyGeom::GetGeom() const { return phy::AsGeom(GetTarget()); }

bool phyGeom::Destroy() {
  phy::CGeom* geom = GetGeom();
  if (!geom || !geom->GetUniverse()) return false;
  return DestroyTarget([](phy::IEntity* target) {
    phy::CGeom* g = phy::AsGeom(target);
    g->GetUniverse()->DestroyGeom(g);
  });
}

void* phyGeom::GetUserData() const {
  phy::CGeom* g = GetGeom();
  return g ? g->mUserData : nullptr;
}
void phyGeom::SetUserData(void* data) {
  if (phy::CGeom* g = GetGeom()) g->mUserData = data;
}
qot::HashStringNS phyGeom::GetName() const {
  phy::CGeom* g = GetGeom();
  return g ? g->GetName() : qot::HashStringNS();
}
void phyGeom::SetName(const qot::HashStringNS& name) {
  if (phy::CGeom* g = GetGeom()) g->mName = name;
}
u32 phyGeom::GetFlags() const {
  phy::CGeom* g = GetGeom();
  return g ? g->mFlags : 0u;
}
void phyGeom::SetFlags(u32 flags) {
  if (phy::CGeom* g = GetGeom()) g->SetFlags(flags);
}
void phyGeom::SetEnabled(bool enabled) {
  if (phy::CGeom* g = GetGeom()) g->SetEnabled(enabled);
}
void phyGeom::SetMaterial(s32 material) {
  if (phy::CGeom* g = GetGeom()) g->SetMaterial(material);
}
phyCollisionInfo phyGeom::GetExtension() const {
  phy::CGeom* g = GetGeom();
  return g ? phyCollisionInfo(&g->GetCollisionInfo()) : phyCollisionInfo();
}
GPosQuat<float> phyGeom::GetPose() const {
  phy::CGeom* g = GetGeom();
  return g ? g->mPose : GPosQuat<float>(GVec3<float>(), numeric::TQuaternion<float>::Identity());
}
void phyGeom::SetPose(const GPosQuat<float>& pose) {
  if (phy::CGeom* g = GetGeom()) g->SetPose(pose);
}
bool phyGeom::SetPlane(const GVec3<float>& point, const GVec3<float>& normal) {
  phy::CGeom* g = GetGeom();
  return g && g->SetPlane(point, normal);
}
void phyGeom::MoveTo(const GPosQuat<float>& target, float duration) {
  if (phy::CGeom* g = GetGeom()) g->MoveTo(target, duration);
}
void phyGeom::GetBounds(GVec3<float>& min, GVec3<float>& max) const {
  phy::CGeom* g = GetGeom();
  if (!g) {
    min = max = GVec3<float>();
    return;
  }
  const phy::col::TBoundingVolume& v = g->GetVolume();
  min = v.P0();
  max = v.P1();
}
float phyGeom::GetRadius() const {
  phy::CGeom* g = GetGeom();
  if (!g) return 0.0f;
  if (g->GetShape()->GetKind() == phy::kShapeSphere) return phy::AsSphere(g->GetShape()).mRadius;
  if (g->GetShape()->GetKind() == phy::kShapeCapsule) return phy::AsCapsule(g->GetShape()).mRadius;
  return 0.0f;
}
void phyGeom::SetRadius(float radius) {
  if (phy::CGeom* g = GetGeom()) g->SetRadius(radius);
}
float phyGeom::GetHeight() const {
  phy::CGeom* g = GetGeom();
  return g && g->GetShape()->GetKind() == phy::kShapeCapsule ? phy::AsCapsule(g->GetShape()).mLength : 0.0f;
}
void phyGeom::SetHeight(float height) {
  if (phy::CGeom* g = GetGeom()) g->SetHeight(height);
}
GVec3<float> phyGeom::GetHalfSizes() const {
  phy::CGeom* g = GetGeom();
  return g && g->GetShape()->GetKind() == phy::kShapeBox ? phy::AsBox(g->GetShape()).mHalfExtents : GVec3<float>();
}
void phyGeom::SetHalfSizes(const GVec3<float>& halfSizes) {
  if (phy::CGeom* g = GetGeom()) g->SetHalfSizes(halfSizes);
}

static phyGeom ViewOfKind(const phyGeom& geom, u32 kind) {
  phy::CGeom* g = geom.GetGeom();
  return g && g->GetShape()->GetKind() == kind ? geom : phyGeom();
}
phyGeom phyGeom::AsSphere() const { return ViewOfKind(*this, phy::kShapeSphere); }
phyGeom phyGeom::AsCapsule() const { return ViewOfKind(*this, phy::kShapeCapsule); }
phyGeom phyGeom::AsBox() const { return ViewOfKind(*this, phy::kShapeBox); }

// ---- phyUniverse

phy::CUniverse* phyUniverse::GetUniverse() const { return phy::AsUniverse(GetTarget()); }

bool phyUniverse::Destroy() {
  if (!GetUniverse()) return false;
  return DestroyTarget([](phy::IEntity* target) { phy::CUniverse::Destroy(phy::AsUniverse(target)); });
}
void phyUniverse::SetName(const qot::HashStringNS& name) {
  if (phy::CUniverse* u = GetUniverse()) u->SetName(name);
}
void phyUniverse::SetGravity(const GVec3<float>& gravity) {
  if (phy::CUniverse* u = GetUniverse()) u->SetGravity(gravity);
}
void phyUniverse::Update(float dt, const phyReportCollector& collector) {
  if (phy::CUniverse* u = GetUniverse()) u->Update(dt, collector);
}
void phyUniverse::SetTimeScale(float scale) {
  if (phy::CUniverse* u = GetUniverse()) u->SetTimeScale(scale);
}

static phyGeom HandleOf(phy::CGeom* geom) { return geom ? phyGeom(geom->GetProxyObject()) : phyGeom(); }

phyGeom phyUniverse::CreateSphere(float radius, const GPosQuat<float>& pose, const GPosQuat<float>& offset,
                                  u32 flags) {
  phy::CUniverse* u = GetUniverse();
  return u ? HandleOf(u->CreateSphere(radius, pose, offset, flags)) : phyGeom();
}
phyGeom phyUniverse::CreateCapsule(float radius, float height, const GPosQuat<float>& pose,
                                   const GPosQuat<float>& offset, u32 flags) {
  phy::CUniverse* u = GetUniverse();
  return u ? HandleOf(u->CreateCapsule(radius, height, pose, offset, flags)) : phyGeom();
}
phyGeom phyUniverse::CreateBox(const GVec3<float>& halfSizes, const GPosQuat<float>& pose,
                               const GPosQuat<float>& offset, u32 flags) {
  phy::CUniverse* u = GetUniverse();
  return u ? HandleOf(u->CreateBox(halfSizes, pose, offset, flags)) : phyGeom();
}
phyGeom phyUniverse::CreatePlane(const GVec3<float>& point, const GVec3<float>& normal, u8 halfSpace) {
  phy::CUniverse* u = GetUniverse();
  return u ? HandleOf(u->CreatePlane(point, normal, halfSpace)) : phyGeom();
}
phyUniverse phyUniverse::GetNextUniverse() const {
  phy::CUniverse* u = GetUniverse();
  phy::CUniverse* next = u ? u->GetNext() : nullptr;
  return next ? phyUniverse(next->GetProxyObject()) : phyUniverse();
}

phyCRS phyUniverse::CreateCRS(const phy::TCRSSettings& settings) {
  phy::CUniverse* u = GetUniverse();
  phy::ISystemEntity* system = u ? u->CreateCRS(settings) : nullptr;
  return system ? phyCRS(reinterpret_cast<phy::CEntityProxy<phy::IEntity>*>(system->GetProxy())) : phyCRS();
}

phyCRS phyUniverse::GetFirstCRS() const {
  phy::CUniverse* u = GetUniverse();
  phy::ISystemEntity* first = u ? u->GetFirstCRS() : nullptr;
  return first ? phyCRS(reinterpret_cast<phy::CEntityProxy<phy::IEntity>*>(first->GetProxy())) : phyCRS();
}

u32 phyUniverse::StartRayCast(phyRayCastQuery& query, u32 flags, const GVec3<float>& origin,
                              const GVec3<float>& direction, float length, float radius, std::uintptr_t excludedProxy,
                              std::uintptr_t excludedOwner, u32 classMask, u32 thickClasses) {
  phy::CUniverse* u = GetUniverse();
  if (!u || !query.GetQuery()) return 0;
  query.GetQuery()->Setup(u, flags, origin, direction, length, radius, excludedProxy, excludedOwner, classMask,
                          thickClasses);
  return 1;
}

// ---- phyRayCastQuery

phyRayCastQuery phyRayCastQuery::Create(u32) {
  phyRayCastQuery handle;
  handle.mQuery = cfg::CreateObject<phy::CRayCastQuery>(0);
  if (handle.mQuery) handle.mQuery->AddRef();
  return handle;
}
phyRayCastQuery::phyRayCastQuery(const phyRayCastQuery& other) : mQuery(other.mQuery) {
  if (mQuery) mQuery->AddRef();
}
phyRayCastQuery& phyRayCastQuery::operator=(const phyRayCastQuery& other) {
  if (other.mQuery) other.mQuery->AddRef();
  if (mQuery) mQuery->Release();
  mQuery = other.mQuery;
  return *this;
}
phyRayCastQuery::~phyRayCastQuery() {
  if (mQuery) mQuery->Release();
}
bool phyRayCastQuery::First(phyRayCastHit& hit) { return mQuery && mQuery->First(hit); }
bool phyRayCastQuery::Next(phyRayCastHit& hit) { return mQuery && mQuery->Next(hit); }
void phyRayCastQuery::SetMaxDistance(float distance) {
  if (mQuery) mQuery->SetMaxDistance(distance);
}
bool phyRayCastQuery::GetClosest(phyRayCastHit& hit) const { return mQuery && mQuery->GetClosest(hit); }
bool phyRayCastQuery::FindClosest(phyRayCastHit& hit) { return mQuery && mQuery->FindClosest(hit); }

// ---- phyAPI

namespace phyAPI {

phyUniverse CreateUniverse(const phy::TUniverseDescriptor& descriptor) {
  phy::CUniverse* u = phy::CUniverse::Create(descriptor);
  if (!u) return phyUniverse();
  // The universe keeps its own reference; the handle takes one more.
  return phyUniverse(u->GetProxyObject());
}

phyUniverse GetFirstUniverse() {
  phy::CUniverse* u = phy::CUniverse::GetFirst();
  return u ? phyUniverse(u->GetProxyObject()) : phyUniverse();
}

}  // namespace phyAPI
}  // namespace qoz
