/* The floor: open each file named on the command line, read its first
   64 KiB and close it. Nothing can read a page's head faster. */
#include <fcntl.h>
#include <stdio.h>
#include <unistd.h>

int main(int argc, char** argv) {
  static char buf[65536];
  unsigned long total = 0;
  for (int i = 1; i < argc; i++) {
    int fd = open(argv[i], O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
      perror(argv[i]);
      continue;
    }
    ssize_t n = read(fd, buf, sizeof buf);
    if (n > 0) total += (unsigned long)n;
    close(fd);
  }
  return total == 0;
}
