#include "core/fatal.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <new>
#include <string>

#include "core/log.h"
#include "platform/message_box.h"
#include "platform/x11_display.h"

namespace {
AbortHook g_abortHook = nullptr;
// Freed by the new-handler: room for the last log line and the box.
char* g_memoryReserve = nullptr;
constexpr size_t kMemoryReserveBytes = size_t{8} << 20;
std::mutex g_outOfMemory;

void onOutOfMemory() {
  // A second thread that runs out waits for the first to end the process.
  g_outOfMemory.lock();
  delete[] g_memoryReserve;
  g_memoryReserve = nullptr;
  std::set_new_handler(nullptr);  // one more failure throws instead of looping
  LogWrite(LOG_FATAL, u"メモリが不足したため終了します\n");
  zep_abort(u"メモリが不足したため終了します");
}
std::atomic<bool> g_setupRunFailed{false};
}  // namespace

void SetAbortHook(AbortHook hook) { g_abortHook = hook; }

void InstallOutOfMemoryHandler() {
  if (!g_memoryReserve) {
    g_memoryReserve = new char[kMemoryReserveBytes];
    // Touched, so that the pages are the process's before memory runs out.
    for (size_t i = 0; i < kMemoryReserveBytes; i += 4096) g_memoryReserve[i] = 1;
  }
  std::set_new_handler(onOutOfMemory);
}

void SetSetupRunFailed(bool failed) { g_setupRunFailed.store(failed); }

bool SetupRunFailed() { return g_setupRunFailed.load(); }

void zep_abort(std::u16string_view message, std::u16string_view detail) {
  if (g_abortHook) g_abortHook(message);
  // What other threads (and this one) hold back for later is written first:
  // nothing logged before the end is lost.
  FlushHeldLogs();
  platform::FlushXErrorCounts();
  const std::u16string text(message);
  LogWrite(LOG_FATAL, u"zep_abort(): program aborted. msg=%s\n", text);
  fflush(nullptr);
  std::u16string box = text;
  if (!detail.empty()) {
    box += u"\n";
    box += detail;
    // A log line's own line end would leave an empty last line in the box.
    while (!box.empty() && box.back() == u'\n') box.pop_back();
  }
  platform::ShowMessageBox(box, u"異常終了", platform::MB_ICONEXCLAMATION);
  fflush(nullptr);
  std::_Exit(1);
}
