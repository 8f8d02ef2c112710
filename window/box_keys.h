// The keys of the engine's boxes, the message box and the text-input box
// alike: a key already down when a box opens does nothing until it has been
// let go (a player holding Return through the text before a box answers
// nothing), and the auto-repeat of Return or Escape never answers a box;
// the other keys (Backspace, Delete, the arrows) keep their repeats.
// SDL's repeat mark is not the whole story: SDL forgets a held key when the
// focus moves to a box of its own window (its next repeat comes as a fresh
// press), and can drop a key's release that the display server sent (its
// next press then comes marked as a repeat). So the box also keeps its own
// record of what went down and up, the display server's releases included.
#pragma once

#include <cstdint>
#include <utility>
#include <vector>

class BoxKeys {
 public:
  // held: the keys down when the box opens (Windows virtual-key numbers).
  explicit BoxKeys(std::vector<uint32_t> held) : held_(std::move(held)) {}

  // The key went up (SDL's key-up or the display server's release): its
  // next press acts.
  void released(uint32_t virtualKey);
  // Whether a key-down acts in the box (repeat: SDL marks it as the key's
  // auto-repeat); it is noted as down.
  bool acts(uint32_t virtualKey, bool repeat);
  // Whether the key was down when the box opened and is not let go yet.
  bool heldSinceOpening(uint32_t virtualKey) const;

 private:
  std::vector<uint32_t> held_;      // down when the box opened, not yet let go
  std::vector<uint32_t> down_;      // pressed in the box, not yet let go
  std::vector<uint32_t> released_;  // let go at least once since the box opened
};
