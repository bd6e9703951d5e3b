// The one write call of the platform layer, alone in its file so that a test
// program can link its own quadlisti_plat_write ahead of the library (to count
// writes or make chosen ones fail).
#include "runtime/platform.h"

#include <unistd.h>

ptrdiff_t plat_write(int fd, const void *buf, size_t n) { return ::write(fd, buf, n); }
