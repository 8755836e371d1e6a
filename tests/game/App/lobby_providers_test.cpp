// The lobby's match-configuration provider: the countdown's opacities, the list override, the
// lobby message (a translation is never a format) and the texts of the next match.
#include <cstring>
#include <string>

#include "Modules/Multiplayer/CMatchConfigLobbyProvider.h"
#include "Data/MatchNames.h"
#include "support/GutRuntime.h"

namespace qoz::test {
namespace {

using namespace game;
using NS = qot::HashStringNS;

class MatchConfigLobbyProviderTest : public RuntimeTest {};

TEST_F(MatchConfigLobbyProviderTest, CountdownOpacities) {
  CMatchConfigLobbyProvider provider;
  const struct {
    s32 countdown;
    float timer, timerRed, unordered, ordered;
  } rows[] = {
      {6, 1, 0, 1, 0}, {5, 0, 1, 0, 1}, {0, 0, 1, 0, 1}, {-1, 1, 0, 1, 0},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.countdown);
    provider.SetCountdown(r.countdown);
    EXPECT_EQ(provider.GetNumber(NS("NextMatchTimerAlpha")), r.timer);
    EXPECT_EQ(provider.GetNumber(NS("NextMatchTimerAlphaRed")), r.timerRed);
    EXPECT_EQ(provider.GetNumber(NS("UnorderedPlayersAlpha")), r.unordered);
    EXPECT_EQ(provider.GetNumber(NS("OrderedPlayersAlpha")), r.ordered);
    EXPECT_EQ(provider.GetNumber(NS("location")), 0.0f);
  }
  // The developer's override decides the list whatever the countdown.
  for (s32 countdown : {-1, 3, 10}) {
    provider.SetCountdown(countdown);
    provider.SetListOverride(0);
    EXPECT_EQ(provider.GetNumber(NS("UnorderedPlayersAlpha")), 1.0f);
    EXPECT_EQ(provider.GetNumber(NS("OrderedPlayersAlpha")), 0.0f);
    provider.SetListOverride(7);
    EXPECT_EQ(provider.GetNumber(NS("UnorderedPlayersAlpha")), 0.0f);
    EXPECT_EQ(provider.GetNumber(NS("OrderedPlayersAlpha")), 1.0f);
  }
}

TEST(MatchConfigLobbyMessage, TheTranslationIsNeverUsedAsAFormat) {
  const struct {
    const char* text;
    s32 number;
    const char* expected;
  } rows[] = {
      {"NEXT MATCH IN %d", 12, "NEXT MATCH IN 12"},
      {"%i s", 0, "0 s"},
      {"%s %n %x 100%%", 3, "%s %n %x 100%"},
      {"%", 3, "%"},
      {"", 3, ""},
      {nullptr, 3, ""},
      {"%d%d%d%d%d%d%d%d%d%d%d%d%d%d%d%d%d%d%d%d", -2147483647, nullptr},  // cut at the buffer
  };
  for (const auto& r : rows) {
    char out[CMatchConfigLobbyProvider::kMessageSize];
    std::memset(out, 'x', sizeof out);
    CMatchConfigLobbyProvider::Substitute(r.text, r.number, out, sizeof out);
    ASSERT_LT(std::strlen(out), sizeof out);
    if (r.expected) EXPECT_STREQ(out, r.expected);
    else EXPECT_EQ(std::strlen(out), sizeof out - 1);
  }
}

TEST_F(MatchConfigLobbyProviderTest, MessageAndMatchTexts) {
  CMatchConfigLobbyProvider provider;
  // Nothing to read yet: the key's own text.
  EXPECT_STREQ(provider.GetText(NS("mode")), "mode");
  EXPECT_STREQ(provider.GetText(NS("LobbyMsg")), "WAITING_PLAYERS");
  provider.SetWaiting(true);
  EXPECT_STREQ(provider.GetText(NS("LobbyMsg")), "WAITING_SERVER");
  provider.SetCountdown(9);
  EXPECT_STREQ(provider.GetText(NS("LobbyMsg")), "NEXT_MATCH_IN_XX");

  TLobbyMatchParams params;
  params.mMatchMode = MATCH_MODE_TEAM_DEATHMATCH;
  params.mTimeLimit = 0;
  params.mScoreLimit = 99;
  provider.SetData(&params);
  EXPECT_STREQ(provider.GetText(NS("mode")), "TEAM_DEATHMATCH");
  EXPECT_STREQ(provider.GetText(NS("time_limit")), "NO");
  EXPECT_STREQ(provider.GetText(NS("score_limit")), "UNKNOWN");
  // No location at that index.
  EXPECT_STREQ(provider.GetText(NS("location")), "");
  // (Names are interned without regard to case, so the key's text may have another case.)
  EXPECT_EQ(NS(provider.GetText(NS("image"))), NS("image"));
  EXPECT_EQ(NS(provider.GetText(NS("other"))), NS("other"));

  EXPECT_TRUE(provider.IsBuyButtonVisible());
  provider.SetBuyButtonVisible(false);
  EXPECT_FALSE(provider.IsBuyButtonVisible());
}

}  // namespace
}  // namespace qoz::test
