/*
 * Drives a helper library's client object through raw function-table slots to send two binary
 * messages: open page and payment. Create loads the library once, creates a client, initialises
 * it, attaches a do-nothing event handler and connects under a name. OpenPage and SendPayment then
 * check the connection and send a message laid out by the build functions. The bridge lives as a
 * shared pointer in the launcher state: Bridge creates it on demand, openQQPage only uses an
 * existing one, and releaseTencentClient hands back every created client, unloads the library and
 * drops the bridge.
 */
#include "launcher/services/TencentBridge.h"

#include <cstring>

#include "common/Log.h"
#include "common/StringEncoding.h"
#include "launcher/state/LauncherState.h"

namespace kavex {

namespace {

using InitialiseFunction = int32_t (*)(void* self);
using ConnectFunction = int32_t (*)(void* self, const char* name);
using IsConnectedFunction = int32_t (*)(void* self);
using SendFunction = uint32_t (*)(void* self, int32_t size, const void* message);
using SetEventHandlerFunction = void (*)(void* self, void* handler);
using CreateObjectFunction = void* (*)();
using ReleaseObjectFunction = void (*)(void* object);

enum ClientSlot : size_t { _SLOT_INITIALISE = 0, _SLOT_CONNECT = 1, _SLOT_IS_CONNECTED = 3, _SLOT_SEND = 4, _SLOT_SET_HANDLER = 5 };

template <typename Function>
Function Slot(void* object, size_t index) {
    // The object's first word is read as a pointer to its function table, and the entry at index
    // is cast to the requested function type.
    void* const* table = *static_cast<void* const* const*>(object);
    return reinterpret_cast<Function>(table[index]);
}

// The client's events are of no use to the launcher; the handler takes them
// and does nothing.
void IgnoreOne(void*, intptr_t) {}
void IgnoreTwo(void*, intptr_t, intptr_t) {}
void IgnoreThree(void*, intptr_t, intptr_t, intptr_t) {}
// The handler's table holds four no-op entries; the first and third take one argument.
void* const _EVENT_HANDLER_TABLE[] = {reinterpret_cast<void*>(&IgnoreOne), reinterpret_cast<void*>(&IgnoreTwo),
                                      reinterpret_cast<void*>(&IgnoreOne), reinterpret_cast<void*>(&IgnoreThree)};

void PutInt32(std::vector<uint8_t>& out, int32_t value) {
    const auto bits = static_cast<uint32_t>(value);
    // Written little-endian: 0x01020304 becomes the bytes 04 03 02 01.
    for (int shift = 0; shift < 32; shift += 8) out.push_back(uint8_t(bits >> shift));
}

// Writes the low 16 bits, low byte first; a longer length loses its high bits.
void PutInt16(std::vector<uint8_t>& out, uint32_t value) {
    out.push_back(uint8_t(value));
    out.push_back(uint8_t(value >> 8));
}

QQClientBridge& Bridge() {
    LauncherState& state = GetLauncherState();
    if (!state.mQQClient) state.mQQClient = std::make_shared<QQClientBridge>();
    return *state.mQQClient;
}

} // namespace

// Laid out as the library expects an event handler object: the table first.
struct QQClientBridge::EventHandler {
    void* const* mTable = _EVENT_HANDLER_TABLE;
};

std::string qqUtf8(const String& text, uint32_t maxBytes) {
    // The system code page is UTF-8 here and its converter cuts at a whole
    // character; the capacity counts the terminator, which is not sent.
    std::string bytes(size_t(maxBytes) + 1, '\0');
    // The buffer holds maxBytes plus one for the terminator and is cut back to the length the
    // converter returns.
    const _dword length = Utf16ToAnsi(text.Text(), int32_t(text.Length()), bytes.data(), maxBytes + 1);
    bytes.resize(length);
    return bytes;
}

std::vector<uint8_t> buildQQOpenPageMessage(int32_t a, int32_t b, const String& c, const String& d) {
    const std::string name = qqUtf8(c, _QQ_PAGE_NAME_MAX_BYTES);
    const std::string address = qqUtf8(d, _QQ_PAGE_ADDRESS_MAX_BYTES);
    std::vector<uint8_t> message;
    message.reserve(20 + name.size() + address.size());
    PutInt32(message, _QQ_MESSAGE_OPEN_PAGE);
    // The length counts everything after this field: 4 bytes for b, 4 for a and two 2-byte
    // lengths, hence 12 plus the text. A 2-byte name and a 3-byte address give 17; with the 8-byte
    // header that makes a 25-byte message, matching the reserve above.
    PutInt32(message, int32_t(name.size() + address.size() + 12));
    // b is written before a.
    PutInt32(message, b);
    PutInt32(message, a);
    PutInt16(message, uint32_t(name.size()));
    message.insert(message.end(), name.begin(), name.end());
    PutInt16(message, uint32_t(address.size()));
    message.insert(message.end(), address.begin(), address.end());
    return message;
}

std::vector<uint8_t> buildQQPaymentMessage(const String& text) {
    const std::string bytes = qqUtf8(text, _QQ_PAYMENT_MAX_BYTES);
    std::vector<uint8_t> message;
    message.reserve(8 + bytes.size());
    PutInt32(message, _QQ_MESSAGE_PAYMENT);
    // The header is the message code and the text's byte count, followed by the text, so a 5-byte
    // text makes a 13-byte message.
    PutInt32(message, int32_t(bytes.size()));
    message.insert(message.end(), bytes.begin(), bytes.end());
    return message;
}

QQClientBridge::~QQClientBridge() { Release(); }

bool QQClientBridge::Create(const String& name) {
    if (!mLibrary.IsLoaded() && !mLibrary.Load(_QQ_HELPER_LIBRARY)) {
        Failure(u"[MC] Load QQGameProcMsgHelper library failed!");
        return false;
    }
    auto create = reinterpret_cast<CreateObjectFunction>(mLibrary.FindSymbol("CreateClientProcMsgObject"));
    if (create == nullptr) {
        Failure(u"[MC] Load QQGameProcMsgHelper function failed!");
        return false;
    }
    void* client = create();
    if (client == nullptr) {
        Failure(u"[MC] Create tencent client object failed!");
        return false;
    }
    // Every object is handed back at teardown, not only the newest.
    mClients.push_back(client);
    mClient = client;
    if (Slot<InitialiseFunction>(mClient, _SLOT_INITIALISE)(mClient) == 0) {
        Failure(u"[MC] Init tencent client fail");
        return false;
    }
    // A fresh handler is created for each Create and stays alive in mHandlers until Release.
    mHandlers.push_back(std::make_unique<EventHandler>());
    Slot<SetEventHandlerFunction>(mClient, _SLOT_SET_HANDLER)(mClient, mHandlers.back().get());
    const std::string clientName = qqUtf8(name, _QQ_CLIENT_NAME_MAX_BYTES);
    if (Slot<ConnectFunction>(mClient, _SLOT_CONNECT)(mClient, clientName.c_str()) == 0) {
        Failure(u"[MC] Connect tencent client failed: %ls", name.Text());
        return false;
    }
    Trace(u"[MC] Create tencent client object Success!");
    return true;
}

bool QQClientBridge::IsConnected() const {
    return mClient != nullptr && Slot<IsConnectedFunction>(mClient, _SLOT_IS_CONNECTED)(mClient) != 0;
}

bool QQClientBridge::Send(const std::vector<uint8_t>& message) {
    const uint32_t code = Slot<SendFunction>(mClient, _SLOT_SEND)(mClient, int32_t(message.size()), message.data());
    // A zero code from the library's send means success; any other code is logged.
    if (code == 0) {
        Trace(u"[MC] Send msg to tencent client success!");
        return true;
    }
    Failure(u"[MC] Send msg to tencent client failed! Error Code:%u", code);
    return false;
}

bool QQClientBridge::OpenPage(int32_t a, int32_t b, const String& c, const String& d) {
    // Returns false without logging when not connected, unlike SendPayment, which logs why it gave
    // up.
    if (!IsConnected()) return false;
    return Send(buildQQOpenPageMessage(a, b, c, d));
}

bool QQClientBridge::SendPayment(const String& text) {
    if (mClient == nullptr) {
        Failure(u"[MC] Client not ready");
        return false;
    }
    if (!IsConnected()) {
        Failure(u"[MC] Client not connected");
        return false;
    }
    return Send(buildQQPaymentMessage(text));
}

void QQClientBridge::Release() {
    // Clients are handed back only while the library is loaded and the release symbol resolves;
    // the list is cleared either way.
    if (mLibrary.IsLoaded() && !mClients.empty()) {
        auto release = reinterpret_cast<ReleaseObjectFunction>(mLibrary.FindSymbol("ReleaseClientProcMsgObject"));
        if (release != nullptr) {
            for (void* client : mClients) release(client);
        }
    }
    mClients.clear();
    mClient = nullptr;
    mLibrary.Unload();
    // The library holds no handler any more once it is unloaded.
    mHandlers.clear();
}

bool createTencentClient(const String& name) { return Bridge().Create(name); }

bool openQQPage(int32_t a, int32_t b, const String& c, const String& d) {
    LauncherState& state = GetLauncherState();
    // Uses only an existing bridge and returns false when there is none, without creating one.
    return state.mQQClient && state.mQQClient->OpenPage(a, b, c, d);
}

// Creates an empty bridge when none exists; that bridge's SendPayment then logs that the client is
// not ready.
bool sendQQPayment(const String& text) { return Bridge().SendPayment(text); }

void releaseTencentClient() {
    LauncherState& state = GetLauncherState();
    if (state.mQQClient) state.mQQClient->Release();
    // The explicit Release hands the clients back now, even if another holder keeps the shared
    // bridge alive.
    state.mQQClient.reset();
}

} // namespace kavex
