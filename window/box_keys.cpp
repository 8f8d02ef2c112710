#include "window/box_keys.h"

#include <algorithm>

namespace {

constexpr uint32_t kVkReturn = 13, kVkEscape = 27;

bool contains(const std::vector<uint32_t>& keys, uint32_t key) {
  return std::find(keys.begin(), keys.end(), key) != keys.end();
}

void remove(std::vector<uint32_t>* keys, uint32_t key) {
  keys->erase(std::remove(keys->begin(), keys->end(), key), keys->end());
}

}  // namespace

void BoxKeys::released(uint32_t virtualKey) {
  remove(&held_, virtualKey);
  remove(&down_, virtualKey);
  if (!contains(released_, virtualKey)) released_.push_back(virtualKey);
}

bool BoxKeys::acts(uint32_t virtualKey, bool repeat) {
  if (contains(held_, virtualKey)) return false;
  const bool wasDown = contains(down_, virtualKey);
  if (!wasDown) down_.push_back(virtualKey);
  if (virtualKey != kVkReturn && virtualKey != kVkEscape) return true;
  // A repeat by the box's own record; or by SDL's mark, unless the box saw
  // the key let go since it opened (then SDL missed that release).
  return !wasDown && !(repeat && !contains(released_, virtualKey));
}

bool BoxKeys::heldSinceOpening(uint32_t virtualKey) const { return contains(held_, virtualKey); }
