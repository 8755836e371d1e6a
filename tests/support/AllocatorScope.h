#pragma once
// Runs a test under allocators installed from an "-allocator" option text (and optional per-category
// overrides), then puts back the default installation that every test program starts with.
// Blocks allocated before the scope must not be freed inside it, nor blocks made inside it after.
#include <initializer_list>
#include <utility>

#include "qot/mem/memory.h"

namespace qoz::test {

class AllocatorScope {
 public:
  explicit AllocatorScope(const char* option, std::initializer_list<std::pair<int, const char*>> overrides = {}) {
    qot::mem::ShutdownAllocators();
    qot::mem::SetAllocatorSpec(option);
    qot::mem::ClearCategoryOverrides();
    for (const auto& [category, text] : overrides) qot::mem::AddCategoryOverride(category, text);
    qot::mem::InstallAllocators();
  }
  ~AllocatorScope() {
    qot::mem::ShutdownAllocators();
    qot::mem::SetAllocatorSpec(nullptr);
    qot::mem::ClearCategoryOverrides();
    qot::mem::InstallAllocators();
  }
  AllocatorScope(const AllocatorScope&) = delete;
  AllocatorScope& operator=(const AllocatorScope&) = delete;
};

}  // namespace qoz::test
