#include "platform/threads/per_thread.h"

#include <pthread.h>

#include <utility>
#include <vector>

namespace kest::threads::per_thread_detail {
namespace {

struct Kept {
  const void* key;
  void* object;
  Destroy destroy;
};
using Objects = std::vector<Kept>;

void EndThread(void* value);

pthread_key_t ThreadKey() {
  static const pthread_key_t key = [] {
    pthread_key_t k{};
    pthread_key_create(&k, &EndThread);
    return k;
  }();
  return key;
}

Objects* ThisThreads() { return static_cast<Objects*>(pthread_getspecific(ThreadKey())); }

// At the thread's end: its objects destroyed, the last made first. The
// list stays reachable meanwhile, so that a destructor finds the objects
// made before its own; one made while they end is destroyed too. (Some
// threads libraries call a key's destructor again for a value set to
// none while their destructors ran.)
void EndThread(void* value) {
  auto* objects = static_cast<Objects*>(value);
  if (objects == nullptr) return;
  pthread_setspecific(ThreadKey(), objects);
  while (!objects->empty()) {
    const Kept last = objects->back();
    objects->pop_back();
    last.destroy(last.object);
  }
  pthread_setspecific(ThreadKey(), nullptr);
  delete objects;
}

}  // namespace

void* Find(const void* key) {
  if (Objects* objects = ThisThreads()) {
    for (const Kept& k : *objects) {
      if (k.key == key) return k.object;
    }
  }
  return nullptr;
}

void Keep(const void* key, void* object, Destroy destroy) {
  Objects* objects = ThisThreads();
  if (objects == nullptr) {
    objects = new Objects();
    pthread_setspecific(ThreadKey(), objects);
  }
  objects->push_back({key, object, destroy});
}

}  // namespace kest::threads::per_thread_detail
