// Properties of a key (GETPROP_KEY, SETPROP_KEY).
#include <cstdlib>

#include "props/answer.h"
#include "props/property_table.h"
#include "props/sources.h"

namespace {

// keyFlags bits answered here.
constexpr uint8_t kKeyBit0 = 0x01;
constexpr uint8_t kKeyBit1 = 0x02;
constexpr uint8_t kKeyBit2 = 0x04;
constexpr uint8_t kKeyBit4 = 0x10;
constexpr uint8_t kKeyIsIndex = 0x20;

// component is null when the call's component number names none of the key's.
struct KeyQuery {
    const Drv_KCB& key;
    const KeyComponent* component;
    PropertyAnswer& answer;
};

struct KeyProperty {
    int32_t number;
    const char* name;
    void (*answer)(KeyQuery& query);
};

bool KeyBit(const KeyQuery& q, uint8_t mask) { return (q.key.keyFlags & mask) != 0; }

const KeyProperty kKeyProperties[] = {
    {29466, "PROP_COMPONENT_COUNT", [](KeyQuery& q) { AnswerSigned(q.answer, int32_t(q.key.componentCount)); }},
    {29467, "PROP_KEY_FLAG0", [](KeyQuery& q) { AnswerFlag(q.answer, KeyBit(q, kKeyIsIndex | kKeyBit0)); }},
    {29463, "PROP_LABEL", [](KeyQuery& q) { AnswerText(q.answer, q.key.keyLabel); }},
    {29462, "PROP_NAME", [](KeyQuery& q) { AnswerText(q.answer, q.key.keyName); }},
    {29469, "PROP_KEY_FLAG2", [](KeyQuery& q) { AnswerFlag(q.answer, KeyBit(q, kKeyBit2)); }},
    {29468, "PROP_KEY_FLAG1", [](KeyQuery& q) { AnswerFlag(q.answer, KeyBit(q, kKeyBit1)); }},
    {29470, "PROP_KEY_FLAG4", [](KeyQuery& q) { AnswerFlag(q.answer, KeyBit(q, kKeyBit4)); }},
    {31745, "PROP_TYPE", [](KeyQuery& q) { AnswerText(q.answer, KeyBit(q, kKeyIsIndex) ? "INDEX" : "KEY"); }},
    {29472, "PROP_COMPONENT_ORDER",
     [](KeyQuery& q) {
         if (q.component != nullptr) AnswerFlag(q.answer, q.component->order != 1);
     }},
    {29471, "PROP_COMPONENT_FIELD",
     [](KeyQuery& q) {
         if (q.component != nullptr && q.component->field != nullptr)
             AnswerUnsigned(q.answer, q.component->field->index + 1);
     }},
};

// A component number of 0 or beyond componentCount names no component: the
// component properties then answer the empty text rather than read outside
// the array.
const KeyComponent* Component(const Drv_KCB& key, int32_t number) {
    if (number < 1 || key.components == nullptr || uint32_t(number) > key.componentCount) return nullptr;
    return &key.components[number - 1];
}

}  // namespace

ErrorCode ReadKeyProperty(const Drv_KCB* key, const char* number, int32_t component, PropertyAnswer& answer) {
    // A key operation without a key block has nothing to answer from.
    if (key == nullptr || number == nullptr) return kOk;
    KeyQuery query{*key, Component(*key, component), answer};
    if (const KeyProperty* row = FindProperty(kKeyProperties, std::atoi(number))) row->answer(query);
    return kOk;
}

ErrorCode WriteKeyProperty(const Drv_KCB*, const char*, int32_t, const char*, int32_t) { return kOk; }
