// How an information display follows its providers: found by name, found again when the registry
// changes (a destroyed provider is never called), and the selection, scroll target and offset reset
// that follow a provider's highlight and change stamp.
#include <gtest/gtest.h>

#include <memory>

#include "GuiControls/InformationDisplaySync.h"

namespace qoz::test {
namespace {

using namespace game::infodisplay;
using NS = qot::HashStringNS;

class Provider : public gui::IInformationProvider {
 public:
  s32 GetCount() override { return 5; }
  void Bump() { MarkChanged(); }
};

TEST(InformationSync, ALinkFindsItsProviderAgainWhenTheRegistryChanges) {
  CProviderLink link;
  link.SetName(NS("shop_sync_test"));
  EXPECT_EQ(link.Get(), nullptr);  // not registered yet
  auto first = std::make_unique<Provider>();
  gui::IInformationProvider::Register(NS("shop_sync_test"), first.get());
  EXPECT_EQ(link.Get(), first.get());  // a name that found nothing asks again
  // Destroyed while shown: the link forgets it, and finds the next one under the name.
  first.reset();
  EXPECT_EQ(link.Get(), nullptr);
  Provider second;
  gui::IInformationProvider::Register(NS("shop_sync_test"), &second);
  EXPECT_EQ(link.Get(), &second);
  gui::IInformationProvider::Unregister(&second);
  EXPECT_EQ(link.Get(), nullptr);
  gui::IInformationProvider::ReleaseRegistryIfEmpty();
}

TEST(InformationSync, SelectionFollowsTheHighlightAndTheStamp) {
  Provider provider, linked;
  TSelection selection;
  TSyncOptions options;
  options.mIconChange = true;
  // First sight of the stamp: a rebuild, and the automatic reset puts the offset back to 0.
  TSyncResult r = Synchronise(selection, &provider, &linked, options);
  EXPECT_TRUE(selection.mRebuild);
  EXPECT_TRUE(r.mResetOffset);
  EXPECT_TRUE(r.mInvalidate);
  selection.mRebuild = false;
  // The user selected item 2: the provider hears it, the linked provider changes, both items rebuild.
  selection.mSelected = 2;
  const u32 linkedStamp = linked.GetChangeStamp();
  r = Synchronise(selection, &provider, &linked, options);
  EXPECT_EQ(provider.GetHighlightObject(), 2);
  EXPECT_NE(linked.GetChangeStamp(), linkedStamp);
  EXPECT_EQ(r.mDiscard[0], -1);
  EXPECT_EQ(r.mDiscard[1], 2);
  EXPECT_EQ(selection.mPreviousSelected, 2);
  EXPECT_FALSE(r.mInvalidate);
  // The provider moves its own highlight: it wins over the user's selection, and becomes the target.
  provider.SetHighlightObject(4);
  provider.SetHighlightChanged(true);
  Synchronise(selection, &provider, &linked, options);
  EXPECT_EQ(selection.mSelected, 4);
  EXPECT_EQ(selection.mScrollTo, 4u);
  EXPECT_FALSE(provider.IsHighlightChanged());
  // Without the automatic reset a new stamp scrolls to the highlight when it is not the selection.
  options.mAutoResetScroll = false;
  selection.mScrollTo = 0xFFFFFFFFu;
  provider.SetHighlightObject(1);
  provider.Bump();
  r = Synchronise(selection, &provider, &linked, options);
  EXPECT_FALSE(r.mResetOffset);
  EXPECT_EQ(selection.mScrollTo, 1u);
  // Without a provider nothing moves.
  TSelection idle;
  idle.mRebuild = false;
  EXPECT_FALSE(Synchronise(idle, nullptr, nullptr, options).mInvalidate);
}

}  // namespace
}  // namespace qoz::test
