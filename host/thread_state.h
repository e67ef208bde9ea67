// One object of T for each thread: made on the thread's first Get and
// destroyed when the thread ends, so a host that starts a thread per request
// does not grow.
//
// On Linux this is a plain thread_local. On Windows the mingw-w64 threads
// library destroys thread_local objects that have destructors wrongly at
// thread exit (memory freed twice), so there no thread_local object with a
// destructor is kept: the object lives on the heap, its address in a
// fiber-local slot whose callback destroys it when the thread (or a fiber of
// it) ends. Unloading the module frees the slot, which destroys every
// thread's object that is left; a Get after that (late in the process's
// shutdown) gets an object of its own that is never destroyed.
//
// Each T must have one ThreadState only: on Linux the object belongs to the
// type. Every caller keeps its T in an unnamed namespace.
#pragma once

#if defined(_WIN32)
// KERNEL32's fiber-local storage, declared as <windows.h> does, without
// bringing that header's macros into the files that keep per-thread state.
extern "C" {
__declspec(dllimport) unsigned long __stdcall FlsAlloc(void(__stdcall* callback)(void*));
__declspec(dllimport) int __stdcall FlsFree(unsigned long slot);
__declspec(dllimport) void* __stdcall FlsGetValue(unsigned long slot);
__declspec(dllimport) int __stdcall FlsSetValue(unsigned long slot, void* value);
}

template <typename T>
class ThreadState {
public:
    ThreadState() : slot_(FlsAlloc(&Destroy)) {}
    ~ThreadState() {
        if (slot_ == kNoSlot) return;
        const unsigned long slot = slot_;
        slot_ = kNoSlot;
        FlsFree(slot);
    }
    ThreadState(const ThreadState&) = delete;
    ThreadState& operator=(const ThreadState&) = delete;

    T& Get() {
        if (slot_ == kNoSlot) return Unreleased();
        if (void* value = FlsGetValue(slot_)) return *static_cast<T*>(value);
        T* made = new T();
        if (FlsSetValue(slot_, made) == 0) {
            delete made;
            return Unreleased();
        }
        return *made;
    }

private:
    static constexpr unsigned long kNoSlot = 0xFFFFFFFFu;  // FLS_OUT_OF_INDEXES

    static void __stdcall Destroy(void* value) { delete static_cast<T*>(value); }

    // Without a slot (none left, or the module is going away) the thread's
    // object stays until the process ends; the pointer itself has no destructor.
    static T& Unreleased() {
        thread_local T* kept = nullptr;
        if (kept == nullptr) kept = new T();
        return *kept;
    }

    unsigned long slot_;
};

#else

template <typename T>
class ThreadState {
public:
    T& Get() {
        thread_local T value;
        return value;
    }
};

#endif
