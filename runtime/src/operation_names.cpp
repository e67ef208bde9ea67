/*
 * Maps operation codes to printable names and classes them by whether they read or write a record,
 * from constant data alone, so calls need no lock or order. The two predicates test the numbers
 * directly and never consult the name table, so a new code must be added in each place it belongs.
 */
#include "operation_names.h"

namespace qk7::detail {
namespace {

struct NamedOperation {
    int32_t code;
    const char* name;
};

// Codes are unique here; with a duplicate, the front-to-back scan would answer the first entry.
constexpr NamedOperation kNames[] = {
    {0x01, "ADD"},           {0x04, "APPEND"},          {0x07, "CLOSE"},
    {0x09, "COPY"},          {0x0A, "CREATE"},          {0x0D, "EMPTY"},
    {0x0E, "EOF"},           {0x10, "GET"},             {0x14, "LOCK"},
    {0x15, "LOCK_WAIT"},     {0x17, "NAME"},            {0x18, "NEXT"},
    {0x19, "OPEN"},          {0x1B, "POINTER"},         {0x1D, "FLUSH"},
    {0x1E, "PUT"},           {0x1F, "PREVIOUS"},        {0x25, "REMOVE"},
    {0x26, "RENAME"},        {0x29, "SET"},             {0x2B, "SET_POINTER"},
    {0x30, "SHARE"},         {0x32, "UNLOCK"},          {0x33, "ADD_LENGTH"},
    {0x34, "BYTES"},         {0x35, "GET_LENGTH"},      {0x36, "PUT_POINTER"},
    {0x37, "PUT_LENGTH"},    {0x3B, "APPEND_LENGTH"},   {0x3C, "SEND"},
    {0x3D, "POSITION"},      {0x3F, "RESET"},           {0x42, "REGET"},
    {0x47, "SETPROP"},       {0x48, "GETPROP"},         {0x49, "KEY_NUMBER"},
    {0x52, "CLEAR"},         {0x55, "SETPROP_KEY"},     {0x56, "GETPROP_KEY"},
    {0x5B, "ENTRY_ADDRESS"}, {0x62, "SNAPSHOT_STATE"},  {0x63, "RESTORE_SNAPSHOT"},
    {0x66, "DISCARD_SNAPSHOT"}, {0x68, "CLOSE_DETACH"},
};

}  // namespace

// The result points to a string literal, so it stays valid and must not be freed.
const char* OperationName(int32_t code) {
    for (const NamedOperation& entry : kNames)
        if (entry.code == code) return entry.name;
    return nullptr;
}

bool ReadsRecord(int32_t code) {
    // In order: GET, NEXT, PREVIOUS, GET_LENGTH, REGET.
    return code == 0x10 || code == 0x18 || code == 0x1F || code == 0x35 || code == 0x42;
}

bool WritesRecord(int32_t code) {
    switch (code) {
    // In order: ADD, APPEND, PUT, ADD_LENGTH, PUT_POINTER, PUT_LENGTH, APPEND_LENGTH. REMOVE
    // (0x25) answers false.
    case 0x01: case 0x04: case 0x1E: case 0x33: case 0x36: case 0x37: case 0x3B:
        return true;
    default:
        return false;
    }
}

}  // namespace qk7::detail
