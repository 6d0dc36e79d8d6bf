#include "reports/Builders.h"

namespace reports {

Builder builderFor(int) { return nullptr; }

}  // namespace reports
