// The whole-file operations as the dispatcher runs them: the checks and host
// notifications around each text-file operation.
//
// A remote FILE's operation (the Remote* handlers) goes to its remote side
// once the local checks (45 without a name, 54 without the create attribute)
// have passed, before any local state is touched; the host notifications
// after it are the local ones.
#include "call/forwarding.h"
#include "file/file_operations.h"
#include "handlers/handlers.h"
#include "host/host_api.h"
#include "remote/registry.h"

namespace {

constexpr int32_t kCopy = 0;
constexpr int32_t kRename = 1;

void NotifyOpened(FileBlock* fileBlock, int32_t mode) { Vex$activate_drv(fileBlock, mode, 0, 0, 1, 1, 0); }

void NotifyClosed(FileBlock* fileBlock) {
    Vex$ThreadedFileClose(fileBlock);
    Vex$activate_drv(fileBlock, 0, 0, 0, 1, 1, 0);
}

// The close of CLOSE and CLOSE_DETACH. The host hears of the close whenever
// the file was closed, also when its last bytes could not be written: the
// error then tells the program of the loss, but the file is closed all the
// same and the host must not go on treating it as open.
ErrorCode CloseFile(Call& call) {
    if (call.file == nullptr) {
        if (call.prologueError == kOk) NotifyClosed(call.fileBlock);
        return call.prologueError;
    }
    const ErrorCode error = CloseText(*call.file);
    NotifyClosed(call.fileBlock);
    return error;
}

ErrorCode CopyOrRename(Call& call, int32_t flag) {
    char* target = _drv_MakeCSTRING(call.text1.text, call.text1.length);
    // No target given: nothing to do. A target that could not be copied is
    // a failure, never a copy or rename reported done.
    if (target == nullptr) return call.text1.text != nullptr ? kErrNoMemory : kOk;
    const ErrorCode error = CopyOrRenameText(*call.file, target, flag);
    _free(target);
    return error;
}

bool HasName(const AsciiFile& file) { return file.fileName != nullptr && file.fileName[0] != '\0'; }

int32_t OpenMode(const Call& call) { return int32_t(call.Argument(0)); }

// What an open leaves in the block and tells the host, local or remote.
void NoteOpened(Call& call, int32_t mode) {
    AsciiFile& file = *call.file;
    file.openMode = mode;
    file.stateFlags &= ~(kStateWritable | kStateDenies);
    if (mode % 4 != 0) file.stateFlags |= kStateWritable;
    if ((mode & 0x30) != 0) file.stateFlags |= kStateDenies;
    NotifyOpened(call.fileBlock, mode);
}

}  // namespace

ErrorCode OpOpen(Call& call) {
    AsciiFile& file = *call.file;
    if (!HasName(file)) return kErrNoFileName;
    const int32_t mode = OpenMode(call);
    if (RegistrationActive()) return kErrRemoteActive;
    const ErrorCode error = OpenText(file, mode);
    if (error != kOk) return error;
    NoteOpened(call, mode);
    return kOk;
}

ErrorCode RemoteOpen(Call& call) {
    if (!HasName(*call.file)) return kErrNoFileName;
    const int32_t mode = OpenMode(call);
    const ErrorCode error = ForwardWithEntry(call, uint32_t(mode));
    if (error != kOk) return error;
    NoteOpened(call, mode);
    return kOk;
}

ErrorCode OpCreate(Call& call) {
    if ((call.file->attributes & kAttribCreate) == 0) return kErrNotCreatable;
    return CreateText(*call.file);
}

ErrorCode RemoteCreate(Call& call) {
    if ((call.file->attributes & kAttribCreate) == 0) return kErrNotCreatable;
    return ForwardPlain(call);
}

ErrorCode OpClose(Call& call) { return CloseFile(call); }

ErrorCode OpCloseDetach(Call& call) {
    const bool hadBlock = call.file != nullptr;
    const ErrorCode error = CloseFile(call);
    // With a block, the frame's epilogue detaches it and tells the host.
    if (!hadBlock) Vex$deactivate_drv(call.fileBlock);
    return error;
}

ErrorCode RemoteClose(Call& call) {
    const ErrorCode error = ForwardPlain(call);
    if (error == kOk) NotifyClosed(call.fileBlock);
    return error;
}

ErrorCode RemoteCloseDetach(Call& call) {
    const bool hadBlock = call.file != nullptr;
    const ErrorCode error = ForwardWithEntry(call, call.Argument(0));
    if (error == kOk) NotifyClosed(call.fileBlock);
    if (!hadBlock) Vex$deactivate_drv(call.fileBlock);
    // The registration ends with the FILE, whatever the remote close answered.
    UnregisterRemote(call.fileBlock);
    call.fileBlock->driverFlags &= uint8_t(~kFileRemote);
    return error;
}

ErrorCode OpFlush(Call& call) { return FlushText(*call.file); }

ErrorCode OpEmpty(Call& call) { return EmptyText(*call.file); }

ErrorCode OpRemove(Call& call) { return RemoveText(*call.file); }

ErrorCode OpCopy(Call& call) { return CopyOrRename(call, kCopy); }

ErrorCode OpRename(Call& call) { return CopyOrRename(call, kRename); }
