/*
 * Stands in for a Java bridge by tracing each request and then throwing std::runtime_error, so
 * neither method ever returns an object.
 */
#include "sdk/java_bridge.h"

#include <stdexcept>
#include <string>

#include "sdk/stand_in_host.h"

namespace sdk {

namespace {
constexpr const char* kSdk = "java_bridge";

// Being noreturn, it lets the callers end without a return statement. Opening class Foo gives a
// message ending in "Foo.<clinit>".
[[noreturn]] void NoJava(std::string_view className, std::string_view method) {
  throw std::runtime_error("no Java runtime on this platform: " + std::string(className) + "." + std::string(method));
}
}  // namespace

std::unique_ptr<platform::IJavaClass> AbsentJavaBridge::OpenClass(std::string_view className) {
  TraceCall(kSdk, "OpenClass", {{"class", className}});
  NoJava(className, "<clinit>");
}

std::unique_ptr<platform::IJavaObject> AbsentJavaBridge::NewObject(std::string_view className,
                                                                   const std::vector<platform::JavaArg>& args) {
  // Only the number of arguments is traced.
  TraceCall(kSdk, "NewObject", {{"class", className}, {"argc", args.size()}});
  NoJava(className, "<init>");
}

}  // namespace sdk
