#pragma once
// The start-up step that reads the game's description libraries from the data-file table: the stats
// templates (entry 1), then the entity descriptions (entry 0), which name them. Results are not
// checked here: each library reports its own refusals and keeps what it read.
namespace qoz::game {

void LoadDataLibraries();
// Empties both libraries (the application's end).
void ClearDataLibraries();

}  // namespace qoz::game
