/*
 * Checks the text form of identities and that U_CreateIdentity hands out distinct values across
 * threads, the first two in a process being 2 and 3.
 */
#include "model/Identity.h"

#include <gtest/gtest.h>

#include <set>
#include <sstream>
#include <thread>
#include <cstdlib>
#include <vector>

TEST(Identity, TextFormAndNoIdentity) {
  EXPECT_EQ(Identity::NoIdentity.value(), 0);
  EXPECT_EQ(Identity(42).toString(), "[Identity 42]");
  std::ostringstream os;
  os << Identity(7);
  EXPECT_EQ(os.str(), "[Identity 7]");
}

TEST(Identity, ConcurrentCallersNeverShareAnIdentity) {
  constexpr int kThreads = 8, kPerThread = 500;
  std::vector<std::vector<int64_t>> got(kThreads);
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t)
    threads.emplace_back([&, t] {
      for (int i = 0; i < kPerThread; ++i) got[t].push_back(U_CreateIdentity().value());
    });
  for (auto& th : threads) th.join();
  std::set<int64_t> all;
  for (auto& v : got) all.insert(v.begin(), v.end());
  EXPECT_EQ(all.size(), size_t(kThreads * kPerThread));
  // Every issued value is at least 2, above NoIdentity's 0.
  EXPECT_GE(*all.begin(), 2);
}

// EXPECT_EXIT runs the block in a child process and matches the pattern against its standard
// error, so each issued identity must be logged there as shown.
TEST(IdentityDeathTest, FirstIssuedInAProcessIsTwoThenThree) {
  // A fresh process (the death-test child) has issued no identity yet.
  EXPECT_EXIT(
      {
        const bool ok = U_CreateIdentity() == Identity(2) && U_CreateIdentity().value() == 3;
        std::exit(ok ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "new Identity: \\[Identity 2\\]\nnew Identity: \\[Identity 3\\]\n");
}
