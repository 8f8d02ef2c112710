// The sample game's opening movie, drawn and synthesised with integer
// arithmetic and encoded by the platform's MPEG-1 writer, so a run makes the
// committed file again byte for byte.
#include "tools/sample_movie.h"

#include <algorithm>
#include <cstdio>
#include <iterator>
#include <string>
#include <vector>

#include "platform/movie_encoder.h"
#include "tools/sample_files.h"

namespace {

constexpr int32_t kToneHz = 440;
constexpr int64_t kToneLevel = 8000;
// 441 frames at 44.1 kHz: the fade length, and the divisor that makes an unfaded level a factor of
// exactly 1.
constexpr int64_t kFadeFrames = kSampleMovieSoundRate / 100;  // 10 ms

// sin(2 pi phase / 2^32) x 32767 by Bhaskara's rational approximation on
// each half turn (within 0.2 % of full scale).
int64_t Sine(uint32_t phase) {
  const bool negative = phase >= (1u << 31);
  // A half turn is 2^31 phase units; dropping 16 bits maps it to 0..32767, and the top bit gives
  // the sign. Example: phase 2^30 gives p 16384, q 2^28, denominator 2^32 and value 32767.
  const int64_t p = (phase % (1u << 31)) >> 16;  // 0..32767 over half a turn
  constexpr int64_t n = 32768;
  const int64_t q = p * (n - p);
  const int64_t value = 16 * q * 32767 / (5 * n * n - 4 * q);
  return negative ? -value : value;
}

std::vector<uint8_t> Picture(int32_t frame) {
  std::vector<uint8_t> bgra(size_t(kSampleMovieWidth) * kSampleMovieHeight * 4);
  for (int32_t y = 0; y < kSampleMovieHeight; ++y) {
    for (int32_t x = 0; x < kSampleMovieWidth; ++x) {
      SampleMovieColor c{0, 0, 0};
      // Frame 5 (binary 101) whitens cells 0 and 2; bits above the last cell are not drawn.
      if (y < kSampleMovieCellRows) {
        const int32_t cell = x / kSampleMovieCellWidth;
        if (cell < kSampleMovieCells && (frame >> cell) & 1) c = {255, 255, 255};
      } else {
        c = kSampleMovieBars[std::min(x / kSampleMovieBarWidth, kSampleMovieBarCount - 1)];
      }
      uint8_t* p = &bgra[(size_t(y) * kSampleMovieWidth + size_t(x)) * 4];
      p[0] = c.b;
      p[1] = c.g;
      p[2] = c.r;
      p[3] = 255;
    }
  }
  return bgra;
}

// One second of a sine of hz appended to pcm, its phase going on from the
// sound before; faded in and out over 10 ms when fade is set.
void AppendTone(int32_t hz, bool fade, std::vector<int16_t>* pcm) {
  constexpr int64_t frames = kSampleMovieSoundRate;
  // Phase step per frame in 2^32 units per turn: 440 Hz gives (440 x 2^32) / 44100 = 42852281.
  const uint32_t step = uint32_t((uint64_t(hz) << 32) / uint64_t(kSampleMovieSoundRate));
  // Frames already in pcm, two samples each; a frame's phase is step times its index in the whole
  // sound, wrapped to 32 bits.
  const int64_t at = int64_t(pcm->size() / 2);
  for (int64_t f = 0; f < frames; ++f) {
    // With fade, the first and last frames get level 0, frame 220 about half, and frames 441 or
    // more from either end full; without it the factor is 1.
    const int64_t level = fade ? std::min({f, frames - 1 - f, kFadeFrames}) : kFadeFrames;
    const int64_t value =
        Sine(uint32_t(uint64_t(step) * uint64_t(at + f))) * kToneLevel / 32767 * level / kFadeFrames;
    pcm->push_back(int16_t(value));
    pcm->push_back(int16_t(value));
  }
}

std::vector<int16_t> Tone() {
  std::vector<int16_t> pcm;
  AppendTone(kToneHz, true, &pcm);
  return pcm;
}

// The sync clip's sound: a beep of one picture's time at each flash, its
// ends rounded off over 1 ms.
std::vector<int16_t> Beeps() {
  constexpr int64_t rate = kSampleMovieSoundRate;
  // Each beep is 1764 frames (one 40 ms picture) with 44-frame (1 ms) edges; the buffer holds 75
  // pictures, 132300 frames, silent to start.
  constexpr int64_t length = rate / 25;
  constexpr int64_t edge = rate / 1000;
  std::vector<int16_t> pcm(size_t(rate * kSyncMovieFrames / 25) * 2, 0);
  const uint32_t step = uint32_t((uint64_t(kSyncMovieBeepHz) << 32) / uint64_t(rate));
  for (const int32_t ms : kSyncMovieFlashMs) {
    // The 400 ms flash starts at frame 17640; the 2600 ms one ends at 116424, inside the buffer.
    // Each beep's phase restarts at 0.
    const int64_t at = rate * ms / 1000;
    for (int64_t f = 0; f < length; ++f) {
      const int64_t level = std::min({f, length - 1 - f, edge});
      const auto value = int16_t(Sine(uint32_t(uint64_t(step) * uint64_t(f))) * 16000 / 32767 * level / edge);
      pcm[size_t(at + f) * 2] = pcm[size_t(at + f) * 2 + 1] = value;
    }
  }
  return pcm;
}

bool WriteMovie(const std::filesystem::path& target, const platform::MovieEncodeParams& params,
                const std::vector<std::vector<uint8_t>>& pictures, const std::vector<int16_t>& sound) {
  std::vector<uint8_t> movie;
  std::string reason;
  // On failure, reason holds the encoder's message, printed with the target path.
  if (!platform::EncodeMpegMovie(params, pictures, sound, &movie, &reason)) {
    std::fprintf(stderr, "make_sample_art: cannot encode %s: %s\n", target.c_str(), reason.c_str());
    return false;
  }
  return WriteSampleFile(target, std::string(movie.begin(), movie.end()));
}

}  // namespace

int32_t SampleMovieFrameNumber(const uint8_t* bgra, int32_t stride, int32_t x, int32_t y) {
  int32_t number = 0;
  for (int32_t cell = 0; cell < kSampleMovieCells; ++cell) {
    // Cell k's centre lies 64k + 32 pixels right of x and 40 rows below y.
    const int32_t cx = x + cell * kSampleMovieCellWidth + kSampleMovieCellWidth / 2;
    const int32_t cy = y + kSampleMovieCellRows / 2;
    const uint8_t* p = bgra + ptrdiff_t(cy) * stride + ptrdiff_t(cx) * 4;
    // A set bit needs R + G + B of at least 384, so mid-grey 128, 128, 128 reads as set.
    if (p[0] + p[1] + p[2] >= 3 * 128) number |= 1 << cell;
  }
  return number;
}

bool WriteSampleMovie(const std::filesystem::path& outDir) {
  std::vector<std::vector<uint8_t>> pictures;
  for (int32_t i = 0; i < kSampleMovieFrames; ++i) pictures.push_back(Picture(i));
  platform::MovieEncodeParams params;
  params.width = kSampleMovieWidth;
  params.height = kSampleMovieHeight;
  params.framesPerSecond = kSampleMovieFramesPerSecond;
  params.audioRate = kSampleMovieSoundRate;
  return WriteMovie(outDir / kSampleMoviePath, params, pictures, Tone());
}

bool WriteTestMovies(const std::filesystem::path& outDir) {
  std::vector<std::vector<uint8_t>> pictures;
  for (int32_t i = 0; i < kTestMovieFrames; ++i) {
    // Frame i is a flat grey of i x 4 in every byte, alpha included: frame 62 is 248, still under
    // 256.
    pictures.emplace_back(size_t(kTestMovieWidth) * kTestMovieHeight * 4, uint8_t(i * 4));
  }
  std::vector<int16_t> sound;
  // Two unfaded one-second tones, 88200 frames, against 63 pictures (2.52 s) at 25 per second.
  for (const int32_t hz : kTestMovieToneHz) AppendTone(hz, false, &sound);
  platform::MovieEncodeParams params;
  params.width = kTestMovieWidth;
  params.height = kTestMovieHeight;
  params.framesPerSecond = 25;
  params.audioRate = kSampleMovieSoundRate;
  params.videoBitRate = 100000;
  params.audioBitRate = 96000;
  if (!WriteMovie(outDir / kTestMovieName, params, pictures, sound)) return false;

  pictures.clear();
  for (int32_t i = 0; i < kSyncMovieFrames; ++i) {
    // Picture i is shown at i x 40 ms, so the flashes fall on pictures 10, 30, 50 and 65.
    const bool flash = std::find(std::begin(kSyncMovieFlashMs), std::end(kSyncMovieFlashMs), i * 40) !=
                       std::end(kSyncMovieFlashMs);
    pictures.emplace_back(size_t(kSyncMovieWidth) * kSyncMovieHeight * 4, flash ? uint8_t(255) : uint8_t(0));
  }
  // The frame rate, sound rate and 96000 audio bit rate carry over from the test movie's params.
  params.width = kSyncMovieWidth;
  params.height = kSyncMovieHeight;
  params.videoBitRate = 200000;
  return WriteMovie(outDir / kSyncMovieName, params, pictures, Beeps());
}
