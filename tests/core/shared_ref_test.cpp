// SharedRef: counting, copying and moving, the single delete through the
// type the object was made with, and counting from several threads.
#include <gtest/gtest.h>

#include <atomic>
#include <barrier>
#include <thread>
#include <utility>
#include <vector>

#include "core/shared_ref.h"

namespace {

// Counts its own destructions.
struct Tracked {
  // The death counter lives outside the object, so a test can still read it after the last
  // reference has deleted the object.
  explicit Tracked(int* deaths, int value = 0) : deaths(deaths), value(value) {}
  ~Tracked() { ++*deaths; }
  int* deaths;
  int value;
};

// A base without a virtual destructor: deleting a Derived through it would
// skip ~Derived, so only a delete through the made type is seen.
struct PlainBase {
  int baseValue = 1;
};
// ~Derived runs only if the delete goes through a Derived pointer. A death count of 1 therefore
// shows that deletion used the type the object was made with.
struct Derived : PlainBase {
  explicit Derived(int* deaths) : deaths(deaths) {}
  ~Derived() { ++*deaths; }
  int* deaths;
};

struct Left {
  int left = 10;
};
struct Right {
  int right = 20;
};
// Right is the second base, so its subobject sits at a nonzero offset inside Both. Converting to
// Right must shift the pointer, while deletion must still go through Both.
struct Both : Left, Right {
  explicit Both(int* deaths) : deaths(deaths) {}
  ~Both() { ++*deaths; }
  int* deaths;
};

// Default construction and nullptr construction both give an empty reference. Copying an empty
// reference keeps the count at 0, and the copy compares equal to the original because both point
// to null.
TEST(SharedRefTest, EmptyReferenceHasNoObjectAndZeroCount) {
  SharedRef<int> empty;
  SharedRef<int> fromNullptr = nullptr;
  EXPECT_FALSE(empty);
  EXPECT_EQ(empty.get(), nullptr);
  EXPECT_EQ(empty.useCount(), 0);
  EXPECT_FALSE(fromNullptr);
  EXPECT_EQ(fromNullptr.useCount(), 0);
  SharedRef<int> copy = empty;
  EXPECT_EQ(copy.useCount(), 0);
  EXPECT_TRUE(copy == empty);
}

// A null raw pointer must not start a count, so useCount stays 0 rather than 1.
TEST(SharedRefTest, NullPointerGivesEmptyReference) {
  SharedRef<Tracked> ref(static_cast<Tracked*>(nullptr));
  EXPECT_FALSE(ref);
  EXPECT_EQ(ref.get(), nullptr);
  EXPECT_EQ(ref.useCount(), 0);
  SharedRef<Tracked> copy = ref;
  EXPECT_EQ(copy.useCount(), 0);
}

TEST(SharedRefTest, NewReferenceOwnsObjectWithCountOne) {
  int deaths = 0;
  auto* object = new Tracked(&deaths, 5);
  SharedRef<Tracked> ref(object);
  EXPECT_TRUE(ref);
  EXPECT_EQ(ref.get(), object);
  EXPECT_EQ(ref->value, 5);
  EXPECT_EQ(&*ref, object);
  EXPECT_EQ(ref.useCount(), 1);
  EXPECT_EQ(deaths, 0);
}

// Three copies share one count. Leaving the inner scope drops two of them, bringing the count back
// to 1, and leaving the outer scope deletes the object exactly once.
TEST(SharedRefTest, CopiesShareTheCountAndLastOneDeletesOnce) {
  int deaths = 0;
  {
    SharedRef<Tracked> a(new Tracked(&deaths));
    {
      SharedRef<Tracked> b = a;
      SharedRef<Tracked> c(b);
      EXPECT_EQ(a.useCount(), 3);
      EXPECT_EQ(c.useCount(), 3);
      EXPECT_EQ(b.get(), a.get());
      EXPECT_TRUE(a == c);
    }
    EXPECT_EQ(a.useCount(), 1);
    EXPECT_EQ(deaths, 0);
  }
  EXPECT_EQ(deaths, 1);
}

// A move takes over the pointer and the count and leaves the source empty, so the count stays at 1
// throughout.
TEST(SharedRefTest, MoveTransfersWithoutCounting) {
  int deaths = 0;
  SharedRef<Tracked> a(new Tracked(&deaths));
  Tracked* object = a.get();
  SharedRef<Tracked> b = std::move(a);
  EXPECT_FALSE(a);  // a moved-from ref is empty
  EXPECT_EQ(a.useCount(), 0);
  EXPECT_EQ(b.get(), object);
  EXPECT_EQ(b.useCount(), 1);
  SharedRef<Tracked> c;
  c = std::move(b);
  EXPECT_FALSE(b);
  EXPECT_EQ(c.useCount(), 1);
  EXPECT_EQ(deaths, 0);
  c.reset();
  EXPECT_EQ(deaths, 1);
}

// The assignment a = b drops a's only reference, which deletes the first object. b's count becomes
// 3, held by b, keep and a. Self-assignment must not release before it acquires, or the count
// would reach 0 and the object would be deleted.
TEST(SharedRefTest, AssignmentReleasesTheOldObject) {
  int firstDeaths = 0;
  int secondDeaths = 0;
  SharedRef<Tracked> a(new Tracked(&firstDeaths, 1));
  SharedRef<Tracked> b(new Tracked(&secondDeaths, 2));
  SharedRef<Tracked> keep = b;
  a = b;
  EXPECT_EQ(firstDeaths, 1);
  EXPECT_EQ(a->value, 2);
  EXPECT_EQ(b.useCount(), 3);
  b = SharedRef<Tracked>();
  keep = nullptr;
  EXPECT_EQ(a.useCount(), 1);
  EXPECT_EQ(secondDeaths, 0);
  SharedRef<Tracked>& alias = a;
  a = alias;  // self-assignment keeps the object
  EXPECT_EQ(a.useCount(), 1);
  EXPECT_EQ(secondDeaths, 0);
  a.reset();
  EXPECT_EQ(secondDeaths, 1);
  EXPECT_FALSE(a);
  a.reset();  // resetting an empty ref is harmless
  EXPECT_EQ(secondDeaths, 1);
}

// Swap exchanges the objects together with their counts. a takes the object that b and extra
// share, with count 2, and b takes the one that had count 1.
TEST(SharedRefTest, SwapExchangesObjectsAndKeepsCounts) {
  int deaths = 0;
  SharedRef<Tracked> a(new Tracked(&deaths, 1));
  SharedRef<Tracked> b(new Tracked(&deaths, 2));
  SharedRef<Tracked> extra = b;
  a.swap(b);
  EXPECT_EQ(a->value, 2);
  EXPECT_EQ(b->value, 1);
  EXPECT_EQ(a.useCount(), 2);
  EXPECT_EQ(b.useCount(), 1);
  EXPECT_EQ(deaths, 0);
}

// The base reference shares the derived reference's count, which becomes 2. Once the derived
// reference is gone, the base holds the count at 1, and its release still runs ~Derived.
TEST(SharedRefTest, BaseRefFromDerivedRefDeletesTheDerived) {
  int deaths = 0;
  {
    SharedRef<PlainBase> base;
    {
      SharedRef<Derived> derived(new Derived(&deaths));
      base = derived;
      EXPECT_EQ(derived.useCount(), 2);
      EXPECT_EQ(base.get(), static_cast<PlainBase*>(derived.get()));
    }
    EXPECT_EQ(deaths, 0);
    EXPECT_EQ(base.useCount(), 1);
    EXPECT_EQ(base->baseValue, 1);
  }
  EXPECT_EQ(deaths, 1);
}

// Even when a Derived pointer goes straight into a base reference, the Derived type must be kept
// for the delete.
TEST(SharedRefTest, BaseRefMadeFromDerivedPointerDeletesTheDerived) {
  int deaths = 0;
  { SharedRef<PlainBase> base(new Derived(&deaths)); }
  EXPECT_EQ(deaths, 1);
}

// Because of the Left subobject, right's address differs from both's. After both is reset, right
// alone keeps the object alive with count 1.
TEST(SharedRefTest, ConversionToSecondBaseAdjustsThePointer) {
  int deaths = 0;
  {
    SharedRef<Both> both(new Both(&deaths));
    SharedRef<Right> right = both;
    ASSERT_NE(static_cast<void*>(right.get()), static_cast<void*>(both.get()));
    EXPECT_EQ(right.get(), static_cast<Right*>(both.get()));
    EXPECT_EQ(right->right, 20);
    both.reset();
    EXPECT_EQ(deaths, 0);
    EXPECT_EQ(right.useCount(), 1);
  }
  EXPECT_EQ(deaths, 1);
}

// MakeSharedRef forwards its arguments to the constructor of Tracked.
TEST(SharedRefTest, MakeSharedRefBuildsWithArguments) {
  int deaths = 0;
  {
    SharedRef<Tracked> ref = MakeSharedRef<Tracked>(&deaths, 9);
    EXPECT_EQ(ref->value, 9);
    EXPECT_EQ(ref.useCount(), 1);
  }
  EXPECT_EQ(deaths, 1);
}

// Each of 8 threads copies and moves 20000 times and then holds 1000 copies. Between the two
// barriers the main thread expects a count of 1 + 8 * 1000 = 8001. A lost update would show up as
// a wrong count or as an early death.
TEST(SharedRefTest, ConcurrentCopiesKeepTheCountExact) {
  constexpr int kThreads = 8;
  constexpr int kHeld = 1000;
  constexpr int kChurn = 20000;
  int deaths = 0;
  SharedRef<Tracked> root(new Tracked(&deaths));
  // The value starts at -1 so that a count that was never recorded cannot match the expected
  // total.
  std::atomic<long> countWhileHeld{-1};
  // The held barrier ensures every copy exists before the count is read. The release barrier keeps
  // the copies alive until that read is done.
  std::barrier held(kThreads + 1);
  std::barrier release(kThreads + 1);
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&] {
      for (int i = 0; i < kChurn; ++i) {
        SharedRef<Tracked> temporary = root;
        SharedRef<Tracked> moved = std::move(temporary);
      }
      // These copies are destroyed when the lambda returns after the release barrier, which brings
      // the count back to 1.
      std::vector<SharedRef<Tracked>> mine(kHeld, root);
      held.arrive_and_wait();
      release.arrive_and_wait();
    });
  }
  held.arrive_and_wait();
  countWhileHeld = root.useCount();
  release.arrive_and_wait();
  for (std::thread& thread : threads) thread.join();
  EXPECT_EQ(countWhileHeld.load(), 1 + kThreads * kHeld);
  EXPECT_EQ(root.useCount(), 1);
  EXPECT_EQ(deaths, 0);
  root.reset();
  EXPECT_EQ(deaths, 1);
}

// In each round, 6 threads own one reference each and reset them together after a shared barrier,
// so their decrements race. Exactly one decrement must reach zero, so the death count after round
// r must be r + 1.
TEST(SharedRefTest, LastReleaseRacingOnThreadsDeletesExactlyOnce) {
  constexpr int kThreads = 6;
  constexpr int kRounds = 300;
  std::atomic<int> deaths{0};
  struct Counted {
    explicit Counted(std::atomic<int>* deaths) : deaths(deaths) {}
    ~Counted() { deaths->fetch_add(1); }
    std::atomic<int>* deaths;
  };
  for (int round = 0; round < kRounds; ++round) {
    std::vector<SharedRef<Counted>> refs;
    {
      SharedRef<Counted> origin(new Counted(&deaths));
      refs.assign(kThreads, origin);
    }
    std::barrier start(kThreads);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
      threads.emplace_back([&, t] {
        // Moving the reference out of the vector means the last release always happens on one of
        // the racing threads.
        SharedRef<Counted> mine = std::move(refs[t]);
        start.arrive_and_wait();
        mine.reset();
      });
    }
    for (std::thread& thread : threads) thread.join();
    ASSERT_EQ(deaths.load(), round + 1) << "round " << round;
  }
}

}  // namespace
