// `_Launcher` methods that put controls into frame windows: buttons, drop-down
// lists, labels, check boxes, hot-key boxes and progress bars. Every one
// names its frame window by its last argument and does nothing when that
// names no existing frame; all but `addUserButton` give their object back.
#include "launcher/api/LauncherMethodGroups.h"
#include "launcher/state/LauncherLayout.h"
#include "launcher/windows/FrameControls.h"

namespace kavex {

namespace {

// The cursor value of `addUserButton` that asks for the hand; every other
// value shows the arrow.
constexpr uint32_t _HAND_CURSOR_ARGUMENT = 1;

// addCloseButton / addMinimizeButton(x, y, w, h, up, hover, down, index)
template <auto Add>
int AddFrameButton(lua_State*) {
    return LauncherCall([](IScriptManager& s, LauncherState&) {
        const int32_t id = frameIdArgument(s.GetArgUInt32(7));
        if (id >= 0) {
            Add(s.GetArgInt32(0), s.GetArgInt32(1), s.GetArgInt32(2), s.GetArgInt32(3), String(s.GetArgString(4)),
                String(s.GetArgString(5)), String(s.GetArgString(6)), id);
        }
        return s.EndCall();
    });
}

// addUserButton(x, y, w, h, up, hover, down, cursor, index) → the new
// `_LauncherButton`, or nothing when the frame does not exist. The frame
// button holds a native reference on it, so it outlives the script's own
// variable.
int AddUserButton(lua_State*) {
    return LauncherCall([](IScriptManager& s, LauncherState&) {
        const int32_t id = frameIdArgument(s.GetArgUInt32(8));
        if (id >= 0 && frameWindowTable().Get(id) != nullptr) {
            auto* button = new KavexLauncherButton();
            const int32_t cursor = s.GetArgUInt32(7) == _HAND_CURSOR_ARGUMENT ? 1 : 0;
            if (addUserButton(s.GetArgInt32(0), s.GetArgInt32(1), s.GetArgInt32(2), s.GetArgInt32(3),
                              String(s.GetArgString(4)), String(s.GetArgString(5)), String(s.GetArgString(6)),
                              cursor, button, id)) {
                return s.ReturnObject(button);
            }
            // Never handed to a script, so nothing else refers to it.
            delete button;
        }
        // No button: the script gets nil, not its launcher object.
        s.EndCall();
        return 0;
    });
}

// addComboBox(id, x, y, w, h, font, colour, height, extra, index)
int AddComboBox(lua_State*) {
    return LauncherCall([](IScriptManager& s, LauncherState&) {
        const int32_t frame = frameIdArgument(s.GetArgUInt32(9));
        if (frame >= 0) {
            addComboBox(int32_t(s.GetArgUInt32(0)), s.GetArgInt32(1), s.GetArgInt32(2), s.GetArgInt32(3),
                        s.GetArgInt32(4), String(s.GetArgString(5)), s.GetArgUInt32(6), int32_t(s.GetArgUInt32(7)),
                        s.GetArgUInt32(8), frame);
        }
        return s.EndCall();
    });
}

// addLabel(id, x, y, w, h, text, font, colour, size, align, index)
int AddLabel(lua_State*) {
    return LauncherCall([](IScriptManager& s, LauncherState&) {
        const int32_t frame = frameIdArgument(s.GetArgUInt32(10));
        if (frame >= 0) {
            addLabel(int32_t(s.GetArgUInt32(0)), s.GetArgInt32(1), s.GetArgInt32(2), s.GetArgInt32(3),
                     s.GetArgInt32(4), String(s.GetArgString(5)), String(s.GetArgString(6)), s.GetArgUInt32(7),
                     int32_t(s.GetArgUInt32(8)), int32_t(s.GetArgUInt32(9)), frame);
        }
        return s.EndCall();
    });
}

// addCheckBox(id, x, y, w, h, index): checked when the boss key is enabled.
int AddCheckBox(lua_State*) {
    return LauncherCall([](IScriptManager& s, LauncherState& st) {
        const int32_t frame = frameIdArgument(s.GetArgUInt32(5));
        if (frame >= 0) {
            addCheckBox(int32_t(s.GetArgUInt32(0)), s.GetArgInt32(1), s.GetArgInt32(2), s.GetArgInt32(3),
                        s.GetArgInt32(4), st.mBossKeyEnabled, frame);
        }
        return s.EndCall();
    });
}

// addHotkeyBox(id, x, y, w, h, font, colour, height, colour 2, index):
// holds the saved boss key from the start.
int AddHotkeyBox(lua_State*) {
    return LauncherCall([](IScriptManager& s, LauncherState& st) {
        const int32_t frame = frameIdArgument(s.GetArgUInt32(9));
        if (frame >= 0) {
            addHotkeyBox(int32_t(s.GetArgUInt32(0)), s.GetArgInt32(1), s.GetArgInt32(2), s.GetArgInt32(3),
                         s.GetArgInt32(4), String(s.GetArgString(5)), s.GetArgUInt32(6), int32_t(s.GetArgUInt32(7)),
                         s.GetArgUInt32(8), uint32_t(st.mBossKey), frame);
        }
        return s.EndCall();
    });
}

// addProgressBar(id, x, y, w, h, font, colour, size, align, done image, rest image, index)
int AddProgressBar(lua_State*) {
    return LauncherCall([](IScriptManager& s, LauncherState&) {
        const int32_t frame = frameIdArgument(s.GetArgUInt32(11));
        if (frame >= 0) {
            addProgressBar(int32_t(s.GetArgUInt32(0)), s.GetArgInt32(1), s.GetArgInt32(2), s.GetArgInt32(3),
                           s.GetArgInt32(4), String(s.GetArgString(5)), s.GetArgUInt32(6), int32_t(s.GetArgUInt32(7)),
                           int32_t(s.GetArgUInt32(8)), String(s.GetArgString(9)), String(s.GetArgString(10)), frame);
        }
        return s.EndCall();
    });
}

constexpr LauncherMethod _CONTROL_METHODS[] = {
    {u"addCloseButton", &AddFrameButton<&addCloseButton>},
    {u"addMinimizeButton", &AddFrameButton<&addMinimizeButton>},
    {u"addUserButton", &AddUserButton},
    {u"addComboBox", &AddComboBox},
    {u"addLabel", &AddLabel},
    {u"addCheckBox", &AddCheckBox},
    {u"addHotkeyBox", &AddHotkeyBox},
    {u"addProgressBar", &AddProgressBar},
};

} // namespace

std::span<const LauncherMethod> LauncherControlMethods() {
    static const std::vector<LauncherMethod> joined = JoinMethodTables({_CONTROL_METHODS, LauncherMenuMethods()});
    return joined;
}

} // namespace kavex
