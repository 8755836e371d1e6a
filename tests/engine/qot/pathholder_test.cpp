#include <gtest/gtest.h>

#include "qot/io/CPathHolder.h"

namespace {
using namespace qoz;
using namespace qoz::qot::io;

TEST(PathHolder, TreeOfFoldersLivesByItsReferences) {
  dtl::CRefPtr<CPathHolder> root = CPathHolder::Create(CPath::Normalize("data"));
  ASSERT_TRUE(root);
  EXPECT_EQ(root->GetRefCount(), 1);
  EXPECT_FALSE(root->IsLoaded());

  dtl::CRefPtr<CPathHolder> gui = CPathHolder::Create(CPath::Normalize("data/gui"));
  root->GetChildren().push_back(gui);
  root->GetChildren().push_back(CPathHolder::Create(CPath::Normalize("data/sounds")));
  root->GetFiles().push_back(CFileName("menu.ui"));
  root->GetFiles().push_back(CFileName("readme"));
  root->SetLoaded(true);
  EXPECT_EQ(gui->GetRefCount(), 2);

  EXPECT_EQ(root->FindChild(CPath::Normalize("DATA/GUI")), gui.get());
  EXPECT_EQ(root->FindChild(CPath::Normalize("data/none")), nullptr);
  EXPECT_EQ(root->GetFiles()[0].GetExtension(), CFileName::TString("ui"));

  root->Unload();
  EXPECT_FALSE(root->IsLoaded());
  EXPECT_TRUE(root->GetChildren().empty());
  EXPECT_EQ(gui->GetRefCount(), 1);
  // Dropping the last references frees the nodes (the sanitizer would report a leak otherwise).
}

}  // namespace
