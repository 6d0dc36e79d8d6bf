// The suite's fixed folder and file names, as its programs spell them. The
// Windows folders map into the suite folder (Engine::resolveDatabase); the
// others are parts of it (Engine::suitePath).
#pragma once

namespace store {

// The suite's own folder and the workstation's data folder, as the suite's
// configuration and tables name them.
inline constexpr const char* kSuiteWindowsDir = "C:\\ZEDUZIRI";
inline constexpr const char* kLocalDataDir = "C:\\ZEDUZIRI\\DADOS";
// The workstation's data folder as a part of the suite folder.
inline constexpr const char* kLocalDataFolder = "DADOS";
// The report layouts' folder, a part of the suite folder.
inline constexpr const char* kReportFolder = "rpt";

// The workstation's work tables, and the expense sums' table of the shared data.
inline constexpr const char* kWorkTable = "TABCPR.db";
inline constexpr const char* kPeriodTable = "Periodo.DB";
inline constexpr const char* kExpenseTable = "DespCons.db";

// The login bypass marker in the suite folder, tested for existence only.
inline constexpr const char* kNoLoginMarker = "SaltaRelF.db";

}  // namespace store
