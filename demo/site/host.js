// The pages' side of the micro-client: calls on window.external, made only
// when the page runs inside the program, so that every page also works in an
// ordinary browser (which has no such methods).
var KavexHost = (function () {
  function has(name) {
    try {
      return !!window.external && typeof window.external[name] === "function";
    } catch (e) {
      return false;
    }
  }
  function call(name, args) {
    if (!has(name)) return undefined;
    try {
      return window.external[name].apply(window.external, args || []);
    } catch (e) {
      return undefined;
    }
  }
  return {
    // True inside the micro-client.
    inClient: function () { return call("ismc") === true; },
    // Names the game server in the main window's menu bar.
    serverName: function (name) { call("getGsName", [String(name)]); },
    // Makes the IM menu item blink: a message is waiting.
    newMessage: function () { call("getNewMsg"); },
    // A line for the program's log.
    log: function (text) { call("consoleMsg", [String(text)]); }
  };
})();

// Marks the document so the style sheet can show what fits where it runs.
document.documentElement.className += KavexHost.inClient() ? " in-client" : " in-browser";
