// The pass rule of dtl::listener_list, case by case: what the first listener does to the list during
// a pass, and who is called in that pass and in the next.
#include <gtest/gtest.h>

#include <string>

#include "qot/dtl/delegate.h"
#include "qot/dtl/listener_list.h"

namespace {
using namespace qoz;

using TDelegate = dtl::delegate<void()>;
using TList = dtl::listener_list<TDelegate>;

struct TListener {
  int id = 0;
  std::string* log = nullptr;
  TList** list = nullptr;
  // What this listener does to the list when called.
  TListener* remove = nullptr;
  TListener* add = nullptr;
  bool destroy = false;

  TDelegate Delegate() { return dtl::make_delegate(this, &TListener::On); }
  void On() {
    *log += char('0' + id);
    if (remove) (*list)->remove(remove->Delegate());
    if (add) (*list)->push_back(add->Delegate());
    if (destroy) {
      delete *list;
      *list = nullptr;
    }
  }
};

TEST(ListenerList, APassFollowsTheRuleWhateverTheListenersDo) {
  struct Case {
    const char* name;
    int removes;    // the listener that listener 0 removes, -1 for none
    bool addsNew;   // listener 0 adds listener 9
    bool destroys;  // listener 0 destroys the list
    const char* first;
    const char* second;
  } cases[] = {
      {"nothing", -1, false, false, "012", "012"},
      {"removes itself", 0, false, false, "012", "12"},
      {"removes a later one", 2, false, false, "01", "01"},
      {"adds one, heard from the next pass", -1, true, false, "012", "0129"},
      {"destroys the list, the pass stops", -1, false, true, "0", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string log;
    TList* list = new TList;
    TListener l[3];
    TListener added;
    for (int i = 0; i < 3; ++i) l[i] = TListener{i, &log, &list};
    added = TListener{9, &log, &list};
    if (c.removes >= 0) l[0].remove = &l[c.removes];
    if (c.addsNew) l[0].add = &added;
    l[0].destroy = c.destroys;
    for (TListener& x : l) list->push_back(x.Delegate());
    list->call_each();
    EXPECT_EQ(log, c.first);
    log.clear();
    l[0].remove = nullptr;
    l[0].add = nullptr;
    if (list) list->call_each();
    EXPECT_EQ(log, c.second);
    delete list;
  }
}

// More than the 16 listeners a pass copies on the stack: the same rule over the heap copy.
TEST(ListenerList, LongListsFollowTheSameRule) {
  std::string log;
  TList* list = new TList;
  TListener l[20];
  for (int i = 0; i < 20; ++i) l[i] = TListener{i % 10, &log, &list};
  l[0].remove = &l[19];
  for (TListener& x : l) list->push_back(x.Delegate());
  list->call_each();
  EXPECT_EQ(log, "0123456789012345678");
  delete list;
}

}  // namespace
