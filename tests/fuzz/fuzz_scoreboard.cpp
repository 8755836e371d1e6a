// The host's scoreboards and the players' migration records as peers send them, read by the
// scoreboard: records of a kind chosen by their first byte (0 a scoreboard, 1 a player's migration
// record on its return, 2 a player lost), each with a 16-bit length. Whatever they hold, the board
// stays within its bounds and its results read.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "Modules/Match/CScoreBoardModule.h"
#include "Level/LevelMessages.h"
#include "Level/MatchMessages.h"
#include "Level/NetMessageCodec.h"

using namespace qoz;
using namespace qoz::game;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 0xFFFFu) return 0;
  CScoreBoardModule board;
  // Three players known from the level, one of them this device's.
  for (u64 id = 1; id <= 3; ++id) {
    TMsgPlayerCreated created;
    created.mPlayerId = qotNetInt64((unsigned long long)id);
    created.mLocal = id == 1 ? 1 : 0;
    board.OnPlayerCreated(&created);
  }
  size_t at = 0;
  while (at + 3 <= size) {
    const u8 kind = data[at];
    const u32 length = u32(data[at + 1]) | (u32(data[at + 2]) << 8);
    at += 3;
    const u32 n = length < size - at ? length : u32(size - at);
    const u8* payload = data + at;
    at += n;
    if (kind % 3 == 0) {
      TMsgUpdateScoreBoard update;
      if (NetUnpack(update, payload, n)) board.OnNetUpdateScoreBoard(&update);
    } else if (kind % 3 == 1) {
      TMsgPlayerStatusOnMigration status;
      if (!NetUnpack(status, payload, n)) continue;
      // The new host's own snapshot first, then the player's return with its record.
      const TMsgFillPlayerStatusOnMigration fill{true, nullptr, nullptr};
      board.OnFillPlayerStatusOnMigration(&fill);
      const TMsgLevelLoadedProcessed processed{status.mPlayerId, &status};
      board.OnLevelLoadedProcessed(&processed);
    } else if (n >= 1) {
      const TMsgPlayerLost lost{qotNetInt64((unsigned long long)(payload[0] % 5)), 1};
      board.OnPlayerLost(&lost);
    }
    if (board.GetScores().size() > CScoreBoardModule::kMaxScores) std::abort();
  }
  board.SendLocalScoreBoard();
  board.SendFinishedMatchResults();
  board.Update(1000);
  return 0;
}
