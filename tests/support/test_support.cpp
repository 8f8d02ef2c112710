/*
 * Implements the shared test helpers: a uniquely named temporary folder that is removed on
 * destruction, and a log observer that stores each line as UTF-8 under a mutex. It also provides
 * scoped changes to the current folder and to an environment variable, each undone by its
 * destructor. Finally, it has an OpenGL probe that makes and frees a small window, and a call that
 * sends standard output to standard error.
 */
#include "tests/support/test_support.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>

#include "core/log.h"
#include "platform/gl_window.h"
#include "platform/std_streams.h"
#include "platform/utf8.h"

TempDir::TempDir() {
  const char* sandbox = std::getenv("ZEP_TEST_SANDBOX");
  // ZEP_TEST_SANDBOX, when set, replaces the system temporary folder as the base.
  const std::filesystem::path base = sandbox ? sandbox : std::filesystem::temp_directory_path();
  // mkdtemp keeps a death-test child, which shares its parent's sandbox, out
  // of the parent's folders.
  std::string pattern = (base / "tXXXXXX").string();
  // If mkdtemp fails, path_ stays empty.
  if (mkdtemp(pattern.data())) path_ = pattern;
}

TempDir::~TempDir() {
  std::error_code ignored;
  // The error_code overload keeps the destructor from throwing.
  std::filesystem::remove_all(path_, ignored);
}

std::filesystem::path TempDir::write(const std::string& name, const std::string& bytes) const {
  const std::filesystem::path file = path_ / name;
  // Parent folders of a nested name such as save/default.dat are made first, so callers need not
  // create them.
  std::filesystem::create_directories(file.parent_path());
  std::ofstream out(file, std::ios::binary);
  out << bytes;
  return file;
}

LogCapture::LogCapture() { SetLogObserver(&LogCapture::observe, this); }

LogCapture::~LogCapture() { SetLogObserver(nullptr, nullptr); }

void LogCapture::observe(void* self, unsigned, std::u16string_view line) {
  auto* capture = static_cast<LogCapture*>(self);
  // The conversion happens before the lock, so only the push is guarded.
  std::string text = platform::ToUtf8(line);
  std::lock_guard<std::mutex> hold(capture->mutex_);
  capture->lines_.push_back(std::move(text));
}

void LogCapture::clear() {
  std::lock_guard<std::mutex> hold(mutex_);
  lines_.clear();
}

bool LogCapture::contains(const std::string& text) const {
  std::lock_guard<std::mutex> hold(mutex_);
  for (const std::string& line : lines_) {
    if (line.find(text) != std::string::npos) return true;
  }
  return false;
}

std::string LogCapture::all() const {
  std::lock_guard<std::mutex> hold(mutex_);
  std::string out;
  // Lines are joined with no separator, so a line without its own newline runs into the next.
  for (const std::string& line : lines_) out += line;
  return out;
}

ScopedCurrentDir::ScopedCurrentDir(const std::filesystem::path& dir)
    : old_(std::filesystem::current_path()) {
  std::filesystem::current_path(dir);
}

ScopedCurrentDir::~ScopedCurrentDir() { std::filesystem::current_path(old_); }

void SendStdoutToStderr() { platform::RedirectStdoutToStderr(); }

bool OpenGLContextAvailable(std::string* why) {
  SDL_Window* probe = platform::CreateGLWindow(u"probe", 64, 64, true, why);
  if (!probe) return false;
  const bool context = platform::GLContext::create(probe, why) != nullptr;
  // The probe window is destroyed whether or not a context was made.
  platform::DestroyGLWindow(probe);
  return context;
}

ScopedEnv::ScopedEnv(const char* name, const char* value) : name_(name) {
  // The old value is copied into old_ before setenv or unsetenv, since either may change the
  // string getenv pointed to.
  if (const char* old = std::getenv(name)) old_ = old;
  if (value) {
    setenv(name, value, 1);
  } else {
    unsetenv(name);
  }
}

ScopedEnv::~ScopedEnv() {
  // An empty old_ means the variable was unset before, so it is unset again rather than left with
  // some value.
  if (old_) {
    setenv(name_, old_->c_str(), 1);
  } else {
    unsetenv(name_);
  }
}
