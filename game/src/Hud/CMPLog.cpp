#include "Hud/CMPLog.h"

#include <cmath>

#include "Entities/CEntity.h"
#include "Game/CChannel.h"
#include "Game/CChannelRegistry.h"
#include "Hud/HudConfig.h"
#include "Hud/HudText.h"
#include "Level/EntityMgrMessages.h"
#include "Level/LevelMessages.h"
#include "Level/NetMessages.h"
#include "gut/CGameApp.h"
#include "gut/CTranslate.h"
#include "qot/mem/CreateObjects.h"
#include "sal/crt.h"

namespace qoz::game {

const GVec2<float> CMPLog::kOrigin{0.0f, 0.0f};

namespace {

s32 ClampS32(s64 v) { return v > INT32_MAX ? INT32_MAX : (v < INT32_MIN ? INT32_MIN : s32(v)); }

}  // namespace

CMPLog::Data::Data(IHUDDrawer* drawer, const resLock& config) : mDrawer(drawer) {
  mMessageTime = config.DictFind("message_time").AsInt(0);
  mFadeTime = config.DictFind("fade_time").AsInt(0);
  mMaxLines = config.DictFind("max_lines").AsInt(0);
  const resLock colour = config.DictFind("color");
  for (u32 i = 0; i < 3; ++i) {
    const float c = colour.Item(i).AsFloat(0.0f);
    mColour[i] = std::isfinite(c) ? (c < 0.0f ? 0.0f : (c > 255.0f ? 1.0f : c / 255.0f)) : 0.0f;
  }
  mFont = config.DictFind("font").AsInt(0);
  if (CGameApp* app = CGameApp::GetInstance()) mTranslate = app->GetService<CTranslate>();
  // The game mode is taken once: a configuration changed later does not reach the log.
  CChannelRegistry* registry = CChannelRegistry::Get();
  if (CChannel* application = registry ? registry->FindChannel("Application") : nullptr)
    application->SendMessage(TMsgQueryMatchConfig{&mMatchConfig});
}

// Without the translation service the key stands, as a key the language lacks does.
const char* CMPLog::Data::Translate(const char* key) const { return mTranslate ? mTranslate->Translate(key) : key; }

const char* CMPLog::Data::NameOf(const qotNetInt64& id) const {
  const char* name = FindPlayerName(&id);
  return name && *name ? name : Translate("MPLOG_UNNAMED");
}

namespace {
CMPLog::TReportSink gReportSink = nullptr;
}  // namespace

void CMPLog::SetReportSink(TReportSink sink) { gReportSink = sink; }

void CMPLog::Data::AddLine(const char* text) {
  if (gReportSink) {
    char line[kLineSize + 16];
    sal::SPrintf(line, s32(sizeof line), "HUD log: %s", text);
    gReportSink(line, false);
  }
  if (mLines.size() >= kMaxLines) {
    // The oldest line not on screen goes; with every line on screen, the oldest.
    const u32 drawn = mMaxLines > 0 ? u32(mMaxLines) : 0u;
    mLines.erase(mLines.begin() + (drawn < mLines.size() ? drawn : 0u));
  }
  TMessage line;
  line.mTimeLeft = mMessageTime;
  s32 size[2] = {0, 0};
  if (mDrawer) mDrawer->MakeTextSprite(line.mSprite, text, 0, mFont, 1, size);
  line.mWidth = size[0];
  line.mHeight = size[1];
  mLines.push_back(line);
}

void CMPLog::Data::OnPlayerKilled(const TMsgPlayerKilled* msg, CChannel* channel) {
  const char* killer = "";
  if (msg->mKillerNetId != kInvalidNetId) {
    killer = NameOf(msg->mKillerNetId);
  } else if (msg->mKillerEntityId != -1 && channel) {
    TMsgFindEntity find;
    find.mMode = TMsgFindEntity::kById;
    find.mEntityId = msg->mKillerEntityId;
    channel->SendMessage(find);
    if (find.mResult) killer = Translate(find.mResult->mName);
  }
  const char* victim = "";
  if (msg->mVictimNetId != kInvalidNetId) victim = NameOf(msg->mVictimNetId);
  char text[kLineSize];
  const char* names[2] = {killer, victim};
  if (msg->mKillerNetId == msg->mVictimNetId)
    FormatNames(text, kLineSize, Translate("MPLOG_AUTOKILL"), names, 1);
  else
    FormatNames(text, kLineSize, Translate(msg->mBodyPart == 0 ? "MPLOG_HEADSHOT" : "MPLOG_KILLS"), names, 2);
  AddLine(text);
}

void CMPLog::Data::OnPlayerConnected(const TMsgPlayerCreated* msg) {
  if (mMatchConfig.mGameMode == 0) return;
  for (const qotNetInt64& known : mKnownPlayers)
    if (known == msg->mPlayerId) return;
  const char* names[1] = {NameOf(msg->mPlayerId)};
  char text[kLineSize];
  FormatNames(text, kLineSize, Translate("MPLOG_CONNECTED"), names, 1);
  AddLine(text);
  if (mKnownPlayers.size() >= kMaxKnownPlayers) mKnownPlayers.erase(mKnownPlayers.begin());
  mKnownPlayers.push_back(msg->mPlayerId);
}

void CMPLog::Data::OnPlayerLost(const TMsgPlayerLost* msg) {
  if (mMatchConfig.mGameMode != 1) return;
  const char* names[1] = {NameOf(msg->mPlayerId)};
  char text[kLineSize];
  FormatNames(text, kLineSize, Translate("MPLOG_DISCONNECTED"), names, 1);
  AddLine(text);
  u32 kept = 0;
  for (u32 i = 0; i < mKnownPlayers.size(); ++i)
    if (mKnownPlayers[i] != msg->mPlayerId) mKnownPlayers[kept++] = mKnownPlayers[i];
  mKnownPlayers.resize(kept);
}

CMPLog::CMPLog(const char* name, u32 id, const resLock& config, CChannel* hud, const resLock& parameters,
               IHUDDrawer* drawer)
    : CHUDElement(name, id, config, drawer) {
  (void)parameters;
  mData = cfg::CreateObject<Data>(0, {}, drawer, config);
  mLogPosition = HUDReadPair(config.DictFind("position"));
  if (mData && hud) {
    hud->RegisterCallback<TMsgPlayerKilled>(mData, &Data::OnPlayerKilled);
    hud->RegisterCallback<TMsgPlayerCreated>(mData, &Data::OnPlayerConnected);
    hud->RegisterCallback<TMsgPlayerLost>(mData, &Data::OnPlayerLost);
  }
}

CMPLog::~CMPLog() { cfg::DestroyObject(0, mData); }

void CMPLog::Update(u32 elapsedMs) {
  if (!mData) return;
  Data& d = *mData;
  // Only the first "max_lines" are drawn and aged; the rest wait unchanged.
  const u32 limit = d.mMaxLines > 0 ? u32(d.mMaxLines) : 0u;
  const u32 shown = limit < d.mLines.size() ? limit : d.mLines.size();
  float x = mLogPosition.x, y = mLogPosition.y;
  IHUDDrawer* drawer = GetDrawer();
  for (u32 i = 0; i < shown; ++i) {
    const Data::TMessage& line = d.mLines[i];
    // A fade time of 0 never fades: the line shows whole until its time runs out.
    float a = d.mFadeTime > 0 ? float(line.mTimeLeft) / float(d.mFadeTime) : 1.0f;
    if (a < 1.0f) {
      if (a < 0.0f) a = 0.0f;
      y -= (1.0f - a) * float(line.mHeight);
    } else {
      a = 1.0f;
    }
    if (drawer && !line.mSprite.mTexture.IsEmpty())
      drawer->DrawSprite(GVec2<float>(x, y), line.mSprite, GColor<float>(d.mColour[0], d.mColour[1], d.mColour[2], a),
                         0.0f, GVec2<float>(1.0f, 1.0f), 0.0f);
    y += float(line.mHeight);
  }
  const s32 waitFloor = ClampS32(4 * s64(d.mFadeTime));
  for (u32 j = 0; j < shown; ++j) {
    Data::TMessage& line = d.mLines[j];
    line.mTimeLeft = ClampS32(s64(line.mTimeLeft) - s64(elapsedMs));
    if (j == 0) {
      if (line.mTimeLeft <= -1) line.mTimeLeft = 0;
    } else if (line.mTimeLeft < waitFloor) {
      line.mTimeLeft = waitFloor;
    }
  }
  if (!d.mLines.empty() && d.mLines[0].mTimeLeft <= 0) d.mLines.erase(d.mLines.begin());
}

CHUDElement* CreateMPLog(const char* name, u32 id, const resLock& config, CChannel* hud, const resLock& parameters,
                         IHUDDrawer* drawer) {
  return cfg::CreateObject<CMPLog>(0, {}, name, id, config, hud, parameters, drawer);
}

}  // namespace qoz::game
