#include "recorder/app/recAppCore.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>

#include "platform/foundation/RegularFile.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/SystemLog.h"
#include "recorder/app/recGlue.h"
#include "recorder/app/recMessageBox.h"

namespace recorder {

namespace {

// A settings file is a few hundred bytes; a larger one is read this far (the decoder takes what
// it can of it).
constexpr size_t kMaxSettingsBytes = 1 << 20;

bool writeSettingsFile(const std::string& path, const std::vector<uint8_t>& bytes) {
  // Only a plain file is written: a directory, a pipe or a device at its place is the user's.
  const int fd = foundation::openRegularFile(path, O_WRONLY | O_CREAT);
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
    std::string bytes;
    int error = 0;
    const foundation::FileRead read = foundation::readRegularFile(path, kMaxSettingsBytes, bytes, &error);
    if (read == foundation::FileRead::Read || read == foundation::FileRead::TooLarge)
      decodeSettings(std::vector<uint8_t>(bytes.begin(), bytes.end()), s);
    else if (read != foundation::FileRead::Missing)
      foundation::systemLog("Settings file %s cannot be read (%s): the defaults are used", path.c_str(),
                            foundation::describeFileRead(read, error, kMaxSettingsBytes).c_str());
  }
  settings = s;
}

int32_t recAppCore::writeSettings() const {
  const std::string path = stFindResourceFile("TovaCAP", "rc");
  if (path.empty()) return 0;
  if (writeSettingsFile(path, encodeSettings(settings))) return 0;
  // A pipe, a device or a socket in the file's place is refused with ENXIO.
  foundation::systemLog("Settings file %s cannot be written (%s)", path.c_str(),
                        errno == ENXIO ? "not a regular file" : std::strerror(errno));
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
