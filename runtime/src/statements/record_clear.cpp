// CLEAR of a record by its class descriptor.
#include <cstring>

#include "core/detail.h"
#include "host/host_api.h"
#include "statements/record_descriptor.h"

extern "C" {

// Modes, as the language's CLEAR statement gives them:
//   0        every text field blank, every other byte of the record zero;
//   positive every byte of the record 0xFF (the highest values);
//   negative every byte of the record 0x00 (the lowest values).
// Where a text field overlays another field, blanks win. Nothing is written
// beyond the record's own size (descriptor 0), whatever a field declares.
void Vex$CLEAR(char* record, const void* descriptor, int32_t mode) {
    qk7::detail::Record("Vex$CLEAR");
    if (record == nullptr || descriptor == nullptr) return;
    const auto& d = qk7::detail::RecordDescriptor::Of(descriptor);
    const uint64_t size = qk7::detail::FieldBytes(*d.At(0));
    if (mode != 0) {
        std::memset(record, mode > 0 ? 0xFF : 0x00, size_t(size));
        return;
    }
    std::memset(record, 0, size_t(size));
    const FieldDescriptor& whole = *d.At(0);
    if (d.Count() == 0 && whole.type == kFieldText) std::memset(record, ' ', size_t(size));
    for (uint32_t i = 1; i <= d.Count(); ++i) {
        const FieldDescriptor& f = *d.At(i);
        if (f.type != kFieldText || f.offset >= size) continue;
        const uint64_t bytes = qk7::detail::FieldBytes(f);
        const uint64_t end = f.offset + bytes < size ? f.offset + bytes : size;
        std::memset(record + f.offset, ' ', size_t(end - f.offset));
    }
}

}  // extern "C"
