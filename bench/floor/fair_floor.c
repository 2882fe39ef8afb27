/* The fair floor: the least any program must do to write a document for
   each input named on the command line. It reads what the document needs
   (a page up to the end of its head, in 16 KiB blocks; an MP4 file's moov
   box) and writes a document of about 1 KB beside the input the safe way:
   a temporary name opened with O_EXCL, one write, close, rename. A document
   that already holds exactly those bytes is left alone, as re-runs find
   them. No parsing, no fsync: what is left of a run's time is system calls
   and copying, which no implementation avoids. */
#define _GNU_SOURCE
#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

enum { kBlock = 16384, kMaxMoov = 1 << 24 };

static char block[kBlock + 8];

/* Reads the page in blocks until "</head>" has been seen (or the file
   ends); gives the bytes read. */
static long read_head(int fd) {
  long total = 0;
  size_t kept = 0; /* the last bytes of the previous block, for a tag cut in two */
  for (;;) {
    ssize_t n = read(fd, block + kept, kBlock);
    if (n <= 0) return total;
    total += n;
    size_t len = kept + (size_t)n;
    if (memmem(block, len, "</head>", 7) != NULL) return total;
    kept = len < 6 ? len : 6;
    memmove(block, block + len - kept, kept);
  }
}

static unsigned long long be(const unsigned char* p, int n) {
  unsigned long long v = 0;
  for (int i = 0; i < n; i++) v = v << 8 | p[i];
  return v;
}

/* Walks the top-level boxes to the moov box and reads it whole; gives the
   bytes read. */
static long read_moov(int fd) {
  static char* moov;
  ssize_t have = pread(fd, block, kBlock, 0);
  long total = have > 0 ? have : 0;
  unsigned long long off = 0;
  while (have > 0) {
    unsigned char head[16];
    if (off + 16 <= (unsigned long long)have) {
      memcpy(head, block + off, 16);
    } else if (pread(fd, head, 16, (off_t)off) < 8) {
      return total;
    }
    unsigned long long size = be(head, 4), header = 8;
    if (size == 1) size = be(head + 8, 8), header = 16;
    if (size < header) return total;
    if (memcmp(head + 4, "moov", 4) == 0) {
      if (size > kMaxMoov) return total;
      if (off + size <= (unsigned long long)have) return total; /* already in the first block */
      if (moov == NULL && (moov = malloc(kMaxMoov)) == NULL) return total;
      ssize_t n = pread(fd, moov, size, (off_t)off);
      return total + (n > 0 ? n : 0);
    }
    off += size;
  }
  return total;
}

/* "dir/name.ext" -> "dir/name.nfo". */
static void output_path(const char* in, char* out, size_t cap) {
  const char* slash = strrchr(in, '/');
  const char* dot = strrchr(in, '.');
  size_t stem = (dot != NULL && (slash == NULL || dot > slash)) ? (size_t)(dot - in) : strlen(in);
  snprintf(out, cap, "%.*s.nfo", (int)stem, in);
}

static int holds_exactly(const char* path, const char* data, size_t len) {
  struct stat st;
  if (lstat(path, &st) != 0 || !S_ISREG(st.st_mode) || (size_t)st.st_size != len) return 0;
  int fd = open(path, O_RDONLY | O_CLOEXEC);
  if (fd < 0) return 0;
  static char current[4096];
  ssize_t n = read(fd, current, sizeof current);
  close(fd);
  return n == (ssize_t)len && memcmp(current, data, len) == 0;
}

static int write_atomic(const char* path, const char* data, size_t len) {
  if (holds_exactly(path, data, len)) return 0;
  char tmp[4200];
  const char* slash = strrchr(path, '/');
  int dir = slash != NULL ? (int)(slash - path) : 1;
  static unsigned long counter;
  static long pid;
  if (pid == 0) pid = (long)getpid();
  int fd = -1;
  while (fd < 0) {
    snprintf(tmp, sizeof tmp, "%.*s/.floor-%ld-%lu.tmp", dir, slash != NULL ? path : ".", pid,
             counter++);
    fd = open(tmp, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (fd < 0 && errno != EEXIST) return -1;
  }
  int ok = write(fd, data, len) == (ssize_t)len;
  ok = close(fd) == 0 && ok;
  if (!ok || rename(tmp, path) != 0) {
    unlink(tmp);
    return -1;
  }
  return 0;
}

int main(int argc, char** argv) {
  static char doc[2048], out[4096];
  int failed = 0;
  for (int i = 1; i < argc; i++) {
    int fd = open(argv[i], O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
      perror(argv[i]);
      failed = 1;
      continue;
    }
    size_t n = strlen(argv[i]);
    long got = n > 4 && strcmp(argv[i] + n - 4, ".mp4") == 0 ? read_moov(fd) : read_head(fd);
    close(fd);
    /* About the size of a page's document; what was read is in it, so the
       reading cannot be left out. */
    int len = snprintf(doc, sizeof doc,
                       "<?xml version=\"1.0\" encoding=\"utf-8\" standalone=\"yes\"?>\n<episodedetails>\n"
                       "  <title>%s</title>\n  <plot>%ld bytes read. %0*d</plot>\n</episodedetails>\n",
                       argv[i], got, 800, 0);
    output_path(argv[i], out, sizeof out);
    if (len < 0 || write_atomic(out, doc, (size_t)len) != 0) {
      perror(out);
      failed = 1;
    }
  }
  return failed;
}
