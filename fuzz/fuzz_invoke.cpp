// The `_WM_INVOKE` commands of the game loader with argument lists of
// arbitrary values: every command of the vocabulary (and unknown ones, which
// go on to the loader) gets arguments of every type, in any number, nested
// arrays included. The handler runs on the headless window system without a
// web engine, so commands that would open pages stop after reading their
// arguments. "launch" opens real programs, so it is made only with targets
// the handler refuses before starting anything (empty, or holding a quote).
//
// Input: byte 0 picks the command; then arguments, each a type byte followed
// by its value bytes; a type byte above the known ones ends the list.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "common/Log.h"
#include "launcher/web/HostMessages.h"
#include "launcher/web/WebHostLink.h"
#include "ui/MessageLoop.h"
#include "ui/headless/HeadlessBackend.h"

namespace {

constexpr const char16_t* _COMMANDS[] = {u"refresh", u"logindone", u"maxwin",  u"button", u"openvideo",
                                         u"qqpay",   u"qqpay2",    u"launch",  u"kick",   u"unknown"};

struct Reader {
    const uint8_t* data;
    size_t size;
    size_t at;

    bool Take(void* out, size_t count) {
        if (size - at < count) return false;
        std::memcpy(out, data + at, count);
        at += count;
        return true;
    }
};

// Reads one argument into `value`; false at the end of the list.
bool ReadArgument(Reader& reader, kavex::Variable& value, int depth) {
    uint8_t type = 0;
    if (!reader.Take(&type, 1)) return false;
    switch (type % 16) {
    case 0: value.Reset(); return true;
    case 1: { uint8_t b = 0; reader.Take(&b, 1); value.SetBool(b & 1); return true; }
    case 2: { int32_t v = 0; reader.Take(&v, 4); value.SetInt32(v); return true; }
    case 3: { double v = 0; reader.Take(&v, 8); value.SetDouble(v); return true; }
    case 4: { float v = 0; reader.Take(&v, 4); value.SetFloat(v); return true; }
    case 5: { int64_t v = 0; reader.Take(&v, 8); value.SetInt64(v); return true; }
    case 6: { uint64_t v = 0; reader.Take(&v, 8); value.SetUInt64(v); return true; }
    case 7: { uint16_t v = 0; reader.Take(&v, 2); value.SetChar16(char16_t(v)); return true; }
    case 8: { uint8_t v = 0; reader.Take(&v, 1); value.SetUInt8(v); return true; }
    case 9: {
        uint8_t length = 0;
        reader.Take(&length, 1);
        char16_t units[256];
        size_t count = 0;
        while (count < length && reader.Take(&units[count], 2)) ++count;
        value.SetText(units, kavex::_dword(count));
        return true;
    }
    case 10: {
        uint8_t length = 0;
        reader.Take(&length, 1);
        const size_t count = std::min<size_t>(length, reader.size - reader.at);
        value.SetBytes(reader.data + reader.at, kavex::_dword(count));
        reader.at += count;
        return true;
    }
    case 11: {
        // A nested list; the handler must read it as no scalar at all.
        value.MakeArray(kavex::Variable::_TYPE_NONE, 0);
        uint8_t count = 0;
        reader.Take(&count, 1);
        for (unsigned i = 0; i < count % 4 && depth < 3; ++i) {
            kavex::Variable* child = value.AppendElement();
            if (!ReadArgument(reader, *child, depth + 1)) break;
        }
        return true;
    }
    case 12: value.MakeMap(); return true;
    default: return false;
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const bool ready = [] {
        kavex::SetLogEnabled(false);
        kavex::ui::HeadlessBackend::Install();
        kavex::webHostSettings().mKickFunction = u"kick";
        return true;
    }();
    (void)ready;
    if (size == 0 || size > 4096) return 0;
    Reader reader{data, size, 1};
    const bool withList = data[0] < 0xF0;
    const char16_t* command = _COMMANDS[data[0] % 10];
    if (data[0] == 0xFF) command = nullptr;

    kavex::InvokeArguments list;
    list.mArguments.MakeArray(kavex::Variable::_TYPE_NONE, 0);
    for (unsigned i = 0; i < 12; ++i) {
        kavex::Variable argument;
        if (!ReadArgument(reader, argument, 0)) break;
        *list.mArguments.AppendElement() = argument;
    }
    if (command != nullptr && std::u16string_view(command) == u"launch") {
        kavex::Variable* target = list.mArguments.Child(0);
        if (target != nullptr) {
            const kavex::String text = target->GetText();
            if (!text.IsEmpty() && text.IndexOf(u'"') < 0) return 0;
        }
    }
    kavex::handleInvokeCommand(command, withList ? &list : nullptr);
    // A command that answers answers with a bool.
    if (!list.mResult.IsNone() && list.mResult.Type() != kavex::Variable::_TYPE_BOOL) std::abort();
    // Refresh and the kick command post a quit; it is taken before the next input.
    kavex::ui::DrainMessages(1000, 1000);
    kavex::webHostSettings().mKickFunction = u"kick";
    return 0;
}
