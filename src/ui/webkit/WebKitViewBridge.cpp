// One view of the WebKitGTK engine: the page bridge and element snapshots (see WebKitBridge.h).
#include <algorithm>
#include <cmath>

#include "common/Log.h"
#include "ui/webkit/WebKitView.h"

namespace kavex::ui::gtk {

namespace {

// Limits on one message: at most 64 arguments of a window.external call are read, at most 4096
// elements per tag go into one snapshot, and at most 16 tags are collected.
constexpr int _MAX_ARGUMENTS = 64;
constexpr int _MAX_ELEMENTS = 4096;
constexpr size_t _MAX_TAGS = 16;

// Null and non-string values both give an empty string, so a numeric or object name reads as ""
// rather than its string form; the text JavaScriptCore returns is freed here.
std::string TextOf(JSCValue* value) {
    if (value == nullptr || !jsc_value_is_string(value)) return std::string();
    gchar* text = jsc_value_to_string(value);
    std::string out = text != nullptr ? text : "";
    g_free(text);
    return out;
}

// Gives a new reference that the caller must unref, or null when the value is not an object, so
// every caller checks for null before unreffing.
JSCValue* Property(JSCValue* object, const char* name) {
    return jsc_value_is_object(object) ? jsc_value_object_get_property(object, name) : nullptr;
}

std::string TextProperty(JSCValue* object, const char* name) {
    JSCValue* value = Property(object, name);
    std::string text = TextOf(value);
    if (value != nullptr) g_object_unref(value);
    return text;
}

// Anything that is not an array counts as length 0, and a negative length is clamped to 0, so
// loops bounded by it simply run zero times.
int32_t ArrayLength(JSCValue* array) {
    if (array == nullptr || !jsc_value_is_array(array)) return 0;
    JSCValue* length = jsc_value_object_get_property(array, "length");
    int32_t n = length != nullptr ? jsc_value_to_int32(length) : 0;
    if (length != nullptr) g_object_unref(length);
    return std::max(n, 0);
}

// Null, undefined, objects and arrays all give an empty Variable.
Variable VariableOf(JSCValue* value) {
    Variable out;
    if (value == nullptr || jsc_value_is_null(value) || jsc_value_is_undefined(value)) return out;
    if (jsc_value_is_string(value)) out.SetText(String::FromUtf8(TextOf(value)));
    else if (jsc_value_is_boolean(value)) out.SetBool(jsc_value_to_boolean(value));
    else if (jsc_value_is_number(value)) {
        double number = jsc_value_to_double(value);
        // Whole numbers inside the int32 range become Int32 (42.0 gives 42), while 3.5, 3e10 or
        // NaN (floor(NaN) never equals NaN) stay double.
        if (std::floor(number) == number && number >= -2147483648.0 && number <= 2147483647.0)
            out.SetInt32(int32_t(number));
        else out.SetDouble(number);
    }
    return out;
}

// Turns a host result back into a page value; any integer type from INT8 to UINT64 goes out as a
// JS number through GetInt64, and unknown type codes become undefined.
JSCValue* ValueOf(JSCContext* context, const Variable& variable) {
    switch (variable.TypeCode()) {
    case Variable::_TYPE_BOOL: return jsc_value_new_boolean(context, variable.GetBool());
    case Variable::_TYPE_TEXT: return jsc_value_new_string(context, variable.GetText().ToUtf8().c_str());
    case Variable::_TYPE_FLOAT:
    case Variable::_TYPE_DOUBLE: return jsc_value_new_number(context, variable.GetDouble());
    case Variable::_TYPE_NONE:
    case Variable::_TYPE_NIL: return jsc_value_new_undefined(context);
    default:
        if (variable.TypeCode() >= Variable::_TYPE_INT8 && variable.TypeCode() <= Variable::_TYPE_UINT64)
            return jsc_value_new_number(context, double(variable.GetInt64()));
        return jsc_value_new_undefined(context);
    }
}

// The answer for messages that have no result, made in the message's own context.
void ReplyUndefined(JSCValue* value, WebKitScriptMessageReply* reply) {
    JSCValue* nothing = jsc_value_new_undefined(jsc_value_get_context(value));
    webkit_script_message_reply_return_value(reply, nothing);
    g_object_unref(nothing);
}

} // namespace

bool WebKitView::OnScriptMessage(JSCValue* value, WebKitScriptMessageReply* reply) {
    // Only the bridge of this view knows the secret; anything else posted to
    // the handler by a page's own script is refused.
    if (TextProperty(value, "n") != mSecret) {
        webkit_script_message_reply_return_error_message(reply, "refused");
        return true;
    }
    // Only "call" answers with a value or error of its own; "elements", "gone" and any other kind
    // are answered with undefined after handling.
    std::string kind = TextProperty(value, "k");
    if (kind == "call") {
        HandleCall(value, reply);
        return true;
    }
    if (kind == "elements") HandleElements(value);
    else if (kind == "gone") HandleGone(value);
    ReplyUndefined(value, reply);
    return true;
}

// Reads the method "m", the document address "u", the frame flag "f" and the arguments "a"; with
// 100 arguments only the first 64 are passed on.
void WebKitView::HandleCall(JSCValue* value, WebKitScriptMessageReply* reply) {
    WebExternalCall call;
    call.method = String::FromUtf8(TextProperty(value, "m"));
    call.documentUrl = String::FromUtf8(TextProperty(value, "u"));
    JSCValue* frame = Property(value, "f");
    call.frame = frame != nullptr && jsc_value_to_boolean(frame);
    if (frame != nullptr) g_object_unref(frame);
    JSCValue* arguments = Property(value, "a");
    int32_t count = std::min(ArrayLength(arguments), _MAX_ARGUMENTS);
    for (int32_t i = 0; i < count; ++i) {
        JSCValue* argument = jsc_value_object_get_property_at_index(arguments, guint(i));
        call.arguments.push_back(VariableOf(argument));
        if (argument != nullptr) g_object_unref(argument);
    }
    if (arguments != nullptr) g_object_unref(arguments);
    // Only methods the host lists are invoked; with no host the list is empty, so `known` is false
    // and the short-circuit never touches mHost.
    std::vector<String> methods = mHost != nullptr ? mHost->Methods() : std::vector<String>();
    Variable result;
    // The liveness flag is copied before Invoke because the host may end this view during the
    // call; if it did, only the message and reply are used afterwards, answering undefined.
    std::shared_ptr<bool> alive = mAlive;
    bool known = std::find(methods.begin(), methods.end(), call.method) != methods.end();
    bool ok = known && mHost->Invoke(this, call, &result);
    if (!*alive) {
        ReplyUndefined(value, reply);
        return;
    }
    // A method the host does not list, or an Invoke that returns false, reaches the page script as
    // an error.
    if (!ok) {
        webkit_script_message_reply_return_error_message(reply, "window.external call failed");
        return;
    }
    JSCValue* answer = ValueOf(jsc_value_get_context(value), result);
    webkit_script_message_reply_return_value(reply, answer);
    g_object_unref(answer);
}

// The path "p" places the document: empty for the top document, one index per frame level; up to
// four indices are read, and a depth above 3 drops the whole message.
void WebKitView::HandleElements(JSCValue* value) {
    Snapshot snapshot;
    JSCValue* path = Property(value, "p");
    int32_t depth = ArrayLength(path);
    for (int32_t i = 0; i < depth && i < 4; ++i) {
        JSCValue* index = jsc_value_object_get_property_at_index(path, guint(i));
        snapshot.path.push_back(index != nullptr ? jsc_value_to_int32(index) : 0);
        if (index != nullptr) g_object_unref(index);
    }
    if (path != nullptr) g_object_unref(path);
    if (depth > 3) return;
    JSCValue* found = Property(value, "e");
    // Only tags already in mTags are read; each entry is a [name, value] pair, and a name that is
    // not a string is stored empty with nameIsText false.
    for (const std::string& tag : mTags) {
        JSCValue* list = Property(found, tag.c_str());
        int32_t count = std::min(ArrayLength(list), _MAX_ELEMENTS);
        std::vector<WebElement>& out = snapshot.elements[tag];
        for (int32_t i = 0; i < count; ++i) {
            JSCValue* pair = jsc_value_object_get_property_at_index(list, guint(i));
            JSCValue* name = pair != nullptr ? jsc_value_object_get_property_at_index(pair, 0) : nullptr;
            WebElement element;
            element.nameIsText = name != nullptr && jsc_value_is_string(name);
            element.name = String::FromUtf8(TextOf(name));
            JSCValue* text = pair != nullptr ? jsc_value_object_get_property_at_index(pair, 1) : nullptr;
            element.value = String::FromUtf8(TextOf(text));
            out.push_back(std::move(element));
            for (JSCValue* v : {pair, name, text})
                if (v != nullptr) g_object_unref(v);
        }
        if (list != nullptr) g_object_unref(list);
    }
    if (found != nullptr) g_object_unref(found);
    // A report for a path already held replaces that snapshot, so a frame reporting again does not
    // duplicate its elements.
    auto it = std::find_if(mSnapshots.begin(), mSnapshots.end(), [&](const Snapshot& s) { return s.path == snapshot.path; });
    if (it != mSnapshots.end()) *it = std::move(snapshot);
    else mSnapshots.push_back(std::move(snapshot));
    // Document order: the top document, then each frame's subtree depth first.
    std::sort(mSnapshots.begin(), mSnapshots.end(), [](const Snapshot& a, const Snapshot& b) { return a.path < b.path; });
}

// Removes the snapshot at the path and every snapshot below it: gone [1] drops [1] and [1,0,2] but
// keeps [0] and [2].
void WebKitView::HandleGone(JSCValue* value) {
    std::vector<int> gone;
    JSCValue* path = Property(value, "p");
    int32_t depth = std::min(ArrayLength(path), 4);
    for (int32_t i = 0; i < depth; ++i) {
        JSCValue* index = jsc_value_object_get_property_at_index(path, guint(i));
        gone.push_back(index != nullptr ? jsc_value_to_int32(index) : 0);
        if (index != nullptr) g_object_unref(index);
    }
    if (path != nullptr) g_object_unref(path);
    // An empty path would be a prefix of every snapshot, the top document included, so it removes
    // nothing.
    if (gone.empty()) return;
    // The frame and everything inside it left the page.
    mSnapshots.erase(std::remove_if(mSnapshots.begin(), mSnapshots.end(),
                                    [&](const Snapshot& s) {
                                        return s.path.size() >= gone.size() &&
                                               std::equal(gone.begin(), gone.end(), s.path.begin());
                                    }),
                     mSnapshots.end());
}

// Tag names are lowercased in ASCII before lookup, so "PARAM" matches "param".
bool WebKitView::ReadElements(const String& tagName, std::vector<WebElement>* out) {
    if (out == nullptr) return false;
    out->clear();
    if (mView == nullptr) return false;
    std::string tag = tagName.ToUtf8();
    std::transform(tag.begin(), tag.end(), tag.begin(), [](char c) { return char(g_ascii_tolower(c)); });
    // For a new tag the list stays empty; the result only says whether a document is there.
    if (!tag.empty() && std::find(mTags.begin(), mTags.end(), tag) == mTags.end()) {
        // A tag nobody asked for before is collected from the next document
        // on, also when the question comes before any document is there (a
        // page that failed before its error document loads).
        if (mTags.size() < _MAX_TAGS) {
            // Reinstalling the user content lets the page bridge collect the new tag; once 16 tags
            // are held a new one is not added.
            mTags.push_back(tag);
            InstallUserContent();
        }
        return mCommitted;
    }
    if (!mCommitted) return false;
    // An empty tag name asks only whether a committed document exists.
    if (tag.empty()) return true;
    // Results are concatenated in snapshot order, which HandleElements keeps sorted by path (top
    // document first, then frames depth first).
    for (const Snapshot& snapshot : mSnapshots) {
        auto it = snapshot.elements.find(tag);
        if (it != snapshot.elements.end()) out->insert(out->end(), it->second.begin(), it->second.end());
    }
    return true;
}

} // namespace kavex::ui::gtk
