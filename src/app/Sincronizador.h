// The suite's companion synchroniser: asked to close while the module runs
// (a request file it watches for) and started again when the module ends, if
// it was running at start.
//
// Thread-safety: none; the window's thread only.
#pragma once

#include "store/Engine.h"

namespace app {

inline constexpr const char* kClasseSincronizador = "TFormZezodedi";
inline constexpr const char* kPedidoFechamento = "ZezOdedi.Fec";      // in the suite folder
inline constexpr const char* kProgramaSincronizador = "ZezOdedi.exe";  // in the suite folder
// The request's one line, 8-bit text (plain ASCII, so cp1252 as it stands).
inline constexpr char kLinhaPedido[] = "Favor fechar o ZEZODEDI\r\n";

// Writes the close request whole (a temporary file renamed over the old one),
// replacing one that is there. Throws std::runtime_error with a Portuguese message.
void PedeFechamentoSincr(store::Engine& engine);

// Start-up step 2: true when the synchroniser's window is open; then the
// request is written. `encontrado`, when given, is set before the request is
// written, so that a failed write (which throws) still counts as found.
bool ProcuraSincronizador(store::Engine& engine, bool* encontrado = nullptr);

// At closing, when step 2 found the synchroniser: starts ZezOdedi.exe of the
// suite folder (any letter case) by its path alone. A missing program does
// nothing; a program that does not start is not reported. Never throws.
void ReiniciaSincronizador(store::Engine& engine) noexcept;

// The indicator with its two ends, for a window that keeps it itself.
class Sincronizador {
 public:
  explicit Sincronizador(store::Engine& engine) : engine_(engine) {}
  // Clears the indicator, then as ProcuraSincronizador.
  bool procura();
  // ReiniciaSincronizador when the last procura found the window.
  void reinicia() noexcept;
  bool encontrado() const { return encontrado_; }

 private:
  store::Engine& engine_;
  bool encontrado_ = false;
};

}  // namespace app
