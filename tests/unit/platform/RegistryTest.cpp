// The registry store: round trips, key handling, the file format, and lines
// and files it does not understand.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "platform/Registry.h"
#include "support/TestEnvironment.h"

namespace kavex {
namespace {

namespace fs = std::filesystem;

// Tests the registry store, a text file that RegistryKey records read and write, by working
// through its roots and then inspecting the file's bytes directly. The fixture takes the store's
// location from RegistryKey::StorePath. Before each test it deletes the store and any ".damaged"
// file beside it, so every test starts with no store, and Put lays down a hand-made store for the
// format tests. The file begins with a "KAVEX-REGISTRY 1" header; each key is a bracketed line
// naming its root and path, followed by quoted value names with sz or dword kinds. A fresh record
// sees what others wrote because they share that file.
class RegistryTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Removing both files keeps tests independent of run order; fs::remove returns false
        // instead of throwing when a file is absent.
        mStore = fs::path(RegistryKey::StorePath().ToUtf8());
        fs::remove(mStore);
        fs::remove(mStore.string() + ".damaged");
    }
    void Put(const std::string& text) {
        // The parent folder may not exist yet, since nothing in the test has written the store.
        fs::create_directories(mStore.parent_path());
        std::ofstream(mStore, std::ios::binary) << text;
    }
    // Taken from the code under test, so the tests follow wherever it places the store.
    fs::path mStore;
};

TEST_F(RegistryTest, StoreLivesInTheConfigFolder) {
    // The test relies on the environment setting XDG_CONFIG_HOME, and the store is expected in a
    // kavex folder under it.
    EXPECT_EQ(mStore, fs::path(getenv("XDG_CONFIG_HOME")) / "kavex" / "registry.txt");
}

TEST_F(RegistryTest, ValuesRoundTripThroughTheFile) {
    RegistryKey key(RegistryRoot::CurrentUser);
    // One call creates a nested path together with every missing parent; Name joins the root's
    // full name to that path with backslashes.
    ASSERT_TRUE(key.CreateSubKey(u"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Kavex Game"));
    EXPECT_TRUE(key.Name() == String(u"HKEY_CURRENT_USER\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Kavex Game"));
    // The value holds quotes, backslashes, CR, LF, a tab, a character beyond the BMP, brackets,
    // "=" and "sz:", every piece the line format itself uses. The round trip therefore checks that
    // writing escapes them and reading undoes it.
    const String tricky(u"\"/home/p\u00e9\\x\" /uninstall\r\n\ttab \U0001F600 [x]=sz:");
    ASSERT_TRUE(key.WriteString(u"UninstallString", tricky));
    // An empty value name is accepted and kept apart from the named values.
    ASSERT_TRUE(key.WriteString(u"", u"default"));
    ASSERT_TRUE(key.WriteDword(u"NoModify", 1));
    // 0xFEDCBA98 has its top bit set, so this checks that dwords keep all 32 bits on the way
    // through the file.
    ASSERT_TRUE(key.WriteDword(u"Big", 0xFEDCBA98));

    // A fresh record reads what the file holds; names match without regard to case.
    RegistryKey again(RegistryRoot::CurrentUser);
    ASSERT_TRUE(again.OpenSubKey(u"software\\MICROSOFT\\Windows\\CurrentVersion\\Uninstall\\kavex game"));
    String text;
    _dword number = 0;
    ASSERT_TRUE(again.ReadString(u"uninstallstring", text));
    EXPECT_TRUE(text == tricky);
    ASSERT_TRUE(again.ReadString(u"", text));
    EXPECT_TRUE(text == String(u"default"));
    ASSERT_TRUE(again.ReadDword(u"NoModify", number));
    EXPECT_EQ(number, 1u);
    ASSERT_TRUE(again.ReadDword(u"Big", number));
    EXPECT_EQ(number, 0xFEDCBA98u);
    // Types do not mix; missing values fail.
    EXPECT_FALSE(again.ReadDword(u"UninstallString", number));
    EXPECT_FALSE(again.ReadString(u"NoModify", text));
    EXPECT_FALSE(again.ReadString(u"Missing", text));

    // Overwriting keeps one value with the name it was created with.
    ASSERT_TRUE(again.WriteDword(u"NOMODIFY", 0));
    std::string file = test::FileContents(mStore);
    // Dwords are stored as eight hex digits, so 0 appears as 00000000, under the spelling first
    // used.
    EXPECT_NE(file.find("\"NoModify\"=dword:00000000\n"), std::string::npos) << file;
    EXPECT_EQ(file.find("NOMODIFY"), std::string::npos);
    // An rfind starting at position 0 only matches at the start, so this checks that the file
    // begins with the header line.
    EXPECT_EQ(file.rfind("KAVEX-REGISTRY 1\n", 0), 0u);
}

TEST_F(RegistryTest, KeysOpenCreateAndDelete) {
    RegistryKey missing(RegistryRoot::ClassesRoot);
    // Opening a missing path fails; the braces are ordinary characters in a key name.
    EXPECT_FALSE(missing.OpenSubKey(u"CLSID\\{0}\\InprocServer32"));
    EXPECT_TRUE(missing.Name() == String(u"HKEY_CLASSES_ROOT")); // a failed open leaves the record alone

    RegistryKey key(RegistryRoot::ClassesRoot);
    ASSERT_TRUE(key.CreateSubKey(u"CLSID\\{0}\\InprocServer32"));
    EXPECT_TRUE(key.Exists());
    RegistryKey parent(RegistryRoot::ClassesRoot);
    EXPECT_TRUE(parent.OpenSubKey(u"CLSID\\{0}")); // parents come with their children
    EXPECT_TRUE(parent.CreateSubKey(u"Other")); // an existing key opens
    // The roots are separate.
    RegistryKey user(RegistryRoot::CurrentUser);
    EXPECT_FALSE(user.OpenSubKey(u"CLSID"));

    // Bad names are refused.
    for (const char16_t* bad : {u"", u"\\a", u"a\\\\b", u"a\\", u"a\nb"}) {
        // Refused here: an empty name, a leading or trailing separator, an empty segment between
        // two separators, and a line break, which the line-based file could not hold.
        RegistryKey record(RegistryRoot::CurrentUser);
        EXPECT_FALSE(record.CreateSubKey(bad)) << String(bad).ToUtf8();
    }

    RegistryKey root(RegistryRoot::ClassesRoot);
    // Giving the key a value makes the deletion below remove a key that has content.
    ASSERT_TRUE(key.WriteString(u"v", u"x"));
    // Deleting through the root with a lower-case spelling removes the key along with the child
    // that the first record points at, so that record no longer exists.
    EXPECT_TRUE(root.DeleteSubKey(u"clsid\\{0}"));
    EXPECT_FALSE(key.Exists());
    EXPECT_FALSE(key.WriteString(u"v", u"y")); // the key is gone
    // A second delete of the same path fails, since nothing is left.
    EXPECT_FALSE(root.DeleteSubKey(u"CLSID\\{0}"));
    // Only the named key and its children go; the parent CLSID stays.
    EXPECT_TRUE(root.OpenSubKey(u"CLSID"));

    ASSERT_TRUE(user.CreateSubKey(u"Software\\Run"));
    ASSERT_TRUE(user.WriteString(u"Kavex", u"\"/x/l\" /min"));
    // DeleteValue matches the name without regard to case and fails the second time, once the
    // value is gone.
    EXPECT_TRUE(user.DeleteValue(u"kavex"));
    EXPECT_FALSE(user.DeleteValue(u"kavex"));
    String text;
    EXPECT_FALSE(user.ReadString(u"Kavex", text));
}

TEST_F(RegistryTest, AccessRightsAreKept) {
    // A read-only record can read but can neither create keys nor write; a write-only record can
    // write but cannot read, not even its own value.
    RegistryKey reader(RegistryRoot::CurrentUser, RegistryKey::_ACCESS_READ);
    EXPECT_FALSE(reader.CreateSubKey(u"A"));
    EXPECT_FALSE(reader.WriteDword(u"x", 1));
    RegistryKey writer(RegistryRoot::CurrentUser, RegistryKey::_ACCESS_WRITE);
    ASSERT_TRUE(writer.WriteDword(u"x", 1)); // values of the root itself
    _dword number = 0;
    EXPECT_FALSE(writer.ReadDword(u"x", number));
    EXPECT_TRUE(reader.ReadDword(u"x", number));
    EXPECT_EQ(number, 1u);
}

TEST_F(RegistryTest, HandWrittenStoreIsRead) {
    // A hand-written store with a comment, a blank line and a key path containing '/', ',' and '='
    // is parsed like one the program wrote.
    Put("KAVEX-REGISTRY 1\n"
        "# written by hand\n"
        "\n"
        "[HKEY_CURRENT_USER\\SOFTWARE\\MozillaPlugins\\@example.invalid/KavexGame,version=1.0.0.1]\n"
        "\"Path\"=sz:\"C:\\\\x\\\\np.dll\"\n"
        "\"Count\"=dword:0000000a\n");
    RegistryKey key(RegistryRoot::CurrentUser, RegistryKey::_ACCESS_READ);
    ASSERT_TRUE(key.OpenSubKey(u"SOFTWARE\\MozillaPlugins\\@example.invalid/KavexGame,version=1.0.0.1"));
    String text;
    ASSERT_TRUE(key.ReadString(u"Path", text));
    // Inside an sz value a doubled backslash stands for one, so the stored path reads back with
    // single backslashes.
    EXPECT_TRUE(text == String(u"C:\\x\\np.dll"));
}

// Other programs share the store: whatever this one does not understand
// survives every write verbatim, and its own keys still work around it.
TEST_F(RegistryTest, LinesItDoesNotUnderstandSurviveEveryWrite) {
    // Each case gives a store text, a line expected to come back verbatim after writes, and
    // whether key K with value v stays readable through this program.
    const struct {
        const char* mName;
        std::string mText;
        const char* mKept;  // a line that must come back as it was
        bool mOwnKeyReadable;
    } cases[] = {
        {"no last line end", "KAVEX-REGISTRY 1\n[HKEY_CURRENT_USER\\K]\n\"v\"=sz:\"x\"", "\"v\"=sz:\"x\"", true},
        {"CR LF", "KAVEX-REGISTRY 1\r\n[HKEY_CURRENT_USER\\K]\r\n\"v\"=sz:\"x\"\r\n", "\"v\"=sz:\"x\"", true},
        {"value outside a key", "KAVEX-REGISTRY 1\n\"loose\"=sz:\"x\"\n[HKEY_CURRENT_USER\\K]\n\"v\"=sz:\"x\"\n",
         "\"loose\"=sz:\"x\"", true},
        {"unknown root", "KAVEX-REGISTRY 1\n[HKEY_LOCAL_MACHINE\\K]\n\"m\"=sz:\"machine\"\n",
         "[HKEY_LOCAL_MACHINE\\K]\n\"m\"=sz:\"machine\"", false},
        {"open quote", "KAVEX-REGISTRY 1\n[HKEY_CURRENT_USER\\K]\n\"w\"=sz:\"x\n\"v\"=sz:\"x\"\n", "\"w\"=sz:\"x", true},
        {"value kind of another program", "KAVEX-REGISTRY 1\n[HKEY_CURRENT_USER\\K]\n\"q\"=qword:0000000000000001\n\"v\"=sz:\"x\"\n",
         "\"q\"=qword:0000000000000001", true},
        {"unknown escape", "KAVEX-REGISTRY 1\n[HKEY_CURRENT_USER\\K]\n\"e\"=sz:\"\\q\"\n\"v\"=sz:\"x\"\n", "\"e\"=sz:\"\\q\"", true},
        {"empty key name", "KAVEX-REGISTRY 1\n[HKEY_CURRENT_USER\\\\K]\n\"z\"=sz:\"x\"\n", "[HKEY_CURRENT_USER\\\\K]\n\"z\"=sz:\"x\"",
         false},
        {"not UTF-8", "KAVEX-REGISTRY 1\n[HKEY_CURRENT_USER\\K]\n\"g\"=sz:\"\xb2\xe2\xca\xd4\"\n\"v\"=sz:\"x\"\n",
         "\"g\"=sz:\"\xb2\xe2\xca\xd4\"", true},
        {"comments and blank lines", "KAVEX-REGISTRY 1\n# kept by hand\n\n[HKEY_CURRENT_USER\\K]\n# about v\n\"v\"=sz:\"x\"\n\n",
         "# kept by hand\n\n[HKEY_CURRENT_USER\\K]\n# about v\n\"v\"=sz:\"x\"", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.mName);
        // Put replaces the whole store for each case, so the cases never see one another's writes.
        Put(c.mText);
        RegistryKey own(RegistryRoot::CurrentUser);
        // Keys under a root this program does not know, or with an empty path segment, are kept
        // but cannot be read, so those cases skip the read.
        if (c.mOwnKeyReadable) {
            ASSERT_TRUE(own.OpenSubKey(u"K"));
            String value;
            ASSERT_TRUE(own.ReadString(u"v", value));
            EXPECT_TRUE(value == String(u"x"));
        }
        EXPECT_EQ(test::FileContents(mStore), c.mText); // reading never rewrites

        // This program writes its own key; the rest stays.
        RegistryKey writer(RegistryRoot::CurrentUser);
        // The new key's name has CJK, an emoji and a character beyond the BMP, so 4-byte UTF-8
        // sequences get written next to the preserved lines.
        ASSERT_TRUE(writer.CreateSubKey(u"Kavex 游戏 😀 𠀀"));
        ASSERT_TRUE(writer.WriteDword(u"n", 5));
        if (c.mOwnKeyReadable) {
            RegistryKey again(RegistryRoot::CurrentUser);
            ASSERT_TRUE(again.OpenSubKey(u"K"));
            // Writing into K itself, beside a line it did not understand, must still leave that
            // line intact.
            ASSERT_TRUE(again.WriteString(u"added", u"y"));
        }
        const std::string after = test::FileContents(mStore);
        EXPECT_NE(after.find(c.mKept), std::string::npos) << after;
        // CR LF input is written back with plain LF line ends; the kept line still matches because
        // it does not include its line end.
        EXPECT_EQ(after.find('\r'), std::string::npos) << after;
        _dword number = 0;
        RegistryKey reader(RegistryRoot::CurrentUser);
        ASSERT_TRUE(reader.OpenSubKey(u"Kavex 游戏 😀 𠀀"));
        EXPECT_TRUE(reader.ReadDword(u"n", number));
        EXPECT_EQ(number, 5u);
        // None of these stores is treated as damaged, so no ".damaged" file is expected beside the
        // store.
        EXPECT_FALSE(fs::exists(mStore.string() + ".damaged"));
    }
}

// A file that is not a store at all belongs to someone else: every write
// fails and leaves it as it was.
TEST_F(RegistryTest, AFileThatIsNoStoreIsNeverWrittenOver) {
    // A header with another version number, and bytes that are not text at all, both count as a
    // store that is not this program's.
    for (const std::string& text : {std::string("KAVEX-REGISTRY 2\n[HKEY_CURRENT_USER\\K]\n"),
                                    std::string("\0\xff\x13garbage\n", 11)}) {
        Put(text);
        RegistryKey key(RegistryRoot::CurrentUser);
        // Even reading fails, since the file cannot be parsed as a store.
        EXPECT_FALSE(key.OpenSubKey(u"K"));
        EXPECT_FALSE(key.CreateSubKey(u"New"));
        RegistryKey root(RegistryRoot::CurrentUser);
        EXPECT_FALSE(root.WriteString(u"v", u"x"));
        // The bytes must match exactly, including the embedded zero byte that the explicit length
        // of 11 keeps in the string.
        EXPECT_EQ(test::FileContents(mStore), text);
    }
}

} // namespace
} // namespace kavex
