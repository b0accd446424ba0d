/*
 * Replaces the global operator new and delete so that, while armed, each block they hand out is
 * entered in a table with its size. A block given back is looked up, searched for the secrets and
 * only then freed; the live ones are searched on request. One mutex guards the table, the secrets
 * and the count. Code that holds it must not allocate through operator new, which would lock it
 * again.
 */
#include "core/tests/secrets/heap_watch.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <new>

namespace kest::testing {
namespace {

// A fixed open-addressing table of live blocks, kept in memory of its own
// so that watching allocates nothing through operator new.
constexpr std::size_t kSlots = 1u << 20;
struct Slot {
  void* block;
  std::size_t size;
};

struct Watch {
  std::mutex m;
  bool armed = false;
  Slot* slots = nullptr;
  std::vector<std::string>* secrets = nullptr;
  int freedUnwiped = 0;
};
// Never destroyed: operator delete still runs while the program ends.
Watch& W() {
  // Takes its memory from malloc, since operator new would call Remember and so enter this
  // function again during its own initialisation.
  static Watch* w = new (std::malloc(sizeof(Watch))) Watch();
  return *w;
}

// Drops the low four bits, which are the same for blocks aligned to 16 bytes and would only crowd
// the slots.
std::size_t Hash(void* p) { return (reinterpret_cast<std::uintptr_t>(p) >> 4) * 0x9E3779B97F4A7C15ull % kSlots; }

bool Holds(const void* block, std::size_t size, const std::vector<std::string>& secrets) {
  for (const std::string& s : secrets)
    if (size >= s.size() && memmem(block, size, s.data(), s.size()) != nullptr) return true;
  return false;
}

void Remember(void* p, std::size_t size) {
  Watch& w = W();
  std::lock_guard lk(w.m);
  if (!w.armed) return;
  // Probes on from the hashed slot, at most once round the table. Only an empty slot or the
  // block's own is taken; tombstones are passed over.
  for (std::size_t i = Hash(p), n = 0; n < kSlots; i = (i + 1) % kSlots, ++n)
    if (w.slots[i].block == nullptr || w.slots[i].block == p) {
      w.slots[i] = {p, size};
      return;
    }
}

void Forget(void* p) {
  Watch& w = W();
  std::lock_guard lk(w.m);
  if (!w.slots) return;
  // An empty slot ends the search, as an entry is never placed beyond one. That is why removal
  // leaves a tombstone: emptying the slot would hide entries further along the chain. Removal goes
  // on after disarming, so the table keeps no pointers to freed blocks for SecretsStillHeld to
  // read.
  for (std::size_t i = Hash(p), n = 0; n < kSlots && w.slots[i].block != nullptr; i = (i + 1) % kSlots, ++n)
    if (w.slots[i].block == p) {
      if (w.armed && w.secrets && Holds(p, w.slots[i].size, *w.secrets)) ++w.freedUnwiped;
      // removal from an open-addressing table: mark the slot as a tombstone
      w.slots[i].block = reinterpret_cast<void*>(1);
      w.slots[i].size = 0;
      return;
    }
}

}  // namespace

void ArmHeapWatch(std::vector<std::string> secrets) {
  // Made before the lock is taken, because allocating under it would deadlock, and before arming,
  // so that the watch's own copy is not counted as a secret still held.
  auto* copy = new std::vector<std::string>(std::move(secrets));
  Watch& w = W();
  std::lock_guard lk(w.m);
  if (!w.slots) w.slots = static_cast<Slot*>(std::calloc(kSlots, sizeof(Slot)));
  // Forgets blocks from an earlier arming, so both counts start afresh.
  std::memset(static_cast<void*>(w.slots), 0, kSlots * sizeof(Slot));
  w.secrets = copy;
  w.freedUnwiped = 0;
  w.armed = true;
}

void DisarmHeapWatch() {
  Watch& w = W();
  std::lock_guard lk(w.m);
  w.armed = false;
}

int SecretsFreedUnwiped() {
  Watch& w = W();
  std::lock_guard lk(w.m);
  return w.freedUnwiped;
}

int SecretsStillHeld() {
  Watch& w = W();
  std::lock_guard lk(w.m);
  int n = 0;
  if (!w.slots || !w.secrets) return 0;
  for (std::size_t i = 0; i < kSlots; ++i)
    if (w.slots[i].block != nullptr && w.slots[i].block != reinterpret_cast<void*>(1) &&
        Holds(w.slots[i].block, w.slots[i].size, *w.secrets))
      ++n;
  return n;
}

}  // namespace kest::testing

void* operator new(std::size_t size) {
  void* p = std::malloc(size ? size : 1);
  if (!p) throw std::bad_alloc();
  kest::testing::Remember(p, size);
  return p;
}
void* operator new[](std::size_t size) { return operator new(size); }
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
  void* p = std::malloc(size ? size : 1);
  if (p) kest::testing::Remember(p, size);
  return p;
}
void* operator new[](std::size_t size, const std::nothrow_t& t) noexcept { return operator new(size, t); }
void operator delete(void* p) noexcept {
  if (!p) return;
  // Has to come before free: the bytes must still be readable, and once freed the address could go
  // to another thread, whose new entry would then be removed.
  kest::testing::Forget(p);
  std::free(p);
}
void operator delete[](void* p) noexcept { operator delete(p); }
void operator delete(void* p, std::size_t) noexcept { operator delete(p); }
void operator delete[](void* p, std::size_t) noexcept { operator delete(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { operator delete(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { operator delete(p); }
