// What a test does when a server it needs (its own Xvfb, window manager or
// sound server) cannot start: where ZEP_REQUIRE_TEST_SERVERS=1 (CI sets it)
// the test fails with the reason, so a missing package never leaves CI
// green; elsewhere it skips with the reason.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>

inline bool TestServersRequired() {
  const char* value = std::getenv("ZEP_REQUIRE_TEST_SERVERS");
  return value && std::strcmp(value, "1") == 0;
}

// Ends the test (from its body or SetUp) for a server that did not start.
#define SERVER_UNAVAILABLE(why)                            \
  do {                                                     \
    if (TestServersRequired()) {                           \
      GTEST_FAIL() << "test server required: " << (why);   \
    } else {                                               \
      GTEST_SKIP() << (why);                               \
    }                                                      \
  } while (0)
