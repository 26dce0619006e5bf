#pragma once
// Data-processing options of one ad network, set through the native bridge to its Java class.

#include <string>
#include <vector>

namespace Corvane {

class DataProcessingBridge {
 public:
  static void SetDataProcessingOptions(const std::vector<std::string>& dataProcessingOptions);
  static void SetDataProcessingOptions(const std::vector<std::string>& dataProcessingOptions, int country, int state);
};

}  // namespace Corvane
