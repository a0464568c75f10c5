// A stand-in for Halvora in the updater's tests: it carries a version
// marker (a copy with the marker's digits changed is a newer Halvora),
// appends "version=<its version> args=<arguments>" to started.txt in its
// folder and then stays running for a while, as the program would.
#include <climits>
#include <cstdio>
#include <cstring>
#include <string>
#include <unistd.h>

static const char marker[] = "\n<<clinic-file-version:1.0.0.0>>\n";

int main(int argc, char** argv)
{
    char self[PATH_MAX] = {};
    const ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
    if (n <= 0)
        return 1;
    std::string dir(self, size_t(n));
    dir = dir.substr(0, dir.rfind('/'));
    std::string version(marker + 23, std::strlen(marker) - 23 - 3);
    std::string line = "version=" + version + " args=";
    for (int i = 1; i < argc; ++i)
        line += (i > 1 ? " " : "") + std::string(argv[i]);
    if (FILE* f = std::fopen((dir + "/started.txt").c_str(), "a")) {
        std::fprintf(f, "%s\n", line.c_str());
        std::fclose(f);
    }
    for (int i = 0; i < 600; ++i)
        usleep(100000);
    return 0;
}
