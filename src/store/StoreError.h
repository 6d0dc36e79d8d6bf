// The table store's error, as the layers above it name it: the engine's one
// error type with its kinds (NotFound, InvalidArgument, State, ...). Code
// above the store includes this rather than the file level's header.
#pragma once

#include "paradox/PxError.h"

namespace store {

using Error = px::EngineError;
using ErrorKind = px::ErrorKind;

}  // namespace store
