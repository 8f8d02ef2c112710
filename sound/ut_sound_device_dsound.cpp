// The mixer device: the output opened in the chosen format, the silent
// timer buffer whose cursor counts the output played, and the worker
// threads' steps over the stream channels.
// The retry of a lost output, or of one that never opened, has two halves:
// when to try is here (resumeOutput, the timer thread's pace); how is the
// output's resume (for SDL, platform/audio_device_sdl.cpp, which restarts
// SDL's audio driver after a failed open).
#include "sound/ut_sound_device_dsound.h"

#include <algorithm>
#include <chrono>
#include <string>
#include <system_error>
#include <thread>
#include <utility>

#include "platform/utf8.h"
#include "sound/ds_sfx.h"
#include "sound/ds_stream_channel.h"
#include "sound/sound_log.h"
#include "sound/ut_sound_system.h"

namespace {

UTSoundDeviceDSound::OutputFactory g_outputFactory = nullptr;
bool g_runThreads = true;
// Whether the system's outputs have been logged (the timer thread's: once a
// process, when an output first opens).
bool g_outputsLogged = false;
// Worker starts left until the one that fails; 0: none fails.
int32_t g_threadStartsUntilFailure = 0;

constexpr int32_t kTimerKind = 1;
constexpr int32_t kDecoderKind = 2;
constexpr int32_t kPlaying = 3;
// How long nothing but the timer buffer plays before the output rests.
constexpr int64_t kIdleMicros = 1000000;
// How often an output that cannot be opened is tried again while something
// plays.
constexpr int64_t kRetryMicros = 1000000;
// How long an open output that has started may go without a render while
// something plays before it counts as lost. It has started at its second
// render since it opened: the first comes at once, and a PulseAudio server
// just started asks for the second only after about two seconds.
constexpr int64_t kQuietMicros = 1000000;
constexpr uint64_t kStartedRenders = 2;
// A timer step that comes this long after the one before came late: the
// whole process was held (stopped, in a debugger, the machine suspended),
// the output's callback as well as the timer, so its wait tells nothing of
// the output and is not counted as quiet. The steps come every 70 ms.
constexpr int64_t kLateStepMicros = 250000;

int64_t NowMicros() {
  return std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

template <class F>
std::thread StartThread(F&& body) {
  if (g_threadStartsUntilFailure > 0 && --g_threadStartsUntilFailure == 0) {
    throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again), "refused for a test");
  }
  return std::thread(std::forward<F>(body));
}

std::unique_ptr<platform::AudioDevice> MakeOutput() {
  return g_outputFactory ? g_outputFactory() : platform::CreateSdlAudioDevice();
}

}  // namespace

void UTSoundDeviceDSound::setOutputForTests(OutputFactory factory, bool runThreads) {
  g_outputFactory = factory;
  g_runThreads = runThreads;
}

void UTSoundDeviceDSound::failThreadStartForTests(int32_t n) { g_threadStartsUntilFailure = n; }

UTSoundDeviceDSound::UTSoundDeviceDSound(UTSoundSystem& system) : system_(system) {}

UTSoundDeviceDSound::~UTSoundDeviceDSound() { stop(true); }

int32_t UTSoundDeviceDSound::init(int32_t* count, std::array<std::u16string, 8>* names) {
  UTLog(kUTProgress, u"UTSoundDeviceDSound::init()\n");
  // Listing the system's outputs may wait on a sound server, as opening
  // one does: the timer thread lists them once one opens. Every output
  // opened is the default one.
  *names = {};
  (*names)[0] = platform::kDefaultAudioOutputName;
  *count = 1;
  return 0;
}

int32_t UTSoundDeviceDSound::start(int32_t, int32_t format, void*) {
  if (output_ || mixer_) stop(true);
  static constexpr int32_t kRates[3] = {11025, 22050, 44100};
  const int32_t channels = (format & 1) + 1;
  const int32_t rate = kRates[(format / 2) % 3];
  mixer_ = std::make_unique<Mixer>(rate, channels);

  // Every output here is the system's default one.
  outputCalls_ = std::make_shared<OutputCalls>();
  output_ = MakeOutput();
  std::string error;
  // The output takes the format here and opens on the timer thread (a
  // sound server may hold an open for long). One refused here is as one
  // lost: the library runs on its clock and the output is tried again.
  const bool opened = output_->open(rate, channels, &Mixer::AudioCallback, mixer_.get(), &error);
  if (!opened) UTLog(kUTFailure, u"failed to open the sound output (%s)\n", platform::FromUtf8(error));

  // Two seconds of silence, looping: its cursor is the library's clock.
  bytesPerFrame_ = channels * 2;
  timerBytes_ = static_cast<uint32_t>(channels * rate * 4);
  int32_t result = mixer_->createBuffer({rate, channels, 16}, timerBytes_, &timer_);
  if (result == kBufferOk) result = timer_->setVolume(kBufferVolumeMin);
  if (result != kBufferOk) {
    LogBufferError(result);
    stop(true);
    return 103;
  }
  lastCursor_ = 0;
  system_.clock.reset(rate);
  mixer_->setPaced(output_->realTime(), output_->bufferFrames());
  mixer_->setPlayListener(&UTSoundDeviceDSound::OnPlay, this);
  lastBusyMicros_ = NowMicros();
  rendersAtOpen_ = mixer_->pacedRenders();
  lastStepMicros_ = 0;
  quietMicros_ = 0;
  playingFromMicros_ = 0;
  // Not yet open, as after a failed try: the timer thread's first step
  // opens it, and what plays meanwhile goes on by the clock. One refused
  // here was just tried: the next try comes at the pace of those after a
  // loss.
  firstOpen_ = opened;
  const int64_t now = NowMicros();
  goOnWithoutOutput(now, opened ? now : now + kRetryMicros);
  lastCursor_ = 0;
  timer_->play(true);
  if (g_runThreads) {
    try {
      startWorkers();
    } catch (const std::system_error& e) {
      UTLog(kUTFailure, u"failed to start the sound worker threads (%s)\n", platform::FromUtf8(e.what()));
      stop(true);
      return 103;
    }
  }
  return 0;
}

int32_t UTSoundDeviceDSound::stop(bool full) {
  if (!full) {
    bool running = false;
    std::lock_guard<std::mutex> hold(workerMutex_);
    for (Worker* worker : {&decoderWorker_, &timerWorker_}) {
      if (!worker->running) continue;
      running = true;
      worker->quit = true;
      worker->wake.notify_all();
    }
    return running ? 0 : -2;
  }
  // No play reaches this device any more, then the threads go.
  if (mixer_) mixer_->setPlayListener(nullptr, nullptr);
  bool leftBehind = false;
  if (platform::AudioOutputsEndWithProcess()) {
    std::lock_guard<std::mutex> hold(outputCalls_->mutex);
    outputCalls_->leaving = true;
    leftBehind = outputCalls_->inside && timerWorker_.thread.joinable();
  }
  joinWorker(decoderWorker_);
  if (leftBehind) {
    // The timer thread is inside a call to the output that may never
    // return (a sound server that hangs), and the process ends: it is not
    // waited for. What it may touch when the call returns (the output, and
    // the mixer the output feeds from) stays with it; then it stops.
    UTLog(kUTDetail, u"the sound output is left in a call to the system\n");
    timerWorker_.thread.detach();
    timer_.reset();
    outputCalls_->output = std::move(output_);
    outputCalls_->mixer = std::move(mixer_);
    return 0;
  }
  joinWorker(timerWorker_);
  timer_.reset();
  if (output_) output_->close();
  output_.reset();
  mixer_.reset();
  return 0;
}

int32_t UTSoundDeviceDSound::createSfxTone(DecodedTone&& decoded, std::unique_ptr<DSSfxTone>* out) {
  if (!mixer_) return 103;
  return DSSfxTone::create(*mixer_, std::move(decoded), out);
}

int32_t UTSoundDeviceDSound::createSfxChannel(std::unique_ptr<DSSfxChannel>* out) {
  if (!mixer_) return 103;
  *out = std::make_unique<DSSfxChannel>(*mixer_);
  return 0;
}

int32_t UTSoundDeviceDSound::createStreamChannel(std::unique_ptr<DSStreamChannel>* out,
                                                 std::unique_ptr<UTDataSource> decoder,
                                                 const std::vector<SoundLoopRegion>& options) {
  if (!mixer_) return 103;
  *out = std::make_unique<DSStreamChannel>(*mixer_, system_.clock, std::move(decoder), options);
  return 0;
}

void UTSoundDeviceDSound::timerStep() {
  if (!timer_) {
    UTLog(kUTFatal, u"InternalThread_timerBody : m_pIDS_timer is NULL\n");
    std::lock_guard<std::mutex> hold(workerMutex_);
    timerWorker_.quit = true;
    return;
  }
  uint32_t cursor = 0;
  timer_->getCurrentPosition(&cursor, nullptr);
  const uint32_t played = (timerBytes_ - lastCursor_ + cursor) % timerBytes_;
  // The clock is atomic: advancing it needs no system lock, so a flat
  // function that holds the lock while it stops this thread cannot wait on
  // it for ever.
  system_.clock.advance(played / static_cast<uint32_t>(bytesPerFrame_));
  for (int32_t i = 0; i < UTSoundSystem::kStreamChannels; ++i) {
    std::unique_lock<std::mutex> hold(system_.streamMutex[static_cast<size_t>(i)], std::try_to_lock);
    if (!hold.owns_lock()) continue;
    DSStreamChannel* channel = system_.streams[static_cast<size_t>(i)].get();
    if (channel && channel->state() == kPlaying) channel->fadeStep();
  }
  lastCursor_ = cursor;

  // The refill: a busy channel waits for the next step.
  for (int32_t i = 0; i < UTSoundSystem::kStreamChannels; ++i) {
    if (!system_.streamOpen[static_cast<size_t>(i)].load()) continue;
    std::unique_lock<std::mutex> hold(system_.streamMutex[static_cast<size_t>(i)], std::try_to_lock);
    if (!hold.owns_lock()) {
      UTLog(kUTDetail, u"timerCallback : Skip\n");
      continue;
    }
    DSStreamChannel* channel = system_.streams[static_cast<size_t>(i)].get();
    if (channel && channel->state() == kPlaying) channel->control(kTimerKind);
  }
}

void UTSoundDeviceDSound::timerThreadStep() {
  const int64_t now = NowMicros();
  const int64_t sinceStep = lastStepMicros_ != 0 ? now - lastStepMicros_ : 0;
  lastStepMicros_ = now;
  if (output_->lost() || outputQuiet(now, sinceStep <= kLateStepMicros ? sinceStep : 0)) dropLostOutput();
  if (outputSuspended_) resumeOutput();
  if (playingFromMicros_ != 0) playWithoutOutput();
  timerStep();
  restWhenIdle();
}

template <class Call>
bool UTSoundDeviceDSound::callOutput(Call&& call) {
  // The state outlives this device when the call outlives the run.
  const std::shared_ptr<OutputCalls> calls = outputCalls_;
  {
    std::lock_guard<std::mutex> hold(calls->mutex);
    if (calls->leaving) return false;
    calls->inside = true;
  }
  call();
  std::unique_lock<std::mutex> hold(calls->mutex);
  calls->inside = false;
  // The run ended during the call (a call starts only before it ends): left
  // behind, nothing this thread knew is there.
  while (calls->leaving) calls->never.wait(hold);
  return true;
}

bool UTSoundDeviceDSound::outputQuiet(int64_t now, int64_t onTimeMicros) {
  if (outputSuspended_ || !output_->realTime() || !mixer_->playingBesides(timer_.get()) ||
      mixer_->pacedRenders() - rendersAtOpen_ < kStartedRenders) {
    quietMicros_ = 0;
    return false;
  }
  // Quiet since the last block played out, but only while the steps came
  // on time.
  quietMicros_ = std::max<int64_t>(0, std::min(quietMicros_ + onTimeMicros, now - mixer_->renderedUntilMicros()));
  return quietMicros_ > kQuietMicros;
}

void UTSoundDeviceDSound::decoderStep() {
  for (int32_t i = 0; i < UTSoundSystem::kStreamChannels; ++i) {
    if (!system_.streamOpen[static_cast<size_t>(i)].load()) continue;
    std::lock_guard<std::mutex> hold(system_.streamMutex[static_cast<size_t>(i)]);
    DSStreamChannel* channel = system_.streams[static_cast<size_t>(i)].get();
    if (channel && channel->state() == kPlaying) {
      channel->fadeStep();
      channel->control(kDecoderKind);
    }
  }
}

void UTSoundDeviceDSound::startWorkers() {
  joinWorker(decoderWorker_);
  joinWorker(timerWorker_);
  {
    std::lock_guard<std::mutex> hold(workerMutex_);
    awake_ = true;
  }
  for (auto [worker, kind] : {std::pair{&timerWorker_, kTimerKind}, std::pair{&decoderWorker_, kDecoderKind}}) {
    {
      std::lock_guard<std::mutex> hold(workerMutex_);
      worker->quit = false;
      worker->running = true;
    }
    try {
      worker->thread = StartThread([this, worker = worker, kind = kind] { runWorker(*worker, kind); });
    } catch (const std::system_error&) {
      std::lock_guard<std::mutex> hold(workerMutex_);
      worker->running = false;
      throw;
    }
  }
}

void UTSoundDeviceDSound::runWorker(Worker& worker, int32_t kind) {
  UTLog(kUTProgress, u"InternalThread: start\n");
  const auto period = std::chrono::milliseconds(kind == kTimerKind ? 70 : 120);
  std::unique_lock<std::mutex> hold(workerMutex_);
  for (bool first = kind == kTimerKind;; first = false) {
    if (first) {
      // The timer's first step comes at once: it opens the output.
    } else if (awake_) {
      worker.wake.wait_for(hold, period, [&] { return worker.quit; });
    } else {
      // Resting: nothing plays, so nothing is due until a play wakes us.
      worker.wake.wait(hold, [&] { return worker.quit || awake_; });
    }
    if (worker.quit) break;
    if (!awake_) continue;
    ++wakeUps_;
    hold.unlock();
    if (kind == kTimerKind) {
      timerThreadStep();
    } else {
      decoderStep();
    }
    hold.lock();
  }
  UTLog(kUTProgress, u"InternalThread: WM_QUIT\n");
  UTLog(kUTProgress, u"InternalThread: leave\n");
  if (kind == kTimerKind) output_->leaveThread();
  worker.running = false;
}

void UTSoundDeviceDSound::joinWorker(Worker& worker) {
  if (!worker.thread.joinable()) return;
  {
    std::lock_guard<std::mutex> hold(workerMutex_);
    worker.quit = true;
  }
  worker.wake.notify_all();
  worker.thread.join();
}

void UTSoundDeviceDSound::OnPlay(void* device) {
  auto* self = static_cast<UTSoundDeviceDSound*>(device);
  std::lock_guard<std::mutex> hold(self->workerMutex_);
  ++self->plays_;
  if (self->awake_) return;
  self->awake_ = true;
  self->timerWorker_.wake.notify_all();
  self->decoderWorker_.wake.notify_all();
}

void UTSoundDeviceDSound::restWhenIdle() {
  uint64_t plays;
  {
    std::lock_guard<std::mutex> hold(workerMutex_);
    plays = plays_;
  }
  const int64_t now = NowMicros();
  if (mixer_->playingBesides(timer_.get())) {
    lastBusyMicros_ = now;
    return;
  }
  if (now - lastBusyMicros_ < kIdleMicros) return;
  {
    // A play since the look above keeps the threads awake; one after this
    // wakes them again at once.
    std::lock_guard<std::mutex> hold(workerMutex_);
    if (plays_ != plays) return;
    awake_ = false;
  }
  platform::AudioDevice* output = output_.get();
  callOutput([output] { output->suspend(); });
  outputSuspended_ = true;
  // Nothing but the timer moves while resting.
  playingFromMicros_ = 0;
  UTLog(kUTDetail, u"nothing plays: the sound output rests\n");
}

void UTSoundDeviceDSound::resumeOutput() {
  const int64_t now = NowMicros();
  if (resumeFailed_ && now < retryMicros_) {
    // Woken from a rest before the next try is due: the mix goes on
    // without an output from now, as after a failed try.
    if (playingFromMicros_ == 0) goOnWithoutOutput(now, retryMicros_);
    return;
  }
  std::string error;
  platform::AudioDevice* output = output_.get();
  bool resumed = false;
  // Not called at all once the run ends: nothing more is tried.
  if (!callOutput([output, &error, &resumed] { resumed = output->resume(&error); })) return;
  const bool first = std::exchange(firstOpen_, false);
  if (!resumed) {
    // Told once (a lost output, or one that never opened, was told).
    if (first || !resumeFailed_) {
      UTLog(kUTFailure,
            first ? u"failed to open the sound output (%s)\n" : u"failed to open the sound output again (%s)\n",
            platform::FromUtf8(error));
    }
    // Silent until an output opens, but the cursors go on from now.
    goOnWithoutOutput(playingFromMicros_ != 0 ? playingFromMicros_ : now, now + kRetryMicros);
    return;
  }
  logOutputs();
  // The output opened may hold another buffer than the one before.
  mixer_->setPaced(output_->realTime(), output_->bufferFrames());
  if (playingFromMicros_ != 0 && !first) {
    UTLog(kUTProgress, u"the sound output \"%s\" plays again\n", output_->openedName());
  }
  outputSuspended_ = false;
  resumeFailed_ = false;
  playingFromMicros_ = 0;
  std::vector<int16_t>().swap(nowhere_);
  lastBusyMicros_ = NowMicros();
  // The first open keeps the count from the start, where nothing had
  // rendered: an output that opens at once may have rendered since.
  if (!first) rendersAtOpen_ = mixer_->pacedRenders();
}

void UTSoundDeviceDSound::logOutputs() {
  if (std::exchange(g_outputsLogged, true)) return;
  std::vector<std::u16string> names;
  platform::AudioDevice* output = output_.get();
  if (!callOutput([output, &names] { names = output->listOutputs(); })) return;
  for (std::u16string& name : names) {
    if (name.size() > 99) name.resize(99);
    UTLog(kUTProgress, u"enum device [%s : %s]\n", name, u"(null)");
  }
}

void UTSoundDeviceDSound::dropLostOutput() {
  UTLog(kUTFailure, u"lost the sound output \"%s\": opening the default output again\n", output_->openedName());
  // The mix goes on from where the lost output's last block ended.
  const int64_t until = mixer_->renderedUntilMicros();
  platform::AudioDevice* output = output_.get();
  callOutput([output] { output->suspend(); });
  const int64_t now = NowMicros();
  goOnWithoutOutput(until != 0 ? until : now, now);
}

void UTSoundDeviceDSound::goOnWithoutOutput(int64_t fromMicros, int64_t retryMicros) {
  outputSuspended_ = true;
  resumeFailed_ = true;
  retryMicros_ = retryMicros;
  if (playingFromMicros_ == fromMicros) return;
  playingFromMicros_ = fromMicros;
  framesPlayedWithout_ = 0;
}

void UTSoundDeviceDSound::playWithoutOutput() {
  const int32_t rate = mixer_->outputRate();
  int64_t due = (NowMicros() - playingFromMicros_) * rate / 1000000 - framesPlayedWithout_;
  if (due <= 0) return;
  // A step held up for long drops what is beyond a second: the clock's own
  // buffer holds two.
  if (due > rate) {
    framesPlayedWithout_ += due - rate;
    due = rate;
  }
  nowhere_.resize(size_t(due) * size_t(mixer_->outputChannels()));
  mixer_->render(nowhere_.data(), int32_t(due));
  framesPlayedWithout_ += due;
}
