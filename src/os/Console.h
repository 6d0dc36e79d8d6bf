// The standard streams and arguments of a console program, the same on every
// system: arguments as file paths whatever their characters, standard output
// carrying bytes as they are, messages readable on the console.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace os {

// The program's arguments after its name. On Windows they are read again
// from the wide command line: argv has them in the ANSI code page, which
// loses any character outside it.
std::vector<std::filesystem::path> argumentPaths(int argc, char** argv);
// Standard output in binary mode: CR LF written as such, not CR CR LF.
void binaryStdout();
// A UTF-8 message and a line end on standard error; a Windows console shows
// its accents.
void printError(const std::string& utf8);
// True when standard error is a terminal (a person watching), not a file or pipe.
bool stderrIsTerminal();

}  // namespace os
