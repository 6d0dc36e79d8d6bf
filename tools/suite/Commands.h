// Sub-commands of relcp-suite. Each takes the arguments after its name and
// returns the process exit status.
#pragma once

#include <QStringList>

namespace suite {

// Each sub-command's usage line, for its own errors and for --help.
inline constexpr const char* kUsageDemo =
    "relcp-suite demo PASTA [--seed N] [--instalments N] [--today DD/MM/AAAA] [--bypass]";
inline constexpr const char* kUsageDump = "relcp-suite dump ARQUIVO";
inline constexpr const char* kUsageReport =
    "relcp-suite report [--suite PASTA] [--today DD/MM/AAAA] [--supplier PADRAO] [--summary] [--pdf ARQUIVO] "
    "[--xlsx ARQUIVO] [--png ARQUIVO] CODIGO INICIO FIM";
inline constexpr const char* kUsageAging =
    "relcp-suite aging [--suite PASTA] [--date DD/MM/AAAA] [--ranges 30,60,90] [--supplier PADRAO] [--detail] "
    "[--pdf ARQUIVO] [--xlsx ARQUIVO] [--csv ARQUIVO]";
inline constexpr const char* kUsageAddUser = "relcp-suite adduser [--suite PASTA] [--sem-direito] [--] NOME SENHA";

int cmdDump(const QStringList& args);    // dump FILE
int cmdDemo(const QStringList& args);    // demo DIR [--seed N] [--instalments N]
// report: makes the application (argc, argv) once its options are read.
int cmdReport(int& argc, char** argv, const QStringList& args);  // report [--suite DIR] [--today D] [--pdf F] [--png F] CODE START END
// aging [--suite DIR] [--date D] [--ranges 30,60,90] [--supplier P] [--detail] [--pdf F] [--xlsx F] [--csv F]
int cmdAging(int& argc, char** argv, const QStringList& args);
int cmdAddUser(const QStringList& args); // adduser [--suite DIR] NAME PASSWORD [--sem-direito]

}  // namespace suite
