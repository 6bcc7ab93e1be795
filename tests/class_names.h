#pragma once

#include <string>
#include <vector>

#include "convert/byte_class.h"

namespace testing_classes {

/// The names of the classes in `classes`, in the order of CLASS_NAMES: the
/// form in which the reference converter takes a choice of classes.
inline std::vector<std::string> class_names(mojiyose::ClassSet classes) {
  std::vector<std::string> names;
  for (const mojiyose::ClassName& c : mojiyose::CLASS_NAMES) {
    if (classes & c.bit) names.push_back(c.name);
  }
  return names;
}

}  // namespace testing_classes
