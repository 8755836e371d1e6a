// The console tool's bindings half: the bound objects it finds in what the server sends, the object
// a word names, and the one-property "DoSetProperties" it builds from a value's text.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "DbgConsole.h"
#include "qot/ptable/CPropHolder.h"

namespace qoz {
namespace {

using NS = qot::HashStringNS;

CPropTable Table() {
  CPropTable t;
  t.CreateBody();
  return t;
}

// {"ParamsAux": {"mytype": "qotbindedobj", "objptr", "objtype"}} as the server's remote form sends it
// (ids come back in lower case).
CPropTable Object(int handle, unsigned type) {
  CPropTable aux = Table();
  aux.Add<NS>(NS("mytype"), NS("qotbindedobj"));
  aux.Add<int>(NS("objptr"), handle);
  aux.Add<unsigned int>(NS("objtype"), type);
  CPropTable form = Table();
  form.Add<CPropTable>(NS("paramsaux"), aux);
  return form;
}

class DbgBindings : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(CreatePropHolder()); }
  void TearDown() override { DestroyPropHolder(); }
};

TEST_F(DbgBindings, ObjectsAreFoundUnderTheirAttachesOnceEach) {
  std::vector<dbgtool::TBoundObject> objects;
  CPropTable root = Table();
  root.Add<CPropTable>(NS("FileSystemRoot"), Object(1, 40));
  dbgtool::FindBoundObjects(root, objects);

  // A strip whose items are sub-attaches, one holding an object as its value, the strip itself an
  // object under another entry; then the same strip again (a refresh).
  CPropTable item = Table();
  item.Add<NS>(NS("AttachId"), NS("PerformanceScreen"));
  item.Add<CPropTable>(NS("Value"), Object(7, 50));
  CPropTable blank = Table();
  blank.Add<CPropTable>(NS("Value"), Object(0, 50));
  dtl::vector<CPropTable> items;
  items.push_back(item);
  items.push_back(blank);
  CPropTable strip = Table();
  strip.Add<NS>(NS("AttachId"), NS("DefaultMenuStrip"));
  strip.Add<CPropTable>(NS("TargetSelection"), Object(6, 60));
  strip.Add<dtl::vector<CPropTable>>(NS("SubAttaches"), items);
  CPropTable message = Table();
  message.Add<NS>(NS("Id"), NS("DefaultMenuStrip"));
  message.Add<CPropTable>(NS("Attach"), strip);
  dbgtool::FindBoundObjects(message, objects);
  dbgtool::FindBoundObjects(message, objects);

  ASSERT_EQ(objects.size(), 3u);
  EXPECT_EQ(objects[0].name, "FileSystemRoot");
  EXPECT_EQ(objects[1].name, "DefaultMenuStrip/TargetSelection");
  EXPECT_EQ(objects[1].handle, 6);
  EXPECT_EQ(objects[2].name, "DefaultMenuStrip::PerformanceScreen");
  EXPECT_EQ(objects[2].type, 50u);

  struct TCase {
    const char* word;
    int handle;
    const char* error;
  };
  const TCase cases[] = {
      {"#7", 7, ""},
      {"6", 6, ""},
      {"performancescreen", 7, ""},
      {"DefaultMenuStrip::PerformanceScreen", 7, ""},
      {"#8", 0, "no bound object #8"},
      {"#0", 0, "no bound object \"#0\""},
      {"Speed", 0, "no bound object \"Speed\""},
  };
  for (const TCase& c : cases) {
    dbgtool::TBoundObject found;
    std::string error;
    const bool ok = dbgtool::FindBoundObject(objects, c.word, found, error);
    EXPECT_EQ(ok, c.handle != 0) << c.word;
    if (ok) EXPECT_EQ(found.handle, c.handle) << c.word;
    else EXPECT_EQ(error.rfind(c.error, 0), 0u) << c.word << ": " << error;
  }
  objects.push_back(objects[2]);
  objects.back().handle = 9;
  dbgtool::TBoundObject found;
  std::string error;
  EXPECT_FALSE(dbgtool::FindBoundObject(objects, "PerformanceScreen", found, error));
  EXPECT_NE(error.find("several"), std::string::npos) << error;
}

TEST_F(DbgBindings, AValueIsSetOnlyAsItsPropertysKind) {
  CPropTable properties = Table();
  properties.Add<bool>(NS("shown"), false);
  properties.Add<int>(NS("mode"), 1);
  properties.Add<unsigned int>(NS("count"), 3u);
  properties.Add<float>(NS("scale"), 1.0f);
  properties.Add<NS>(NS("label"), NS("arena"));
  properties.Add<CPropTable>(NS("owner"), Object(3, 9));
  CPropTable answer = Table();
  answer.Add<CPropTable>(NS("Properties"), properties);
  dbgtool::TBoundObject object;
  object.handle = 7;
  object.type = 50;
  object.name = "PerformanceScreen";

  std::vector<dbgtool::TPropertyLine> lines;
  ASSERT_TRUE(dbgtool::ListProperties(answer, lines));
  ASSERT_EQ(lines.size(), 6u);
  EXPECT_EQ(lines[5].kind, "object");
  EXPECT_EQ(lines[5].value, "#3");
  EXPECT_FALSE(lines[5].settable);

  struct TCase {
    const char* property;
    const char* text;
    const char* asked;  // null: refused
    const char* error;
  };
  const TCase cases[] = {
      {"Mode", "3", "3", ""},
      {"mode", "-2147483648", "-2147483648", ""},
      {"mode", "2147483648", nullptr, "\"2147483648\" is not a value of the int property"},
      {"mode", "2x", nullptr, "\"2x\" is not a value"},
      {"mode", " 2", nullptr, "\" 2\" is not a value"},
      {"mode", "", nullptr, "\"\" is not a value"},
      {"count", "4294967295", "4294967295", ""},
      {"count", "-1", nullptr, "\"-1\" is not a value of the unsigned property"},
      {"shown", "TRUE", "true", ""},
      {"shown", "0", "false", ""},
      {"shown", "yes", nullptr, "\"yes\" is not a value of the bool property"},
      {"scale", "0.5", "0.5", ""},
      {"scale", "nan", nullptr, "\"nan\" is not a value of the float property"},
      {"scale", "inf", nullptr, "\"inf\" is not a value"},
      {"scale", "1e39", nullptr, "\"1e39\" is not a value"},
      {"label", "yard", "\"yard\"", ""},
      {"owner", "1", nullptr, "the property \"owner\" is of kind object, which the console tool does not set"},
      {"speed", "1", nullptr, "no property \"speed\" on PerformanceScreen (its properties: shown, mode, count"},
  };
  for (const TCase& c : cases) {
    CPropTable request;
    std::string asked, error;
    const bool ok = dbgtool::BuildSetRequest(object, answer, c.property, c.text, request, asked, error);
    EXPECT_EQ(ok, c.asked != nullptr) << c.property << " " << c.text << ": " << error;
    if (!ok) {
      EXPECT_EQ(error.rfind(c.error, 0), 0u) << error;
      continue;
    }
    EXPECT_EQ(asked, c.asked);
    EXPECT_EQ(*request.FindValue<int>(NS("ObjPtr")), 7);
    EXPECT_EQ(*request.FindValue<unsigned int>(NS("ObjType")), 50u);
    const CPropTable* values = request.FindValue<CPropTable>(NS("Properties"));
    ASSERT_NE(values, nullptr);
    // One entry, of the listed kind, under the listed name.
    ASSERT_EQ(values->Size(), 1u);
    std::vector<dbgtool::TPropertyLine> set;
    CPropTable wrapped = Table();
    wrapped.Add<CPropTable>(NS("Properties"), *values);
    ASSERT_TRUE(dbgtool::ListProperties(wrapped, set));
    EXPECT_EQ(set[0].value, c.asked);
    for (const dbgtool::TPropertyLine& line : lines)
      if (line.name == set[0].name) EXPECT_EQ(line.kind, set[0].kind);
  }
}

}  // namespace
}  // namespace qoz
