/*
 * Tests the object tree: the order of the child list, the deletion of children with their owner,
 * the counters, Close on automatic and refusing objects, where tree closing stops, the watcher,
 * and the default and named text. Probe logs each CanClose as "ask name" and each destruction as
 * "~name".
 */
#include "framework/objet.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

std::vector<std::string> g_events;

// A heap object that records its destruction and answers CanClose as told.
class Probe : public OBJET {
 public:
  Probe(OBJET* owner, std::string name, int canClose = 1, int32_t automatic = 0)
      : OBJET(owner, automatic), name_(std::move(name)), canClose_(canClose) {}
  ~Probe() override { g_events.push_back("~" + name_); }
  int CanClose() override {
    g_events.push_back("ask " + name_);
    return canClose_;
  }

 private:
  std::string name_;
  int canClose_;
};

class ObjectModel : public ::testing::Test {
 protected:
  void SetUp() override { g_events.clear(); }
};

TEST_F(ObjectModel, ChildrenAreListedMostRecentFirstAndDeletedSo) {
  const int32_t live = OBJET::LiveObjects();
  auto* owner = new Probe(nullptr, "owner");
  auto* a = new Probe(owner, "a");
  auto* b = new Probe(owner, "b");
  auto* c = new Probe(owner, "c");
  EXPECT_EQ(OBJET::LiveObjects(), live + 4);
  EXPECT_EQ(owner->firstChild(), c);
  EXPECT_EQ(owner->lastChild(), a);
  EXPECT_EQ(c->nextSibling(), b);
  EXPECT_EQ(a->previousSibling(), b);
  EXPECT_EQ(owner->childrenAdded(), 3);

  // Deleting a middle child links its two neighbours to each other and counts one removal at the
  // owner.
  delete b;
  EXPECT_EQ(c->nextSibling(), a);
  EXPECT_EQ(a->previousSibling(), c);
  EXPECT_EQ(owner->childrenRemoved(), 1);

  g_events.clear();
  delete owner;
  EXPECT_EQ(g_events, (std::vector<std::string>{"~owner", "~c", "~a"}))
      << "the owner's own destructor body runs first, then its children go, most recent first";
  EXPECT_EQ(OBJET::LiveObjects(), live);
}

TEST_F(ObjectModel, DestroyingAnOwnerCountsItsChildren) {
  Probe owner(nullptr, "owner");
  new Probe(&owner, "1");
  new Probe(&owner, "2");
  new Probe(&owner, "3");
  EXPECT_EQ(owner.childrenRemoved(), 0);
  while (owner.firstChild()) delete owner.firstChild();
  // Deleting children by hand counts just as deletion through the owner does, and after the last
  // one the tail is null too.
  EXPECT_EQ(owner.childrenRemoved(), 3);
  EXPECT_EQ(owner.lastChild(), nullptr);
}

TEST_F(ObjectModel, Close) {
  // The object is automatic, so Close leaves this stack object alive.
  Probe automatic(nullptr, "auto", 1, 1);
  EXPECT_EQ(automatic.Close(), 1) << "an automatic object is not deleted";
  EXPECT_EQ(g_events, (std::vector<std::string>{"ask auto"}));

  auto* refusing = new Probe(nullptr, "refusing", 0);
  EXPECT_EQ(refusing->Close(), 0);
  EXPECT_EQ(g_events.back(), "ask refusing");
  // Close refused, so the object is still alive and the test deletes it itself.
  delete refusing;

  g_events.clear();
  auto* willing = new Probe(nullptr, "willing");
  EXPECT_EQ(willing->Close(), 1);
  EXPECT_EQ(g_events, (std::vector<std::string>{"ask willing", "~willing"}));
}

TEST_F(ObjectModel, CloseTreeStopsAtTheFirstRefusal) {
  // The owner is automatic, so a full tree close would not delete the stack object; the heap
  // children still left are deleted with it at scope end.
  Probe owner(nullptr, "owner", 1, 1);
  new Probe(&owner, "earliest");
  new Probe(&owner, "refuses", 0);
  new Probe(&owner, "latest");
  // The walk is most recent first: latest is asked and deleted, refuses ends it, and earliest is
  // never asked.
  EXPECT_EQ(owner.CloseTree(1), 0);
  EXPECT_EQ(g_events, (std::vector<std::string>{"ask latest", "~latest", "ask refuses"}));
  ASSERT_EQ(owner.childrenAdded() - owner.childrenRemoved(), 2) << "the refusing and the earlier child remain";

  g_events.clear();
  // refuses is now the first child, so the walk stops at it at once.
  EXPECT_EQ(owner.CloseTree(0), 0) << "asking the tree closes nothing";
  EXPECT_EQ(g_events, (std::vector<std::string>{"ask refuses"}));
}

TEST_F(ObjectModel, CloseTreeAsksOrClosesTheObjectLast) {
  auto* owner = new Probe(nullptr, "owner", 0);
  new Probe(owner, "child");
  // The child has no children, so its CloseTree is just its CanClose; the owner is asked last.
  EXPECT_EQ(owner->CloseTree(0), 0) << "the answer of the object's own CanClose";
  EXPECT_EQ(g_events, (std::vector<std::string>{"ask child", "ask owner"}));
  g_events.clear();
  // The child is deleted, but the owner refuses and stays, so the test deletes it.
  EXPECT_EQ(owner->CloseTree(1), 0);
  EXPECT_EQ(g_events, (std::vector<std::string>{"ask child", "~child", "ask owner"}));
  delete owner;
}

TEST_F(ObjectModel, TheWatcherIsClearedOnDestruction) {
  OBJET* watched = new Probe(nullptr, "watched");
  // The watcher is the test's own pointer variable, so the destructor nulls it.
  watched->SetWatcher(&watched);
  delete watched;
  EXPECT_EQ(watched, nullptr);
}

TEST_F(ObjectModel, DefaultTextAndOrder) {
  Probe object(nullptr, "o");
  // 11 bytes hold any 32-bit value in decimal plus the terminator.
  char buffer[11] = "untouched";
  object.GetText(0, nullptr, 0);
  object.GetText(7, buffer, 0);
  EXPECT_STREQ(buffer, "0") << "the type value, whatever the size";
  Probe other(nullptr, "other");
  EXPECT_EQ(object.IsAbove(&other), &other < &object ? 1 : 0);
  EXPECT_EQ(object.IsAbove(&object), 0);
  EXPECT_EQ(object.HasId(0), 0);
}

TEST_F(ObjectModel, AutoObjet) {
  AUTO_OBJET group(nullptr, "Groupe des BMPs");
  EXPECT_STREQ(group.name(), "Groupe des BMPs");
  EXPECT_EQ(group.Close(), 1);
  char buffer[10];
  group.GetText(0, buffer, sizeof buffer);
  EXPECT_STREQ(buffer, "Groupe de");
  const std::string longName(100, 'n');
  // Names are cut to kNameSize - 1 = 79 characters; the temporary lives until the full expression
  // ends, so name() is still valid here.
  EXPECT_EQ(std::string(AUTO_OBJET(nullptr, longName.c_str()).name()), std::string(79, 'n'));
  EXPECT_STREQ(AUTO_OBJET(nullptr, nullptr).name(), "");
}

}  // namespace
