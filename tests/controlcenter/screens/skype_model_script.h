// Scripted Skype answers for the data model's tests: each helper adds the replies to every
// query of one record, in the form Skype gives them ("GET X" answered "X value").
#pragma once

#include <map>
#include <string>
#include <vector>

namespace screens::test {

class SkypeScript {
 public:
  explicit SkypeScript(std::map<std::string, std::string>& replies) : m_replies(replies) {}

  // "GET <echo>" answered "<echo> <value>".
  void answer(const std::string& echo, const std::string& value) { m_replies["GET " + echo] = echo + " " + value; }

  void user(const std::string& handle, const std::string& name, const std::string& status, int buddy = 3,
            bool forwarding = false) {
    const std::string prefix = "USER " + handle + " ";
    answer(prefix + "DISPLAYNAME", name);
    answer(prefix + "FULLNAME", name);
    answer(prefix + "ONLINESTATUS", status);
    answer(prefix + "BUDDYSTATUS", std::to_string(buddy));
    answer(prefix + "IS_CF_ACTIVE", forwarding ? "TRUE" : "FALSE");
  }
  void call(const std::string& id, const std::string& status, const std::string& type, const std::string& conf = "0",
            const std::string& timestamp = "1700000000", int duration = 0) {
    const std::string prefix = "CALL " + id + " ";
    answer(prefix + "TIMESTAMP", timestamp);
    answer(prefix + "PARTNER_HANDLE", "alice");
    answer(prefix + "PARTNER_DISPNAME", "Alice");
    answer(prefix + "STATUS", status);
    answer(prefix + "TYPE", type);
    answer(prefix + "DURATION", std::to_string(duration));
    answer(prefix + "SEEN", "FALSE");
    answer(prefix + "CONF_ID", conf);
    answer(prefix + "CONF_PARTICIPANTS_COUNT", conf == "0" ? "0" : "3");
  }
  void group(const std::string& id, const std::string& type, const std::string& visible, const std::string& name,
             const std::string& users) {
    const std::string prefix = "GROUP " + id + " ";
    answer(prefix + "TYPE", type);
    answer(prefix + "VISIBLE", visible);
    answer(prefix + "DISPLAYNAME", name);
    answer(prefix + "USERS", users);
  }
  void voicemail(const std::string& id, const std::string& status) {
    const std::string prefix = "VOICEMAIL " + id + " ";
    answer(prefix + "TIMESTAMP", "1700000000");
    answer(prefix + "PARTNER_HANDLE", "bob");
    answer(prefix + "PARTNER_DISPNAME", "Bob");
    answer(prefix + "STATUS", status);
    answer(prefix + "TYPE", "VMTYPE_INCOMING");
    answer(prefix + "DURATION", "12");
  }

  // The queries of one record, in the order the model sends them.
  static std::vector<std::string> userQueries(const std::string& handle) {
    return queries("USER " + handle, {"DISPLAYNAME", "FULLNAME", "ONLINESTATUS", "BUDDYSTATUS", "IS_CF_ACTIVE"});
  }
  static std::vector<std::string> groupQueries(const std::string& id) {
    return queries("GROUP " + id, {"TYPE", "VISIBLE", "DISPLAYNAME", "USERS"});
  }
  static std::vector<std::string> callQueries(const std::string& id) {
    return queries("CALL " + id, {"TIMESTAMP", "PARTNER_HANDLE", "PARTNER_DISPNAME", "STATUS", "TYPE", "DURATION", "SEEN",
                                  "CONF_ID", "CONF_PARTICIPANTS_COUNT"});
  }
  static std::vector<std::string> voicemailQueries(const std::string& id) {
    return queries("VOICEMAIL " + id, {"TIMESTAMP", "PARTNER_HANDLE", "PARTNER_DISPNAME", "STATUS", "TYPE", "DURATION"});
  }

 private:
  static std::vector<std::string> queries(const std::string& prefix, std::initializer_list<const char*> fields) {
    std::vector<std::string> out;
    for (const char* field : fields) out.push_back("GET " + prefix + " " + field);
    return out;
  }
  std::map<std::string, std::string>& m_replies;
};

}  // namespace screens::test
