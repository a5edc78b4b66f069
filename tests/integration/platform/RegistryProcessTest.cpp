// The registry store shared between processes: what one writes the other
// reads at once, and concurrent writers never lose each other's values.
#include <gtest/gtest.h>

#include <string>
#include <sys/wait.h>
#include <unistd.h>

#include "platform/Registry.h"

namespace kavex {
namespace {

// Runs `body` in a child process and returns the child's id.
template <typename Body> pid_t InChild(Body body) {
    pid_t child = fork();
    if (child == 0) _exit(body() ? 0 : 1);
    return child;
}

bool ExitedCleanly(pid_t child) {
    int status = 0;
    return waitpid(child, &status, 0) == child && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

TEST(RegistryProcesses, WritesOfOneProcessAreSeenByAnother) {
    RegistryKey reader(RegistryRoot::CurrentUser);
    ASSERT_TRUE(reader.CreateSubKey(u"Shared"));
    pid_t child = InChild([] {
        RegistryKey key(RegistryRoot::CurrentUser);
        return key.OpenSubKey(u"Shared") && key.WriteString(u"from", u"child");
    });
    ASSERT_TRUE(ExitedCleanly(child));
    String text;
    ASSERT_TRUE(reader.ReadString(u"from", text));
    EXPECT_TRUE(text == String(u"child"));
}

TEST(RegistryProcesses, ConcurrentWritersKeepEveryValue) {
    constexpr int _WRITERS = 3;
    constexpr int _VALUES = 15;
    pid_t children[_WRITERS];
    for (int w = 0; w < _WRITERS; ++w) {
        children[w] = InChild([w] {
            RegistryKey key(RegistryRoot::CurrentUser);
            if (!key.CreateSubKey(u"Concurrent\\Writer" + String(std::u16string(1, char16_t(u'0' + w))))) return false;
            for (int v = 0; v < _VALUES; ++v) {
                if (!key.WriteDword(String(std::u16string(1, char16_t(u'a' + v))), _dword(w * 100 + v))) return false;
            }
            return true;
        });
    }
    for (pid_t child : children) ASSERT_TRUE(ExitedCleanly(child));
    for (int w = 0; w < _WRITERS; ++w) {
        RegistryKey key(RegistryRoot::CurrentUser);
        ASSERT_TRUE(key.OpenSubKey(u"Concurrent\\Writer" + String(std::u16string(1, char16_t(u'0' + w)))));
        for (int v = 0; v < _VALUES; ++v) {
            _dword number = 0;
            ASSERT_TRUE(key.ReadDword(String(std::u16string(1, char16_t(u'a' + v))), number)) << w << " " << v;
            EXPECT_EQ(number, _dword(w * 100 + v));
        }
    }
}

// The upgrade relay has three processes writing the store one after the
// other, and other programs may write at any time: two writers hammering
// different keys at once lose nothing.
TEST(RegistryProcesses, TwoProcessesWritingTwoHundredKeysEachLoseNone) {
    constexpr int _KEYS = 200;
    pid_t children[2];
    for (int w = 0; w < 2; ++w) {
        children[w] = InChild([w] {
            for (int k = 0; k < _KEYS; ++k) {
                RegistryKey key(RegistryRoot::CurrentUser);
                const std::string name = "Race\\Writer " + std::to_string(w) + "\\Key " + std::to_string(k);
                if (!key.CreateSubKey(String::FromUtf8(name))) return false;
            }
            return true;
        });
    }
    for (pid_t child : children) ASSERT_TRUE(ExitedCleanly(child));
    for (int w = 0; w < 2; ++w) {
        for (int k = 0; k < _KEYS; ++k) {
            RegistryKey key(RegistryRoot::CurrentUser);
            const std::string name = "Race\\Writer " + std::to_string(w) + "\\Key " + std::to_string(k);
            EXPECT_TRUE(key.OpenSubKey(String::FromUtf8(name))) << name;
        }
    }
}

} // namespace
} // namespace kavex
