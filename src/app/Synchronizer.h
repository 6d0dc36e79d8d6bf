// The suite's companion synchroniser: asked to close while the module runs
// (a request file it watches for) and started again when the module ends, if
// it was running at start.
//
// Thread-safety: none; the window's thread only.
#pragma once

#include "store/Engine.h"

namespace app {

inline constexpr const char* kSynchronizerClass = "TFormZezodedi";
inline constexpr const char* kCloseRequestFile = "ZezOdedi.Fec";      // in the suite folder
inline constexpr const char* kSynchronizerProgram = "ZezOdedi.exe";  // in the suite folder
// The request's one line, 8-bit text (plain ASCII, so cp1252 as it stands).
inline constexpr char kCloseRequestLine[] = "Favor fechar o ZEZODEDI\r\n";

// Writes the close request whole (a temporary file renamed over the old one),
// replacing one that is there. Throws std::runtime_error with a Portuguese message.
void PedeFechamentoSincr(store::Engine& engine);

// Start-up step 2: true when the synchroniser's window is open; then the
// request is written. `wasFound`, when given, is set before the request is
// written, so that a failed write (which throws) still counts as found.
bool findSynchronizer(store::Engine& engine, bool* wasFound = nullptr);

// At closing, when step 2 found the synchroniser: starts ZezOdedi.exe of the
// suite folder (any letter case) by its path alone. A missing program does
// nothing; a program that does not start is not reported. Never throws.
void restartSynchronizer(store::Engine& engine) noexcept;

// The indicator with its two ends, for a window that keeps it itself.
class Synchronizer {
 public:
  explicit Synchronizer(store::Engine& engine) : engine_(engine) {}
  // Clears the indicator, then as findSynchronizer.
  bool lookFor();
  // restartSynchronizer when the last lookFor found the window.
  void relaunch() noexcept;
  bool wasFound() const { return wasFound_; }

 private:
  store::Engine& engine_;
  bool wasFound_ = false;
};

}  // namespace app
