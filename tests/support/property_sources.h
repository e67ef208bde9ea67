// A file's property sources built by hand, zero-filled like the blocks the
// driver and the host make: the per-file block, a record of four fields, three
// keys and a key table in which two entries are skipped by negative indexes.
#pragma once

#include <cstring>
#include <string>

#include "call/registration.h"
#include "host/host_api.h"
#include "props/properties.h"

struct PropertySources {
    AsciiFile file{};
    FileBlock block{};
    FieldMapEntry fields[4]{};
    KeyBlock keyBlocks[3]{};
    Drv_KCB keys[3]{};
    // Two components in use; the third slot is poison that no read may touch.
    KeyComponent components[3]{};
    KeyTableEntry entries[5]{};
    char firstValue[9] = "abcdefgh";
    char secondValue[4] = "xyz";
    char customerName[9] = "CUSTOMER";  // equal to the label, at another address
    char record[40]{};
    int descriptor = 0;  // stands for the record's class descriptor

    PropertySources() {
        block.recordDescriptor = &descriptor;
        block.recordBuffer = record;
        file.fileBlock = &block;
        file.recordBuffer = record;
        file.recordLength = sizeof record;
        file.driverRecord = &Asc$DrvReg;

        // CUSTOMER (group of 2) = NAME (external CUST_NAME) + CODES(5); ALIAS over NAME.
        fields[0] = Field(kFieldGroup, "CUSTOMER", customerName, 0, 30);
        fields[0].memberCount = 2;
        fields[1] = Field(kFieldText, "NAME", "CUST_NAME", 1, 20);
        fields[2] = Field(kFieldText, "CODES", "CODES", 2, 10);
        fields[2].elementCount = 5;
        fields[3] = Field(kFieldText, "ALIAS", "ALIAS", 3, 20);
        fields[3].overlays = 2;
        file.fieldMap = fields;
        file.fieldCount = 4;

        for (int i = 0; i < 3; ++i) keys[i].keyBlock = &keyBlocks[i];
        keys[0].keyName = "BYNAME";
        keys[0].keyLabel = "ByName";
        keys[0].components = components;
        keys[0].componentCount = 2;
        components[0] = {&fields[1], 1};
        components[1] = {&fields[3], 2};
        components[2] = {reinterpret_cast<FieldMapEntry*>(uintptr_t(0x10)), 7};
        file.keyBlocks = keys;
        file.keyCount = 3;

        entries[0] = {"SKIPPED", "Skipped", nullptr, 4, kEntrySkipped, 0};
        entries[1] = {"FIRST", "First", firstValue, 8, kEntryFlag1, 0};
        entries[2] = {"HIDDEN", "Hidden", nullptr, 2, kEntrySkipped | kEntryFlag1, 0};
        entries[3] = {"SECOND", "Second", secondValue, 3, 0, 0};
        entries[4] = {"THIRD", "Third", nullptr, 6, 0, 0};
        file.keyTable = entries;
        file.keyTableCount = 5;
    }
    PropertySources(const PropertySources&) = delete;

    static FieldMapEntry Field(uint8_t type, const char* label, const char* name, uint32_t index,
                               uint32_t size) {
        FieldMapEntry entry{};
        entry.type = type;
        entry.label = const_cast<char*>(label);
        entry.name = const_cast<char*>(name);
        entry.index = index;
        entry.size = size;
        entry.elementCount = 1;
        return entry;
    }

    static std::string Text(const PropertyAnswer& answer) {
        if (answer.text == nullptr) return {};
        return std::string(answer.text, size_t(answer.length));
    }

    // GETPROP as the dispatcher asks it: the error so far is 0.
    std::string Read(int32_t number, int32_t index, const DriverRegistration& record = Asc$DrvReg) {
        PropertyAnswer answer;
        ErrorCode error = ReadProperty(file, std::to_string(number).c_str(), index, record, kOk, answer);
        lastError = error;
        return Text(answer);
    }

    std::string ReadKey(int key, int32_t number, int32_t component) {
        PropertyAnswer answer;
        lastError = ReadKeyProperty(&keys[key], std::to_string(number).c_str(), component, answer);
        return Text(answer);
    }

    static std::string Address(const void* address) {
        return std::to_string(static_cast<int32_t>(reinterpret_cast<uintptr_t>(address)));
    }

    ErrorCode lastError = kOk;
};
