#include "platform/io.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace platform::io {

std::string ErrnoText(int err) { return std::strerror(err); }

std::size_t ReadFull(int fd, std::span<char> buf) {
  std::size_t got = 0;
  while (got < buf.size()) {
    ssize_t n = ::read(fd, buf.data() + got, buf.size() - got);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    got += static_cast<std::size_t>(n);
  }
  return got;
}

int WriteFull(int fd, std::string_view data) {
  while (!data.empty()) {
    ssize_t n = ::write(fd, data.data(), data.size());
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return errno;
    if (n == 0) return EIO;
    data.remove_prefix(static_cast<std::size_t>(n));
  }
  return 0;
}

namespace {

// Opens `path` for reading (`extra` adds to the flags) and fills `st` from
// the open file (a zero st_mode where that fails); gives the errno of a
// failed open.
std::expected<int, int> OpenWith(const std::string& path, int extra, struct stat& st) {
  int fd;
  // Without O_NONBLOCK, opening a FIFO waits until some process opens it for
  // writing, which may be never; reads go back to blocking once it is open.
  do {
    fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | extra);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) return std::unexpected(errno);
  if (::fstat(fd, &st) != 0) st.st_mode = 0;
  // Reads of a regular file never wait, whatever the flag says: only other
  // kinds need it cleared, which spares two calls per input.
  if (!S_ISREG(st.st_mode)) {
    int flags = ::fcntl(fd, F_GETFL);
    if (flags >= 0) ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
  }
  return fd;
}

Result<int> OpenDescriptor(const std::string& path, struct stat& st) {
  auto fd = OpenWith(path, 0, st);
  if (fd) return *fd;
  return Fail("open " + path + ": " + ErrnoText(fd.error()),
              fd.error() == ENOENT ? ErrorKind::not_found : ErrorKind::other);
}

std::int64_t KnownSize(const struct stat& st) {
  return S_ISREG(st.st_mode) ? static_cast<std::int64_t>(st.st_size) : -1;
}

}  // namespace

Result<std::unique_ptr<File>> Open(const std::string& path) {
  struct stat st {};
  auto fd = OpenDescriptor(path, st);
  if (!fd) return std::unexpected(fd.error());
  return std::unique_ptr<File>(new File(*fd, path, KnownSize(st)));
}

Result<std::unique_ptr<File>> OpenInput(const std::string& path) {
  auto device = [](const struct stat& st) { return S_ISCHR(st.st_mode) || S_ISBLK(st.st_mode); };
  auto refused = [&] { return Fail("read " + path + ": not a regular file"); };
  struct stat st {};
  // Opening some devices acts on them (a tape rewinds), so a device is never
  // opened through a link, the one way anybody can give one a media file's
  // name: the name itself is opened only when it is no link, and that open
  // spares a status call per input. A device node of its own under such a
  // name (which only the administrator can make) is refused once open,
  // before anything is read.
  if (auto fd = OpenWith(path, O_NOFOLLOW, st)) {
    std::unique_ptr<File> file(new File(*fd, path, KnownSize(st)));
    if (device(st)) return refused();
    return file;
  }
  // A link, or a name that cannot be opened (the error then comes from the
  // full open below): asked before opening, and the open file asked again
  // in case the path changed in between.
  if (::stat(path.c_str(), &st) == 0 && device(st)) return refused();
  auto fd = OpenDescriptor(path, st);
  if (!fd) return std::unexpected(fd.error());
  std::unique_ptr<File> file(new File(*fd, path, KnownSize(st)));
  if (device(st)) return refused();
  return file;
}

File::~File() { Close(); }

void File::Close() {
  if (fd_ >= 0) {
    ::close(fd_);  // a failure to close a read-only file loses nothing
    fd_ = -1;
  }
}

Result<std::size_t> File::Read(std::span<char> buf) {
  if (fd_ < 0) return Fail("read " + path_ + ": file already closed");
  for (;;) {
    ssize_t n = ::read(fd_, buf.data(), buf.size());
    if (n >= 0) return static_cast<std::size_t>(n);
    if (errno != EINTR) return Fail("read " + path_ + ": " + ErrnoText(errno));
  }
}

Result<std::int64_t> File::Seek(std::int64_t offset, Whence whence) {
  if (fd_ < 0) return Fail("seek " + path_ + ": file already closed");
  int w = whence == Whence::begin ? SEEK_SET : whence == Whence::current ? SEEK_CUR : SEEK_END;
  off_t r = ::lseek(fd_, static_cast<off_t>(offset), w);
  if (r < 0) return Fail("seek " + path_ + ": " + ErrnoText(errno));
  return static_cast<std::int64_t>(r);
}

Result<std::size_t> ReadSeeker::ReadAt(std::int64_t offset, std::span<char> buf) {
  auto at = Seek(offset, Whence::begin);
  if (!at) return std::unexpected(at.error());
  return Read(buf);
}

Result<std::size_t> File::ReadAt(std::int64_t offset, std::span<char> buf) {
  if (fd_ < 0) return Fail("read " + path_ + ": file already closed");
  for (;;) {
    ssize_t n = ::pread(fd_, buf.data(), buf.size(), static_cast<off_t>(offset));
    if (n >= 0) return static_cast<std::size_t>(n);
    if (errno != EINTR) return Fail("read " + path_ + ": " + ErrnoText(errno));
  }
}

Result<std::int64_t> File::Size() {
  if (fd_ >= 0 && size_ >= 0) return size_;
  auto cur = Seek(0, Whence::current);
  if (!cur) return cur;
  auto end = Seek(0, Whence::end);
  if (!end) return end;
  auto back = Seek(*cur, Whence::begin);
  if (!back) return back;
  return *end;
}

std::unique_ptr<StringReader> StringReader::View(std::string_view data) {
  std::unique_ptr<StringReader> reader(new StringReader());
  reader->data_ = data;
  return reader;
}

Result<std::size_t> StringReader::Read(std::span<char> buf) {
  std::size_t n = std::min(buf.size(), data_.size() - pos_);
  std::memcpy(buf.data(), data_.data() + pos_, n);
  pos_ += n;
  return n;
}

Result<std::string> ReadAll(Reader& reader) {
  std::string out;
  char buf[16384];
  for (;;) {
    auto n = reader.Read(buf);
    if (!n) return std::unexpected(n.error());
    if (*n == 0) return out;
    out.append(buf, *n);
  }
}

void Discard(Reader& reader, std::size_t limit) {
  char buf[4096];
  while (limit > 0) {
    auto n = reader.Read(std::span<char>(buf, std::min(limit, sizeof buf)));
    if (!n || *n == 0) return;
    limit -= *n;
  }
}

}  // namespace platform::io
