// Properties of the record's fields and of the file's keys by number (index > 0).
#include <cstring>

#include "host/host_api.h"
#include "props/answer.h"
#include "props/property_table.h"
#include "props/sources.h"

namespace {

constexpr int32_t kKeyReference = 31851;  // PROP_KEY_REFERENCE: key n, not field n

struct FieldProperty {
    int32_t number;
    const char* name;
    void (*answer)(const FieldMapEntry& field, PropertyAnswer& answer);
};

// The effective name is answered only when it is not just the label again.
void AnswerFieldName(const FieldMapEntry& field, PropertyAnswer& answer) {
    if (field.name == nullptr) return;
    if (field.label != nullptr && std::strcmp(field.name, field.label) == 0) return;
    AnswerText(answer, field.name);
}

// 31935 (PROP_VALUE) has no row: fields hold no value of their own.
const FieldProperty kFieldProperties[] = {
    {29463, "PROP_LABEL", [](const FieldMapEntry& f, PropertyAnswer& a) { AnswerText(a, f.label); }},
    {29462, "PROP_NAME", AnswerFieldName},
    {31929, "PROP_SIZE", [](const FieldMapEntry& f, PropertyAnswer& a) { AnswerSigned(a, int32_t(f.size)); }},
    {31745, "PROP_TYPE",
     [](const FieldMapEntry& f, PropertyAnswer& a) { AnswerText(a, _drv_GetTypeName(f.type)); }},
    {29458, "PROP_FIELD_COUNT",
     [](const FieldMapEntry& f, PropertyAnswer& a) {
         AnswerSigned(a, f.type == kFieldGroup ? int32_t(f.memberCount) : 1);
     }},
    {29475, "PROP_DIMENSION",
     [](const FieldMapEntry& f, PropertyAnswer& a) {
         AnswerSigned(a, f.elementCount > 1 ? int32_t(f.elementCount) : 0);
     }},
    {29476, "PROP_OVERLAYS",
     [](const FieldMapEntry& f, PropertyAnswer& a) { AnswerSigned(a, int32_t(f.overlays)); }},
};

}  // namespace

void ReadFieldProperty(const AsciiFile& file, int32_t number, uint32_t n, PropertyAnswer& answer) {
    if (n == 0) return;
    if (number == kKeyReference) {
        // keyBlocks is an array of packed 33-byte blocks, so plain indexing steps right.
        if (n <= file.keyCount && file.keyBlocks != nullptr) AnswerAddress(answer, file.keyBlocks[n - 1].keyBlock);
        return;
    }
    if (n > file.fieldCount || file.fieldMap == nullptr) return;
    if (const FieldProperty* row = FindProperty(kFieldProperties, number)) row->answer(file.fieldMap[n - 1], answer);
}
