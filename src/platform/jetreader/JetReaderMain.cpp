// The program's reader of Jet files, run by the program as a child process
// of its own (see platform/JetDatabase):
//
//     quarn-jet-reader <Jet file> <SQLite file> [<table>...]
//
// copies the tables named (all user tables when none is named) into a new
// SQLite file. Exit 0: copied. Exit 3: not a Jet file. Exit 1: the file
// cannot be read, and why on standard output. libmdb writes its own warnings
// to standard error; the parent takes any of them for damage.

#include "JetToSqlite.h"

#include <cstdio>
#include <string>
#include <vector>

int main(int argc, char *argv[])
{
    if (argc < 3) {
        std::fputs("usage: quarn-jet-reader <Jet file> <SQLite file> [<table>...]\n", stdout);
        return 2;
    }
    const std::vector<std::string> tables(argv + 3, argv + argc);
    const std::string reason = Quarn::JetReader::ConvertJetFile(argv[1], argv[2], tables);
    if (reason.empty())
        return 0;
    std::fputs(reason.c_str(), stdout);
    std::fputc('\n', stdout);
    return reason == Quarn::JetReader::NotJetReason ? 3 : 1;
}
