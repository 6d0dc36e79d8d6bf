// The kind of the engine error a call raises; a test failure when it raises none.
#pragma once

#include <gtest/gtest.h>

#include "store/StoreError.h"

namespace testutil {

template <class F>
store::ErrorKind errorKindOf(F&& f) {
  try {
    f();
  } catch (const store::Error& e) {
    return e.kind();
  }
  ADD_FAILURE() << "no engine error";
  return store::ErrorKind::IO;
}

}  // namespace testutil
