#pragma once
// The managed-state registry: at most one object per type, written during
// start-up only and read by commands afterwards (no lock needed then).

#include <memory>
#include <typeindex>
#include <unordered_map>

namespace kz::runtime {

class StateRegistry {
 public:
  // False (and the object is dropped) when the type is already registered.
  template <class T>
  bool manage(std::shared_ptr<T> object) {
    return objects_.try_emplace(std::type_index(typeid(T)), std::move(object)).second;
  }
  // nullptr when no object of the type is registered.
  template <class T>
  T* get() const {
    auto it = objects_.find(std::type_index(typeid(T)));
    return it == objects_.end() ? nullptr : static_cast<T*>(it->second.get());
  }
  template <class T>
  std::shared_ptr<T> shared() const {
    auto it = objects_.find(std::type_index(typeid(T)));
    return it == objects_.end() ? nullptr : std::static_pointer_cast<T>(it->second);
  }

 private:
  std::unordered_map<std::type_index, std::shared_ptr<void>> objects_;
};

}  // namespace kz::runtime
