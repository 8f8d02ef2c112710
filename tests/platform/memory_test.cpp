// The process's heaps: threads started after ShareFewHeaps share two, where
// each would otherwise hold 64 MB of address space of its own.
#include "platform/memory.h"

#include <gtest/gtest.h>
#include <malloc.h>

#include <barrier>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

namespace {

// The heaps the allocator reports.
int HeapCount() {
  char* text = nullptr;
  size_t size = 0;
  FILE* out = open_memstream(&text, &size);
  malloc_info(0, out);
  std::fclose(out);
  int count = 0;
  for (const char* at = text; (at = std::strstr(at, "<heap nr=")) != nullptr; ++at) ++count;
  std::free(text);
  return count;
}

#if !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__)
// (The sanitizers' allocators keep heaps of their own.)
// A fresh process (no thread has allocated yet) in which eight threads, all
// alive at once, each allocate.
TEST(MemoryDeathTest, ThreadsShareTwoHeaps) {
  EXPECT_EXIT(
      {
        platform::ShareFewHeaps();
        std::barrier together(8);
        std::vector<std::thread> threads;
        for (int n = 0; n < 8; ++n) {
          threads.emplace_back([&] {
            volatile char* block = static_cast<char*>(std::malloc(64));
            block[0] = 1;
            together.arrive_and_wait();
            std::free(const_cast<char*>(block));
          });
        }
        for (std::thread& thread : threads) thread.join();
        const int heaps = HeapCount();
        std::fprintf(stderr, "heaps: %d\n", heaps);
        std::_Exit(heaps <= 2 ? 0 : 1);
      },
      testing::ExitedWithCode(0), "heaps: [12]\n");
}
#endif

}  // namespace
