#pragma once
// The native bridge to Java classes. Calls throw std::runtime_error when they cannot be made
// (on platforms without a Java runtime every call does).

#include <memory>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "platform/mediation.h"

namespace platform {

class IJavaObject;
using JavaArg = std::variant<int, std::string, std::vector<std::string>, const IJavaObject*>;

class IJavaObject {
 public:
  virtual ~IJavaObject() = default;
  virtual std::string_view ClassName() const = 0;
  virtual void Dispose() = 0;
};

class IJavaClass {
 public:
  virtual ~IJavaClass() = default;
  virtual std::string_view Name() const = 0;
  virtual void CallStatic(std::string_view method, const std::vector<JavaArg>& args) = 0;
  virtual void Dispose() = 0;
};

class IJavaBridge {
 public:
  virtual ~IJavaBridge() = default;
  virtual std::unique_ptr<IJavaClass> OpenClass(std::string_view className) = 0;
  virtual std::unique_ptr<IJavaObject> NewObject(std::string_view className, const std::vector<JavaArg>& args) = 0;
};

using JavaBridgeSlot = SdkSlot<IJavaBridge>;
inline IJavaBridge* JavaBridge() { return JavaBridgeSlot::Get(); }

}  // namespace platform
