// The native menu bar of a top-level window and modal message boxes (see GtkDesktop.h).
#include <algorithm>

#include "ui/DialogTexts.h"
#include "ui/WindowInput.h"
#include "ui/gtk/GtkDesktop.h"

namespace kavex::ui::gtk {

namespace {

// Menu texts mark their access key with '&' ("&&" is a plain ampersand);
// GTK marks it with '_', so underscores of the text are doubled.
std::string MnemonicText(const String& text) {
    std::string in = text.ToUtf8(), out;
    for (size_t i = 0; i < in.size(); ++i) {
        if (in[i] == '_') out += "__";
        else if (in[i] == '&' && i + 1 < in.size() && in[i + 1] == '&') out += '&', ++i;
        else if (in[i] == '&') out += '_';
        else out += in[i];
    }
    return out;
}

struct MenuCommand {
    HWND hwnd;
    uint32_t id;
};

void Activated(GtkMenuItem*, gpointer data) {
    auto* command = static_cast<MenuCommand*>(data);
    InjectMenuCommand(command->hwnd, command->id);
}

void FreeCommand(gpointer data, GClosure*) { delete static_cast<MenuCommand*>(data); }

void AddItems(GtkWidget* shell, HWND hwnd, const std::vector<NativeMenuItem>& items, int depth) {
    for (const NativeMenuItem& item : items) {
        if (item.text.Length() == 0 && item.children.empty()) {
            gtk_menu_shell_append(GTK_MENU_SHELL(shell), gtk_separator_menu_item_new());
            continue;
        }
        GtkWidget* widget = gtk_menu_item_new_with_mnemonic(MnemonicText(item.text).c_str());
        // Menus nest only as deep as a person would open them; a cycle-free
        // but absurd tree from a script stops here instead of exhausting the stack.
        if (!item.children.empty() && depth < 8) {
            GtkWidget* submenu = gtk_menu_new();
            AddItems(submenu, hwnd, item.children, depth + 1);
            gtk_menu_item_set_submenu(GTK_MENU_ITEM(widget), submenu);
        } else if (item.children.empty()) {
            g_signal_connect_data(widget, "activate", G_CALLBACK(Activated), new MenuCommand{hwnd, item.id},
                                  FreeCommand, GConnectFlags(0));
        }
        gtk_menu_shell_append(GTK_MENU_SHELL(shell), widget);
    }
}

} // namespace

bool GtkDesktop::SetNativeMenu(HWND hwnd, const std::vector<NativeMenuItem>* items) {
    TopWindow* top = FindTop(hwnd);
    if (top == nullptr) return false;
    if (top->menuBar != nullptr) {
        gtk_widget_destroy(top->menuBar);
        top->menuBar = nullptr;
    }
    if (items == nullptr) return true;
    top->menuBar = gtk_menu_bar_new();
    AddItems(top->menuBar, hwnd, *items, 0);
    gtk_fixed_put(GTK_FIXED(top->fixed), top->menuBar, 0, 0);
    gtk_widget_show_all(top->menuBar);
    PlaceMenuBar(top);
    return true;
}

void GtkDesktop::PlaceMenuBar(TopWindow* top) {
    if (top->menuBar == nullptr) return;
    // The bar covers the menu row the core leaves between the caption and the client area.
    RECT window;
    POINT client{0, 0};
    if (!GetWindowRect(top->hwnd, &window) || !ClientToScreen(top->hwnd, &client)) return;
    int32_t height = GetSystemMetrics(SM_CYMENU);
    int32_t left = client.x - window.left, bottom = client.y - window.top;
    RECT clientRect;
    GetClientRect(top->hwnd, &clientRect);
    gtk_fixed_move(GTK_FIXED(top->fixed), top->menuBar, left, std::max(bottom - height, 0));
    gtk_widget_set_size_request(top->menuBar, std::max(clientRect.Width(), 1), height);
}

int32_t GtkDesktop::MessageBox(HWND owner, const String& text, const String& caption, uint32_t type) {
    GtkMessageType kind = GTK_MESSAGE_OTHER;
    switch (type & 0xF0) {
    case MB_ICONERROR: kind = GTK_MESSAGE_ERROR; break;
    case MB_ICONQUESTION: kind = GTK_MESSAGE_QUESTION; break;
    case MB_ICONWARNING: kind = GTK_MESSAGE_WARNING; break;
    case MB_ICONINFORMATION: kind = GTK_MESSAGE_INFO; break;
    default: break;
    }
    uint32_t buttons = type & 0xF;
    GtkWidget* parent = owner != nullptr ? NativeTopLevelOf(owner) : nullptr;
    GtkWidget* dialog = gtk_message_dialog_new(parent != nullptr && gtk_widget_get_visible(parent) ? GTK_WINDOW(parent) : nullptr,
                                               GTK_DIALOG_MODAL, kind, GTK_BUTTONS_NONE, "%s", text.ToUtf8().c_str());
    // The buttons speak the program's language, and Return gives the safe
    // answer: a player typing on when the box comes up must not say yes.
    const DialogButtonTexts words = DialogButtonTextsFor(DialogLanguage());
    GtkResponseType safe = GTK_RESPONSE_OK;
    if (buttons == MB_YESNO) {
        gtk_dialog_add_buttons(GTK_DIALOG(dialog), words.no, GTK_RESPONSE_NO, words.yes, GTK_RESPONSE_YES, nullptr);
        safe = GTK_RESPONSE_NO;
    } else if (buttons == MB_OKCANCEL) {
        gtk_dialog_add_buttons(GTK_DIALOG(dialog), words.cancel, GTK_RESPONSE_CANCEL, words.ok, GTK_RESPONSE_OK, nullptr);
        safe = GTK_RESPONSE_CANCEL;
    } else {
        gtk_dialog_add_button(GTK_DIALOG(dialog), words.ok, GTK_RESPONSE_OK);
    }
    gtk_dialog_set_default_response(GTK_DIALOG(dialog), safe);
    if (GtkWidget* button = gtk_dialog_get_widget_for_response(GTK_DIALOG(dialog), safe)) gtk_widget_grab_focus(button);
    gtk_window_set_title(GTK_WINDOW(dialog), caption.ToUtf8().c_str());
    gtk_window_set_keep_above(GTK_WINDOW(dialog), TRUE);
    gint response = gtk_dialog_run(GTK_DIALOG(dialog));
    gtk_widget_destroy(dialog);
    switch (response) {
    case GTK_RESPONSE_OK: return IDOK;
    case GTK_RESPONSE_YES: return IDYES;
    case GTK_RESPONSE_NO: return IDNO;
    case GTK_RESPONSE_CANCEL: return IDCANCEL;
    default:
        // Closing the box answers as its escape button would.
        return buttons == MB_YESNO ? IDNO : buttons == MB_OKCANCEL ? IDCANCEL : IDOK;
    }
}

} // namespace kavex::ui::gtk
