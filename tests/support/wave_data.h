// RIFF WAVE files made in memory for the tests that play sound through the
// real app_w: a header for any data size and a file of one constant sample,
// so that a captured mix shows how often and how long it played.
#pragma once

#include <cstdint>
#include <string>

// A RIFF WAVE header for 44100 Hz stereo of the given bits whose data chunk
// states dataBytes bytes, with the given format tag.
inline std::string WaveHeader(uint32_t dataBytes, uint16_t tag = 1, uint16_t bits = 16) {
  std::string wave;
  auto put = [&](uint32_t v, int bytes) {
    for (int i = 0; i < bytes; ++i) wave += static_cast<char>((v >> (8 * i)) & 0xFF);
  };
  const uint32_t blockAlign = 2u * bits / 8;
  wave += "RIFF";
  put(36 + dataBytes, 4);
  wave += "WAVEfmt ";
  put(16, 4), put(tag, 2), put(2, 2), put(44100, 4), put(44100 * blockAlign, 4), put(blockAlign, 2), put(bits, 2);
  wave += "data";
  put(dataBytes, 4);
  return wave;
}

// frames of 44100 Hz 16-bit stereo, every sample `sample`.
inline std::string ConstantWave(uint32_t frames, int16_t sample) {
  std::string wave = WaveHeader(frames * 4);
  for (uint32_t i = 0; i < frames * 2; ++i) {
    wave += static_cast<char>(static_cast<uint16_t>(sample) & 0xFF);
    wave += static_cast<char>(static_cast<uint16_t>(sample) >> 8);
  }
  return wave;
}
