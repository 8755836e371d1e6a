#pragma once
// Queries about the running live event, answered on "Application" by the live-events module. Until
// that module runs nobody answers, and the presets read as "no event".
namespace qoz::game {

class CEvent;

// The running event; stays null when there is none (or nobody answers).
struct TMsgQueryActiveEvent {
  CEvent* mEvent = nullptr;
};

}  // namespace qoz::game
