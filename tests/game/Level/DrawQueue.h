#pragma once
// Random draws a test lays out in advance: the game's random functions take them from a queue, and
// draw the middle of the range once the queue is empty.
#include <vector>

#include "Data/GameMath.h"

namespace qoz::test {

class DrawQueue {
 public:
  DrawQueue() : mOld(game::SetRandomSource(&DrawQueue::Next)) { Draws().clear(); }
  ~DrawQueue() { game::SetRandomSource(mOld); }
  DrawQueue(const DrawQueue&) = delete;
  DrawQueue& operator=(const DrawQueue&) = delete;

  static std::vector<int>& Draws() {
    static std::vector<int> draws;
    return draws;
  }
  // The draw that RandomUnit turns into u.
  static int For(double u) { return int(u * 2147483648.0); }

 private:
  static int Next() {
    std::vector<int>& draws = Draws();
    if (draws.empty()) return 0x40000000;
    const int d = draws.front();
    draws.erase(draws.begin());
    return d;
  }
  game::TRandomSource mOld;
};

}  // namespace qoz::test
