// The module registry: two intrusive lists (registered, loaded) and the dependency-ordered loader.
#include "qot/modules/IModule.h"

#include "qot/debug/assert.h"
#include "sal/crt.h"

namespace qoz::qot {
namespace {

IModule* gRegistered = nullptr;
IModule* gLoaded = nullptr;

constexpr u32 kModuleNamesSize = 1024;
char gModuleNames[kModuleNamesSize] = {};
u32 gModuleNamesLength = 0;

// Modules whose dependencies are being loaded right now. Meeting one of them again means the
// dependency graph has a cycle: following it would recurse without end.
constexpr u32 kMaxDepth = 64;
IModule* gResolving[kMaxDepth];
u32 gResolvingDepth = 0;

// Names are compared whole-word, ignoring case, on their first 31 characters.
constexpr u32 kTokenSize = 32;

// Copies the next space-separated token of text into token (cut to 31 characters); returns the
// position after it, or null when only spaces are left.
const char* NextToken(const char* text, char (&token)[kTokenSize]) {
  while (*text == ' ') ++text;
  if (!*text) return nullptr;
  u32 n = 0;
  for (; *text && *text != ' '; ++text) {
    if (n < kTokenSize - 1) token[n++] = *text;
  }
  token[n] = 0;
  return text;
}

bool NameMatches(IModule* module, const char* token) {
  const char* name = module->GetName();
  return name && sal::StrICmp(token, name, int(kTokenSize - 1)) == 0;
}

IModule* FindIn(IModule* list, const char* token) {
  for (IModule* m = list; m; m = m->mNext) {
    if (NameMatches(m, token)) return m;
  }
  return nullptr;
}

bool Unlink(IModule*& list, IModule* module) {
  for (IModule** link = &list; *link; link = &(*link)->mNext) {
    if (*link == module) {
      *link = module->mNext;
      module->mNext = nullptr;
      return true;
    }
  }
  return false;
}

void PushFront(IModule*& list, IModule* module) {
  module->mNext = list;
  list = module;
}

u32 CountLoaded() {
  u32 n = 0;
  for (IModule* m = gLoaded; m; m = m->mNext) ++n;
  return n;
}

bool IsResolving(IModule* module) {
  for (u32 i = 0; i < gResolvingDepth; ++i) {
    if (gResolving[i] == module) return true;
  }
  return false;
}

void NotifyForeground(IModule* m) {
  // The loaded list runs newest first; foreground goes oldest first.
  if (!m) return;
  NotifyForeground(m->mNext);
  m->OnEnterForeground();
}

}  // namespace

IModule::IModule() { PushFront(gRegistered, this); }

IModule::~IModule() {
  if (!Unlink(gRegistered, this)) Unlink(gLoaded, this);
}

int LoadModules(const char* names) {
  if (!names) return 0;
  for (;;) {
    const u32 before = CountLoaded();
    char token[kTokenSize];
    for (const char* p = NextToken(names, token); p; p = NextToken(p, token)) {
      IModule* module = FindIn(gRegistered, token);
      if (!module) continue;
      const char* deps = module->GetDependencies();
      if (AreModulesLoaded(deps)) {
        Unlink(gRegistered, module);
        module->Init();
        PushFront(gLoaded, module);
        continue;
      }
      if (IsResolving(module) || gResolvingDepth == kMaxDepth) {
        QOZ_ASSERT_MSG(false, "module \"%s\" is part of a dependency cycle; it stays unloaded", token);
        continue;
      }
      gResolving[gResolvingDepth++] = module;
      LoadModules(deps);
      --gResolvingDepth;
    }
    if (CountLoaded() == before) return 0;
  }
}

bool AreModulesLoaded(const char* names) {
  if (!names) return true;
  char token[kTokenSize];
  for (const char* p = NextToken(names, token); p; p = NextToken(p, token)) {
    if (!FindIn(gLoaded, token)) return false;
  }
  return true;
}

int UnloadModules(const char* names) {
  if (!names) return 0;
  char token[kTokenSize];
  for (const char* p = NextToken(names, token); p; p = NextToken(p, token)) {
    IModule* module = FindIn(gLoaded, token);
    if (!module) continue;
    module->Shutdown();
    Unlink(gLoaded, module);
    PushFront(gRegistered, module);
  }
  return 0;
}

int UnloadAllModules() {
  while (IModule* module = gLoaded) {
    module->Shutdown();
    // Shutdown may itself have unloaded modules; take whatever is first now.
    if (Unlink(gLoaded, module)) PushFront(gRegistered, module);
  }
  return 0;
}

IModule* FindModule(const char* name) {
  if (!name) return nullptr;
  char token[kTokenSize];
  if (!NextToken(name, token)) return nullptr;
  if (IModule* m = FindIn(gRegistered, token)) return m;
  return FindIn(gLoaded, token);
}

bool IsModuleLoaded(const IModule* module) {
  for (IModule* m = gLoaded; m; m = m->mNext) {
    if (m == module) return true;
  }
  return false;
}

void NotifyModulesEnterBackground() {
  for (IModule* m = gLoaded; m; m = m->mNext) m->OnEnterBackground();
}

void NotifyModulesEnterForeground() { NotifyForeground(gLoaded); }

void AddModuleName(const char* name) {
  if (!name || sal::StrICmp(name, "app", -1) == 0) return;
  for (const char* p = name; *p && gModuleNamesLength < kModuleNamesSize - 1; ++p) {
    gModuleNames[gModuleNamesLength++] = *p;
  }
  if (gModuleNamesLength < kModuleNamesSize - 1) gModuleNames[gModuleNamesLength++] = ' ';
  gModuleNames[gModuleNamesLength] = 0;
}

const char* GetModuleNames() { return gModuleNames; }

void ClearModuleNames() {
  gModuleNamesLength = 0;
  gModuleNames[0] = 0;
}

}  // namespace qoz::qot
