// Thrown by the writers' constructors when the recording file cannot be set up.
#pragma once

#include <cstdint>
#include <string>

namespace recorder {

class outputAudioFileException {
 public:
  outputAudioFileException(int32_t errCode, std::string path) : errCode(errCode), path(std::move(path)) {}
  virtual ~outputAudioFileException() = default;
  virtual int32_t getErrCode() const { return errCode; }
  const std::string& getPath() const { return path; }

 private:
  int32_t errCode;
  std::string path;
};

}  // namespace recorder
