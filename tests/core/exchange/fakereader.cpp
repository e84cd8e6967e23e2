// Stands in for the workbook reader program in the tests of what the caller
// does with a reader that misbehaves. It does what its own file name says:
// crash, hang, flood, garbage, failure, or cut (a row frame that stops
// half-way, then a normal end).
#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>
#include <thread>
#ifdef _WIN32
#include <windows.h>
#else
#include <csignal>
#endif

int main(int, char** argv)
{
    std::string name = argv[0];
    const auto slash = name.find_last_of("/\\");
    if (slash != std::string::npos)
        name = name.substr(slash + 1);
    name = name.substr(0, name.find('.'));
    if (name == "crash") {
#ifdef _WIN32
        // Ends with an access violation's status, as a crash does, without a debugger's dialog.
        TerminateProcess(GetCurrentProcess(), 0xC0000005);
#else
        std::raise(SIGSEGV);
#endif
    } else if (name == "hang") {
        std::this_thread::sleep_for(std::chrono::seconds(30));
    } else if (name == "flood") {
        static char block[1 << 16];
        std::memset(block, 'A', sizeof block);
        for (long written = 0; written < 200000000; written += sizeof block)
            if (std::fwrite(block, 1, sizeof block, stdout) != sizeof block)
                return 1;
    } else if (name == "garbage") {
        std::puts("not rows");
    } else if (name == "cut") {
        std::fwrite("SRD2R\x02\x00\x00", 1, 8, stdout);
    } else if (name == "failure") {
        return 3;
    }
    return 0;
}
