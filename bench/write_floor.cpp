// The least a file tool can do for its output: the same number of records
// of the same size, each reaching the OS at once as the tools' records do
// (one pwrite each), and one fdatasync at the end, as the tools flush each
// file they wrote when the run closes it.
//
//   write_floor FILE RECORD_BYTES COUNT
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: write_floor FILE RECORD_BYTES COUNT\n");
    return 2;
  }
  const long record = std::atol(argv[2]);
  const long count = std::atol(argv[3]);
  if (record <= 0 || count < 0) {
    std::fprintf(stderr, "write_floor: RECORD_BYTES must be positive and COUNT not negative\n");
    return 2;
  }
  const int fd = ::open(argv[1], O_WRONLY | O_CREAT | O_TRUNC, 0644);
  if (fd < 0) {
    std::fprintf(stderr, "write_floor: %s: %s\n", argv[1], std::strerror(errno));
    return 1;
  }
  const std::vector<char> bytes(static_cast<std::size_t>(record), ' ');
  for (long i = 0; i < count; ++i) {
    if (::pwrite(fd, bytes.data(), bytes.size(), static_cast<off_t>(i * record)) != record) {
      std::fprintf(stderr, "write_floor: %s: %s\n", argv[1], std::strerror(errno));
      return 1;
    }
  }
  if (::fdatasync(fd) != 0 || ::close(fd) != 0) {
    std::fprintf(stderr, "write_floor: %s: %s\n", argv[1], std::strerror(errno));
    return 1;
  }
  return 0;
}
