#pragma once
// A recorder of channel traffic: a copy of every message of the types it listens to, and the order
// in which they came.
#include <map>
#include <memory>
#include <string>
#include <typeindex>
#include <vector>

#include "Game/CChannel.h"

namespace qoz::test {

// Keeps a copy of every message of the types it listens to, and the order in which they came.
class Recorder : public game::CWeakRefTarget {
 public:
  template <class T>
  void Listen(game::CChannel* channel, const std::string& name) {
    mNames[std::type_index(typeid(T))] = name;
    channel->RegisterCallback<T>(this, &Recorder::On<T>);
  }
  template <class T>
  std::vector<T>& Got() {
    std::shared_ptr<void>& slot = mStore[std::type_index(typeid(T))];
    if (!slot) slot = std::make_shared<std::vector<T>>();
    return *static_cast<std::vector<T>*>(slot.get());
  }
  template <class T>
  void On(const T* msg) {
    Got<T>().push_back(*msg);
    trace.push_back(mNames[std::type_index(typeid(T))]);
  }
  void Clear() {
    mStore.clear();
    trace.clear();
  }

  std::vector<std::string> trace;

 private:
  std::map<std::type_index, std::string> mNames;
  std::map<std::type_index, std::shared_ptr<void>> mStore;
};

}  // namespace qoz::test
