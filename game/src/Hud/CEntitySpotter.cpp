#include "Hud/CEntitySpotter.h"

#include <strings.h>

#include <cmath>

#include "Data/CStatsTable.h"
#include "Data/StatIds.h"
#include "Data/StatsMessages.h"
#include "Entities/CEntity.h"
#include "Entities/CEntityDesc.h"
#include "Entities/ComponentMessages.h"
#include "Entities/EntityMessages.h"
#include "Entities/EntityTypes.h"
#include "Hud/HudProjection.h"
#include "qot/mem/CreateObjects.h"
#include "res/EType.h"

namespace qoz::game {

namespace {

using V2 = GVec2<float>;
using V3 = GVec3<float>;
using TTag = CTagList::TTag;

const char* const kZoneNames[] = {"camera_eye", "camera_dir", "weapon_cannon", "torso", "head", "root", "aim_ref"};

s32 ZoneOf(const resLock& cell) {
  const qot::HashStringNS name = cell.AsId(qot::HashStringNS());
  if (name.IsEmpty()) return -1;
  for (s32 i = 0; i < s32(sizeof(kZoneNames) / sizeof(kZoneNames[0])); ++i)
    if (strcasecmp(name.GetText(), kZoneNames[i]) == 0) return i;
  return -1;
}

bool Finite(const V3& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }

float Clamp(float v, float lo, float hi) { return v < lo ? lo : (v > hi ? hi : v); }

float StatOr(const CEntity* entity, u32 stat, float def) {
  const float v = entity->GetStat(stat, def);
  return std::isfinite(v) ? v : def;
}

}  // namespace

struct CEntitySpotter::TData : CWeakRefTarget {
  struct TEnabler {
    u32 mStatId;
    bool mOn;
  };
  struct TSprite {
    s32 mSprite = -1;
    float mMinX = 0.0f, mMinY = 0.0f, mMaxX = 0.0f, mMaxY = 0.0f;
    bool mRotate = false;
    TTag mTag;
    bool mOnScreen = true;
  };
  struct TTracked {
    s32 mId = -1;
    CTagList mTags;
    V3 mPosition;
    float mVisualScale = 1.0f;
    float mVerticalOffset = 0.0f;
    s32 mDeathTimer = -1;
    WeakPtr<CChannel> mChannel;
  };

  CEntitySpotter* mOwner = nullptr;
  V2 mResolution;
  V2 mCentre;
  float mAspect = 1.0f;
  dtl::vector<TTag> mTags;
  dtl::vector<TEnabler> mEnablers;
  float mMaxDistance = 1000.0f;
  float mMaxDistanceSq = 1000000.0f;
  dtl::vector<TSprite> mSprites;
  V3 mOffset;
  s32 mZone = -1;
  s32 mLocalId = -1;
  V3 mLocalPosition;
  WeakPtr<CChannel> mLocalChannel;
  dtl::vector<TTracked> mTracked;
  bool mEnabled = false;
  WeakPtr<CChannel> mHud;
  CChannel mStats;

  bool Tracks(const CEntityDesc* desc) const {
    if (!desc) return false;
    for (u32 i = 0; i < desc->GetNumTags(); ++i)
      for (const TTag& tag : mTags)
        if (desc->GetTag(i) == tag) return true;
    return false;
  }

  void OnEntityCreated(const TMsgEntityCreated* msg) {
    CEntity* entity = msg->mEntity;
    if (!entity) return;
    if (entity->GetType() == ENTITY_TYPE_PLAYER) {
      if (CChannel* old = mLocalChannel.Get()) old->RemoveAllCallbacks(this);
      mLocalId = entity->mId;
      if (Finite(msg->mPlacement.mPosition)) mLocalPosition = msg->mPlacement.mPosition;
      mEnabled = false;
      mLocalChannel = &entity->mChannel;
      entity->mChannel.RegisterCallback<TMsgEntityMoved>(this, &TData::OnEntityMoved);
      CStatsTable* stats = entity->GetComponent<CStatsTable>();
      for (TEnabler& e : mEnablers) {
        e.mOn = false;
        if (stats) stats->RegisterToStatChanges(e.mStatId, &mStats);
      }
      return;
    }
    if (!Tracks(entity->mDescription)) return;
    TTracked t;
    t.mId = entity->mId;
    if (const CTagList* tags = entity->GetComponent<CTagList>()) t.mTags = *tags;
    if (Finite(msg->mPlacement.mPosition)) t.mPosition = msg->mPlacement.mPosition;
    t.mVisualScale = StatOr(entity, STAT_VISUAL_SCALE, 1.0f);
    t.mVerticalOffset = StatOr(entity, STAT_INFO_OVERLAY_VOFFSET, 0.0f);
    t.mChannel = &entity->mChannel;
    entity->mChannel.RegisterCallback<TMsgEntityMoved>(this, &TData::OnEntityMoved);
    entity->mChannel.RegisterCallback<TMsgDamageDone>(this, &TData::OnDamageDone);
    mTracked.push_back(t);
  }

  void OnDestroyEntity(const TMsgDestroyEntity* msg) {
    if (mLocalId != -1 && msg->mEntityId == mLocalId) {
      if (CChannel* old = mLocalChannel.Get()) old->RemoveAllCallbacks(this);
      mLocalChannel = nullptr;
      mLocalId = -1;
      mEnabled = false;
      return;
    }
    for (u32 i = 0; i < mTracked.size(); ++i) {
      if (mTracked[i].mId != msg->mEntityId) continue;
      if (CChannel* channel = mTracked[i].mChannel.Get()) channel->RemoveAllCallbacks(this);
      if (i + 1 != mTracked.size()) mTracked[i] = mTracked.back();
      mTracked.pop_back();
      return;
    }
  }

  void OnEntityMoved(const TMsgEntityMoved* msg, CChannel* channel) {
    if (msg->mEntityId == mLocalId && mLocalId != -1) {
      if (Finite(msg->mPlacement.mPosition)) mLocalPosition = msg->mPlacement.mPosition;
      return;
    }
    for (u32 i = 0; i < mTracked.size(); ++i) {
      if (mTracked[i].mId != msg->mEntityId) continue;
      const s32 id = mTracked[i].mId;
      V3 position = msg->mPlacement.mPosition;
      if (channel) {
        TMsgGetEntityZonePos zone;
        zone.mEntityId = -1;
        zone.mZone = mZone;
        channel->SendMessage(zone);
        if (zone.mFound) position = zone.mPosition;
      }
      // The answer may have changed the records: the entity is looked up again.
      if (i >= mTracked.size() || mTracked[i].mId != id) return;
      if (Finite(position)) mTracked[i].mPosition = position;
      return;
    }
  }

  void OnDamageDone(const TMsgDamageDone* msg) {
    if (!(msg->mLife <= 0.0f)) return;
    for (TTracked& t : mTracked)
      if (t.mId == msg->mVictimId) t.mDeathTimer = kDeathFadeMs;
  }

  void OnStatChanged(const TMsgStatChanged* msg) {
    bool any = false;
    for (TEnabler& e : mEnablers) {
      if (e.mStatId == msg->mStatId) e.mOn = msg->mNewValue != 0.0f;
      any = any || e.mOn;
    }
    mEnabled = any;
  }

  void ReadSprites(const resLock& sprites) {
    if (sprites.GetType() != res::TYPE_DICT) return;
    for (u32 i = 0; i < sprites.GetSize(); ++i) {
      const qot::HashStringNS name = sprites.DictKey(i).AsId(qot::HashStringNS());
      if (name.IsEmpty()) continue;
      TSprite s;
      s.mSprite = mOwner->FindSprite(name.GetText());
      if (s.mSprite < 0) continue;
      s.mMaxX = mResolution.x;
      s.mMaxY = mResolution.y;
      const resLock entry = sprites.DictVal(i);
      s.mRotate = entry.DictFind("rotate").AsBool(false);
      const qot::HashStringNS tag = entry.DictFind("tag").AsId(qot::HashStringNS());
      if (!tag.IsEmpty()) s.mTag = TTag(tag.GetText());
      s.mOnScreen = entry.DictFind("on_screen").AsBool(true);
      const resLock margins = entry.DictFind("margins");
      if (margins.GetType() == res::TYPE_ARRAY && margins.GetSize() == 4) {
        float m[4];
        bool ok = true;
        for (u32 k = 0; k < 4; ++k) {
          m[k] = margins.Item(k).AsFloat(NAN);
          ok = ok && std::isfinite(m[k]);
        }
        if (ok) {
          s.mMinY += m[0];
          s.mMaxX -= m[1];
          s.mMaxY -= m[2];
          s.mMinX += m[3];
        }
      }
      mSprites.push_back(s);
    }
  }
};

CEntitySpotter::CEntitySpotter(const char* name, u32 id, const resLock& config, CChannel* hud, IHUDDrawer* drawer)
    : CHUDElement(name, id, config, drawer) {
  mData = cfg::CreateObject<TData>(0);
  if (!mData) return;
  TData& d = *mData;
  d.mOwner = this;
  if (drawer) d.mResolution = drawer->GetReferenceResolution();
  d.mCentre = d.mResolution * 0.5f;
  d.mAspect = d.mResolution.y > 0.0f ? d.mResolution.x / d.mResolution.y : 1.0f;
  const resLock tags = config.DictFind("tags");
  for (u32 i = 0; tags.GetType() == res::TYPE_ARRAY && i < tags.GetSize(); ++i) {
    const qot::HashStringNS tag = tags.Item(i).AsId(qot::HashStringNS());
    if (!tag.IsEmpty()) d.mTags.push_back(TTag(tag.GetText()));
  }
  const resLock stats = config.DictFind("enable_if_stats");
  for (u32 i = 0; stats.GetType() == res::TYPE_ARRAY && i < stats.GetSize(); ++i) {
    const qot::HashStringNS stat = stats.Item(i).AsId(qot::HashStringNS());
    const u32 statId = stat.IsEmpty() ? kInvalidStatId : FindStatId(stat.GetText());
    if (statId != kInvalidStatId) d.mEnablers.push_back(TData::TEnabler{statId, false});
  }
  const float maxDistance = config.DictFind("max_distance").AsFloat(1000.0f);
  if (std::isfinite(maxDistance) && maxDistance >= 0.0f) d.mMaxDistance = maxDistance;
  d.mMaxDistanceSq = d.mMaxDistance * d.mMaxDistance;
  d.ReadSprites(config.DictFind("sprites"));
  const V3 offset = config.DictFind("offset").AsVec3(V3());
  if (Finite(offset)) d.mOffset = offset;
  d.mZone = ZoneOf(config.DictFind("entity_zone"));
  d.mTracked.reserve(8);
  d.mHud = hud;
  if (hud) {
    hud->RegisterCallback<TMsgEntityCreated>(&d, &TData::OnEntityCreated);
    hud->RegisterCallback<TMsgDestroyEntity>(&d, &TData::OnDestroyEntity);
  }
  d.mStats.RegisterCallback<TMsgStatChanged>(&d, &TData::OnStatChanged);
}

CEntitySpotter::~CEntitySpotter() {
  if (!mData) return;
  if (CChannel* hud = mData->mHud.Get()) hud->RemoveAllCallbacks(mData);
  if (CChannel* local = mData->mLocalChannel.Get()) local->RemoveAllCallbacks(mData);
  for (TData::TTracked& t : mData->mTracked)
    if (CChannel* channel = t.mChannel.Get()) channel->RemoveAllCallbacks(mData);
  cfg::DestroyObject(0, mData);
}

bool CEntitySpotter::IsEnabled() const { return mData && mData->mEnabled; }
u32 CEntitySpotter::GetTrackedCount() const { return mData ? mData->mTracked.size() : 0; }
CChannel& CEntitySpotter::GetStatsChannel() { return mData->mStats; }

void CEntitySpotter::Update(u32 elapsedMs) {
  if (!mData || !mData->mEnabled) return;
  // Without a camera every point would land on the screen's centre: nothing is marked.
  const gfxScnCam camera = GetHUDCamera();
  if (camera.IsEmpty()) return;
  TData& d = *mData;
  const s32 e = elapsedMs > (1u << 30) ? s32(1 << 30) : s32(elapsedMs);
  for (TData::TTracked& t : d.mTracked) {
    V3 p = t.mPosition + d.mOffset * t.mVisualScale;
    p.z += t.mVerticalOffset;
    const V3 to = p - d.mLocalPosition;
    if (to.x * to.x + to.y * to.y + to.z * to.z > d.mMaxDistanceSq) continue;
    const THUDProjection proj = ProjectForHUD(camera, p);
    const V2 s = HUDScreenPoint(proj.mNdc, d.mResolution);
    const float alpha = t.mDeathTimer == -1 ? 1.0f : float(t.mDeathTimer) / float(kDeathFadeMs);
    if (t.mDeathTimer > 0) t.mDeathTimer = t.mDeathTimer > e ? t.mDeathTimer - e : 0;
    const float angle = proj.mInView ? 0.0f : HUDEdgeAngle(proj.mNdc, d.mAspect);
    for (const TData::TSprite& entry : d.mSprites) {
      if (!entry.mTag.IsEmpty() && !t.mTags.Contains(entry.mTag)) continue;
      const gfxGuiSpriteDesc* sprite = GetSprite(entry.mSprite);
      if (!sprite) continue;
      const float h = sprite->mHeight;
      V2 at;
      if (proj.mInView) {
        if (!entry.mOnScreen) continue;
        at = V2(s.x, s.y - h / 2.0f);
      } else {
        at = HUDPinTowardsCentre(d.mCentre, s, h / 2.0f);
      }
      at = V2(Clamp(at.x, entry.mMinX, entry.mMaxX), Clamp(at.y, entry.mMinY, entry.mMaxY));
      DrawSprite(at, entry.mSprite, GColor<float>(1.0f, 1.0f, 1.0f, alpha), entry.mRotate ? angle : 0.0f);
    }
  }
}

CHUDElement* CreateEntitySpotter(const char* name, u32 id, const resLock& config, CChannel* hud, const resLock&,
                                 IHUDDrawer* drawer) {
  return cfg::CreateObject<CEntitySpotter>(0, {}, name, id, config, hud, drawer);
}

}  // namespace qoz::game
