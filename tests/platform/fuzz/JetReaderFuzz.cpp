// A libFuzzer target for the Jet reader's conversion, not built with the
// project: libmdb is expected to crash or loop on some inputs (that is why it
// runs in a child process), so the run counts those and looks for faults in
// the reader's own code. Built and run by hand, for example:
//
//     clang++ -std=c++20 -g -O1 -fsanitize=fuzzer,address,undefined \
//         -I src/platform/jetreader tests/platform/fuzz/JetReaderFuzz.cpp \
//         src/platform/jetreader/JetToSqlite.cpp $(pkg-config --cflags --libs libmdb) \
//         -lsqlite3 -o jet-reader-fuzz
//     ./jet-reader-fuzz -fork=4 -ignore_crashes=1 -ignore_timeouts=1 -timeout=5 \
//         -runs=100000 -close_fd_mask=2 corpus/ tests/platform/data/damaged-jet/

#include "JetToSqlite.h"

#include <cstdint>
#include <cstdio>
#include <string>
#include <unistd.h>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    // libmdb reads a file by its name.
    static const std::string path = "/dev/shm/jet-reader-fuzz-" + std::to_string(::getpid());
    std::FILE *file = std::fopen(path.c_str(), "wb");
    if (!file)
        return 0;
    std::fwrite(data, 1, size, file);
    std::fclose(file);
    (void)Quarn::JetReader::ConvertJetFile(path, ":memory:", {});
    return 0;
}
