// A stand-in for the QQ game client's helper library: it hands out client
// objects laid out as the real ones (a function table first, each function
// taking the object as its first argument), records what the launcher sends
// and answers as the test tells it through the environment:
//
//   FAKE_QQ_FAIL   "create" (no object), "init" or "connect"
//   FAKE_QQ_SEND   the code send() returns (default 0)
#include <cstdint>
#include <cstdlib>
#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

namespace {

struct Client;
using Slot = void*;

struct Client {
    Slot* mTable = nullptr;
    bool mConnected = false;
    void* mHandler = nullptr;
    std::string mName;
};

struct Record {
    std::vector<std::vector<uint8_t>> mMessages;
    std::string mLastName;
    int mCreated = 0;
    int mReleased = 0;
    void* mLastHandler = nullptr;
};

Record gRecord;

bool FailsAt(const char* step) {
    const char* fail = std::getenv("FAKE_QQ_FAIL");
    return fail != nullptr && std::strcmp(fail, step) == 0;
}

int32_t Initialise(Client*) { return FailsAt("init") ? 0 : 1; }

int32_t Connect(Client* self, const char* name) {
    if (FailsAt("connect")) return 0;
    self->mName = name;
    gRecord.mLastName = name;
    self->mConnected = true;
    return 1;
}

int32_t Unused(Client*) { return 0; }

int32_t IsConnected(Client* self) { return self->mConnected ? 1 : 0; }

uint32_t Send(Client*, int32_t size, const void* message) {
    const auto* bytes = static_cast<const uint8_t*>(message);
    gRecord.mMessages.emplace_back(bytes, bytes + size);
    const char* code = std::getenv("FAKE_QQ_SEND");
    return code != nullptr ? uint32_t(std::strtoul(code, nullptr, 10)) : 0;
}

void SetEventHandler(Client* self, void* handler) {
    self->mHandler = handler;
    gRecord.mLastHandler = handler;
}

Slot gTable[] = {reinterpret_cast<Slot>(&Initialise), reinterpret_cast<Slot>(&Connect), reinterpret_cast<Slot>(&Unused),
                 reinterpret_cast<Slot>(&IsConnected), reinterpret_cast<Slot>(&Send),
                 reinterpret_cast<Slot>(&SetEventHandler)};

} // namespace

extern "C" {

__attribute__((visibility("default"))) void* CreateClientProcMsgObject() {
    if (FailsAt("create")) return nullptr;
    ++gRecord.mCreated;
    auto* client = new Client();
    client->mTable = gTable;
    return client;
}

__attribute__((visibility("default"))) void ReleaseClientProcMsgObject(void* object) {
    ++gRecord.mReleased;
    delete static_cast<Client*>(object);
}

// What the tests read back.
__attribute__((visibility("default"))) int FakeQQMessageCount() { return int(gRecord.mMessages.size()); }

__attribute__((visibility("default"))) int FakeQQMessage(int index, void* out, int capacity) {
    if (index < 0 || index >= int(gRecord.mMessages.size())) return -1;
    const auto& message = gRecord.mMessages[size_t(index)];
    std::memcpy(out, message.data(), std::min<size_t>(message.size(), size_t(capacity)));
    return int(message.size());
}

__attribute__((visibility("default"))) const char* FakeQQLastName() { return gRecord.mLastName.c_str(); }
__attribute__((visibility("default"))) int FakeQQCreated() { return gRecord.mCreated; }
__attribute__((visibility("default"))) int FakeQQReleased() { return gRecord.mReleased; }

// The handler's table: four functions, none of which may fail when called.
__attribute__((visibility("default"))) int FakeQQCallHandler() {
    if (gRecord.mLastHandler == nullptr) return 0;
    Slot* table = *static_cast<Slot**>(gRecord.mLastHandler);
    reinterpret_cast<void (*)(void*, intptr_t)>(table[0])(gRecord.mLastHandler, 1);
    reinterpret_cast<void (*)(void*, intptr_t, intptr_t)>(table[1])(gRecord.mLastHandler, 1, 2);
    reinterpret_cast<void (*)(void*, intptr_t)>(table[2])(gRecord.mLastHandler, 1);
    reinterpret_cast<void (*)(void*, intptr_t, intptr_t, intptr_t)>(table[3])(gRecord.mLastHandler, 1, 2, 3);
    return 1;
}
}
