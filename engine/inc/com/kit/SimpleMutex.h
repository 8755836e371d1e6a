#pragma once
// The kit's mutex, for code that shares records with a kit thread.
#include <mutex>

namespace qoz::com::kit {

class SimpleMutex {
 public:
  void Lock() { mMutex.lock(); }
  void Unlock() { mMutex.unlock(); }

 private:
  std::mutex mMutex;
};

}  // namespace qoz::com::kit
