#include "simulators/handsets/catalog/HandsetCatalog.h"

#include <cstdlib>
#include <functional>
#include <map>
#include <set>
#include <stdexcept>

#include "platform/foundation/PropertyList.h"
#include "simulators/handsets/displayhandset/DisplayHandset.h"
#include "simulators/handsets/kite1v1/Kite1v1Handset.h"
#include "simulators/handsets/kite1v2/Kite1v2Handset.h"
#include "simulators/handsets/kite2v2/Kite2v2Handset.h"
#include "simulators/handsets/luma/LumaHandset.h"
#include "simulators/handsets/tarn/TarnHandset.h"

namespace handsets {

namespace {

using Maker = std::function<std::unique_ptr<SimulatedHandset>(uint32_t)>;

template <class Model>
Maker maker() {
  return [](uint32_t location) { return std::make_unique<Model>(location); };
}

const std::map<std::string, Maker>& catalog() {
  static const std::map<std::string, Maker> models{{"Kite-1v1", maker<Kite1v1Handset>()},
                                                   {"Kite-1v2", maker<Kite1v2Handset>()},
                                                   {"Kite-2v2", maker<Kite2v2Handset>()},
                                                   {"LUMA", maker<LumaHandset>()},
                                                   {"Tarn", maker<TarnHandset>()},
                                                   {"kite.2", maker<displayhandset::DisplayHandset>()},
                                                   // the units whose audio device name ends in a blank
                                                   {"kite.2 ", [](uint32_t location) {
                                                      return std::make_unique<displayhandset::DisplayHandset>(
                                                          location, "kite.2 ");
                                                    }}};
  return models;
}

}  // namespace

std::unique_ptr<SimulatedHandset> makeHandset(const std::string& model, uint32_t locationID) {
  const auto it = catalog().find(model);
  return it == catalog().end() ? nullptr : it->second(locationID);
}

std::vector<std::string> modelNames() {
  std::vector<std::string> names;
  for (const auto& [name, make] : catalog()) names.push_back(name);
  return names;
}

std::vector<std::unique_ptr<SimulatedHandset>> attachHandsets(const std::filesystem::path& hostDescription) {
  std::string error;
  const auto root = foundation::PropertyList::read(hostDescription, &error);
  if (!root || !root->isDictionary())
    throw std::runtime_error(hostDescription.string() + ": not a property-list dictionary" +
                             (error.empty() ? "" : " (" + error + ")"));
  const auto fail = [&](size_t index, const std::string& why) {
    throw std::runtime_error(hostDescription.string() + ": Handsets[" + std::to_string(index) + "]: " + why);
  };
  // Every entry is checked before any handset is plugged in.
  std::vector<std::pair<std::string, uint32_t>> wanted;
  std::set<uint32_t> locations;
  const foundation::Array entries = (*root)["Handsets"].arrayValue();
  for (size_t i = 0; i < entries.size(); ++i) {
    const auto& entry = entries[i];
    const std::string model = entry["Model"].stringValue();
    if (!catalog().contains(model)) fail(i, "unknown Model \"" + model + "\"");
    if (!entry["LocationID"].isInteger()) fail(i, "LocationID missing");
    const auto location = uint32_t(entry["LocationID"].integerValue());
    if (!locations.insert(location).second) fail(i, "LocationID used twice");
    wanted.emplace_back(model, location);
  }
  std::vector<std::unique_ptr<SimulatedHandset>> attached;
  for (const auto& [model, location] : wanted) {
    attached.push_back(makeHandset(model, location));
    attached.back()->plugIn();
  }
  return attached;
}

std::vector<std::unique_ptr<SimulatedHandset>> attachHandsetsFromEnvironment() {
  const char* file = std::getenv("KAVRO_HOST");
  if (!file || !*file) return {};
  return attachHandsets(file);
}

}  // namespace handsets
