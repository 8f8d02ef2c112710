// The keys of the engine's boxes, the message box and the text-input box
// alike: a key already down when a box opens does nothing until it has been
// let go (a player holding Return through the text before a box answers
// nothing), and the auto-repeat of Return or Escape never answers a box;
// the other keys (Backspace, Delete, the arrows) keep their repeats.
#pragma once

#include <cstdint>
#include <utility>
#include <vector>

class BoxKeys {
 public:
  // held: the keys down when the box opens (Windows virtual-key numbers).
  explicit BoxKeys(std::vector<uint32_t> held) : held_(std::move(held)) {}

  // The key went up: its next press acts.
  void released(uint32_t virtualKey);
  // Whether a key-down (repeat: the key's auto-repeat) acts in the box.
  bool acts(uint32_t virtualKey, bool repeat) const;

 private:
  std::vector<uint32_t> held_;
};
