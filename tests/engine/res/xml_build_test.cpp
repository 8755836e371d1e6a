// An element's contents are built at once while the catalogue holds the XML file's own converters,
// and node by node through the catalogue otherwise: both must make the same tree, cell for cell.
#include <gtest/gtest.h>

#include <functional>
#include <random>
#include <string>

#include <rapidxml/rapidxml.hpp>

#include "qot/ptable/CUtilTypes.h"
#include "res/CEditResRef.h"
#include "res/EditRes.h"
#include "res/FormatConvert.h"
#include "support/EditResSame.h"

namespace {
using namespace qoz;
using res::EditRes;

class XMLBuild : public ::testing::Test {
 protected:
  void SetUp() override { qot::FillFormatConverters(mTypes); }

  static bool Convert(EditRes& edit, const qot::TXMLDocument* doc) { return qot::XMLToEditRes(&edit, doc) == 1; }

  std::string BothWays(const std::function<void(qot::TXMLDocument*)>& fill) {
    u32 cells = 0;
    const std::string difference = test::XMLDifferenceBothWays(mTypes, fill, &cells);
    EXPECT_GT(cells, 1u);
    return difference;
  }

  std::string BothWays(std::string text) {
    return BothWays([&text](qot::TXMLDocument* doc) { ASSERT_EQ(qot::ParseXML(text.data(), doc), 1) << text; });
  }

  qot::CUtilTypes mTypes;
};

std::string Repeat(const std::string& unit, int times) {
  std::string s;
  for (int i = 0; i < times; ++i) s += unit;
  return s;
}

TEST_F(XMLBuild, ParsedDocumentsMakeTheSameTreeBothWays) {
  std::string service;
  for (int i = 0; i < 20; ++i)
    service += "<service type=\"urn:x:" + std::to_string(i) + "\"><name>svc" + std::to_string(i) + "</name><port>" +
               std::to_string(8000 + i) + "</port><load>0." + std::to_string(i) + "</load></service>";
  std::string manyNames = "<r>";
  for (int i = 0; i < 40; ++i) manyNames += "<n" + std::to_string(i) + "/>";
  manyNames += "<n3/><n3/><n3_1/><n3/><n39>1</n39></r>";
  std::string manyAttributes = "<a";
  for (int i = 0; i < 30; ++i) manyAttributes += " k" + std::to_string(i) + "=\"" + (i % 2 ? "x" : "1") + "\"";
  manyAttributes += " k3=\"again\" k4=\"5\"/>";
  const std::string texts[] = {
      "<?xml version=\"1.0\"?><root><group n=\"0\">" + service + "</group><group n=\"1\">" + service +
          "</group></root>",
      // Numbered names, and names that look numbered, in both orders, below and above the hashed size.
      "<r><item/><item_0/><item/><item/><item_0/><item_1_0/><item_1/></r>",
      "<r>" + Repeat("<x>i</x>", 40) + "<x_5/>" + Repeat("<x/>", 20) + "<x_5/><x_5_0/></r>",
      manyNames,
      // Repeated and numeric attributes: a repeat keeps the first value, and a number's name is read
      // up to its NUL.
      "<a x=\"1\" x=\"2\" y=\"t\" y=\"u\" z=\"-\" w=\"007\" v=\"5.\" u=\"1.5\" t=\"2147483648\" s=\"\" "
      "q=\"0.0000000000000000000000000000000000001\">text<b/>more<c>1</c>2</a>",
      manyAttributes,
      // Mixed contents with text first and element first: only the first text of a dictionary stays.
      "<m>t<e/>u<e/>3</m><m><e/>text<e/>4<e>5</e></m>",
      "<Value><Attributes a=\"1\"/><Value>2</Value><Attributes>x</Attributes></Value>",
      "<a><!--c--><b/><![CDATA[x]]><?p q?>t<b/></a><a><![CDATA[y]]><b>1</b></a>",
      "<a b=\"&amp;&lt;\">&#65;&#0;z</a><a/><a>1</a><a_0/>",
      "<n>-</n><n>-0</n><n>00</n><n>1.2.3</n><n>12345678901</n><n>0.1</n><n>3.0</n><n>-2147483648</n>",
      "<\xC3\xA9l\xC3\xA9ment \xC3\xA9=\"\xC3\xA9\">\xE2\x82\xAC</\xC3\xA9l\xC3\xA9ment>",
      Repeat("<e>", 256) + "1" + Repeat("</e>", 256),
  };
  for (const std::string& text : texts) EXPECT_EQ(BothWays(text), "") << text.substr(0, 80);
}

// Documents built by code may hold what no parsed text does: empty names (which a dictionary's
// search also finds among its id keys), elements deeper than the conversion goes, text at the top.
TEST_F(XMLBuild, DocumentsBuiltByCodeMakeTheSameTreeBothWays) {
  const std::string difference = BothWays([](qot::TXMLDocument* doc) {
    auto element = [doc](rapidxml::xml_node<char>* parent, const char* name) {
      rapidxml::xml_node<char>* node = doc->allocate_node(rapidxml::node_element, name);
      parent->append_node(node);
      return node;
    };
    auto data = [doc](rapidxml::xml_node<char>* parent, rapidxml::node_type type, const char* text) {
      parent->append_node(doc->allocate_node(type, nullptr, text));
    };
    data(doc, rapidxml::node_data, "top");
    rapidxml::xml_node<char>* root = element(doc, "");
    root->append_attribute(doc->allocate_attribute("", "1"));
    root->append_attribute(doc->allocate_attribute("", "x"));
    data(root, rapidxml::node_data, "first");
    element(root, "");
    element(root, "");
    element(root, "_0");
    data(root, rapidxml::node_cdata, "cdata");
    rapidxml::xml_node<char>* list = element(root, "list");
    element(list, "");
    element(list, "");
    rapidxml::xml_node<char>* deep = element(root, "deep");
    for (int i = 0; i < 300; ++i) deep = element(deep, i % 2 ? "d" : "");
    data(deep, rapidxml::node_data, "7");
  });
  EXPECT_EQ(difference, "");
}

// Random documents from a small stock of names and texts that collide: names that look numbered,
// empty names, the id keys' names, texts on every side of the number reader's rules, wide elements
// (hashed keys), mixed and other node kinds.
TEST_F(XMLBuild, RandomDocumentsMakeTheSameTreeBothWays) {
  static const char* const kNames[] = {"a", "b", "a_0", "a_1", "a_1_0", "b_0", "", "_0", "_1", "Value", "Attributes", "item"};
  static const char* const kTexts[] = {"1", "-2", "0.5", "007", "00.5", "05", "-", "x", "", "12345678901", "1.2.3",
                                       "3.0", "-.5", "5.", "2147483647", "2147483648", "-2147483648", "0",
                                       "0.0000000000000000001", "1234567890123456789", "123456789", "-0", "0.125",
                                       "svc7", "999999999", "1000000000"};
  std::mt19937 random(20261215);
  const auto pick = [&random](u32 n) { return u32(random() % n); };
  for (int round = 0; round < 300; ++round) {
    const std::string difference = BothWays([&](qot::TXMLDocument* doc) {
      const std::function<void(rapidxml::xml_node<char>*, int)> fill = [&](rapidxml::xml_node<char>* parent, int depth) {
        const bool wide = depth < 2 && pick(6) == 0;
        const u32 children = wide ? 16 + pick(40) : pick(depth < 3 ? 5 : 3);
        for (u32 c = 0; c < children; ++c) {
          const u32 kind = pick(10);
          if (kind < 6 && depth < 6) {
            std::string name = kNames[pick(std::size(kNames))];
            if (wide && pick(2)) name += std::to_string(pick(30));
            rapidxml::xml_node<char>* node =
                doc->allocate_node(rapidxml::node_element, doc->allocate_string(name.c_str()));
            parent->append_node(node);
            for (u32 a = pick(4) == 0 ? pick(4) : 0; a > 0; --a)
              node->append_attribute(doc->allocate_attribute(kNames[pick(std::size(kNames))], kTexts[pick(std::size(kTexts))]));
            fill(node, depth + 1);
          } else if (kind < 9) {
            parent->append_node(doc->allocate_node(rapidxml::node_data, nullptr, kTexts[pick(std::size(kTexts))]));
          } else {
            parent->append_node(doc->allocate_node(pick(2) ? rapidxml::node_cdata : rapidxml::node_comment, nullptr, "c"));
          }
        }
      };
      rapidxml::xml_node<char>* root = doc->allocate_node(rapidxml::node_element, "root");
      doc->append_node(root);
      fill(root, 0);
    });
    ASSERT_EQ(difference, "") << "round " << round;
  }
}

// The copy made at once leaves a tree that edits as any other: keys found by the key index and by a
// scan, a numbered name added later by the converters through the catalogue.
TEST_F(XMLBuild, ATreeMadeAtOnceEditsAsAnyOther) {
  std::string text = "<r>" + Repeat("<x>1</x>", 30) + "</r>";
  qot::TXMLDocument* doc = qot::CreateXMLDocument();
  ASSERT_EQ(qot::ParseXML(text.data(), doc), 1);
  EditRes edit;
  ASSERT_TRUE(Convert(edit, doc));
  qot::DestroyXMLDocument(doc);
  res::CEditResRef r = edit.GetRoot().Find<res::StrData>(res::StrData("r", 1))("Value");
  ASSERT_EQ(r.GetSize(), 30u);
  EXPECT_EQ(r.Find<res::StrData>(res::StrData("x_28", 4))("Value").GetInt(), 1);
  EXPECT_TRUE(r.Find<res::StrData>(res::StrData("x_29", 4)).IsEmpty());
  ASSERT_TRUE(r.ErasePair<res::StrData>(res::StrData("x_3", 3)));
  EXPECT_TRUE(r.AddPair(res::StrData("x_3", 3), 5).ok);
  EXPECT_FALSE(r.AddPair(res::StrData("x_3", 3), 6).ok);
  EXPECT_EQ(r.Find<res::StrData>(res::StrData("x_3", 3)).GetInt(), 5);
}

}  // namespace
