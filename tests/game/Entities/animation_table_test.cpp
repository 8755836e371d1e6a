#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "AnimationFixture.h"
#include "Data/CGameParams.h"
#include "Entities/CAnimation.h"
#include "Entities/CAnimationsTable.h"
#include "Entities/CAnimationsTableLibrary.h"
#include "engine/res/EditTextUtil.h"
#include "game/Data/DataTestRes.h"
#include "qot/mem/memory.h"
#include "res/CRes.h"
#include "res/EditRes.h"

namespace qoz::test {
namespace {

using datatest::TextRes;
using game::CAnimation;
using game::CAnimationsTable;
using game::CAnimationsTableLibrary;
using TName = CAnimationsTable::TName;

// Variants told apart by the distance their root travels: a 5, b 2, c 1.
constexpr const char* kSets =
    "{ .fighter {"
    "    .default { .idle [ @\"a.txt\" @\"b.txt\" seq ] .run @\"c.txt\" .shoot @\"a.txt\" .dead none .reload keep"
    "               .effects { .run [ 0.1 step_l 0.6 step_r 0.9 ] .shoot [ 0.0 flash ] } }"
    "    .rifle { .shoot @\"b.txt\" .reload [ @\"missing.txt\" ] .run [ ]"
    "             .effects { .run [ 0 none ] .idle [ 0.5 blink ] } } } }";

constexpr const char* kLinks =
    "{ .animations {"
    "    .idle { .loop true .links { .moving run .SHOOT [ shoot 250 ] } }"
    "    .run { .loop true .links { .stopped idle .bogus idle .dead dead } }"
    "    .shoot { .links { .finished idle } }"
    "    .dead { } .reload { } .unlisted { } }"
    "  .default_links { .links { .dead [ dead 100 ] .reload reload } }"
    "  .idle idle }";

class AnimationTable : public AnimationTest {
 protected:
  void SetUp() override {
    AnimationTest::SetUp();
    WriteFile("a.txt", Walk(3, 4, 0));
    WriteFile("b.txt", Walk(0, 0, 2));
    WriteFile("c.txt", Walk(1, 0, 0));
    WriteFile("links.txt", kLinks);
    TextRes params("{ .stats { .default_blending_time [ 200 ] } .unlock_price_mods { } }");
    game::CGameParams::Get()->CreateData();
    ASSERT_TRUE(game::CGameParams::Get()->Load(params.root()));
    TextRes sets(kSets);
    ASSERT_TRUE(sets.ok);
    ASSERT_TRUE(Library()->LoadAnimSets(sets.root()));
  }
  static CAnimationsTableLibrary* Library() { return CAnimationsTableLibrary::Get(); }
  CAnimationsTable* Table() { return Library()->GetTable("fighter", resFileId("links.txt")); }

  static std::string Find(CAnimationsTable* table, const char* name, const std::vector<TName>& modes) {
    const CAnimation* found = table->FindAnimation(name, modes.data(), u32(modes.size()));
    if (!found) return "null";
    char text[32];
    std::snprintf(text, sizeof(text), "%.0f", double(found->rootDistance));
    return text;
  }
  static std::string Effects(CAnimationsTable* table, const char* name, const std::vector<TName>& modes) {
    const CAnimationsTable::TEffects* effects = table->GetEffects(name, modes.data(), u32(modes.size()));
    if (!effects) return "null";
    std::string out;
    char text[64];
    for (const CAnimationsTable::TAnimEffect& e : *effects) {
      std::snprintf(text, sizeof(text), "%s%s@%.1f", out.empty() ? "" : " ", e.name, double(e.time));
      out += text;
    }
    return out;
  }
};

TEST_F(AnimationTable, ModesDecideInOrderWithoutFallingBackPastAnEntry) {
  CAnimationsTable* table = Table();
  ASSERT_NE(table, nullptr);
  EXPECT_STREQ(table->GetIdleName(), "idle");
  const std::vector<TName> base{TName("default")};
  const std::vector<TName> rifle{TName("rifle"), TName("default")};
  struct Case {
    const char* name;
    const std::vector<TName>* modes;
    const char* found;
  };
  const Case cases[] = {
      {"shoot", &base, "5"},
      {"shoot", &rifle, "2"},
      // The rifle's run lists no file and its idle only effects: the default's variants play.
      {"run", &rifle, "1"},
      {"idle", &rifle, "5"},
      // The rifle's reload has an entry whose only file does not load: nothing, and no fallback.
      {"reload", &rifle, "null"},
      {"reload", &base, "0"},
      {"dead", &base, "0"},
      // Listed in the table file but not in the set, or in the set but not the table file.
      {"unlisted", &base, "null"},
      {"Shoot", &base, "null"},
      {"nothing", &base, "null"},
  };
  for (const Case& c : cases) EXPECT_EQ(Find(table, c.name, *c.modes), c.found) << c.name;
  EXPECT_EQ(Find(table, "shoot", {}), "null");

  const CAnimation* reload = table->FindAnimation("reload", base.data(), 1);
  ASSERT_NE(reload, nullptr);
  EXPECT_FALSE(reload->IsNotKeep());
  EXPECT_EQ(reload->GetLength(), -1);
  // "seq" rotates (the idle found above was the first); the table file's loop reaches the variants.
  const CAnimation* second = table->FindAnimation("idle", base.data(), 1);
  const CAnimation* first = table->FindAnimation("idle", base.data(), 1);
  ASSERT_TRUE(first && second);
  EXPECT_NEAR(second->rootDistance, 2.0f, 1e-4f);
  EXPECT_NEAR(first->rootDistance, 5.0f, 1e-4f);
  EXPECT_TRUE(first->IsLooping());
  EXPECT_FALSE(table->FindAnimation("shoot", base.data(), 1)->IsLooping());
}

TEST_F(AnimationTable, EffectsComeFromTheFirstModeThatListsAny) {
  CAnimationsTable* table = Table();
  ASSERT_NE(table, nullptr);
  const std::vector<TName> base{TName("default")};
  const std::vector<TName> rifle{TName("rifle"), TName("default")};
  EXPECT_EQ(Effects(table, "run", base), "step_l@0.1 step_r@0.6");
  EXPECT_EQ(Effects(table, "run", rifle), "null");
  EXPECT_EQ(Effects(table, "idle", rifle), "blink@0.5");
  // The rifle's shoot lists no effects: the default's apply.
  EXPECT_EQ(Effects(table, "shoot", rifle), "flash@0.0");
  EXPECT_EQ(Effects(table, "dead", rifle), "null");
}

TEST_F(AnimationTable, LinksLeadFromAnimationToAnimation) {
  CAnimationsTable* table = Table();
  ASSERT_NE(table, nullptr);
  struct Case {
    const char* from;
    s32 event;
    const char* target;
    float blend;
  };
  const Case cases[] = {
      {"idle", game::ANIM_EVENT_MOVING, "run", 0.2f},
      {"idle", game::ANIM_EVENT_SHOOT, "shoot", 0.25f},
      {"run", game::ANIM_EVENT_STOPPED, "idle", 0.2f},
      // Reading stopped at the unknown event: run's own "dead" link was never read.
      {"run", game::ANIM_EVENT_DEAD, "dead", 0.1f},
      {"idle", game::ANIM_EVENT_RELOAD, "reload", 0.2f},
      {"shoot", game::ANIM_EVENT_FINISHED, "idle", 0.2f},
      {"idle", game::ANIM_EVENT_CROUCH, "", 0.0f},
      {"nobody", game::ANIM_EVENT_DEAD, "dead", 0.1f},
  };
  for (const Case& c : cases) {
    float blend = -1;
    const CAnimationsTable::TLinkNode link = table->FindLink(TName(c.from), c.event, &blend);
    EXPECT_STREQ(link.target.c_str(), c.target) << c.from << " " << c.event;
    EXPECT_FLOAT_EQ(blend, c.blend) << c.from << " " << c.event;
  }
  EXPECT_FLOAT_EQ(table->GetBlendTime(TName("idle"), TName("shoot")), 0.25f);
  EXPECT_FLOAT_EQ(table->GetBlendTime(TName("idle"), TName("run")), 0.2f);
  // Joined only by a default link: the default blend time, not the link's.
  EXPECT_FLOAT_EQ(table->GetBlendTime(TName("run"), TName("dead")), 0.2f);
  EXPECT_FLOAT_EQ(table->GetBlendTime(TName("nobody"), TName("idle")), 0.2f);
}

TEST_F(AnimationTable, TablesAreCachedByNameAndFileAndFailuresAreNot) {
  CAnimationsTable* table = Table();
  ASSERT_NE(table, nullptr);
  EXPECT_EQ(Library()->GetTable("FIGHTER", resFileId("links.txt")), table);
  WriteFile("other.txt", "{ .animations { .run { } } }");
  CAnimationsTable* other = Library()->GetTable("fighter", resFileId("other.txt"));
  ASSERT_NE(other, nullptr);
  EXPECT_NE(other, table);
  // No idle animation named: it loads, with an empty idle name.
  EXPECT_STREQ(other->GetIdleName(), "");
  EXPECT_EQ(Library()->GetTableCount(), 2u);

  struct Case {
    const char* name;
    const char* file;
    const char* text;
  };
  const Case refused[] = {
      {"fighter", "list.txt", "[ 1 2 ]"},
      {"fighter", "noanims.txt", "{ .idle idle }"},
      {"fighter", "animlist.txt", "{ .animations [ idle ] }"},
      {"fighter", "absent.txt", nullptr},
      {"", "links.txt", nullptr},
      {nullptr, "links.txt", nullptr},
      {"fighter", "", nullptr},
  };
  for (const Case& c : refused) {
    if (c.text) WriteFile(c.file, c.text);
    EXPECT_EQ(Library()->GetTable(c.name, resFileId(c.file)), nullptr) << c.file;
  }
  EXPECT_EQ(Library()->GetTableCount(), 2u);
  // A later request for a table that failed tries again.
  WriteFile("late.txt", "[ ]");
  EXPECT_EQ(Library()->GetTable("fighter", resFileId("late.txt")), nullptr);
  WriteFile("late2.txt", "{ .animations { } }");
  EXPECT_NE(Library()->GetTable("fighter", resFileId("late2.txt")), nullptr);
}

TEST_F(AnimationTable, LinkBlendTimesThatAreNoNumberStopTheReading) {
  for (float bad : {NAN, INFINITY}) {
    res::EditRes tree;
    ASSERT_TRUE(edittest::Parse("{ .animations { .idle { .links { .moving [ run 7 ] .shoot shoot } }"
                                "  .run { .links { .stopped [ idle 50 ] } } } }",
                                tree));
    ASSERT_TRUE(tree.GetRoot()("animations")("idle")("links")("moving").Item(1).SetVal<float>(bad));
    res::CRes document;
    ASSERT_TRUE(res::EditRes::ToRes(tree, document));
    CAnimationsTable table;
    ASSERT_TRUE(table.Load("fighter", resFileId("nan.txt"), resLock(&document)));
    float blend = -1;
    EXPECT_STREQ(table.FindLink(TName("idle"), game::ANIM_EVENT_MOVING, &blend).target.c_str(), "");
    EXPECT_STREQ(table.FindLink(TName("idle"), game::ANIM_EVENT_SHOOT, &blend).target.c_str(), "");
    EXPECT_STREQ(table.FindLink(TName("run"), game::ANIM_EVENT_STOPPED, &blend).target.c_str(), "idle");
    EXPECT_FLOAT_EQ(blend, 0.05f);
  }
}

TEST_F(AnimationTable, SetValuesGiveFilesOptionsAndEffects) {
  WriteFile("fx.txt", "{ .a [ 0.1 puff ] }");
  TextRes doc("{ .s { .m { .a [ @\"x.bin\" @\"y.bin\" SEQ Blend other 5 ] .b none .c KEEP .d whatever .h @\"../up.bin\""
              "          .effects { .a [ 0.5 fx1 -1 fx2 1.0 fx3 2.0 ] .f [ 0.2 only ] .g [ 0.3 ] } }"
              "       .n { .a @\"z.bin\" .effects @\"fx.txt\" } }"
              "  .bad [ 1 2 ] }");
  ASSERT_TRUE(doc.ok);
  CAnimationsTableLibrary library;
  ASSERT_TRUE(library.LoadAnimSets(doc.root()));
  const TName s("s"), m("m");
  auto files = [&](const char* anim, const char* mode, u32* flags) {
    dtl::svector<resFileId> out;
    *flags = 0;
    if (!library.GetFileIds(s, TName(anim), TName(mode), &out, flags)) return std::string("absent");
    std::string text;
    for (const resFileId& f : out) text += (text.empty() ? "" : " ") + std::string(f.IsEmpty() ? "-" : f.GetFullPath());
    return text;
  };
  auto effects = [&](const char* anim, const char* mode) {
    CAnimationsTable::TEffects out;
    if (!library.GetEffects(s, TName(anim), TName(mode), &out)) return std::string("absent");
    std::string text;
    char one[64];
    for (const CAnimationsTable::TAnimEffect& e : out) {
      std::snprintf(one, sizeof(one), "%s%s@%.1f", text.empty() ? "" : " ", e.name, double(e.time));
      text += one;
    }
    return text;
  };
  struct Case {
    const char* anim;
    const char* mode;
    const char* files;
    u32 flags;
    const char* effects;
  };
  const u32 kSeq = game::CAnimationData::kFlagSeq, kBlend = game::CAnimationData::kFlagBlend;
  const Case cases[] = {
      {"a", "m", "x.bin y.bin", kSeq | kBlend, "fx1@0.5 fx3@1.0"},
      {"b", "m", "-", 0, ""},
      {"c", "m", "-", game::CAnimationData::kFlagKeep, ""},
      {"d", "m", "", 0, ""},
      // A file outside the data folders is left out (and reported).
      {"h", "m", "", 0, ""},
      // Effects without files still make the mode entry.
      {"f", "m", "", 0, "only@0.2"},
      {"g", "m", "absent", 0, "absent"},
      {"a", "n", "z.bin", 0, "puff@0.1"},
      {"a", "x", "absent", 0, "absent"},
  };
  for (const Case& c : cases) {
    u32 flags = 0;
    EXPECT_EQ(files(c.anim, c.mode, &flags), c.files) << c.anim << " " << c.mode;
    EXPECT_EQ(flags, c.flags) << c.anim << " " << c.mode;
    EXPECT_EQ(effects(c.anim, c.mode), c.effects) << c.anim << " " << c.mode;
  }
  EXPECT_FALSE(mAsserts.Reports().empty());
  dtl::svector<TName> modes;
  ASSERT_TRUE(library.GetModes(s, TName("a"), &modes));
  EXPECT_EQ(modes.size(), 2u);
  EXPECT_FALSE(library.GetModes(s, TName("g"), &modes));
  EXPECT_FALSE(library.GetModes(TName("bad"), TName("a"), &modes));
  EXPECT_FALSE(library.GetModes(s, TName("a"), nullptr));

  // Reading a set again adds to it.
  ASSERT_TRUE(library.LoadAnimSets(doc.root()));
  u32 flags = 0;
  EXPECT_EQ(files("a", "m", &flags), "x.bin y.bin x.bin y.bin");
  // An effect time that is no finite number is skipped like a negative one.
  res::EditRes tree;
  ASSERT_TRUE(edittest::Parse("{ .s { .m { .effects { .k [ 1 far 0.5 near 2 nan ] } } } }", tree));
  ASSERT_TRUE(tree.GetRoot()("s")("m")("effects")("k").Item(0).SetVal<float>(INFINITY));
  ASSERT_TRUE(tree.GetRoot()("s")("m")("effects")("k").Item(4).SetVal<float>(NAN));
  res::CRes infinite;
  ASSERT_TRUE(res::EditRes::ToRes(tree, infinite));
  ASSERT_TRUE(library.LoadAnimSets(resLock(&infinite)));
  EXPECT_EQ(effects("k", "m"), "near@0.5");
  TextRes list("[ 1 ]");
  EXPECT_FALSE(library.LoadAnimSets(list.root()));
  TextRes empty("{ }");
  EXPECT_TRUE(library.LoadAnimSets(empty.root()));
}

// An effects file that cannot be used leaves the mode without effects and says which file failed;
// the mode's variants still load.
TEST_F(AnimationTable, EffectsFilesThatCannotBeReadAreReported) {
  WriteFile("fx_list.txt", "[ 0.1 puff ]");
  const char* files[] = {"../fx.txt", "/abs/fx.txt", "absent_fx.txt", "fx_list.txt"};
  for (const char* file : files) {
    SCOPED_TRACE(file);
    const std::string text = std::string("{ .s { .m { .a @\"z.bin\" .effects @\"") + file + "\" } } }";
    TextRes doc(text.c_str());
    ASSERT_TRUE(doc.ok);
    mAsserts.Clear();
    CAnimationsTableLibrary library;
    ASSERT_TRUE(library.LoadAnimSets(doc.root()));
    dtl::svector<resFileId> variants;
    u32 flags = 0;
    ASSERT_TRUE(library.GetFileIds(TName("s"), TName("a"), TName("m"), &variants, &flags));
    EXPECT_EQ(variants.size(), 1u);
    CAnimationsTable::TEffects effects;
    ASSERT_TRUE(library.GetEffects(TName("s"), TName("a"), TName("m"), &effects));
    EXPECT_TRUE(effects.empty());
    bool named = false;
    for (const TAssertReport& report : mAsserts.Reports())
      named = named || report.message.find("effects") != std::string::npos;
    EXPECT_TRUE(named);
  }
}

// A variant file that does not load as an animation is left out, and the report names it; the
// files that load say nothing.
TEST_F(AnimationTable, VariantFilesThatDoNotLoadAreReported) {
  mAsserts.Clear();
  ASSERT_NE(Table(), nullptr);
  std::vector<std::string> messages;
  for (const TAssertReport& report : mAsserts.Reports()) messages.push_back(report.message);
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_NE(messages[0].find("missing.txt"), std::string::npos) << messages[0];
  EXPECT_NE(messages[0].find("reload"), std::string::npos) << messages[0];
}

// A table file that cannot be read as a table is reported, naming the table and the file, at each
// request that tries it.
TEST_F(AnimationTable, TableFilesThatCannotBeReadAreReported) {
  WriteFile("list.txt", "[ 1 2 ]");
  for (const char* file : {"list.txt", "absent.txt", "list.txt"}) {
    mAsserts.Clear();
    EXPECT_EQ(Library()->GetTable("fighter", resFileId(file)), nullptr);
    bool named = false;
    for (const TAssertReport& report : mAsserts.Reports())
      named = named || (report.message.find(file) != std::string::npos && report.message.find("fighter") != std::string::npos);
    EXPECT_TRUE(named) << file;
  }
  mAsserts.Clear();
  EXPECT_NE(Table(), nullptr);
  EXPECT_EQ(Library()->GetTable("fighter", resFileId()), nullptr);
  EXPECT_EQ(mAsserts.Reports().size(), 1u) << "only the variant file that does not load";
}

// A long table file costs work in proportion to its entries: its animations and links are kept
// sorted by the identity of their names, which the file's order need not follow, and making them in
// the file's order copied the entries after each insertion.
TEST_F(AnimationTable, ALongTableCostsInProportionToItsEntries) {
  constexpr int n = 16000;
  std::string sets = "{ .long { .default {", table = "{ .animations {";
  // The sets name the animations first, in another order than the table file.
  for (int i = 0; i < n; ++i) {
    sets += " .l" + std::to_string((i * 7919LL) % n) + " none";
    table += " .l" + std::to_string(n - 1 - i) + " { .links { .idle idle .finished idle } }";
  }
  sets += " } } }";
  table += " } }";
  TextRes setsDoc(sets.c_str()), tableDoc(table.c_str());
  ASSERT_TRUE(setsDoc.ok && tableDoc.ok);
  ASSERT_TRUE(Library()->LoadAnimSets(setsDoc.root()));
  CAnimationsTable loaded;
  const u32 before = qot::mem::GetMemoryStats()->allocCalls;
  ASSERT_TRUE(loaded.Load("long", resFileId("long.txt"), tableDoc.root()));
  const u32 spent = qot::mem::GetMemoryStats()->allocCalls - before;
  EXPECT_LT(spent, 64u * n);
  const std::vector<TName> modes{TName("default")};
  for (const char* name : {"l0", "l7919", "l15999"}) {
    EXPECT_EQ(Find(&loaded, name, modes), "0") << name;
    EXPECT_STREQ(loaded.FindLink(TName(name), game::ANIM_EVENT_FINISHED, nullptr).target.c_str(), "idle");
  }
}

}  // namespace
}  // namespace qoz::test
