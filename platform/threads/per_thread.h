// Objects of one thread, made at their first use there and destroyed when
// the thread ends, the later ones first, as thread_local objects are.
//
// A thread_local object with a destructor of its own is not safe where
// the compiler emulates thread-local storage (the Windows build's: the
// threads library's keys hold each thread's storage): at a thread's end
// the emulation frees that storage in no fixed order with the objects'
// destructors, which may then run on freed memory, and memory reused by
// then. There the objects live in memory of their own, found through a key
// of the threads library, and only a plain pointer to each is thread_local:
// a pointer whose storage was freed reads as none, and the object is looked
// up again where it lives. Elsewhere they are thread_local objects. The
// objects of the program's first thread are not destroyed at its exit
// where the storage is emulated: the system closes what they hold.
#pragma once

namespace kest::threads {

namespace per_thread_detail {
using Destroy = void (*)(void*);
// The calling thread's object kept under key, or nullptr.
void* Find(const void* key);
// Keeps object under key for the calling thread, to be destroyed with
// destroy when the thread ends.
void Keep(const void* key, void* object, Destroy destroy);
}  // namespace per_thread_detail

// The calling thread's T: one a thread for the whole program, so T is a
// type of its user's own (a struct in its file's unnamed namespace). While
// the thread ends, one used again after it was destroyed is made anew and
// destroyed in its turn.
template <class T>
T& PerThread() {
  if constexpr (KEST_TLS_EMULATED == 0) {
    thread_local T object;
    return object;
  } else {
    thread_local T* seen = nullptr;
    if (seen != nullptr) return *seen;
    static const char key = 0;
    void* object = per_thread_detail::Find(&key);
    if (object == nullptr) {
      object = new T();
      per_thread_detail::Keep(&key, object, [](void* p) { delete static_cast<T*>(p); });
    }
    seen = static_cast<T*>(object);
    return *seen;
  }
}

}  // namespace kest::threads
