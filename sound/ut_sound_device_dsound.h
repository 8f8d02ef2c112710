// The output device the sound library plays through: our mixer fed to the
// platform's audio output, a silent looping "timer" buffer whose play cursor
// is the library's clock, and the two worker threads (timer every 70 ms,
// decoder every 120 ms) that run fades and keep the stream channels filled.
// Once nothing but the timer buffer has played for a second, the output is
// suspended and both threads wait without a time-out, so an idle game costs
// no wake-ups; the next play of any of the mixer's buffers wakes them and
// the timer thread opens the output again. The first open too is the timer
// thread's, at its first step (a sound server may hold it for long; the main
// thread never waits on one). An output the system reports lost, or a
// real-time one whose callback, once going, has not run for a second of
// timer steps on time while something plays (a driver may tell of no loss), is
// closed by the timer thread, which opens the default output again at once
// and then about once a second while something plays; one that cannot be
// opened at start is tried again the same way. At the end of the process the
// timer thread is not waited for while it is inside a call to the output (a
// sound server that hangs may hold it for ever). While none is open the
// timer thread renders the mix into nothing at the clock's pace, so every
// cursor goes on as if heard. Made and used under the system lock; the steps
// run on the worker threads (or by hand in tests).
#pragma once

#include <array>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/audio_device.h"
#include "sound/mixer.h"
#include "sound/ut_sound_device.h"

class UTSoundSystem;

class UTSoundDeviceDSound final : public UTSoundDevice {
 public:
  // What start opens (the SDL output unless a test says otherwise) and
  // whether it runs the worker threads; tests without threads call
  // timerStep and decoderStep themselves.
  using OutputFactory = std::unique_ptr<platform::AudioDevice> (*)();
  static void setOutputForTests(OutputFactory factory, bool runThreads);
  // The n-th worker thread started from now on (1 the timer's, 2 the
  // decoder's at the next start) fails as a system that refuses a thread
  // makes it fail; 0 lets every one start.
  static void failThreadStartForTests(int32_t n);

  explicit UTSoundDeviceDSound(UTSoundSystem& system);
  // A full stop.
  ~UTSoundDeviceDSound() override;

  // The outputs to offer: the default output alone (the system's own are
  // logged by the timer thread once one opens). Always 0.
  static int32_t init(int32_t* count, std::array<std::u16string, 8>* names);

  int32_t start(int32_t index, int32_t format, void* window) override;
  int32_t stop(bool full) override;
  int32_t createSfxTone(DecodedTone&& decoded, std::unique_ptr<DSSfxTone>* out) override;
  int32_t createSfxChannel(std::unique_ptr<DSSfxChannel>* out) override;
  int32_t createStreamChannel(std::unique_ptr<DSStreamChannel>* out, std::unique_ptr<UTDataSource> decoder,
                              const std::vector<SoundLoopRegion>& options) override;

  // One step of each worker thread: the timer's with and without its care
  // of the output (a lost or quiet one dropped, one away opened again at
  // its pace, the output let rest when idle).
  void timerThreadStep();
  void timerStep();
  void decoderStep();

  // How often the worker threads have woken to do a step (either thread).
  uint64_t workerWakeUps() const { return wakeUps_.load(); }

  // Null while stopped.
  Mixer* mixer() override { return mixer_.get(); }
  platform::AudioDevice* output() { return output_.get(); }

 private:
  // One worker thread: its step every period while awake, until asked to
  // quit. The flags are guarded by workerMutex_.
  struct Worker {
    std::thread thread;
    std::condition_variable wake;
    bool quit = false;
    bool running = false;
  };

  // Starts both threads; std::system_error when one cannot be started (the
  // other is then left to joinWorker).
  void startWorkers();
  void runWorker(Worker& worker, int32_t kind);
  void joinWorker(Worker& worker);
  // The mixer's play listener: wakes the threads when they rest.
  static void OnPlay(void* device);
  // The timer thread, after a step: once nothing but the timer buffer has
  // played for a second (and no play came meanwhile), suspends the output
  // and lets both threads rest.
  void restWhenIdle();
  // The timer thread, woken after a rest or with the output away: opens the
  // output again (after a failure, at most once a retry period).
  void resumeOutput();
  // The timer thread: closes an output the system reported lost.
  void dropLostOutput();
  // The timer thread, at a step at `now` that came onTimeMicros after the
  // one before (0 when it came late): whether the open output is real-time,
  // has started, and has not rendered for kQuietMicros of steps on time
  // while something besides the timer plays.
  bool outputQuiet(int64_t now, int64_t onTimeMicros);
  // The timer thread, when an output opens: logs the system's outputs, the
  // first time in the process.
  void logOutputs();
  // The timer thread: runs call, a call to the output that may wait on the
  // system, unless the process ends (false: not called). Once the process
  // has ended the run meanwhile, it never returns.
  template <class Call>
  bool callOutput(Call&& call);
  // No output plays: the mix is due from fromMicros on (kept when it already
  // is), and opening one is tried again from retryMicros on (steady clock).
  void goOnWithoutOutput(int64_t fromMicros, int64_t retryMicros);
  // The timer thread, while no output is open but the threads step: mixes
  // what is due by the clock since playingFromMicros_ into nothing.
  void playWithoutOutput();

  // Whether the timer thread is inside a call to the output, shared with
  // that thread so that it outlives this device when the call outlives the
  // run; then it also keeps what the call may still touch.
  struct OutputCalls {
    std::mutex mutex;
    std::condition_variable never;
    bool inside = false;   // the timer thread is in a call
    bool leaving = false;  // the process ends: no call starts, and a call
                           // it ended during is left behind for good
    std::unique_ptr<platform::AudioDevice> output;
    std::unique_ptr<Mixer> mixer;
  };

  UTSoundSystem& system_;
  std::shared_ptr<OutputCalls> outputCalls_ = std::make_shared<OutputCalls>();
  std::unique_ptr<Mixer> mixer_;
  std::unique_ptr<platform::AudioDevice> output_;
  std::unique_ptr<SoundBuffer> timer_;
  uint32_t timerBytes_ = 0;
  uint32_t lastCursor_ = 0;
  int32_t bytesPerFrame_ = 4;

  std::mutex workerMutex_;
  Worker timerWorker_;
  Worker decoderWorker_;
  bool awake_ = true;   // under workerMutex_: the threads step
  uint64_t plays_ = 0;  // under workerMutex_: plays heard
  std::atomic<uint64_t> wakeUps_{0};
  // The timer thread's: when something besides the timer buffer last
  // played (steady clock, microseconds), whether the output is suspended,
  // whether opening it has failed since, and when to try again then.
  int64_t lastBusyMicros_ = 0;
  uint64_t rendersAtOpen_ = 0;  // the mixer's renders when the output opened
  bool outputSuspended_ = false;
  bool resumeFailed_ = false;
  int64_t retryMicros_ = 0;
  // Whether the next try is the first open of this start's output.
  bool firstOpen_ = false;
  // When the last step ran (0: none yet), and how long the open output has
  // been quiet over the steps that came on time since.
  int64_t lastStepMicros_ = 0;
  int64_t quietMicros_ = 0;
  // The timer thread's, while no output plays what is due: since when the
  // mix is due (steady clock, microseconds; 0 while an output plays or the
  // threads rest), the frames mixed since, and where they go.
  int64_t playingFromMicros_ = 0;
  int64_t framesPlayedWithout_ = 0;
  std::vector<int16_t> nowhere_;
};
