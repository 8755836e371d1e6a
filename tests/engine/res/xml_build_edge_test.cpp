// Edge cases of the XML builder that makes an element's contents at once: the number reader on every
// side of its rules, numbered names against names equal to them (also with NULs, in documents built
// by code, and in levels whose keys are hashed), and memory running out at each allocation.
#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <rapidxml/rapidxml.hpp>

#include "qot/ptable/CUtilTypes.h"
#include "res/CEditResRef.h"
#include "res/EditRes.h"
#include "res/FormatConvert.h"
#include "res/TEditCell.h"
#include "support/AllocatorScope.h"
#include "support/BudgetAllocator.h"
#include "support/EditResSame.h"

namespace {
using namespace qoz;
using res::EditRes;
using Node = rapidxml::xml_node<char>;

// Nodes with names and texts of a given length (NULs included).
Node* Element(qot::TXMLDocument* doc, Node* parent, const std::string& name) {
  Node* node = doc->allocate_node(rapidxml::node_element);
  node->name(doc->allocate_string(name.data(), name.size() + 1), name.size());
  parent->append_node(node);
  return node;
}
void Text(qot::TXMLDocument* doc, Node* parent, const std::string& text, rapidxml::node_type type = rapidxml::node_data) {
  Node* node = doc->allocate_node(type);
  node->value(doc->allocate_string(text.data(), text.size() + 1), text.size());
  parent->append_node(node);
}
void Attribute(qot::TXMLDocument* doc, Node* parent, const std::string& name, const std::string& value) {
  rapidxml::xml_attribute<char>* a = doc->allocate_attribute();
  a->name(doc->allocate_string(name.data(), name.size() + 1), name.size());
  a->value(doc->allocate_string(value.data(), value.size() + 1), value.size());
  parent->append_attribute(a);
}

class XMLBuildEdges : public ::testing::Test {
 protected:
  void SetUp() override {
    qot::FillFormatConverters(mTypes);
    // One conversion first: the string table it starts outlives any allocator a test installs.
    BothWays([](qot::TXMLDocument* doc) { Element(doc, doc, "start"); });
  }

  std::string BothWays(const std::function<void(qot::TXMLDocument*)>& fill) {
    return test::XMLDifferenceBothWays(mTypes, fill);
  }

  qot::CUtilTypes mTypes;
};

// Every text on each side of the number reader's rules, as the one text of an element (written at
// once), as a text among other nodes, as an attribute and as a text beside elements.
TEST_F(XMLBuildEdges, NumberTextsMakeTheSameTreeBothWays) {
  static const char* const kTexts[] = {
      "-", "-.", ".", "-.5", ".5", "5.", "-5.", "5.0", "-0", "0", "00", "-00", "000", "0.", "00.", "0.0", "-0.0",
      "0.5", "-0.5", "00.5", "01", "010", "-01", "0100000000", "000000001", "0000000000000001", "1..2", "1.2.3",
      "+5", " 5", "5 ", "1e5", "0x10", "1-", "-1-", "--1", "1.-", "9", "99999999", "999999999", "-999999999",
      "1000000000", "2147483647", "2147483648", "-2147483648", "-2147483649", "4294967295", "4294967296",
      "12345678.9", "123456789.1", "1234567890.12345", "123456789012345", "1234567890123456",
      "-123456789012345", "12345678901234567890", "99999999999999999999", "184467440737095516170",
      "0.00000000000001", "0.000000000000001", "0.0000000000000001", "0.99999999999999", "-0.99999999999999",
      "0.999999999999999", ".999999999999999", "-.000000000000001", "0.10", "0.100000000000000", "2147483647.0",
      "2147483647.4", "-2147483648.0", "-2147483648.5", "2147483646.9999999", "1.5", "0.1", "0.2", "0.3",
      "3.0000000000000001", "1.0000000000000002", "4.9999999999999999", "100.", "100.00", "-100.00",
      "0000000000.5", "0.000000000000000000000000000000000000000000001",
  };
  std::vector<std::string> texts(std::begin(kTexts), std::end(kTexts));
  texts.push_back(std::string("1\0", 2));
  texts.push_back(std::string("\0" "1", 2));
  texts.push_back(std::string(40, '7'));
  texts.push_back("0." + std::string(40, '0') + "1");
  texts.push_back(std::string(400, '9') + ".5");
  for (const std::string& text : texts) {
    const std::string difference = BothWays([&](qot::TXMLDocument* doc) {
      Node* root = Element(doc, doc, "r");
      Text(doc, Element(doc, root, "flat"), text);
      Node* mixed = Element(doc, root, "mixed");
      Text(doc, mixed, text);
      Text(doc, mixed, "c", rapidxml::node_comment);
      Node* attributed = Element(doc, root, "attributed");
      Attribute(doc, attributed, "k", text);
      Attribute(doc, attributed, std::string("n\0m", 3), text);
      Attribute(doc, attributed, "n", text);
      Text(doc, attributed, text);
      Node* beside = Element(doc, root, "beside");
      Text(doc, Element(doc, beside, "e"), text);
      Text(doc, beside, text);
      Text(doc, beside, text);
    });
    EXPECT_EQ(difference, "") << "text \"" << text << "\" (" << text.size() << " characters)";
  }
}

// Every sequence of a few sibling names from a stock that collide with the numbered names they make
// (and with names holding a NUL, and the id keys' names), in a level of few keys and in one hashed
// from its 32 keys on, with and without an id key in the level (which an empty name also finds).
// Each sequence is one element of the document; on a difference each is converted alone.
TEST_F(XMLBuildEdges, CollidingNamesMakeTheSameTreeBothWays) {
  const std::vector<std::string> names = {"a",  "a_0", "a_1", "", "_0", std::string("a\0", 2), std::string("a_0\0", 4),
                                          "Value"};
  const u32 kLength = 4;
  u32 total = 1;
  for (u32 i = 0; i < kLength; ++i) total *= u32(names.size());
  for (int layout = 0; layout < 4; ++layout) {
    const bool hashed = layout & 1;
    const bool idKey = layout & 2;
    const auto fill = [&](qot::TXMLDocument* doc, u32 first, u32 end) {
      Node* top = Element(doc, doc, "top");
      for (u32 sequence = first; sequence < end; ++sequence) {
        Node* root = Element(doc, top, "r");
        if (idKey) Text(doc, root, "t");
        if (hashed)
          for (int i = 0; i < 33; ++i) Element(doc, root, "f" + std::to_string(i));
        u32 s = sequence;
        for (u32 i = 0; i < kLength; ++i, s /= u32(names.size())) {
          // Even places are elements with a level of their own, odd ones elements written at once.
          Node* e = Element(doc, root, names[s % names.size()]);
          if (i % 2 == 0) Element(doc, e, "in");
          // Each name again after the sequence: the counters of the names made above.
          Element(doc, root, names[s % names.size()]);
        }
      }
    };
    if (BothWays([&](qot::TXMLDocument* doc) { fill(doc, 0, total); }).empty()) continue;
    for (u32 sequence = 0; sequence < total; ++sequence) {
      const std::string difference =
          BothWays([&](qot::TXMLDocument* doc) { fill(doc, sequence, sequence + 1); });
      ASSERT_EQ(difference, "") << "layout " << layout << " sequence " << sequence;
    }
  }
}

// Names repeated past the counters' first numbers with names equal to numbered ones placed before
// and after them, in many orders; and repeats of a name that was itself numbered.
TEST_F(XMLBuildEdges, NamesEqualToNumberedOnesMakeTheSameTreeBothWays) {
  const std::vector<std::vector<std::string>> cases = {
      {"x", "x", "x", "x_1", "x", "x", "x_1", "x_1", "x_1_0", "x"},
      {"x", "x", "x_0", "x_0", "x_0", "x_0_0", "x_0_1", "x_0", "x"},
      {"x_10", "x", "x", "x", "x", "x", "x", "x", "x", "x", "x", "x", "x", "x"},
      {"x", "x", "x", "x", "x", "x", "x", "x", "x", "x", "x", "x", "x_9", "x_10", "x", "x"},
      {"_0", "", "", "", "_1", ""},
      {"", "", "_", "_", "__0", "_", ""},
      {"x_", "x_", "x__0", "x_", "x_0", "x"},
      {"x_01", "x", "x", "x", "x_00", "x"},
      {"9", "9", "9_0", "9", "_9", "9_1"},
  };
  for (const auto& sequence : cases) {
    for (int hashed = 0; hashed < 2; ++hashed) {
      const std::string difference = BothWays([&](qot::TXMLDocument* doc) {
        Node* root = Element(doc, doc, "r");
        Text(doc, root, "t");
        if (hashed)
          for (int i = 0; i < 40; ++i) Element(doc, root, "f" + std::to_string(i));
        for (const std::string& name : sequence) Element(doc, root, name);
      });
      std::string shown;
      for (const std::string& name : sequence) shown += "<" + name + ">";
      EXPECT_EQ(difference, "") << shown << (hashed ? " hashed" : "");
    }
  }
}

// Counters past two digits (where the numbers are written another way), with names equal to the
// numbered ones before and after, in a hashed level.
TEST_F(XMLBuildEdges, CountersPastTwoDigitsMakeTheSameTreeBothWays) {
  for (int own = 0; own < 3; ++own) {
    const std::string difference = BothWays([&](qot::TXMLDocument* doc) {
      Node* root = Element(doc, doc, "r");
      if (own == 1) Element(doc, root, "x_100");
      for (int i = 0; i < 130; ++i) {
        Node* e = Element(doc, root, "x");
        if (i % 3 == 0) Text(doc, e, std::to_string(i));
        if (i % 5 == 0) Element(doc, e, "in");
        if (own == 2 && i == 60) Element(doc, root, "x_99");
        if (own == 2 && i == 61) Element(doc, root, "x_101");
      }
      Element(doc, root, "x_100");
      Element(doc, root, "x_128");
      Element(doc, root, "x_1000");
    });
    EXPECT_EQ(difference, "") << "layout " << own;
  }
}

// Attribute names holding a NUL: a number's name is read up to it, a text's name whole, and a name
// met before (either way) leaves its cells without a parent.
TEST_F(XMLBuildEdges, AttributeNamesWithNULsMakeTheSameTreeBothWays) {
  const std::vector<std::pair<std::string, std::string>> attributes = {
      {std::string("n\0m", 3), "1"}, {"n", "x"},  {std::string("n\0m", 3), "x"}, {std::string("n\0m", 3), "2"},
      {std::string("\0", 1), "3"},   {"", "y"},   {std::string("\0", 1), "z"},    {"", "4"},
      {std::string("n\0", 2), "w"},  {"n", "5"}};
  for (size_t first = 0; first < attributes.size(); ++first) {
    const std::string difference = BothWays([&](qot::TXMLDocument* doc) {
      Node* root = Element(doc, doc, "r");
      for (size_t i = 0; i < attributes.size(); ++i) {
        const auto& a = attributes[(first + i) % attributes.size()];
        Attribute(doc, root, a.first, a.second);
      }
    });
    EXPECT_EQ(difference, "") << "from " << first;
  }
}

// Attributes past the 32 keys from which a level's keys are hashed, repeated (a number's name read
// up to its NUL) before and after the level is hashed and after its slots grow.
TEST_F(XMLBuildEdges, RepeatedAttributesInAHashedLevelMakeTheSameTreeBothWays) {
  for (int count : {31, 32, 33, 64, 65, 200}) {
    const std::string difference = BothWays([&](qot::TXMLDocument* doc) {
      Node* root = Element(doc, doc, "r");
      for (int i = 0; i < count; ++i) {
        const std::string name = "k" + std::to_string(i);
        Attribute(doc, root, name, i % 3 ? "x" : std::to_string(i));
        if (i % 7 == 3) Attribute(doc, root, "k" + std::to_string(i / 2), "again");
        if (i % 11 == 5) Attribute(doc, root, name + std::string("\0z", 2), "7");
        if (i % 11 == 6) Attribute(doc, root, name + std::string("\0z", 2), "t");
      }
      Attribute(doc, root, "k0", "last");
      Text(doc, Element(doc, root, "e"), "1");
    });
    EXPECT_EQ(difference, "") << count << " attributes";
  }
}

// ---- memory running out ----

// What a tree must hold whatever its conversion met: each list names cells that exist and whose
// parent is the list's cell, the characters of every text lie in the buffer and end with a NUL.
std::string Unsound(const EditRes& tree) {
  const u32 cells = tree.GetCellCount();
  for (u32 i = 0; i < cells; ++i) {
    const res::TEditCell* cell = tree.GetCell(i);
    if (!cell) return "cell " + std::to_string(i) + " missing";
    if (cell->mChildCount > cell->mChildCapacity) return "cell " + std::to_string(i) + ": list over its capacity";
    if (cell->mType == res::TYPE_DICT && cell->mCount * 2 != cell->mChildCount)
      return "dictionary " + std::to_string(i) + ": count " + std::to_string(cell->mCount) + " with " +
             std::to_string(cell->mChildCount) + " entries";
    for (u32 k = 0; k < cell->mChildCount; ++k) {
      const u32 child = cell->mChildren[k];
      if (child >= cells) return "cell " + std::to_string(i) + " lists cell " + std::to_string(child) + " of " + std::to_string(cells);
      if (tree.GetCell(child)->mParent != s32(i))
        return "cell " + std::to_string(i) + " lists cell " + std::to_string(child) + " whose parent is " +
               std::to_string(tree.GetCell(child)->mParent);
    }
    if (cell->mType == res::TYPE_STRING) {
      if (u64(cell->mValue) + cell->mCount >= tree.GetCharCount())
        return "string " + std::to_string(i) + " past the characters";
      if (tree.GetChars()[cell->mValue + cell->mCount] != '\0') return "string " + std::to_string(i) + " without its NUL";
    }
  }
  return std::string();
}

std::string LargeDocument() {
  std::string text = "<root>";
  for (int i = 0; i < 3000; ++i) {
    text += "<rec id=\"" + std::to_string(i) + "\" name=\"n" + std::to_string(i) + "\"><v>" + std::to_string(i) +
            "</v><w>word" + std::to_string(i) + "</w><z/><v>0." + std::to_string(i) + "</v><k" +
            std::to_string(i % 40) + ">t</k" + std::to_string(i % 40) + "></rec>";
  }
  text += "<m>text<e/>more<e>1</e></m>";
  for (int i = 0; i < 40; ++i) text += "<wide" + std::to_string(i) + ">" + std::string(200, 'c') + "</wide" + std::to_string(i) + ">";
  text += "</root>";
  return text;
}

// The tree a conversion left, whatever it met: sound, and still a tree to edit and to convert into.
void CheckLeftTree(EditRes& tree, const qot::TXMLDocument* doc, const std::string& label,
                   std::vector<std::string>* unsound) {
  const std::string why = Unsound(tree);
  if (!why.empty()) {
    unsound->push_back(label + ": " + why);
    return;
  }
  EXPECT_TRUE(tree.GetRoot().AddPair(res::StrData("after", 5), 2).ok) << label;
  qot::CUtilTypes again;
  qot::FillFormatConverters(again);
  qot::XMLToEditRes(&tree, doc);
  EXPECT_EQ(Unsound(tree), "") << label << ", converted again";
}

// Converts the large document into a tree holding something already (so that its tables hold
// something when they grow) while the budget allocator is set by arm, and checks what the conversion
// left. Answers the requests the conversion made; ranThrough tells whether none was refused for
// want of budget.
long ConvertUnder(const std::function<void()>& arm, bool ownConverters, const std::string& label,
                  std::vector<std::string>* unsound, bool* ranThrough = nullptr) {
  test::AllocatorScope scope("budget-alloc");
  qot::CUtilTypes target;
  qot::FillFormatConverters(target);
  std::string text = LargeDocument();
  qot::TXMLDocument* doc = qot::CreateXMLDocument();
  EXPECT_EQ(qot::ParseXML(text.data(), doc), 1);
  EditRes tree;
  tree.GetRoot().AddPair(res::StrData("before", 6), 1);
  long requests;
  {
    std::unique_ptr<test::CForwardingXMLConverters> forwarding;
    if (!ownConverters) forwarding = std::make_unique<test::CForwardingXMLConverters>(target);
    qot::CUtilTypes own;
    qot::FillFormatConverters(own);
    test::BudgetAllocator::Requests() = 0;
    arm();
    qot::XMLToEditRes(&tree, doc);
    requests = test::BudgetAllocator::Requests();
    if (ranThrough) *ranThrough = test::BudgetAllocator::Budget() != 0;
    test::BudgetAllocator::Budget() = -1;
    test::BudgetAllocator::RefuseOnly() = -1;
  }
  CheckLeftTree(tree, doc, label, unsound);
  qot::DestroyXMLDocument(doc);
  return requests;
}

// Allocation n of a conversion fails, for every n until one runs through: the builder must not crash
// or overrun (the sanitizers watch), and the tree must stay sound and editable.
void RunOutAtEachAllocation(bool ownConverters, std::vector<std::string>* unsound) {
  test::BudgetAllocatorFactory factory;
  bool ranThrough = false;
  for (long budget = 0; budget <= 20000 && !ranThrough; ++budget)
    ConvertUnder([budget] { test::BudgetAllocator::Budget() = budget; }, ownConverters,
                 "budget " + std::to_string(budget), unsound, &ranThrough);
}

// One allocation of a conversion refused, each in turn, the others served: what is built after a
// refusal must still leave a sound tree.
TEST_F(XMLBuildEdges, OneRefusedAllocationLeavesASoundTree) {
  test::BudgetAllocatorFactory factory;
  std::vector<std::string> unsound;
  // A first conversion refusing nothing counts the requests.
  const long requests = ConvertUnder([] {}, true, "none refused", &unsound);
  EXPECT_GT(requests, 0);
  for (long refused = 0; refused < requests; ++refused)
    ConvertUnder([refused] { test::BudgetAllocator::RefuseOnly() = refused; }, true,
                 "refused " + std::to_string(refused), &unsound);
  EXPECT_TRUE(unsound.empty()) << unsound.size() << " refusals, first: " << unsound.front();
}

TEST_F(XMLBuildEdges, MemoryRunningOutLeavesASoundTree) {
  std::vector<std::string> unsound;
  RunOutAtEachAllocation(true, &unsound);
  EXPECT_TRUE(unsound.empty()) << unsound.size() << " budgets, first: " << unsound.front();
}

}  // namespace
