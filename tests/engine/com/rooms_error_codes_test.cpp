// The rooms result codes: the texts the Parts fix, the end of the table, and a table that is whole
// (every code named, every text UTF-8).
#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <string>

#include "com/rooms/RoomsErrorCodes.h"

namespace {
using namespace qoz;
using namespace qoz::com::kit;

TEST(RoomsErrorCodes, CodeTexts) {
  const struct {
    u32 code;
    const char* name;
    const char* text;
  } cases[] = {
      {0, "REC_SUCCESS", "Success."},
      {1, "REC_USERNAME_IS_EMPTY", "Username is empty."},
      {2, "REC_NOT_LOGGED_IN", "Not logged in."},
      {12, "REC_JOIN_BY_FILTER_NO_ROOMS",
       "Room join failed. There are no rooms, or no rooms that meet your search requirements."},
      {33, "REC_CREATE_ROOM_CURRENTLY_IN_QUICK_JOIN",
       "Failed to create a room. You are currently in quick join. Leave quick join first."},
      {134, "REC_ADD_TITLE_ALREADY_IN_USE", nullptr},
      {151, "REC_CANOT_LOGGED_IN", "I can\xB4t logged in."},
      {152, "REC_CANOT_LOGGED_OUT", "I can\xB4t logout."},
      {153, "REC_SET_USER_INFO_UNKNOWN_ROOM_ID", "Failed to set user info. Your room no longer exists."},
      {154, "REC_SET_USER_INFO_NOT_IN_ROOM", "Failed to set user info. You are not in a room."},
      {155, "REC_SET_USER_INFO_NOT_IN_PLAYABLE_SLOT",
       "Failed to set use info. You are currently spectating. Only players can set user info."},
      {156, "REC_CANOT_LOGGED_IN_PARTY_FULL", "I can\xB4t logged in. The party are full"},
      {157, "REC_CANOT_LOGGED_IN_PARTY_NOT_FOUND", "I can\xB4t logged in. i can\xB4t found the party"},
      {158, "REC_CANOT_LOGGED_IN_PARTY_LOCKED", "I can\xB4t logged in. The party are locked"},
      {159, "REC_ADD_TO_QUICK_JOIN_YOU_MUST_BE_THE_LEADER", "you can\xB4t make a MatchMaking. You must be the leader"},
      {160, "REC_ADD_TO_QUICK_JOIN_PARTY_NOT_FOUND", "I can\xB4t make a MatchMaking.Party Not Found"},
      {161, "REC_ADD_TO_QUICK_JOIN_NOT_IN_PARTY", "I can\xB4t make a MatchMaking.Not in the Party"},
      {162, "REC_CANOT_KICK_MEMBER_PARTY", "I can\xB4t kick member party"},
      {163, "REC_ROOM_CREATION_PARAMETERS_LOBBY_ROOM_ID_DUPLICATED", "lobby room id duplicated"},
      {164, "UNKNOW", "UNKNOW"},
      {0xFFFFFFFFu, "UNKNOW", "UNKNOW"},
  };
  for (const auto& c : cases) {
    EXPECT_STREQ(RoomsErrorCodeDescription::ToEnum(c.code), c.name) << c.code;
    if (c.text) {
      EXPECT_STREQ(RoomsErrorCodeDescription::ToEnglish(c.code), c.text) << c.code;
    }
  }
  EXPECT_EQ(u32(REC_ROOM_CREATION_PARAMETERS_LOBBY_ROOM_ID_DUPLICATED), 163u);
  EXPECT_EQ(u32(ROOMS_ERROR_CODES_COUNT), 164u);
}

// The texts are one byte a character: printable ASCII, and the acute accent of "can\xB4t" as the
// single byte 0xB4.
bool IsOneBytePerCharacter(const char* text) {
  for (const unsigned char* p = reinterpret_cast<const unsigned char*>(text); *p; ++p)
    if (!((*p >= 0x20 && *p < 0x7F) || *p == 0xB4)) return false;
  return true;
}

TEST(RoomsErrorCodes, EveryCodeHasItsOwnNameAndAnEnglishText) {
  std::set<std::string> names, texts;
  for (u32 code = 0; code < ROOMS_ERROR_CODES_COUNT; ++code) {
    const std::string name = RoomsErrorCodeDescription::ToEnum(code);
    const char* text = RoomsErrorCodeDescription::ToEnglish(code);
    EXPECT_EQ(name.rfind("REC_", 0), 0u) << code;
    EXPECT_TRUE(names.insert(name).second) << name;
    EXPECT_TRUE(texts.insert(text).second) << code << " " << text;
    EXPECT_GT(std::strlen(text), 5u) << name;
    EXPECT_TRUE(IsOneBytePerCharacter(text)) << name;
  }
}

}  // namespace
