// Variable: the engine's variant value, one node of a value tree.
//
// A Variable carries a name (its key inside the parent), a type code, a
// scalar or an owned heap value, and owned children. Maps keep their children
// in insertion order; arrays name their elements "[0]", "[1]", ... and carry a
// count child named "#" (uint32) that always equals the number of elements.
// Copying a Variable copies the whole tree.
//
// The type word holds the element type code in its low 8 bits and the array
// flag in bit 8. Type codes are fixed because scripts and stored trees rely
// on them.
#pragma once

#include <vector>

#include "common/String.h"
#include "common/Types.h"

namespace kavex {

class Variable {
public:
    static constexpr _dword _TYPE_NONE = 0;
    static constexpr _dword _TYPE_NIL = 1;
    static constexpr _dword _TYPE_BOOL = 2;
    static constexpr _dword _TYPE_CHAR16 = 3;
    static constexpr _dword _TYPE_INT8 = 4;
    static constexpr _dword _TYPE_INT16 = 5;
    static constexpr _dword _TYPE_INT32 = 6;
    static constexpr _dword _TYPE_INT64 = 7;
    static constexpr _dword _TYPE_UINT8 = 8;
    static constexpr _dword _TYPE_UINT16 = 9;
    static constexpr _dword _TYPE_UINT32 = 10;
    static constexpr _dword _TYPE_UINT64 = 11;
    static constexpr _dword _TYPE_FLOAT = 12;
    static constexpr _dword _TYPE_DOUBLE = 13;
    static constexpr _dword _TYPE_BYTES = 14;
    static constexpr _dword _TYPE_TEXT = 15;
    static constexpr _dword _TYPE_OBJECT = 16;
    static constexpr _dword _TYPE_FUNCTION = 17;
    static constexpr _dword _TYPE_MAP = 128;
    static constexpr _dword _TYPE_ARRAY = 0x100;
    static constexpr _dword _TYPE_CODE_MASK = 0xFF;

    // Called with (this, 1) right before the value is cleared and with
    // (source, 0) when the value of `source` has just been copied; owners of
    // external resources (references, handles) keep their counts with it.
    using ReleaseHook = void (*)(Variable* variable, int releasing);

    Variable() = default;
    explicit Variable(bool value) { SetBool(value); }
    explicit Variable(int32_t value) { SetInt32(value); }
    explicit Variable(double value) { SetDouble(value); }
    explicit Variable(const String& text) { SetText(text); }
    Variable(const Variable& other);
    Variable(Variable&& other) noexcept;
    Variable& operator=(const Variable& other);
    Variable& operator=(Variable&& other) noexcept;
    ~Variable();

    // Type.
    _dword Type() const { return mType; }
    _dword TypeCode() const { return mType & _TYPE_CODE_MASK; }
    bool IsNone() const { return mType == _TYPE_NONE; }
    bool IsArray() const { return (mType & _TYPE_ARRAY) != 0; }
    bool IsMap() const { return mType == _TYPE_MAP; }
    // Drops value and children and sets the new type with a zero value.
    void Reset(_dword type = _TYPE_NONE);

    const String& Name() const { return mName; }
    void SetName(const String& name) { mName = name; }

    // Numeric key of a map child converted from a script table.
    bool HasNumericKey() const { return mHasNumericKey; }
    double NumericKey() const { return mNumericKey; }
    void SetNumericKey(double key) { mNumericKey = key; mHasNumericKey = true; }

    // Scalars. Each setter changes the type; each getter converts from any
    // scalar type (text and other kinds give 0 / false).
    void SetBool(bool value);
    void SetChar16(char16_t value);
    void SetInt8(int8_t value);
    void SetInt16(int16_t value);
    void SetInt32(int32_t value);
    void SetInt64(int64_t value);
    void SetUInt8(uint8_t value);
    void SetUInt16(uint16_t value);
    void SetUInt32(uint32_t value);
    void SetUInt64(uint64_t value);
    void SetFloat(float value);
    void SetDouble(double value);
    bool GetBool() const;
    int64_t GetInt64() const;
    uint64_t GetUInt64() const;
    int32_t GetInt32() const { return static_cast<int32_t>(GetInt64()); }
    uint32_t GetUInt32() const { return static_cast<uint32_t>(GetUInt64()); }
    double GetDouble() const;
    float GetFloat() const { return static_cast<float>(GetDouble()); }

    // Owned heap values.
    void SetText(const String& text);
    void SetText(const char16_t* text, _dword length);
    // Text of a text value; the empty text for every other type.
    String GetText() const;
    const char16_t* TextData() const;
    _dword TextLength() const { return mType == _TYPE_TEXT ? mLength : 0; }
    void SetBytes(const void* bytes, _dword size);
    const _byte* BytesData() const { return mType == _TYPE_BYTES ? static_cast<const _byte*>(mPointer) : nullptr; }
    _dword BytesSize() const { return mType == _TYPE_BYTES ? mLength : 0; }

    // A native object (not owned) and a script function reference.
    void SetObject(void* object);
    void* GetObject() const { return mType == _TYPE_OBJECT ? mPointer : nullptr; }
    void SetFunctionRef(intptr_t reference);
    intptr_t GetFunctionRef() const { return mType == _TYPE_FUNCTION ? mValue.i : 0; }

    // Maps.
    // Makes this an empty map (dropping what was there).
    void MakeMap();
    // Appends a new child (type none); a Variable that is not a map or an
    // array becomes an empty map first. Arrays get "[n]" names and an updated count.
    Variable* AppendChild(const String& name);
    // First child of that name, or null.
    Variable* FindChild(const String& name);
    const Variable* FindChild(const String& name) const;

    // Arrays.
    // Makes this an array of `count` elements of the element type, each zero
    // and named "[i]"; the "#" count child is created.
    void MakeArray(_dword elementType, _dword count);
    // Appends one element (type = the array's element type).
    Variable* AppendElement();

    // Children in order (map entries or array elements; never the count child).
    _dword ChildCount() const { return static_cast<_dword>(mChildren.size()); }
    Variable* Child(_dword index) { return index < mChildren.size() ? mChildren[index] : nullptr; }
    const Variable* Child(_dword index) const { return index < mChildren.size() ? mChildren[index] : nullptr; }
    // The "#" child of an array, or null.
    const Variable* CountChild() const { return mCount; }

    // Element prototype of an array of maps (owned), or null.
    const Variable* Template() const { return mTemplate; }
    void SetTemplate(const Variable& prototype);

    void SetReleaseHook(ReleaseHook hook) { mReleaseHook = hook; }
    ReleaseHook GetReleaseHook() const { return mReleaseHook; }

private:
    void ClearValue();
    void CopyFrom(const Variable& other);
    void MoveFrom(Variable& other) noexcept;
    void SetScalarType(_dword type);
    void UpdateCount();

    String mName;
    _dword mType = _TYPE_NONE;
    union {
        int64_t i;
        uint64_t u;
        double d;
        float f;
        bool b;
    } mValue = {0};
    void* mPointer = nullptr;  // text (char16_t units, terminated), bytes or object
    _dword mLength = 0;        // units of text, bytes of bytes
    double mNumericKey = 0;
    bool mHasNumericKey = false;
    Variable* mTemplate = nullptr;
    Variable* mCount = nullptr;
    std::vector<Variable*> mChildren;
    ReleaseHook mReleaseHook = nullptr;
};

} // namespace kavex
