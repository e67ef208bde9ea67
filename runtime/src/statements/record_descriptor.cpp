// Class descriptors and the views of them that drivers walk.
#include "statements/record_descriptor.h"

#include "core/detail.h"

namespace qk7::detail {

// The order matters: specs_ is filled completely before any pointer is taken, since a later
// reallocation would move the strings and leave the c_str() pointers dangling.
RecordDescriptor::RecordDescriptor(const FieldSpec& record, const std::vector<FieldSpec>& fields) {
    specs_.reserve(fields.size() + 1);
    specs_.push_back(record);
    specs_.insert(specs_.end(), fields.begin(), fields.end());
    descriptors_.reserve(specs_.size());
    // By reference, because a copy would die with each pass and take the texts pointed to along.
    for (const FieldSpec& s : specs_) {
        descriptors_.push_back({s.label.c_str(), s.externalName.c_str(), uint8_t(s.dimensions.size()),
                                s.dimensions.data(), s.type, s.offset, s.elementSize, s.picture.c_str(),
                                s.nestedCount});
    }
}

// The cast is unchecked, so a non-null pointer must really lead to a RecordDescriptor.
const RecordDescriptor& RecordDescriptor::Of(const void* recordDescriptor) {
    static const RecordDescriptor none = [] {
        FieldSpec untyped;
        untyped.type = 0;
        // Returned as a temporary, which is built in place; the deleted copy constructor rules out
        // returning a named local.
        return RecordDescriptor(untyped, {});
    }();
    if (recordDescriptor == nullptr) return none;
    return *static_cast<const RecordDescriptor*>(recordDescriptor);
}

// Element size 4 with dimensions 3 and 5 gives 60; without dimensions the element size stands
// alone, and a zero dimension gives 0.
uint64_t FieldBytes(const FieldDescriptor& field) {
    uint64_t bytes = field.elementSize;
    for (uint8_t d = 0; d < field.dimensionCount; ++d) bytes *= field.dimensions[d];
    return bytes;
}

}  // namespace qk7::detail

using qk7::detail::RecordDescriptor;

const FieldDescriptor* class_descriptor::FieldDesc(uint32_t index) const {
    qk7::detail::Record("class_descriptor::FieldDesc");
    return static_cast<const RecordDescriptor*>(this)->At(index);
}

// The record itself is not counted: with three fields this answers 3, and FieldDesc takes 0 to 3.
uint32_t class_descriptor::NFields() const {
    qk7::detail::Record("class_descriptor::NFields");
    return static_cast<const RecordDescriptor*>(this)->Count();
}

// The mode selects a view of the descriptor in the host; this runtime has one
// view only, so every mode gives the same descriptor.
ClassDesc::ClassDesc(const void* recordDescriptor, int32_t /*mode*/)
    : descriptor_(&RecordDescriptor::Of(recordDescriptor)) {
    qk7::detail::Record("ClassDesc::ClassDesc");
}

// Nothing is freed, as the descriptor is only borrowed.
ClassDesc::~ClassDesc() { qk7::detail::Record("ClassDesc::~ClassDesc"); }

namespace qk7 {

// Lays the fields end to end: lengths 10, 5 and 20 get offsets 0, 10 and 15. The result holds no
// entry for the record itself.
std::vector<FieldSpec> TextFields(const std::vector<std::pair<std::string, uint32_t>>& fields) {
    std::vector<FieldSpec> specs;
    uint32_t offset = 0;
    for (const auto& [label, length] : fields) {
        FieldSpec field;
        field.label = label;
        field.type = kFieldText;
        field.offset = offset;
        field.elementSize = length;
        specs.push_back(field);
        offset += length;
    }
    return specs;
}

}  // namespace qk7
