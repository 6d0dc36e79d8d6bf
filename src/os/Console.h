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
// A UTF-8 text on standard output as it is (a usage asked for with --help);
// a Windows console shows its accents.
void printOut(const std::string& utf8);
// True when an argument asks for the usage ("--help" or "-h"). Read from the
// raw arguments, before any application is made: the answer needs no display.
bool asksForHelp(int argc, char** argv);
// True when standard error is a terminal (a person watching), not a file or pipe.
bool stderrIsTerminal();

}  // namespace os
