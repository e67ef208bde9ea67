// Attaching and detaching a FILE's block, and the record's field map.
#pragma once

#include "file/ascii_file.h"
#include "host/host_api.h"
#include "host/host_errors.h"

// Makes the block for fileBlock and checks the record declaration: 8 no
// memory, 47 record too long or unsupported declaration lists (the block is
// then detached here), 75 gaps and overlaps, 79 unsupported field types (the
// block then stays attached for the dispatcher to detach). Always ends with
// Vex$activate_drv(fileBlock, 0, 0, 0, 1, 1, 0).
[[nodiscard]] ErrorCode AttachState(FileBlock* fileBlock, const void* driverRecord);
// Releases everything the block owns and clears driverState; always tells
// the host with Vex$deactivate_drv. Answers 0.
ErrorCode DetachState(FileBlock* fileBlock);
[[nodiscard]] ErrorCode BuildFieldMap(FileBlock* fileBlock);
[[nodiscard]] ErrorCode MapFieldLevel(AsciiFile& file, FieldMapEntry* parent, const ClassDesc& descriptor,
                                      uint32_t parentIndex, uint32_t count);
[[nodiscard]] ErrorCode DescribeField(const FieldDescriptor& field, FieldMapEntry& entry);
// clip on, TAB 8, end of record CR LF, the OEM work buffer of an OEM file.
[[nodiscard]] ErrorCode InitTextOptions(AsciiFile& file);
// The buffered file, buffer memory, scratch buffer, OEM copy, end of record.
void ReleaseFileResources(AsciiFile& file);
