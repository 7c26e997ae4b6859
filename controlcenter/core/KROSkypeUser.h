// One Skype contact as the Skype client describes it.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "controlcenter/core/KROObject.h"

namespace kro {

class KROSkypeUser : public KROObject {
 public:
  // Online status numbers, from the word that follows "ONLINESTATUS".
  enum OnlineStatus : int32_t {
    kStatusUnknown = 0, kStatusOffline, kStatusOnline, kStatusAway, kStatusNA, kStatusDND, kStatusSkypeOut,
  };
  enum Sex : int32_t { kSexNotStated = 0, kSexMale = 1, kSexFemale = 2 };

  explicit KROSkypeUser(const std::string& handle) { setHandle(handle); }

  // A missing or empty text makes the field none.
  void setHandle(const std::string& handle) { m_Handle = orNone(handle); }
  void setFullName(const std::string& name) { m_FullName = orNone(name); }
  void setBirthday(const std::string& birthday) { m_Birthday = orNone(birthday); }
  void setDisplayName(const std::string& name) { m_DisplayName = orNone(name); }
  void setSex(int32_t sex) { m_Sex = sex; }
  void setUserOnlineStatus(int32_t status) { m_UserOnlineStatus = status; }

  const std::optional<std::string>& handle() const { return m_Handle; }
  const std::optional<std::string>& fullName() const { return m_FullName; }
  const std::optional<std::string>& birthday() const { return m_Birthday; }
  const std::optional<std::string>& displayName() const { return m_DisplayName; }
  int32_t sex() const { return m_Sex; }
  int32_t userOnlineStatus() const { return m_UserOnlineStatus; }

  // The display name, else the full name, else the handle.
  const std::string& name() const;
  // Case-insensitive order of the names: below 0, 0 or above 0.
  int compareByName(const KROSkypeUser& other) const;
  // A debugging text: the fields that are set, by key.
  std::string description() const;

  // The status number of a Skype status word; 0 for a word outside the table.
  static int32_t onlineStatusOfWord(const std::string& word);
  // Letter case folded for comparing names: A to Z only, so that the bytes of other letters
  // (UTF-8) are compared as they are, whatever the locale.
  static char foldCase(char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; }

 private:
  static std::optional<std::string> orNone(const std::string& text) {
    return text.empty() ? std::nullopt : std::optional<std::string>(text);
  }

  std::optional<std::string> m_Handle;
  std::optional<std::string> m_FullName;
  std::optional<std::string> m_Birthday;
  int32_t m_Sex = kSexNotStated;
  std::optional<std::string> m_DisplayName;
  int32_t m_UserOnlineStatus = kStatusUnknown;
};

}  // namespace kro
