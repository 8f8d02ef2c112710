/*
 * Keeps one process-wide table of built-in files keyed by lower-cased name, so every lookup
 * ignores ASCII case.
 */
#include "app/embedded_files.h"

#include <map>
#include <string>

#include "core/string_util.h"

namespace {

std::map<std::u16string, const EmbeddedFileRecord*>& table() {
  static std::map<std::u16string, const EmbeddedFileRecord*> files;
  return files;
}

}  // namespace

void RegisterEmbeddedFiles(const EmbeddedFileRecord* records, size_t count) {
  table().clear();
  for (size_t i = 0; i < count; ++i) {
    // Unnamed records are skipped, a repeated lowered name keeps the later record, and only
    // pointers are stored, so the array must outlive lookups.
    if (records[i].name) table()[LowerAscii(records[i].name)] = &records[i];
  }
}

const EmbeddedFileRecord* FindEmbeddedFile(std::u16string_view name) {
  const auto it = table().find(LowerAscii(name));
  return it == table().end() ? nullptr : it->second;
}
