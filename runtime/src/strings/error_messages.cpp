// The message text of every error code the runtime and its drivers answer.
#include <cstdio>

#include "host/host_errors.h"
#include "qk7run/runtime.h"

namespace {

struct Message {
    int32_t code;
    const char* text;
};

constexpr Message kMessages[] = {
    {kErrFileNotFound, "File not found"},
    {kErrPathNotFound, "Path not found"},
    {kErrTooManyOpenFiles, "Too many open files"},
    {kErrAccessDenied, "Access denied"},
    {kErrInvalidHandle, "Invalid file handle"},
    {kErrNoMemory, "Not enough memory"},
    {kErrDeviceIo, "Device input/output error"},
    {kErrSystem, "System error"},
    {kErrLocked, "File is locked by another user"},
    {kErrNoRecord, "Record not available"},
    {kErrRecordMoved, "Record changed by another user"},
    {kErrBadName, "Invalid file name"},
    {kErrFileNotOpen, "File not open"},
    {kErrFileAlreadyOpen, "File already open"},
    {kErrDiskFull, "Disk full"},
    {kErrFileTooLarge, "File too large"},
    {kErrFileExists, "File already exists"},
    {kErrNoFileName, "No file name given"},
    {kErrBadDeclaration, "Invalid file declaration"},
    {kErrNotCreatable, "File cannot be created (no create attribute)"},
    {kErrBadRecordLayout, "Invalid record declaration"},
    {kErrNoSnapshot, "No saved file state"},
    {kErrBadFieldType, "Invalid field type in record"},
    {kErrNotSupported, "Function not supported by the driver"},
    {kErrRemoteActive, "File access refused while a remote registration is active"},
    {kErrNoRemoteDriver, "No remote driver for the location"},
    {kErrNoRemoteFile, "Remote file not found or already registered"},
};

}  // namespace

namespace qk7 {

// 0 and the silent success -1 have no message. An unknown code gets a
// generic text in a per-thread buffer, valid until the next unknown code on
// the same thread.
const char* ErrorMessage(int32_t code) {
    if (code == kOk || code == kSilentSuccess) return "";
    for (const Message& m : kMessages) {
        if (m.code == code) return m.text;
    }
    thread_local char unknown[32];
    std::snprintf(unknown, sizeof unknown, "Error %d", int(code));
    return unknown;
}

}  // namespace qk7
