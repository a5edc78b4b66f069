// The bridge to the QQ game client, which talks to the running client through
// its helper library ("QQGameProcMsgHelper.dll" where the client exists).
//
// The library hands out a client object whose first word points to a table
// of functions, each called with the object as hidden first argument:
//
//   slot 0  initialise()                       non-zero on success
//   slot 1  connect(const char* name)          name in UTF-8; non-zero on success
//   slot 2  (not used)
//   slot 3  isConnected()                      non-zero when connected
//   slot 4  send(int32 size, const void* msg)  0 on success, else an error code
//   slot 5  setEventHandler(handler)
//
// Messages (little-endian, packed, no terminators; texts in UTF-8, cut at
// the last whole character that fits):
//
//   open page, type 3:  int32 3 | int32 lenC + lenD + 12 | int32 b | int32 a |
//                       int16 lenC | c (at most 63 bytes) |
//                       int16 lenD | d (at most 2047 bytes)      20 + lenC + lenD bytes
//   payment, type 6:    int32 6 | int32 n | text (n, at most 65535 bytes)   8 + n bytes
//
// The client object belongs to the launcher for the rest of the run. The QQ
// game client has no build for this platform, so on a normal system the
// library is missing and connecting reports that, as the launcher does
// wherever the library cannot be loaded; the script and the game go on
// without the bridge.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "common/String.h"
#include "platform/Module.h"

namespace kavex {

inline constexpr const char16_t* _QQ_HELPER_LIBRARY = u"QQGameProcMsgHelper.dll";
inline constexpr int32_t _QQ_MESSAGE_OPEN_PAGE = 3;
inline constexpr int32_t _QQ_MESSAGE_PAYMENT = 6;
inline constexpr uint32_t _QQ_PAGE_NAME_MAX_BYTES = 63;
inline constexpr uint32_t _QQ_PAGE_ADDRESS_MAX_BYTES = 2047;
inline constexpr uint32_t _QQ_PAYMENT_MAX_BYTES = 65535;
inline constexpr uint32_t _QQ_CLIENT_NAME_MAX_BYTES = 2047;

// The message bytes described above.
std::vector<uint8_t> buildQQOpenPageMessage(int32_t a, int32_t b, const String& c, const String& d);
std::vector<uint8_t> buildQQPaymentMessage(const String& text);
// UTF-8 of `text` cut at the last whole character within `maxBytes`.
std::string qqUtf8(const String& text, uint32_t maxBytes);

// The loaded library and the client objects made from it.
class QQClientBridge {
public:
    QQClientBridge() = default;
    ~QQClientBridge();
    QQClientBridge(const QQClientBridge&) = delete;
    QQClientBridge& operator=(const QQClientBridge&) = delete;

    bool Create(const String& name);
    bool OpenPage(int32_t a, int32_t b, const String& c, const String& d);
    bool SendPayment(const String& text);
    void Release();

    struct EventHandler;

private:
    bool IsConnected() const;
    bool Send(const std::vector<uint8_t>& message);

    Module mLibrary;
    // The newest client object, which the messages go to, and every one made.
    void* mClient = nullptr;
    std::vector<void*> mClients;
    std::vector<std::unique_ptr<EventHandler>> mHandlers;
};

// Loads the helper library when needed, creates and initialises a client
// object and connects it under `name`. False (with the reason in the log)
// when any step fails; each call creates a further client object.
bool createTencentClient(const String& name);
// Asks the QQ client to open a page; false without a connected client.
bool openQQPage(int32_t a, int32_t b, const String& c, const String& d);
// Passes a payment request to the QQ client.
bool sendQQPayment(const String& text);
// At teardown: hands the client object back to the library and unloads it.
void releaseTencentClient();

} // namespace kavex
