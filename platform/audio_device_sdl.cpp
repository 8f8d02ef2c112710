// The sound output over SDL2 audio: the default output in signed 16-bit at
// the caller's rate and channel count (SDL converts for the hardware), one
// callback on SDL's audio thread, and the device closed and opened again
// while suspended. open and close run on the main thread, suspend, resume
// and the list on the sound library's thread. The main thread alone changes
// SDL's counts: open takes one on SDL's events for the run (for the watch),
// close gives it back. SDL tells of a lost output by an event pushed on its
// own threads; a watch on those only sets a flag, since the main thread's
// queue is not read while a box is up.
// The main thread never connects to a sound server: starting SDL's audio
// (SDL_InitSubSystem(SDL_INIT_AUDIO) as well) connects, and a server that
// hangs holds the connect for half a minute and more. So open starts no
// driver and opens nothing; the first resume, on the sound thread, does both.
// The retry of a lost output, or of one that never opened, has two halves:
// when to try is the sound library's timer thread's pace
// (sound/ut_sound_device_dsound.cpp, resumeOutput); how is resume here.
// After a failed open, and at the first, resume (re)starts SDL's audio
// driver first (SDL_AudioQuit / SDL_AudioInit on the sound thread, no count
// and no lock: a PulseAudio server down at the start leaves SDL on another
// driver, ALSA with no card, which never opens, and a server that hangs
// holds the connect); after the loss of an open output it only opens again
// (SDL 2.26's PulseAudio driver connects at each open).
#include "platform/audio_device.h"

#include <SDL2/SDL.h>

#include <atomic>

#include "platform/sdl_subsystem.h"
#include "platform/utf8.h"

namespace platform {
namespace {

// Set once, for the end of the process (main thread).
bool g_endWithProcess = false;

// Starts SDL's audio driver anew; false with SDL's reason.
bool RestartAudioDriver(std::string* error) {
  SDL_AudioQuit();
  if (SDL_AudioInit(nullptr) == 0) return true;
  *error = SDL_GetError();
  return false;
}

// Frames per callback: the largest power of two within about 100 ms of
// sound (4096 at 44.1 kHz). SDL's thread wakes once a block, about 11 times
// a second; the play cursors move smoothly through a block all the same
// (the mixer is told that it is fed in real time).
Uint16 BlockFrames(int rate) {
  int frames = 64;
  while (frames * 2 <= rate / 10 && frames < 4096) frames *= 2;
  return Uint16(frames);
}

class SdlAudioDevice final : public AudioDevice {
 public:
  ~SdlAudioDevice() override { close(); }

  bool open(int rate, int channels, AudioCallback callback, void* context, std::string* error) override {
    auto fail = [error](const std::string& reason) {
      if (error) *error = reason;
      return false;
    };
    if (device_ != 0 || suspended_) return fail("the device is already open");
    if (!callback || rate < kMinAudioRate || rate > kMaxAudioRate || channels < 1 || channels > kMaxAudioChannels) {
      return fail("unsupported output format");
    }
    callback_ = callback;
    context_ = context;
    frameBytes_ = channels * int(sizeof(int16_t));
    want_ = SDL_AudioSpec{};
    want_.freq = rate;
    want_.format = AUDIO_S16SYS;
    want_.channels = Uint8(channels);
    want_.samples = BlockFrames(rate);
    want_.callback = &SdlAudioDevice::feed;
    want_.userdata = this;
    // Not yet open, as after a failed open: the first resume starts the
    // driver and opens the output.
    suspended_ = true;
    restart_ = true;
    holdEvents();
    return true;
  }

  void close() override {
    if (device_ == 0 && !suspended_) return;
    if (device_ != 0 && g_endWithProcess) {
      // Pausing waits for a callback in progress, and a paused device calls
      // none again: the sound stops here. The device and the audio
      // subsystem stay as they are (quitting it would close the device and
      // wait all the same); its thread ends with the process.
      SDL_PauseAudioDevice(device_, 1);
      SDL_DelEventWatch(&SdlAudioDevice::watch, this);
      forget();
      suspended_ = false;
      return;
    }
    // Waits for a callback in progress; none runs afterwards.
    if (device_ != 0) SDL_CloseAudioDevice(device_);
    forget();
    suspended_ = false;
    releaseAudio();
  }

  // A paused SDL device still wakes its thread once a block: closing it is
  // what lets the thread go. The audio subsystem stays initialised.
  // A lost output is closed whatever the driver: it plays nothing more.
  void suspend() override {
    if (device_ == 0 || (!canSuspend_ && !lost())) return;
    SDL_CloseAudioDevice(device_);
    forget();
    suspended_ = true;
  }

  bool resume(std::string* error) override {
    if (!suspended_) return true;
    std::string reason = "SDL's events are not running";
    if (counted_ == 0 || (restart_ && !RestartAudioDriver(&reason)) || !openDevice(&reason)) {
      restart_ = true;
      if (error) *error = reason;
      return false;
    }
    restart_ = false;
    suspended_ = false;
    return true;
  }

  // SDL frees a thread's own state only for the threads it made.
  void leaveThread() override { SDL_TLSCleanup(); }

  bool realTime() const override { return true; }
  int bufferFrames() const override { return bufferFrames_; }

  // The sound library's thread (it alone changes the device while it runs).
  bool lost() const override {
    if (!lost_.load()) return false;
    // SDL stops an output before it tells of its loss, and gives the output
    // opened next the same id: a loss told of an output that plays was the
    // one before's. Cleared, then looked at again, so that a loss of this
    // one told meanwhile stays.
    if (SDL_GetAudioDeviceStatus(device_) == SDL_AUDIO_STOPPED) return true;
    lost_.store(false);
    if (SDL_GetAudioDeviceStatus(device_) != SDL_AUDIO_STOPPED) return false;
    lost_.store(true);
    return true;
  }

  std::u16string openedName() const override { return name_; }

  // The driver resume started, if one runs: no count, no connect.
  std::vector<std::u16string> listOutputs() override {
    std::vector<std::u16string> list{kDefaultAudioOutputName};
    if (!SDL_GetCurrentAudioDriver()) return list;
    // -1 when the driver cannot enumerate: only the default then.
    const int count = SDL_GetNumAudioDevices(0);
    for (int i = 0; i < count && list.size() < kMaxAudioOutputs; ++i) {
      const char* name = SDL_GetAudioDeviceName(i, 0);
      if (name && *name) list.push_back(FromUtf8(name));
    }
    return list;
  }

 private:
  // SDL's audio thread.
  static void SDLCALL feed(void* userdata, Uint8* stream, int len) {
    auto* self = static_cast<SdlAudioDevice*>(userdata);
    const int frames = len / self->frameBytes_;
    // SDL hands whole frames; a stray tail byte stays silent.
    const int whole = frames * self->frameBytes_;
    if (len > whole) SDL_memset(stream + whole, 0, size_t(len - whole));
    if (frames > 0) self->callback_(self->context_, reinterpret_cast<int16_t*>(stream), frames);
  }

  // The pushing thread (SDL's audio or hot-plug thread), under SDL's watch
  // lock: only notes the loss of the open output.
  static int SDLCALL watch(void* userdata, SDL_Event* event) {
    auto* self = static_cast<SdlAudioDevice*>(userdata);
    if (event->type == SDL_AUDIODEVICEREMOVED && !event->adevice.iscapture && event->adevice.which != 0 &&
        event->adevice.which == self->watched_.load()) {
      self->lost_.store(true);
    }
    return 0;
  }

  // Main thread, at open: a count on SDL's events for the run (not on its
  // audio, whose start connects), and the watch on them, before an output
  // opens, since its loss may come at once. SDL drops its watches when its
  // events stop, which the count prevents. Without events the resume fails.
  void holdEvents() {
    if (counted_ != 0 || !StartSdlSubsystem(SDL_INIT_EVENTS, nullptr)) return;
    counted_ = SDL_INIT_EVENTS;
    SDL_AddEventWatch(&SdlAudioDevice::watch, this);
  }

  // Main thread, at close, no output open. Once removed, the watch is not
  // running and will not run again. The driver the sound thread started
  // holds no count: it ends here.
  void releaseAudio() {
    if (counted_ == 0) return;
    SDL_DelEventWatch(&SdlAudioDevice::watch, this);
    if (SDL_GetCurrentAudioDriver()) SDL_AudioQuit();
    EndSdlSubsystem(counted_);
    counted_ = 0;
  }

  // The device is closed: its news no longer counts.
  void forget() {
    device_ = 0;
    watched_.store(0);
    lost_.store(false);
  }

  // Opens the output in want_ and starts it; the reason on failure.
  bool openDevice(std::string* error) {
    SDL_AudioSpec have{};
    // No allowed changes: SDL converts whatever the hardware wants, so the
    // callback always sees the format asked for.
    device_ = SDL_OpenAudioDevice(nullptr, 0, &want_, &have, 0);
    if (device_ == 0) {
      *error = SDL_GetError();
      return false;
    }
    // No changes allowed: the obtained rate is the one asked for, the
    // mixer's.
    bufferFrames_ = have.samples;
    watched_.store(device_);
    // A loss told before the watch knew this id was passed over: SDL has
    // stopped such an output already.
    if (SDL_GetAudioDeviceStatus(device_) == SDL_AUDIO_STOPPED) lost_.store(true);
    name_ = kDefaultAudioOutputName;
    char* name = nullptr;
    SDL_AudioSpec spec{};
    if (SDL_GetDefaultAudioInfo(&name, &spec, 0) == 0 && name) {
      if (*name) name_ = FromUtf8(name);
      SDL_free(name);
    }
    // Opening the disk driver again would start its file over.
    const char* driver = SDL_GetCurrentAudioDriver();
    canSuspend_ = !(driver && SDL_strcmp(driver, "disk") == 0);
    SDL_PauseAudioDevice(device_, 0);
    return true;
  }

  SDL_AudioDeviceID device_ = 0;
  // The open device as the watch sees it, and whether SDL reported it gone.
  std::atomic<SDL_AudioDeviceID> watched_{0};
  mutable std::atomic<bool> lost_{false};
  std::u16string name_ = kDefaultAudioOutputName;
  SDL_AudioSpec want_{};
  bool suspended_ = false;
  bool canSuspend_ = true;
  // The count this device holds (SDL_INIT_EVENTS or none; with one it
  // watches SDL's events), and whether the next resume starts SDL's audio
  // driver anew.
  uint32_t counted_ = 0;
  bool restart_ = false;
  AudioCallback callback_ = nullptr;
  void* context_ = nullptr;
  int frameBytes_ = 4;
  int bufferFrames_ = 0;
};

}  // namespace

void LetAudioOutputsEndWithProcess() { g_endWithProcess = true; }

bool AudioOutputsEndWithProcess() { return g_endWithProcess; }

std::unique_ptr<AudioDevice> CreateSdlAudioDevice() { return std::make_unique<SdlAudioDevice>(); }

}  // namespace platform
