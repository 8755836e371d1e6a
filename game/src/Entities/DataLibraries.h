#pragma once
// The start-up step that reads the game's description libraries from the data-file table: the
// animation sets (entry 10), the stats templates (entry 1), the shop catalogue (entry 16), then the
// entity descriptions (entry 0), which name them and add their own shop items, and last the store's
// product table (entry 26). Each library keeps what it read; a sets document or a catalogue that
// cannot be read is reported.
namespace qoz::game {

void LoadDataLibraries();
// Empties the libraries (the application's end): the animation tables and their animations go
// before the animation module does.
void ClearDataLibraries();

}  // namespace qoz::game
