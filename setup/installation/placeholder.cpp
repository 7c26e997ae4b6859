// The program of every bundle in a made-up installation. It notes its start, and an application
// its quit, as one line each in $KAVRO_ROOT/placeholder.log ("tovaCAP started"); an application
// then runs until it is asked to quit (SIGTERM or SIGINT; it takes a tenth of a second to go), an
// installer package ends at once.
// Nothing runs for more than ten minutes, so a forgotten placeholder goes away by itself.
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

namespace fs = std::filesystem;

namespace {

void note(const std::string& line) {
  const char* root = std::getenv("KAVRO_ROOT");
  if (!root || !*root) return;
  const std::string path = (fs::path(root) / "placeholder.log").string();
  const int fd = open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
  if (fd < 0) return;
  const std::string text = line + "\n";
  ssize_t ignored = write(fd, text.data(), text.size());  // one write: lines of several programs stay whole
  (void)ignored;
  close(fd);
}

}  // namespace

int main() {
  // A request to quit that comes right after the start waits for sigwait below, so that the quit
  // is always noted after the start.
  sigset_t quit;
  sigemptyset(&quit);
  sigaddset(&quit, SIGTERM);
  sigaddset(&quit, SIGINT);
  sigprocmask(SIG_BLOCK, &quit, nullptr);
  alarm(600);  // also ends a start note that nobody reads
  std::error_code ec;
  const fs::path exe = fs::read_symlink("/proc/self/exe", ec);
  const fs::path bundle = exe.parent_path().parent_path().parent_path();  // <bundle>/Contents/MacOS/<exe>
  const std::string name = bundle.stem().string();
  note(name + " started");
  if (bundle.extension() != ".app") return 0;

  sigaddset(&quit, SIGALRM);
  sigprocmask(SIG_BLOCK, &quit, nullptr);
  int received = 0;
  sigwait(&quit, &received);
  // Quitting takes a moment, as it does for an application that saves its state first.
  usleep(100'000);
  note(name + " quit");
  return 0;
}
