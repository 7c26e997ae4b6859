#include "recorder/app/recAppCore.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>

#include "platform/foundation/RunLoop.h"
#include "platform/foundation/SystemLog.h"
#include "recorder/app/recGlue.h"
#include "recorder/app/recMessageBox.h"

namespace recorder {

namespace {

// A settings file is a few hundred bytes; a larger one is read this far (the decoder takes what
// it can of it).
constexpr size_t kMaxSettingsBytes = 1 << 20;

// Opens the settings file and makes sure it is a plain file: a directory, a pipe or a device at
// its place is refused (a pipe would hold the recorder up). The descriptor, or -1 with errno set.
int openSettingsFile(const std::string& path, int flags) {
  const int fd = ::open(path.c_str(), flags | O_NONBLOCK | O_CLOEXEC, 0644);
  if (fd < 0) return -1;
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    const int error = S_ISDIR(st.st_mode) ? EISDIR : EINVAL;
    ::close(fd);
    errno = error;
    return -1;
  }
  return fd;
}

// The settings file's bytes, at most kMaxSettingsBytes; false with errno set when it cannot be
// read. The buffer grows with what is read, so a file of a few hundred bytes costs that much.
bool readSettingsFile(const std::string& path, std::vector<uint8_t>& bytes) {
  const int fd = openSettingsFile(path, O_RDONLY);
  if (fd < 0) return false;
  bytes.clear();
  uint8_t chunk[4096];
  int error = 0;
  while (bytes.size() < kMaxSettingsBytes) {
    const ssize_t n = ::read(fd, chunk, std::min(sizeof chunk, kMaxSettingsBytes - bytes.size()));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) error = errno;
    if (n <= 0) break;
    bytes.insert(bytes.end(), chunk, chunk + n);
  }
  ::close(fd);
  errno = error;
  return error == 0;
}

bool writeSettingsFile(const std::string& path, const std::vector<uint8_t>& bytes) {
  const int fd = openSettingsFile(path, O_WRONLY | O_CREAT);
  if (fd < 0) return false;
  bool ok = ::ftruncate(fd, 0) == 0;
  for (size_t done = 0; ok && done < bytes.size();) {
    const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) ok = false;
    else done += size_t(n);
  }
  const int error = errno;
  if (::close(fd) != 0 && ok) return false;
  errno = error;
  return ok;
}

}  // namespace

recAppCore::~recAppCore() {
  // The gain unit goes first; the units follow in reverse order of declaration.
  agc.reset();
}

int32_t recAppCore::createDeviceList() {
  try {
    deviceList = audioDeviceList::getInstance(&recAppCore::deviceChangedFunc, this);
  } catch (const audioDeviceListInitException& e) {
    return e.getStatus() != 0 ? e.getStatus() : -1;
  }
  return 0;
}

int32_t recAppCore::deviceChangedFunc(audioDeviceList*, void* userData) {
  auto* core = static_cast<recAppCore*>(userData);
  // A notice still on its way when the core goes finds nothing to call.
  foundation::RunLoop::main().perform([core, alive = std::weak_ptr<int>(core->m_alive)] {
    if (!alive.expired() && core->onDeviceListChanged) core->onDeviceListChanged();
  });
  return 0;
}

void recAppCore::readSettings() {
  const char* home = std::getenv("HOME");
  recSettings s = recSettings::defaults(getUserLanguage(), home ? home : "");

  // Documents may be missing on this system: the folders above it are made too.
  std::error_code ec;
  if (!std::filesystem::is_directory(s.recordFolder, ec) && !std::filesystem::create_directories(s.recordFolder, ec))
    recMessageBox("Create folder:KAVRO Audio failed", "Message");

  const std::string path = stFindResourceFile("TovaCAP", "rc");
  if (!path.empty()) {
    // A file that cannot be read at all is no reason not to start: the defaults stay, and the
    // file is written anew at exit where that can be done.
    std::vector<uint8_t> bytes;
    if (readSettingsFile(path, bytes))
      decodeSettings(bytes, s);
    else if (errno != ENOENT)
      foundation::systemLog("Settings file %s cannot be read (%s): the defaults are used", path.c_str(),
                            std::strerror(errno));
  }
  settings = s;
}

int32_t recAppCore::writeSettings() const {
  const std::string path = stFindResourceFile("TovaCAP", "rc");
  if (path.empty()) return 0;
  if (writeSettingsFile(path, encodeSettings(settings))) return 0;
  foundation::systemLog("Settings file %s cannot be written (%s)", path.c_str(), std::strerror(errno));
  return -1;
}

std::string recAppCore::settingsDialogResource() const {
  return settings.language != "English" ? "recSetDlg_cht" : "recSetDlg_en";
}

void recAppCore::createGainUnit() {
  agc.reset(new agcUnit());
  agc->enable();
}

}  // namespace recorder
