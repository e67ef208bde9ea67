// The byte loop COPY runs on both platforms: each platform opens the source
// and the temporary its own way, and both move the bytes through the
// system-call layer the same way.
#pragma once

#include <cstdint>

namespace qk7::files {

// Copies every byte of in to out from offset 0, in 64 KiB chunks; 0 or the
// host code of the failure (a write that moves nothing is a full device).
[[nodiscard]] int32_t CopyBytes(int in, int out);

}  // namespace qk7::files
