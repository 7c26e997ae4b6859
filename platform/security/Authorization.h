// The authorization stand-in: the administrator right and running a tool with it.
//
// A reference is created without rights, the administrator right ("system.privilege.admin") is
// copied into it (the backend asks the user), and tools are then run with it. Only the tools the
// suite runs are known, each mapped to its equivalent on this system and confined to the root
// folder ($KAVRO_ROOT):
//   /usr/bin/id -un                      the user the tool runs as ("root" with the right)
//   /sbin/kextunload <extension>         unloading a driver bundle under the root
//   /bin/rm -rf <path>                   removing a file or folder under the root
// Any other tool, other arguments, or a path that leaves the root (or is the root) is refused
// with errAuthorizationToolExecuteFailure and nothing runs.
//
// The backend is chosen once per process, on first use (see authorizationBackend()): simulated
// on a simulated machine, polkit's pkexec otherwise.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/security/PrivilegedTask.h"

namespace security {

using OSStatus = int32_t;
using AuthorizationFlags = uint32_t;

constexpr AuthorizationFlags kAuthorizationFlagDefaults = 0;
constexpr AuthorizationFlags kAuthorizationFlagInteractionAllowed = 1u << 0;
constexpr AuthorizationFlags kAuthorizationFlagExtendRights = 1u << 1;
constexpr AuthorizationFlags kAuthorizationFlagPartialRights = 1u << 2;
constexpr AuthorizationFlags kAuthorizationFlagDestroyRights = 1u << 3;
constexpr AuthorizationFlags kAuthorizationFlagPreAuthorize = 1u << 4;

constexpr OSStatus errAuthorizationSuccess = 0;
constexpr OSStatus errAuthorizationInvalidSet = -60001;
constexpr OSStatus errAuthorizationInvalidRef = -60002;
constexpr OSStatus errAuthorizationInvalidPointer = -60004;
constexpr OSStatus errAuthorizationDenied = -60005;
constexpr OSStatus errAuthorizationCanceled = -60006;
constexpr OSStatus errAuthorizationInteractionNotAllowed = -60007;
constexpr OSStatus errAuthorizationInternal = -60008;
constexpr OSStatus errAuthorizationToolExecuteFailure = -60031;
constexpr OSStatus errAuthorizationToolEnvironmentError = -60032;

// The administrator right, the only one known.
constexpr const char* kAuthorizationRightExecute = "system.privilege.admin";

struct AuthorizationOpaqueRef;
using AuthorizationRef = AuthorizationOpaqueRef*;

// Creates a reference into *authorization; `rights` are copied into it as AuthorizationCopyRights
// does (none: an empty reference). On failure *authorization is still set when a reference was
// made, and must be freed.
OSStatus AuthorizationCreate(const std::vector<std::string>& rights, AuthorizationFlags flags,
                             AuthorizationRef* authorization);
// Obtains the rights: with kAuthorizationFlagExtendRights the backend asks for a right not held
// yet (kAuthorizationFlagInteractionAllowed lets it ask the user); without, a right not held is
// denied. A refusal answers errAuthorizationDenied, the user's cancel errAuthorizationCanceled.
OSStatus AuthorizationCopyRights(AuthorizationRef authorization, const std::vector<std::string>& rights,
                                 AuthorizationFlags flags);
// Starts the tool with the administrator right (which the reference must hold). With
// `communicationsPipe`, it receives the running tool: its standard output and its end. Without,
// the tool runs on unobserved.
OSStatus AuthorizationExecuteWithPrivileges(AuthorizationRef authorization, const std::string& pathToTool,
                                            AuthorizationFlags options, const std::vector<std::string>& arguments,
                                            std::unique_ptr<PrivilegedTask>* communicationsPipe);
OSStatus AuthorizationFree(AuthorizationRef authorization, AuthorizationFlags flags);

// References created and not freed yet, in this process.
int authorizationReferencesInUse();

}  // namespace security
