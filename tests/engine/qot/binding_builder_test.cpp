// The binding builder: typed parameters, value and action items, and attach trees with their full ids,
// searches and parent links.
#include <gtest/gtest.h>

#include <string>

#include "numeric/GVec.h"
#include "qot/bindings/qotBB.h"
#include "qot/ptable/CPropHolder.h"
#include "qot/strings/CHStrMgr.h"

namespace {
using namespace qoz;
using NS = qot::HashStringNS;
namespace bp = qot::bindingparams;

class BindingBuilder : public ::testing::Test {
 protected:
  void SetUp() override {
    qot::CHStrMgr::Init();
    ASSERT_TRUE(CreatePropHolder());
  }
  static qotBB_Attach Attach(const char* id) { return qotBB_Attach().SetAttachId(id); }
  static std::string Full(const qotBB_Attach& a) { return a.GetFullAttachId().c_str(); }
};

TEST_F(BindingBuilder, VocabularyHasItsEightyNames) {
#define QOZ_COUNT(N) +1
  constexpr int kCount = 0 QOZ_BINDING_PARAM_NAMES(QOZ_COUNT);
#undef QOZ_COUNT
  EXPECT_EQ(kCount, 80);
  EXPECT_STREQ(bp::Location::Name().c_str(), "Location");
  EXPECT_STREQ(bp::SendToClient::Name().c_str(), "SendToClient");
  EXPECT_STREQ(bp::Value<int>::Name().c_str(), "Value");
  EXPECT_EQ(bp::IgnoreDettachAll::Name(), NS("ignoredettachall"));
}

TEST_F(BindingBuilder, ParametersAreKeyedByNameAndValueType) {
  qotBB item;
  item.SetParam<bp::Value<int>>(1).SetParam<bp::Value<int>>(2);
  const CPropTable& t = item.GetTable();
  ASSERT_EQ(t.Size(), 1u);
  EXPECT_TRUE(t.IsModified(0));  // replaced in place
  EXPECT_EQ(item.GetParam<bp::Value<int>>(-1), 2);

  item.SetParam<bp::Value<float>>(0.5f);  // same name, another value type: another entry
  EXPECT_EQ(t.Size(), 2u);
  EXPECT_FALSE(t.IsModified(1));
  EXPECT_EQ(item.GetParam<bp::Value<bool>>(true), true);  // no bool "Value": the fallback
  EXPECT_EQ(item.GetParam<bp::Value<float>>(0.0f), 0.5f);
}

TEST_F(BindingBuilder, VectorParametersInsertAtTheClampedIndex) {
  qotBB item;
  item.InsertVectorSubItem<bp::StandardValues<int>>(7, 10);  // created with the one item
  item.InsertVectorSubItem<bp::StandardValues<int>>(0, 5);
  item.InsertVectorSubItem<bp::StandardValues<int>>(99, 20);  // beyond the end: appended
  item.AddVectorSubItem<bp::StandardValues<int>>(30);
  const dtl::vector<int> empty;
  const dtl::vector<int>& values = item.GetParam<bp::StandardValues<int>>(empty);
  EXPECT_EQ(values, (dtl::vector<int>{5, 10, 20, 30}));
  EXPECT_TRUE(item.GetTable().IsModified(0));
}

TEST_F(BindingBuilder, ValueEnumeratedAndActionItems) {
  const qotBB quat = qotBB_Value(NS("x"), true, QuaternionEditor_BPU, Modal_BPU);
  EXPECT_EQ(quat.GetParam<bp::Value<NS>>(NS()), NS("x"));
  EXPECT_TRUE(quat.GetParam<bp::ReadOnly>(false));
  EXPECT_EQ(quat.GetParam<bp::EditorName>(NS()), NS("QuaternionEditor"));
  EXPECT_EQ(quat.GetParam<bp::EditorStyle>(NS()), NS("Modal"));

  // Editor 8 writes no editor name; a style outside the list writes the empty name.
  const qotBB plain = qotBB_Value(3, false, NoEditor_BPU, static_cast<EEditorStyle_BPU>(7));
  EXPECT_FALSE(plain.HasParam<bp::EditorName>());
  ASSERT_TRUE(plain.HasParam<bp::EditorStyle>());
  EXPECT_TRUE(plain.GetParam<bp::EditorStyle>(NS("unset")).IsEmpty());
  EXPECT_TRUE(qotBB_Value(1, false, static_cast<EEditorName_BPU>(9), DropDown_BPU)
                  .GetParam<bp::EditorName>(NS("unset"))
                  .IsEmpty());

  qotBB_EnumeratedVectorBuilder<NS> colours(NS("red"), true, false, DropDown_BPU);
  colours.AddVectorSubItem<bp::StandardValues<NS>>("red").AddVectorSubItem<bp::StandardValues<NS>>("blue");
  EXPECT_TRUE(colours.GetParam<bp::StandardValuesOnly>(false));
  EXPECT_EQ(colours.GetParam<bp::StandardValues<NS>>({}), (dtl::vector<NS>{NS("red"), NS("blue")}));

  qotBB_Action action;
  const CPropTable* params = action.GetTable().FindValue<CPropTable>("Value");
  ASSERT_NE(params, nullptr);
  EXPECT_TRUE(params->IsEmpty());
}

TEST_F(BindingBuilder, CopiesShareTheirParameters) {
  qotBB_Attach a = Attach("Panel");
  qotBB_Attach copy = a;
  copy.SetTitle("Seen by both");
  EXPECT_EQ(a.GetParam<bp::Title>(NS()), NS("Seen by both"));

  // SetParams copies values; the tables stay apart.
  qotBB_Attach other;
  other.SetParams(a.GetTable());
  other.SetTitle("Only mine");
  EXPECT_EQ(a.GetParam<bp::Title>(NS()), NS("Seen by both"));
  EXPECT_EQ(other.GetAttachId(), NS("Panel"));
  other.SetParams(CPropTable());  // a source without a body changes nothing
  EXPECT_EQ(other.GetAttachId(), NS("Panel"));

  qotSelection sel(qot::CSelection::Create("Picked"));
  a.SetTargetSelection(sel);
  EXPECT_EQ(copy.GetTargetSelection(), sel);
  EXPECT_EQ(sel.Get()->GetRefCount(), 2);  // the handle and the bound object
  EXPECT_FALSE(other.GetTargetSelection().IsValid());
}

TEST_F(BindingBuilder, AttachTreeFullIdsAndSearches) {
  qotBB_Attach root = Attach("Root");
  qotBB_Attach menu = Attach("Menu");
  qotBB_Attach menuBar = Attach("MenuBar");
  qotBB_Attach file = Attach("File");
  qotBB_Attach open = Attach("Open");
  qotBB_Attach unnamed;
  root.AddSubAttach(menu).AddSubAttach(menuBar);
  menuBar.AddSubAttach(file);
  file.AddSubAttach(open);
  file.InsertSubAttach(unnamed, 0);

  EXPECT_EQ(Full(root), "Root");
  EXPECT_EQ(Full(open), "Root::MenuBar::File::Open");
  EXPECT_EQ(Full(unnamed), "Root::MenuBar::File::");
  EXPECT_EQ(Full(qotBB_Attach()), "");
  qotBB_Attach parent;
  ASSERT_TRUE(file.GetParent(parent));
  EXPECT_TRUE(parent.GetTable().SharesBodyWith(menuBar.GetTable()));
  EXPECT_FALSE(root.GetParent(parent));

  EXPECT_EQ(root.GetSubAttachCount(), 2u);
  EXPECT_TRUE(root.GetSubAttach(1).GetTable().SharesBodyWith(menuBar.GetTable()));
  EXPECT_FALSE(root.GetSubAttach(2).HasAttachId());

  // Deep paths, found without regard to case; without deep only a whole child id matches.
  EXPECT_TRUE(root.FindSubAttach("menubar::FILE::Open", true).GetTable().SharesBodyWith(open.GetTable()));
  EXPECT_FALSE(root.FindSubAttach("MenuBar::File", false).HasAttachId());
  EXPECT_TRUE(root.FindSubAttach("MenuBar", false).GetTable().SharesBodyWith(menuBar.GetTable()));

  // "Menu" comes first and is a prefix of "MenuBar" without the separator: it must not capture the
  // search.
  EXPECT_TRUE(root.FindSubAttach("MenuBar", true).GetTable().SharesBodyWith(menuBar.GetTable()));
  EXPECT_TRUE(root.FindSubAttach("MenuBar::File", true).GetTable().SharesBodyWith(file.GetTable()));
  EXPECT_FALSE(root.FindSubAttach("Menu::File", true).HasAttachId());
  EXPECT_FALSE(root.FindSubAttach("MenuB", true).HasAttachId());

  // A path that leads nowhere inside a child still reaches a later sibling with that exact id.
  qotBB_Attach literal = Attach("Menu::Odd");
  root.AddSubAttach(literal);
  EXPECT_TRUE(root.FindSubAttach("Menu::Odd", true).GetTable().SharesBodyWith(literal.GetTable()));

  root.RemoveSubAttach("menu");
  EXPECT_EQ(root.GetSubAttachCount(), 2u);
  EXPECT_EQ(root.GetSubAttach(0).GetAttachId(), NS("MenuBar"));
  root.RemoveSubAttach("Nobody");
  EXPECT_EQ(root.GetSubAttachCount(), 2u);
}

TEST_F(BindingBuilder, ChildOutlivingItsParentHasNoParent) {
  qotBB_Attach child = Attach("Leaf");
  {
    qotBB_Attach parent = Attach("Gone");
    parent.AddSubAttach(child);
    EXPECT_EQ(Full(child), "Gone::Leaf");
  }
  // The parent's table went with its last handle; the child's link reads empty instead of stale.
  qotBB_Attach parent;
  EXPECT_FALSE(child.GetParent(parent));
  EXPECT_EQ(Full(child), "Leaf");
}

}  // namespace
