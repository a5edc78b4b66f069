// Singleton: a type with one process-wide instance, registered on construction.
//
//   class ResourceManager : public Singleton<ResourceManager> { ... };
//   ResourceManager::Instance() // the live instance or null
//
// Constructing a second instance reports "sSingleton == _null" and leaves the
// first one registered.
#pragma once

#include "common/Log.h"

namespace kavex {

template <typename T> class Singleton {
public:
    static T* Instance() { return sSingleton; }

    Singleton(const Singleton&) = delete;
    Singleton& operator=(const Singleton&) = delete;

protected:
    Singleton()
    {
        KX_ASSERT_TEXT(sSingleton == nullptr, u"sSingleton == _null");
        if (sSingleton == nullptr)
            sSingleton = static_cast<T*>(this);
    }
    ~Singleton()
    {
        if (sSingleton == static_cast<T*>(this))
            sSingleton = nullptr;
    }

private:
    static inline T* sSingleton = nullptr;
};

} // namespace kavex
