// The registry store: keys under HKEY_CURRENT_USER and HKEY_CLASSES_ROOT with
// string and 32-bit values, kept in one text file that other programs may
// read and edit.
//
// Store file: $XDG_CONFIG_HOME/kavex/registry.txt (UTF-8, LF line ends; CR LF
// line ends and a missing last line end are read as well).
//
//   line 1      the header "KAVEX-REGISTRY 1"
//   blank lines and lines whose first character is '#' are ignored
//   "[" PATH "]"
//               starts a key. PATH is the root name ("HKEY_CURRENT_USER" or
//               "HKEY_CLASSES_ROOT") followed by the key's names, each after
//               a `\`. Names are not empty and hold no `\`, no line end and
//               no control character. A key with no value lines is an empty
//               key; the parents of a listed key exist even when not listed.
//               A root is listed only when it has values of its own.
//   QUOTED "=sz:" QUOTED
//               a string value of the key above
//   QUOTED "=dword:" 8 HEX
//               a 32-bit value of the key above, eight lower-case hex digits
//
//   QUOTED is a text in double quotes in which `\\`, `\"`, `\n`, `\r` and `\t`
//   stand for a backslash, a double quote, a line feed, a carriage return
//   and a tab; every other character stands for itself. An empty value name
//   ("") is the key's default value.
//
// The file is shared with other programs, so nothing in it is ever lost: a
// line the store does not understand (a value of another kind, a section
// header it cannot read, text that is not UTF-8) is kept verbatim in its
// place and written back as it was; the values of a section whose header is
// not understood are not keys of this store. A file whose first line is not
// the header is no store: it reads as one without keys and every write
// fails, leaving it as it was. Writes end every line with LF. Key and value
// names match without regard to ASCII case and keep the case they were
// created with.
//
// Every write takes an exclusive lock on registry.lock beside the store,
// reads the store again, changes it and replaces the file atomically
// (FileSystem::WriteFile), so writers in several processes never lose each
// other's changes and a crash never leaves half a store. Every read reads the
// file again, so other processes' writes are seen at once.
#pragma once

#include "common/String.h"
#include "common/Types.h"

namespace kavex {

enum class RegistryRoot { CurrentUser, ClassesRoot };

// A key record: the key it stands for and the access it grants.
class RegistryKey {
public:
    static constexpr _dword _ACCESS_READ = 1;
    static constexpr _dword _ACCESS_WRITE = 2;
    static constexpr _dword _ACCESS_ALL = _ACCESS_READ | _ACCESS_WRITE;

    // A record for the root key itself, which always exists.
    explicit RegistryKey(RegistryRoot root, _dword access = _ACCESS_ALL);

    // Opens the existing sub-key `path` (names joined with `\`) below this
    // key and makes it this record's key. False (record unchanged) when it
    // does not exist.
    bool OpenSubKey(const String& path);
    // Opens or creates the sub-key (with every missing key on the way) and
    // makes it this record's key. Needs write access.
    bool CreateSubKey(const String& path);
    // True while this record's key exists in the store.
    bool Exists() const;

    bool ReadString(const String& name, String& value) const;
    bool ReadDword(const String& name, _dword& value) const;
    // Writes fail when the key no longer exists or the record has no write access.
    bool WriteString(const String& name, const String& value);
    bool WriteDword(const String& name, _dword value);
    // False when the value does not exist.
    bool DeleteValue(const String& name);
    // Deletes the sub-key `path` below this key with everything under it.
    // False when it does not exist.
    bool DeleteSubKey(const String& path);

    // The key's full name, e.g. "HKEY_CURRENT_USER\Software\Kavex".
    const String& Name() const { return mName; }

    // The store file.
    static String StorePath();

private:
    String mName;
    _dword mAccess;
};

} // namespace kavex
