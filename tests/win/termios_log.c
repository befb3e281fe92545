/* Preloaded into wine for the COM-port test: records every line setting that
 * wine asks of the terminal layer (parity on or off, stop bits, the result),
 * one line each, into the file that VELMORA_TERMIOS_LOG names. */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <termios.h>
#include <unistd.h>

int tcsetattr(int fd, int when, const struct termios* t) {
  static int (*real)(int, int, const struct termios*);
  if (!real) real = (int (*)(int, int, const struct termios*))dlsym(RTLD_NEXT, "tcsetattr");
  const int rc = real(fd, when, t);
  const int saved = errno;
  const char* path = getenv("VELMORA_TERMIOS_LOG");
  if (path && t) {
    const int out = open(path, O_WRONLY | O_APPEND | O_CREAT, 0644);
    if (out >= 0) {
      char line[128];
      const int n = snprintf(line, sizeof line, "parity=%s stop=%d rc=%d%s\n", (t->c_cflag & PARENB) ? "even" : "none",
                             (t->c_cflag & CSTOPB) ? 2 : 1, rc, rc != 0 && saved == EINVAL ? " EINVAL" : "");
      if (n > 0) (void)!write(out, line, (size_t)n);
      close(out);
    }
  }
  errno = saved;
  return rc;
}
