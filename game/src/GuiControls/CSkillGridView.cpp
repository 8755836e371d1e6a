#include "GuiControls/CSkillGridView.h"

#include <cmath>

#include "Data/DataReaders.h"
#include "Data/GameTranslate.h"
#include "Game/CChannel.h"
#include "Game/CChannelRegistry.h"
#include "GuiControls/CGUIAssetsCache.h"
#include "GuiControls/GuiStyles.h"
#include "Profile/CPlayerProfile.h"
#include "Profile/CSkill.h"
#include "Profile/CSkillMap.h"
#include "Profile/CUserProfile.h"
#include "Profile/EquipmentSlotTypes.h"
#include "gui/CText.h"
#include "qot/mem/CreateObjects.h"
#include "sal/crt.h"

namespace qoz::game {
namespace {

using NS = qot::HashStringNS;

const GColor<float> kOutOfReach(1, 0.6f, 0.25f, 1);
const GColor<float> kOwned(1, 1, 1, 1);
const GColor<float> kAvailable(0.3f, 0.8f, 1, 1);
const GColor<float> kNoProfile(0, 0, 0, 0);
const GColor<float> kDimmed(0.5f, 0.5f, 0.5f, 1);
const GColor<float> kWhite(1, 1, 1, 1);

// Below the lock picture's top: where the lock and its level text sit inside the node square.
constexpr float kLockDrop = 120.0f;
constexpr float kLevelTextRise = 15.0f;
constexpr float kLevelTextInset = 40.0f;
constexpr s32 kLevelTextFont = 3;

const CPlayerProfile* ActiveProfile() {
  const CUserProfile* user = CUserProfile::GetDeviceProfile();
  return user ? user->GetActivePlayerProfileConst() : nullptr;
}

gfxGuiSpriteDesc Cached(const NS& name) {
  return name.IsEmpty() ? gfxGuiSpriteDesc() : CGUIAssetsCache::Get()->GetSprite(resFileId(name.c_str()));
}

const GColor<float>& ColourOf(CSkillGridView::EColour colour) {
  switch (colour) {
    case CSkillGridView::COLOUR_OWNED: return kOwned;
    case CSkillGridView::COLOUR_AVAILABLE: return kAvailable;
    case CSkillGridView::COLOUR_OFF: return kOutOfReach;
    default: return kNoProfile;
  }
}

// Sprite slots: active, available, off.
u32 SlotOf(CSkillGridView::EColour colour) {
  return colour == CSkillGridView::COLOUR_OWNED ? 0 : colour == CSkillGridView::COLOUR_AVAILABLE ? 1 : 2;
}

bool LevelAllows(const CPlayerProfile* profile, const CSkill* skill) {
  return profile && skill && profile->GetLevel() >= skill->GetLevel();
}

bool UnlockedEarly(const CPlayerProfile* profile, u32 skillId) {
  return profile && profile->IsItemUnlocked(SLOT_TYPE_SKILL, skillId);
}

}  // namespace

gui::CCustomControlBase* CSkillGridView::Create() { return cfg::CreateObject<CSkillGridView>(0); }

void CSkillGridView::OnRegisterProperties() {
  RegisterProperty(PROP_OFFSETX, NS("offsetx"), 597.0f);
  RegisterProperty(PROP_OFFSETY, NS("offsety"), 453.0f);
  RegisterProperty(PROP_ZOOM, NS("zoom"), 1.0f);
  RegisterProperty(PROP_SKILL_BACK_ACTIVE, NS("skill_back_active"), NS());
  RegisterProperty(PROP_SKILL_BACK_AVAILABLE, NS("skill_back_available"), NS());
  RegisterProperty(PROP_SKILL_BACK_OFF, NS("skill_back_off"), NS());
  RegisterProperty(PROP_LINE_ACTIVE, NS("line_active"), NS());
  RegisterProperty(PROP_LINE_AVAILABLE, NS("line_available"), NS());
  RegisterProperty(PROP_LINE_OFF, NS("line_off"), NS());
  RegisterProperty(PROP_LOCKED_SPRITE, NS("locked_sprite"), NS());
  RegisterProperty(PROP_GRID_BACK_OFFSET_X, NS("grid_back_offset_x"), 0.0f);
  RegisterProperty(PROP_GRID_BACK_OFFSET_Y, NS("grid_back_offset_y"), 0.0f);
  RegisterProperty(PROP_GRID_CELL_WIDTH, NS("grid_cell_width"), 256.0f);
  RegisterProperty(PROP_GRID_CELL_HEIGHT, NS("grid_cell_height"), 256.0f);
  RegisterProperty(PROP_GRID_EXTRA_MARGIN, NS("grid_extra_margin"), 50.0f);
  RegisterProperty(PROP_PROVIDER, NS("provider"), NS());
  SetFloatAnimation(PROP_OFFSETX, gui::kCurveBezier, kOffsetGlideMs);
  SetFloatAnimation(PROP_OFFSETY, gui::kCurveBezier, kOffsetGlideMs);
  SetFloatAnimation(PROP_ZOOM, gui::kCurveBezier, kZoomGlideMs);
}

void CSkillGridView::OnLoad(const resLock&) {
  mDragging = mReleaseTaken = false;
  mContentMin = GVec2<float>(1000.0f, 1000.0f);
  mContentMax = GVec2<float>(-1000.0f, -1000.0f);
  mSelectedNode = -1;
  mProvider.SetName(GetHashString(PROP_PROVIDER));
  if (gui::IInformationProvider* provider = mProvider.Bind()) mProviderStamp = provider->GetChangeStamp();
  SetFocusable(true);
  const u32 lines[3] = {PROP_LINE_ACTIVE, PROP_LINE_AVAILABLE, PROP_LINE_OFF};
  const u32 backs[3] = {PROP_SKILL_BACK_ACTIVE, PROP_SKILL_BACK_AVAILABLE, PROP_SKILL_BACK_OFF};
  for (u32 i = 0; i < 3; ++i) {
    mLines[i] = Cached(GetHashString(lines[i]));
    // A line is centred on its segment.
    if (IsLoaded(mLines[i])) mLines[i].mOffsetY = mLines[i].mHeight * 0.5f;
    mBacks[i] = Cached(GetHashString(backs[i]));
  }
  mLock = Cached(GetHashString(PROP_LOCKED_SPRITE));
  const CPlayerProfile* profile = ActiveProfile();
  CChannelRegistry* channels = CChannelRegistry::Get();
  if (CChannel* application = channels ? channels->FindChannel("Application") : nullptr) {
    TMsgSkillTreeLoaded loaded;
    loaded.mLevel = profile ? profile->GetLevel() : 0;
    application->SendMessage(loaded);
  }
}

const char* CSkillGridView::GetLevelText(u32 node) const {
  return node < mLevelTexts.size() && !mLevelTexts[node].empty() ? mLevelTexts[node].data() : "";
}

CSkillGridView::EColour CSkillGridView::NodeColour(u32 node) const {
  const CSkillMap* map = CSkillMap::Get();
  switch (map->GetNodeState(node)) {
    case 0: return COLOUR_OWNED;
    case 1: return COLOUR_OFF;
    case 2:
      return map->IsNodeLocked(node) != 1 || UnlockedEarly(ActiveProfile(), map->GetNodeSkill(node)) ? COLOUR_AVAILABLE
                                                                                                     : COLOUR_OFF;
    default: return COLOUR_NONE;
  }
}

void CSkillGridView::DrawLine(const guiCanvas& canvas, GVec2<float> a, GVec2<float> b, EColour colour, u32 link,
                              float bottom) {
  if (a.y < 0.0f && b.y < 0.0f) return;
  // The end above the control slides along the segment to its top edge.
  const auto clip = [](GVec2<float>& inside, GVec2<float>& outside, float edge) {
    const float t = (inside.y - edge) / (inside.y - outside.y);
    outside = GVec2<float>(inside.x + (outside.x - inside.x) * t, edge);
  };
  if (a.y < 0.0f) clip(b, a, 0.0f);
  else if (b.y < 0.0f) clip(a, b, 0.0f);
  // A line is a turned image, which the canvas does not clip: one running past the control's bottom
  // edge would be drawn over whatever the layout shows below, so it stops at that edge as well.
  if (a.y > bottom && b.y > bottom) return;
  if (a.y > bottom) clip(b, a, bottom);
  else if (b.y > bottom) clip(a, b, bottom);
  const gfxGuiSpriteDesc& image = mLines[SlotOf(colour)];
  mDrawnLines[link] = colour;
  const float dx = a.x - b.x, dy = a.y - b.y;
  const float length = std::sqrt(dx * dx + dy * dy);
  canvas.DrawSpriteRect(b.x, b.y, image, length, image.mHeight, kWhite, -std::atan2(b.y - a.y, a.x - b.x));
}

void CSkillGridView::MakeLevelText(u32 node, u32 level) {
  char text[kLevelTextCapacity];
  // A translation is data: only its "%d" takes the level, nothing in it is a printf format.
  const int levels[1] = {level > 0x7FFFFFFFu ? 0x7FFFFFFF : int(level)};
  FormatNumbersLabel(TranslateGuiText("LVLDOTXX"), levels, 1, text, sizeof text);
  mLevelTexts[node].assign(text, text + sal::StrLen(text) + 1);
  const s32 width = ClampFloatToInt(mLock.mWidth - kLevelTextInset);
  guiTextGen gen(kLevelTextFont, text, width, ClampFloatToInt(mLock.mHeight), TEXT_ALIGN_RIGHT, TEXT_EFFECT_NONE);
  mLevelSprites[node] = gen.GetSpriteDesc();
}

void CSkillGridView::Draw(const guiCanvas& canvas) {
  const float ox = GetAnimatedFloat(PROP_OFFSETX), oy = GetAnimatedFloat(PROP_OFFSETY);
  const float z = GetAnimatedFloat(PROP_ZOOM);
  const GVec2<float> size = GetAnimatedSize();
  canvas.Clear();
  canvas.SetMode(1);
  const CSkillMap* map = CSkillMap::Get();
  const CSkillRegistry* registry = CSkillRegistry::Get();
  const CPlayerProfile* profile = ActiveProfile();
  const float cw = GetFloat(PROP_GRID_CELL_WIDTH), ch = GetFloat(PROP_GRID_CELL_HEIGHT);
  const u32 nodes = map->GetNumNodes();
  const auto place = [&](u32 node) {
    const GVec2<float> p = map->GetNodePos(node);
    return GVec2<float>(z * p.x * cw, z * p.y * ch);
  };

  mDrawnLines.clear();
  mDrawnLines.resize(map->GetNumLinks(), 0);
  for (u32 link = 0; link < map->GetNumLinks(); ++link) {
    const u32 first = map->GetLinkFirst(link), second = map->GetLinkSecond(link);
    if (!map->IsNodeVisible(first) || !map->IsNodeVisible(second)) continue;
    const GVec2<float> pa = place(first), pb = place(second);
    const GVec2<float> a(ox + pa.x, oy + pa.y), b(ox + pb.x, oy + pb.y);
    if (!std::isfinite(a.x) || !std::isfinite(a.y) || !std::isfinite(b.x) || !std::isfinite(b.y)) continue;
    const s32 sa = map->GetNodeState(first), sb = map->GetNodeState(second);
    EColour colour = COLOUR_AVAILABLE;
    if (map->IsNodeLocked(first) == 1 || map->IsNodeLocked(second) == 1) colour = COLOUR_OFF;
    else if (sa == 0 && sb == 0) colour = COLOUR_OWNED;
    else if (sa == 1 || sb == 1) colour = COLOUR_OFF;
    DrawLine(canvas, a, b, colour, link, size.y);
  }

  if (mIcons.size() < nodes) {
    mIcons.resize(nodes);
    mLevelSprites.resize(nodes);
    mLevelTexts.resize(nodes);
  }
  mDrawnColours.clear();
  mDrawnColours.resize(nodes, -1);
  mDrawnLocks.clear();
  mDrawnLocks.resize(nodes, 0);
  const float half = kHalfNode * z, side = 2.0f * kHalfNode * z;
  for (u32 node = 0; node < nodes; ++node) {
    if (!map->IsNodeVisible(node)) continue;
    const GVec2<float> p = place(node);
    // The layout refuses numbers that are not finite, but a large zoom and cell size still overflow
    // (here and for the links above): such a node is nowhere, and must not stretch the bounds the
    // drag keeps to.
    if (!std::isfinite(p.x) || !std::isfinite(p.y)) continue;
    mContentMin = GVec2<float>(std::fmin(mContentMin.x, p.x), std::fmin(mContentMin.y, p.y));
    mContentMax = GVec2<float>(std::fmax(mContentMax.x, p.x), std::fmax(mContentMax.y, p.y));
    const float cx = ox + p.x, cy = oy + p.y;
    if (cx < -kHalfNode || cy < -kHalfNode || cx > size.x + kHalfNode || cy > size.y + kHalfNode) continue;
    const EColour colour = NodeColour(node);
    mDrawnColours[node] = colour;
    const u32 skillId = map->GetNodeSkill(node);
    const CSkill* skill = registry->GetSkillById(skillId);
    if (!IsLoaded(mIcons[node]) && skill && skill->GetIcon() && *skill->GetIcon())
      mIcons[node] = CGUIAssetsCache::Get()->GetSprite(resFileId(skill->GetIcon()));
    if (!IsLoaded(mIcons[node])) {
      canvas.DrawRect(cx - half, cy - half, side, side, ColourOf(colour));
      continue;
    }
    if (IsLoaded(mBacks[2]))
      canvas.DrawSpriteAt(cx - half + GetFloat(PROP_GRID_BACK_OFFSET_X), cy - half + GetFloat(PROP_GRID_BACK_OFFSET_Y),
                          mBacks[SlotOf(colour)], kWhite, 0.0f);
    canvas.DrawSpriteRect(cx - half, cy - half, mIcons[node], side, side, colour == COLOUR_OFF ? kDimmed : kWhite,
                          0.0f);
    if (LevelAllows(profile, skill) || UnlockedEarly(profile, skillId)) continue;
    mDrawnLocks[node] = 1;
    const float lockY = cy - half + kLockDrop;
    canvas.DrawSpriteAt(cx - mLock.mWidth / 2, lockY, mLock, kWhite, 0.0f);
    if (mLevelTexts[node].empty()) {
      // Made now, shown from the next draw on.
      MakeLevelText(node, skill ? skill->GetLevel() : 0);
      continue;
    }
    const gfxGuiSpriteDesc& text = mLevelSprites[node];
    canvas.DrawSpriteAt(cx - text.mWidth / 2, lockY + mLock.mHeight - text.mHeight - kLevelTextRise, text, kWhite,
                        0.0f);
  }
}

void CSkillGridView::Tick() {
  gui::IInformationProvider* provider = mProvider.Get();
  if (provider && provider->GetChangeStamp() != mProviderStamp) {
    mSelectedNode = -1;
    Invalidate();
    mProviderStamp = provider->GetChangeStamp();
  }
}

bool CSkillGridView::OnTouchDown(s32 x, s32 y, const void*) {
  mReleaseTaken = false;
  if (!mDragging) {
    mDragging = true;
    mPressX = mLastX = x;
    mPressY = mLastY = y;
    mDragDistance = 0.0f;
    mPressOffsetX = GetAnimatedFloat(PROP_OFFSETX);
    mPressOffsetY = GetAnimatedFloat(PROP_OFFSETY);
  }
  return true;
}

bool CSkillGridView::OnTouchMove(s32 x, s32 y, const void*) {
  if (!mDragging) return true;
  const float dx = float(x) - float(mLastX), dy = float(y) - float(mLastY);
  mDragDistance += std::sqrt(dx * dx + dy * dy);
  mLastX = x, mLastY = y;
  // The tree follows the finger one for one, whatever the zoom: the node under it stays there.
  float nx = mPressOffsetX + (float(x) - float(mPressX));
  float ny = mPressOffsetY + (float(y) - float(mPressY));
  const float m = GetFloat(PROP_GRID_EXTRA_MARGIN);
  const GVec2<float> size = GetAnimatedSize();
  nx = std::fmin(nx, m + kHalfNode - mContentMin.x);
  nx = std::fmax(nx, size.x - mContentMax.x - kHalfNode - m);
  ny = std::fmin(ny, m + kHalfNode - mContentMin.y);
  ny = std::fmax(ny, size.y - mContentMax.y - kHalfNode - m);
  AnimateFloat(PROP_OFFSETX, nx);
  AnimateFloat(PROP_OFFSETY, ny);
  Invalidate();
  return true;
}

void CSkillGridView::EndTouch(s32 x, s32 y) {
  if (!mDragging) return;
  mDragging = false;
  if (mDragDistance >= kTapPath) return;
  mSelectedNode = -1;
  const CSkillMap* map = CSkillMap::Get();
  const float z = GetAnimatedFloat(PROP_ZOOM);
  const float ox = GetAnimatedFloat(PROP_OFFSETX), oy = GetAnimatedFloat(PROP_OFFSETY);
  const float cw = GetFloat(PROP_GRID_CELL_WIDTH), ch = GetFloat(PROP_GRID_CELL_HEIGHT);
  s32 chosen = -1;
  for (u32 node = 0; node < map->GetNumNodes(); ++node) {
    const GVec2<float> p = map->GetNodePos(node);
    const float dx = ox + z * p.x * cw - float(x), dy = oy + z * p.y * ch - float(y);
    if (dx * dx + dy * dy < kHalfNode * kHalfNode) chosen = s32(node);
  }
  // Of nodes close enough to share the tap, the last one drawn (on top) is the one meant.
  if (chosen >= 0) Choose(chosen);
}

void CSkillGridView::Choose(s32 node) {
  mSelectedNode = node;
  gui::IInformationProvider* provider = mProvider.Get();
  if (provider && provider->GetTypeId() == dtl::TypeId<CSkillSelectionProvider>::Get()) {
    static_cast<CSkillSelectionProvider*>(provider)->SetSkill(
        CSkillRegistry::Get()->GetSkillById(CSkillMap::Get()->GetNodeSkill(u32(node))), node);
    mProviderStamp = provider->GetChangeStamp();
  }
  SendAction(NS("Skill_ShowDetails"));
}

void CSkillGridView::BringIntoView(u32 node) {
  const float z = GetAnimatedFloat(PROP_ZOOM);
  const GVec2<float> p = CSkillMap::Get()->GetNodePos(node);
  const GVec2<float> at(z * p.x * GetFloat(PROP_GRID_CELL_WIDTH), z * p.y * GetFloat(PROP_GRID_CELL_HEIGHT));
  if (!std::isfinite(at.x) || !std::isfinite(at.y)) return;
  const GVec2<float> size = GetAnimatedSize();
  // The square's reach from its centre; below, the lock may hang past it.
  const float half = kHalfNode * z;
  const float below = IsLoaded(mLock) ? std::fmax(half, kLockDrop - half + mLock.mHeight) : half;
  // From where the offsets are going (a glide may be under way), along one axis: what does not fit
  // is centred.
  const auto fit = [](float offset, float place, float extent, float before, float after) {
    before += kKeyedInset, after += kKeyedInset;
    if (before + after > extent) return (extent - after + before) / 2 - place;
    const float centre = offset + place;
    if (centre < before) return before - place;
    if (centre > extent - after) return extent - after - place;
    return offset;
  };
  const float ox = GetFloat(PROP_OFFSETX), oy = GetFloat(PROP_OFFSETY);
  const float nx = fit(ox, at.x, size.x, half, half), ny = fit(oy, at.y, size.y, half, below);
  if (nx != ox) AnimateFloat(PROP_OFFSETX, nx);
  if (ny != oy) AnimateFloat(PROP_OFFSETY, ny);
}

bool CSkillGridView::OnKeyDown(s32 code) {
  if (code != kKeyUp && code != kKeyDown) return false;
  const CSkillMap* map = CSkillMap::Get();
  const s32 nodes = s32(map->GetNumNodes());
  s32 node = mSelectedNode >= 0 && mSelectedNode < nodes ? mSelectedNode : code == kKeyDown ? -1 : nodes;
  for (s32 step = 0; step < nodes; ++step) {
    node = code == kKeyDown ? (node + 1) % nodes : (node + nodes - 1) % nodes;
    if (!map->IsNodeVisible(u32(node))) continue;
    Choose(node);
    BringIntoView(u32(node));
    Invalidate();
    return true;
  }
  return false;
}

bool CSkillGridView::OnTouchUp(s32 x, s32 y, const void*) {
  mReleaseTaken = mDragging;
  EndTouch(x, y);
  Invalidate();
  return true;
}

bool CSkillGridView::OnTouchOver(s32 x, s32 y, const void* touch) {
  if (y < 0) return false;
  if (!mDragging) OnTouchDown(x, y, touch);
  OnTouchMove(x, y, touch);
  return true;
}

bool CSkillGridView::OnClick(s32 x, s32 y, const void*) {
  // The GUI follows a release near its press with a click at the same point: that touch was handled.
  if (mReleaseTaken) {
    mReleaseTaken = false;
    return true;
  }
  if (!mDragging) {
    mDragging = true;
    mDragDistance = 0.0f;
  }
  EndTouch(x, y);
  Invalidate();
  return true;
}

}  // namespace qoz::game
