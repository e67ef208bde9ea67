// The four remote-file hooks of host/host_api.h: null until a host installs
// a remote side (a test's own is in runtime/testing/remote_side.cpp).
#include "host/host_api.h"

extern "C" {
FindRemoteDriverHook _FindRemoteDriver = nullptr;
FindRemoteFileHook _FindRemoteFile = nullptr;
CallRemoteFileHook _CallRemoteFile = nullptr;
DestroyRemoteFileHook _DestroyRemoteFile = nullptr;
}
