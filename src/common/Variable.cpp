/*
 * Implements the variant value tree. ClearValue is the single release path: the destructor, the
 * assignments, Reset and, through SetScalarType, every setter go through it. CopyFrom makes a deep
 * copy of the owned text or bytes, the children, the template and the count child. MoveFrom takes
 * those pointers over and leaves the source with nothing to free. Array helpers keep the "#" count
 * child in step through UpdateCount after MakeArray and after each AppendElement.
 */
#include "common/Variable.h"

#include <cstring>

#include "common/Log.h"
#include "common/Memory.h"
#include "common/StringFormatter.h"

namespace kavex {

namespace {

// Index 3 gives "[3]".
String ElementName(_dword index) { return StringFormatter::Format(u"[%d]", static_cast<int>(index)); }

// Char16 counts as unsigned in IsUnsignedCode, not here.
bool IsSignedCode(_dword code) {
    return code == Variable::_TYPE_INT8 || code == Variable::_TYPE_INT16 || code == Variable::_TYPE_INT32 ||
           code == Variable::_TYPE_INT64;
}

bool IsUnsignedCode(_dword code) {
    return code == Variable::_TYPE_CHAR16 || code == Variable::_TYPE_UINT8 || code == Variable::_TYPE_UINT16 ||
           code == Variable::_TYPE_UINT32 || code == Variable::_TYPE_UINT64;
}

} // namespace

// Members start at their defaults, so CopyFrom overwrites nothing it would have to release.
Variable::Variable(const Variable& other) { CopyFrom(other); }

Variable::Variable(Variable&& other) noexcept { MoveFrom(other); }

Variable& Variable::operator=(const Variable& other) {
    if (this != &other) {
        // Copy first: `other` may be one of our own children.
        Variable copy(other);
        // The old value goes before the copy's pointers are taken, since MoveFrom overwrites
        // without releasing.
        ClearValue();
        MoveFrom(copy);
    }
    return *this;
}

Variable& Variable::operator=(Variable&& other) noexcept {
    if (this != &other) {
        // The moved-from side ends with type none and no owned pointers, so its destructor frees
        // nothing twice.
        ClearValue();
        MoveFrom(other);
    }
    return *this;
}

Variable::~Variable() { ClearValue(); }

void Variable::ClearValue() {
    if (mReleaseHook != nullptr) {
        // The hook runs first, while the value is still intact.
        mReleaseHook(this, 1);
    }
    if (mType == _TYPE_TEXT || mType == _TYPE_BYTES) {
        // Only text and bytes own mPointer; an object pointer is left alone.
        HeapFree(mPointer);
    }
    mPointer = nullptr;
    mLength = 0;
    mValue.u = 0;
    // Children, template and count child are owned and deleted recursively through their
    // destructors.
    for (Variable* child : mChildren) {
        delete child;
    }
    mChildren.clear();
    delete mTemplate;
    mTemplate = nullptr;
    delete mCount;
    mCount = nullptr;
    // Name, numeric key and release hook survive, so a node reset by a setter keeps its place and
    // key in the parent.
    mType = _TYPE_NONE;
}

void Variable::CopyFrom(const Variable& other) {
    mName = other.mName;
    mType = other.mType;
    mValue = other.mValue;
    mNumericKey = other.mNumericKey;
    mHasNumericKey = other.mHasNumericKey;
    mReleaseHook = other.mReleaseHook;
    mLength = other.mLength;
    // The pointer is shared at first; only text and bytes get their own block below, an object
    // pointer stays shared.
    mPointer = other.mPointer;
    if (mType == _TYPE_TEXT || mType == _TYPE_BYTES) {
        // Text keeps room for its terminator; bytes may be empty.
        size_t size = mType == _TYPE_TEXT ? (size_t(mLength) + 1) * sizeof(char16_t) : size_t(mLength);
        mPointer = size != 0 ? HeapAllocate(size) : nullptr;
        if (mPointer != nullptr) {
            std::memcpy(mPointer, other.mPointer, size);
        } else {
            // A failed allocation leaves an empty value of the same type.
            mLength = 0;
        }
    }
    mChildren.reserve(other.mChildren.size());
    for (const Variable* child : other.mChildren) {
        mChildren.push_back(new Variable(*child));
    }
    mTemplate = other.mTemplate != nullptr ? new Variable(*other.mTemplate) : nullptr;
    mCount = other.mCount != nullptr ? new Variable(*other.mCount) : nullptr;
    if (mReleaseHook != nullptr) {
        // The hook is told with (source, 0) after the copy, so an external count can grow by one.
        mReleaseHook(const_cast<Variable*>(&other), 0);
    }
}

// Callers clear this first or start from a fresh object: the pointers here are overwritten without
// release.
void Variable::MoveFrom(Variable& other) noexcept {
    mName = std::move(other.mName);
    mType = other.mType;
    mValue = other.mValue;
    mPointer = other.mPointer;
    mLength = other.mLength;
    mNumericKey = other.mNumericKey;
    mHasNumericKey = other.mHasNumericKey;
    mTemplate = other.mTemplate;
    mCount = other.mCount;
    mChildren = std::move(other.mChildren);
    mReleaseHook = other.mReleaseHook;
    other.mType = _TYPE_NONE;
    other.mPointer = nullptr;
    other.mLength = 0;
    other.mTemplate = nullptr;
    other.mCount = nullptr;
    other.mChildren.clear();
    // The hook is dropped from the source so its emptied shell triggers no release call.
    other.mReleaseHook = nullptr;
}

void Variable::Reset(_dword type) {
    ClearValue();
    mType = type;
}

void Variable::SetScalarType(_dword type) {
    ClearValue();
    mType = type;
}

void Variable::SetBool(bool value) { SetScalarType(_TYPE_BOOL); mValue.u = value ? 1 : 0; }
void Variable::SetChar16(char16_t value) { SetScalarType(_TYPE_CHAR16); mValue.u = value; }
void Variable::SetInt8(int8_t value) { SetScalarType(_TYPE_INT8); mValue.i = value; }
void Variable::SetInt16(int16_t value) { SetScalarType(_TYPE_INT16); mValue.i = value; }
void Variable::SetInt32(int32_t value) { SetScalarType(_TYPE_INT32); mValue.i = value; }
void Variable::SetInt64(int64_t value) { SetScalarType(_TYPE_INT64); mValue.i = value; }
void Variable::SetUInt8(uint8_t value) { SetScalarType(_TYPE_UINT8); mValue.u = value; }
void Variable::SetUInt16(uint16_t value) { SetScalarType(_TYPE_UINT16); mValue.u = value; }
void Variable::SetUInt32(uint32_t value) { SetScalarType(_TYPE_UINT32); mValue.u = value; }
void Variable::SetUInt64(uint64_t value) { SetScalarType(_TYPE_UINT64); mValue.u = value; }
// The float is widened into d, so every float read goes through the double member.
void Variable::SetFloat(float value) { SetScalarType(_TYPE_FLOAT); mValue.d = value; }
void Variable::SetDouble(double value) { SetScalarType(_TYPE_DOUBLE); mValue.d = value; }

bool Variable::GetBool() const {
    if (mType == _TYPE_BOOL) {
        return mValue.u != 0;
    }
    if (mType == _TYPE_FLOAT || mType == _TYPE_DOUBLE) {
        return mValue.d != 0;
    }
    if (IsSignedCode(mType) || IsUnsignedCode(mType)) {
        // Integers are tested on all 64 bits of u.
        return mValue.u != 0;
    }
    return false;
}

int64_t Variable::GetInt64() const {
    if (mType == _TYPE_FLOAT || mType == _TYPE_DOUBLE) {
        double d = mValue.d;
        // Out-of-range doubles have no integer value; give 0 rather than undefined behaviour.
        return (d > -9.2233720368547758e18 && d < 9.2233720368547758e18) ? static_cast<int64_t>(d) : 0;
    }
    if (mType == _TYPE_BOOL || IsSignedCode(mType) || IsUnsignedCode(mType)) {
        // Signed values are stored sign-extended in i and unsigned ones in u, so SetUInt64 of 2^64
        // - 1 reads back here as -1.
        return mValue.i;
    }
    return 0;
}

uint64_t Variable::GetUInt64() const {
    if (mType == _TYPE_FLOAT || mType == _TYPE_DOUBLE) {
        double d = mValue.d;
        // Doubles from 0 up to below 2^64 convert directly; negative ones go through GetInt64, so
        // -1.0 yields 2^64 - 1.
        if (d >= 0 && d < 1.8446744073709552e19) {
            return static_cast<uint64_t>(d);
        }
        return static_cast<uint64_t>(GetInt64());
    }
    return static_cast<uint64_t>(GetInt64());
}

double Variable::GetDouble() const {
    if (mType == _TYPE_FLOAT || mType == _TYPE_DOUBLE) {
        return mValue.d;
    }
    // A uint64 is read from u so values above 2^63 stay positive.
    if (mType == _TYPE_UINT64) {
        return static_cast<double>(mValue.u);
    }
    return static_cast<double>(GetInt64());
}

void Variable::SetText(const String& text) { SetText(text.Text(), text.Length()); }

void Variable::SetText(const char16_t* text, _dword length) {
    // The new text may live inside this Variable; copy it before clearing.
    size_t size = (size_t(length) + 1) * sizeof(char16_t);
    auto* copy = static_cast<char16_t*>(HeapAllocate(size));
    if (copy != nullptr) {
        // The copy is skipped for length 0, so `text` may then be null.
        if (length != 0) {
            std::memcpy(copy, text, length * sizeof(char16_t));
        }
        copy[length] = 0;
    }
    SetScalarType(_TYPE_TEXT);
    mPointer = copy;
    // After a failed allocation the type is text with a null pointer and length 0, which GetText
    // and TextData treat as empty.
    mLength = copy != nullptr ? length : 0;
}

String Variable::GetText() const {
    if (mType != _TYPE_TEXT || mPointer == nullptr) {
        return String();
    }
    return String(std::u16string_view(static_cast<const char16_t*>(mPointer), mLength));
}

const char16_t* Variable::TextData() const {
    if (mType != _TYPE_TEXT || mPointer == nullptr) {
        // Never null: other types get an empty literal.
        return u"";
    }
    return static_cast<const char16_t*>(mPointer);
}

void Variable::SetBytes(const void* bytes, _dword size) {
    // Size 0 stores a null pointer and length 0.
    void* copy = size != 0 ? HeapAllocate(size) : nullptr;
    if (copy != nullptr) {
        std::memcpy(copy, bytes, size);
    }
    SetScalarType(_TYPE_BYTES);
    mPointer = copy;
    mLength = copy != nullptr ? size : 0;
}

void Variable::SetObject(void* object) {
    SetScalarType(_TYPE_OBJECT);
    mPointer = object;
}

void Variable::SetFunctionRef(intptr_t reference) {
    SetScalarType(_TYPE_FUNCTION);
    mValue.i = reference;
}

void Variable::MakeMap() { Reset(_TYPE_MAP); }

Variable* Variable::AppendChild(const String& name) {
    if (IsArray()) {
        Variable* element = AppendElement();
        return element;
    }
    if (mType != _TYPE_MAP) {
        // Any other type, scalars included, is cleared first, so its old value is lost.
        MakeMap();
    }
    auto* child = new Variable();
    child->mName = name;
    mChildren.push_back(child);
    return child;
}

Variable* Variable::FindChild(const String& name) {
    for (Variable* child : mChildren) {
        // Linear scan; with duplicate names only the first is ever found.
        if (child->mName == name) {
            return child;
        }
    }
    return nullptr;
}

const Variable* Variable::FindChild(const String& name) const {
    return const_cast<Variable*>(this)->FindChild(name);
}

void Variable::MakeArray(_dword elementType, _dword count) {
    // MakeArray(_TYPE_INT32, 3) gives type 0x106 and elements "[0]" to "[2]" of type 6, with a
    // count of 3.
    Reset((elementType & _TYPE_CODE_MASK) | _TYPE_ARRAY);
    mChildren.reserve(count);
    for (_dword i = 0; i < count; ++i) {
        auto* element = new Variable();
        // The element type is set directly, so the value stays zero.
        element->mType = elementType & _TYPE_CODE_MASK;
        element->mName = ElementName(i);
        mChildren.push_back(element);
    }
    // The count child exists even for zero elements.
    UpdateCount();
}

Variable* Variable::AppendElement() {
    KX_ASSERT_TEXT(IsArray(), u"IsArray( )");
    // Besides the assert, a non-array always gets null here.
    if (!IsArray()) {
        return nullptr;
    }
    auto* element = new Variable();
    // TypeCode strips the array flag from the element's type.
    element->mType = TypeCode();
    element->mName = ElementName(static_cast<_dword>(mChildren.size()));
    if (element->mType == _TYPE_MAP && mTemplate != nullptr) {
        *element = *mTemplate;
        // Assigning the template also copied its name, so the element name is set again.
        element->mName = ElementName(static_cast<_dword>(mChildren.size()));
    }
    mChildren.push_back(element);
    UpdateCount();
    return element;
}

void Variable::SetTemplate(const Variable& prototype) {
    // Copying before the delete lets `prototype` be the current template itself.
    auto* copy = new Variable(prototype);
    delete mTemplate;
    mTemplate = copy;
}

void Variable::UpdateCount() {
    if (mCount == nullptr) {
        mCount = new Variable();
        // Created on first use and kept outside mChildren, so ChildCount and Child never see it.
        mCount->mName = u"#";
    }
    mCount->SetUInt32(static_cast<uint32_t>(mChildren.size()));
}

} // namespace kavex
