#include "Hud/CMPScores.h"

#include <cmath>
#include <cstdio>

#include "Data/CGameParams.h"
#include "Data/StatIds.h"
#include "Entities/CEntity.h"
#include "Game/CChannel.h"
#include "Game/CChannelRegistry.h"
#include "Hud/HudConfig.h"
#include "Hud/HudText.h"
#include "Level/LevelMessages.h"
#include "Level/NetMessages.h"
#include "gui/CText.h"
#include "qot/mem/CreateObjects.h"
#include "res/EType.h"

namespace qoz::game {

namespace {

using V2 = GVec2<float>;

}  // namespace

GColor<float> ReadHUDColour(const resLock& value, const GColor<float>& def) {
  if (value.GetType() != res::TYPE_ARRAY || (value.GetSize() != 3 && value.GetSize() != 4)) return def;
  float c[4] = {255.0f, 255.0f, 255.0f, 255.0f};
  for (u32 i = 0; i < value.GetSize(); ++i) {
    c[i] = value.Item(i).AsFloat(-1.0f);
    if (!std::isfinite(c[i])) return def;
    c[i] = c[i] < 0.0f ? 0.0f : (c[i] > 255.0f ? 255.0f : c[i]);
  }
  return GColor<float>(c[0] / 255.0f, c[1] / 255.0f, c[2] / 255.0f, c[3] / 255.0f);
}

void CMPScores::Data::OnPlayerCreated(const TMsgPlayerCreated* msg) {
  if (!msg->mLocal || !msg->mEntity) return;
  const float faction = msg->mEntity->GetStat(STAT_FACTION, 0.0f);
  mLocalFaction = std::isfinite(faction) && std::fabs(faction) < 2.0e9f ? s32(faction) : 0;
}

void CMPScores::Data::FillLine(const TScore& score, s32 rank, TTeamInfo& line) {
  char text[kTextSize];
  s32 size[2] = {0, 0};
  if (mMatchType == 1) {
    const char* name = FindPlayerName(&score.mPlayerId);
    if (!name) name = FindPlayerName(nullptr);
    line.mName[0] = 0;
    AppendText(line.mName, kTextSize, name ? name : "");
    std::snprintf(text, sizeof(text), "%d. ", rank);
    AppendText(text, kTextSize, line.mName);
    // A name too wide for its column ends in "..." a little before the score's.
    if (mScoreOffset.x > mTextOffset.x + 8.0f) guiCutTextToWidth(mFont, text, sizeof(text), s32(mScoreOffset.x - mTextOffset.x) - 6);
    if (mDrawer) mDrawer->MakeTextSprite(line.mLabelImage, text, 0, mFont, 1, size);
  }
  line.mValue = score.mScore;
  line.mId = score.mFaction;
  line.mShown = true;
  std::snprintf(text, sizeof(text), "%d", line.mValue);
  if (mDrawer) mDrawer->MakeTextSprite(line.mValueImage, text, 0, mFont, 1, size);
}

void CMPScores::Data::OnUpdateScoreBoard(const TMsgUpdateScoreBoard* msg) {
  // The count travels between devices: never past the entries the record holds.
  const u32 n = msg->mCount < TMsgUpdateScoreBoard::kMaxScores ? msg->mCount : TMsgUpdateScoreBoard::kMaxScores;
  mFirst.mShown = false;
  mSecond.mShown = false;
  if (mMatchType == 1) {
    if (n == 0) return;
    FillLine(msg->mScores[0], 1, mFirst);
    if (n >= 2 && msg->mScores[0].mLocal) {
      FillLine(msg->mScores[1], 2, mSecond);
      return;
    }
    for (u32 i = 0; i < n; ++i)
      if (msg->mScores[i].mLocal) {
        if (n >= 2) FillLine(msg->mScores[i], s32(i) + 1, mSecond);
        return;
      }
    return;
  }
  for (u32 i = 0; i < n; ++i)
    if (msg->mScores[i].mLocal) {
      FillLine(msg->mScores[i], s32(i) + 1, mFirst);
      break;
    }
  for (u32 i = 0; i < n; ++i)
    if (!msg->mScores[i].mLocal) {
      FillLine(msg->mScores[i], s32(i) + 1, mSecond);
      break;
    }
}

CMPScores::CMPScores(const char* name, u32 id, const resLock& config, CChannel* hud, const resLock& parameters,
                     IHUDDrawer* drawer)
    : CHUDElement(name, id, config, drawer) {
  (void)parameters;
  mData = cfg::CreateObject<Data>(0);
  if (!mData) return;
  mData->mDrawer = drawer;
  CChannelRegistry* registry = CChannelRegistry::Get();
  CChannel* application = registry ? registry->FindChannel("Application") : nullptr;
  if (application) {
    TMatchConfig match;
    application->SendMessage(TMsgQueryMatchConfig{&match});
    mData->mMatchType = match.mMatchMode;
    application->RegisterCallback<TMsgUpdateScoreBoard>(mData, &Data::OnUpdateScoreBoard);
  }
  resLock keys = config;
  if (mData->mMatchType == 1) keys = config.DictFind("DeathMatch");
  if (mData->mMatchType == 0) keys = config.DictFind("TeamDeathMatch");
  mData->mPlayerColour = ReadHUDColour(keys.DictFind("player_color"), GColor<float>(1.0f, 1.0f, 1.0f, 1.0f));
  mData->mBaseOffset = HUDReadPair(keys.DictFind("base_offset"));
  mData->mTextOffset = HUDReadPair(keys.DictFind("text_offset"));
  mData->mScoreOffset = HUDReadPair(keys.DictFind("score_offset"));
  mData->mFont = keys.DictFind("font").AsInt(0);
  const float height = keys.DictFind("text_height").AsFloat(0.0f);
  mData->mTextHeight = std::isfinite(height) ? height : 0.0f;
  if (hud) hud->RegisterCallback<TMsgPlayerCreated>(mData, &Data::OnPlayerCreated);
}

CMPScores::~CMPScores() { cfg::DestroyObject(0, mData); }

void CMPScores::DrawLine(const Data::TTeamInfo& line, float dy, bool label) {
  IHUDDrawer* drawer = GetDrawer();
  if (!drawer || !line.mShown) return;
  const GColor<float> colour =
      line.mId == mData->mLocalFaction ? mData->mPlayerColour : GColor<float>(1.0f, 1.0f, 1.0f, 1.0f);
  const V2 one(1.0f, 1.0f);
  auto draw = [&](const gfxGuiSpriteDesc& image, const V2& offset) {
    if (!image.mTexture.IsEmpty())
      drawer->DrawSprite(V2(mPosition.x + offset.x, mPosition.y + offset.y + dy), image, colour, 0.0f, one, 0.0f);
  };
  // A name too long for its column is cut where the score's column begins.
  if (label && !line.mLabelImage.mTexture.IsEmpty()) {
    const float right = mData->mScoreOffset.x > mData->mTextOffset.x ? mData->mScoreOffset.x - 2.0f : 1.0e6f;
    drawer->DrawSpriteClipped(V2(mPosition.x + mData->mTextOffset.x, -1.0e6f), V2(mPosition.x + right, 1.0e6f),
                              V2(mPosition.x + mData->mTextOffset.x, mPosition.y + mData->mTextOffset.y + dy),
                              line.mLabelImage, colour);
  }
  draw(line.mValueImage, mData->mScoreOffset);
}

void CMPScores::Update(u32 elapsedMs) {
  (void)elapsedMs;
  if (!mData) return;
  const Data& d = *mData;
  const GColor<float> white(1.0f, 1.0f, 1.0f, 1.0f);
  const bool team = d.mMatchType == 0;
  DrawSprite(V2(mPosition.x + d.mBaseOffset.x, mPosition.y + d.mBaseOffset.y),
             team ? kTeamBackground : kDeathmatchBackground, white, 0.0f);
  DrawLine(d.mFirst, 0.0f, !team);
  DrawLine(d.mSecond, d.mTextHeight, !team);
}

CHUDElement* CreateMPScores(const char* name, u32 id, const resLock& config, CChannel* hud, const resLock& parameters,
                            IHUDDrawer* drawer) {
  return cfg::CreateObject<CMPScores>(0, {}, name, id, config, hud, parameters, drawer);
}

}  // namespace qoz::game
