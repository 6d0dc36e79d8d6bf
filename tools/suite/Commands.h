// Sub-commands of relcp-suite. Each takes the arguments after its name and
// returns the process exit status.
#pragma once

#include <QStringList>

namespace suite {

int cmdDump(const QStringList& args);    // dump FILE
int cmdDemo(const QStringList& args);    // demo DIR [--seed N] [--instalments N]
// report: makes the application (argc, argv) once its options are read.
int cmdReport(int& argc, char** argv, const QStringList& args);  // report [--suite DIR] [--today D] [--pdf F] [--png F] CODE START END
// aging [--suite DIR] [--date D] [--ranges 30,60,90] [--supplier P] [--detail] [--pdf F] [--xlsx F] [--csv F]
int cmdAging(int& argc, char** argv, const QStringList& args);
int cmdAddUser(const QStringList& args); // adduser [--suite DIR] NAME PASSWORD [--sem-direito]

}  // namespace suite
