#include <gtest/gtest.h>

#include <string>

#include "EntitiesFixture.h"
#include "Entities/AnimationEvents.h"
#include "Entities/CActionsDesc.h"
#include "Entities/CAnimDesc.h"
#include "Entities/EntityTypes.h"
#include "game/Data/DataTestRes.h"
#include "res/CRes.h"
#include "res/EditRes.h"

namespace qoz::test {
namespace {

using datatest::TextRes;
using game::CActionsDesc;
using game::CAnimDesc;

class ActionsAnimDesc : public EntitiesTest {};

// The files a view of (bank, event, type) reads, and the type it settled on: "2:a.bin b.bin".
std::string ViewText(const CActionsDesc& actions, s32 bank, s64 event, s32 type) {
  CActionsDesc::ActionsView view;
  if (!actions.GetView(bank, event, type, &view)) return "<no map>";
  std::string out = std::to_string(view.mUsedType) + ":";
  for (u32 i = 0; i < view.GetCount(); ++i) out += (i ? " " : "") + std::string(view.GetFile(i));
  return out;
}

TEST_F(ActionsAnimDesc, ActionFormsFillTheirLists) {
  struct Case {
    const char* text;
    bool ok;
    s32 bank;
    s64 event;
    s32 type;
    const char* view;
  };
  const Case cases[] = {
      // A single file or an array: the default creation list of the entity's own bank.
      {"@\"a.bin\"", true, 0, 0, 5, "13:a.bin"},
      {"[ @\"a.bin\" \"b.bin\" ]", true, 0, 0, 0, "13:a.bin b.bin"},
      {"{ .enemy [ @\"a.bin\" @\"b.bin\" ] }", true, 0, 0, 2, "2:a.bin b.bin"},
      {"{ .enemy [ @\"a.bin\" @\"b.bin\" ] }", true, 0, 0, 0, "13:"},
      {"{ ._parent { .on_equip { .player [ @\"w.bin\" ] } } }", true, 1, 2, 0, "0:w.bin"},
      {"{ ._parent { .on_equip { .player [ @\"w.bin\" ] } } }", true, 1, 2, 2, "13:"},
      {"{ ._parent @\"p.bin\" }", true, 1, 0, 4, "13:p.bin"},
      {"{ ._self @\"s.bin\" }", true, 0, 0, 2, "13:s.bin"},
      {"{ ._self { .on_equip { .enemy @\"e.bin\" } .weapon [ @\"x.bin\" ] } }", true, 0, 2, 2, "2:e.bin"},
      {"{ ._self { .on_equip { .enemy @\"e.bin\" } .weapon [ @\"x.bin\" ] } }", true, 0, 0, 4, "4:x.bin"},
      {"{ .on_target_hit { .default [ @\"h.bin\" ] } }", true, 0, 3, 7, "13:h.bin"},
      {"{ .ON_Target_Hit { .DEFAULT [ @\"h.bin\" ] } }", true, 0, 3, 13, "13:h.bin"},
      // The key of a single file is not looked at.
      {"{ .wizard @\"w.bin\" }", true, 0, 0, 1, "13:w.bin"},
      // The same file in two lists; an empty array makes no list of its own.
      {"{ .enemy [ @\"a.bin\" ] .player [ @\"a.bin\" ] }", true, 0, 0, 0, "0:a.bin"},
      {"{ .enemy [ ] }", true, 0, 0, 2, "13:"},
      {"{ }", true, 0, 0, 2, "13:"},
      // Refused.
      {"{ ._self [ @\"a.bin\" ] }", false, 0, 0, 0, ""},
      {"{ ._self { .weapon @\"x.bin\" } }", false, 0, 0, 0, ""},
      {"{ ._self { .teleport [ ] } }", false, 0, 0, 0, ""},
      {"{ .enemy [ @\"a.bin\" @\"a.bin\" ] }", false, 0, 0, 0, ""},
      {"[ @\"a.bin\" @\"b.bin\" @\"a.bin\" ]", false, 0, 0, 0, ""},
      {"{ .enemy [ @\"a.bin\" ] ._self { .enemy [ @\"b.bin\" @\"a.bin\" ] } }", false, 0, 0, 0, ""},
      {"{ .wizard [ @\"a.bin\" ] }", false, 0, 0, 0, ""},
      {"{ .wizard { } }", false, 0, 0, 0, ""},
      {"{ .on_add { .wizard [ ] } }", false, 0, 0, 0, ""},
      {"{ .on_add [ ] }", false, 0, 0, 0, ""},
      {"{ .enemy [ @\"a.bin\" 5 ] }", false, 0, 0, 0, ""},
      {"{ .enemy 5 }", false, 0, 0, 0, ""},
      {"{ .enemy [ \"\" ] }", false, 0, 0, 0, ""},
      {"{ .enemy [ \"../up.bin\" ] }", false, 0, 0, 0, ""},
      {"{ ._parent { .default [ \"/etc/passwd\" ] } }", false, 0, 0, 0, ""},
      {"7", false, 0, 0, 0, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    TextRes doc(c.text);
    ASSERT_TRUE(doc.ok);
    CActionsDesc actions;
    ASSERT_EQ(actions.Load("d", doc.root()), c.ok);
    if (c.ok) {
      EXPECT_EQ(ViewText(actions, c.bank, c.event, c.type), c.view);
    }
  }
}

TEST_F(ActionsAnimDesc, ActionListsRefuseBadArgumentsAndCopy) {
  CActionsDesc actions;
  CActionsDesc::ActionsView view;
  EXPECT_FALSE(actions.GetView(0, 0, 0, &view));
  EXPECT_EQ(view, CActionsDesc::ActionsView());
  EXPECT_EQ(view.mBank, -1);
  EXPECT_EQ(view.mUsedType, -1);
  EXPECT_EQ(view.GetCount(), 0u);
  EXPECT_STREQ(view.GetFile(0), "");

  struct Case {
    s32 bank;
    s64 event;
    s32 type;
    const char* path;
    bool ok;
  };
  const Case cases[] = {
      {0, 0, 13, "a.bin", true}, {0, 0, 13, "a.bin", false}, {1, 5, 13, "a.bin", true}, {0, 0, 11, "a.bin", true},
      {2, 0, 0, "a.bin", false}, {-1, 0, 0, "a.bin", false}, {0, 6, 0, "a.bin", false}, {0, -1, 0, "a.bin", false},
      {0, 0, 12, "a.bin", false}, {0, 0, -1, "a.bin", false}, {0, 1, 0, "", false},      {0, 1, 0, nullptr, false},
  };
  for (const Case& c : cases) EXPECT_EQ(actions.AddFile(c.bank, c.event, c.type, c.path), c.ok) << c.bank << c.event << c.type;
  EXPECT_EQ(ViewText(actions, 1, 5, 3), "13:a.bin");
  // A view of arguments that name no list reads nothing.
  EXPECT_EQ(ViewText(actions, 0, 9, 0), "13:");
  ASSERT_TRUE(actions.GetView(0, 0, 11, &view));
  EXPECT_EQ(view.GetCount(), 1u);
  EXPECT_STREQ(view.GetFile(1), "");

  // Assign empties the destination first; a copy is independent of its source.
  CActionsDesc other;
  ASSERT_TRUE(other.AddFile(0, 3, 2, "z.bin"));
  other.Assign(actions);
  EXPECT_EQ(ViewText(other, 0, 3, 2), "13:");
  EXPECT_EQ(ViewText(other, 0, 0, 11), "11:a.bin");
  CActionsDesc copy(other);
  ASSERT_TRUE(other.AddFile(0, 0, 11, "b.bin"));
  EXPECT_EQ(ViewText(copy, 0, 0, 11), "11:a.bin");
  CActionsDesc empty;
  copy.Assign(empty);
  EXPECT_EQ(ViewText(copy, 0, 0, 11), "13:");
}

TEST_F(ActionsAnimDesc, LongListsLoadAndARepeatAnywhereInThemRefuses) {
  std::string files;
  for (int i = 0; i < 3000; ++i) files += " @\"f" + std::to_string(i) + ".bin\"";
  TextRes longList("{ .enemy [" + files + " ] }");
  CActionsDesc actions;
  ASSERT_TRUE(actions.Load("d", longList.root()));
  CActionsDesc::ActionsView view;
  ASSERT_TRUE(actions.GetView(0, 0, 2, &view));
  EXPECT_EQ(view.GetCount(), 3000u);
  EXPECT_STREQ(view.GetFile(2999), "f2999.bin");
  TextRes repeated("{ .enemy [" + files + " @\"f1234.bin\" ] }");
  EXPECT_FALSE(CActionsDesc().Load("d", repeated.root()));
}

TEST_F(ActionsAnimDesc, SavedActionsKeepTypedListsAndDropDefaults) {
  TextRes doc("{ .enemy [ @\"data/a.bin\" @\"data/b.bin\" ] .on_add { .default [ @\"data/d.bin\" ] }"
              "  ._parent { .on_equip { .player [ @\"data/w.bin\" ] .default [ @\"data/pd.bin\" ] } } }");
  ASSERT_TRUE(doc.ok);
  CActionsDesc actions;
  ASSERT_TRUE(actions.Load("d", doc.root()));
  res::CRes saved;
  ASSERT_TRUE(SavedResource(actions, res::TYPE_DICT, saved));
  const resLock self = resLock(&saved).DictFind("_self");
  ASSERT_EQ(self.GetSize(), 6u);
  EXPECT_EQ(self.DictFind("on_target_damage_confirmed").GetSize(), 12u);
  EXPECT_EQ(self.DictFind("on_create").DictFind("dummy").GetType(), u32(res::TYPE_ARRAY));

  CActionsDesc back;
  ASSERT_TRUE(back.Load("d", resLock(&saved)));
  EXPECT_EQ(ViewText(back, 0, 0, 2), "2:data/a.bin data/b.bin");
  EXPECT_EQ(ViewText(back, 1, 2, 0), "0:data/w.bin");
  EXPECT_EQ(ViewText(back, 0, 1, 0), "13:");
  EXPECT_EQ(ViewText(back, 1, 2, 1), "13:");
  // Without a map nothing is written, and that is no failure.
  res::EditRes other;
  res::CEditResRef otherRoot = other.GetRoot();
  ASSERT_TRUE(otherRoot.SetType(res::TYPE_DICT));
  EXPECT_TRUE(CActionsDesc().Save(otherRoot));
  EXPECT_EQ(otherRoot.GetSize(), 0u);
}

TEST_F(ActionsAnimDesc, AnimationLayersNeedSetAndLinks) {
  struct Case {
    const char* text;
    bool ok;
  };
  const Case cases[] = {
      {"{ }", true},
      {"{ .legs { .set s .links @\"l.bin\" } }", true},
      {"{ .legs { .set s .links @\"l.bin\" } .torso { .set t } }", false},
      {"{ .legs { .links @\"l.bin\" } .torso { .set t .links @\"t.bin\" } }", true},
      {"{ .torso { .set t .links \"\" } }", false},
      {"{ .legs { .set s .links \"../l.bin\" } }", false},
      {"{ .layers { .torso \"/abs/t.bin\" } }", false},
      {"{ .layers { .arms \"/abs/t.bin\" } }", true},
      {"[ ]", false},
  };
  for (const Case& c : cases) {
    TextRes doc(c.text);
    ASSERT_TRUE(doc.ok) << c.text;
    CAnimDesc anim;
    EXPECT_EQ(anim.Load(doc.root()), c.ok) << c.text;
  }

  TextRes doc("{ .legs { .set fighter .links @\"data/legs.bin\" } .detectors [ aim move ]"
              "  .layers { .base @\"data/base.bin\" .TORSO @\"data/upper.bin\" .arms @\"data/x.bin\" } }");
  CAnimDesc anim;
  ASSERT_TRUE(anim.Load(doc.root()));
  resFileId file;
  EXPECT_FALSE(anim.GetLayerFile(0, &file));
  ASSERT_TRUE(anim.GetLayerFile(1, &file));
  EXPECT_STREQ(file.GetFullPath(), "data/upper.bin");
  ASSERT_NE(anim.GetDetectors(), nullptr);
  EXPECT_EQ(anim.GetDetectors()->size(), 2u);
  EXPECT_STREQ(anim.GetLayer(0)->mSet.c_str(), "fighter");
  EXPECT_EQ(anim.GetLayer(2), nullptr);
  EXPECT_EQ(CAnimDesc().GetDetectors(), nullptr);
}

TEST_F(ActionsAnimDesc, AnimationMergeOverlaysCompleteLayersAndSaves) {
  TextRes base("{ .legs { .set a .links @\"data/a.bin\" } .torso { .set b .links @\"data/b.bin\" }"
               "  .detectors [ aim ] .layers { .torso @\"data/t1.bin\" } }");
  TextRes over("{ .legs { .links @\"data/c.bin\" } .torso { .set d .links @\"data/d.bin\" } }");
  TextRes detectors("{ .detectors [ move shoot ] .layers { .torso @\"data/t2.bin\" } }");
  CAnimDesc merged, top, more;
  ASSERT_TRUE(merged.Load(base.root()));
  ASSERT_TRUE(top.Load(over.root()));
  ASSERT_TRUE(more.Load(detectors.root()));
  merged.Merge(top);
  // The legs of the overlay have no set: the base's legs stay whole.
  EXPECT_STREQ(merged.GetLayer(0)->mSet.c_str(), "a");
  EXPECT_STREQ(merged.GetLayer(0)->mLinks.GetFullPath(), "data/a.bin");
  EXPECT_STREQ(merged.GetLayer(1)->mSet.c_str(), "d");
  EXPECT_EQ(merged.GetDetectors()->size(), 1u);
  merged.Merge(more);
  EXPECT_EQ(merged.GetDetectors()->size(), 2u);
  resFileId file;
  ASSERT_TRUE(merged.GetLayerFile(1, &file));
  EXPECT_STREQ(file.GetFullPath(), "data/t2.bin");

  res::CRes saved;
  ASSERT_TRUE(SavedResource(merged, res::TYPE_DICT, saved));
  CAnimDesc back;
  ASSERT_TRUE(back.Load(resLock(&saved)));
  EXPECT_STREQ(back.GetLayer(1)->mLinks.GetFullPath(), "data/d.bin");
  EXPECT_STREQ(back.GetLayer(0)->mSet.c_str(), "a");
  EXPECT_EQ(back.GetDetectors()->size(), 2u);
  // Layer files are not written.
  EXPECT_FALSE(back.GetLayerFile(1, &file));
}

TEST_F(ActionsAnimDesc, EventAndLayerNames) {
  EXPECT_EQ(game::GetAnimationEventByName("IDLE"), game::ANIM_EVENT_IDLE);
  EXPECT_EQ(game::GetAnimationEventByName("exit_splash"), 38);
  EXPECT_EQ(game::GetAnimationEventByName("reload_complete"), 8);
  EXPECT_EQ(game::GetAnimationEventByName("nap"), -1);
  EXPECT_EQ(game::GetAnimationEventByName(nullptr), -1);
  for (s32 e = 0; e < game::ANIM_EVENT_COUNT; ++e)
    EXPECT_EQ(game::GetAnimationEventByName(game::GetAnimationEventName(e)), e);
  EXPECT_STREQ(game::GetAnimLayerName(0), "legs");
  EXPECT_STREQ(game::GetAnimLayerName(1), "torso");
  EXPECT_STREQ(game::GetAnimLayerName(2), "INVALID LAYER TYPE");
  EXPECT_EQ(game::GetAnimLayerByName("Base"), 0);
  EXPECT_EQ(game::GetAnimLayerByName("legs"), 0);
  EXPECT_EQ(game::GetAnimLayerByName("TORSO"), 1);
  EXPECT_EQ(game::GetAnimLayerByName("arms"), -1);
}

}  // namespace
}  // namespace qoz::test
