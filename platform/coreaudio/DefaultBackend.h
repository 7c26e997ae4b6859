// Inside the audio stand-in: the default choice made by the first audio call of a process that
// installed no backend (installDefaultBackend in AudioBackend.h is the same choice for programs).
#pragma once

namespace coreaudio {

// Makes the choice if it was not made yet; a failure is said once on standard error, as nobody
// else will report it.
void installDefaultBackendOnFirstUse();

}  // namespace coreaudio
