// The system's error numbers (errno) as users read them: Portuguese, never
// the C library's English text.
#pragma once

#include <string>

namespace os {

// "arquivo ou pasta inexistente", "sem permissão", ...; an unknown number
// as "erro do sistema N".
std::string errorText(int code);

}  // namespace os
