// The user script of the WebKitGTK engine (see WebKitBridge.h).
#include "ui/webkit/WebKitBridge.h"

namespace kavex::ui::gtk {

namespace {

// A JavaScript string literal of any text: everything outside plain
// printable ASCII is escaped, so names from anywhere cannot end the literal.
std::string Literal(const std::string& text) {
    // Each escaped byte becomes "\x" and two lowercase digits from this table: the high nibble,
    // then the low one.
    static const char _HEX[] = "0123456789abcdef";
    std::string out = "\"";
    // Bytes are read as unsigned char so that UTF-8 bytes compare as 0x80 or more, not as negative
    // values, and fall through to the last branch.
    for (unsigned char c : text) {
        // Only printable ASCII other than the quote, backslash and angle brackets is copied as is.
        // A quote (0x22) becomes \x22, a newline (0x0A) becomes \x0a, and a control byte such as
        // 0x01 becomes \x01.
        if (c >= 0x20 && c < 0x7F && c != '"' && c != '\\' && c != '<' && c != '>') out += char(c);
        else if (c < 0x80) out += std::string("\\x") + _HEX[c >> 4] + _HEX[c & 15];
        else out += char(c); // UTF-8 continuation and lead bytes stay as they are
    }
    // The closing quote is added after the loop, so an empty text gives the literal "" (two
    // quotes).
    return out + "\"";
}

// Builds a JavaScript array literal of the items, each passed through Literal; an empty vector
// gives "[]".
std::string List(const std::vector<std::string>& items) {
    std::string out = "[";
    // The comma goes before every item except the first, so {"a", "b"} becomes ["a","b"] with no
    // trailing comma.
    for (size_t i = 0; i < items.size(); ++i) out += (i ? "," : "") + Literal(items[i]);
    return out + "]";
}

// The frame limits are those of the engine interface: the first five frames
// of each document, three levels deep.
constexpr const char* _BODY = R"JS(
  var handler = window.webkit && window.webkit.messageHandlers && window.webkit.messageHandlers.kavex;
  if (!handler) return;
  var post = handler.postMessage.bind(handler);
  var later = window.setTimeout.bind(window);
  var Observer = window.MutationObserver;
  var isFrame = window !== window.top;
  function path() {
    var p = [], w = window;
    try {
      while (w !== w.parent) {
        var parent = w.parent, n = parent.frames.length, i = 0;
        for (; i < n; i++) if (parent.frames[i] === w) break;
        if (i >= n || i >= 5) return null;
        p.unshift(i);
        w = parent;
      }
    } catch (e) { return null; }
    return p.length > 3 ? null : p;
  }
  function argument(v) {
    if (v === null || v === undefined) return null;
    var t = typeof v;
    return (t === 'string' || t === 'number' || t === 'boolean') ? v : String(v);
  }
  var answers = {};
  var external = {};
  METHODS.forEach(function (m) {
    external[m] = function () {
      if (m === 'ismc') return true;
      var a = [];
      for (var i = 0; i < arguments.length; i++) a.push(argument(arguments[i]));
      var reply = post({n: SECRET, k: 'call', m: m, a: a, u: String(location.href), f: isFrame});
      if (reply && typeof reply.then === 'function') reply.then(function (r) { answers[m] = r; }, function () {});
      return answers[m];
    };
  });
  Object.freeze(external);
  try { Object.defineProperty(window, 'external', {value: external, configurable: false, writable: false}); }
  catch (e) { try { window.external = external; } catch (e2) {} }
  var pending = false;
  function snapshot() {
    pending = false;
    var p = path();
    if (!p) return;
    var found = {};
    TAGS.forEach(function (t) {
      var list = [], elements = document.getElementsByTagName(t);
      for (var j = 0; j < elements.length; j++) {
        var name = elements[j].getAttribute('name');
        list.push([name, elements[j].getAttribute('value') || '']);
      }
      found[t] = list;
    });
    post({n: SECRET, k: 'elements', p: p, u: String(location.href), e: found});
  }
  function schedule() { if (!pending) { pending = true; later(snapshot, 0); } }
  document.addEventListener('DOMContentLoaded', function () {
    snapshot();
    new Observer(schedule).observe(document, {subtree: true, childList: true, attributes: true,
                                              attributeFilter: ['name', 'value']});
  });
  window.addEventListener('load', schedule);
  window.addEventListener('pagehide', function () {
    var p = path();
    if (p && p.length) post({n: SECRET, k: 'gone', p: p});
  });
)JS";

} // namespace

// The script's secret, method names and tags are baked into the text, so a change to any of them
// needs a new script installed before it reaches later documents.
std::string BridgeScript(const std::string& secret, const std::vector<std::string>& methods,
                         const std::vector<std::string>& tags) {
    // The body runs inside a strict-mode function expression called at once. Its early "return"
    // when the handler is missing is legal only inside that function. SECRET, METHODS and TAGS are
    // declared before the body because it reads them as soon as it runs, for example in
    // METHODS.forEach.
    return "(function () {\n  'use strict';\n  var SECRET = " + Literal(secret) + ", METHODS = " + List(methods) +
           ", TAGS = " + List(tags) + ";" + _BODY + "})();\n";
}

} // namespace kavex::ui::gtk
