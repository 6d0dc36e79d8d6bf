// Qt's own texts (file and print dialogs, the question before a file is
// replaced, the buttons of the message boxes) in Brazilian Portuguese, as
// every other text the user reads.
#pragma once

#include <QString>

namespace os {

// Loads Qt's Brazilian Portuguese catalog into the running application; call
// it once the application exists. Returns the catalog's path, "" when it was
// not found (Qt's texts then stay in English; nothing else changes).
QString installQtTranslations();

}  // namespace os
