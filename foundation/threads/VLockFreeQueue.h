#pragma once

#include "foundation/core/VObject.h"

#include <atomic>
#include <cstdint>
#include <memory>

namespace VFoundation {

// A bounded ring of object references that any number of threads fill and empty without a lock.
// Pushes and pops first claim a slot or an item through a counter, so a search only starts when
// one is known to exist; each slot changes only by compare-and-swap. A push into a full ring fails
// at once and the caller keeps its reference (it decides what to drop).
template <class T>
class VLockFreeQueue {
public:
    // Searches give up after this many passes over the whole ring (heavy contention only).
    static constexpr int kMaxWraps = 100;

    VLockFreeQueue() = default;
    explicit VLockFreeQueue(uint64_t capacity) { SetCapacity(capacity); }
    ~VLockFreeQueue()
    {
        Clear();
        FreeStorage();
    }
    VLockFreeQueue(const VLockFreeQueue&) = delete;
    VLockFreeQueue& operator=(const VLockFreeQueue&) = delete;

    // Not safe against concurrent use: owners call it before the ring is shared.
    void SetCapacity(uint64_t capacity)
    {
        if (m_slots) {
            Clear();
            FreeStorage();
        }
        m_capacity = capacity;
        m_slots = std::make_unique<std::atomic<T*>[]>(capacity);
        for (uint64_t i = 0; i < capacity; ++i)
            m_slots[i].store(nullptr);
        m_end = m_slots.get() + capacity;
        m_used.store(0);
        m_free.store(static_cast<int32_t>(capacity));
        m_read.store(m_slots.get());
        m_write.store(m_slots.get());
    }

    // Moves the caller's reference into the ring; on failure the caller keeps it.
    bool Push(VObjectRef<T>& item)
    {
        T* object = item.Get();
        if (m_free.fetch_sub(1) <= 0) {
            m_free.fetch_add(1);
            return false;
        }
        if (!Store(object)) {
            m_free.fetch_add(1);
            return false;
        }
        // The slot now owns the caller's reference (a pop may already have taken it): the
        // handle only lets go of the pointer and must not touch the object any more.
        item.Detach();
        Advance(m_write);
        m_used.fetch_add(1);
        return true;
    }

    // Moves the oldest reachable item's reference out to the caller.
    bool Pop(VObjectRef<T>& out)
    {
        if (m_used.fetch_sub(1) <= 0) {
            m_used.fetch_add(1);
            return false;
        }
        T* object = Take();
        if (!object) {
            m_used.fetch_add(1);
            return false;
        }
        Advance(m_read);
        m_free.fetch_add(1);
        out = object == kNullItem() ? VObjectRef<T>() : VObjectRef<T>::Adopt(object);
        return true;
    }

    bool Clear()
    {
        const int32_t count = m_used.load();
        for (int32_t i = 0; i < count; ++i) {
            VObjectRef<T> item;
            if (!Pop(item))
                return false;
        }
        return true;
    }

    void FreeStorage()
    {
        if (!m_slots)
            return;
        for (uint64_t i = m_capacity; i-- > 0;) {
            T* object = m_slots[i].exchange(nullptr);
            if (object && object != kNullItem())
                object->ReleaseReference();
        }
        m_slots.reset();
        m_end = nullptr;
        m_read.store(nullptr);
        m_write.store(nullptr);
        m_used.store(0);
        m_free.store(0);
        m_capacity = 0;
    }

    uint64_t GetCapacity() const { return m_capacity; }
    int32_t GetUsedCount() const { return m_used.load(); }
    int32_t GetFreeCount() const { return m_free.load(); }
    // Slot offsets of the read and write positions (diagnostics and tests).
    uint64_t GetReadIndex() const { return m_read.load() ? static_cast<uint64_t>(m_read.load() - m_slots.get()) : 0; }
    uint64_t GetWriteIndex() const
    {
        return m_write.load() ? static_cast<uint64_t>(m_write.load() - m_slots.get()) : 0;
    }

private:
    using Slot = std::atomic<T*>;

    // A null reference may be pushed; the slot then holds this marker, since a null slot means empty.
    static T* kNullItem() { return reinterpret_cast<T*>(static_cast<uintptr_t>(1)); }

    Slot* NextSlot(Slot* slot) const { return slot + 1 == m_end ? m_slots.get() : slot + 1; }

    bool Store(T* object)
    {
        T* value = object ? object : kNullItem();
        for (;;) {
            Slot* slot = m_write.load();
            int wraps = 0;
            // Search from the write position for an empty slot, at most kMaxWraps passes.
            while (slot->load() != nullptr) {
                slot = NextSlot(slot);
                if (slot == m_slots.get() && ++wraps > kMaxWraps)
                    return false;
            }
            T* expected = nullptr;
            if (slot->compare_exchange_strong(expected, value))
                return true;
            // Another push filled it first: search again with a fresh budget.
        }
    }

    T* Take()
    {
        for (;;) {
            Slot* slot = m_read.load();
            int wraps = 0;
            T* value;
            while ((value = slot->load()) == nullptr) {
                slot = NextSlot(slot);
                if (slot == m_slots.get() && ++wraps > kMaxWraps)
                    return nullptr;
            }
            if (slot->compare_exchange_strong(value, nullptr))
                return value;
        }
    }

    // Moves a position on by exactly one slot, whichever slot the operation used.
    void Advance(std::atomic<Slot*>& position)
    {
        Slot* current = position.load();
        while (!position.compare_exchange_weak(current, NextSlot(current))) {
        }
    }

    uint64_t m_capacity = 0;
    std::atomic<int32_t> m_used{0};
    std::atomic<int32_t> m_free{0};
    std::unique_ptr<Slot[]> m_slots;
    Slot* m_end = nullptr;
    std::atomic<Slot*> m_read{nullptr};
    std::atomic<Slot*> m_write{nullptr};
};

} // namespace VFoundation
