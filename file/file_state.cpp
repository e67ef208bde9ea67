// Attaching a FILE's block, its field map, and detaching it again.
//
// Attach builds the block so that DetachState can undo any stage of it: the
// block is zero-filled from the start and every pointer it owns is either
// null or a live heap allocation, so a failure at any allocation leaves a
// block that DetachState releases completely.
#include "file/file_state.h"

#include "file/buffered_file.h"
#include "file/scratch_buffer.h"

namespace {

constexpr uint32_t kLongestRecord = 0x7FFFFFFFu;

// FileBlock attribute masks, in the order of AsciiFile attribute bits 0..5.
constexpr uint8_t kAttributeMasks[] = {kDeclAttribute0, kDeclCreate,  kDeclAttribute2,
                                       kDeclPerThread,  kDeclOem,     kDeclAttribute5};

// A heap copy of a FileBlock text (empty for a FileBlock without one). A copy
// that fails is an attach without memory: a missing name would otherwise
// surface much later as "no file name" at OPEN.
[[nodiscard]] ErrorCode CopyBlockText(const char* text, int32_t length, char** copy) {
    *copy = _drv_MakeCSTRING(text, length);
    return *copy == nullptr ? kErrNoMemory : kOk;
}

[[nodiscard]] ErrorCode CopyNames(AsciiFile& file, const FileBlock& block) {
    ErrorCode error = CopyBlockText(block.nameText, block.nameLength, &file.fileName);
    if (error == kOk) error = CopyBlockText(block.ownerText, block.ownerLength, &file.ownerName);
    if (error == kOk) {
        error = CopyBlockText(block.driverStringText, block.driverStringLength, &file.driverString);
    }
    return error;
}

bool HasDeclarationList(uint8_t count, const void* list) { return count != 0 && list != nullptr; }

// Steps from a level's first entry to the entry that starts at offset, before
// end, and answers its 1-based field number (first is field firstNumber);
// 0 when no earlier entry of the level starts there. Groups are stepped over
// with their members, which belong to the level below.
uint32_t OverlaidField(const FieldMapEntry* first, const FieldMapEntry* end, uint32_t firstNumber,
                       uint32_t offset) {
    uint32_t number = firstNumber;
    for (const FieldMapEntry* walk = first; walk < end;) {
        if (walk->offset == offset) return number;
        const uint32_t step = walk->type == kFieldGroup ? walk->memberCount + 1 : 1;
        number += step;
        walk += step;
    }
    return 0;
}

void FreeFieldMap(AsciiFile& file) {
    if (file.fieldMap == nullptr) return;
    for (uint32_t k = 0; k < file.fieldCount; ++k) {
        FieldMapEntry& entry = file.fieldMap[k];
        _free(entry.name);
        _free(entry.label);
        _free(entry.externalName);
        if (entry.type == kFieldText) _free(entry.picture);
    }
    _free(file.fieldMap);
    file.fieldMap = nullptr;
}

}  // namespace

ErrorCode AttachState(FileBlock* fileBlock, const void* driverRecord) {
    ErrorCode result = kOk;
    auto* file = static_cast<AsciiFile*>(_calloc(1, sizeof(AsciiFile)));
    fileBlock->driverState = file;
    if (file == nullptr) {
        result = kErrNoMemory;
    } else if (fileBlock->recordLength > kLongestRecord) {
        result = kErrBadDeclaration;
        (void)DetachState(fileBlock);  // always 0
    } else {
        result = CopyNames(*file, *fileBlock);
        file->fileBlock = fileBlock;
        file->recordBuffer = fileBlock->recordBuffer;
        file->recordLength = fileBlock->recordLength;
        if (driverRecord != nullptr) file->driverRecord = driverRecord;
        for (uint8_t bit = 0; bit < sizeof(kAttributeMasks); ++bit) {
            if (fileBlock->attributes & kAttributeMasks[bit]) file->attributes |= uint8_t(1u << bit);
        }
        if (result == kOk) result = BuildFieldMap(fileBlock);
        if (result == kOk && (HasDeclarationList(fileBlock->declCount1, fileBlock->declList1) ||
                              HasDeclarationList(fileBlock->declCount2, fileBlock->declList2))) {
            result = kErrBadDeclaration;
            (void)DetachState(fileBlock);  // always 0
        }
        if (result == kOk) result = InitTextOptions(*file);
        // Failures other than 47 leave the block attached: the dispatcher
        // detaches it, as for every failed attach.
    }
    Vex$activate_drv(fileBlock, 0, 0, 0, 1, 1, 0);
    return result;
}

ErrorCode DetachState(FileBlock* fileBlock) {
    AsciiFile* file = fileBlock->driverState;
    if (file != nullptr) {
        ReleaseFileResources(*file);
        _free(file->fileName);
        _free(file->hostString);
        _free(file->ownerName);
        _free(file->driverString);
        _free(file->traceFileName);
        _free(file->remoteName);
        _free(file->savedPosition);
        _free(file->pendingPosition);
        _free(file->positionArgument);
        FreeFieldMap(*file);
        _free(file);
        fileBlock->driverState = nullptr;
    }
    Vex$deactivate_drv(fileBlock);
    return kOk;
}

ErrorCode BuildFieldMap(FileBlock* fileBlock) {
    AsciiFile& file = *fileBlock->driverState;
    ClassDesc descriptor(fileBlock->recordDescriptor, 0);
    file.fieldMap = nullptr;
    const FieldDescriptor* record = descriptor->FieldDesc(0);
    if (record == nullptr || record->type != kFieldGroup) return kErrBadRecordLayout;
    file.fieldCount = descriptor->NFields();
    if (file.fieldCount == 0) return kOk;
    file.fieldMap = static_cast<FieldMapEntry*>(_calloc(file.fieldCount, sizeof(FieldMapEntry)));
    if (file.fieldMap == nullptr) return kErrNoMemory;
    return MapFieldLevel(file, nullptr, descriptor, 0, file.fieldCount);
}

ErrorCode MapFieldLevel(AsciiFile& file, FieldMapEntry* parent, const ClassDesc& descriptor,
                        uint32_t parentIndex, uint32_t count) {
    const uint32_t inheritedOverlay = parent ? parent->overlay : 0;
    uint32_t runningOffset = parent ? parent->offset : 0;
    FieldMapEntry* const first = parent ? parent + 1 : file.fieldMap;
    FieldMapEntry* entry = first;
    for (uint32_t i = parentIndex + 1; i <= parentIndex + count;) {
        // A group claiming more members than the record has would walk the
        // map past its end; such a declaration is refused like any bad layout.
        if (i > file.fieldCount) return kErrBadRecordLayout;
        const FieldDescriptor* field = descriptor->FieldDesc(i);
        if (field == nullptr) return kErrBadRecordLayout;
        entry->index = i - 1;
        entry->type = field->type;
        entry->offset = field->offset;
        entry->overlays = 0;
        entry->overlay = inheritedOverlay;
        if (entry->offset > runningOffset) return kErrBadRecordLayout;  // a gap
        if (entry->offset < runningOffset) {
            entry->overlay = 1;
            entry->overlays = OverlaidField(first, entry, parentIndex + 1, entry->offset);
            if (entry->overlays == 0) return kErrBadRecordLayout;
        }
        const ErrorCode error = DescribeField(*field, *entry);
        if (error != kOk) return error;
        if (entry->overlays == 0) runningOffset += entry->size;
        uint32_t step = 1;
        if (entry->type == kFieldGroup) {
            if (entry->memberCount > file.fieldCount - i) return kErrBadRecordLayout;
            if (entry->memberCount > 0) {
                const ErrorCode inner = MapFieldLevel(file, entry, descriptor, i, entry->memberCount);
                if (inner != kOk) return inner;
            }
            step = entry->memberCount + 1;
        }
        entry += step;
        i += step;
    }
    return kOk;
}

ErrorCode DescribeField(const FieldDescriptor& field, FieldMapEntry& entry) {
    entry.label = _strdup(field.label);
    entry.externalName = _strdup(field.externalName);
    if (entry.label == nullptr || entry.externalName == nullptr) return kErrNoMemory;
    entry.labelIsName = entry.externalName[0] == '\0' ? 1 : 0;
    entry.name = _strdup(entry.labelIsName ? entry.label : entry.externalName);
    if (entry.name == nullptr) return kErrNoMemory;

    entry.elementCount = 1;
    for (uint8_t d = 0; d < field.dimensionCount; ++d) entry.elementCount *= field.dimensions[d];
    entry.size = field.elementSize * entry.elementCount;

    switch (entry.type) {
        case kFieldGroup:
            entry.memberCount = field.nestedCount;
            return kOk;
        case kFieldText:
            // A dimension of 0 leaves a field of no elements and no bytes; its
            // element size is 0 rather than a division by zero.
            entry.elementSize = entry.elementCount != 0 ? entry.size / entry.elementCount : 0;
            entry.picture = _strdup(field.picture);
            return entry.picture != nullptr ? kOk : kErrNoMemory;
        default:
            return entry.overlay ? kOk : kErrBadFieldType;
    }
}

ErrorCode InitTextOptions(AsciiFile& file) {
    file.clip = 1;
    file.tabSize = 8;
    if (file.attributes & kAttribOem) {
        // At least one byte, so that a record of length 0 still gets a buffer
        // and a null pointer always means "no memory".
        file.oemCopy = static_cast<char*>(_calloc(file.recordLength ? file.recordLength : 1, 1));
        if (file.oemCopy == nullptr) return kErrNoMemory;
    }
    file.endOfRecord = static_cast<char*>(_malloc(2));
    if (file.endOfRecord == nullptr) return kErrNoMemory;
    file.endOfRecord[0] = '\r';
    file.endOfRecord[1] = '\n';
    file.endOfRecordLength = 2;
    return kOk;
}

void ReleaseFileResources(AsciiFile& file) {
    if (file.bufferedFile != nullptr) {
        (void)file.bufferedFile->Release();  // detach has no one to tell; CLOSE reported its own
        delete file.bufferedFile;
        file.bufferedFile = nullptr;
    }
    _free(file.bufferMemory);
    file.bufferMemory = nullptr;
    file.bufferSize = 0;
    ReleaseScratch();
    _free(file.oemCopy);
    file.oemCopy = nullptr;
    _free(file.endOfRecord);
    file.endOfRecord = nullptr;
    file.endOfRecordLength = 0;
}
