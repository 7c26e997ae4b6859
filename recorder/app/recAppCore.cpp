#include "recorder/app/recAppCore.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "platform/foundation/RunLoop.h"
#include "recorder/app/recGlue.h"
#include "recorder/app/recMessageBox.h"

namespace recorder {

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
    std::ifstream in(path, std::ios::binary);
    const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    decodeSettings(bytes, s);
  }
  settings = s;
}

int32_t recAppCore::writeSettings() const {
  const std::string path = stFindResourceFile("TovaCAP", "rc");
  if (path.empty()) return 0;
  const std::vector<uint8_t> bytes = encodeSettings(settings);
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
  out.close();
  return out ? 0 : -1;
}

std::string recAppCore::settingsDialogResource() const {
  return settings.language != "English" ? "recSetDlg_cht" : "recSetDlg_en";
}

void recAppCore::createGainUnit() {
  agc.reset(new agcUnit());
  agc->enable();
}

}  // namespace recorder
