// FILE declarations made through the runtime: the FileBlock a driver is
// called with and everything it points at (texts, record buffer, class
// descriptor, key blocks, key table), owned together for the FILE's life.
//
// Invariants: nothing a FileBlock, Drv_KCB or KeyTableEntry points at moves
// after construction (the FileSpec copy is never changed, every vector is sized
// once); the registry knows exactly the live declarations.
#include <algorithm>
#include <array>
#include <cstring>
#include <mutex>
#include <unordered_map>

#include "statements/declaration_keys.h"
#include "core/detail.h"
#include "host/driver_registration.h"
#include "strings/error_state.h"
#include "statements/record_descriptor.h"
#include "strings/string_stack.h"

namespace qk7 {

struct FileDeclaration::Impl {
    std::vector<char> record;  // recordLength bytes and a zero guard
    std::string name;          // the texts in the declaration's TextForm
    std::string driverString;
    std::string owner;
    std::unique_ptr<detail::RecordDescriptor> descriptor;
    std::vector<KeyBlock> keyBlocks;
    std::vector<Drv_KCB> keyControls;  // contiguous: the driver walks them 33 bytes apart
    std::vector<std::vector<KeyComponent>> components;
    std::vector<KeyTableEntry> keyTable;
    std::vector<std::vector<char>> entryData;
    detail::KeptTraceLog traceLog;  // the log kept open while the FILE traces
    std::string traceName;          // what the trace log calls the FILE; empty: the name it opens
};

namespace {

// Non-null stand-ins for the declaration lists a FILE declares only by count.
constexpr uint8_t kDummyList[4] = {};

constexpr int32_t kCloseDetach = 0x68;

struct Registered {
    FileDeclaration* declaration;
    FileDeclaration::Impl* impl;
};

std::mutex registryMutex;
std::unordered_map<const FileBlock*, Registered>& Registry() {
    static std::unordered_map<const FileBlock*, Registered> registry;
    return registry;
}

Registered Find(const FileBlock* block) {
    std::lock_guard<std::mutex> lock(registryMutex);
    auto it = Registry().find(block);
    return it != Registry().end() ? it->second : Registered{nullptr, nullptr};
}

// Gives a FileBlock text its stored form. A length-prefixed text holds at most
// 255 characters (its count is one byte); longer texts are cut there.
void StoreText(TextForm form, const std::string& text, std::string& stored, const char*& pointer,
               int32_t& length) {
    switch (form) {
        case TextForm::kCounted:
            stored = text;
            length = int32_t(stored.size());
            break;
        case TextForm::kZeroTerminated:
            stored = text;
            length = kTextZeroTerminated;
            break;
        case TextForm::kLengthPrefixed: {
            const size_t count = std::min<size_t>(text.size(), 255);
            stored = std::string(1, char(count)) + text.substr(0, count);
            length = kTextCounted;
            break;
        }
    }
    pointer = stored.c_str();
}

}  // namespace

FileDeclaration::FileDeclaration(const FileSpec& fileSpec, DriverEntry entry)
    : spec_(fileSpec), entry_(entry), impl_(std::make_unique<Impl>()) {
    Impl& m = *impl_;
    block_.hostObject = this;
    StoreText(spec_.textForm, spec_.name, m.name, block_.nameText, block_.nameLength);
    StoreText(spec_.textForm, spec_.driverString, m.driverString, block_.driverStringText,
              block_.driverStringLength);
    StoreText(spec_.textForm, spec_.owner, m.owner, block_.ownerText, block_.ownerLength);
    if (!spec_.traceName.empty()) {
        m.traceName = spec_.traceName;
        block_.hostByte = uint8_t(block_.hostByte | detail::kTraceNameGiven);
    }
    block_.attributes = spec_.attributes;
    block_.declCount1 = spec_.declCount1;
    block_.declCount2 = spec_.declCount2;
    block_.declList1 = spec_.declCount1 != 0 ? kDummyList : nullptr;
    block_.declList2 = spec_.declCount2 != 0 ? kDummyList : nullptr;

    m.record.assign(size_t(spec_.recordLength) + 1, ' ');
    m.record.back() = 0;
    block_.recordBuffer = m.record.data();
    block_.recordLength = spec_.recordLengthOverride != 0 ? spec_.recordLengthOverride : spec_.recordLength;

    std::vector<FieldSpec> fields = spec_.fields;
    if (fields.empty()) fields = TextFields({{"RECORD", spec_.recordLength}});
    FieldSpec record;
    record.label = "RECORD";
    record.type = spec_.recordIsGroup ? kFieldGroup : kFieldText;
    record.elementSize = spec_.recordLength;
    record.nestedCount = uint32_t(fields.size());
    m.descriptor = std::make_unique<detail::RecordDescriptor>(record, fields);
    block_.recordDescriptor = m.descriptor.get();

    const size_t keys = spec_.keys.size();
    m.keyBlocks.assign(keys, KeyBlock{});
    m.keyControls.assign(keys, Drv_KCB{});
    m.components.resize(keys);
    for (size_t k = 0; k < keys; ++k) {
        const KeySpec& ks = spec_.keys[k];
        for (const auto& [field, order] : ks.components) {
            (void)field;  // resolved against the driver's field map once it has one
            m.components[k].push_back(KeyComponent{nullptr, order});
        }
        Drv_KCB& c = m.keyControls[k];
        c.keyName = ks.name.c_str();
        c.keyLabel = ks.label.c_str();
        c.components = m.components[k].empty() ? nullptr : m.components[k].data();
        c.componentCount = uint32_t(m.components[k].size());
        c.keyFlags = ks.flags;
        c.keyBlock = &m.keyBlocks[k];
        m.keyBlocks[k].keyControl = &c;
    }

    const size_t entries = spec_.keyTable.size();
    m.keyTable.assign(entries, KeyTableEntry{});
    m.entryData.resize(entries);
    for (size_t e = 0; e < entries; ++e) {
        const KeyTableSpec& ts = spec_.keyTable[e];
        std::vector<char>& data = m.entryData[e];
        data.assign(size_t(ts.dataSize) + 1, ' ');
        std::memcpy(data.data(), ts.value.data(), std::min<size_t>(ts.value.size(), ts.dataSize));
        data.back() = 0;
        m.keyTable[e] = KeyTableEntry{ts.name.c_str(), ts.label.c_str(), data.data(), ts.dataSize, ts.flags, 0};
    }

    std::lock_guard<std::mutex> lock(registryMutex);
    Registry()[&block_] = Registered{this, impl_.get()};
}

// The driver's block is detached as a program's end of scope would: with
// CLOSE_DETACH. The program's error state is left as it was before, and a
// thread error that names this FILE no longer does (the FileBlock is gone).
FileDeclaration::~FileDeclaration() {
    if (block_.driverState != nullptr && entry_ != nullptr) {
        const detail::SavedError saved = detail::SaveError();
        detail::BeginStatement();
        const uint32_t arguments[8] = {};  // {0} and the spare zero entries Send gives too
        (void)entry_(kCloseDetach, &block_, arguments);  // a close always closes; its answer tells nothing more
        detail::RestoreError(saved);
    }
    detail::ForgetErrorFile(&block_);
    {
        std::lock_guard<std::mutex> lock(registryMutex);
        Registry().erase(&block_);
    }
    detail::ReleaseTraceLog(impl_->traceLog);
}

KeyBlock* FileDeclaration::key(uint32_t index) {
    return index < impl_->keyBlocks.size() ? &impl_->keyBlocks[index] : nullptr;
}

Drv_KCB* FileDeclaration::keyControl(uint32_t index) {
    return index < impl_->keyControls.size() ? &impl_->keyControls[index] : nullptr;
}

uint32_t FileDeclaration::keyCount() const { return uint32_t(impl_->keyBlocks.size()); }

// One Send is one FILE statement. The driver gets the entries given followed
// by zero entries, so a driver reading an argument the caller left out reads
// 0 rather than whatever lies beyond the list.
uint32_t FileDeclaration::Send(int32_t operation, const std::vector<uint32_t>& arguments,
                               const std::vector<std::string>& texts) {
    if (entry_ == nullptr) return 0;
    for (const std::string& t : texts) (void)detail::PushText(t.data(), uint32_t(t.size()));  // no memory: the driver pops less
    constexpr size_t kSpare = 8;
    std::array<uint32_t, 16> small{};
    std::vector<uint32_t> large;
    const uint32_t* list = small.data();
    if (arguments.size() + kSpare <= small.size()) {
        std::copy(arguments.begin(), arguments.end(), small.begin());
    } else {
        large = arguments;
        large.resize(arguments.size() + kSpare, 0);
        list = large.data();
    }
    detail::BeginStatement();
    return entry_(operation, &block_, list);
}

// A name given anew is what the trace log shows from then on.
void FileDeclaration::SetName(const std::string& name) {
    StoreText(spec_.textForm, name, impl_->name, block_.nameText, block_.nameLength);
    impl_->traceName.clear();
    block_.hostByte = uint8_t(block_.hostByte & ~detail::kTraceNameGiven);
}

void FileDeclaration::SetDriverString(const std::string& text) {
    StoreText(spec_.textForm, text, impl_->driverString, block_.driverStringText, block_.driverStringLength);
}

void FileDeclaration::SetOwner(const std::string& text) {
    StoreText(spec_.textForm, text, impl_->owner, block_.ownerText, block_.ownerLength);
}

void FileDeclaration::FillRecord(const std::string& text) {
    const size_t used = std::min<size_t>(text.size(), spec_.recordLength);
    std::memcpy(block_.recordBuffer, text.data(), used);
    std::memset(block_.recordBuffer + used, ' ', spec_.recordLength - used);
}

std::string FileDeclaration::RecordText() const { return std::string(block_.recordBuffer, spec_.recordLength); }

FileDeclaration* DeclarationOf(FileBlock* block) { return Find(block).declaration; }

namespace detail {

void ProvideKeyArrays(FileBlock* file, Drv_FCB* block) {
    const Registered r = Find(file);
    if (r.impl == nullptr || block == nullptr) return;
    FileDeclaration::Impl& m = *r.impl;
    block->keyBlocks = m.keyControls.empty() ? nullptr : m.keyControls.data();
    block->keyCount = uint32_t(m.keyControls.size());
    block->keyTable = m.keyTable.empty() ? nullptr : m.keyTable.data();
    block->keyTableCount = uint32_t(m.keyTable.size());

    // The host knows the driver's field map entries only by the size the
    // driver's registration record announces.
    const auto* registration = static_cast<const DriverRegistration*>(block->driverRecord);
    const uint32_t entrySize = registration != nullptr ? registration->fieldBlockSize : 0;
    auto* map = reinterpret_cast<char*>(block->fieldMap);
    const std::vector<KeySpec>& keys = r.declaration->fileSpec().keys;
    for (size_t k = 0; k < keys.size(); ++k) {
        for (size_t c = 0; c < keys[k].components.size(); ++c) {
            const uint32_t field = keys[k].components[c].first;
            const bool known = map != nullptr && entrySize != 0 && field >= 1 && field <= block->fieldCount;
            m.components[k][c].field =
                known ? reinterpret_cast<FieldMapEntry*>(map + size_t(field - 1) * entrySize) : nullptr;
        }
    }
}

void ForgetKeyFields(FileBlock* file) {
    const Registered r = Find(file);
    if (r.impl == nullptr) return;
    for (auto& key : r.impl->components) {
        for (KeyComponent& c : key) c.field = nullptr;
    }
}

KeptTraceLog* KeptTraceLogOf(const FileBlock* block) {
    const Registered r = Find(block);
    return r.impl != nullptr ? &r.impl->traceLog : nullptr;
}

const char* TraceNameOf(const FileBlock* block) {
    const Registered r = Find(block);
    return r.impl != nullptr && !r.impl->traceName.empty() ? r.impl->traceName.c_str() : nullptr;
}

FileDeclaration* DeclarationOfKey(const KeyBlock* key) {
    if (key == nullptr) return nullptr;
    std::lock_guard<std::mutex> lock(registryMutex);
    for (const auto& [block, r] : Registry()) {
        const std::vector<KeyBlock>& blocks = r.impl->keyBlocks;
        if (!blocks.empty() && key >= blocks.data() && key < blocks.data() + blocks.size()) return r.declaration;
    }
    return nullptr;
}

}  // namespace detail
}  // namespace qk7
