#pragma once
// The runtime and resource module up, description files written into the scratch folder, and the
// libraries emptied after each test.
#include <cctype>
#include <string>

#include "Data/StatIds.h"
#include "Entities/CEntityDescLibrary.h"
#include "Entities/CStatsLibrary.h"
#include "Game/CSingletonRepository.h"
#include "res/CRes.h"
#include "res/EType.h"
#include "res/EditRes.h"
#include "support/AssertCapture.h"
#include "support/GutRuntime.h"

namespace qoz::test {

// The part saved into a new tree whose root is of that type, loaded back as a resource.
template <class T>
bool SavedResource(const T& part, u32 rootType, res::CRes& out) {
  res::EditRes tree;
  res::CEditResRef root = tree.GetRoot();
  return root.SetType(rootType) && part.Save(root) && res::EditRes::ToRes(tree, out);
}

class EntitiesTest : public RuntimeTest {
 protected:
  void SetUp() override {
    RuntimeTest::SetUp();
    game::InitStatIds();
  }
  void TearDown() override {
    game::CSingletonRepository::GetInstance().DestroyAll();
    RuntimeTest::TearDown();
  }

  game::CEntityDescLibrary* Library() { return game::CEntityDescLibrary::Get(); }
  bool LoadEntities(const std::string& name, const std::string& text) {
    WriteFile(name, text);
    return Library()->LoadFile(resFileId(name.c_str()), 0);
  }
  bool LoadTemplates(const std::string& name, const std::string& text) {
    WriteFile(name, text);
    return game::CStatsLibrary::Get()->Load(resFileId(name.c_str()));
  }
  std::string Tags(const game::CEntityDesc* d) {
    std::string out;
    for (u32 i = 0; d && i < d->GetNumTags(); ++i) out += (i ? " " : "") + std::string(d->GetTag(i).c_str());
    // Interned names keep the spelling they were first made with.
    for (char& c : out) c = char(std::tolower(static_cast<unsigned char>(c)));
    return out;
  }

  AssertCapture mAsserts;
};

}  // namespace qoz::test
