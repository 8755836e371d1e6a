#include <gtest/gtest.h>

#include "EntitiesFixture.h"
#include "Entities/CEntityDesc.h"
#include "Entities/EntityTypes.h"
#include <filesystem>

#include "qot/io/CFileSystem.h"
#include "qot/io/CPath.h"
#include "Game/CTagList.h"

namespace qoz::test {
namespace {

using game::CEntityDesc;
using game::CTagList;
using TName = game::CEntityDesc::TName;

class DescLibrary : public EntitiesTest {};

TEST_F(DescLibrary, IndicesFollowNameOrderWhateverTheFileOrder) {
  WriteFile("a.txt", "{ .entities { .Rifle { .type weapon .weapon_desc { .shoot_type bullet } } } }");
  WriteFile("b.txt", "{ .entities { .ammo_box { .type bank_item } } }");
  WriteFile("c.txt", "{ .entities { .Bot { .type enemy } } }");
  ASSERT_TRUE(LoadEntities("top.txt", "{ .include [ \"a.txt\" \"c.txt\" @\"b.txt\" ] .entities { } }"));
  ASSERT_EQ(Library()->GetDescCount(), 3u);
  EXPECT_STREQ(Library()->GetDesc(0)->mName, "ammo_box");
  EXPECT_STREQ(Library()->GetDesc(1)->mName, "Bot");
  EXPECT_STREQ(Library()->GetDesc(2)->mName, "Rifle");
  EXPECT_EQ(Library()->GetDescIndex("rifle", nullptr), 2);
  EXPECT_EQ(Library()->GetDescIndex("nothing", nullptr), -1);
  EXPECT_EQ(Library()->GetDesc(-1), nullptr);
  EXPECT_EQ(Library()->GetDesc(3), nullptr);
  ASSERT_NE(Library()->FindRawDesc("BOT", nullptr), nullptr);
  EXPECT_NE(Library()->FindRawDesc("BOT", nullptr), Library()->FindDesc("BOT", nullptr));

  std::vector<std::string> names;
  dtl::vector<CEntityDesc*> found;
  Library()->FindDescsByTags(CTagList(), &found, ~0u);
  EXPECT_TRUE(found.empty());
  dtl::vector<TName> tags;
  tags.push_back(TName("rifle"));
  tags.push_back(TName("bot"));
  Library()->FindDescsByTags(tags, &found, 1u << game::ENTITY_TYPE_PLAYER);
  EXPECT_TRUE(found.empty());  // neither a player
  Library()->FindDescsByTags(tags, &found, ~0u);
  ASSERT_EQ(found.size(), 2u);
  EXPECT_STREQ(found[0]->mName, "Bot");
}

TEST_F(DescLibrary, DuplicatesAndLaterTemplatesRefuseTheRead) {
  WriteFile("one.txt", "{ .entities { .Rifle { .type dummy } } }");
  EXPECT_FALSE(LoadEntities("dup.txt", "{ .include [ \"one.txt\" ] .entities { .rifle { .type dummy } } }"));
  Library()->Clear();
  // A template must have been read before: earlier in the dictionary or in an included file.
  EXPECT_TRUE(LoadEntities("ok.txt",
                           "{ .include [ \"one.txt\" ] .entities { .base { .type enemy } .derived { .template base } "
                           ".gun { .template Rifle } } }"));
  Library()->Clear();
  EXPECT_FALSE(LoadEntities("later.txt", "{ .entities { .derived { .template zzz_base } .zzz_base { .type enemy } } }"));
  Library()->Clear();
  EXPECT_FALSE(LoadEntities("self.txt", "{ .entities { .loop { .template loop } } }"));
  Library()->Clear();
  EXPECT_FALSE(LoadEntities("noentities.txt", "{ .include [ ] }"));
  WriteFile("bad_include.txt", "{ .something 1 }");
  EXPECT_FALSE(LoadEntities("inc.txt", "{ .include [ \"bad_include.txt\" ] .entities { } }"));
}

TEST_F(DescLibrary, IncludeCyclesAndEscapingPathsAreRefused) {
  WriteFile("x.txt", "{ .include [ \"y.txt\" ] .entities { .ex { .type dummy } } }");
  WriteFile("y.txt", "{ .include [ \"x.txt\" ] .entities { .why { .type dummy } } }");
  EXPECT_FALSE(LoadEntities("self_inc.txt", "{ .include [ \"self_inc.txt\" ] .entities { } }"));
  Library()->Clear();
  EXPECT_FALSE(Library()->LoadFile(resFileId("x.txt"), 0));
  ASSERT_FALSE(mAsserts.Reports().empty());
  EXPECT_NE(mAsserts.Reports().back().message.find("includes itself"), std::string::npos);

  // The data root is a folder of the scratch folder; beside it lies a readable file it must not reach.
  Library()->Clear();
  std::filesystem::create_directories(mTmp / "root/sub");
  qot::io::CFileSystem::Instance()->SetBasePath(qot::io::CPath::Normalize((mTmp.Path() + "/root/").c_str()));
  WriteFile("outside.txt", "{ .entities { .stolen { .type dummy } } }");
  const std::string absolute = "\"" + (mTmp / "outside.txt") + "\"";
  for (const std::string& path : {std::string("\"../outside.txt\""), absolute, std::string("@\"../outside.txt\""),
                                  std::string("\"sub/../../outside.txt\"")}) {
    SCOPED_TRACE(path);
    WriteFile("root/esc.txt", "{ .include [ " + path + " ] .entities { } }");
    EXPECT_FALSE(Library()->LoadFile(resFileId("esc.txt"), 0));
    EXPECT_EQ(Library()->FindRawDesc("stolen", nullptr), nullptr);
    Library()->Clear();
  }
  // Paths that stay inside are read.
  WriteFile("root/sub/in.txt", "{ .entities { .inner { .type dummy } } }");
  WriteFile("root/fine.txt", "{ .include [ \"sub/in.txt\" \"sub/in2.txt\" ] .entities { } }");
  WriteFile("root/sub/in2.txt", "{ .entities { .inner2 { .type dummy } } }");
  EXPECT_TRUE(Library()->LoadFile(resFileId("fine.txt"), 0));
  EXPECT_EQ(Library()->GetDescCount(), 2u);
}

TEST_F(DescLibrary, IncludesThatFanOutAreBoundedByTheFilesOfOneRead) {
  // Every level names the next file twice: 2^15 reads, within the nesting bound, without a bound on
  // the files of one read. Repeated names would fail as
  // duplicates, so the files hold no descriptions; the bound stops the read early either way.
  for (int i = 0; i < 15; ++i) {
    const std::string next = "fan" + std::to_string(i + 1) + ".txt";
    WriteFile("fan" + std::to_string(i) + ".txt",
              "{ .include [ \"" + next + "\" \"" + next + "\" ] .entities { } }");
  }
  WriteFile("fan15.txt", "{ .entities { } }");
  mAsserts.Clear();
  EXPECT_FALSE(Library()->LoadFile(resFileId("fan0.txt"), 0));
  bool bounded = false;
  for (const TAssertReport& r : mAsserts.Reports()) bounded |= r.message.find("at most 256 files") != std::string::npos;
  EXPECT_TRUE(bounded);
  // A legitimate wide file: 64 includes, one description each.
  std::string list;
  for (int i = 0; i < 64; ++i) {
    WriteFile("w" + std::to_string(i) + ".txt",
              "{ .entities { .d" + std::to_string(i) + " { .type dummy } } }");
    list += " \"w" + std::to_string(i) + ".txt\"";
  }
  Library()->Clear();
  ASSERT_TRUE(LoadEntities("wide.txt", "{ .include [" + list + " ] .entities { } }"));
  EXPECT_EQ(Library()->GetDescCount(), 64u);
}

TEST_F(DescLibrary, AliasesPickATemplateByPolicy) {
  ASSERT_TRUE(LoadEntities("al.txt",
                           "{ .entities { .A { .type player } .B { .type player } .C { .type player } }"
                           "  .entities_aliases {"
                           "    .soldier [ { .template \"never\" } "
                           "               { .tags female .policy match_target .template \"A\" }"
                           "               { .tags [ male ] .template B } ]"
                           "    .grunt [ { .tags [ a b ] .policy match_source .template C } ] } }"));
  auto resolve = [&](const char* name, std::initializer_list<const char*> tags) -> std::string {
    CTagList list;
    for (const char* t : tags) list.Add(TName(t));
    return Library()->ResolveAlias(name, &list);
  };
  EXPECT_EQ(resolve("soldier", {"female", "desert"}), "A");
  EXPECT_EQ(resolve("soldier", {"male"}), "B");
  EXPECT_EQ(resolve("soldier", {"male", "desert"}), "soldier");
  EXPECT_STREQ(Library()->ResolveAlias("soldier", nullptr), "soldier");
  EXPECT_EQ(resolve("grunt", {"b"}), "C");
  EXPECT_EQ(resolve("grunt", {"b", "c"}), "grunt");
  CTagList female;
  female.Add(TName("female"));
  EXPECT_EQ(Library()->FindDesc("soldier", &female), Library()->FindDesc("A", nullptr));
  EXPECT_EQ(Library()->GetDescIndex("soldier", &female), 0);
}

TEST_F(DescLibrary, StatsTemplates) {
  game::CStatsLibrary* stats = game::CStatsLibrary::Get();
  EXPECT_FALSE(LoadTemplates("t1.txt", "{ .templates { .soldier { .life [ 100 ] } .\"Soldier\" { .life [ 5 ] } } }"));
  ASSERT_NE(stats->GetTemplate("soldier"), nullptr);
  EXPECT_EQ(stats->GetList()->size(), 1u);
  EXPECT_EQ(stats->GetTemplate(nullptr), nullptr);
  EXPECT_EQ(stats->GetTemplate("SOLDIER"), nullptr);  // stored names compare exactly
  EXPECT_FALSE(LoadTemplates("t2.txt", "{ .other 1 }"));
  ASSERT_NE(stats->GetList(), nullptr);
  EXPECT_TRUE(stats->GetList()->empty());
  EXPECT_TRUE(LoadTemplates("t3.txt", "{ .templates { .heavy { .life [ 200 ] } } }"));
  EXPECT_EQ(stats->GetTemplate("soldier"), nullptr);
  EXPECT_FLOAT_EQ(stats->GetTemplate("heavy")->GetStat(game::STAT_LIFE, 0), 200.0f);
  EXPECT_FALSE(LoadTemplates("t4.txt", "[ 1 2 ]"));
  EXPECT_EQ(stats->GetList(), nullptr);
}

}  // namespace
}  // namespace qoz::test
