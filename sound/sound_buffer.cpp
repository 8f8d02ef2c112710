// The secondary buffers' calls: range checks, the two-region lock through a
// staging copy (so the callback never reads bytes while they are written),
// and the release that shuts the callback out. Any thread; every call takes
// the buffer's lock only briefly (a lock copies the locked bytes once).
#include "sound/sound_buffer.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <new>

#include "core/log.h"

using mixer_detail::SharedPcm;
using mixer_detail::SteadyMicros;
using mixer_detail::Voice;
using mixer_detail::VoiceList;

namespace {

// A staging copy larger than this (a whole tone, a cleared stream buffer) is
// freed at unlock instead of being kept for the next lock.
constexpr size_t kKeptStagingBytes = 256 * 1024;

// Logs the call and the rejected value, and returns the error so callers can return it directly.
int32_t OutOfRange(const char16_t* call, int64_t value) {
  LogWrite(LOG_DEBUG, u"SoundBuffer::%s() : %I64d is out of range\n", call, value);
  return kBufferInvalidParam;
}

}  // namespace

// Monotonic microseconds. The render's start times are compared against this same base.
int64_t mixer_detail::SteadyMicros() {
  return std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

// Gives the time the last rendered block runs out: its start plus its length. A start of 1,000,000
// µs with 480 frames at 48000 Hz gives 1,010,000. The result is 0 before any render or with no
// rate.
int64_t mixer_detail::VoiceList::renderedUntilMicros() const {
  for (;;) {
    // Read between two looks at the render's number, as the paced cursors do.
    const uint64_t serial = renderSerial.load(std::memory_order_acquire);
    const int64_t began = renderMicros.load(std::memory_order_relaxed);
    const int64_t frames = renderFrames.load(std::memory_order_relaxed);
    const int64_t rate = renderRate.load(std::memory_order_relaxed);
    std::atomic_thread_fence(std::memory_order_acquire);
    // An odd number means a render is writing its figures, and a changed number means they may be
    // torn, so the loop reads again.
    if (serial & 1 || renderSerial.load(std::memory_order_relaxed) != serial) continue;
    if (serial == 0 || rate < 1) return 0;
    return began + frames * 1000000 / rate;
  }
}

bool SoundBufferFormat::isPlayable() const {
  return (bitsPerSample == 8 || bitsPerSample == 16) && (channels == 1 || channels == 2) &&
         sampleRate >= int32_t(kBufferFrequencyMin) && sampleRate <= int32_t(kBufferFrequencyMax);
}

SoundBuffer::SoundBuffer(std::shared_ptr<mixer_detail::VoiceList> list, std::shared_ptr<Voice> voice)
    : list_(std::move(list)), voice_(std::move(voice)) {}

// The voice is marked released under the sample lock first. It is then removed from the list under
// the list lock, and the version bump shows the list changed.
SoundBuffer::~SoundBuffer() {
  {
    // Taking the lock waits for a render that is mixing this buffer; after
    // it, render sees the flag and passes the buffer over.
    std::lock_guard<std::mutex> guard(voice_->pcm->mutex);
    voice_->released = true;
    voice_->playing = false;
    voice_->locked = false;
    voice_->active.store(false, std::memory_order_relaxed);
  }
  std::lock_guard<std::mutex> guard(list_->mutex);
  auto& voices = list_->voices;
  voices.erase(std::remove(voices.begin(), voices.end(), voice_), voices.end());
  list_->version.fetch_add(1, std::memory_order_release);
}

int32_t SoundBuffer::lock(uint32_t offset, uint32_t bytes, void** first, uint32_t* firstBytes, void** second,
                          uint32_t* secondBytes, uint32_t flags) {
  // second may be null: then only the part up to the buffer's end is given, and nothing wraps to
  // the start.
  if (!first || !firstBytes || (second && !secondBytes)) {
    LogWrite(LOG_DEBUG, u"SoundBuffer::lock() : null result pointer\n");
    return kBufferInvalidParam;
  }
  *first = nullptr;
  *firstBytes = 0;
  if (second) {
    *second = nullptr;
    *secondBytes = 0;
  }
  Voice& v = *voice_;
  SharedPcm& pcm = *v.pcm;
  const uint32_t total = size();
  std::lock_guard<std::mutex> guard(pcm.mutex);
  // Each buffer takes one lock at a time until unlock.
  if (v.locked) {
    LogWrite(LOG_DEBUG, u"SoundBuffer::lock() : already locked\n");
    return kBufferInvalidCall;
  }
  if (flags & kLockFromWriteCursor) {
    const uint32_t align = uint32_t(pcm.format.blockAlign());
    const uint32_t frame = uint32_t(v.position >> 32);
    // The write cursor is one frame past the mixer's frame while playing, wrapping at the end.
    // With 100 frames, frame 99 and 4-byte frames, the offset is 0.
    offset = (v.playing ? (frame + 1) % pcm.frames : frame) * align;
  }
  if (flags & kLockEntireBuffer) bytes = total;
  if (offset >= total) return OutOfRange(u"lock", offset);
  if (bytes == 0 || bytes > total) return OutOfRange(u"lock", bytes);
  // Total 1000, offset 800 and 300 bytes give a head of 200 and a tail of 100 read from the
  // buffer's start.
  const uint32_t head = std::min(bytes, total - offset);
  const uint32_t tail = second ? bytes - head : 0;
  try {
    // Staging only grows here. A failed allocation leaves the buffer unlocked and reports out of
    // memory.
    if (staging_.size() < size_t(head) + tail) staging_.resize(size_t(head) + tail);
  } catch (const std::bad_alloc&) {
    LogWrite(LOG_DEBUG, u"SoundBuffer::lock() : no memory for %u bytes\n", head + tail);
    return kBufferOutOfMemory;
  }
  // The caller sees the current samples in the copy, while the render keeps reading the shared
  // bytes untouched.
  memcpy(staging_.data(), pcm.bytes.data() + offset, head);
  memcpy(staging_.data() + head, pcm.bytes.data(), tail);
  // The offset and region sizes are kept so unlock can check the pointers and know where to store.
  v.locked = true;
  v.lockOffset = offset;
  v.lockFirst = head;
  v.lockSecond = tail;
  *first = staging_.data();
  *firstBytes = head;
  if (tail > 0) {
    *second = staging_.data() + head;
    *secondBytes = tail;
  }
  return kBufferOk;
}

int32_t SoundBuffer::unlock(void* first, uint32_t firstBytes, void* second, uint32_t secondBytes) {
  Voice& v = *voice_;
  SharedPcm& pcm = *v.pcm;
  std::lock_guard<std::mutex> guard(pcm.mutex);
  if (!v.locked) {
    LogWrite(LOG_DEBUG, u"SoundBuffer::unlock() : not locked\n");
    return kBufferInvalidCall;
  }
  // Only the pointers lock gave are accepted. The sizes may be smaller than those locked, and then
  // only that many bytes are stored.
  if (first != staging_.data() || firstBytes > v.lockFirst || secondBytes > v.lockSecond ||
      (secondBytes > 0 && second != staging_.data() + v.lockFirst)) {
    // The lock stays, so the right unlock still stores the bytes.
    LogWrite(LOG_DEBUG, u"SoundBuffer::unlock() : not the locked regions\n");
    return kBufferInvalidParam;
  }
  memcpy(pcm.bytes.data() + v.lockOffset, staging_.data(), firstBytes);
  // The tail goes back to the buffer's start, mirroring how lock read it.
  memcpy(pcm.bytes.data(), staging_.data() + v.lockFirst, secondBytes);
  v.locked = false;
  // Swapping with an empty vector frees the memory; clear would keep the capacity.
  if (staging_.capacity() > kKeptStagingBytes) std::vector<uint8_t>().swap(staging_);
  return kBufferOk;
}

// Play starts from the stored position, which stop leaves where it was.
int32_t SoundBuffer::play(bool looping) {
  {
    std::lock_guard<std::mutex> guard(voice_->pcm->mutex);
    voice_->playing = true;
    voice_->looping = looping;
    voice_->active.store(true, std::memory_order_relaxed);
  }
  std::lock_guard<std::mutex> guard(list_->listenerMutex);
  // The listener runs under its own lock, after the sample lock is released, on the caller's
  // thread.
  if (list_->playListener) list_->playListener(list_->playListenerContext);
  return kBufferOk;
}

int32_t SoundBuffer::stop() {
  std::lock_guard<std::mutex> guard(voice_->pcm->mutex);
  voice_->playing = false;
  voice_->active.store(false, std::memory_order_relaxed);
  return kBufferOk;
}

int32_t SoundBuffer::setCurrentPosition(uint32_t offset) {
  if (offset >= size()) return OutOfRange(u"setCurrentPosition", offset);
  std::lock_guard<std::mutex> guard(voice_->pcm->mutex);
  // The position is 32.32 fixed point, whole frames in the high half. An offset of 10 with 4-byte
  // frames rounds down to frame 2.
  voice_->position = uint64_t(offset / uint32_t(format().blockAlign())) << 32;
  voice_->mixedSerial = 0;  // the cursor stands where it was put
  return kBufferOk;
}

int32_t SoundBuffer::getCurrentPosition(uint32_t* play, uint32_t* write) const {
  const Voice& v = *voice_;
  const uint32_t align = uint32_t(format().blockAlign());
  std::lock_guard<std::mutex> guard(v.pcm->mutex);
  const uint32_t frame = uint32_t(v.position >> 32);
  // The play cursor comes from the paced estimate, and the write cursor from the mixer's own
  // position.
  if (play) *play = uint32_t(pacedPosition() >> 32) * align;
  if (write) *write = (v.playing ? (frame + 1) % v.pcm->frames : frame) * align;
  return kBufferOk;
}

bool SoundBuffer::outputAwake() const {
  const VoiceList& list = *list_;
  const int64_t until = list.renderedUntilMicros();
  const int64_t rate = list.renderRate.load(std::memory_order_relaxed);
  if (!list.paced.load(std::memory_order_relaxed) || until == 0 || rate < 1) return false;
  // An output that takes blocks asks for the next as the latest runs out.
  return SteadyMicros() - until < int64_t(list.renderFrames.load(std::memory_order_relaxed)) * 1000000 / rate;
}

// Estimates how far playback has got inside the last mixed block from the time since the render
// began. It never passes the mixer's own position.
uint64_t SoundBuffer::pacedPosition() const {
  const Voice& v = *voice_;
  const VoiceList& list = *list_;
  if (!v.playing || !list.paced.load(std::memory_order_relaxed)) return v.position;
  // The render's figures, read between two looks at its number (odd while
  // a render writes them): a render that began meanwhile leaves the mixer's
  // own position, which is never behind.
  const uint64_t serial = list.renderSerial.load(std::memory_order_acquire);
  const int64_t began = list.renderMicros.load(std::memory_order_relaxed);
  const int64_t frames = list.renderFrames.load(std::memory_order_relaxed);
  const int64_t rate = list.renderRate.load(std::memory_order_relaxed);
  std::atomic_thread_fence(std::memory_order_acquire);
  if ((serial & 1) || v.mixedSerial != serial || list.renderSerial.load(std::memory_order_relaxed) != serial ||
      rate < 1) {
    return v.position;
  }
  // Frames played since the render began, clamped to the block, less where this voice began in it.
  // At 48000 Hz, 5 ms gives 240 frames; with an offset of 40, passed is 200.
  const int64_t passed = std::clamp<int64_t>((SteadyMicros() - began) * rate / 1000000, 0, frames) - v.blockOffset;
  if (passed <= 0) return v.blockStart;
  const uint64_t end = uint64_t(v.pcm->frames) << 32;
  // Both the mixed span and the moved span are measured from the block's start, modulo the
  // buffer's length. The estimate is capped at the mixed position, e.g. when the voice ended
  // before the block did.
  const uint64_t mixed = (v.position + end - v.blockStart) % end;
  const uint64_t moved = uint64_t(passed) * v.blockStep;
  return moved >= mixed ? v.position : (v.blockStart + moved) % end;
}

int32_t SoundBuffer::getStatus(uint32_t* status) const {
  if (!status) return kBufferInvalidParam;
  std::lock_guard<std::mutex> guard(voice_->pcm->mutex);
  *status = voice_->playing ? (kBufferStatusPlaying | (voice_->looping ? kBufferStatusLooping : 0u)) : 0u;
  return kBufferOk;
}

int32_t SoundBuffer::setVolume(int32_t volume) {
  if (volume < kBufferVolumeMin || volume > kBufferVolumeMax) return OutOfRange(u"setVolume", volume);
  std::lock_guard<std::mutex> guard(voice_->pcm->mutex);
  voice_->volume = volume;
  return kBufferOk;
}

int32_t SoundBuffer::getVolume(int32_t* volume) const {
  if (!volume) return kBufferInvalidParam;
  std::lock_guard<std::mutex> guard(voice_->pcm->mutex);
  *volume = voice_->volume;
  return kBufferOk;
}

int32_t SoundBuffer::setPan(int32_t pan) {
  if (pan < kBufferPanLeft || pan > kBufferPanRight) return OutOfRange(u"setPan", pan);
  std::lock_guard<std::mutex> guard(voice_->pcm->mutex);
  voice_->pan = pan;
  return kBufferOk;
}

int32_t SoundBuffer::getPan(int32_t* pan) const {
  if (!pan) return kBufferInvalidParam;
  std::lock_guard<std::mutex> guard(voice_->pcm->mutex);
  *pan = voice_->pan;
  return kBufferOk;
}

int32_t SoundBuffer::setFrequency(uint32_t frequency) {
  // Apart from the original-rate value, the frequency must lie within the playable range.
  if (frequency != kBufferFrequencyOriginal && (frequency < kBufferFrequencyMin || frequency > kBufferFrequencyMax)) {
    return OutOfRange(u"setFrequency", frequency);
  }
  std::lock_guard<std::mutex> guard(voice_->pcm->mutex);
  voice_->frequency = frequency;
  return kBufferOk;
}

int32_t SoundBuffer::getFrequency(uint32_t* frequency) const {
  if (!frequency) return kBufferInvalidParam;
  std::lock_guard<std::mutex> guard(voice_->pcm->mutex);
  *frequency = voice_->frequency != kBufferFrequencyOriginal ? voice_->frequency : uint32_t(format().sampleRate);
  return kBufferOk;
}
