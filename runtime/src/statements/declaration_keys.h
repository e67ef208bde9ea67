// What the host's state helpers need from a FileDeclaration: its key arrays.
#pragma once

#include "host/host_types.h"
#include "qk7run/runtime.h"

namespace qk7::detail {

// Stores the key blocks and key table of the declaration owning file into
// block, and points each key component at the block's field map entry for
// its field (null when the field number is beyond the map). Nothing for a
// FileBlock that no declaration owns.
void ProvideKeyArrays(FileBlock* file, Drv_FCB* block);
// Points every key component of the declaration at nothing: the driver's
// field map is gone with its block.
void ForgetKeyFields(FileBlock* file);

}  // namespace qk7::detail
