// A tiny module for the module loading tests: it remembers the current
// directory at the moment it was loaded and exports two plain C functions.
#include <unistd.h>

namespace {
char gLoadFolder[4096];
__attribute__((constructor)) void RecordLoadFolder() {
    if (getcwd(gLoadFolder, sizeof(gLoadFolder)) == nullptr) gLoadFolder[0] = 0;
}
} // namespace

extern "C" __attribute__((visibility("default"))) int KavexTestAnswer() { return 42; }
extern "C" __attribute__((visibility("default"))) const char* KavexTestLoadFolder() { return gLoadFolder; }
