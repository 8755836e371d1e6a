#pragma once
// The game's part of start-up: what the runtime needs before it loads its first module.

namespace qoz::game {

// Creates the allocator factories and registers the engine modules the program runs with
// ("qot" and "res"), naming each in the module list (qot::GetModuleNames) in load order. Each
// module is reached through a call here rather than left to a static object in a library, which
// the linker drops when nothing references it. Registering again does nothing new.
void RegisterModules();

}  // namespace qoz::game
