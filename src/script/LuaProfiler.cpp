/*
 * Times the script functions and bound natives that run and reports the results through Trace.
 * Each ProfileEntry is owned by mEntries, keyed by a closure pointer or a native's key, and mOrder
 * keeps the entries in creation order for the dump. Calls in progress sit on mProfStack.
 * EnterNative and LeaveNative open and close native frames, the Lua call and return hooks do the
 * same for script frames, and a frame with no entry marks a protected-call boundary. Closing a
 * frame adds one call and its elapsed counter ticks to the frame's entry, and may report the call
 * as slow. Dump prints the totals and then resets them.
 */
#include "script/LuaProfiler.h"

#include <lua.hpp>

#include <algorithm>

#include "common/Log.h"
#include "platform/Clock.h"
#include "script/LuaScriptManager.h"

namespace kavex {

namespace {

const char16_t* KindText(const ProfileEntry& entry) { return entry.mCFunc ? u"C" : u"Lua"; }

// What the dump and the slow-call report print instead of a missing source.
const char16_t* NoSourceText(const ProfileEntry& entry) { return entry.mCFunc ? u"" : u"Unknown"; }

// Chunk names carry a leading "@" when they name a file; the file is what a
// reader of the report wants to see.
String SourceText(const char* source) {
    // A null source gives an empty String, which makes the dump and the slow-call report print the
    // no-source form.
    if (source == nullptr) {
        return String();
    }
    // For example, "@scripts/main.lua" becomes "scripts/main.lua". Other chunk names are kept
    // whole.
    if (source[0] == '@') {
        ++source;
    }
    return String::FromUtf8(source);
}

// Holds a copy of an entry's figures, taken because Dump zeroes the entry's counters while it
// collects the rows.
struct DumpRow {
    const ProfileEntry* entry = nullptr;
    _dword calls = 0;
    double total = 0;
    double average = 0;
};

// With 30 rows and 20 listed, this prints "10 more ...".
void WriteMore(size_t listed, size_t all) {
    if (all > listed) {
        Trace(u"  %d more ...", static_cast<int>(all - listed));
    }
}

} // namespace

// --- Entries ----------------------------------------------------------------

const ProfileEntry* LuaProfiler::FindEntry(const void* key) const {
    auto found = mEntries.find(key);
    return found != mEntries.end() ? found->second.get() : nullptr;
}

void LuaProfiler::AddNative(const void* key, const String& name) {
    // Natives registered with the same data share an entry; the first name stays.
    if (key == nullptr || mEntries.count(key) != 0) {
        return;
    }
    auto entry = std::make_unique<ProfileEntry>();
    entry->mName = name;
    entry->mCFunc = true;
    mOrder.push_back(entry.get());
    mEntries.emplace(key, std::move(entry));
}

// --- Native calls -------------------------------------------------------------

bool LuaProfiler::EnterNative(const void* key) {
    // A frame is opened only for a key that AddNative registered. For any other key the assertion
    // fires and false is returned, which LeaveBoundNative uses to skip the closing.
    auto found = mEntries.find(key);
    ProfileEntry* entry = found != mEntries.end() ? found->second.get() : nullptr;
    KX_ASSERT_TEXT(entry != nullptr && entry->mCFunc, u"p != _null && p->mCFunc");
    if (entry == nullptr || !entry->mCFunc) {
        return false;
    }
    mProfStack.push_back(Frame{entry, Clock::Counter(), nullptr, -1});
    return true;
}

// The nearest native frame is closed together with everything above it. A stack of marker, native
// A, script B, script C closes C, B and A. The walk stops at a marker, so no native is closed
// across a protected-call boundary.
void LuaProfiler::LeaveNative() {
    KX_ASSERT_TEXT(!mProfStack.empty(), u"mProfStack.Length( ) > 0");
    // Script frames above the native were left by an error a script caught;
    // they end here with the native that called them.
    for (size_t index = mProfStack.size(); index-- > 0;) {
        const ProfileEntry* entry = mProfStack[index].entry;
        if (entry == nullptr) {
            break;
        }
        if (entry->mCFunc) {
            CloseDownTo(index);
            return;
        }
    }
    if (!mProfStack.empty()) {
        KX_ASSERT_TEXT(false, u"p !=_null && p->mCFunc == cfunc");
    }
}

// --- Protected-call boundaries ------------------------------------------------

void LuaProfiler::PushMarker() { mProfStack.push_back(Frame{}); }

// With marker, script X and script Y on top, X and Y are closed as completed calls and the marker
// is then popped. Without any marker, nothing is removed.
void LuaProfiler::CloseToMarker() {
    for (size_t index = mProfStack.size(); index-- > 0;) {
        if (mProfStack[index].entry == nullptr) {
            // Whatever an error left open above the marker counts as completed.
            if (index + 1 < mProfStack.size()) {
                CloseDownTo(index + 1);
            }
            mProfStack.pop_back();
            return;
        }
    }
    KX_ASSERT_TEXT(false, u"finish");
}

// --- Script calls ---------------------------------------------------------------

void LuaProfiler::Hook(lua_State* L, lua_Debug* record) {
    // The hook checks the global manager first, so an event with no manager, or with profiling
    // off, records nothing.
    if (gLuaScriptManager == nullptr || !gLuaScriptManager->IsProfiling()) {
        return;
    }
    LuaProfiler& profiler = gLuaScriptManager->Profiler();
    if (record->event == LUA_HOOKCALL) {
        profiler.ScriptCall(L, record);
    } else if (record->event == LUA_HOOKRET) {
        profiler.ScriptReturn(L, record);
    }
    // Tail returns carry no frame of their own and are ignored.
}

void LuaProfiler::ScriptCall(lua_State* L, lua_Debug* record) {
    // lua_getinfo with "f" pushes the running function, which is popped once its kind and pointer
    // have been read.
    if (lua_getinfo(L, "f", record) == 0) {            // f
        return;
    }
    // Natives are measured by ProfileEnter/ProfileLeave.
    bool native = lua_iscfunction(L, -1) != 0;
    // The key is the closure's address, so separate closures of one function get separate entries.
    const void* key = lua_topointer(L, -1);
    lua_pop(L, 1);                                     //
    if (native) {
        return;
    }
    auto found = mEntries.find(key);
    ProfileEntry* entry = found != mEntries.end() ? found->second.get() : nullptr;
    if (entry == nullptr) {
        // "nS" fills in name, source and linedefined. A function with no name gets an empty one,
        // and Dump leaves such entries out.
        if (lua_getinfo(L, "nS", record) == 0) {
            return;
        }
        auto created = std::make_unique<ProfileEntry>();
        created->mName = record->name != nullptr ? String::FromUtf8(record->name) : String();
        created->mSource = SourceText(record->source);
        created->mLine = record->linedefined;
        entry = created.get();
        mOrder.push_back(entry);
        mEntries.emplace(key, std::move(created));
    }
    KX_ASSERT_TEXT(entry != nullptr && !entry->mCFunc, u"p != _null && p->mCFunc == _false");
    if (entry->mCFunc) {
        return;
    }
    // A script frame at this slot or deeper on the same thread is over: a
    // tail call replaced it, or an error a script caught unwound it.
    while (!mProfStack.empty()) {
        // For example, a call at slot 5 that finds an open frame at slot 5 on the same thread
        // closes that frame first, since it ended without a return event. The loop stops at
        // markers, natives and other threads.
        const Frame& top = mProfStack.back();
        if (top.entry == nullptr || top.entry->mCFunc || top.thread != L || top.slot < record->i_ci) {
            break;
        }
        CloseDownTo(mProfStack.size() - 1);
    }
    // Thread and slot are kept so that ScriptReturn can find this frame again.
    mProfStack.push_back(Frame{entry, Clock::Counter(), L, record->i_ci});
}

void LuaProfiler::ScriptReturn(lua_State* L, lua_Debug* record) {
    if (lua_getinfo(L, "f", record) == 0) {            // f
        return;
    }
    bool native = lua_iscfunction(L, -1) != 0;
    lua_pop(L, 1);                                     //
    if (native) {
        return;
    }
    // The call that returns is found by its frame. A return without one (the
    // function started before profiling, or it resumes in a coroutine whose
    // frames were closed) is ignored rather than closing someone else's call.
    for (size_t index = mProfStack.size(); index-- > 0;) {
        const Frame& frame = mProfStack[index];
        // The search stops at a marker, so a return never closes a frame below a protected-call
        // boundary.
        if (frame.entry == nullptr) {
            return;
        }
        if (!frame.entry->mCFunc && frame.thread == L && frame.slot == record->i_ci) {
            // Frames above the match, left open by errors that a script caught, close with it.
            CloseDownTo(index);
            return;
        }
    }
}

// --- Closing calls ---------------------------------------------------------------

void LuaProfiler::CloseDownTo(size_t index) {
    // One timestamp closes every frame, so all of them are timed to the same moment.
    _qword now = Clock::Counter();
    while (mProfStack.size() > index) {
        // The frame is copied because pop_back would leave a reference to it dangling.
        Frame frame = mProfStack.back();
        mProfStack.pop_back();
        Close(frame, now);
    }
}

void LuaProfiler::Close(const Frame& frame, _qword now) {
    if (frame.entry == nullptr) {
        return;
    }
    ProfileEntry& entry = *frame.entry;
    entry.mCalls += 1;
    // A counter that reads lower than the start gives 0 rather than a wrapped, huge value.
    _qword elapsed = now >= frame.start ? now - frame.start : 0;
    entry.mTotal += elapsed;
    double milliseconds = Clock::ElapsedMilliseconds(frame.start, frame.start + elapsed);
    // A threshold below 1 turns reports off. The test is strict, so with a threshold of 5 ms, a
    // call of exactly 5.0 ms is not reported.
    if (mThreshold >= 1 && milliseconds > static_cast<double>(mThreshold)) {
        ReportSlowCall(entry, milliseconds);
    }
}

void LuaProfiler::ReportSlowCall(const ProfileEntry& entry, double milliseconds) const {
    Trace(u"[LS] Cost too much time, threshold is %ld ms", mThreshold);
    Trace(u"");
    if (!entry.mSource.IsEmpty()) {
        Trace(u"  [%ls], %ls, (%ls:%d), cost %3.2f ms", KindText(entry), entry.mName.Text(), entry.mSource.Text(),
              entry.mLine, milliseconds);
    } else {
        Trace(u"  [%ls], %ls, (%ls), cost %3.2f ms", KindText(entry), entry.mName.Text(), NoSourceText(entry),
              milliseconds);
    }
    Trace(u"");
}

// --- Dump ------------------------------------------------------------------------

void LuaProfiler::Dump() {
    std::vector<DumpRow> byTotal;
    for (ProfileEntry* entry : mOrder) {
        // Only named entries with calls are listed, but every entry is reset, so the next dump
        // covers just the calls made after this one.
        if (!entry->mName.IsEmpty() && entry->mCalls > 0) {
            double total = Clock::ElapsedMilliseconds(0, entry->mTotal);
            byTotal.push_back(DumpRow{entry, entry->mCalls, total, total / entry->mCalls});
        }
        entry->mCalls = 0;
        entry->mTotal = 0;
    }
    // The copy is taken before sorting, and stable_sort keeps creation order among equal times.
    std::vector<DumpRow> byAverage = byTotal;
    std::stable_sort(byTotal.begin(), byTotal.end(),
                     [](const DumpRow& a, const DumpRow& b) { return a.total > b.total; });
    std::stable_sort(byAverage.begin(), byAverage.end(),
                     [](const DumpRow& a, const DumpRow& b) { return a.average > b.average; });
    size_t listed = std::min<size_t>(byTotal.size(), _DUMP_LINES);

    Trace(u"[LS] Dump lua profile Begin");
    Trace(u"");
    Trace(u"[LS] Order by total call cost (ms)");
    for (size_t index = 0; index < listed; ++index) {
        const DumpRow& row = byTotal[index];
        const ProfileEntry& entry = *row.entry;
        if (!entry.mSource.IsEmpty()) {
            Trace(u"  [%ls], %ls, (%ls:%d), called %d time(s), total call cost %3.2f ms, avg %3.2f ms",
                  KindText(entry), entry.mName.Text(), entry.mSource.Text(), entry.mLine, int(row.calls), row.total,
                  row.average);
        } else {
            Trace(u"  [%ls], %ls, (%ls), called %d time(s), total call cost %3.2f ms, avg %3.2f ms",
                  KindText(entry), entry.mName.Text(), NoSourceText(entry), int(row.calls), row.total, row.average);
        }
    }
    WriteMore(listed, byTotal.size());

    Trace(u"");
    Trace(u"[LS] Order by avg call cost (ms)");
    for (size_t index = 0; index < listed; ++index) {
        const DumpRow& row = byAverage[index];
        const ProfileEntry& entry = *row.entry;
        if (!entry.mSource.IsEmpty()) {
            Trace(u"  [%ls], %ls, (%ls:%d), called %d time(s), avg call cost %3.2f ms", KindText(entry),
                  entry.mName.Text(), entry.mSource.Text(), entry.mLine, int(row.calls), row.average);
        } else {
            Trace(u"  [%ls], %ls, (Unknown), called %d time(s), avg call cost %3.2f ms", KindText(entry),
                  entry.mName.Text(), int(row.calls), row.average);
        }
    }
    WriteMore(listed, byAverage.size());

    Trace(u"");
    Trace(u"[LS] Dump lua profile finished");
}

} // namespace kavex
