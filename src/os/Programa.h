// Where the running program's file is, known before (and without) a Qt
// application object: the modules and programs that come with it sit there.
#pragma once

#include <QString>

namespace os {

// The folder of the running program's file; "" when the system does not say.
QString pastaDoPrograma();

}  // namespace os
