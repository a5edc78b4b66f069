#include "platform/Registry.h"

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <string>
#include <sys/file.h>
#include <unistd.h>
#include <vector>

#include "common/StringEncoding.h"
#include "platform/FileSystem.h"
#include "platform/KnownFolders.h"
#include "platform/NativePath.h"

namespace kavex {

namespace {

const char* const _HEADER = "KAVEX-REGISTRY 1";
const char16_t* const _ROOT_NAMES[] = {u"HKEY_CURRENT_USER", u"HKEY_CLASSES_ROOT"};

enum class ValueType { Text, Dword };

struct Value {
    std::u16string name;
    ValueType type = ValueType::Text;
    std::u16string text;
    _dword number = 0;
};

struct Key {
    std::u16string name; // full name, root included
    std::vector<Value> values;
};

bool SameName(std::u16string_view a, std::u16string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        if (FoldLower(a[i]) != FoldLower(b[i])) return false;
    }
    return true;
}

// The store in memory: keys in file order.
struct Store {
    std::vector<Key> keys;
    bool damaged = false;

    Key* Find(std::u16string_view name) {
        for (Key& key : keys) {
            if (SameName(key.name, name)) return &key;
        }
        return nullptr;
    }
    // Adds the key and its missing parents below the root (a root is listed
    // only when it carries values).
    Key* Add(const std::u16string& name) {
        size_t slash = name.find(u'\\');
        while (slash != std::u16string::npos) {
            size_t next = name.find(u'\\', slash + 1);
            std::u16string prefix = name.substr(0, next);
            if (!Find(prefix)) keys.push_back(Key{prefix, {}});
            slash = next;
        }
        return Find(name);
    }
};

std::string Native(const String& path) { return ToNativePath(path); }

std::string StoreFolder() { return Native(KnownFolders::Config()) + "/kavex"; }

// Names of keys: not empty, no `\` and nothing below a blank.
bool ValidKeyName(std::u16string_view name) {
    if (name.empty()) return false;
    for (char16_t unit : name) {
        if (unit == u'\\' || unit < 0x20 || unit == 0x7F) return false;
    }
    return true;
}

// Splits "a\b\c" into names; false for an empty name anywhere (a leading or
// doubled `\` included). An empty path gives no names.
bool SplitKeyPath(const String& path, std::vector<std::u16string>& names) {
    std::u16string_view text = path.View();
    if (text.empty()) return true;
    size_t start = 0;
    for (;;) {
        size_t slash = text.find(u'\\', start);
        std::u16string_view name = text.substr(start, slash == std::u16string_view::npos ? text.npos : slash - start);
        if (!ValidKeyName(name)) return false;
        names.emplace_back(name);
        if (slash == std::u16string_view::npos) return true;
        start = slash + 1;
    }
}

void AppendQuoted(std::string& out, std::u16string_view text) {
    out.push_back('"');
    for (char c : Utf16ToAnsi(text)) {
        switch (c) {
        case '\\': out += "\\\\"; break;
        case '"': out += "\\\""; break;
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        case '\t': out += "\\t"; break;
        default: out.push_back(c);
        }
    }
    out.push_back('"');
}

// Reads a QUOTED text at `position`; moves past it.
bool ReadQuoted(const std::string& line, size_t& position, std::u16string& text) {
    if (position >= line.size() || line[position] != '"') return false;
    std::string bytes;
    for (size_t i = position + 1; i < line.size(); ++i) {
        char c = line[i];
        if (c == '"') {
            position = i + 1;
            text = AnsiToUtf16(bytes);
            return true;
        }
        if (c != '\\') {
            bytes.push_back(c);
            continue;
        }
        if (++i >= line.size()) return false;
        switch (line[i]) {
        case '\\': bytes.push_back('\\'); break;
        case '"': bytes.push_back('"'); break;
        case 'n': bytes.push_back('\n'); break;
        case 'r': bytes.push_back('\r'); break;
        case 't': bytes.push_back('\t'); break;
        default: return false;
        }
    }
    return false;
}

bool ParseValue(const std::string& line, Value& value) {
    size_t position = 0;
    if (!ReadQuoted(line, position, value.name)) return false;
    std::string rest = line.substr(position);
    if (rest.compare(0, 4, "=sz:") == 0) {
        size_t start = 0;
        std::string quoted = rest.substr(4);
        value.type = ValueType::Text;
        return ReadQuoted(quoted, start, value.text) && start == quoted.size();
    }
    if (rest.compare(0, 7, "=dword:") == 0 && rest.size() == 15) {
        _dword number = 0;
        for (size_t i = 7; i < 15; ++i) {
            char c = rest[i];
            int digit = (c >= '0' && c <= '9') ? c - '0' : (c >= 'a' && c <= 'f') ? c - 'a' + 10 : -1;
            if (digit < 0) return false;
            number = number * 16 + static_cast<_dword>(digit);
        }
        value.type = ValueType::Dword;
        value.number = number;
        return true;
    }
    return false;
}

bool ValidFullKeyName(const std::u16string& name) {
    size_t slash = name.find(u'\\');
    std::u16string_view root = std::u16string_view(name).substr(0, slash);
    if (!SameName(root, _ROOT_NAMES[0]) && !SameName(root, _ROOT_NAMES[1])) return false;
    if (slash == std::u16string::npos) return true;
    std::vector<std::u16string> names;
    return slash + 1 < name.size() && SplitKeyPath(String(std::u16string_view(name).substr(slash + 1)), names);
}

// Parses the store text; any fault marks the store damaged and empty.
Store Parse(const std::string& text) {
    Store store;
    auto damaged = [&store] {
        store.keys.clear();
        store.damaged = true;
        return store;
    };
    if (text.empty()) return store;
    if (text.back() != '\n') return damaged();
    size_t start = 0;
    bool first = true;
    Key* current = nullptr;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        std::string line = text.substr(start, end - start);
        start = end + 1;
        if (first) {
            if (line != _HEADER) return damaged();
            first = false;
            continue;
        }
        if (line.empty() || line[0] == '#') continue;
        if (line[0] == '[') {
            if (line.back() != ']' || line.size() < 3) return damaged();
            std::u16string name = AnsiToUtf16(line.substr(1, line.size() - 2));
            if (!ValidFullKeyName(name)) return damaged();
            current = store.Find(name);
            if (!current && name.find(u'\\') == std::u16string::npos) {
                // A root is listed only to carry values of its own.
                store.keys.push_back(Key{name, {}});
                current = &store.keys.back();
            } else if (!current) {
                current = store.Add(name);
            }
            continue;
        }
        Value value;
        if (!current || !ParseValue(line, value)) return damaged();
        bool replaced = false;
        for (Value& existing : current->values) {
            if (SameName(existing.name, value.name)) {
                existing = value;
                replaced = true;
            }
        }
        if (!replaced) current->values.push_back(value);
    }
    if (first) return damaged();
    return store;
}

std::string Serialize(const Store& store) {
    std::string out = std::string(_HEADER) + "\n";
    for (const Key& key : store.keys) {
        out += "\n[" + Utf16ToAnsi(key.name) + "]\n";
        for (const Value& value : key.values) {
            AppendQuoted(out, value.name);
            if (value.type == ValueType::Text) {
                out += "=sz:";
                AppendQuoted(out, value.text);
            } else {
                char digits[16];
                snprintf(digits, sizeof digits, "%.8x", value.number);
                out += std::string("=dword:") + digits;
            }
            out.push_back('\n');
        }
    }
    return out;
}

Store Load() {
    ByteBuffer bytes;
    if (!FileSystem::ReadFile(bytes, RegistryKey::StorePath())) return Store();
    return Parse(std::string(reinterpret_cast<const char*>(bytes.Data()), bytes.Size()));
}

// Runs `change` on the freshly read store under the writers' lock and saves
// the result when it says so. False when the change refuses or saving fails.
template <typename Change> bool Modify(Change change) {
    std::string folder = StoreFolder();
    if (!FileSystem::CreateFolderPath(FromNativePath(folder))) return false;
    int lock = ::open((folder + "/registry.lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (lock < 0) return false;
    while (flock(lock, LOCK_EX) != 0) {
        if (errno != EINTR) {
            ::close(lock);
            return false;
        }
    }
    Store store = Load();
    bool ok = change(store);
    if (ok) {
        if (store.damaged) {
            // The damaged store stays readable for whoever wants to mend it by hand.
            FileSystem::CopyFile(RegistryKey::StorePath(), RegistryKey::StorePath() + u".damaged");
        }
        std::string text = Serialize(store);
        ok = FileSystem::WriteFile(text.data(), static_cast<_dword>(text.size()), RegistryKey::StorePath());
    }
    flock(lock, LOCK_UN);
    ::close(lock);
    return ok;
}

bool IsRootName(const String& name) { return name.View().find(u'\\') == std::u16string_view::npos; }

std::u16string Join(const String& base, const std::vector<std::u16string>& names) {
    std::u16string name(base.View());
    for (const std::u16string& part : names) name += u"\\" + part;
    return name;
}

Value* FindValue(Key& key, std::u16string_view name) {
    for (Value& value : key.values) {
        if (SameName(value.name, name)) return &value;
    }
    return nullptr;
}

} // namespace

RegistryKey::RegistryKey(RegistryRoot root, _dword access)
    : mName(root == RegistryRoot::CurrentUser ? _ROOT_NAMES[0] : _ROOT_NAMES[1]), mAccess(access) {}

String RegistryKey::StorePath() { return FromNativePath(StoreFolder() + "/registry.txt"); }

bool RegistryKey::OpenSubKey(const String& path) {
    std::vector<std::u16string> names;
    if (!SplitKeyPath(path, names) || names.empty()) return false;
    std::u16string name = Join(mName, names);
    Store store = Load();
    Key* key = store.Find(name);
    if (!key) return false;
    mName = String(std::u16string_view(key->name));
    return true;
}

bool RegistryKey::CreateSubKey(const String& path) {
    std::vector<std::u16string> names;
    if ((mAccess & _ACCESS_WRITE) == 0 || !SplitKeyPath(path, names) || names.empty()) return false;
    std::u16string name = Join(mName, names);
    std::u16string found;
    bool ok = Modify([&](Store& store) {
        if (!IsRootName(mName) && !store.Find(mName.View())) return false;
        Key* key = store.Find(name);
        if (!key) key = store.Add(name);
        found = key->name;
        return true;
    });
    if (ok) mName = String(std::u16string_view(found));
    return ok;
}

bool RegistryKey::Exists() const { return IsRootName(mName) || Load().Find(mName.View()) != nullptr; }

bool RegistryKey::ReadString(const String& name, String& value) const {
    if ((mAccess & _ACCESS_READ) == 0) return false;
    Store store = Load();
    Key* key = store.Find(mName.View());
    Value* found = key ? FindValue(*key, name.View()) : nullptr;
    if (!found || found->type != ValueType::Text) return false;
    value = String(std::u16string_view(found->text));
    return true;
}

bool RegistryKey::ReadDword(const String& name, _dword& value) const {
    if ((mAccess & _ACCESS_READ) == 0) return false;
    Store store = Load();
    Key* key = store.Find(mName.View());
    Value* found = key ? FindValue(*key, name.View()) : nullptr;
    if (!found || found->type != ValueType::Dword) return false;
    value = found->number;
    return true;
}

namespace {

bool WriteValue(const String& keyName, _dword access, const Value& value) {
    if ((access & RegistryKey::_ACCESS_WRITE) == 0) return false;
    return Modify([&](Store& store) {
        Key* key = store.Find(keyName.View());
        if (!key && IsRootName(keyName)) {
            store.keys.push_back(Key{std::u16string(keyName.View()), {}});
            key = &store.keys.back();
        }
        if (!key) return false;
        if (Value* existing = FindValue(*key, value.name)) {
            std::u16string keptName = existing->name;
            *existing = value;
            existing->name = keptName;
        } else {
            key->values.push_back(value);
        }
        return true;
    });
}

} // namespace

bool RegistryKey::WriteString(const String& name, const String& value) {
    Value entry;
    entry.name = std::u16string(name.View());
    entry.type = ValueType::Text;
    entry.text = std::u16string(value.View());
    return WriteValue(mName, mAccess, entry);
}

bool RegistryKey::WriteDword(const String& name, _dword value) {
    Value entry;
    entry.name = std::u16string(name.View());
    entry.type = ValueType::Dword;
    entry.number = value;
    return WriteValue(mName, mAccess, entry);
}

bool RegistryKey::DeleteValue(const String& name) {
    if ((mAccess & _ACCESS_WRITE) == 0) return false;
    return Modify([&](Store& store) {
        Key* key = store.Find(mName.View());
        if (!key) return false;
        for (size_t i = 0; i < key->values.size(); ++i) {
            if (SameName(key->values[i].name, name.View())) {
                key->values.erase(key->values.begin() + static_cast<ptrdiff_t>(i));
                return true;
            }
        }
        return false;
    });
}

bool RegistryKey::DeleteSubKey(const String& path) {
    std::vector<std::u16string> names;
    if ((mAccess & _ACCESS_WRITE) == 0 || !SplitKeyPath(path, names) || names.empty()) return false;
    std::u16string name = Join(mName, names);
    return Modify([&](Store& store) {
        if (!store.Find(name)) return false;
        std::u16string below = name + u"\\";
        std::vector<Key> kept;
        for (Key& key : store.keys) {
            bool inside = SameName(key.name, name) ||
                          (key.name.size() > below.size() &&
                           SameName(std::u16string_view(key.name).substr(0, below.size()), below));
            if (!inside) kept.push_back(std::move(key));
        }
        store.keys = std::move(kept);
        return true;
    });
}

} // namespace kavex
