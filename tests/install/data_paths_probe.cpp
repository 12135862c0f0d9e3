// Copied into an installed tree's bin folder by the install test: prints
// where a program there finds each of its files, and loads the editor
// component from there the way the program does.
#include <dlfcn.h>

#include <cstdio>

#include "base/DataPaths.h"

int main() {
  using pagora::DataItem;
  const struct {
    const char* name;
    DataItem item;
  } items[] = {{"tessdata", DataItem::Tessdata},
               {"kocr", DataItem::KocrData},
               {"sounds", DataItem::Sounds},
               {"help", DataItem::HelpDocuments},
               {"editor", DataItem::EditorComponent}};
  for (const auto& i : items) std::printf("%s %s\n", i.name, pagora::FindDataPath(i.item).c_str());
  const auto editor = pagora::FindDataPath(DataItem::EditorComponent) / "pagora-editor.so";
  void* library = dlopen(editor.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (library == nullptr || dlsym(library, "TerVerify") == nullptr) {
    std::printf("editor-load failed: %s\n", library ? "no TerVerify" : dlerror());
    return 1;
  }
  std::printf("editor-load ok\n");
  return 0;
}
