// Chunked binary files: byte-exact layouts, chunk nesting, bounded reads and the safety limits
// that keep a hostile file from walking the reader outside its chunks.

#include "foundation/serialization/VAIFile.h"

#include "tests/support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

using namespace VFoundation;

namespace {

// Builds binary test data one char at a time, so embedded zeros are kept; a string literal read as
// a C string would end at the first one. Each value must fit one byte: 128 becomes 0x80, while 256
// would lose its high bits and become 0.
std::string Bytes(std::initializer_list<int> values)
{
    std::string out;
    for (int v : values)
        out += static_cast<char>(v);
    return out;
}

// GoogleTest constructs a new fixture object for each test, so m_dir is set up again every time
// and the tests share no state through it.
class AIFileTest : public ::testing::Test {
protected:
    // Returns a std::string by value: calling c_str() on the result directly is valid only until
    // the end of that full expression, so tests that need the path longer keep a copy.
    std::string PathFor(const char* name) { return (m_dir / name).string(); }
    std::string WriteFixture(const char* name, const std::string& bytes)
    {
        const std::string path = PathFor(name);
        ZpTest::WriteFileBytes(path, bytes);
        return path;
    }
    std::filesystem::path m_dir = ZpTest::MakeScratchDir("aifile");
};

TEST_F(AIFileTest, ChunkLayoutIsByteExactInBothByteOrders)
{
    // The order flag affects the length and the value but not the identifier: 0x46 comes first in
    // both rows, while length 4 is 0,0,0,4 or 4,0,0,0. The length counts the data alone, without
    // the 8 header bytes.
    struct Case {
        unsigned flags;
        std::string expected;
    } cases[] = {
        {kAIFileWrite, Bytes({0x46, 0x4F, 0x52, 0x4D, 0, 0, 0, 4, 0, 0, 0, 1})},
        {kAIFileWrite | kAIFileLittleEndian, Bytes({0x46, 0x4F, 0x52, 0x4D, 4, 0, 0, 0, 1, 0, 0, 0})},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.flags);
        const std::string path = PathFor("form.bin");
        VAIFile file;
        ASSERT_TRUE(file.Open(path.c_str(), c.flags));
        ASSERT_TRUE(file.BeginWriteChunk("FORM"));
        file << 1;
        ASSERT_TRUE(file.EndChunk());
        // The file is closed before its bytes are compared, and the same object is then opened
        // again for reading. The reader must be given the writer's byte order, because nothing in
        // these 12 bytes records it.
        ASSERT_TRUE(file.Close());
        EXPECT_EQ(ZpTest::ReadFileBytes(path), c.expected);

        // Reading gives the identifier with the first character highest, whatever the order.
        ASSERT_TRUE(file.Open(path.c_str(), kAIFileRead | kAIFileBoundedRead | (c.flags & kAIFileLittleEndian)));
        uint32_t id = 0, length = 0;
        ASSERT_TRUE(file.BeginReadChunk(id, length));
        EXPECT_EQ(id, 0x464F524Du);
        EXPECT_EQ(length, 4u);
        int value = 0;
        file >> value;
        EXPECT_EQ(value, 1);
        EXPECT_TRUE(file.EndChunk());
        // The length stays available after EndChunk has closed the chunk it belongs to.
        EXPECT_EQ(file.GetLastChunkLength(), 4u);
    }
}

TEST_F(AIFileTest, NumericIdentifierAndTypedValuesRoundTrip)
{
    const std::string path = PathFor("typed.bin");
    // Without the little-endian flag, numbers are stored high byte first, so 0u stands for that
    // order.
    for (unsigned order : {0u, unsigned(kAIFileLittleEndian)}) {
        SCOPED_TRACE(order);
        VAIFile out;
        ASSERT_TRUE(out.Open(path.c_str(), kAIFileWrite | order));
        ASSERT_TRUE(out.BeginWriteChunk(0x54455354u)); // "TEST"
        // The values need their full width and sign: 4000000000 exceeds a signed 32-bit int,
        // -9000000000 needs more than 32 bits, and 18000000000000000000 uses the top bit of 64.
        // 1.5 and -2.25 are exact in binary, so they can be compared for equality later.
        out << char(-3) << static_cast<unsigned char>(250) << short(-12345) << static_cast<unsigned short>(54321) << -7
            << 4000000000u << -9000000000L << 18000000000000000000UL << 1.5f << -2.25 << true << false << "abc"
            << static_cast<const char*>(nullptr);
        ASSERT_TRUE(out.EndChunk());
        ASSERT_TRUE(out.Close());
        // A numeric identifier is written highest byte first, 0x54 or 'T', in both orders, so it
        // matches the form made from four characters.
        EXPECT_EQ(ZpTest::ReadFileBytes(path).substr(0, 4), "TEST");

        VAIFile in;
        ASSERT_TRUE(in.Open(path.c_str(), kAIFileRead | kAIFileBoundedRead | order));
        uint32_t id = 0, length = 0;
        ASSERT_TRUE(in.BeginReadChunk(id, length));
        char c = 0;
        unsigned char uc = 0;
        short s = 0;
        unsigned short us = 0;
        int i = 0;
        unsigned int ui = 0;
        long l = 0;
        unsigned long ul = 0;
        float f = 0;
        double d = 0;
        // Each bool starts as the opposite of what the file holds, so a read that stored nothing
        // would be noticed.
        bool t = false, u = true;
        // Reading a text stores a newly allocated array in the pointer, and the caller releases it
        // with delete[]. The null pointer written above comes back as an empty text, not as null,
        // so it has to be released too.
        char* text = nullptr;
        char* empty = nullptr;
        in >> c >> uc >> s >> us >> i >> ui >> l >> ul >> f >> d >> t >> u >> text >> empty;
        EXPECT_EQ(c, -3);
        EXPECT_EQ(uc, 250);
        EXPECT_EQ(s, -12345);
        EXPECT_EQ(us, 54321);
        EXPECT_EQ(i, -7);
        EXPECT_EQ(ui, 4000000000u);
        EXPECT_EQ(l, -9000000000L);
        EXPECT_EQ(ul, 18000000000000000000UL);
        EXPECT_EQ(f, 1.5f);
        EXPECT_EQ(d, -2.25);
        EXPECT_TRUE(t);
        EXPECT_FALSE(u);
        EXPECT_STREQ(text, "abc");
        EXPECT_STREQ(empty, "");
        // Nothing is left over, so the reads together took exactly as many bytes as the writes
        // produced.
        EXPECT_EQ(in.GetChunkBytesLeft(), 0u);
        delete[] text;
        delete[] empty;
    }
}

TEST_F(AIFileTest, TextsAreCountedWithTheirTerminator)
{
    const std::string path = PathFor("text.bin");
    VAIFile file;
    ASSERT_TRUE(file.Open(path.c_str(), kAIFileWrite));
    file << "abc" << static_cast<const char*>(nullptr);
    ASSERT_TRUE(file.Close());
    // The count takes two bytes, high byte first: "abc" gives 4 for three letters and the zero. A
    // null pointer is written as an empty text, count 1 and a single zero.
    EXPECT_EQ(ZpTest::ReadFileBytes(path), Bytes({0, 4, 0x61, 0x62, 0x63, 0, 0, 1, 0}));
}

TEST_F(AIFileTest, OverlongTextIsCutButTheFileStaysReadable)
{
    const std::string path = PathFor("long.bin");
    // The 16-bit count can reach 65535 and includes the terminator, so 65534 of these 70000
    // characters remain.
    const std::string longText(70000, 'x');
    VAIFile file;
    ASSERT_TRUE(file.Open(path.c_str(), kAIFileWrite));
    file << longText.c_str() << 42;
    ASSERT_TRUE(file.Close());

    // Opened without kAIFileBoundedRead because these values lie outside any chunk; a bounded read
    // would give none of them.
    ASSERT_TRUE(file.Open(path.c_str(), kAIFileRead));
    char* text = nullptr;
    int after = 0;
    file >> text >> after;
    EXPECT_EQ(std::strlen(text), 65534u);
    // Reading 42 shows that the text's data was cut along with its count. Had all 70000 characters
    // been written, this read would land on leftover 'x' bytes.
    EXPECT_EQ(after, 42);
    delete[] text;
}

TEST_F(AIFileTest, EvenPaddingAddsAZeroByteOutsideTheLength)
{
    const std::string path = PathFor("pad.bin");
    VAIFile file;
    ASSERT_TRUE(file.Open(path.c_str(), kAIFileWrite | kAIFileEvenPadding));
    ASSERT_TRUE(file.BeginWriteChunk("ODD "));
    ASSERT_TRUE(file.WriteBytes("xyz", 3));
    ASSERT_TRUE(file.EndChunk());
    // Written after the chunk is closed, this byte shows where the padding ends.
    file << 'E';
    ASSERT_TRUE(file.Close());
    EXPECT_EQ(ZpTest::ReadFileBytes(path), std::string("ODD ") + Bytes({0, 0, 0, 3}) + "xyz" + Bytes({0}) + "E");

    // The reader gets the padding flag as well, so that EndChunk steps over the extra byte, which
    // the stored length of 3 does not reveal.
    ASSERT_TRUE(file.Open(path.c_str(), kAIFileRead | kAIFileBoundedRead | kAIFileEvenPadding));
    uint32_t id = 0, length = 0;
    ASSERT_TRUE(file.BeginReadChunk(id, length));
    EXPECT_EQ(length, 3u);
    char data[3];
    ASSERT_TRUE(file.ReadBytes(data, 3));
    ASSERT_TRUE(file.EndChunk());
    // 8 header bytes and 3 data bytes lead to 11; the padding byte moves the position to 12, where
    // the 'E' stands.
    EXPECT_EQ(file.Tell(), 12);
}

TEST_F(AIFileTest, NestedChunksAndSkippingUnreadData)
{
    const std::string path = PathFor("nested.bin");
    VAIFile out;
    ASSERT_TRUE(out.Open(path.c_str(), kAIFileWrite));
    ASSERT_TRUE(out.BeginWriteChunk("LIST"));
    ASSERT_TRUE(out.BeginWriteChunk("AAAA"));
    out << 1 << 2;
    ASSERT_TRUE(out.EndChunk());
    ASSERT_TRUE(out.BeginWriteChunk("BBBB"));
    out << 3;
    ASSERT_TRUE(out.EndChunk());
    // EndChunk closes the innermost open chunk, so this last call closes LIST after both of its
    // children.
    ASSERT_TRUE(out.EndChunk());
    ASSERT_TRUE(out.Close());
    // A parent's length includes its children's headers: 8 + 8 for AAAA and 8 + 4 for BBBB make
    // 28.
    EXPECT_EQ(ZpTest::ReadFileBytes(path).substr(4, 4), Bytes({0, 0, 0, 28}));

    VAIFile in;
    ASSERT_TRUE(in.Open(path.c_str(), kAIFileRead | kAIFileBoundedRead));
    uint32_t id = 0, length = 0;
    ASSERT_TRUE(in.BeginReadChunk(id, length));
    ASSERT_TRUE(in.BeginReadChunk(id, length));
    int first = 0;
    in >> first; // the second value of AAAA is skipped by EndChunk
    EXPECT_EQ(first, 1);
    ASSERT_TRUE(in.EndChunk());
    // AAAA is charged to LIST in full, header and skipped value included: 28 - 16 leaves 12, just
    // enough for BBBB.
    EXPECT_EQ(in.GetChunkBytesLeft(), 12u);
    ASSERT_TRUE(in.BeginReadChunk(id, length));
    EXPECT_EQ(id, 0x42424242u);
    // Putting the header back returns to it and leaves its length as the last one seen.
    ASSERT_TRUE(in.UnreadChunkHeader());
    // LIST's header takes 8 bytes and AAAA 16, so BBBB's header begins at 24.
    EXPECT_EQ(in.Tell(), 24);
    EXPECT_EQ(in.GetLastChunkLength(), 4u);
    // Unreading also took BBBB off the nesting, so it can be opened again here, and two EndChunk
    // calls are enough to close it and LIST.
    ASSERT_TRUE(in.BeginReadChunk(id, length));
    int third = 0;
    in >> third;
    EXPECT_EQ(third, 3);
    ASSERT_TRUE(in.EndChunk());
    ASSERT_TRUE(in.EndChunk());
    EXPECT_EQ(in.Tell(), 36);
}

TEST_F(AIFileTest, BoundedReadsStopAtTheChunkEnd)
{
    // One chunk of 6 bytes followed by bytes that belong to nobody.
    const std::string path =
        WriteFixture("bounded.bin", std::string("DATA") + Bytes({0, 0, 0, 6, 1, 2, 3, 4, 5, 6, 9, 9, 9, 9}));
    VAIFile file;
    ASSERT_TRUE(file.Open(path.c_str(), kAIFileRead | kAIFileBoundedRead));
    // The start value 77 tells a read that stores 0 on failure from one that leaves the variable
    // alone.
    int beforeChunk = 77;
    file >> beforeChunk; // no chunk open: nothing may be read
    EXPECT_EQ(beforeChunk, 0);
    EXPECT_EQ(file.Tell(), 0);

    uint32_t id = 0, length = 0;
    ASSERT_TRUE(file.BeginReadChunk(id, length));
    char first[4];
    ASSERT_TRUE(file.ReadBytes(first, 4));
    int tooWide = 77;
    file >> tooWide; // 2 bytes left
    EXPECT_EQ(tooWide, 0);
    // A number that does not fit takes nothing: the position stays at 8 + 4 = 12 and the 2
    // remaining bytes can still be read.
    EXPECT_EQ(file.Tell(), 12);
    long wide = 77;
    file >> wide;
    EXPECT_EQ(wide, 0);

    unsigned char rest[10];
    // Filled with 0xAA so that the zeros found later must come from ReadBytes, not from the
    // array's earlier contents.
    std::memset(rest, 0xAA, sizeof(rest));
    EXPECT_TRUE(file.ReadBytes(rest, 10)); // the 2 bytes left, then zeros
    EXPECT_EQ(rest[0], 5);
    EXPECT_EQ(rest[1], 6);
    for (int i = 2; i < 10; ++i)
        EXPECT_EQ(rest[i], 0) << i;
    // ReadBytes succeeds with zero filling while at least one byte is left; with none left it
    // fails.
    EXPECT_FALSE(file.ReadBytes(rest, 1));
    char* text = nullptr;
    // Even with nothing to read, the pointer receives an allocated empty text, which the caller
    // still releases.
    file >> text;
    EXPECT_STREQ(text, "");
    delete[] text;
    // 8 header bytes plus 6 data bytes: the reader never moved into the four 9s.
    EXPECT_EQ(file.Tell(), 14);
}

TEST_F(AIFileTest, ShortValuesReadOutsideChunksWhenNotBounded)
{
    const std::string path = WriteFixture("short.bin", Bytes({0x12, 0x34}));
    VAIFile file;
    // Without kAIFileBoundedRead no chunk has to be open for a value to be read.
    ASSERT_TRUE(file.Open(path.c_str(), kAIFileRead));
    short value = 0;
    file >> value;
    EXPECT_EQ(value, 0x1234);
}

TEST_F(AIFileTest, ChildChunkThatOverrunsItsParentIsRefused)
{
    // Parent claims 12 bytes; its child claims 100.
    const std::string path = WriteFixture("overrun.bin", std::string("OUTR") + Bytes({0, 0, 0, 12}) + "INNR" +
                                                             Bytes({0, 0, 0, 100, 1, 2, 3, 4}));
    VAIFile file;
    ASSERT_TRUE(file.Open(path.c_str(), kAIFileRead | kAIFileBoundedRead));
    uint32_t id = 0, length = 0;
    ASSERT_TRUE(file.BeginReadChunk(id, length));
    // After the child's header only 12 - 8 = 4 bytes of the parent remain, far fewer than the 100
    // claimed.
    EXPECT_FALSE(file.BeginReadChunk(id, length));
    EXPECT_EQ(file.GetError(), kAIFileErrorOverrun);
    EXPECT_EQ(file.Tell(), 8); // back before the refused header
    // The refused header is not charged to the parent, whose 12 bytes all remain available.
    EXPECT_EQ(file.GetChunkBytesLeft(), 12u);

    // A top-level chunk longer than the file is refused the same way.
    const std::string truncated = WriteFixture("truncated.bin", std::string("LONG") + Bytes({0, 0, 1, 0, 1, 2}));
    // Open is called while the previous file is still open with OUTR unclosed, and it starts over
    // with the new file. Here the header claims 256 bytes and only 2 follow.
    ASSERT_TRUE(file.Open(truncated.c_str(), kAIFileRead | kAIFileBoundedRead));
    EXPECT_FALSE(file.BeginReadChunk(id, length));
    EXPECT_EQ(file.GetError(), kAIFileErrorOverrun);
}

// A parent whose last bytes cannot hold a child's header: the reader does not read them as one
// (at the end of the file that read would move the position without counting it, and closing
// the parent would then land after its end).
TEST_F(AIFileTest, ChildHeaderThatDoesNotFitItsParentIsNotRead)
{
    const std::string path = WriteFixture("tail.bin", std::string("OUTR") + Bytes({0, 0, 0, 5}) + "tail!");
    VAIFile file;
    ASSERT_TRUE(file.Open(path.c_str(), kAIFileRead | kAIFileBoundedRead));
    uint32_t id = 0, length = 0;
    ASSERT_TRUE(file.BeginReadChunk(id, length));
    EXPECT_FALSE(file.BeginReadChunk(id, length));
    EXPECT_EQ(file.GetError(), kAIFileErrorOverrun);
    EXPECT_EQ(file.Tell(), 8);
    EXPECT_EQ(file.GetChunkBytesLeft(), 5u);
    // One element more than the 5 bytes read, so the zero from the initialiser ends the text for
    // the comparison.
    char tail[6] = {};
    EXPECT_TRUE(file.ReadBytes(tail, 5));
    EXPECT_STREQ(tail, "tail!");
    file.EndChunk(); // still reports the refusal
    // Closing lands exactly on the parent's end, 8 + 5, despite the earlier refusal.
    EXPECT_EQ(file.Tell(), 13);
}

TEST_F(AIFileTest, NestingIsLimitedToSixteenChunks)
{
    const std::string path = PathFor("deep.bin");
    VAIFile out;
    ASSERT_TRUE(out.Open(path.c_str(), kAIFileWrite));
    for (int level = 0; level < 16; ++level)
        ASSERT_TRUE(out.BeginWriteChunk("DEEP")) << level;
    const int32_t before = out.Tell();
    EXPECT_FALSE(out.BeginWriteChunk("DEEP"));
    EXPECT_EQ(out.GetError(), kAIFileErrorTooDeep);
    // A refused chunk writes nothing; a stray header here would become part of the data of all 16
    // open chunks.
    EXPECT_EQ(out.Tell(), before);
    // Exactly 16 closes succeed, so the refused call added no level of its own.
    for (int level = 0; level < 16; ++level)
        ASSERT_TRUE(out.EndChunk()) << level;
    EXPECT_FALSE(out.EndChunk());
    EXPECT_EQ(out.GetError(), kAIFileErrorNoChunk);
    ASSERT_TRUE(out.Close());

    // Seventeen headers nested on disk: the reader stops at its stack's depth.
    std::string bytes;
    // Each chunk holds just the headers nested below it: 128 bytes at level 0, 8 less per level, 0
    // at level 16. All lengths fit their parents, so only the depth can cause the refusal.
    for (int level = 0; level < 17; ++level)
        bytes += "DEEP" + Bytes({0, 0, 0, (17 - level - 1) * 8});
    const std::string deeper = WriteFixture("deeper.bin", bytes);
    VAIFile in;
    ASSERT_TRUE(in.Open(deeper.c_str(), kAIFileRead | kAIFileBoundedRead));
    uint32_t id = 0, length = 0;
    for (int level = 0; level < 16; ++level)
        ASSERT_TRUE(in.BeginReadChunk(id, length)) << level;
    EXPECT_FALSE(in.BeginReadChunk(id, length));
    EXPECT_EQ(in.GetError(), kAIFileErrorTooDeep);
    // The 16 accepted chunks declare lengths from 128 down to 8, so this 0 is none of theirs.
    EXPECT_EQ(in.GetLastChunkLength(), 0u);
}

TEST_F(AIFileTest, OpenAndCloseErrors)
{
    VAIFile file;
    EXPECT_FALSE(file.Open(nullptr, kAIFileRead));
    EXPECT_EQ(file.GetError(), kAIFileErrorNullPath);
    EXPECT_FALSE(file.Open("", kAIFileRead));
    EXPECT_EQ(file.GetError(), kAIFileErrorOpen);
    EXPECT_FALSE(file.Open(PathFor("missing.bin").c_str(), kAIFileRead));
    EXPECT_EQ(file.GetError(), kAIFileErrorOpen);
    // With no file open there is no position, and Tell answers -1.
    EXPECT_EQ(file.Tell(), -1);

    // Nothing open: operations answer without touching anything.
    uint32_t id = 0, length = 0;
    EXPECT_FALSE(file.BeginReadChunk(id, length));
    EXPECT_FALSE(file.BeginWriteChunk("NONE"));
    EXPECT_FALSE(file.UnreadChunkHeader());
    EXPECT_FALSE(file.WriteBytes("x", 1));
    // Reporting the end when nothing is open lets a loop that reads until IsEOF stop at once.
    EXPECT_TRUE(file.IsEOF());

    ASSERT_TRUE(file.Open(PathFor("closing.bin").c_str(), kAIFileWrite));
    EXPECT_TRUE(file.IsWriting());
    EXPECT_FALSE(file.IsReading());
    EXPECT_TRUE(file.Close());
    EXPECT_FALSE(file.IsWriting());
    // Closing is not repeatable: the second call fails and sets an error of its own.
    EXPECT_FALSE(file.Close());
    EXPECT_EQ(file.GetError(), kAIFileErrorNotOpen);
}

TEST_F(AIFileTest, RegisteredUnderItsOwnNameWithObjectAsParent)
{
    VClass* cls = VAIFile::GetStaticClass();
    ASSERT_NE(cls, nullptr);
    EXPECT_STREQ(cls->GetName(), "VAIFile");
    // Compares pointers, so the parent must be the very class object that VObject returns, not
    // merely one with the same name.
    EXPECT_EQ(cls->GetParent(), VObject::GetStaticClass());
    VObjectRef<VObject> made;
    // Creates the object from its class object alone, without naming VAIFile as a type; the
    // reference receives the new instance.
    VClass::CreateInstance(made, cls);
    ASSERT_TRUE(made);
    EXPECT_TRUE(made->IsClass(cls));
}

} // namespace
