#pragma once
// The native bridge on a platform without a Java runtime: every call throws, naming what was
// called ("<clinit>" for opening a class, "<init>" for making an object), so that the callers'
// guards can log it and go on.

#include "platform/java_bridge.h"

namespace sdk {

class AbsentJavaBridge : public platform::IJavaBridge {
 public:
  std::unique_ptr<platform::IJavaClass> OpenClass(std::string_view className) override;
  std::unique_ptr<platform::IJavaObject> NewObject(std::string_view className,
                                                   const std::vector<platform::JavaArg>& args) override;
};

}  // namespace sdk
