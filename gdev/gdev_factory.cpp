// The device-kind table and the process-wide device pointer.
#include "gdev/gdev_factory.h"

#include "core/log.h"
#include "gdev/gdev_gl.h"

// The one device the process draws with: null until initialize makes one, and null again after
// destroy.
GDev* GDevFactory::device = nullptr;

namespace {

struct DeviceKind {
  int kind;
  int (*create)(GDev** out);
};

// Searched in order up to the entry whose kind is -1; that entry only ends the table and is never
// created.
const DeviceKind kDeviceKinds[] = {
    {1, &GDevGL::create},
    {-1, nullptr},
};

}  // namespace

// Returns -1 when a device already exists or no entry has the kind; otherwise the entry's result,
// its create writing the new device into the shared pointer.
int GDevFactory::initialize(int kind) {
  if (device) {
    LogWrite(LOG_TRACE, u"GDevFactory::initialize : already initialized!\n");
    return -1;
  }
  for (const DeviceKind* entry = kDeviceKinds; entry->kind != -1; ++entry) {
    if (entry->kind == kind) return entry->create(&device);
  }
  LogWrite(LOG_ERROR, u"GDevFactory::initialize : no device found(%d)\n", kind);
  return -1;
}

void GDevFactory::destroy() {
  if (!device) return;
  // term runs before delete.
  device->term();
  delete device;
  device = nullptr;
}

bool GDevFactory::createTexture(const GDevTextureCreateParams& params, GDevTexture** out) {
  *out = nullptr;
  if (!device) return false;
  return device->createTextureObject(params, out);
}

bool GDevFactory::releaseTexture(GDevTexture* texture) {
  if (!device) return false;
  return device->releaseTextureObject(texture);
}

// Reports 100 while the shared device is a GDevGL, else 0.
int getDeviceKind() { return dynamic_cast<GDevGL*>(GDevFactory::device) ? 100 : 0; }
