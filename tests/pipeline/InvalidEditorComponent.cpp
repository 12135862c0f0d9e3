// A component that has the editor's entry points but does not confirm the
// window it creates: the binding must refuse it.
#include <cstddef>

#define EXPORT extern "C" __attribute__((visibility("default")))

namespace {
int dummyWindow;
}

EXPORT int TerVerify(void) { return 1; }

EXPORT void* TerCreateWindowAlt(int, int, int, int, int, void*, int, int, unsigned char* status) {
  if (status != nullptr) *status = 0x01;  // not the confirmation value
  return &dummyWindow;
}

EXPORT int TerInsertText(void*, const char*, long, int, int) { return 1; }
