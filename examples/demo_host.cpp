// The example host: loads libzrrepos.so at run time, reads the library's configuration, writes a
// few log lines through it and prints catalogue messages.
#include <dlfcn.h>

#include <cstdio>
#include <string>

#include "zorvanex/zorvanex.h"

namespace {

struct Library {
  decltype(&zrConfigSet) configSet;
  decltype(&zrConfigGet) configGet;
  decltype(&zrLogSetCallback) logSetCallback;
  decltype(&zrLogSetLevel) logSetLevel;
  decltype(&zrLogWrite) logWrite;
  decltype(&zrGetMessageText) getMessageText;
};

template <typename Fn>
bool bind(void* handle, const char* name, Fn& fn) {
  fn = reinterpret_cast<Fn>(dlsym(handle, name));
  if (fn == nullptr) std::fprintf(stderr, "missing entry point %s: %s\n", name, dlerror());
  return fn != nullptr;
}

void printRecord(void* context, const char* logger, int level, const char* sourceFile, int line,
                 const char* text) {
  int* count = static_cast<int*>(context);
  ++*count;
  std::printf("  log [%d] %s (%s:%d): %s\n", level, logger, sourceFile, line, text);
}

std::string option(const Library& lib, const char* key) {
  char value[512];
  const int length = lib.configGet(key, value, sizeof value);
  return length < 0 ? std::string("(not set)") : std::string(value);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: %s <path of libzrrepos.so> <work folder>\n", argv[0]);
    return 2;
  }
  // The library keeps process-wide registries (loggers, options) for the life of the process,
  // so it stays mapped after dlclose.
  void* handle = dlopen(argv[1], RTLD_NOW | RTLD_LOCAL | RTLD_NODELETE);
  if (handle == nullptr) {
    std::fprintf(stderr, "cannot load %s: %s\n", argv[1], dlerror());
    return 1;
  }
  Library lib{};
  if (!bind(handle, "zrConfigSet", lib.configSet) || !bind(handle, "zrConfigGet", lib.configGet) ||
      !bind(handle, "zrLogSetCallback", lib.logSetCallback) ||
      !bind(handle, "zrLogSetLevel", lib.logSetLevel) ||
      !bind(handle, "zrLogWrite", lib.logWrite) ||
      !bind(handle, "zrGetMessageText", lib.getMessageText)) {
    dlclose(handle);
    return 1;
  }
  std::printf("Loaded %s\n", argv[1]);

  const std::string work = argv[2];
  lib.configSet("ZREXEC_HOME", work.c_str());
  std::printf("Configuration:\n");
  std::printf("  ZREXEC_HOME = %s\n", option(lib, "ZREXEC_HOME").c_str());
  std::printf("  BASE/VALTORIN = %s\n", option(lib, "BASE/VALTORIN").c_str());

  int records = 0;
  lib.logSetCallback(&printRecord, &records);
  lib.logSetLevel(nullptr, 2);
  std::printf("Logging through the host callback at level 2 and above:\n");
  lib.logWrite("ZR.Demo.Host", 2, "demo host started");
  lib.logWrite("ZR.Demo.Host", 4, "a warning from the host");
  lib.logWrite("ZR.Demo.Host", 1, "detail below the threshold: not written");
  std::printf("  %d records written\n", records);
  lib.logSetCallback(nullptr, nullptr);

  std::printf("Catalogue messages:\n");
  struct Cited {
    const char* catalogue;
    int number;
  };
  for (const Cited& m : {Cited{"Repository Library", 1296}, Cited{"Repository Library", 292},
                         Cited{"Monitor Repository", 1088}, Cited{"Profile Engine", 29}}) {
    char text[256];
    if (lib.getMessageText(m.catalogue, m.number, text, sizeof text) < 0)
      std::printf("  %s %d: not defined\n", m.catalogue, m.number);
    else
      std::printf("  %s\n", text);
  }
  dlclose(handle);
  return 0;
}
