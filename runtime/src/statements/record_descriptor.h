// The runtime's class descriptor of a record: descriptor 0 is the record
// itself, descriptors 1..Count() its fields in declaration order (a group's
// members follow the group). A FileBlock's recordDescriptor points at one.
#pragma once

#include <cstdint>
#include <vector>

#include "host/host_api.h"
#include "qk7run/runtime.h"

namespace qk7::detail {

class RecordDescriptor final : public class_descriptor {
public:
    // record is descriptor 0; fields are copied, so the texts live as long
    // as the descriptor. Nothing may be added afterwards: the FieldDescriptors
    // point into the copies.
    RecordDescriptor(const FieldSpec& record, const std::vector<FieldSpec>& fields);
    RecordDescriptor(const RecordDescriptor&) = delete;
    RecordDescriptor& operator=(const RecordDescriptor&) = delete;

    // Null beyond Count().
    const FieldDescriptor* At(uint32_t index) const {
        return index < descriptors_.size() ? &descriptors_[index] : nullptr;
    }
    uint32_t Count() const { return uint32_t(descriptors_.size() - 1); }

    // The descriptor behind a FileBlock's recordDescriptor; a null one is the
    // record of no type and no bytes, which no driver takes for a group.
    static const RecordDescriptor& Of(const void* recordDescriptor);

private:
    std::vector<FieldSpec> specs_;               // [0] the record
    std::vector<FieldDescriptor> descriptors_;   // parallel to specs_
};

// Bytes of a field: its element size times the product of its dimensions.
uint64_t FieldBytes(const FieldDescriptor& field);

}  // namespace qk7::detail
