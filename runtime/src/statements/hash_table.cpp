// The host's HashTable: fixed-size keys compared bytewise, chained buckets.
// Not thread-safe by itself; its users guard it.
#include <cstring>
#include <new>

#include "core/detail.h"

HashElement::HashElement() { qk7::detail::Record("HashElement::HashElement"); }

HashElement::~HashElement() { qk7::detail::Record("HashElement::~HashElement"); }

// An element holds at most 16 key bytes; a table made for longer keys compares
// their first 16 bytes (no caller asks for more: the remote registry uses 8).
HashTable::HashTable(uint32_t keySize) : keySize_(keySize > sizeof(HashElement::key_) ? sizeof(HashElement::key_) : keySize) {
    qk7::detail::Record("HashTable::HashTable");
}

HashTable::~HashTable() {
    qk7::detail::Record("HashTable::~HashTable");
    for (HashElement*& bucket : buckets_) {
        while (bucket != nullptr) {
            HashElement* element = bucket;
            bucket = element->next_;
            delete element;
        }
    }
    count_ = 0;
}

HashElement* HashTable::NewElement() {
    qk7::detail::Record("HashTable::NewElement");
    return new (std::nothrow) HashElement;
}

// FNV-1a over the key bytes.
uint32_t HashTable::Bucket(const void* key) const {
    const auto* bytes = static_cast<const uint8_t*>(key);
    uint32_t hash = 2166136261u;
    for (uint32_t i = 0; i < keySize_; ++i) hash = (hash ^ bytes[i]) * 16777619u;
    return hash % kBuckets;
}

HashElement* HashTable::HAdd(const void* key) {
    qk7::detail::Record("HashTable::HAdd");
    HashElement*& bucket = buckets_[Bucket(key)];
    for (HashElement* present = bucket; present != nullptr; present = present->next_)
        if (std::memcmp(present->key_, key, keySize_) == 0) return present;
    HashElement* element = NewElement();
    if (element == nullptr) return nullptr;
    std::memcpy(element->key_, key, keySize_);
    element->next_ = bucket;
    bucket = element;
    ++count_;
    return element;
}

HashElement* HashTable::HFind(const void* key) const {
    qk7::detail::Record("HashTable::HFind");
    for (HashElement* element = buckets_[Bucket(key)]; element != nullptr; element = element->next_)
        if (std::memcmp(element->key_, key, keySize_) == 0) return element;
    return nullptr;
}

// An element that is not in this table is left alone: deleting it here would
// leave a dangling pointer in whichever table does hold it.
void HashTable::HDelete(HashElement* element) {
    qk7::detail::Record("HashTable::HDelete");
    if (element == nullptr) return;
    for (HashElement** link = &buckets_[Bucket(element->key_)]; *link != nullptr; link = &(*link)->next_) {
        if (*link == element) {
            *link = element->next_;
            --count_;
            delete element;
            return;
        }
    }
}
