#include "window/box_keys.h"

#include <algorithm>

namespace {
constexpr uint32_t kVkReturn = 13, kVkEscape = 27;
}  // namespace

void BoxKeys::released(uint32_t virtualKey) {
  held_.erase(std::remove(held_.begin(), held_.end(), virtualKey), held_.end());
}

bool BoxKeys::acts(uint32_t virtualKey, bool repeat) const {
  if (repeat && (virtualKey == kVkReturn || virtualKey == kVkEscape)) return false;
  return std::find(held_.begin(), held_.end(), virtualKey) == held_.end();
}
