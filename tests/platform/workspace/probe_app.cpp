// Writes its arguments, each ended by a NUL byte, to the FIFO named by the first one (if any),
// then waits for a signal. It quits by itself after a minute so that a failed test leaves
// nothing behind.
#include <fcntl.h>
#include <unistd.h>

#include <cstring>
#include <string>

int main(int argc, char** argv) {
  alarm(60);
  if (argc < 2) {
    pause();
    return 0;
  }
  std::string out;
  for (int i = 1; i < argc; ++i) out.append(argv[i], std::strlen(argv[i]) + 1);
  const int fd = open(argv[1], O_WRONLY);
  if (fd < 0) return 1;
  if (write(fd, out.data(), out.size()) != static_cast<ssize_t>(out.size())) return 1;
  close(fd);
  pause();
  return 0;
}
