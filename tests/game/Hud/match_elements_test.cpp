// The match elements of the HUD drawn through a drawer that records what it is asked to draw: the
// weapon selector and the gadget button following the player's inventory and stats, the match clock,
// the scoreboard, the match log and the award pop-ups, each fed the messages the match sends.
#include <cmath>
#include <cstdio>
#include <map>
#include <list>
#include <string>
#include <vector>

#include "Data/CDeviceProfiles.h"
#include "Data/CGameParams.h"
#include "Data/CStatsTable.h"
#include "Data/StatIds.h"
#include "Entities/CEntity.h"
#include "Entities/CEntityDesc.h"
#include "Entities/CInventory.h"
#include "Entities/CWeaponDesc.h"
#include "Entities/ComponentMessages.h"
#include "Hud/CAwardMessageArea.h"
#include "Hud/CGadgetControl.h"
#include "Hud/CMPClock.h"
#include "Hud/CMPLog.h"
#include "Hud/CMPScores.h"
#include "Hud/CWeaponControl.h"
#include "Hud/HudText.h"
#include "Level/EntityMgrMessages.h"
#include "Level/LevelMessages.h"
#include "Level/NetMessages.h"
#include "game/Data/DataTestRes.h"
#include "game/Hud/HudFixture.h"
#include "gui/guiAPI.h"
#include "gut/CGameApp.h"
#include "gut/CTranslate.h"

namespace qoz::test {
namespace {

using V2 = GVec2<float>;

qotNetInt64 Net(u32 id) { return qotNetInt64(static_cast<unsigned long long>(id)); }

// Every sprite of the tests' elements is a file "s/<n>" of width 10 + n, so a drawn sprite says which it is.
s32 SpriteOf(float width) { return s32(width) - 10; }

class RecordingDrawer : public game::IHUDDrawer {
 public:
  struct TSprite {
    s32 mSprite;
    V2 mPosition;
    GColor<float> mColour;
    V2 mScale;
    s32 mMode;
    bool mClipped;
    V2 mClipMax;
  };
  struct TText {
    std::string mText;
    V2 mPosition;
    GColor<float> mColour;
    s32 mFont;
    s32 mMode;
  };

  void Clear() {
    sprites.clear();
    texts.clear();
    pies.clear();
    images.clear();
  }
  std::vector<s32> SpriteIds() const {
    std::vector<s32> ids;
    for (const TSprite& s : sprites) ids.push_back(s.mSprite);
    return ids;
  }
  std::vector<std::string> Texts() const {
    std::vector<std::string> out;
    for (const TText& t : texts) out.push_back(t.mText);
    return out;
  }

  void GetAtlasName(qot::HashStringNS& out) const override { out = qot::HashStringNS("atlas"); }
  void GetAlternateAtlasName(qot::HashStringNS& out) const override { out = qot::HashStringNS(); }
  float GetAlternateAtlasScale() const override { return 1.0f; }
  void DrawSprite(const V2& position, const gfxGuiSpriteDesc& sprite, const GColor<float>& colour, float,
                  const V2& scale, float) override {
    sprites.push_back({SpriteOf(sprite.mWidth), position, colour, scale, mode, false, V2()});
    images.push_back(sprite.mTexture.IsEmpty() ? "" : LabelOf(sprite));
  }
  void DrawSpriteClipped(const V2&, const V2& clipMax, const V2& position, const gfxGuiSpriteDesc& sprite,
                         const GColor<float>& colour) override {
    sprites.push_back({SpriteOf(sprite.mWidth), position, colour, V2(1, 1), mode, true, clipMax});
    images.push_back(sprite.mTexture.IsEmpty() ? "" : LabelOf(sprite));
  }
  void FillRect(const V2&, s32, s32, const GColor<float>&) override {}
  float DrawNumber(const V2& position, s32 value, const GColor<float>& colour, s32 font, s32, bool two) override {
    char text[32];
    std::snprintf(text, sizeof(text), two ? "%02d" : "%d", value);
    texts.push_back({text, position, colour, font, mode});
    return 6.0f * float(std::string(text).size());
  }
  float DrawString(const V2& position, const char* text, const GColor<float>& colour, s32 font) override {
    texts.push_back({text, position, colour, font, mode});
    return 6.0f * float(std::string(text).size());
  }
  float DrawSeparator(const V2& position, const GColor<float>& colour, s32 font, bool colon) override {
    texts.push_back({colon ? ":" : "/", position, colour, font, mode});
    return 3.0f;
  }
  // A text image is a stand-alone 4 x 4 texture sized 6 units a character and 10 high; the text is
  // remembered by its image's width in a table.
  void MakeTextSprite(gfxGuiSpriteDesc& out, const char* text, s32, s32 font, s32, s32* size) override {
    made.push_back(text);
    madeFonts.push_back(font);
    out = guiAPI::Get().GetSprite(resFileId("t/text"));
    out.mWidth = 1000.0f + float(made.size());  // a key back to the text
    out.mHeight = 10.0f;
    if (size) {
      size[0] = s32(6 * std::string(text).size());
      size[1] = 10;
    }
  }
  std::string LabelOf(const gfxGuiSpriteDesc& sprite) const {
    const s32 i = s32(sprite.mWidth) - 1001;
    return i >= 0 && i < s32(made.size()) ? made[i] : "";
  }
  s32 GetFontLineHeight(s32) const override { return 10; }
  s32 GetFontId(s32 font) const override { return font; }
  void SetAlpha(float) override {}
  void MeasureNumber(V2& out, s32 value, s32, s32, bool) const override {
    out = V2(6.0f * float(std::to_string(value).size()), 10.0f);
  }
  void MeasureString(V2& out, const char* text, s32) const override {
    out = V2(6.0f * float(std::string(text).size()), 10.0f);
  }
  V2 GetReferenceResolution() const override { return V2(480, 320); }
  V2 GetScale() const override { return V2(1, 1); }
  float GetReferenceDpi() const override { return 163.0f; }
  float GetDpiScale() const override { return 1.0f; }
  void DrawQuesito(float x, float y, const gfxGuiSpriteDesc& sprite, float, float, float fill, bool) override {
    pies.push_back({SpriteOf(sprite.mWidth), V2(x, y), GColor<float>(1, 1, 1, fill), V2(1, 1), mode, false, V2()});
  }
  void SetSpriteMode(s32 m) override { mode = m; }

  std::vector<TSprite> sprites, pies;
  std::vector<TText> texts;
  std::vector<std::string> images;
  std::vector<std::string> made;
  std::vector<s32> madeFonts;
  s32 mode = 1;
};

struct ElementDeleter {
  void operator()(game::CHUDElement* e) const { cfg::DestroyObject(0, e); }
};
using ElementPtr = std::unique_ptr<game::CHUDElement, ElementDeleter>;

// The match configuration module's answer on "Application".
struct MatchConfigAnswer : game::CWeakRefTarget {
  game::TMatchConfig config;
  void On(const game::TMsgQueryMatchConfig* msg) { *msg->mConfig = config; }
};

// Profile names by the network id's low word.
std::map<u32, std::string>& Profiles() {
  static std::map<u32, std::string> profiles;
  return profiles;
}
const char* ProfileName(const qotNetInt64* id) {
  const u32 key = id ? u32(id->GetValue()) : 0xFFFFu;  // the active profile is entry 0xFFFF
  auto it = Profiles().find(key);
  return it == Profiles().end() ? nullptr : it->second.c_str();
}

class MatchHudTest : public HudTest {
 protected:
  void SetUp() override {
    HudTest::SetUp();
    game::InitStatIds();
    for (int i = 0; i < 14; ++i) Sizes()["s/" + std::to_string(i)] = {10u + u32(i), 10u};
    mApplication = std::make_unique<game::CChannel>("Application");
    mPrevious = game::SetPlayerNameLookup(&ProfileName);
    Profiles().clear();
    mPlayer.mDescription = cfg::CreateObject<game::CEntityDesc>(0);
    mPlayer.mDescription->mType = 0;
    mPlayer.mId = 0x10000000;
    mStats = cfg::CreateObject<game::CStatsTable>(0, {}, "player");
    ASSERT_TRUE(mPlayer.AddComponent(mStats));
    mStats->RegisterCallbacks(&mPlayer.mChannel);
    mInventory = cfg::CreateObject<game::CInventory>(0, {}, &mPlayer);
    ASSERT_TRUE(mPlayer.AddComponent(mInventory));
  }
  void TearDown() override {
    mElements.clear();
    game::SetPlayerNameLookup(mPrevious);
    mApplication.reset();
    HudTest::TearDown();
  }
  // The sprites "s/0" ... "s/<count - 1>" in order.
  static std::string Sprites(int count) {
    std::string s = " .Sprites {";
    for (int i = 0; i < count; ++i) s += " .k" + std::to_string(i) + " \"s/" + std::to_string(i) + "\"";
    return s + " }";
  }
  template <class T>
  T* Make(game::THUDElementCreator creator, const std::string& config) {
    mConfigs.emplace_back(config);
    EXPECT_TRUE(mConfigs.back().ok) << config;
    game::CHUDElement* e = creator("e", 0, mConfigs.back().root(), mLevel.get(), resLock(), &mDraw);
    mElements.emplace_back(e);
    return static_cast<T*>(e);
  }
  // An item of the player's inventory in the slot, with its own stats.
  game::CEntity* AddItem(const char* slot, const char* name, s32 id, float ammo) {
    mItems.emplace_back();
    game::CEntity& item = mItems.back();
    item.mId = id;
    std::snprintf(item.mName, sizeof(item.mName), "%s", name);
    auto* stats = cfg::CreateObject<game::CStatsTable>(0, {}, name);
    EXPECT_TRUE(item.AddComponent(stats));
    stats->RegisterCallbacks(&item.mChannel);
    stats->SetStat(game::STAT_CURRENT_AMMO, ammo);
    game::CInventory::TItem entry;
    entry.mItem = &item;
    mInventory->GetData()->mItems[qot::HashStringNS(slot)].push_back(entry);
    return &item;
  }
  game::CStatsTable* StatsOf(game::CEntity* e) { return e->GetComponent<game::CStatsTable>(); }
  void Spawn(bool local = true) { mLevel->SendMessage(game::TMsgPlayerCreated{Net(7), &mPlayer, u8(local)}); }
  void Frame(game::CHUDElement* e, u32 ms) {
    mDraw.Clear();
    e->Update(ms);
  }

  RecordingDrawer mDraw;
  std::unique_ptr<game::CChannel> mApplication;
  game::TPlayerNameLookup mPrevious = nullptr;
  game::CEntity mPlayer;
  game::CStatsTable* mStats = nullptr;
  game::CInventory* mInventory = nullptr;
  std::list<game::CEntity> mItems;
  std::list<datatest::TextRes> mConfigs;
  std::vector<ElementPtr> mElements;
};

// ---- texts ----

TEST(HudTextTest, NamesFillTheirPlacesAndNothingElse) {
  const struct {
    const char* format;
    std::vector<const char*> names;
    const char* text;
    bool accepted;
  } cases[] = {
      {"%s inked %s", {"Ana", "Bea"}, "Ana inked Bea", true},
      {"%s blotted out", {"%s%n%d"}, "%s%n%d blotted out", true},  // a name is data, never a format
      {"100%% %s", {"Ana"}, "100% Ana", true},
      {"MPLOG_KILLS", {"Ana", "Bea"}, "MPLOG_KILLS", true},        // a missing key stands as it is
      {"%s got %s and %s", {"Ana", "Bea"}, "Ana Bea", false},     // more places than names
      {"%d kills by %s", {"Ana"}, "Ana", false},                  // any other conversion
      {"%n%s", {"Ana"}, "Ana", false},
      {"%1$s", {"Ana"}, "Ana", false},
      {"trailing %", {"Ana"}, "Ana", false},
  };
  for (const auto& c : cases) {
    char out[256];
    EXPECT_EQ(game::FormatNames(out, sizeof(out), c.format, c.names.data(), u32(c.names.size())), c.accepted)
        << c.format;
    EXPECT_STREQ(out, c.text) << c.format;
  }
  // Cut to the buffer on a character boundary: "ñ" is two bytes and does not fit whole in 4.
  char small[5];
  const char* name[] = {"abcñ"};
  game::FormatNames(small, sizeof(small), "%s", name, 1);
  EXPECT_STREQ(small, "abc");
  // The line ends at the cut: the byte the cut left free takes nothing that came after the name.
  game::FormatNames(small, sizeof(small), "%s!", name, 1);
  EXPECT_STREQ(small, "abc");
  const char* refusedNames[] = {"abcñ", "B"};
  game::FormatNames(small, sizeof(small), "%d", refusedNames, 2);
  EXPECT_STREQ(small, "abc");
  std::string longName(1000, 'x');
  const char* big[] = {longName.c_str(), longName.c_str()};
  char line[256];
  game::FormatNames(line, sizeof(line), "%s inked %s", big, 2);
  EXPECT_EQ(std::string(line).size(), 255u);
}

// ---- the match clock ----

TEST_F(MatchHudTest, TheClockShowsMinutesAndSecondsLeft) {
  auto* clock = Make<game::CMPClock>(&game::CreateMPClock,
                                     "{ .font 1 .font_red 2 .text_offset [ 5 1 ] .char_separation 2 .clock_offset [ 0 4 ]" +
                                         Sprites(4) + " }");
  clock->SetPosition(V2(100, 10));
  Frame(clock, 16);
  EXPECT_TRUE(mDraw.sprites.empty() && mDraw.texts.empty());  // no limit known: hidden
  const struct {
    s32 seconds;
    std::vector<std::string> text;
  } cases[] = {{125, {"02", ":", "05"}}, {59, {"00", ":", "59"}}, {5999, {"99", ":", "59"}}, {6000, {"99", ":", "00"}},
               {7000, {"99", ":", "40"}}, {INT32_MAX, {"99", ":", "07"}}, {0, {"00", ":", "00"}}, {-5, {}},
               {30, {"00", ":", "30"}}};
  for (const auto& c : cases) {
    mApplication->SendMessage(game::TMsgSetTimeLimit{c.seconds});
    Frame(clock, 16);
    EXPECT_EQ(mDraw.Texts(), c.text) << c.seconds;
  }
  // Minutes at the text offset, the separator behind them and the seconds behind it, 2 apart each side.
  ASSERT_EQ(mDraw.texts.size(), 3u);
  EXPECT_EQ(mDraw.texts[0].mPosition.x, 105.0f);
  EXPECT_EQ(mDraw.texts[1].mPosition.x, 105.0f + 12.0f + 2.0f);
  EXPECT_EQ(mDraw.texts[2].mPosition.x, 105.0f + 12.0f + 3.0f + 4.0f);
  EXPECT_EQ(mDraw.texts[0].mFont, 1);
  EXPECT_EQ(mDraw.SpriteIds(), (std::vector<s32>{0, 2}));
  EXPECT_EQ(mDraw.sprites[1].mPosition.y, 14.0f);
  // The largest limit as the first one: its fresh second is marked without overflowing.
  auto* fresh = Make<game::CMPClock>(&game::CreateMPClock, "{ .font 1 }");
  mApplication->SendMessage(game::TMsgSetTimeLimit{INT32_MAX});
  Frame(fresh, 16);
  EXPECT_EQ(mDraw.Texts(), (std::vector<std::string>{"99", ":", "07"}));
}

TEST_F(MatchHudTest, HurryUpTurnsTheClockRedAndPulsesEachSecond) {
  auto* clock = Make<game::CMPClock>(&game::CreateMPClock,
                                     "{ .font 1 .font_red 2 .glow_offset [ 10 10 ] .red_text_offset [ 0 20 ]" +
                                         Sprites(4) + " }");
  clock->SetPosition(V2(100, 10));
  mApplication->SendMessage(game::TMsgSetTimeLimit{42});
  mApplication->SendMessage(game::TMsgMatchHurryUp{});
  Frame(clock, 0);
  EXPECT_EQ(mDraw.SpriteIds(), (std::vector<s32>{1, 3, 2}));  // red background, glow, icon
  const auto& glow = mDraw.sprites[1];
  EXPECT_EQ(glow.mMode, 2);
  EXPECT_EQ(glow.mScale.x, 1.5f);
  EXPECT_FLOAT_EQ(glow.mColour.a, 1.0f);
  EXPECT_NEAR(glow.mPosition.x, 110.0f, 3.0f);
  EXPECT_NEAR(glow.mPosition.y, 20.0f, 3.0f);
  EXPECT_NEAR(mDraw.sprites[2].mScale.x, 1.0f / 1.5f + 1.0f, 1e-5f);
  EXPECT_EQ(mDraw.texts[0].mFont, 2);
  EXPECT_EQ(mDraw.texts[0].mPosition.y, 30.0f);
  Frame(clock, 500);
  EXPECT_FLOAT_EQ(mDraw.sprites[1].mColour.a, 0.5f);
  // A long frame overruns the second: the glow is clear and the icon below its size until a new value.
  Frame(clock, 600000);
  EXPECT_EQ(mDraw.sprites[1].mColour.a, 0.0f);
  EXPECT_LT(mDraw.sprites[2].mScale.x, 1.0f);
  EXPECT_GT(mDraw.sprites[2].mScale.x, 0.0f);
  mApplication->SendMessage(game::TMsgSetTimeLimit{41});
  Frame(clock, 0);
  EXPECT_FLOAT_EQ(mDraw.sprites[1].mColour.a, 1.0f);
  // A limit taken away hides it; hurry-up stays for the next one.
  mApplication->SendMessage(game::TMsgSetTimeLimit{-1});
  Frame(clock, 0);
  EXPECT_TRUE(mDraw.sprites.empty());
  mApplication->SendMessage(game::TMsgSetTimeLimit{40});
  Frame(clock, 0);
  EXPECT_EQ(mDraw.SpriteIds(), (std::vector<s32>{1, 3, 2}));
}

// A clock with no sprites (or fewer than its four) still draws its digits.
TEST_F(MatchHudTest, ElementsWithoutTheirSpritesDrawWhatTheyHave) {
  auto* clock = Make<game::CMPClock>(&game::CreateMPClock, "{ .font 1 }");
  mApplication->SendMessage(game::TMsgSetTimeLimit{61});
  mApplication->SendMessage(game::TMsgMatchHurryUp{});
  Frame(clock, 16);
  EXPECT_TRUE(mDraw.sprites.empty());
  EXPECT_EQ(mDraw.Texts(), (std::vector<std::string>{"01", ":", "01"}));
  auto* weapon = Make<game::CWeaponControl>(&game::CreateWeaponControl, "{ .Size [ 20 10 ] }");
  weapon->SetPosition(V2(50, 50));
  Frame(weapon, 16);
  EXPECT_TRUE(mDraw.sprites.empty());
  auto* scores = Make<game::CMPScores>(&game::CreateMPScores, "{ }");
  Frame(scores, 16);
  EXPECT_TRUE(mDraw.sprites.empty());
}

// ---- the scoreboard ----

game::TScore Score(u32 id, s16 faction, bool local, s32 score) {
  game::TScore s;
  s.mPlayerId = Net(id);
  s.mFaction = faction;
  s.mLocal = local ? 1 : 0;
  s.mScore = score;
  return s;
}

class ScoresTest : public MatchHudTest {
 protected:
  game::CMPScores* MakeScores(s32 matchType) {
    mAnswer.config.mMatchMode = matchType;
    mApplication->RegisterCallback<game::TMsgQueryMatchConfig>(&mAnswer, &MatchConfigAnswer::On);
    auto* scores = Make<game::CMPScores>(
        &game::CreateMPScores,
        "{ .font 9 .DeathMatch { .player_color [ 255 0 0 ] .text_offset [ 1 0 ] .score_offset [ 50 0 ] .text_height 12 .font 2 }"
        "  .TeamDeathMatch { .player_color [ 0 0 255 ] .score_offset [ 50 0 ] .text_height 12 }"
        "  .player_color [ 0 255 0 ] .score_offset [ 40 0 ] .text_height 20" +
            Sprites(2) + " }");
    mPlayer.GetComponent<game::CStatsTable>()->SetStat(game::STAT_FACTION, 3.0f);
    Spawn();
    return scores;
  }
  void Board(const std::vector<game::TScore>& entries, u32 count = ~0u) {
    game::TMsgUpdateScoreBoard board;
    board.mCount = count == ~0u ? u32(entries.size()) : count;
    for (size_t i = 0; i < entries.size() && i < game::TMsgUpdateScoreBoard::kMaxScores; ++i)
      board.mScores[i] = entries[i];
    mApplication->SendMessage(board);
  }
  // The images drawn, each with whether it took the player's colour.
  std::vector<std::string> Lines(game::CMPScores* scores) {
    Frame(scores, 16);
    std::vector<std::string> lines;
    for (size_t i = 0; i < mDraw.sprites.size(); ++i)
      if (!mDraw.images[i].empty())
        lines.push_back(mDraw.images[i] + (mDraw.sprites[i].mColour == GColor<float>(1, 1, 1, 1) ? "" : " *"));
    return lines;
  }
  MatchConfigAnswer mAnswer;
};

TEST_F(ScoresTest, ADeathmatchShowsTheLeaderAndTheLocalPlayersRank) {
  auto* scores = MakeScores(1);
  Profiles() = {{1, "Ana"}, {2, "Bea"}, {3, "Cid"}, {4, "Dot"}, {5, "Eve"}};
  Board({Score(1, 0, false, 900), Score(2, 1, false, 700), Score(3, 3, true, 500), Score(4, 4, false, 300),
         Score(5, 5, false, 100)});
  EXPECT_EQ(Lines(scores), (std::vector<std::string>{"1. Ana", "900", "3. Cid *", "500 *"}));
  // A name is cut where the score's column begins, however long it is.
  EXPECT_TRUE(mDraw.sprites[1].mClipped);
  EXPECT_EQ(mDraw.sprites[1].mClipMax.x, mDraw.sprites[1].mPosition.x - 1.0f + 50.0f - 2.0f);
  EXPECT_EQ(mDraw.sprites[0].mSprite, 1);  // the deathmatch background
  EXPECT_EQ(mDraw.sprites[3].mPosition.y, 12.0f);
  EXPECT_EQ(mDraw.madeFonts.back(), 2);
  // Leading: lines 1 and 2, the first in the player's colour.
  Board({Score(3, 3, true, 1000), Score(1, 0, false, 900)});
  EXPECT_EQ(Lines(scores), (std::vector<std::string>{"1. Cid *", "1000 *", "2. Ana", "900"}));
  // Alone: one line.
  Board({Score(3, 3, true, 10)});
  EXPECT_EQ(Lines(scores), (std::vector<std::string>{"1. Cid *", "10 *"}));
  // A name with format characters is shown as it is; an unknown id takes the active profile's name.
  Profiles()[1] = "%s%n%d";
  Profiles()[0xFFFF] = "Me";
  Board({Score(1, 0, false, 5), Score(9, 3, true, 4)});
  EXPECT_EQ(Lines(scores), (std::vector<std::string>{"1. %s%n%d", "5", "2. Me *", "4 *"}));
}

TEST_F(ScoresTest, ATeamMatchShowsTheLocalTeamFirst) {
  auto* scores = MakeScores(0);
  Board({Score(0, 1, false, 3000), Score(0, 3, true, -20)});
  EXPECT_EQ(Lines(scores), (std::vector<std::string>{"-20 *", "3000"}));  // a score below 0 stays signed
  EXPECT_EQ(mDraw.sprites[0].mSprite, 0);  // the team background
  EXPECT_EQ(mDraw.sprites[1].mColour.b, 1.0f);
}

// The count comes over the network: a board saying 200 entries reads only the ten it holds.
TEST_F(ScoresTest, ABoardCountPastItsEntriesIsCut) {
  auto* scores = MakeScores(0);
  std::vector<game::TScore> entries;
  for (u32 i = 0; i < 10; ++i) entries.push_back(Score(i, s16(i + 10), false, s32(100 - i)));
  Board(entries, 200);
  EXPECT_EQ(Lines(scores), (std::vector<std::string>{"100"}));
}

TEST_F(ScoresTest, WithoutAMatchTypeTheOwnKeysAndEmptyLabelsServe) {
  auto* scores = MakeScores(-1);
  Board({Score(1, 3, true, 7), Score(2, 1, false, 9)});
  Frame(scores, 16);
  EXPECT_EQ(mDraw.sprites[0].mSprite, 1);
  EXPECT_EQ(Lines(scores), (std::vector<std::string>{"7 *", "9"}));
  EXPECT_EQ(mDraw.sprites[1].mPosition.x, 40.0f);
  EXPECT_EQ(mDraw.sprites[2].mPosition.y, 20.0f);
  EXPECT_EQ(mDraw.sprites[1].mColour.r, 0.0f);  // own "player_color" is green
}

// ---- the match log ----

class LogTest : public MatchHudTest {
 protected:
  void SetUp() override {
    MatchHudTest::SetUp();
    mApp = new CGameApp(qot::io::CFileId("GameApp.cfg"), false);
    mTranslate = new CTranslate(GetGameDataManager());
    mApp->AddService(mTranslate);
  }
  void TearDown() override {
    mElements.clear();
    mApp->RemoveService(mTranslate);
    delete mTranslate;
    delete mApp;
    MatchHudTest::TearDown();
  }
  // A language file of the given texts.
  void Language(const std::vector<std::pair<std::string, std::string>>& texts) {
    std::string keys, offsets, data;
    size_t at = 0;
    for (const auto& [key, text] : texts) {
      keys += " " + key;
      offsets += " " + std::to_string(at);
      for (unsigned char c : text + std::string(1, '\0')) {
        char hex[4];
        std::snprintf(hex, sizeof(hex), " %02X", c);
        data += hex;
      }
      at += text.size() + 1;
    }
    Write("lang.txt", "{ .keys [" + keys + " ] .offsets [" + offsets + " ] .data [!1" + data + " ] }");
    ASSERT_TRUE(mTranslate->GetProvider().AddLanguageFile(0, resFileId("lang.txt")));
  }
  game::CMPLog* MakeLog(s32 gameMode, const std::string& keys = ".message_time 1000 .fade_time 100 .max_lines 3") {
    if (gameMode != -2) {
      mAnswer.config.mGameMode = gameMode;
      mApplication->RegisterCallback<game::TMsgQueryMatchConfig>(&mAnswer, &MatchConfigAnswer::On);
    }
    return Make<game::CMPLog>(&game::CreateMPLog, "{ " + keys + " .position [ 10 20 ] .color [ 255 128 0 ] }");
  }
  void Kill(u32 killer, u32 victim, s32 part = 1, s32 killerEntity = -1) {
    game::TMsgPlayerKilled kill;
    kill.mKillerNetId = killer ? Net(killer) : kInvalidNetId;
    kill.mVictimNetId = victim ? Net(victim) : kInvalidNetId;
    kill.mKillerEntityId = killerEntity;
    kill.mBodyPart = part;
    mLevel->SendMessage(kill);
  }
  void Join(u32 id) { mLevel->SendMessage(game::TMsgPlayerCreated{Net(id), nullptr, 0}); }
  void Leave(u32 id) { mLevel->SendMessage(game::TMsgPlayerLost{Net(id), 1}); }

  CGameApp* mApp = nullptr;
  CTranslate* mTranslate = nullptr;
  MatchConfigAnswer mAnswer;
};

const std::vector<std::pair<std::string, std::string>> kTexts = {
    {"MPLOG_KILLS", "%s inked %s"}, {"MPLOG_HEADSHOT", "%s nibbed %s"}, {"MPLOG_AUTOKILL", "%s blotted out"},
    {"MPLOG_CONNECTED", "%s joined"}, {"MPLOG_DISCONNECTED", "%s left"}, {"Gobbler", "the Gobbler"},
    {"MPLOG_UNNAMED", "Player"}};

TEST_F(LogTest, KillsAreWordedByTheLanguageAndNamesStayLiteral) {
  Language(kTexts);
  MakeLog(1);
  Profiles() = {{1, "Ana"}, {2, "%s%s%n%d%%"}};
  Kill(1, 2);
  Kill(2, 1, 0);  // a head shot
  Kill(1, 1);     // himself
  Kill(3, 2);     // a player without a profile: the language's word for a player
  Kill(0, 0);     // a bot by a bot: both without a network id
  // A killer without a network id is named by its entity, its name translated.
  struct Finder : game::CWeakRefTarget {
    game::CEntity bot;
    void On(const game::TMsgFindEntity* msg) {
      if (msg->mMode == game::TMsgFindEntity::kById && msg->mEntityId == bot.mId) const_cast<game::TMsgFindEntity*>(msg)->mResult = &bot;
    }
  } finder;
  finder.bot.mId = 0x30000000;
  std::snprintf(finder.bot.mName, sizeof(finder.bot.mName), "Gobbler");
  mLevel->RegisterCallback<game::TMsgFindEntity>(&finder, &Finder::On);
  Kill(0, 1, 2, 0x30000000);
  EXPECT_EQ(mDraw.made, (std::vector<std::string>{"Ana inked %s%s%n%d%%", "%s%s%n%d%% nibbed Ana", "Ana blotted out",
                                                   "Player inked %s%s%n%d%%", " blotted out", "the Gobbler inked Ana"}));
}

// A language whose template asks for more than the log gives, or for numbers, is refused: the names
// alone are shown. A language without the key shows the key.
TEST_F(LogTest, TemplatesThatAskForMoreThanNamesAreRefused) {
  Language({{"MPLOG_KILLS", "%s inked %s and %s"}, {"MPLOG_HEADSHOT", "%d%n %s"}});
  MakeLog(1);
  Profiles() = {{1, "Ana"}, {2, "Bea"}};
  Kill(1, 2);
  Kill(1, 2, 0);
  Kill(1, 1);
  EXPECT_EQ(mDraw.made, (std::vector<std::string>{"Ana Bea", "Ana Bea", "MPLOG_AUTOKILL"}));
}

TEST_F(LogTest, ConnectionsAreAnnouncedOnceInMultiplayer) {
  Language(kTexts);
  MakeLog(1);
  Profiles() = {{1, "Ana"}};
  Join(1);
  Join(1);
  Join(2);  // no profile: the language's word for a player
  Leave(1);
  Join(1);
  EXPECT_EQ(mDraw.made, (std::vector<std::string>{"Ana joined", "Player joined", "Ana left", "Ana joined"}));
}

TEST_F(LogTest, SinglePlayerAndAnUnansweredConfigurationAnnounceLess) {
  Language(kTexts);
  MakeLog(0);
  Join(1);
  Leave(1);
  EXPECT_TRUE(mDraw.made.empty());
  mElements.clear();
  mApplication->RemoveAllCallbacks(&mAnswer);
  MakeLog(-2);  // nobody answers
  Join(1);
  Leave(1);
  EXPECT_EQ(mDraw.made, (std::vector<std::string>{"Player joined"}));
}

TEST_F(LogTest, TheOldestLineFadesAndTheOthersWait) {
  Language(kTexts);
  auto* log = MakeLog(1);
  for (u32 id = 1; id <= 4; ++id) Join(id);
  Frame(log, 0);
  ASSERT_EQ(mDraw.sprites.size(), 3u);  // "max_lines" 3
  EXPECT_EQ(mDraw.sprites[0].mPosition, V2(10, 20));
  EXPECT_EQ(mDraw.sprites[1].mPosition, V2(10, 30));
  EXPECT_FLOAT_EQ(mDraw.sprites[0].mColour.g, 128.0f / 255.0f);
  EXPECT_EQ(mDraw.sprites[0].mColour.a, 1.0f);
  Frame(log, 950);  // 50 of 1000 ms left: half faded and half slid up
  Frame(log, 0);
  EXPECT_FLOAT_EQ(mDraw.sprites[0].mColour.a, 0.5f);
  EXPECT_FLOAT_EQ(mDraw.sprites[0].mPosition.y, 15.0f);
  EXPECT_FLOAT_EQ(mDraw.sprites[1].mPosition.y, 25.0f);
  EXPECT_EQ(mDraw.images[1], "Player joined");  // the second line waits whole
  EXPECT_EQ(mDraw.sprites[1].mColour.a, 1.0f);
  Frame(log, 60);  // gone; the next waits at four fade times at least
  Frame(log, 0);
  ASSERT_EQ(mDraw.sprites.size(), 3u);
  EXPECT_EQ(mDraw.images[0], "Player joined");
  EXPECT_EQ(mDraw.sprites[0].mPosition.y, 20.0f);
  EXPECT_EQ(log->GetData().mLines[0].mTimeLeft, 400);
  Frame(log, 900);
  EXPECT_EQ(log->GetData().mLines[1].mTimeLeft, 400);
}

TEST_F(LogTest, ZeroTimesAndZeroLines) {
  Language(kTexts);
  // "max_lines" 0: nothing drawn nor aged, but a line without time goes at the first frame.
  auto* log = MakeLog(1, ".max_lines 0 .message_time 0");
  Join(1);
  Join(2);
  Frame(log, 16);
  EXPECT_TRUE(mDraw.sprites.empty());
  EXPECT_EQ(log->GetData().mLines.size(), 1u);
  // "fade_time" 0: a line shows whole until its time runs out.
  mElements.clear();
  log = MakeLog(1, ".max_lines 2 .message_time 100 .fade_time 0");
  Join(3);
  Frame(log, 99);
  Frame(log, 0);
  EXPECT_EQ(mDraw.sprites[0].mColour.a, 1.0f);
  EXPECT_EQ(mDraw.sprites[0].mPosition.y, 20.0f);
  Frame(log, 1);
  Frame(log, 0);
  EXPECT_TRUE(mDraw.sprites.empty());
}

// A thousand kills in a burst: the log keeps a bounded queue, the newest lines included.
TEST_F(LogTest, AThousandKillsStayBounded) {
  Language(kTexts);
  auto* log = MakeLog(1);
  Profiles() = {{1, "Ana"}};
  for (u32 i = 0; i < 1000; ++i) {
    Profiles()[2] = "victim " + std::to_string(i);
    Kill(1, 2);
  }
  const auto& lines = log->GetData().mLines;
  EXPECT_EQ(lines.size(), game::CMPLog::kMaxLines);
  Frame(log, 0);
  // The three shown are the first three; the last queued is the last kill.
  EXPECT_EQ(mDraw.images[0], "Ana inked victim 0");
  EXPECT_EQ(mDraw.images[2], "Ana inked victim 2");
  EXPECT_EQ(mDraw.LabelOf(lines.back().mSprite), "Ana inked victim 999");
  // Every line on screen ("max_lines" past the bound): the oldest goes, the newest stays.
  mElements.clear();
  log = MakeLog(1, ".message_time 1000 .fade_time 100 .max_lines 2147483647");
  for (u32 i = 0; i < 1000; ++i) {
    Profiles()[2] = "victim " + std::to_string(i);
    Kill(1, 2);
  }
  ASSERT_EQ(log->GetData().mLines.size(), game::CMPLog::kMaxLines);
  Frame(log, 0);
  EXPECT_EQ(mDraw.images.front(), "Ana inked victim 936");
  EXPECT_EQ(mDraw.images.back(), "Ana inked victim 999");
}

// Players announced are remembered up to a bound: past it the oldest is forgotten (and announced
// again on its next connection), the latest still counts as known.
TEST_F(LogTest, KnownPlayersStayBounded) {
  Language(kTexts);
  auto* log = MakeLog(1);
  for (u32 id = 1; id <= 300; ++id) Join(id);
  EXPECT_EQ(log->GetData().mKnownPlayers.size(), game::CMPLog::kMaxKnownPlayers);
  mDraw.made.clear();
  Join(300);
  EXPECT_TRUE(mDraw.made.empty());
  Join(1);
  EXPECT_EQ(mDraw.made, (std::vector<std::string>{"Player joined"}));
  EXPECT_LE(log->GetData().mLines.size(), game::CMPLog::kMaxLines);
}

// ---- award pop-ups ----

class AwardTest : public MatchHudTest {
 protected:
  void SetUp() override {
    MatchHudTest::SetUp();
    Duration("2");
  }
  void TearDown() override {
    MatchHudTest::TearDown();
    game::CDeviceProfiles::Get()->Unload();
  }
  void Duration(const std::string& seconds) { UseDeviceStats(".award_messages_duration [ " + seconds + " ] "); }
  game::TMsgAwardGiven Award(const char* text, float score, s32 points, s32 coins, const char* icon = nullptr) {
    game::TMsgAwardGiven a;
    a.mText = text;
    a.mMatchScore = score;
    a.mPendingAmount = points;
    a.mPremiumCoins = coins;
    a.mIcon = icon;
    return a;
  }
};

TEST_F(AwardTest, TheAmountIsTheFirstOfScorePointsAndCoins) {
  const struct {
    game::TMsgAwardGiven award;
    const char* text;
  } cases[] = {{Award("KILL", 2.7f, 0, 0), "KILL  +2 "},
               {Award("KILL", 0.5f, 10, 0), "KILL  +10 "},
               {Award("KILL", 0.0f, 0, 5), "KILL  +5 "},
               {Award("KILL", 0.0f, 0, 0), "KILL "},
               {Award("", 3.0f, 0, 0), " +3 "},
               {Award("%s%n%d", 1.0f, 0, 0), "%s%n%d  +1 "},  // a key the language lacks shows as it is
               {Award(nullptr, 0.0f, 0, 0), ""}};
  for (const auto& c : cases) {
    char text[game::CAwardMessageArea::kTextSize];
    game::CAwardMessageArea::FormatAward(text, c.award);
    EXPECT_STREQ(text, c.text);
  }
  // A name too long for the line is cut on a character and the line ends there: no stray "+" in the
  // bytes the cut left free.
  const std::string longName = std::string(124, 'x') + "\xF0\x9F\x98\x80";
  char text[game::CAwardMessageArea::kTextSize];
  game::CAwardMessageArea::FormatAward(text, Award(longName.c_str(), 5.0f, 0, 0));
  EXPECT_EQ(std::string(text), std::string(124, 'x'));
}

TEST_F(AwardTest, PopUpsGrowHoldFadeAndFollowOneAnother) {
  auto* area = Make<game::CAwardMessageArea>(&game::CreateAwardMessageArea, "{ }");
  area->SetPosition(V2(10, 20));
  Spawn(false);  // a player who is not the local one
  mPlayer.mChannel.SendMessage(Award("A", 1, 0, 0));
  EXPECT_TRUE(area->GetData().mPopUps.empty());
  Spawn(true);
  for (const char* name : {"A", "B", "C"}) mPlayer.mChannel.SendMessage(Award(name, 1, 0, 0));
  ASSERT_EQ(area->GetData().mPopUps.size(), 3u);
  Frame(area, 0);
  ASSERT_EQ(mDraw.sprites.size(), 1u);
  EXPECT_EQ(mDraw.sprites[0].mPosition, V2(10 + 512, 20 + 128));  // centred in the default 1024 x 256
  EXPECT_EQ(mDraw.sprites[0].mScale.x, 0.0f);
  Frame(area, 200);  // 0.1 of 2000 ms
  EXPECT_FLOAT_EQ(area->GetData().mPopUps[0].mScale, 0.75f);
  Frame(area, 800);
  EXPECT_EQ(area->GetData().mPopUps[0].mScale, 1.0f);
  EXPECT_EQ(area->GetData().mPopUps[0].mColour.a, 1.0f);
  u32 frames = 0;
  while (area->GetData().mPopUps.size() == 3u && frames < 1000) Frame(area, 16), ++frames;
  EXPECT_NEAR(float(frames) * 16.0f, 1000.0f, 32.0f);  // the first lived its full 2 s
  Frame(area, 0);
  EXPECT_EQ(mDraw.images[0], "B  +1 ");
  // A burst of awards waits in a bounded queue.
  for (int i = 0; i < 100; ++i) mPlayer.mChannel.SendMessage(Award("X", 1, 0, 0));
  EXPECT_EQ(area->GetData().mPopUps.size(), game::CAwardMessageArea::kMaxQueued);
}

TEST_F(AwardTest, AnIconStandsLeftOfTheText) {
  auto* area = Make<game::CAwardMessageArea>(&game::CreateAwardMessageArea, "{ .Size [ 200 100 ] }");
  Sizes()["atlas/medal"] = {20u, 8u};
  Spawn();
  mPlayer.mChannel.SendMessage(Award("AB", 1, 0, 0, "medal"));  // "AB  +1 " is 42 wide
  mPlayer.mChannel.SendMessage(Award("AB", 1, 0, 0, "missing_medal"));
  Frame(area, 1000);
  Frame(area, 0);
  ASSERT_EQ(mDraw.sprites.size(), 2u);
  EXPECT_EQ(mDraw.sprites[0].mPosition, V2(100 + 10 - 21, 50));  // icon at the text's left edge
  EXPECT_EQ(mDraw.sprites[1].mPosition, V2(100 + 10, 50));
  while (area->GetData().mPopUps.size() == 2u) Frame(area, 100);
  Frame(area, 0);
  ASSERT_EQ(mDraw.sprites.size(), 1u);  // the icon the atlas lacks is not drawn
  EXPECT_EQ(mDraw.sprites[0].mPosition, V2(100, 50));
}

// A life of 0 or less, or none at all, would divide by zero: such a pop-up goes at once.
TEST_F(AwardTest, AZeroOrNegativeDurationShowsNothing) {
  for (const char* seconds : {"0", "-3"}) {
    Duration(seconds);
    mElements.clear();
    auto* area = Make<game::CAwardMessageArea>(&game::CreateAwardMessageArea, "{ }");
    Spawn();
    mPlayer.mChannel.SendMessage(Award("A", 1, 0, 0));
    mPlayer.mChannel.SendMessage(Award("B", 1, 0, 0));
    Frame(area, 16);
    EXPECT_TRUE(mDraw.sprites.empty()) << seconds;
    Frame(area, 16);
    EXPECT_TRUE(area->GetData().mPopUps.empty()) << seconds;
  }
  // A life too long for the milliseconds' count is held to a day: shown and growing, not gone.
  Duration("100000000000000000000000000000000000000.0");
  mElements.clear();
  auto* area = Make<game::CAwardMessageArea>(&game::CreateAwardMessageArea, "{ }");
  Spawn();
  mPlayer.mChannel.SendMessage(Award("A", 1, 0, 0));
  Frame(area, 1000);
  ASSERT_EQ(area->GetData().mPopUps.size(), 1u);
  EXPECT_EQ(area->GetData().mPopUps[0].mDuration, 86400000u);
  EXPECT_GT(area->GetData().mPopUps[0].mScale, 0.0f);
}

// ---- the gadget button ----

class GadgetTest : public MatchHudTest {
 protected:
  game::CGadgetControl* MakeGadget(const std::string& keys = ".flash_effect_time 300") {
    // The second sprite is named as the gadget item is.
    return Make<game::CGadgetControl>(&game::CreateGadgetControl,
                                      "{ .Size [ 12 12 ] .ammo_position [ 0 20 ] .ammo_font 5 .empty_ammo_font 6 " + keys +
                                          " .Sprites { .button \"s/0\" .inkbomb { .file \"s/1\" } } }");
  }
  std::string Count(game::CGadgetControl* gadget, s32* font = nullptr) {
    char text[32];
    s32 f = 0;
    gadget->FormatCount(text, f);
    if (font) *font = f;
    return text;
  }
};

TEST_F(GadgetTest, TheButtonFollowsTheGadgetInTheInventory) {
  auto* gadget = MakeGadget();
  gadget->SetPosition(V2(100, 100));
  Spawn();
  EXPECT_FALSE(gadget->IsActive());  // no gadget
  game::CEntity* bomb = AddItem("gadget", "InkBomb", 0x10000001, 2.0f);
  Spawn();
  ASSERT_TRUE(gadget->IsActive());
  EXPECT_EQ(gadget->GetCount(), 2);
  EXPECT_EQ(gadget->GetSpriteBase(), 1);  // the sprite named as the gadget
  EXPECT_EQ(gadget->GetCooldown(), 1.0f);
  Frame(gadget, 16);
  ASSERT_EQ(mDraw.texts.size(), 1u);
  EXPECT_EQ(mDraw.texts[0].mText, "2");
  EXPECT_EQ(mDraw.texts[0].mPosition, V2(100 - 3, 120));
  EXPECT_EQ(mDraw.texts[0].mFont, 5);
  EXPECT_EQ(mDraw.SpriteIds(), (std::vector<s32>{1}));

  // Picking one up flashes; using one does not.
  StatsOf(bomb)->SetStat(game::STAT_CURRENT_AMMO, 3.0f);
  EXPECT_EQ(gadget->GetCount(), 3);
  EXPECT_EQ(gadget->GetFlashTimer(), 300);
  Frame(gadget, 150);
  EXPECT_EQ(mDraw.sprites.back().mMode, 2);
  EXPECT_FLOAT_EQ(mDraw.sprites.back().mColour.a, 1.0f);
  EXPECT_FLOAT_EQ(mDraw.texts.back().mColour.a, 1.0f);
  Frame(gadget, 150);
  EXPECT_FLOAT_EQ(mDraw.texts.back().mColour.a, 0.5f);
  EXPECT_EQ(gadget->GetFlashTimer(), 0);
  StatsOf(bomb)->SetStat(game::STAT_CURRENT_AMMO, 0.0f);
  EXPECT_EQ(gadget->GetFlashTimer(), 0);
  s32 font = 0;
  EXPECT_EQ(Count(gadget, &font), "0");
  EXPECT_EQ(font, 6);  // the empty font

  // The cool-down wipes the icon; reaching exactly 1 from below flashes, a repeated 1 does not.
  mStats->SetStat(game::STAT_COOLDOWN_PERCENTAGE, 0.25f);
  Frame(gadget, 16);
  ASSERT_EQ(mDraw.pies.size(), 1u);
  EXPECT_EQ(mDraw.pies[0].mSprite, 1);
  EXPECT_EQ(mDraw.pies[0].mColour.a, 0.25f);
  EXPECT_EQ(mDraw.texts[0].mColour.a, 0.25f);
  mStats->SetStat(game::STAT_COOLDOWN_PERCENTAGE, 1.0f);
  EXPECT_EQ(gadget->GetFlashTimer(), 300);
  Frame(gadget, 300);
  mStats->SetStat(game::STAT_COOLDOWN_PERCENTAGE, 1.0f);
  EXPECT_EQ(gadget->GetFlashTimer(), 0);

  // A respawn sets it up again, once: one change, one count.
  Spawn();
  Spawn();
  StatsOf(bomb)->SetStat(game::STAT_CURRENT_AMMO, 4.0f);
  EXPECT_EQ(gadget->GetCount(), 4);
}

TEST_F(GadgetTest, TheCountPastTheMaximumAndWithoutAFlashTime) {
  auto* capped = MakeGadget(".max_amount 3 .flash_effect_time 0");
  game::CEntity* bomb = AddItem("gadget", "inkbomb", 0x10000001, 5.0f);
  Spawn();
  EXPECT_EQ(Count(capped), "3+");
  StatsOf(bomb)->SetStat(game::STAT_CURRENT_AMMO, 3.0f);
  EXPECT_EQ(Count(capped), "3");
  StatsOf(bomb)->SetStat(game::STAT_CURRENT_AMMO, 6.0f);
  EXPECT_EQ(capped->GetFlashTimer(), 0);  // no flash time: never flashes
  StatsOf(bomb)->SetStat(game::STAT_CURRENT_AMMO, -2.0f);
  EXPECT_EQ(Count(capped), "0");
  mElements.clear();
  auto* open = MakeGadget(".max_amount -1");
  Spawn();
  StatsOf(bomb)->SetStat(game::STAT_CURRENT_AMMO, 5.0f);
  EXPECT_EQ(Count(open), "5");
  // A gadget without a sprite of its name draws no icon but its count.
  mElements.clear();
  auto* plain = Make<game::CGadgetControl>(&game::CreateGadgetControl, "{ .Sprites { .button \"s/0\" } }");
  Spawn();
  EXPECT_EQ(plain->GetSpriteBase(), -1);
  Frame(plain, 16);
  EXPECT_TRUE(mDraw.sprites.empty());
  EXPECT_EQ(mDraw.Texts(), (std::vector<std::string>{"5"}));
}

// A button that swaps to its pressed sprite while held: without a sprite of the gadget's name there is
// no pair, and neither the list's first sprite nor any other stands in for the icon.
TEST_F(GadgetTest, AGadgetWithoutItsIconDrawsNoneWhilePressed) {
  auto* gadget = Make<game::CGadgetControl>(
      &game::CreateGadgetControl,
      "{ .Size [ 12 12 ] .icon change_on_pressed .on_pressed_fade_time 0 .Sprites { .button \"s/0\" .other \"s/1\" } }");
  AddItem("gadget", "inkbomb", 0x10000001, 5.0f);
  Spawn();
  gadget->SetPosition(V2(100, 100));
  ASSERT_EQ(gadget->GetSpriteBase(), -1);
  qot::input::TInputEventTouch press;
  press.mPhase = qot::input::ETouchPhase_Began;
  press.mX = 100;
  press.mY = 100;
  ASSERT_TRUE(gadget->OnTouch(press));
  Frame(gadget, 16);
  EXPECT_TRUE(mDraw.sprites.empty());
  EXPECT_EQ(mDraw.Texts(), (std::vector<std::string>{"5"}));
}

// ---- the weapon selector ----

class WeaponTest : public MatchHudTest {
 protected:
  void SetUp() override {
    MatchHudTest::SetUp();
    mPistol = AddItem("weapon", "pistol", 0x10000001, 20.0f);
    mRifle = AddItem("weapon", "rifle", 0x10000002, 5.0f);
    StatsOf(mPistol)->SetStat(game::STAT_CARTRIDGE_CAPACITY, 30.0f);
    StatsOf(mPistol)->SetStat(game::STAT_EXTRA_AMMO, 60.0f);
    StatsOf(mRifle)->SetStat(game::STAT_CARTRIDGE_CAPACITY, 30.0f);
    controls = std::make_unique<game::CChannel>("Controls");
    mAsk.controls = controls.get();
    mLevel->RegisterCallback<game::TMsgGetControlsChannel>(&mAsk, &ControlsAnswer::On);
    mReports.Listen<game::TMsgOnControl>(controls.get(), "report");
  }
  game::CWeaponControl* MakeWeapon(const std::string& keys = ".Weapon_Swap_Animation_time 100", int sprites = 13) {
    auto* w = Make<game::CWeaponControl>(
        &game::CreateWeaponControl,
        "{ .Size [ 40 20 ] .ammo_bar_position [ 4 30 ] .ammo_numbers_position [ 70 30 ] .ammo_flash_effect_time 200"
        "  " + keys + Sprites(sprites) + " }");
    w->SetPosition(V2(100, 100));
    return w;
  }
  void Equip(game::CEntity* item) {
    mPlayer.mChannel.SendMessage(game::TMsgItemEquipped{item->mId, -1, &item->mChannel});
  }
  void Touch(game::CWeaponControl* w, s32 phase, s32 x, s32 y) {
    qot::input::TInputEventTouch e;
    e.mPhase = phase;
    e.mX = x;
    e.mY = y;
    w->OnTouch(e);
  }
  std::vector<s32> Kinds() {
    std::vector<s32> kinds;
    for (const auto& r : mReports.Got<game::TMsgOnControl>()) kinds.push_back(r.mKind);
    mReports.Clear();
    return kinds;
  }

  game::CEntity* mPistol = nullptr;
  game::CEntity* mRifle = nullptr;
  // The HUD's answer to a touch control asking for the player input's channel.
  struct ControlsAnswer : game::CWeakRefTarget {
    game::CChannel* controls = nullptr;
    void On(const game::TMsgGetControlsChannel* msg) { const_cast<game::TMsgGetControlsChannel*>(msg)->mChannel = controls; }
  };
  std::unique_ptr<game::CChannel> controls;
  ControlsAnswer mAsk;
  Recorder mReports;
};

TEST_F(WeaponTest, TheSelectorFollowsTheEquippedWeaponsAmmunition) {
  auto* w = MakeWeapon();
  Spawn();
  Equip(mPistol);
  EXPECT_EQ(w->GetWeaponCount(), 2);
  EXPECT_EQ(w->GetClipAmmo(), 20);
  EXPECT_EQ(w->GetClipCapacity(), 30);
  EXPECT_EQ(w->GetReserveAmmo(), 60);
  EXPECT_EQ(w->GetCurrentPair(), game::CWeaponControl::kFirstIcon);
  Frame(w, 16);
  EXPECT_EQ(w->GetMarkerSprite(), game::CWeaponControl::kMarker);
  EXPECT_EQ(w->GetFillSprite(), game::CWeaponControl::kBarFill);
  // The fill is clipped to two thirds of the bar (frame sprite 3 is 13 wide).
  bool fillSeen = false;
  for (const auto& s : mDraw.sprites)
    if (s.mClipped && s.mSprite == game::CWeaponControl::kBarFill) {
      fillSeen = true;
      EXPECT_FLOAT_EQ(s.mClipMax.x, 60.0f + 4.0f + 13.0f * 20.0f / 30.0f);
    }
  EXPECT_TRUE(fillSeen);
  // The clip count centred on its offset, a line and a tenth above it, in font 4.
  ASSERT_FALSE(mDraw.texts.empty());
  EXPECT_EQ(mDraw.texts[0].mText, "20");
  EXPECT_EQ(mDraw.texts[0].mPosition, V2(60 + 70 - 6, 80 + 30 - 11));
  EXPECT_EQ(mDraw.texts[0].mFont, 4);

  // The rifle: 5 of 30 is low; its stats now drive the panel, the pistol's no more.
  Equip(mRifle);
  EXPECT_EQ(w->GetCurrentPair(), game::CWeaponControl::kSecondIcon);
  EXPECT_EQ(w->GetClipAmmo(), 5);
  EXPECT_EQ(w->GetReserveAmmo(), 0);
  EXPECT_EQ(w->GetMarkerSprite(), game::CWeaponControl::kMarkerLow);
  EXPECT_EQ(w->GetFillSprite(), game::CWeaponControl::kBarFillLow);
  StatsOf(mPistol)->SetStat(game::STAT_CURRENT_AMMO, 1.0f);
  EXPECT_EQ(w->GetClipAmmo(), 5);
  Frame(w, 500);  // the creation's flash is over
  StatsOf(mRifle)->SetStat(game::STAT_EXTRA_AMMO, 30.0f);  // a pick-up flashes the count
  EXPECT_EQ(w->GetFlashTimer(), 200);
  Frame(w, 100);
  ASSERT_EQ(mDraw.texts.size(), 2u);
  EXPECT_EQ(mDraw.texts[1].mMode, 2);
  EXPECT_FLOAT_EQ(mDraw.texts[1].mColour.a, 1.0f);

  // Reloading: its background and marker until the reload ends.
  mPlayer.mChannel.SendMessage(game::TMsgReload{0, 0, -1, 0});
  EXPECT_EQ(w->GetMarkerSprite(), game::CWeaponControl::kMarkerReloading);
  Frame(w, 16);
  EXPECT_EQ(mDraw.sprites[0].mSprite, game::CWeaponControl::kBackgroundReloading);
  mPlayer.mChannel.SendMessage(game::TMsgReload{0, 3, -1, 0});
  EXPECT_FALSE(w->IsReloading());

  // A gadget equipped leaves the panel alone; the player's death stops the ammunition following.
  game::CEntity* bomb = AddItem("gadget", "inkbomb", 0x10000003, 2.0f);
  Equip(bomb);
  EXPECT_EQ(w->GetClipAmmo(), 5);
  game::TMsgPlayerKilled killed;
  killed.mVictimEntityId = mPlayer.mId;
  mLevel->SendMessage(killed);
  StatsOf(mRifle)->SetStat(game::STAT_CURRENT_AMMO, 29.0f);
  EXPECT_EQ(w->GetClipAmmo(), 5);
}

TEST_F(WeaponTest, TapsSwipesAndTheSwapLock) {
  auto* w = MakeWeapon();
  Spawn();
  Equip(mPistol);
  // A small move (under 22 % of the icon's 16 width) released inside is a tap.
  Touch(w, qot::input::ETouchPhase_Began, 100, 100);
  Touch(w, qot::input::ETouchPhase_Moved, 103, 100);
  EXPECT_EQ(w->GetSlide(), 0.5f + 9.0f / 256.0f);
  Touch(w, qot::input::ETouchPhase_Ended, 103, 100);
  EXPECT_EQ(Kinds(), (std::vector<s32>{1, 2}));
  EXPECT_EQ(w->GetSlide(), 0.5f);
  // A swipe to the left: kind 6, and touches refused until the swap.
  Touch(w, qot::input::ETouchPhase_Began, 100, 100);
  Touch(w, qot::input::ETouchPhase_Moved, 90, 100);
  EXPECT_FLOAT_EQ(w->GetSlide(), 0.5f - 100.0f / 256.0f);
  Touch(w, qot::input::ETouchPhase_Ended, 90, 100);
  EXPECT_EQ(Kinds(), (std::vector<s32>{1, 6}));
  EXPECT_TRUE(w->IsSwapLocked());
  Frame(w, 50);
  EXPECT_LT(w->GetSlide(), 0.5f - 100.0f / 256.0f);  // sliding on by itself
  Touch(w, qot::input::ETouchPhase_Began, 100, 100);
  EXPECT_TRUE(Kinds().empty());
  Equip(mRifle);
  EXPECT_FALSE(w->IsSwapLocked());
  EXPECT_EQ(w->GetSlide(), 0.5f);
  // A swipe that no weapon change follows unlocks after 2000 ms, re-centred.
  Touch(w, qot::input::ETouchPhase_Began, 100, 100);
  Touch(w, qot::input::ETouchPhase_Moved, 120, 100);
  Touch(w, qot::input::ETouchPhase_Ended, 120, 100);
  EXPECT_EQ(Kinds(), (std::vector<s32>{1, 6}));
  Frame(w, 1999);
  EXPECT_TRUE(w->IsSwapLocked());
  Frame(w, 1);
  EXPECT_FALSE(w->IsSwapLocked());
  EXPECT_EQ(w->GetSlide(), 0.5f);
  // Released outside after no swipe: kind 3.
  Touch(w, qot::input::ETouchPhase_Began, 100, 100);
  Touch(w, qot::input::ETouchPhase_Ended, 300, 100);
  EXPECT_EQ(Kinds(), (std::vector<s32>{1, 3}));
}

// The weapons' own HUD icons replace the icon pairs at the player's creation: the first weapon's
// sprites 6 and 7, the second's 8 and 9; a weapon without a description keeps the configured ones.
TEST_F(WeaponTest, TheWeaponsIconsReplaceTheConfiguredOnes) {
  Sizes()["icons/rifle"] = {30u, 12u};
  Sizes()["icons/rifle_held"] = {31u, 12u};
  datatest::TextRes weapon("{ .HUD_icons { .default \"icons/rifle\" .pressed \"icons/rifle_held\" } }");
  auto* desc = cfg::CreateObject<game::CWeaponDesc>(0);
  ASSERT_TRUE(desc->Load("rifle", weapon.root()));
  mRifle->mDescription = cfg::CreateObject<game::CEntityDesc>(0);
  ASSERT_TRUE(mRifle->mDescription->AddComponent(desc));
  auto* w = MakeWeapon();
  Spawn();
  EXPECT_EQ(w->GetSprite(6)->mWidth, 16.0f);
  EXPECT_EQ(w->GetSprite(7)->mWidth, 17.0f);
  EXPECT_EQ(w->GetSprite(8)->mWidth, 30.0f);
  EXPECT_EQ(w->GetSprite(9)->mWidth, 31.0f);
}

// The weapons held are counted at every equip, a gadget's too: a weapon picked up makes the panel
// swipeable although the next thing equipped is no weapon.
TEST_F(WeaponTest, AnyEquipCountsTheWeaponsHeld) {
  auto& weapons = mInventory->GetData()->mItems[qot::HashStringNS("weapon")];
  const game::CInventory::TItem rifle = weapons.back();
  weapons.pop_back();
  auto* w = MakeWeapon();
  Spawn();
  Equip(mPistol);
  ASSERT_EQ(w->GetWeaponCount(), 1);
  weapons.push_back(rifle);
  Equip(AddItem("gadget", "inkbomb", 0x10000003, 2.0f));
  EXPECT_EQ(w->GetWeaponCount(), 2);
  EXPECT_EQ(w->GetClipAmmo(), 20);  // the panel still shows the pistol
  EXPECT_EQ(w->GetCurrentPair(), game::CWeaponControl::kFirstIcon);
  Touch(w, qot::input::ETouchPhase_Began, 100, 100);
  Touch(w, qot::input::ETouchPhase_Moved, 110, 100);
  EXPECT_LT(w->GetSlide(), 1.0f);
  EXPECT_GT(w->GetSlide(), 0.5f);
}

TEST_F(WeaponTest, WithOneWeaponADragNeverSlides) {
  mInventory->GetData()->mItems[qot::HashStringNS("weapon")].pop_back();
  auto* w = MakeWeapon();
  Spawn();
  Equip(mPistol);
  EXPECT_EQ(w->GetWeaponCount(), 1);
  Touch(w, qot::input::ETouchPhase_Began, 100, 100);
  Touch(w, qot::input::ETouchPhase_Moved, 130, 100);
  EXPECT_EQ(w->GetSlide(), 0.5f);
  Touch(w, qot::input::ETouchPhase_Ended, 130, 100);
  EXPECT_EQ(Kinds(), (std::vector<s32>{1, 2}));
}

// Zero capacity, icon width and animation times are read as given and divide nothing.
TEST_F(WeaponTest, ZeroCapacityWidthAndTimesStayFinite) {
  // Six sprites: no icon, so no icon width.
  auto* w = MakeWeapon(".Weapon_Swap_Animation_time 0 .Weapon_Tap_Animation_time 0 .Weapon_UnTap_Animation_time 0", 6);
  StatsOf(mPistol)->SetStat(game::STAT_CARTRIDGE_CAPACITY, 0.0f);
  Spawn();
  Equip(mPistol);
  Touch(w, qot::input::ETouchPhase_Began, 100, 100);
  Frame(w, 16);
  for (const auto& s : mDraw.sprites) {
    EXPECT_TRUE(std::isfinite(s.mPosition.x) && std::isfinite(s.mColour.a) && std::isfinite(s.mClipMax.x));
    if (s.mSprite == game::CWeaponControl::kBackgroundPressed) EXPECT_EQ(s.mColour.a, 1.0f);
    if (s.mClipped && s.mSprite == w->GetFillSprite()) EXPECT_EQ(s.mClipMax.x, 64.0f);  // an empty bar
  }
  // The swipe is measured on the panel's width (80) when the icon has none.
  Touch(w, qot::input::ETouchPhase_Moved, 140, 100);
  EXPECT_FLOAT_EQ(w->GetSlide(), 0.5f + 1600.0f / 6400.0f);
  Touch(w, qot::input::ETouchPhase_Ended, 140, 100);
  Frame(w, 16);
  EXPECT_EQ(w->GetSlide(), 1.0f);  // no animation time: the slide ends at once
  for (const auto& s : mDraw.sprites) EXPECT_TRUE(std::isfinite(s.mPosition.x));
}


// An empty clip makes the player switch weapons from within the clip's own change notice: the panel
// leaves the old weapon in the middle of that pass (its handler there is never called again) and
// follows the new one, also when the weapon switched to is the one whose notice is running.
TEST_F(WeaponTest, ASwitchFromWithinTheAmmunitionNotice) {
  struct Switcher : game::CWeakRefTarget {
    game::CEntity* player = nullptr;
    game::CEntity* to = nullptr;
    int calls = 0;
    void On(const game::TMsgStatChanged* msg) {
      if (msg->mStatId != game::STAT_CURRENT_AMMO || msg->mNewValue != 0.0f) return;
      ++calls;
      player->mChannel.SendMessage(game::TMsgItemEquipped{to->mId, -1, &to->mChannel});
    }
  } switcher;
  switcher.player = &mPlayer;
  switcher.to = mRifle;
  // Registered before the panel's handler, so the switch comes first in the notice.
  mPistol->mChannel.RegisterCallback<game::TMsgStatChanged>(&switcher, &Switcher::On);
  auto* w = MakeWeapon();
  Spawn();
  Equip(mPistol);
  StatsOf(mPistol)->SetStat(game::STAT_CURRENT_AMMO, 0.0f);
  EXPECT_EQ(switcher.calls, 1);
  EXPECT_EQ(w->GetClipAmmo(), 5);  // the rifle's, not the pistol's 0
  EXPECT_EQ(w->GetCurrentPair(), game::CWeaponControl::kSecondIcon);
  StatsOf(mPistol)->SetStat(game::STAT_CURRENT_AMMO, 7.0f);
  EXPECT_EQ(w->GetClipAmmo(), 5);
  StatsOf(mRifle)->SetStat(game::STAT_CURRENT_AMMO, 9.0f);
  EXPECT_EQ(w->GetClipAmmo(), 9);
  mRifle->mChannel.RegisterCallback<game::TMsgStatChanged>(&switcher, &Switcher::On);
  StatsOf(mRifle)->SetStat(game::STAT_CURRENT_AMMO, 0.0f);
  EXPECT_EQ(w->GetClipAmmo(), 0);
  StatsOf(mRifle)->SetStat(game::STAT_CURRENT_AMMO, 3.0f);
  EXPECT_EQ(w->GetClipAmmo(), 3);
}

}  // namespace
}  // namespace qoz::test
