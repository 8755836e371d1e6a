#pragma once
// What the GUI has to say goes to the engine's report handler (which tests read) and the platform log.
namespace qoz::gui {

void Report(const char* format, ...) __attribute__((format(printf, 1, 2)));

}  // namespace qoz::gui
