// Names of the LUMA handset's scan codes, by translation table.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "controlcenter/core/KROObject.h"

namespace kro {

class KROKeyTranslator : public KROObject {
 public:
  KROKeyTranslator();  // loads the tables
  void loadTranslationTables();
  // nullopt for a table that does not exist or a code outside 1 .. the table's length - 1.
  std::optional<std::string> translate(int32_t code, int32_t tableID) const;

 private:
  std::vector<std::vector<std::string>> m_TraslationTables;
};

}  // namespace kro
