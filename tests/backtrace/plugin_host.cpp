// A host program without the run-time: loads the plug-in named by argv[1],
// calls its plugin_start, then, with argv[2] "close", unloads it again (and
// says "unloaded" or "still loaded"), and aborts.  Without the handlers of
// the plug-in the abort ends the process by SIGABRT; with handlers left
// pointing into unmapped code it would end by SIGSEGV.
#include <dlfcn.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>

namespace {
void say(const char *text) {
  if (write(1, text, strlen(text)) < 0) _exit(90);
}
}  // namespace

int main(int argc, char **argv) {
  if (argc < 3) return 95;
  void *plugin = dlopen(argv[1], RTLD_NOW | RTLD_LOCAL);
  if (plugin == nullptr) return 91;
  auto start = reinterpret_cast<void (*)()>(dlsym(plugin, "plugin_start"));
  if (start == nullptr) return 92;
  start();
  if (!strcmp(argv[2], "close")) {
    dlclose(plugin);
    say(dlopen(argv[1], RTLD_NOW | RTLD_NOLOAD) == nullptr ? "unloaded\n" : "still loaded\n");
  }
  abort();
}
