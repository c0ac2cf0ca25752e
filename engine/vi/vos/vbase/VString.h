// The engine's string: a counted block of UTF-16 units with no spare capacity.
#pragma once

namespace _tavin_vi {

// Holds one pointer: null when empty, else the first unit of a block laid out as
// [u32 unit count][units][u16 0][u16 0]. Every length change builds a new exact-size
// block. 8-bit text is read as code page 0 (936); UTF-8 goes through CVCMMap only.
// Indices and lengths are UTF-16 units. Not shared between threads without a lock.
// Allocation failure leaves a string empty (construction) or unchanged (appending).
class CVString {
public:
    CVString() = default;
    CVString(const CVString& other);
    CVString(CVString&& other) noexcept : data_(other.data_) { other.data_ = nullptr; }
    CVString(const char* text);
    CVString(const unsigned short* text);
    virtual ~CVString();

    int GetLength() const;
    bool IsEmpty() const { return GetLength() == 0; }
    void Empty();

    unsigned short GetAt(int index) const;
    void SetAt(int index, unsigned short unit);
    unsigned short operator[](int index) const { return data_ ? data_[index] : 0; }
    unsigned short* GetBuffer(int index = 0) const { return data_ ? data_ + index : nullptr; }
    operator const unsigned short*() const { return data_; }

    CVString& operator=(const CVString& other);
    CVString& operator=(CVString&& other) noexcept;
    CVString& operator=(const char* text);
    CVString& operator=(const unsigned short* text);

    CVString& operator+=(const CVString& other);
    CVString& operator+=(const char* text);
    CVString& operator+=(const unsigned short* text);
    CVString& operator+=(unsigned short unit);

    bool operator==(const CVString& other) const { return Compare(other) == 0; }
    bool operator!=(const CVString& other) const { return Compare(other) != 0; }

    int Compare(const CVString& other) const;
    int Compare(const char* text) const;
    int Compare(const unsigned short* text) const;
    int CompareNoCase(const CVString& other) const;

    CVString Mid(int first, int count) const;
    CVString Left(int count) const { return Mid(0, count); }
    CVString Right(int count) const;

    void MakeUpper();
    void MakeLower();
    // printf on 8-bit text (a %s argument is 8-bit text); output past 511 bytes is cut.
    void Format(const unsigned short* format, ...);

    int Find(unsigned short unit, int start = 0) const;
    int Find(const char* text, int start = 0) const;
    int Find(const unsigned short* text, int start = 0) const;
    int ReverseFind(unsigned short unit) const;

    int Replace(unsigned short oldUnit, unsigned short newUnit);
    // New length, or -1 when the new block cannot be allocated (string unchanged).
    int Delete(int index, int count = 1);

private:
    // A zero-filled block for length units, or null on failure or overflow.
    static unsigned short* NewBlock(int length);
    static void FreeBlock(unsigned short* data);
    void Adopt(unsigned short* data);
    void AssignUnits(const unsigned short* units, int length);
    bool Append(const unsigned short* units, int length);
    int CompareText(const CVString& text) const;

    unsigned short* data_ = nullptr;
};

CVString operator+(const CVString& a, const CVString& b);
CVString operator+(const CVString& a, const char* b);
CVString operator+(const char* a, const CVString& b);

}  // namespace _tavin_vi
