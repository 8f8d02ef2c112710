// The settings file with 20 ordinary save slots, each a snapshot with 2,000
// word variables, 20 frames, 50 cells and 50 parts (about 1 MB of text):
// writeFile and readFile per encode mode (0 plain, 1 EENC, 2 EENZ), in ms
// per file and MB/s of plain text. A save blocks the main loop for one
// write: in mode 2 it should take under 100 ms. The baseline compresses the
// same plain bytes with zlib's compress2 alone and writes them through the
// same atomic replace; "x_zlib" is a write's time over the baseline's and
// "ratio" the file's size over the plain text's.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "app/ee_codec.h"
#include "app/file_helpers.h"
#include "core/log.h"
#include "gamestate/system_file.h"
#include "gamestate/system_settings.h"
#include "platform/utf8.h"
#include "tests/support/large_settings.h"

namespace {

constexpr int32_t kSlots = 20;
constexpr int32_t kVersion = 1;

const SystemSettings& Large() {
  static const SystemSettings settings = LargeSettings(kSlots);
  return settings;
}

// The plain bytes the writer produces for the settings.
const std::string& PlainBytes() {
  static const std::string bytes = PrintedText(Large(), kVersion);
  return bytes;
}

// A fresh folder, removed at exit (the path outlives static destruction).
const std::filesystem::path& Folder() {
  static const std::filesystem::path* folder = [] {
    std::string pattern = (std::filesystem::temp_directory_path() / "zep-settings-bench-XXXXXX").string();
    const char* made = mkdtemp(pattern.data());
    if (!made) std::abort();
    auto* path = new std::filesystem::path(made);
    std::atexit([] {
      std::error_code ignored;
      std::filesystem::remove_all(Folder(), ignored);
    });
    return path;
  }();
  return *folder;
}

std::u16string FilePath(const char* name) { return platform::FromUtf8((Folder() / name).string()); }

// One compress2 and one atomic write of the plain bytes; seconds.
double BaselineSeconds(const std::u16string& path, size_t* packedSize) {
  const auto start = std::chrono::steady_clock::now();
  std::vector<uint8_t> packed;
  const std::string& plain = PlainBytes();
  if (!ZlibCompressPlain(&packed, reinterpret_cast<const uint8_t*>(plain.data()), plain.size()) ||
      WriteFileAtomically(path, packed.data(), packed.size()) != 0) {
    std::abort();
  }
  *packedSize = packed.size();
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

void BM_WriteSettings(benchmark::State& bench) {
  const int32_t mode = static_cast<int32_t>(bench.range(0));
  const std::u16string path = FilePath("write.dat");
  SystemSettings settings = Large();
  for (auto _ : bench) {
    if (!settings.writeFile(path, kVersion, mode, -1, false)) bench.SkipWithError("write failed");
  }
  bench.SetBytesProcessed(static_cast<int64_t>(bench.iterations() * PlainBytes().size()));
  bench.counters["plain_MB"] = PlainBytes().size() / 1e6;
  bench.counters["ratio"] = static_cast<double>(std::filesystem::file_size(Folder() / "write.dat")) /
                            static_cast<double>(PlainBytes().size());

  const auto start = std::chrono::steady_clock::now();
  constexpr int kRepeats = 5;
  for (int i = 0; i < kRepeats; ++i) settings.writeFile(path, kVersion, mode, -1, false);
  const double write = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() / kRepeats;
  double baseline = 0.0;
  size_t packed = 0;
  for (int i = 0; i < kRepeats; ++i) baseline += BaselineSeconds(FilePath("baseline.dat"), &packed) / kRepeats;
  bench.counters["x_zlib"] = write / baseline;
}
BENCHMARK(BM_WriteSettings)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);

void BM_ReadSettings(benchmark::State& bench) {
  const int32_t mode = static_cast<int32_t>(bench.range(0));
  const std::u16string path = FilePath("read.dat");
  SystemSettings written = Large();
  if (!written.writeFile(path, kVersion, mode, -1, false)) std::abort();
  for (auto _ : bench) {
    SystemSettings settings;
    if (!settings.readFile(path, kVersion, false)) bench.SkipWithError("read failed");
    benchmark::DoNotOptimize(settings.flowMode.saveData.size());
  }
  bench.SetBytesProcessed(static_cast<int64_t>(bench.iterations() * PlainBytes().size()));
}
BENCHMARK(BM_ReadSettings)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);

// A file an older build wrote with no bound on what reading it builds:
// slots of one frame of 60,000 locals each (two bytes of text, a cell and
// four bytes of snapshot a local), 80, 85 or 90 of them. "slots_read" is
// how many the reader keeps under its bound, "written_back" whether the
// writer writes what was read.
void BM_ReadOlderBuildsFile(benchmark::State& bench) {
  const int32_t slots = static_cast<int32_t>(bench.range(0));
  const std::u16string path = FilePath("older.dat");
  {
    const std::string bytes = PrintedText(DenseSettings(slots), kVersion);
    if (WriteFileAtomically(path, bytes.data(), bytes.size()) != 0) std::abort();
    bench.counters["file_MB"] = bytes.size() / 1e6;
  }
  size_t read = 0;
  bool written = false;
  for (auto _ : bench) {
    SystemSettings settings;
    if (!settings.readFile(path, kVersion, false)) bench.SkipWithError("read failed");
    read = settings.flowMode.saveData.size();
    bench.PauseTiming();
    written = settings.writeFile(FilePath("older_again.dat"), kVersion, 2, -1, false);
    bench.ResumeTiming();
  }
  bench.counters["slots_read"] = static_cast<double>(read);
  bench.counters["written_back"] = written ? 1 : 0;
}
BENCHMARK(BM_ReadOlderBuildsFile)->Arg(80)->Arg(85)->Arg(90)->Unit(benchmark::kMillisecond)->Iterations(1);

// Files made to take time: an "EENZ" block of `text` as a settings file.
void WritePacked(const std::u16string& path, const std::string& text) {
  std::vector<uint8_t> block;
  EncodeEEBuffer(&block, reinterpret_cast<const uint8_t*>(text.data()), text.size(), true);
  if (WriteFileAtomically(path, block.data(), block.size()) != 0) std::abort();
}

// A route of 700,000 points, each once.
std::string LongRoute() {
  std::string steps;
  for (int32_t n = 0; n < 700000; ++n) steps += "(" + std::to_string(n) + " . 0) ";
  return "((version . 1) (flowmodestate (routeMap (0 (stateIDPerSPList " + steps + ")))))";
}

// A million integers an attacker picks offline for a fixed hash of one
// multiply and shift (the tokenizer's shared-token table before it was
// seeded): all of them fall in one window of 4,096 slots at every table
// size up to 2^21.
std::string CollidingIntegers() {
  std::string numbers;
  int32_t found = 0;
  for (uint64_t v = 4096; found < 1000000 && v <= UINT32_MAX; ++v) {
    uint64_t h = ((uint64_t{3} << 32) | v) * 0xc4ceb9fe1a85ec53ull;
    h ^= h >> 29;
    if ((h & ((uint64_t{1} << 21) - 1)) >= 4096) continue;
    numbers += std::to_string(static_cast<int32_t>(static_cast<uint32_t>(v))) + " ";
    ++found;
  }
  return "((version . 1) (junk " + numbers + "))";
}

// Snapshots that are nothing but a layer table of 3,000 layers: a few bytes
// of text a layer, read whole, and much more when the check that the read
// lost nothing builds the writer's tree of them (past its bound).
std::string LayerTables() {
  std::string layers;
  for (int32_t n = 0; n < 3000; ++n) layers += "(" + std::to_string(n) + ") ";
  std::string states;
  for (int32_t k = 0; k < 98; ++k) states += "(" + std::to_string(k) + " (zepstate (layer (layer " + layers + ")))) ";
  return "((version . 1) (flowmodestate (stateMap " + states + ")))";
}

// A start reading each such file, as the store reads the user file (the
// loss check included): ms per read. "states" and "steps" say what was kept.
void BM_ReadForgedFile(benchmark::State& bench) {
  const std::u16string path = FilePath("forged.dat");
  const int64_t shape = bench.range(0);
  const std::string text = shape == 0 ? LongRoute() : shape == 1 ? CollidingIntegers() : LayerTables();
  WritePacked(path, text);
  bench.counters["plain_MB"] = text.size() / 1e6;
  bench.counters["file_KB"] = std::filesystem::file_size(Folder() / "forged.dat") / 1e3;
  SettingsReadResult result = SettingsReadResult::kFailed;
  for (auto _ : bench) {
    SystemSettings settings;
    result = ReadSettingsFile(settings, path, kVersion, false, true);
    bench.counters["states"] = static_cast<double>(settings.flowMode.stateMap.size());
    const auto route = settings.flowMode.routeMap.find(0);
    bench.counters["steps"] = route == settings.flowMode.routeMap.end() ? 0.0 : static_cast<double>(route->second.size());
  }
  // 0 refused, 1 read whole, 2 read with a loss.
  bench.counters["result"] = static_cast<double>(result);
}
BENCHMARK(BM_ReadForgedFile)->ArgName("route_ints_layers")->DenseRange(0, 2)->Unit(benchmark::kMillisecond)->Iterations(1);

// The yardstick: compress2 of the same plain bytes and the atomic write.
void BM_ZlibBaseline(benchmark::State& bench) {
  size_t packed = 0;
  for (auto _ : bench) BaselineSeconds(FilePath("baseline.dat"), &packed);
  bench.SetBytesProcessed(static_cast<int64_t>(bench.iterations() * PlainBytes().size()));
  bench.counters["ratio"] = static_cast<double>(packed) / static_cast<double>(PlainBytes().size());
}
BENCHMARK(BM_ZlibBaseline)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  SetLogLevelMask(0);
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
