// A movie's clock over a mixer fed by hand at the output's pace, as SDL's
// thread feeds it: the clock is the movie sound's play cursor less what the
// output holds beyond it, and stands at 0 while the cursor has not passed
// that much.
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "app/movie_screen.h"
#include "platform/movie_decoder_fake.h"
#include "sound/mixer.h"
#include "sound/movie_session.h"

namespace {

constexpr int32_t kRate = 44100;
constexpr int32_t kBufferFrames = 4096;

// Over an output that rested, which the movie wakes first, and over one
// that is awake (it took a long block just now), which it does not.
TEST(MovieClock, LagsThePlayCursorByTheOutputsBufferAndNeverGoesBelowZero) {
  for (const bool awake : {false, true}) {
    SCOPED_TRACE(awake ? "awake" : "rested");
    Mixer mixer(kRate, 2);
    mixer.setPaced(true, kBufferFrames);
    std::vector<int16_t> out;
    if (awake) {
      out.resize(size_t(kRate) * 4 * 2);
      mixer.render(out.data(), kRate * 4);
    }
    std::unique_ptr<SoundBuffer> sound;
    ASSERT_EQ(mixer.createBuffer({kRate, 2, 16}, uint32_t(kRate) * 4 * 2, &sound), kBufferOk);
    MovieSession session(
        [](std::string*) { return platform::CreateFakeMovieDecoder({16, 12, 100, 40, 4000, 0, ""}); }, "clock.mpg",
        1, std::move(sound), kRate, 0, nullptr);
    session.start();
    // Where the output rested, the movie plays its sound muted to wake it
    // before any block is taken.
    const auto woken = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!awake && !mixer.playingBesides(nullptr) && std::chrono::steady_clock::now() < woken) {
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    // A block rendered, then the time it plays: the paced cursor has then
    // passed all of it.
    const auto play = [&](int32_t frames) {
      out.resize(size_t(frames) * 2);
      mixer.render(out.data(), frames);
      const auto end = std::chrono::steady_clock::now() +
                       std::chrono::microseconds(int64_t(frames) * 1000000 / kRate + 5000);
      std::vector<int64_t> clocks;
      do {
        clocks.push_back(session.clockMs());
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
      } while (std::chrono::steady_clock::now() < end);
      clocks.push_back(session.clockMs());
      return clocks;
    };

    // The first picture comes (once the output is woken, where it rested)
    // and starts the clock once shown.
    MovieFrame first;
    for (int i = 0; i < 1000 && !session.takeFrame(&first); ++i) play(1024);
    ASSERT_FALSE(first.bgra.empty()) << "the first picture never came";
    EXPECT_EQ(mixer.playingBesides(nullptr), !awake) << "woken where the output rested, and only there";
    session.pictureShown();

    // Less than the buffer played: 0 all along, never below.
    for (const int64_t clock : play(kBufferFrames / 2)) ASSERT_EQ(clock, 0);
    // Past it, the clock is what the cursor passed beyond the buffer.
    play(kBufferFrames);
    EXPECT_EQ(session.clockMs(), int64_t(kBufferFrames / 2) * 1000 / kRate);
  }
}

}  // namespace
