// GETPROP: which source answers a property number and index.
#include <cstdlib>

#include "props/answer.h"
#include "props/sources.h"

namespace {

constexpr int32_t kSupportedOperation = 29512;  // index: an operation code
constexpr int32_t kSupportedType = 29513;       // index: a field type code
constexpr int32_t kValue = 31935;               // PROP_VALUE, routed to the fields even with index 0

// A support list is a count byte followed by that many codes; the type list
// starts right behind the operation list.
const uint8_t* SupportList(const DriverRegistration& record, int which) {
    const uint8_t* list = record.supportLists;
    if (list != nullptr && which == 1) list += 1 + list[0];
    return list;
}

bool Listed(const uint8_t* list, int32_t code) {
    if (list == nullptr) return false;
    for (uint32_t i = 1; i <= list[0]; ++i) {
        if (int32_t(list[i]) == code) return true;
    }
    return false;
}

}  // namespace

ErrorCode ReadProperty(AsciiFile& file, const char* number, int32_t index, const DriverRegistration& record,
                       ErrorCode error, PropertyAnswer& answer) {
    answer = {};
    const int32_t property = number != nullptr ? std::atoi(number) : 0;
    if (index < 0) {
        // 0u - index is the entry's number also for the most negative index.
        ReadEntryProperty(file, property, 0u - uint32_t(index), answer);
        return error;
    }
    if (property == kSupportedOperation || property == kSupportedType) {
        AnswerFlag(answer, Listed(SupportList(record, property == kSupportedType ? 1 : 0), index));
        return error;
    }
    if (index > 0 || property == kValue) {
        ReadFieldProperty(file, property, uint32_t(index), answer);
        return error;
    }
    FileQuery query{file, record, answer, error};
    ReadFileProperty(query, property);
    return query.error;
}
