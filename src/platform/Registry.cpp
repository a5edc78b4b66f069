#include "platform/Registry.h"

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <string>
#include <sys/file.h>
#include <unistd.h>
#include <unordered_map>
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

// One line of a key's section: a value the store understands, or a line it
// does not (a comment, a blank line, a value of a kind it does not know)
// kept exactly as it was.
struct Line {
    bool isValue = false;
    Value value;
    std::string raw;
};

struct Key {
    std::u16string name; // full name, root included
    std::vector<Line> lines;
    // A section whose header is not understood keeps it here; such a
    // section is carried along untouched and is no key of the store.
    std::string rawHeader;
    bool fromFile = false;
    // A parent that exists only because a key below it does: written only
    // once it holds something of its own.
    bool implicit = false;

    bool Opaque() const { return !rawHeader.empty(); }
    Value* FindValue(std::u16string_view valueName);
    void SetValue(const Value& value);
    bool RemoveValue(std::u16string_view valueName);
};

bool SameName(std::u16string_view a, std::u16string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        if (FoldLower(a[i]) != FoldLower(b[i])) return false;
    }
    return true;
}

Value* Key::FindValue(std::u16string_view valueName) {
    for (Line& line : lines) {
        if (line.isValue && SameName(line.value.name, valueName)) return &line.value;
    }
    return nullptr;
}

// Replaces the value of that name (keeping the name's case) or adds it after
// the key's last value, before the blank or comment lines that end the section.
void Key::SetValue(const Value& value) {
    if (Value* existing = FindValue(value.name)) {
        std::u16string keptName = existing->name;
        *existing = value;
        existing->name = keptName;
        return;
    }
    size_t at = 0;
    for (size_t i = 0; i < lines.size(); ++i) {
        if (lines[i].isValue) at = i + 1;
    }
    Line line;
    line.isValue = true;
    line.value = value;
    lines.insert(lines.begin() + static_cast<ptrdiff_t>(at), line);
}

bool Key::RemoveValue(std::u16string_view valueName) {
    for (size_t i = 0; i < lines.size(); ++i) {
        if (lines[i].isValue && SameName(lines[i].value.name, valueName)) {
            lines.erase(lines.begin() + static_cast<ptrdiff_t>(i));
            return true;
        }
    }
    return false;
}

// The store in memory: the lines before the first section, then the
// sections in file order.
struct Store {
    std::vector<std::string> preamble;
    std::vector<Key> keys;
    // The file is not a store of this format (its first line is not the
    // header): it reads as empty and is never written over.
    bool foreign = false;

    // Keys by their ASCII-folded names, so that a store of many keys reads
    // and changes in linear time.
    std::unordered_map<std::u16string, size_t> byName;

    static std::u16string Folded(std::u16string_view name) {
        std::u16string folded(name);
        for (char16_t& unit : folded) unit = FoldLower(unit);
        return folded;
    }
    Key* Find(std::u16string_view name) {
        auto found = byName.find(Folded(name));
        return found == byName.end() ? nullptr : &keys[found->second];
    }
    Key& Push(Key key) {
        if (!key.Opaque()) byName.emplace(Folded(key.name), keys.size());
        keys.push_back(std::move(key));
        return keys.back();
    }
    void Replace(std::vector<Key> kept) {
        keys.clear();
        byName.clear();
        for (Key& key : kept) Push(std::move(key));
    }
    // Adds the key and its missing parents below the root (a root is listed
    // only when it carries values).
    Key* Add(const std::u16string& name) {
        size_t slash = name.find(u'\\');
        while (slash != std::u16string::npos) {
            size_t next = name.find(u'\\', slash + 1);
            std::u16string prefix = name.substr(0, next);
            if (!Find(prefix)) Push(Key{prefix, {}, {}, false, next != std::u16string::npos});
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

// Whether bytes read as text come back unchanged when written again, so that
// only lines the store can reproduce exactly are taken apart.
bool RoundTrips(const std::string& bytes) { return Utf16ToAnsi(AnsiToUtf16(bytes)) == bytes; }

// Parses the store text. Nothing is ever dropped: lines the parser does not
// understand stay in place verbatim, and a file that is not a store at all
// is marked foreign. CR LF line ends read like LF ones.
Store Parse(const std::string& text) {
    Store store;
    if (text.empty()) return store;
    std::vector<std::string> lines;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        std::string line = text.substr(start, end - start);
        if (!line.empty() && line.back() == '\r') line.pop_back();
        lines.push_back(std::move(line));
        start = end + 1;
    }
    if (lines.empty() || lines[0] != _HEADER) {
        store.foreign = true;
        return store;
    }
    // The section the lines go to; none before the first one.
    size_t current = std::string::npos;
    auto keepRaw = [&](const std::string& line) {
        if (current == std::string::npos) {
            store.preamble.push_back(line);
        } else {
            Line raw;
            raw.raw = line;
            store.keys[current].lines.push_back(std::move(raw));
        }
    };
    for (size_t i = 1; i < lines.size(); ++i) {
        const std::string& line = lines[i];
        if (line.empty() || line[0] == '#') {
            keepRaw(line);
            continue;
        }
        if (line[0] == '[') {
            std::u16string name;
            bool understood = line.back() == ']' && line.size() >= 3 && RoundTrips(line);
            if (understood) {
                name = AnsiToUtf16(line.substr(1, line.size() - 2));
                understood = ValidFullKeyName(name);
            }
            if (!understood) {
                store.Push(Key{u"", {}, line, true, false});
                current = store.keys.size() - 1;
                continue;
            }
            // A section listed twice is one key: its later lines join the first.
            Key* key = store.Find(name);
            if (key == nullptr) {
                if (name.find(u'\\') != std::u16string::npos) store.Add(name.substr(0, name.rfind(u'\\')));
                key = &store.Push(Key{name, {}, {}, true, false});
            }
            key->implicit = false;
            key->fromFile = true;
            current = size_t(key - store.keys.data());
            continue;
        }
        Value value;
        if (current == std::string::npos || store.keys[current].Opaque() || !RoundTrips(line) ||
            !ParseValue(line, value)) {
            keepRaw(line);
            continue;
        }
        Key& key = store.keys[current];
        if (Value* existing = key.FindValue(value.name)) {
            // A name listed twice: the later line holds the value, in the first one's place.
            *existing = value;
        } else {
            Line parsed;
            parsed.isValue = true;
            parsed.value = std::move(value);
            key.lines.push_back(std::move(parsed));
        }
    }
    return store;
}

void AppendValue(std::string& out, const Value& value) {
    AppendQuoted(out, value.name);
    if (value.type == ValueType::Text) {
        out += "=sz:";
        AppendQuoted(out, value.text);
    } else {
        char digits[16];
        snprintf(digits, sizeof digits, "%.8x", value.number);
        out += std::string("=dword:") + digits;
    }
}

std::string Serialize(const Store& store) {
    std::string out = std::string(_HEADER) + "\n";
    for (const std::string& line : store.preamble) out += line + "\n";
    for (const Key& key : store.keys) {
        if (key.implicit && key.lines.empty()) continue;
        // A section read from the file brings its own blank lines along.
        if (!key.fromFile) out += "\n";
        out += key.Opaque() ? key.rawHeader : "[" + Utf16ToAnsi(key.name) + "]";
        out += "\n";
        for (const Line& line : key.lines) {
            if (line.isValue) {
                AppendValue(out, line.value);
            } else {
                out += line.raw;
            }
            out.push_back('\n');
        }
    }
    return out;
}

Store Load() {
    ByteBuffer bytes;
    if (!FileSystem::ReadFile(bytes, RegistryKey::StorePath())) {
        // A store that exists but cannot be read must not be replaced by
        // one holding only the next write.
        Store store;
        store.foreign = FileSystem::FileExists(RegistryKey::StorePath());
        return store;
    }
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
    // A file that is no store of this format is someone else's: writing
    // over it would lose it, so the write fails instead.
    bool ok = !store.foreign && change(store);
    if (ok) {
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
        key->implicit = false;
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
    Value* found = key ? key->FindValue(name.View()) : nullptr;
    if (!found || found->type != ValueType::Text) return false;
    value = String(std::u16string_view(found->text));
    return true;
}

bool RegistryKey::ReadDword(const String& name, _dword& value) const {
    if ((mAccess & _ACCESS_READ) == 0) return false;
    Store store = Load();
    Key* key = store.Find(mName.View());
    Value* found = key ? key->FindValue(name.View()) : nullptr;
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
            key = &store.Push(Key{std::u16string(keyName.View()), {}, {}, false, false});
        }
        if (!key) return false;
        key->SetValue(value);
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
        return key != nullptr && key->RemoveValue(name.View());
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
            bool inside = !key.Opaque() && (SameName(key.name, name) ||
                          (key.name.size() > below.size() &&
                           SameName(std::u16string_view(key.name).substr(0, below.size()), below)));
            if (!inside) kept.push_back(std::move(key));
        }
        store.Replace(std::move(kept));
        return true;
    });
}

} // namespace kavex
