// The floor of the flash benchmarks: the least a program can do to put a HEX file on a serial line.
// Opens the line raw at 115200 baud with RTS/CTS, writes the file with plain blocking writes, waits
// for the line to take the last byte and exits. It prints one line when it starts writing and one
// when it is done, so it can be timed like the utility.
//   bare-writer LINE HEX_FILE
#include <fcntl.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: bare-writer LINE HEX_FILE\n");
    return 2;
  }
  std::ifstream in(argv[2], std::ios::binary);
  std::stringstream content;
  content << in.rdbuf();
  const std::string bytes = content.str();
  if (!in) {
    std::fprintf(stderr, "bare-writer: cannot read %s\n", argv[2]);
    return 2;
  }
  const int fd = ::open(argv[1], O_RDWR | O_NOCTTY);
  if (fd < 0) {
    std::fprintf(stderr, "bare-writer: %s: %s\n", argv[1], std::strerror(errno));
    return 2;
  }
  termios t{};
  ::tcgetattr(fd, &t);
  ::cfmakeraw(&t);
  ::cfsetspeed(&t, B115200);
  t.c_cflag |= CRTSCTS | CLOCAL | CREAD;
  ::tcsetattr(fd, TCSANOW, &t);
  std::printf("writing %zu bytes\n", bytes.size());
  std::fflush(stdout);
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      std::fprintf(stderr, "bare-writer: write: %s\n", std::strerror(errno));
      return 1;
    }
    done += static_cast<std::size_t>(n);
  }
  ::tcdrain(fd);
  ::close(fd);
  std::printf("written\n");
  return 0;
}
