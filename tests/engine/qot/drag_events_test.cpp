#include <gtest/gtest.h>

#include "qot/bindings/DragEvents.h"
#include "qot/bindings/TryTableValue.h"
#include "qot/ptable/CPropDef.h"

namespace {
using namespace qoz;
using NS = qot::HashStringNS;
using namespace qoz::qot::ui;

struct Thing {
  int mValue = 0;
};

class DragEvents : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(CreatePropHolder()); }
  // The holder's definitions keep their names interned; later suites count the interned strings.
  void TearDown() override { DestroyPropHolder(); }

  // A bound property whose table holds the value under "Value".
  template <class T>
  static qotBindedProperty Bound(const T& value) {
    CPropTable table;
    table.Add<T>(NS("Value"), value);
    return qotBindedProperty(table);
  }
};

TEST_F(DragEvents, CopiesOfABoundPropertyDoNotShareItsTable) {
  const qotBindedProperty original = Bound<int>(1);
  qotBindedProperty copy(original);
  *copy.GetTable().GetValueW<int>(0) = 2;
  EXPECT_EQ(*original.GetTable().GetValue<int>(0), 1);
  qotBindedProperty assigned;
  EXPECT_FALSE(assigned.IsValid());
  assigned = original;
  EXPECT_TRUE(assigned.IsValid());
  EXPECT_FALSE(assigned.GetTable().SharesBodyWith(original.GetTable()));
}

TEST_F(DragEvents, FieldsWithoutEntriesReadNeutral) {
  CPropTable event;
  event.Add<float>(NS("DragCase"), 3.0f);  // another type counts as absent
  Thing thing;
  EXPECT_FALSE(GetDragSender(event).IsValid());
  EXPECT_FALSE(IsDragSender(event, &thing));
  EXPECT_FALSE(IsDragSenderOfType(event, dtl::TypeId<Thing>::Id()));
  EXPECT_EQ(GetDragCase(event), 0);
  EXPECT_EQ(GetDragTargetName(event), NS());
  dtl::vector<qotBindedProperty> data;
  data.push_back(Bound<int>(1));
  GetDragData(event, data);
  EXPECT_TRUE(data.empty());
  EXPECT_EQ(event.Size(), 1u);
}

TEST_F(DragEvents, FieldsRoundTrip) {
  Thing thing, other;
  CPropTable event;
  event.Add<qotBindedProperty>(NS("Sender"), Bound<qotBindedObj>(qotBindedObj::Make(&thing)));
  event.Add<NS>(NS("TargetName"), NS("Slot3"));
  dtl::vector<qotBindedProperty> items;
  items.push_back(Bound<int>(7));
  event.Add<dtl::vector<qotBindedProperty>>(NS("Data"), items);
  SetDragCase(event, 1);
  SetDragCase(event, 2);
  SetDragDropEffect(event, 5);
  EXPECT_EQ(GetDragCase(event), 2);
  EXPECT_EQ(event.Size(), 5u);
  EXPECT_EQ(*event.FindValue<int>(NS("DragDropEffect")), 5);
  EXPECT_EQ(GetDragTargetName(event), NS("slot3"));
  EXPECT_TRUE(IsDragSender(event, &thing));
  EXPECT_FALSE(IsDragSender(event, &other));
  EXPECT_FALSE(IsDragSender(event, nullptr));
  EXPECT_TRUE(IsDragSenderOfType(event, dtl::TypeId<Thing>::Id()));
  EXPECT_FALSE(IsDragSenderOfType(event, dtl::TypeId<int>::Id()));
  dtl::vector<qotBindedProperty> data;
  GetDragData(event, data);
  ASSERT_EQ(data.size(), 1u);
  EXPECT_EQ(*data[0].GetTable().GetValue<int>(0), 7);
  // The sender handed out is a copy.
  qotBindedProperty sender = GetDragSender(event);
  sender.GetTable().Clear();
  EXPECT_TRUE(IsDragSender(event, &thing));
}

TEST_F(DragEvents, TypedAccessThroughBoundProperties) {
  CPropTable table;
  table.Add<float>(NS("Speed"), 1.5f);
  table.Add<qotBindedProperty>(NS("Level"), Bound<int>(4));
  table.Add<qotBindedProperty>(NS("Empty"), qotBindedProperty(CPropTable()));
  int i = -1;
  EXPECT_FALSE(TryGetTableValue<int>(table, NS("Speed"), i));  // the type must match exactly
  EXPECT_EQ(i, -1);
  float f = 0;
  EXPECT_TRUE(TryGetTableValue<float>(table, NS("Speed"), f));
  EXPECT_EQ(f, 1.5f);
  EXPECT_TRUE(TryGetTableValue<int>(table, NS("Level"), i));
  EXPECT_EQ(i, 4);
  EXPECT_FALSE(TryGetTableValue<int>(table, NS("Empty"), i));
  EXPECT_FALSE(TrySetTableValue<int>(table, NS("Empty"), 1));
  EXPECT_FALSE(TrySetTableValue<int>(table, NS("Missing"), 1));

  table.ClearModified();
  EXPECT_TRUE(TrySetTableValue<int>(table, NS("Level"), 9));
  EXPECT_TRUE(table.IsModified(1));
  const qotBindedProperty* level = table.GetValue<qotBindedProperty>(1);
  EXPECT_EQ(*level->GetTable().GetValue<int>(0), 9);
  EXPECT_TRUE(level->GetTable().IsModified(0));
  EXPECT_TRUE(TrySetTableValue<float>(table, NS("Speed"), 2.5f));
  EXPECT_TRUE(table.IsModified(0));

  // A direct property wins over a bound one of the same name.
  table.Add<qotBindedProperty>(NS("Speed"), Bound<float>(8.0f));
  EXPECT_TRUE(TryGetTableValue<float>(table, NS("Speed"), f));
  EXPECT_EQ(f, 2.5f);
}

}  // namespace
