// The `_WM_INVOKE` command vocabulary of the game.
//
// Arguments are the elements of the argument list: "string" arguments read
// as text (another type reads as empty), "integer" arguments as int32 (float
// and double truncated toward zero, text and other kinds 0), "boolean"
// arguments only when the value has the bool type. Commands with too few
// arguments log the count and answer false.
#include <cmath>

#include "common/Log.h"
#include "launcher/web/HostMessages.h"
#include "launcher/web/PageManager.h"
#include "launcher/web/WebHostLink.h"
#include "launcher/windows/MainWindow.h"
#include "platform/Process.h"
#include "ui/Window.h"

namespace kavex {

using namespace ui;

namespace {

class Arguments {
public:
    explicit Arguments(InvokeArguments* list) : mList(list) {}

    bool HasList() const { return mList != nullptr; }
    int32_t Count() const { return mList != nullptr ? int32_t(mList->mArguments.ChildCount()) : 0; }

    String Text(int32_t index) const {
        const Variable* value = At(index);
        return value != nullptr ? value->GetText() : String();
    }
    int32_t Integer(int32_t index) const {
        const Variable* value = At(index);
        if (value == nullptr || value->IsArray()) return 0;
        switch (value->TypeCode()) {
        case Variable::_TYPE_FLOAT:
        case Variable::_TYPE_DOUBLE: {
            const double number = std::trunc(value->GetDouble());
            // Out of range (or not a number): no meaningful int32.
            if (!(number >= -2147483648.0 && number <= 2147483647.0)) return 0;
            return int32_t(number);
        }
        case Variable::_TYPE_BOOL:
        case Variable::_TYPE_CHAR16:
        case Variable::_TYPE_INT8:
        case Variable::_TYPE_INT16:
        case Variable::_TYPE_INT32:
        case Variable::_TYPE_INT64:
        case Variable::_TYPE_UINT8:
        case Variable::_TYPE_UINT16:
        case Variable::_TYPE_UINT32:
        case Variable::_TYPE_UINT64:
            return value->GetInt32();
        default:
            return 0;
        }
    }
    bool Boolean(int32_t index, bool fallback) const {
        const Variable* value = At(index);
        if (value == nullptr || value->Type() != Variable::_TYPE_BOOL) return fallback;
        return value->GetBool();
    }
    void SetResult(bool result) {
        if (mList != nullptr) mList->mResult.SetBool(result);
    }

private:
    const Variable* At(int32_t index) const {
        return mList != nullptr && index >= 0 ? mList->mArguments.Child(_dword(index)) : nullptr;
    }
    InvokeArguments* mList;
};

void Refresh(const Arguments& arguments) {
    if (!arguments.HasList()) return;
    if (arguments.Count() < 1) {
        // Nothing to go to: the game stage goes on as it is.
        Trace(u"[MC] Refresh param count error %d", arguments.Count());
        return;
    }
    pageManager().switchLocation(arguments.Text(0), false);
    PostQuitMessage(0);
}

void MaximizeWindow() {
    MainWindow* main = currentMainWindow();
    if (main == nullptr) return;
    main->mLoadingMode = false;
    if (main->mHwnd != nullptr) ShowWindow(main->mHwnd, SW_MAXIMIZE);
}

void Button(Arguments& arguments) {
    if (arguments.Count() < 2) {
        Trace(u"[MC] Button param count error %d", arguments.Count());
        arguments.SetResult(false);
        return;
    }
    if (!(arguments.Text(0) == u"close")) return;
    const String action = arguments.Text(1);
    if (action == u"hide" || action == u"show") {
        webHostServices().UpdateTitleBarItem(_CMD_CLOSE, nullptr, action == u"show" ? 255 : 0);
        if (HWND main = mainWindowHandle()) SendMessage(main, WM_NCACTIVATE, 1, 0);
    } else if (action == u"reg") {
        webHostSettings().mCloseRegistered = true;
    } else if (action == u"unreg") {
        webHostSettings().mCloseRegistered = false;
    }
}

void OpenVideo(Arguments& arguments) {
    if (arguments.Count() <= 5) {
        Trace(u"[MC] Openvideo / QQpay param count error %d", arguments.Count());
        arguments.SetResult(false);
        return;
    }
    const int32_t x = arguments.Integer(0), y = arguments.Integer(1);
    const int32_t width = arguments.Integer(2), height = arguments.Integer(3);
    const String title = arguments.Text(4), url = arguments.Text(5);
    const bool scrollBars = arguments.Boolean(6, false);
    Trace(u"[MC] Openvideo / QQpay: %d,%d,%d,%d,%ls,%ls,%d", x, y, width, height, title.Text(), url.Text(),
          scrollBars ? 1 : 0);
    arguments.SetResult(pageManager().openVideoWindow(x, y, width, height, title, url, scrollBars));
}

void QqPay2(Arguments& arguments) {
    if (arguments.Count() < 1) {
        Trace(u"[MC] QQpay2 param count error %d", arguments.Count());
        arguments.SetResult(false);
        return;
    }
    const String text = arguments.Text(0);
    Trace(u"[MC] QQpay2: %ls", text.Text());
    arguments.SetResult(webHostServices().QqPay(text));
}

// Opens the target the way the desktop opens a file or an address, as one
// item: quoted, so blanks stay inside it. A double quote would end the
// quoting and let the game's text add further items, so such a target is
// refused.
bool OpenTarget(const String& target) {
    if (target.IsEmpty()) return false;
    if (target.IndexOf(u'"') >= 0) {
        Failure(u"[MC] launch target refused: it holds a double quote");
        return false;
    }
    return Process::ShellOpen(u"\"" + target + u"\"");
}

void Launch(Arguments& arguments) {
    if (arguments.Count() < 1) {
        Trace(u"[MC] launch param count error %d", arguments.Count());
        arguments.SetResult(false);
        return;
    }
    const String target = arguments.Text(0);
    Trace(u"[MC] launch: %ls", target.Text());
    arguments.SetResult(OpenTarget(target));
}

} // namespace

void handleInvokeCommand(const char16_t* commandText, InvokeArguments* list) {
    const String command(commandText != nullptr ? commandText : u"");
    Trace(u"[MC] _WM_INVOKE called, %ls", command.Text());
    const WebHostSettings& settings = webHostSettings();
    if (command == settings.mKickFunction) {
        const String& target = !settings.mExitUrl.IsEmpty() ? settings.mExitUrl : settings.mServerLogoutUrl;
        if (target.IsEmpty()) return;
        Trace(u"[MC] Logoff to %ls", target.Text());
        pageManager().switchLocation(target, false);
        PostQuitMessage(0);
        return;
    }
    Arguments arguments(list);
    if (command == u"refresh") {
        Refresh(arguments);
    } else if (command == u"logindone") {
        webHostSettings().mLoginDone = true;
    } else if (command == u"maxwin") {
        MaximizeWindow();
    } else if (command == u"button") {
        Button(arguments);
    } else if (command == u"openvideo" || command == u"qqpay") {
        OpenVideo(arguments);
    } else if (command == u"qqpay2") {
        QqPay2(arguments);
    } else if (command == u"launch") {
        Launch(arguments);
    } else {
        webHostServices().PassToLoader(_WM_INVOKE, reinterpret_cast<WPARAM>(commandText),
                                       reinterpret_cast<LPARAM>(list));
    }
}

} // namespace kavex
