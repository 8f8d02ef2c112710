// The texture manager's name map, release cache and deletion queue, its
// sweep, and the texture makers built on it (colour names, colour, text and
// cursor textures). Main thread only.
#include "gdev/texture_manager.h"

#include <algorithm>
#include <memory>
#include <utility>

#include "app/file_helpers.h"
#include "app/game_environment.h"
#include "app/timer.h"
#include "core/log.h"
#include "gdev/cursor_file.h"
#include "gdev/image_file.h"

namespace {

// Space, or any of tab, line feed, vertical tab, form feed and carriage return.
bool isBlank(char16_t c) { return c == u' ' || (c >= u'\t' && c <= u'\r'); }

// Reads up to four decimal numbers separated by "," the way "%d,%d,%d,%d"
// does (blanks allowed before each number, not before a ","); the count
// read before the first mismatch. Values wrap to 32 bits: only their low
// byte is used.
int parseColorNumbers(std::u16string_view text, uint32_t values[4]) {
  size_t i = 0;
  int count = 0;
  // Example: "10, 20,30" reads 10, 20 and 30 and returns 3. "1 ,2" stops at the blank before the
  // comma and returns 1. Entries not reached keep the caller's values.
  for (; count < 4; ++count) {
    if (count > 0) {
      if (i >= text.size() || text[i] != u',') break;
      ++i;
    }
    while (i < text.size() && isBlank(text[i])) ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == u'+' || text[i] == u'-')) {
      negative = text[i] == u'-';
      ++i;
    }
    const size_t digits = i;
    uint32_t value = 0;
    while (i < text.size() && text[i] >= u'0' && text[i] <= u'9') {
      value = value * 10u + static_cast<uint32_t>(text[i] - u'0');
      ++i;
    }
    // A sign with no digits after it is a mismatch too.
    if (i == digits) break;
    // Example: "-1" stores 0xFFFFFFFF, whose low byte is 255.
    values[count] = negative ? 0u - value : value;
  }
  return count;
}

RGBAImageRef colorImage(uint8_t red, uint8_t green, uint8_t blue, uint8_t alpha) {
  // One pixel, with its bytes in blue, green, red, alpha order.
  return RGBAImageRef(RGBAImage(0, 1, 1, std::vector<uint8_t>{blue, green, red, alpha}));
}

int64_t clockNow() { return GetTimerManager()->now(); }

}  // namespace

ZEPTextureManager::~ZEPTextureManager() {
  for (ZEPTexture* texture : cache_) delete texture;
  for (ZEPTexture* texture : queue_) delete texture;
  // Textures still held by handles outlive the manager: their last handle
  // frees them.
  for (auto& entry : names_) entry.second->manager_ = nullptr;
}

ZEPTextureRef ZEPTextureManager::makeTexture(std::u16string name, RGBAImageRef image, int32_t width,
                                             int32_t height, int32_t coordMode, int32_t secondMode) {
  auto* texture = new ZEPTexture(this, std::move(name), std::move(image), width, height, coordMode, secondMode);
  return ZEPTextureRef::adopt(texture);
}

int32_t ZEPTextureManager::getTexture(ZEPTextureRef& out, std::u16string_view name, int32_t coordMode,
                                      int32_t secondMode) {
  // An empty name fails with 1. A name starting with "#" is a colour, and any other name is a
  // file.
  if (name.empty()) return 1;
  if (name[0] != u'#') return loadTexture(out, name, coordMode, secondMode);

  // Alpha starts at 255, so "#10,20,30" is opaque. Any count but 3 or 4, such as "#1,2", makes the
  // texture white. The texture is unnamed, so each call builds a new one and none is cached.
  uint32_t values[4] = {0, 0, 0, 255};
  const int count = parseColorNumbers(name.substr(1), values);
  if (count != 3 && count != 4) {
    LogWrite(LOG_WARN, u"色フォーマットが間違っているので、白(255,255,255,255)にします。(%s)\n",
             std::u16string(name));
    std::fill(values, values + 4, 255u);
  }
  // Colour textures always take modes 1 and 3, whatever was asked for.
  return createFromImage(out,
                         colorImage(static_cast<uint8_t>(values[0]), static_cast<uint8_t>(values[1]),
                                    static_cast<uint8_t>(values[2]), static_cast<uint8_t>(values[3])),
                         1, 3);
}

int32_t ZEPTextureManager::loadTexture(ZEPTextureRef& out, std::u16string_view name, int32_t coordMode,
                                       int32_t secondMode) {
  // A live texture is shared with a new reference, and one waiting in the release cache is
  // revived. The file is read only when neither is found.
  const std::u16string key(name);
  if (auto found = names_.find(key); found != names_.end()) {
    // adopt takes over a reference without adding one, so the count is raised first.
    found->second->addRef();
    out = ZEPTextureRef::adopt(found->second);
    return 0;
  }
  auto cached = std::find_if(cache_.begin(), cache_.end(), [&](ZEPTexture* t) { return t->name() == key; });
  if (cached != cache_.end()) {
    ZEPTexture* texture = *cached;
    cache_.erase(cached);
    // A cached texture has no handles, so the revived one starts at one reference and is named
    // again.
    texture->refCount_ = 1;
    names_.emplace(key, texture);
    out = ZEPTextureRef::adopt(texture);
    return 0;
  }
  RGBAImageRef image;
  int32_t width = 0;
  int32_t height = 0;
  const int32_t code = LoadImageFile(key, &image, 0, &width, &height);
  // On failure out is left as it was and the loader's code is returned.
  if (code != 0) {
    // A game that names a picture it lacks shows nothing in its place: say which.
    LogWrite(LOG_WARN, u"ZEPTextureManager::loadTexture() : 画像が読み込めない(%s)\n", key);
    return code;
  }
  ZEPTextureRef made = makeTexture(key, std::move(image), width, height, coordMode, secondMode);
  // The map holds a plain pointer, not a reference, so the entry does not keep the texture alive.
  names_.emplace(key, made.get());
  out = std::move(made);
  return 0;
}

int32_t ZEPTextureManager::createFromImage(ZEPTextureRef& out, const RGBAImageRef& image, int32_t coordMode,
                                           int32_t secondMode) {
  // An empty handle gives a 0 x 0 texture. The handle is copied, so the pixels are shared, and the
  // result is always 0.
  const RGBAImage* pixels = image.get();
  out = makeTexture(std::u16string(), image, pixels ? pixels->width : 0, pixels ? pixels->height : 0, coordMode,
                    secondMode);
  return 0;
}

int32_t ZEPTextureManager::createBlank(ZEPTextureRef& out, int32_t width, int32_t height, int32_t coordMode,
                                       int32_t secondMode) {
  // Negative sides become 0. Over the cap a 0 x 0 texture is still made and 1 is returned, so out
  // is always set.
  width = std::max(width, 0);
  height = std::max(height, 0);
  const bool fits = ImageSizeWithinCap(u"ZEPTextureManager::createBlank", width, height);
  if (!fits) width = height = 0;
  out = makeTexture(std::u16string(), RGBAImageRef(RGBAImage(0, width, height)), width, height, coordMode,
                    secondMode);
  return fits ? 0 : 1;
}

// Only the first cached texture with the name is taken, and it is deleted at the next finalize.
void ZEPTextureManager::purgeCached(std::u16string_view name) {
  if (name.empty()) return;
  auto cached = std::find_if(cache_.begin(), cache_.end(), [&](ZEPTexture* t) { return t->name() == name; });
  if (cached == cache_.end()) return;
  ZEPTexture* texture = *cached;
  cache_.erase(cached);
  queue(texture);
}

void ZEPTextureManager::queue(ZEPTexture* texture) {
  // The device texture goes at once; the object itself waits for finalize.
  texture->releaseDeviceTexture();
  queue_.push_back(texture);
}

void ZEPTextureManager::releaseTexture(ZEPTexture* texture) {
  // An unnamed texture can never be found again, so it skips the cache.
  if (texture->name().empty()) {
    queue(texture);
    return;
  }
  // The entry is removed only when it points at this texture, which leaves any other texture under
  // the same name in place.
  if (auto found = names_.find(texture->name()); found != names_.end() && found->second == texture) {
    names_.erase(found);
  }
  texture->releaseDeviceTexture();
  texture->lastReleaseTime_ = static_cast<uint64_t>(clockNow());
  // The cache runs from oldest to newest release, and finalize relies on that order.
  cache_.push_back(texture);
}

void ZEPTextureManager::finalize() {
  // The most recently released go first: the cache keeps its oldest
  // entries until the age rule takes them.
  while (!cache_.empty() && cache_.size() >= static_cast<size_t>(countLimit_)) {
    ZEPTexture* texture = cache_.back();
    cache_.pop_back();
    queue(texture);
  }
  if (!cache_.empty()) {
    // Signed: early in a run the clock may be below the age limit.
    const int64_t threshold = clockNow() - int64_t{ageLimitSeconds_} * 1000;
    // Example: with an age limit of 5 and a clock of 12000, textures released before 7000 are
    // queued.
    for (auto it = cache_.begin(); it != cache_.end();) {
      if (static_cast<int64_t>((*it)->lastReleaseTime_) < threshold) {
        queue(*it);
        it = cache_.erase(it);
      } else {
        ++it;
      }
    }
  }
  std::vector<ZEPTexture*> doomed;
  // The swap empties queue_ first, so anything queued during the deletes waits in the fresh queue
  // for the next sweep instead of changing the vector being walked.
  doomed.swap(queue_);
  for (ZEPTexture* texture : doomed) delete texture;
  const int deleted = static_cast<int>(doomed.size());
  if (deleted > 0) LogWrite(LOG_TRACE, u"ZEPTextureManager::finalize() : %d textures deleted!\n", deleted);
}

void ZEPTextureManager::dropCached() {
  // Everything cached is queued. With the cache empty, finalize then only deletes the queue.
  for (ZEPTexture* texture : cache_) queue(texture);
  cache_.clear();
  finalize();
}

void ZEPTextureManager::setLimits(int32_t count, int32_t ageSeconds) {
  // Example: setLimits(1, 3000) keeps 4 textures and 1200 seconds.
  countLimit_ = std::clamp(count, 4, 1000);
  ageLimitSeconds_ = std::clamp(ageSeconds, 5, 1200);
}

ZEPTextureManager& GetTextureManager() {
  // The manager is created on the first call and never deleted here, and every call returns the
  // same one.
  static ZEPTextureManager* manager = new ZEPTextureManager();
  return *manager;
}

void SetTextureCacheLimits(int32_t count, int32_t ageSeconds) { GetTextureManager().setLimits(count, ageSeconds); }

ZEPTextureRef MakeColorTexture(uint8_t red, uint8_t green, uint8_t blue, uint8_t alpha) {
  ZEPTextureRef out;
  GetTextureManager().createFromImage(out, colorImage(red, green, blue, alpha), 1, 3);
  return out;
}

void RenderTextTexture(FontRendererTable& table, ZEPTextureRef& out, const TextRenderParams& params,
                       std::u16string_view text, int32_t extra) {
  RGBAImageRef image;
  RenderTextImage(table, image, params, text, extra);
  // No image means no texture: out is emptied rather than left holding an old one.
  if (!image) {
    out.reset();
    return;
  }
  GetTextureManager().createFromImage(out, image, 1, 3);
}

void RenderTextTexture(ZEPTextureRef& out, const TextRenderParams& params, std::u16string_view text,
                       int32_t extra) {
  // Same as above, using the table from GetFontRendererTable.
  RenderTextTexture(GetFontRendererTable(), out, params, text, extra);
}

namespace {

// The whole cursor file decoded; false when it is not there or cannot be
// read or decoded (a WARN with the name for a file that is there).
bool readCursorFile(std::u16string_view name, CursorRecord* record) {
  const std::u16string path = ExistingPath(name);
  // A missing file fails without a WARN; every later failure logs the name.
  if (path.empty()) return false;
  const auto refuse = [&] {
    LogWrite(LOG_WARN, u"LoadCursorTextures : カーソルファイルが読み込めない(%s)\n", std::u16string(name));
    return false;
  };
  std::vector<uint8_t> bytes;
  {
    std::unique_ptr<FileStream> file = OpenFileByMode(path, 0);
    if (!file) return refuse();
    const int64_t size = GetFileSize(file.get());
    // Empty files and files over kMaxImageFileSize are refused before reading, and a short read is
    // refused as well.
    if (size < 1 || size > kMaxImageFileSize) return refuse();
    bytes.resize(static_cast<size_t>(size));
    if (file->read(bytes.data(), 1, bytes.size()) != bytes.size()) return refuse();
  }
  // refuse() returns false, so a failed decode gives false with a WARN. The file is already closed
  // by then, at the end of the block above.
  return DecodeCursorFile(bytes, record) || refuse();
}

}  // namespace

int32_t LoadCursorTextures(std::vector<ZEPTextureRef>* out, std::u16string_view name, CursorHeader* header,
                           int32_t coordMode, int32_t secondMode) {
  CursorRecord record;
  if (!readCursorFile(name, &record)) return 1;

  std::vector<ZEPTextureRef> frames;
  frames.reserve(record.frames.size());
  for (const CursorFrame& frame : record.frames) {
    // Any bad frame fails the whole call. out and header stay untouched, and the frames made so
    // far are released along with frames.
    if (frame.width < 0 || frame.height < 0 ||
        !ImageSizeWithinCap(u"LoadCursorTextures", frame.width, frame.height) ||
        frame.pixels.size() != static_cast<size_t>(frame.width) * static_cast<size_t>(frame.height) * 4) {
      return 1;
    }
    ZEPTextureRef texture;
    // The frame's pixels are copied into the image.
    GetTextureManager().createFromImage(texture, RGBAImageRef(RGBAImage(0, frame.width, frame.height, frame.pixels)),
                                        coordMode, secondMode);
    frames.push_back(std::move(texture));
  }
  // Frames are appended after whatever out already holds.
  out->insert(out->end(), std::make_move_iterator(frames.begin()), std::make_move_iterator(frames.end()));
  // header is written only on success.
  header->width = record.width;
  header->height = record.height;
  header->rate = record.rate;
  header->hotspotX = record.hotspotX;
  header->hotspotY = record.hotspotY;
  return 0;
}
