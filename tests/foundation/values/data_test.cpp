// Byte data, dates and exceptions.

#include <gtest/gtest.h>

#include <clocale>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "foundation/core/VException.h"
#include "foundation/text/VString.h"
#include "foundation/values/VData.h"
#include "foundation/values/VDate.h"
#include "tests/support/GermanLocale.h"
#include "tests/support/TestEnvironment.h"

using namespace VFoundation;

namespace {
std::string Bytes(const VData& data)
{
    // The length is passed explicitly, so zero bytes inside the data are kept and do not end the
    // string.
    return std::string(reinterpret_cast<const char*>(data.GetData()), data.GetLength());
}
// True when the address is a multiple of 16.
bool Aligned(const void* p) { return reinterpret_cast<uintptr_t>(p) % 16 == 0; }
} // namespace

TEST(Data, LengthsPreserveAndAlignment)
{
    VData empty(0, 1);
    EXPECT_EQ(empty.GetData(), nullptr);
    EXPECT_EQ(empty.GetLength(), 0u);
    EXPECT_TRUE(empty.SetLength(0));
    EXPECT_EQ(empty.GetData(), nullptr) << "nothing allocated";

    VData zeroed(33, 1);
    EXPECT_EQ(Bytes(zeroed), std::string(33, '\0'));
    EXPECT_TRUE(Aligned(zeroed.GetData()));

    VData data("abcd", 4);
    EXPECT_TRUE(Aligned(data.GetData()));
    data.SetLength(8, true);
    // Only the first four bytes are compared; this test makes no claim about what the four added
    // ones contain.
    EXPECT_EQ(Bytes(data).substr(0, 4), "abcd");
    EXPECT_TRUE(Aligned(data.GetData()));
    data.SetLength(2, true);
    EXPECT_EQ(Bytes(data), "ab");
    data.SetLength(0, true);
    EXPECT_EQ(data.GetLength(), 0u);
    VData fresh("wxyz", 4);
    fresh.SetLength(3, false);
    // With false the old contents need not survive, so only the length is checked.
    EXPECT_EQ(fresh.GetLength(), 3u);
    // A null source wins over the stated length of 5, and the result is empty.
    EXPECT_EQ(VData(nullptr, 5).GetLength(), 0u);
}

TEST(Data, AllocationFailureThrowsAndKeepsTheBuffer)
{
    VData data("keep", 4);
    try {
        // A size this close to the maximum cannot be allocated, and rounding it up by more than 3
        // bytes would wrap round to a small number.
        data.SetLength(SIZE_MAX - 3, true);
        FAIL() << "no exception";
    } catch (const VException& e) {
        EXPECT_EQ(e.GetCode(), 1);
        EXPECT_EQ(e.GetMessage(), "Error setting VData length");
        EXPECT_EQ(e.GetSourceClassName(), "VData");
        EXPECT_EQ(e.GetLine(), -1);
    }
    EXPECT_EQ(Bytes(data), "keep");
    try {
        // The 4 bytes held plus SIZE_MAX - 2 wrap round to 1. The sum must be caught before
        // anything is copied, since the source is nowhere near that long.
        data.Append("x", SIZE_MAX - 2);
        FAIL() << "no exception";
    } catch (const VException& e) {
        EXPECT_EQ(e.GetCode(), 1);
        // This exception carries only its code, while the one from SetLength names its class and a
        // message.
        EXPECT_TRUE(e.GetSourceClassName().IsEmpty());
        EXPECT_TRUE(e.GetMessage().IsEmpty());
    }
    EXPECT_EQ(Bytes(data), "keep");
}

TEST(Data, AppendsGrowAndMayReadThemselves)
{
    VData data;
    EXPECT_TRUE(data.Append("x", 0));
    EXPECT_EQ(data.GetData(), nullptr);
    data.Append("ab", 2);
    // Source and target are the same buffer, so growing it must not lose the bytes still to be
    // copied.
    data.Append(data); // doubles the contents
    EXPECT_EQ(Bytes(data), "abab");
    // The two bytes from index 1 of "abab" are "ba", which gives "ababba". The pointer leads into
    // the buffer that may be moved by the append.
    data.Append(data.GetData() + 1, 2); // a slice of itself
    EXPECT_EQ(Bytes(data), "ababba");
    EXPECT_TRUE(Aligned(data.GetData()));

    std::string expected = Bytes(data);
    // Ten thousand one-byte appends make the buffer grow from 6 to 10006 bytes, so contents and
    // alignment are checked across reallocations.
    for (int i = 0; i < 10000; ++i) {
        char c = static_cast<char>('a' + i % 26);
        data.Append(&c, 1);
        expected += c;
    }
    EXPECT_EQ(Bytes(data), expected);
    EXPECT_TRUE(Aligned(data.GetData()));

    // An adopted chunk (not owned) appended to a buffer is copied, never freed by the wrapper.
    char chunk[] = "chunk";
    VData wrapper;
    // The chunk is an array on the stack, so freeing it would be an error; the wrapper may only
    // point at it.
    wrapper.SetData(chunk, 5, VData::kBorrowsBuffer, VData::kMallocBlock);
    VData sink;
    sink.Append(wrapper);
    wrapper.Clear();
    EXPECT_EQ(Bytes(sink), "chunk");
    EXPECT_STREQ(chunk, "chunk");
    // An owned, malloc'd single block is freed by the object.
    void* block = std::malloc(3);
    std::memcpy(block, "own", 3);
    VData owner;
    // From here on the block belongs to the object, and the test must not free it. The append
    // below has to carry its three bytes over into a larger buffer.
    owner.SetData(block, 3, VData::kOwnsBuffer, VData::kMallocBlock);
    owner.Append("!", 1);
    EXPECT_EQ(Bytes(owner), "own!");
}

TEST(Data, EqualityCopiesAndClone)
{
    VData a("same", 4), b("same", 4), c("sane", 4);
    EXPECT_TRUE(a.IsEqual(&b));
    EXPECT_FALSE(a.IsEqual(&c));
    VData e1, e2;
    EXPECT_TRUE(e1.IsEqual(&e2)) << "two empty buffers are equal";
    VString text("same");
    // The string has the same characters but is not a VData, so the class decides.
    EXPECT_FALSE(a.IsEqual(&text));
    EXPECT_FALSE(a.IsEqual(nullptr));

    VData copy(a);
    // A copy has its own buffer; moving, further down, leaves the source with no buffer and length
    // 0.
    EXPECT_NE(copy.GetData(), a.GetData());
    EXPECT_EQ(Bytes(copy), "same");
    VData assigned;
    assigned = c;
    EXPECT_EQ(Bytes(assigned), "sane");
    VData& itself = assigned; // through a reference: the compiler would refuse a plain self-assignment
    assigned = itself;
    EXPECT_EQ(Bytes(assigned), "sane");
    VData moved(std::move(copy));
    EXPECT_EQ(Bytes(moved), "same");
    EXPECT_EQ(copy.GetData(), nullptr);
    EXPECT_EQ(copy.GetLength(), 0u);

    VObjectRef<VCopyableObject> clone = a.Clone();
    VObjectRef<VData> cloned = VObjectRef<VData>::CastFrom(clone);
    ASSERT_TRUE(cloned);
    EXPECT_TRUE(cloned->IsEqual(&a));
    EXPECT_NE(cloned->GetData(), a.GetData());
}

TEST(Data, WriteToFile)
{
    auto dir = ZpTest::MakeScratchDir("data");
    // Five letters, the zero byte and four letters make 10. The length has to be given because the
    // zero would end a C string early.
    VData data("bytes\0more", 10);
    std::string path = (dir / "out.bin").string();
    EXPECT_TRUE(data.WriteToFile(path.c_str()));
    EXPECT_EQ(ZpTest::ReadFileBytes(path), std::string("bytes\0more", 10));
    std::string emptyPath = (dir / "empty.bin").string();
    // Empty data still creates the file, with no bytes in it.
    EXPECT_TRUE(VData().WriteToFile(emptyPath.c_str()));
    EXPECT_TRUE(std::filesystem::exists(emptyPath));
    EXPECT_EQ(ZpTest::ReadFileBytes(emptyPath), "");
    EXPECT_FALSE(data.WriteToFile(nullptr));
    // The parent directory does not exist, and writing does not create it.
    EXPECT_FALSE(data.WriteToFile((dir / "missing" / "x").string().c_str()));
    EXPECT_FALSE(data.WriteToFile("/dev/full")) << "a write that cannot be flushed fails";
}

TEST(Date, ClampsFormatsInEnglishAndLocalTime)
{
    EXPECT_EQ(VDate(static_cast<time_t>(-5)).GetTime(), 0);
    EXPECT_EQ(VDate(static_cast<time_t>(1234)).GetTime(), 1234);
    time_t before = time(nullptr);
    VDate now;
    EXPECT_GE(now.GetTime(), before);

    const char* savedTz = getenv("TZ");
    // Copied at once, because the setenv calls below may overwrite the text that getenv points to.
    std::string saved = savedTz ? savedTz : "";
    setenv("TZ", "UTC", 1);
    // Makes the C library take up the new TZ value; it is repeated after each change in this test.
    tzset();
    VDate epoch(static_cast<time_t>(0));
    EXPECT_EQ(epoch.Format("%Y"), "1970");
    EXPECT_EQ(epoch.Format("%a %b %d %H:%M:%S %Y"), "Thu Jan 01 00:00:00 1970");
    EXPECT_EQ(VDate(static_cast<time_t>(1700000000)).Format("%Y%m%d%H%M%S"), "20231114221320");
    EXPECT_EQ(epoch.Format(""), "");
    setenv("TZ", "America/New_York", 1);
    tzset();
    // Time 0 is 19:00 on 31 December 1969 in New York, so the same date object now falls in the
    // previous year.
    EXPECT_EQ(epoch.Format("%Y"), "1969") << "west of UTC";

    // English names whatever the user's language.
    {
        // Puts the C library's time locale into German for this block, where plain strftime would
        // give a German day name for Thursday.
        const ZpTest::GermanLocale german(LC_TIME);
        ASSERT_TRUE(german.IsActive()) << german.WhyNot();
        setenv("TZ", "UTC", 1);
        tzset();
        EXPECT_EQ(epoch.Format("%a %b"), "Thu Jan");
    }
    // A variable that was not set at all is removed again and not left as an empty string, so
    // later tests see the environment they started with.
    if (savedTz)
        setenv("TZ", saved.c_str(), 1);
    else
        unsetenv("TZ");
    tzset();
    EXPECT_EQ(VDate::FormatNow("%Y").Length(), 4u);
}

TEST(Exception, FieldsAndTheProcessWideFlag)
{
    VException plain(5, nullptr, nullptr, -1);
    // The exception has only been constructed, not thrown, and the flag must already be set.
    EXPECT_TRUE(VException::ExceptionOccurred());
    EXPECT_EQ(plain.GetCode(), 5);
    EXPECT_TRUE(plain.GetSourceClassName().IsEmpty());
    EXPECT_TRUE(plain.GetMessage().IsEmpty());
    EXPECT_TRUE(plain.GetAuxiliaryText().IsEmpty());
    EXPECT_EQ(plain.GetLine(), -1);

    VObjectRef<VString> source = VString::Create("raiser");
    try {
        throw VException(3, source, "went wrong", 12);
    } catch (const VException& e) {
        VException copy(e);
        EXPECT_EQ(copy.GetCode(), 3);
        // The name comes from the class of the source object, not from its text "raiser".
        EXPECT_EQ(copy.GetSourceClassName(), "VString");
        EXPECT_EQ(copy.GetMessage(), "went wrong");
        EXPECT_EQ(copy.GetLine(), 12);
    }
    // Both the thrown exception and its copy are gone by now, and the count is still the local
    // variable's single one.
    EXPECT_EQ(source->GetReferenceCount(), 1) << "an exception holds no reference to its source";
    VObjectRef<VException> created = VException::Create();
    ASSERT_TRUE(created);
    // Created by name it gets the defaults: code 0, and -1 for no line.
    EXPECT_EQ(created->GetCode(), 0);
    EXPECT_EQ(created->GetLine(), -1);
}
