// The host heap as the runtime's own helpers use it: the same fault point as
// the host's allocation functions, without recording a call of its own.
#pragma once

#include <cstddef>

namespace qk7::detail {

// malloc that counts as one heap call (and so can be made to fail).
void* Allocate(size_t size);

}  // namespace qk7::detail
