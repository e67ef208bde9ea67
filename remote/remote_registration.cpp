#include "remote/registry.h"

// The registration itself arrives with the remote registry; until then no FILE can become remote.
ErrorCode RegisterRemote(Call&) { return kErrNotSupported; }
