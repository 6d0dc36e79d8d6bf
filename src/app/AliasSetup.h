// Start-up step 1: points the data alias NUVFDADOS and the engine's network
// control directory at the shared folder of a network installation or at the
// workstation's own, from the suite's parameter tables, saves them in the
// engine's configuration and restarts Sessao2.
//
// Thread-safety: none; the window's thread only.
#pragma once

#include "data/Form1Tables.h"
#include "store/Engine.h"

namespace app {

// A stand-alone workstation: the suite's own data folder and drive C's root
// as the network control directory (both map into the suite folder here).
inline constexpr const char* kPathLocal = "C:\\ZedUziri\\Dados";
inline constexpr const char* kNetDirLocal = "C:\\";

// Throws the store's error at the first thing that
// goes wrong; what was done before stays done, and the parameter tables stay
// as they were (open) for the caller to see.
void configureAlias(store::Engine& engine, data::Form1Tables& tables);

}  // namespace app
