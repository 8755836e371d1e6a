#include "Hud/CPlayerInfoOverlay.h"

#include <cmath>
#include <cstdio>

#include "Data/CGameParams.h"
#include "Data/GameMath.h"
#include "Data/StatIds.h"
#include "Entities/CEntityDesc.h"
#include "Entities/CMotor.h"
#include "Entities/ComponentMessages.h"
#include "Entities/EntityMessages.h"
#include "Entities/EntityTypes.h"
#include "Game/CChannelRegistry.h"
#include "Game/CTagList.h"
#include "Hud/CPlayerInfoOverlayData.h"
#include "Hud/HudConfig.h"
#include "Hud/HudProjection.h"
#include "Hud/OverlayMessages.h"
#include "Level/LevelMessages.h"
#include "Level/NetMessages.h"
#include "gui/guiAPI.h"
#include "qot/mem/CreateObjects.h"
#include "res/EType.h"

namespace qoz::game {

namespace {

using V2 = GVec2<float>;
using V3 = GVec3<float>;
using TInfo = CPlayerInfoOverlay::Data::TPlayerInfo;

constexpr s32 kHeadZone = 4;
constexpr s32 kTraceKind = 6;
constexpr u32 kLowIdBits = 0x0FFFFFFFu;
constexpr float kTwoPi = float(2.0 * M_PI);
constexpr float kPi = float(M_PI);

float Param(u32 stat, float def = 0.0f) {
  const CGameParams* params = CGameParams::Get();
  const float v = params ? params->GetParam(stat) : def;
  return std::isfinite(v) ? v : def;
}

float StatOf(const CEntity* entity, u32 stat, float def = 0.0f) {
  const float v = entity->GetStat(stat, def);
  return std::isfinite(v) ? v : def;
}

// A colour key: an RGB triple 0 to 255, opaque.
GColor<float> ReadColour(const resLock& cell, const GColor<float>& def) {
  if (cell.GetType() != res::TYPE_ARRAY || cell.GetSize() < 3) return def;
  float c[3];
  for (u32 i = 0; i < 3; ++i) {
    c[i] = cell.Item(i).AsFloat(0.0f) / 255.0f;
    if (!std::isfinite(c[i])) c[i] = 0.0f;
  }
  return GColor<float>(c[0], c[1], c[2], 1.0f);
}

u32 RandomVisibilityDelay() { return u32(RandomInt(400, 600)); }

V2 ClampNdc(const V2& v) {
  return V2(v.x < -1.0f ? -1.0f : (v.x > 1.0f ? 1.0f : v.x), v.y < -1.0f ? -1.0f : (v.y > 1.0f ? 1.0f : v.y));
}

// The marker's rotation on the border: quarter turns by the sector of atan(x / y).
float MarkerRotation(const V2& ndc) {
  float a = std::atan(ndc.x / ndc.y);
  if (std::isnan(a)) a = 0.0f;
  if (ndc.y > 0.0f) a += kPi;
  a = std::fmod(a, kTwoPi);
  if (a < 0.0f) a += kTwoPi;
  if (a < kPi / 4.0f || a >= 7.0f * kPi / 4.0f) return 0.0f;
  if (a < 3.0f * kPi / 4.0f) return kPi / 2.0f;
  if (a < 5.0f * kPi / 4.0f) return kPi;
  return 3.0f * kPi / 2.0f;
}

// A bar of w x h from its top-left corner: the background at half the colour, a one-unit border and
// the fill, a fraction 0 to 1 of the inside. Sizes from the game data may lie past any int.
void DrawBar(IHUDDrawer& drawer, const V2& corner, float w, float h, const GColor<float>& colour, float fill) {
  const s32 width = HUDStatCount(w), height = HUDStatCount(h);
  drawer.FillRect(corner, width, height, GColor<float>(colour.r / 2, colour.g / 2, colour.b / 2, colour.a));
  drawer.FillRect(corner, width, 1, colour);
  drawer.FillRect(corner, 1, height, colour);
  drawer.FillRect(V2(corner.x + w - 1.0f, corner.y), 1, height, colour);
  drawer.FillRect(V2(corner.x, corner.y + h - 1.0f), width, 1, colour);
  drawer.FillRect(V2(corner.x + 1.0f, corner.y + 1.0f), HUDStatCount((w - 1.0f) * fill), HUDStatCount(h - 1.0f),
                  colour);
}

}  // namespace

// ---- the record ----

void CPlayerInfoOverlay::Data::OnPlayerCreated(const TMsgPlayerCreated* msg) {
  CEntity* entity = msg->mEntity;
  if (!entity) return;
  if (entity->GetType() == ENTITY_TYPE_PLAYER) {
    mLocalFaction = s32(StatOf(entity, STAT_FACTION));
    mLocalId = u32(entity->mId);
    mLocal = entity;
  }
  AddEntity(entity, msg->mPlayerId);
  if (StatOf(entity, STAT_COMBAT_TRIAGE) > 0.0f) mTriage = true;
}

void CPlayerInfoOverlay::Data::OnEntityCreated(const TMsgEntityCreated* msg) {
  CEntity* entity = msg->mEntity;
  if (!entity || (u32(entity->mId) & kLowIdBits) == 0 || !IsCharacterType(entity->GetType())) return;
  AddEntity(entity, qotNetInt64(-1LL));
}

void CPlayerInfoOverlay::Data::OnEntityExposed(const TMsgEntityExposed* msg) {
  for (TPlayerInfo& info : mInfos) {
    const CEntity* entity = info.mEntity.Get();
    if (entity && u32(entity->mId) == msg->mEntityId && msg->mDurationMs > info.mExposure)
      info.mExposure = msg->mDurationMs;
  }
}

void CPlayerInfoOverlay::Data::OnDamageDone(const TMsgDamageDone* msg) {
  if (!(msg->mDamage > 0.0f)) return;
  for (TPlayerInfo& info : mInfos) {
    const CEntity* entity = info.mEntity.Get();
    if (!entity || entity->mId != msg->mVictimId) continue;
    if (std::isfinite(msg->mLife)) info.mLife = msg->mLife;
    info.mBarAlpha = 1.0f;
    info.mDamaged = true;
    return;
  }
}

void CPlayerInfoOverlay::Data::ApplyTag(TPlayerInfo& info, const resLock& settings, bool& coloured) const {
  const resLock colour = settings.DictFind("color");
  if (colour.IsValid()) {
    info.mColour = ReadColour(colour, info.mColour);
    coloured = true;
  }
  info.mDrawName = settings.DictFind("draw_name").AsBool(info.mDrawName);
  const resLock icon = settings.DictFind("icon");
  const char* iconName = icon.GetType() == res::TYPE_STRING ? icon.GetString() : icon.AsId(qot::HashStringNS()).GetText();
  if (iconName && iconName[0] && guiAPI::IsAvailable()) {
    info.mIconSprite = guiAPI::Get().GetSprite(resFileId(iconName));
    info.mIconSprite.mOffsetX = info.mIconSprite.mWidth;
    info.mIconSprite.mOffsetY = info.mIconSprite.mHeight / 2.0f;
  }
  const resLock fade = settings.DictFind("fade_time");
  if (fade.IsValid()) {
    const u32 ms = fade.AsUInt(0);
    info.mFadeTime = ms > 0x7FFFFFFFu ? 0x7FFFFFFF : s32(ms);
  }
  const float die = settings.DictFind("health_bar_time_to_die").AsFloat(info.mBarTimeAfterKill);
  if (std::isfinite(die)) info.mBarTimeAfterKill = die;
  const float hide = settings.DictFind("health_bar_time_to_hide").AsFloat(info.mBarTimeAfterHit);
  if (std::isfinite(hide)) info.mBarTimeAfterHit = hide;
}

void CPlayerInfoOverlay::Data::AddEntity(CEntity* entity, const qotNetInt64& netId) {
  u32 index = mInfos.size();
  if (netId.IsValid())
    for (u32 i = 0; i < mInfos.size(); ++i)
      if (mInfos[i].mNetId == netId) index = i;
  if (index == mInfos.size()) {
    mInfos.push_back(TPlayerInfo());
    mInfos.back().mNetId = netId;
  }
  TPlayerInfo* info = &mInfos[index];
  info->mEntity = entity;
  // The player profiles are not kept here: the entity's own name stands.
  std::snprintf(info->mName, sizeof(info->mName), "%s", entity->mName);
  info->mHeadPosition = V3();
  info->mFaction = s32(StatOf(entity, STAT_FACTION));
  info->mLineOfSight = false;
  info->mVisibilityTimer = RandomVisibilityDelay();
  info->mFadeTimer = 0;
  info->mExposure = -1;
  info->mLife = info->mInitialLife = StatOf(entity, STAT_LIFE);
  info->mBarAlpha = 0.0f;
  info->mDamaged = false;
  info->mBoss = StatOf(entity, STAT_BOT_IS_BOSS) != 0.0f;
  info->mFadeTime = mDefaultFadeTime;
  info->mBarTimeAfterKill = mBarTimeToDie;
  info->mBarTimeAfterHit = mBarTimeToHide;
  bool coloured = false;
  const CTagList* tags = entity->GetComponent<CTagList>();
  for (u32 i = 0; tags && mByTag.GetType() == res::TYPE_DICT && i < mByTag.GetSize(); ++i) {
    const resLock settings = mByTag.DictVal(i);
    const qot::HashStringNS key = mByTag.DictKey(i).AsId(qot::HashStringNS());
    if (key.IsEmpty() || settings.GetType() != res::TYPE_DICT) continue;
    if (tags->Contains(CTagList::TTag(key.GetText()))) ApplyTag(*info, settings, coloured);
  }
  info->mInLocalSquad = false;
  if (netId.IsValid()) {
    CChannelRegistry* registry = CChannelRegistry::Get();
    if (CChannel* application = registry ? registry->FindChannel("Application") : nullptr) {
      TMsgQueryPlayerInLocalSquad query;
      query.mNetId = netId;
      application->SendMessage(query);
      // The party may have announced characters meanwhile, moving the records.
      info = &mInfos[index];
      info->mInLocalSquad = query.mInSquad;
    }
  }
  if (!coloured) {
    if (info->mBoss)
      info->mColour = mBossColour;
    else if (info->mFaction == mLocalFaction && info->mInLocalSquad)
      info->mColour = mSquadColour;
    else if (info->mFaction == mLocalFaction)
      info->mColour = mTeamColour;
    else
      info->mColour = mEnemyColour;
  }
}

// ---- the element ----

CPlayerInfoOverlay::CPlayerInfoOverlay(const char* name, u32 id, const resLock& config, CChannel* hud,
                                       IHUDDrawer* drawer)
    : CHUDElement(name, id, config, drawer) {
  mData = cfg::CreateObject<Data>(0);
  if (!mData) return;
  Data& d = *mData;
  // Whole seconds only.
  const float fade = Param(STAT_PLAYER_OVERLAY_FADE_TIME);
  d.mDefaultFadeTime = fade >= 1.0f && fade < 2147483.0f ? s32(fade) * 1000 : 0;
  d.mBarTimeToDie = Param(STAT_HEALTH_BAR_TIME_TO_DIE);
  d.mBarTimeToHide = Param(STAT_HEALTH_BAR_TIME_TO_HIDE);
  d.mHud = hud;
  if (drawer) mResolution = drawer->GetReferenceResolution();
  d.mSquadColour = ReadColour(config.DictFind("my_squad_color"), d.mSquadColour);
  d.mTeamColour = ReadColour(config.DictFind("my_team_color"), d.mTeamColour);
  d.mEnemyColour = ReadColour(config.DictFind("enemy_color"), d.mEnemyColour);
  d.mBossColour = ReadColour(config.DictFind("boss_color"), d.mBossColour);
  d.mByTag = config.DictFind("by_tag");
  if (hud) {
    hud->RegisterCallback<TMsgPlayerCreated>(&d, &Data::OnPlayerCreated);
    hud->RegisterCallback<TMsgEntityCreated>(&d, &Data::OnEntityCreated);
    hud->RegisterCallback<TMsgEntityExposed>(&d, &Data::OnEntityExposed);
    hud->RegisterCallback<TMsgDamageDone>(&d, &Data::OnDamageDone);
  }
  d.mBlinkThreshold = Param(STAT_PLAYER_OVERLAY_MARKER_BLINK_TIME);
  const float period = Param(STAT_PLAYER_OVERLAY_MARKER_BLINK_PERIOD);
  d.mBlinkPeriod = period > 0.0f && period < 4294967295.0f ? u32(period) : 0u;
}

CPlayerInfoOverlay::~CPlayerInfoOverlay() {
  if (!mData) return;
  if (CChannel* hud = mData->mHud.Get()) hud->RemoveAllCallbacks(mData);
  cfg::DestroyObject(0, mData);
}

void CPlayerInfoOverlay::Update(u32 elapsedMs) {
  if (!mData) return;
  const gfxScnCam camera = GetHUDCamera();
  if (camera.IsEmpty()) return;
  Data& d = *mData;
  IHUDDrawer* drawer = GetDrawer();
  const s32 e = elapsedMs > (1u << 30) ? s32(1 << 30) : s32(elapsedMs);
  d.mBlinkClock += elapsedMs;
  const CEntity* local = d.mLocal.Get();
  bool markersOn = false;
  for (const TInfo& info : d.mInfos) {
    const CEntity* entity = info.mEntity.Get();
    if (entity && entity != local && StatOf(entity, STAT_ENEMY_MARKERS_ENABLED) != 0.0f) markersOn = true;
  }
  const float localMarkers = local ? StatOf(local, STAT_ENEMY_MARKERS_ENABLED) : 0.0f;
  const float barHeightParam = Param(STAT_HEALTH_BAR_HEIGHT);
  const float allyDistance = Param(STAT_PLAYER_OVERLAY_ALLY_MIN_DIST);
  const CEntityDesc::TName characterTag("character");
  CChannel* hud = d.mHud.Get();
  const GColor<float> white(1.0f, 1.0f, 1.0f, 1.0f);

  // By index: the messages sent below may announce new characters, which grows the list.
  for (u32 index = 0; index < d.mInfos.size(); ++index) {
    CEntity* entity = d.mInfos[index].mEntity.Get();
    if (!entity) continue;
    // The local player too may have gone during an earlier record's sends.
    local = d.mLocal.Get();
    const TInfo& before = d.mInfos[index];
    const bool own = entity == local;
    const float invisibility = StatOf(entity, STAT_INVISIBILITY);
    const bool invisible = invisibility != 0.0f;
    const float special = std::fmax(StatOf(entity, STAT_ENEMY_MARKERS_ENABLED),
                                    std::fmax(invisibility, StatOf(entity, STAT_FORCE_FIELD)));
    const float confused = StatOf(entity, STAT_CONFUSED);
    const bool nameWanted = !own && before.mLineOfSight && before.mDrawName;
    const bool barWanted = !own && (before.mBarAlpha > 0.0f || d.mTriage);
    bool marker = false;
    if (own)
      marker = markersOn && invisible;
    else
      marker = local && localMarkers > 0.0f && before.mFaction != d.mLocalFaction && entity->mDescription &&
               entity->mDescription->HasTag(characterTag) && StatOf(entity, STAT_LIFE) > 0.0f;
    const float nameLift = (marker ? 35.0f : 0.0f) + (confused > 0.0f ? 35.0f : 0.0f) + (barWanted && !invisible ? 15.0f : 0.0f);
    const float barLift = (marker ? 40.0f : 5.0f) + (confused > 0.0f ? 35.0f : 0.0f);
    const float confusedLift = marker ? 35.0f : 0.0f;
    const bool barShown = barWanted && !invisible;

    TMsgGetEntityZonePos head;
    head.mEntityId = entity->mId;
    head.mZone = kHeadZone;
    if (before.mVisibilityTimer < u32(e)) {
      entity->mChannel.SendMessage(head);
      s32 seen = -1;  // -1 unchanged, else 0 or 1
      if (hud && head.mFound) {
        TMsgTracePhysicsRay ray;
        ray.mFrom = camera.GetPosition();
        ray.mTo = head.mPosition;
        ray.mIgnoredIds[0] = s32(d.mLocalId);
        ray.mCollisionGroup = kTraceKind;
        hud->SendMessage(ray);
        if (ray.mHit) {
          seen = ray.mHitEntityId == entity->mId ? 1 : 0;
          if (seen == 1) {
            TMsgEntityExposed exposed;
            exposed.mKind = 3;
            exposed.mEntityId = u32(entity->mId);
            exposed.mDurationMs = 1000;
            exposed.mExposerId = u32(entity->mId);
            entity->mChannel.SendMessage(exposed);
          }
        }
      }
      TInfo& tested = d.mInfos[index];
      if (seen >= 0) tested.mLineOfSight = seen == 1;
      tested.mVisibilityTimer = RandomVisibilityDelay();
    } else {
      d.mInfos[index].mVisibilityTimer -= u32(e);
    }
    // The entity may have gone during the sends above.
    if (!d.mInfos[index].mEntity.Get()) continue;

    head.mFound = false;
    entity->mChannel.SendMessage(head);
    TInfo& info = d.mInfos[index];
    if (!info.mEntity.Get()) continue;
    if (head.mFound && std::isfinite(head.mPosition.x) && std::isfinite(head.mPosition.y) &&
        std::isfinite(head.mPosition.z))
      info.mHeadPosition = head.mPosition;
    V3 top = info.mHeadPosition;
    top.z += barHeightParam * StatOf(entity, STAT_VISUAL_SCALE, 1.0f) + StatOf(entity, STAT_INFO_OVERLAY_VOFFSET);
    const THUDProjection proj = ProjectForHUD(camera, top);
    const bool inFront = proj.mInFront;
    const V2 screen = HUDScreenPoint(proj.mNdc, mResolution);

    const CEntity* localNow = d.mLocal.Get();
    const CMotor* localMotor = localNow ? localNow->GetComponent<CMotor>() : nullptr;
    if (!info.mLineOfSight && info.mFaction == d.mLocalFaction && localMotor) {
      const CMotor* motor = entity->GetComponent<CMotor>();
      const V3 to = (motor ? motor->GetPosition().mPosition : info.mHeadPosition) - localMotor->GetPosition().mPosition;
      if (to.x * to.x + to.y * to.y + to.z * to.z <= allyDistance * allyDistance) info.mLineOfSight = true;
    }
    if (info.mLineOfSight || info.mExposure >= 1) {
      info.mFadeTimer = info.mFadeTime;
    } else if (info.mFadeTimer > 0) {
      info.mFadeTimer -= e;
      if (info.mFadeTimer <= -1) info.mFadeTimer = 0;
    }
    float alpha = info.mFadeTime >= 1 ? info.mColour.a * float(info.mFadeTimer) / float(info.mFadeTime) : 1.0f;
    if (alpha < 0.0f) alpha = 0.0f;

    bool nameDrawn = false;
    V2 iconPoint = screen;
    float iconAlpha = alpha;
    if (inFront && !invisible && nameWanted && info.mName[0] && drawer) {
      if (!info.mNameSpriteMade) {
        drawer->MakeTextSprite(info.mNameSprite, info.mName, 0, info.mBoss ? 1 : 0, info.mBoss ? 6 : 1, nullptr);
        info.mNameSprite.mOffsetX = info.mNameSprite.mWidth / 2.0f;
        info.mNameSprite.mOffsetY = info.mNameSprite.mHeight / 2.0f;
        info.mNameSpriteMade = true;
        if (info.mBoss && info.mIconSprite.mTexture.IsEmpty() && guiAPI::IsAvailable()) {
          info.mIconSprite = guiAPI::Get().GetSprite(resFileId("GUIAtlas/boss_overlay_icon"));
          info.mIconSprite.mOffsetX = info.mIconSprite.mWidth / 2.0f;
          info.mIconSprite.mOffsetY = info.mIconSprite.mHeight;
        }
      }
      if (info.mLineOfSight || info.mFadeTimer > 0 || info.mExposure >= 1) {
        drawer->DrawSprite(V2(screen.x, screen.y - nameLift), info.mNameSprite,
                           GColor<float>(info.mColour.r, info.mColour.g, info.mColour.b, alpha), 0.0f, V2(1.0f, 1.0f),
                           0.0f);
        nameDrawn = true;
        iconPoint = V2(screen.x, screen.y - nameLift - 20.0f);
      }
      if (info.mExposure >= 0) info.mExposure = info.mExposure - e < -1 ? -1 : info.mExposure - e;
    }

    if (barShown && inFront && drawer) {
      const float w = std::floor(Param(STAT_HEALTH_BAR_PIXELS_WIDTH) / 2.0f);
      const float h = std::floor(Param(STAT_HEALTH_BAR_PIXELS_HEIGHT) / 2.0f);
      const V2 corner(screen.x - w / 2.0f, screen.y - barLift - h / 2.0f);
      const float barA = alpha * info.mBarAlpha;
      const GColor<float> colour(info.mColour.r, info.mColour.g, info.mColour.b, barA);
      if (!nameDrawn) {
        iconPoint = V2(corner.x, corner.y + h / 2.0f);
        iconAlpha = barA;
      }
      if (info.mBarAlpha > 0.0f) {
        // A character whose bar has no full length shows an empty bar.
        float f = info.mInitialLife > 0.0f ? info.mLife / info.mInitialLife : 0.0f;
        f = f < 0.0f ? 0.0f : (f > 1.0f ? 1.0f : f);
        DrawBar(*drawer, corner, w, h, colour, f);
      }
      if (d.mTriage) {
        info.mBarAlpha = 1.0f;
      } else {
        const float t = info.mDamaged && info.mLife > 0.0f ? info.mBarTimeAfterHit : info.mBarTimeAfterKill;
        // A bar time of 0 hides the bar at once rather than dividing by it.
        info.mBarAlpha = t > 0.0f ? info.mBarAlpha - float(e) / (t * 1000.0f) : 0.0f;
        if (!(info.mBarAlpha > 0.0f)) info.mBarAlpha = 0.0f;
      }
    }

    // Behind the camera the bar is not drawn, and its icon would hang at a mirrored point.
    if (!info.mIconSprite.mTexture.IsEmpty() && (nameDrawn || (barShown && inFront)) && drawer)
      drawer->DrawSprite(iconPoint, info.mIconSprite, GColor<float>(1.0f, 1.0f, 1.0f, iconAlpha), 0.0f, V2(1.0f, 1.0f),
                         0.0f);

    if (own && special > 0.0f && inFront && drawer) {
      const float w = std::floor(Param(STAT_GADGET_BAR_PIXELS_WIDTH) / 2.0f);
      const float h = std::floor(Param(STAT_GADGET_BAR_PIXELS_HEIGHT) / 2.0f);
      const V2 corner(screen.x - w / 2.0f, screen.y - barLift - h / 2.0f);
      const float f = special > 1.0f ? 1.0f : special;
      DrawBar(*drawer, corner, w, h, d.mTeamColour, f);
    }

    const V2 clamped = ClampNdc(proj.mNdc);
    const bool inside = clamped.x > -1.0f && clamped.x < 1.0f && clamped.y > -1.0f && clamped.y < 1.0f;
    const V2 edgePoint = HUDScreenPoint(clamped, mResolution);
    if (confused > 0.0f && inside)
      DrawSprite(V2(edgePoint.x, edgePoint.y - confusedLift), kConfusedIcon,
                 GColor<float>(1.0f, 1.0f, 1.0f, info.mLineOfSight ? 1.0f : 0.0f), 0.0f);

    if (marker) {
      bool hidden = false;
      // A blink period of 0 means no blinking.
      if (!own && localMarkers < d.mBlinkThreshold && d.mBlinkPeriod > 0)
        hidden = (d.mBlinkClock % d.mBlinkPeriod) < d.mBlinkPeriod / 2;
      if (!hidden) DrawSprite(edgePoint, kEnemyMarker, white, inside ? 0.0f : MarkerRotation(clamped));
    }
  }

  for (u32 i = 0; i < d.mInfos.size(); ++i) {
    if (d.mInfos[i].mEntity.Get()) continue;
    d.mInfos.erase(d.mInfos.begin() + i);
    break;
  }
}

CHUDElement* CreatePlayerInfoOverlay(const char* name, u32 id, const resLock& config, CChannel* hud, const resLock&,
                                     IHUDDrawer* drawer) {
  return cfg::CreateObject<CPlayerInfoOverlay>(0, {}, name, id, config, hud, drawer);
}

}  // namespace qoz::game
