#pragma once
// Scene singleton base: the one instance of a class in its scene, reachable through Instance().
// The instance registers when it is created, before any component of its scene is enabled.
// Level pieces re-create some singletons every level while the previous piece is still being
// destroyed at the end of the frame: the newest instance stays registered, and a destroyed one
// reads as none.

#include <string>
#include <typeinfo>

#include "platform/engine.h"

namespace engine {

template <class T>
class Singleton : public Component {
 public:
  // The registered instance, or none (with an error in the log) when there is none.
  static T* Instance() {
    T* instance = static_cast<T*>(Slot().Get());
    if (!instance) Debug::LogError(std::string("No instance of ") + TypeName() + " is registered in the scene");
    return instance;
  }
  static bool HasInstance() { return Slot().Get() != nullptr; }

 protected:
  // Held as a component until asked for: the derived part is not built yet when this runs.
  Singleton() { Slot() = Ref<Component>(this); }

 private:
  static Ref<Component>& Slot() {
    static Ref<Component> slot;
    return slot;
  }
  static const char* TypeName() {
    const char* name = typeid(T).name();
    while (*name >= '0' && *name <= '9') ++name;  // mangled names start with their length
    return name;
  }
};

}  // namespace engine
