// SString, VString, the tokenizer and the formatters.

#include <gtest/gtest.h>

#include <clocale>
#include <cstring>
#include <stdexcept>
#include <string>
#include <vector>

#include "foundation/text/SString.h"
#include "foundation/text/StringTokenizer.h"
#include "foundation/text/VString.h"
#include "tests/support/GermanLocale.h"

using namespace VFoundation;

// Null stands for the empty text throughout: it equals "", sorts before "a", and nothing sorts
// before it, so both `< null` checks are false.
TEST(SString, ComparisonIsBytewiseUnsignedAndNullIsEmpty)
{
    EXPECT_TRUE(SString("abc") < SString("abd"));
    EXPECT_TRUE(SString("ab") < SString("abc"));
    EXPECT_TRUE(SString("") < SString("a"));
    // 0xC3 is 195 as an unsigned byte and 'z' is 122. Compared as signed chars it would be -61 and
    // sort first.
    EXPECT_TRUE(SString("\xC3\xA9") > SString("zzz")) << "bytes >= 0x80 sort after ASCII";
    EXPECT_TRUE(SString("\xC3\xA9") > "~");

    const char* null = nullptr;
    SString empty, text("a");
    EXPECT_TRUE(empty == null);
    EXPECT_FALSE(text == null);
    EXPECT_TRUE(text != null);
    EXPECT_FALSE(empty < null);
    EXPECT_FALSE(text < null);
    EXPECT_TRUE(text > null);
    EXPECT_FALSE(empty > null);
    EXPECT_TRUE(empty <= null);
    EXPECT_TRUE(empty >= null);

    // The explicit length 3 keeps the NUL and the 'b'. Built from the literal alone, the
    // std::string would stop at "a" and the comparison below would hold.
    std::string withNul("a\0b", 3);
    EXPECT_FALSE(SString(withNul) == "a") << "a C string cannot match a text with a NUL inside";
    EXPECT_TRUE(SString("abc") >= SString("abc"));
    EXPECT_TRUE(SString("abc") <= "abd");
}

TEST(SString, CaseTrimAndBlankAreAsciiOnly)
{
    // The literal is split because a hex escape takes every hex digit that follows: an 'e' right
    // after \x9F would become part of the escape.
    SString s("Stra\xC3\x9F"
              "e");
    s.MakeUpper();
    EXPECT_EQ(s, "STRA\xC3\x9F"
                 "E");
    // Length counts bytes, not characters: four for "STRA", two for the untouched UTF-8 letter and
    // one for "E".
    EXPECT_EQ(s.Length(), 7u);

    // Only the kTrimEveryWhitespace row loses the blank between a and b; the other modes work on
    // the ends. An unknown mode yields an empty text rather than the text unchanged.
    struct Case {
        const char* text;
        int mode;
        const char* result;
    } cases[] = {
        {" \t a b \n", SString::kTrimLeading, "a b \n"},
        {" \t a b \n", SString::kTrimTrailing, " \t a b"},
        {" \t a b \n", SString::kTrimBothEnds, "a b"},
        {" \t a b \n", SString::kTrimEveryWhitespace, "ab"},
        {"   ", SString::kTrimBothEnds, ""},
        {" \t a b \n", 7, ""},                              // no such mode
        {"\xC2\xA0x", SString::kTrimBothEnds, "\xC2\xA0x"}, // non-ASCII bytes are never whitespace
    };
    for (const Case& c : cases)
        EXPECT_EQ(SString(c.text).Trimmed(c.mode), c.result) << "'" << c.text << "' mode " << c.mode;
    EXPECT_TRUE(SString("").IsBlank());
    // These are the six characters isspace accepts in the C locale; an empty text, checked above,
    // counts as blank too.
    EXPECT_TRUE(SString(" \r\n\t\v\f").IsBlank());
    EXPECT_FALSE(SString(" x ").IsBlank());
}

TEST(SString, SearchAndPieces)
{
    SString path("/a/b");
    // The third argument gives the direction, true for forward. The slashes are at 0 and 2: going
    // back from 3 passes 'b' and stops at 2, and going forward from 1 passes 'a' and stops at 2 as
    // well.
    EXPECT_EQ(path.FindChar('/', 3, false), 2);
    EXPECT_EQ(path.FindChar('/', 1, true), 2);
    EXPECT_EQ(path.FindChar('x'), -1);
    EXPECT_EQ(path.FindChar('/', 99, false), 2) << "backward search starts at the end when start is beyond";
    EXPECT_EQ(path.ReverseFindChar('/'), 2);
    // An empty needle is not found, unlike in std::string::find, although StartsWith("") below is
    // true. Code that moves from one to the other has to handle the empty needle itself.
    EXPECT_EQ(SString("abc").Find(""), -1);
    EXPECT_EQ(SString("abc").Find("abc", 5), -1);
    EXPECT_EQ(SString("abc").Find("abcd"), -1);
    // "bc" occurs at 1 and 4. The search starts at 2, so it skips the first, and the index
    // returned still counts from the start of the text.
    EXPECT_EQ(SString("abcabc").Find("bc", 2), 4);
    EXPECT_EQ(SString("abc").Find(static_cast<const char*>(nullptr)), -1);
    EXPECT_EQ(SString("xAbC").FindNoCase(SString("abc")), 1);
    EXPECT_TRUE(SString("abc").StartsWith(""));
    EXPECT_TRUE(SString("abc").StartsWith("AB", true));
    EXPECT_FALSE(SString("abc").StartsWith("AB"));
    EXPECT_FALSE(SString("ab").StartsWith("abc"));
    EXPECT_TRUE(SString("ab").StartsWith(static_cast<const char*>(nullptr))) << "null counts as empty";
    EXPECT_TRUE(SString("").EqualsNoCase(nullptr));
    EXPECT_FALSE(SString("x").EqualsNoCase(nullptr));
    EXPECT_TRUE(SString("Hello").EqualsNoCase("hELLO"));
    EXPECT_FALSE(SString("Hello").EqualsNoCase("hELL"));

    SString s("hello");
    EXPECT_EQ(s.Left(2), "he");
    EXPECT_EQ(s.Left(99), "hello");
    EXPECT_EQ(s.Right(3), "llo");
    EXPECT_EQ(s.Right(99), "hello");
    EXPECT_EQ(s.Mid(1, 3), "ell");
    // A start equal to the length is still valid and gives an empty piece; one further throws, as
    // std::string::substr does. Left and Right clamp their counts instead.
    EXPECT_EQ(s.Mid(5, 3), "");
    EXPECT_THROW(s.Mid(6, 1), std::out_of_range);
    EXPECT_EQ(s.CharAt(4), 'o');
    // Reading at the length gives 0 instead of throwing, so a 0 may mean either the end or a NUL
    // inside the text.
    EXPECT_EQ(s.CharAt(5), 0);
    EXPECT_EQ(SString("hello").Truncate(2), "he");

    EXPECT_EQ(SString("prefix.rest").WithoutPrefix("prefix."), "rest");
    // The prefix has to match in case; a text without it comes back whole.
    EXPECT_EQ(SString("prefix.rest").WithoutPrefix("PREFIX."), "prefix.rest");
    EXPECT_EQ(SString("file.tmp").WithoutSuffix(".tmp"), "file");
    EXPECT_EQ(SString("a-b-c").WithCharReplaced('-', '/'), "a/b/c");
    EXPECT_EQ(SString(nullptr), "");
    EXPECT_EQ(SString("abcdef", 3), "abc");
    EXPECT_EQ(SString("abc", 0xFFFFFFFFu), "abc") << "a huge maximum reserves nothing extra";
    EXPECT_EQ("x" + SString("y") + "z", "xyz");
    SString n("n=");
    // An int is appended as decimal digits, not as the character with code 42.
    n += 42;
    EXPECT_EQ(n, "n=42");
}

TEST(SString, PathAndExtensionHelpers)
{
    // GetExtension takes what follows the dot even when a slash comes after it, so a dotted folder
    // gives "old/file". HasExtension does not accept that as an extension, so the two can't be
    // swapped for each other.
    EXPECT_EQ(SString("dir.old/file").GetExtension(), "old/file");
    EXPECT_FALSE(SString("dir.old/file").HasExtension("old/file"));
    EXPECT_TRUE(SString("a/b.ZIP").HasExtension("zip", true));
    EXPECT_FALSE(SString("a/b.ZIP").HasExtension("zip"));
    // A trailing dot does not count as having an empty extension, and asking for a null one is
    // false as well.
    EXPECT_FALSE(SString("name.").HasExtension(""));
    EXPECT_FALSE(SString("name.zip").HasExtension(nullptr));

    // A dot that begins a name starts no extension, so ".profile" stays whole. Without a slash
    // GetDirectory is empty, but RemoveLastPathComponent returns the text unchanged. For "C:/x"
    // the directory keeps its slash while RemoveLastPathComponent drops it, and for "/usr" both
    // are empty, not "/". A trailing slash means an empty file name, so "a/b/" loses just that
    // slash.
    struct Case {
        const char* text;
        const char* withoutExtension;
        const char* directory;
        const char* fileName;
        const char* withoutLastComponent;
    } cases[] = {
        {".profile", ".profile", "", ".profile", ".profile"},
        {"a/b.c.d", "a/b.c", "a", "b.c.d", "a"},
        {"/usr", "/usr", "", "usr", ""},
        {"a/b/", "a/b/", "a/b", "", "a/b"},
        // A backslash is a byte of a name: "AC\DC" is one folder, never cut there.
        {"C:\\x", "C:\\x", "", "C:\\x", "C:\\x"},
        {"/m/AC\\DC/f", "/m/AC\\DC/f", "/m/AC\\DC", "f", "/m/AC\\DC"},
        {"/m/x\\..\\.config", "/m/x\\..\\", "/m", "x\\..\\.config", "/m"},
        {"C:/x", "C:/x", "C:/", "x", "C:"},
        {"dir.d/file", "dir.d/file", "dir.d", "file", "dir.d"},
        {"plain", "plain", "", "plain", "plain"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(SString(c.text).WithoutExtension(), c.withoutExtension);
        EXPECT_EQ(SString(c.text).GetDirectory(), c.directory);
        EXPECT_EQ(SString(c.text).GetFileName(), c.fileName);
        EXPECT_EQ(SString(c.text).RemoveLastPathComponent(), c.withoutLastComponent);
    }

    // The dot is added unless the extension brings its own, so an empty extension still leaves one
    // behind.
    EXPECT_EQ(SString("name").WithExtension(""), "name.");
    EXPECT_EQ(SString("name").WithExtension(".zip"), "name.zip");
    EXPECT_EQ(SString("name").WithExtension("zip"), "name.zip");
    EXPECT_EQ(SString("name").AppendExtension(static_cast<const char*>(nullptr)), "name");

    // The joint gets one slash, whether the base, the component or neither brings it. An empty
    // base adds none, which keeps "b" relative, while an empty component still gives "a/". A
    // backslash does not count as a separator.
    struct Join {
        const char* base;
        const char* component;
        const char* result;
    } joins[] = {{"", "b", "b"},        {"a/", "b", "a/b"},    {"a", "/b", "a/b"}, {"a", "b", "a/b"},
                 {"a\\", "b", "a\\/b"}, {"a", "\\b", "a/\\b"}, {"a", "", "a/"}};
    for (const Join& j : joins)
        EXPECT_EQ(SString(j.base).WithPathComponent(j.component), j.result) << j.base << " + " << j.component;
    // Null differs from an empty component here: no slash is added.
    EXPECT_EQ(SString("a").WithPathComponent(static_cast<const char*>(nullptr)), "a");
    EXPECT_EQ(SString("x=1=2").AfterLast('='), "2");
    // Without the character the whole text comes back, not an empty one, so the result alone
    // doesn't tell whether it was found.
    EXPECT_EQ(SString("none").AfterLast('='), "none");

    // Three characters, the slash and "def" make seven; the terminator fills the eighth byte, so
    // "ghij" is dropped.
    char buffer[8] = "abc";
    AppendPathComponent(buffer, sizeof(buffer), "defghij");
    EXPECT_STREQ(buffer, "abc/def") << "cut to the capacity, terminator included";
    AppendPathComponent(buffer, sizeof(buffer), nullptr);
    EXPECT_STREQ(buffer, "abc/def");
}

TEST(SString, NumbersFromTextAndBack)
{
    // Conversion reads the leading number and ignores what follows. It throws when no number
    // starts the text or the value doesn't fit: 1e999 is beyond the largest double, about 1.8e308.
    EXPECT_DOUBLE_EQ(SString("2.5abc").ToDouble(), 2.5);
    EXPECT_DOUBLE_EQ(SString("  -1e3").ToDouble(), -1000.0);
    EXPECT_THROW(SString("abc").ToDouble(), std::invalid_argument);
    EXPECT_THROW(SString("").ToDouble(), std::invalid_argument);
    EXPECT_THROW(SString("1e999").ToDouble(), std::out_of_range);
    EXPECT_EQ(SString("42xyz").ToInt(), 42);
    // With true, halves round away from zero: 2.5 gives 3 and -2.5 gives -3, where rounding to
    // even would give 2 and -2. Without it the fraction is cut, so 2.9 gives 2.
    EXPECT_EQ(SString("2.5").ToInt(true), 3);
    EXPECT_EQ(SString("-2.5").ToInt(true), -3);
    EXPECT_EQ(SString("2.4").ToInt(true), 2);
    EXPECT_EQ(SString("2.9").ToInt(), 2);
    EXPECT_THROW(SString("x1").ToInt(), std::invalid_argument);
    EXPECT_THROW(SString("99999999999").ToInt(), std::out_of_range);

    // The starting 7 differs from what a failed conversion might plausibly write, such as 0, so an
    // overwritten output would show.
    int i = 7;
    double d = 7;
    int64_t big = 0;
    EXPECT_FALSE(SString("x1").TryToInt(i));
    EXPECT_EQ(i, 7) << "a failed conversion leaves the output alone";
    // 99999999999 is above 2147483647, the largest 32-bit int, but fits in 64 bits.
    EXPECT_FALSE(SString("99999999999").TryToInt(i));
    EXPECT_TRUE(SString("99999999999").TryToInt64(big));
    EXPECT_EQ(big, 99999999999LL);
    EXPECT_FALSE(SString("1e999").TryToDouble(d));
    EXPECT_TRUE(SString("1.25").TryToDouble(d));
    EXPECT_DOUBLE_EQ(d, 1.25);

    // Doubles are written with up to eight significant digits and no trailing zeros. 100000000
    // needs nine digits before the point, so it turns to exponent form, and pi is rounded to
    // 3.1415927.
    struct Case {
        double value;
        const char* text;
    } cases[] = {{2.5, "2.5"}, {100000000.0, "1e+08"}, {0.1, "0.1"}, {1e20, "1e+20"}, {3.14159265359, "3.1415927"}};
    for (const Case& c : cases) {
        SString s;
        s = c.value;
        EXPECT_EQ(s, c.text);
    }
    SString f;
    f = 0.5f;
    EXPECT_EQ(f, "0.5");
    f = -17;
    EXPECT_EQ(f, "-17");
    // A char is stored as itself, not as its number 113; each assignment replaces the whole text.
    f = 'q';
    EXPECT_EQ(f, "q");
}

TEST(SString, NumberConversionsIgnoreTheUsersLocale)
{
    const ZpTest::GermanLocale german(LC_NUMERIC);
    ASSERT_TRUE(german.IsActive()) << german.WhyNot();
    // Without a decimal comma in force the checks below would pass even for code that follows the
    // locale, so the test stops here.
    ASSERT_EQ(std::string(std::localeconv()->decimal_point), ",") << "the locale really uses a decimal comma";
    // A strtod that follows this locale would stop at the point and return 1.
    EXPECT_DOUBLE_EQ(SString("1.5").ToDouble(), 1.5);
    double d = 0;
    EXPECT_TRUE(SString("1.5").TryToDouble(d));
    EXPECT_DOUBLE_EQ(d, 1.5);
    // Reading only the "2" would give 2, so this also shows that the fraction is seen before
    // rounding.
    EXPECT_EQ(SString("2.5").ToInt(true), 3);
    SString s;
    s = 1.5;
    EXPECT_EQ(s, "1.5");
    EXPECT_EQ(FormatString("%.8lf", 0.25), "0.25000000");
    EXPECT_EQ(FormatByteSize(1025), "1.00KB");
}

// A unit is left only when its count exceeds 1024: 1048576 bytes are still "1024KB", one more byte
// gives "1.00MB". From KB on, up to 10 units show two decimals, up to 100 one, and more none, so
// 10241 / 1024 = 10.001 prints as "10.0KB". GB is the last unit, and the last row keeps two
// decimals however large: 5 << 40 bytes are 5 * 1024 GB.
TEST(Formatting, ByteSizeBoundaries)
{
    struct Case {
        uint64_t bytes;
        const char* text;
    } cases[] = {
        {0, "0B"},
        {1024, "1024B"},
        {1025, "1.00KB"},
        {10240, "10.00KB"},
        {10241, "10.0KB"},
        {102400, "100.0KB"},
        {102401, "100KB"},
        {1048576, "1024KB"},
        {1048577, "1.00MB"},
        {10485760, "10.00MB"},
        {10485761, "10.0MB"},
        {104857600, "100.0MB"},
        {104857601, "100MB"},
        {1073741824, "1024MB"},
        {1073741825, "1.00GB"},
        {5ULL << 40, "5120.00GB"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(FormatByteSize(c.bytes), c.text) << c.bytes;
}

TEST(Formatting, BufferLimitsCutLongOutput)
{
    std::string long5000(5000, 'x');
    // Output beyond 4096 characters is cut without an error, so callers with longer text can't
    // rely on getting all of it. FormatShortString below stops at 24.
    EXPECT_EQ(FormatString("%s", long5000.c_str()).Length(), 4096u);
    SString s("old");
    EXPECT_EQ(s.Format("%d-%s", 7, "x"), "7-x");
    EXPECT_EQ(s.Format("%s", long5000.c_str()).Length(), 4096u);
    EXPECT_EQ(FormatShortString("%s", long5000.c_str()).Length(), 24u);
    EXPECT_EQ(FormatShortString("%d", 12), "12");

    char small[6];
    // The result is true even though the text was cut: five characters and the terminator fill the
    // six bytes.
    EXPECT_TRUE(StrPrintf(small, sizeof(small), "%s", "overflowing"));
    EXPECT_STREQ(small, "overf");
    char* dup = StrDup("copy");
    EXPECT_STREQ(dup, "copy");
    // StrDup hands over an array the caller owns, to be released with delete[] and not free.
    delete[] dup;
    EXPECT_EQ(StrCaseCompare("ABC", "abc"), 0);
}

TEST(Formatting, ApplicationIdentifierIsSetOnce)
{
    EXPECT_TRUE(SetApplicationIdentifier("com.zarnworks.first"));
    // The second call is refused and the first identifier stays, as the check on its value shows.
    EXPECT_FALSE(SetApplicationIdentifier("com.zarnworks.second"));
    ASSERT_NE(ApplicationIdentifier(), nullptr);
    EXPECT_EQ(*ApplicationIdentifier(), "com.zarnworks.first");
    // The identifier belongs to the process, not to an object, so it is cleared here to keep it
    // from reaching tests that run later in the same process.
    ClearApplicationIdentifier();
    EXPECT_EQ(ApplicationIdentifier(), nullptr);
}

TEST(VString, CreateEqualityCloneAndAssignment)
{
    // Creating from null gives an object with an empty text, not a null reference, and the caller
    // holds its one reference.
    VObjectRef<VString> empty = VString::Create(nullptr);
    ASSERT_TRUE(empty);
    EXPECT_EQ(*empty, "");
    EXPECT_EQ(empty->GetReferenceCount(), 1);

    VString a("same"), b("same"), c("other");
    EXPECT_TRUE(a.IsEqual(&b));
    EXPECT_FALSE(a.IsEqual(&c));
    EXPECT_FALSE(a.IsEqual(nullptr));

    // A subclass holding the same text is a different class: not equal.
    class Tagged : public VString {
    public:
        Tagged() : VString("same", Tagged::Class()) {}
        static VClass* Class()
        {
            // The static holder outlives the call, so repeated calls to Class() pass Obtain the
            // same slot.
            static std::atomic<VClass*> holder{nullptr};
            return VClass::Obtain(holder, "ZZTaggedString", &VString::GetStaticClass, nullptr, nullptr, nullptr, 0);
        }
    } tagged;
    EXPECT_FALSE(a.IsEqual(&tagged));
    // IsKindOf follows the parent class, IsEqual demands the same one: a Tagged is a VString, yet
    // not equal to one with the same text.
    EXPECT_TRUE(tagged.IsKindOf(VString::GetStaticClass()));

    VString withNul(SString(std::string("ab\0cd", 5)));
    VObjectRef<VCopyableObject> clone = withNul.Clone();
    VObjectRef<VString> cloned = VObjectRef<VString>::CastFrom(clone);
    ASSERT_TRUE(cloned);
    EXPECT_EQ(*cloned, "ab") << "a clone keeps the bytes before a NUL";
    // The cast makes a second reference to the same object, and `clone` still holds the first.
    EXPECT_EQ(cloned->GetReferenceCount(), 2);

    VObjectRef<VString> shared = VString::Create("x");
    *shared = "replaced";
    EXPECT_EQ(shared->GetReferenceCount(), 1) << "assignment changes the text only";
    EXPECT_EQ(*shared, "replaced");
    SString source("moved");
    *shared = std::move(source);
    EXPECT_EQ(*shared, "moved");
    EXPECT_EQ(source, "moved") << "assignment from a temporary copies";

    EXPECT_EQ(VString::EmptyString(), VString::EmptyString());
    EXPECT_TRUE(VString::EmptyString()->IsEmpty());
    EXPECT_EQ(VString("abcdef", 2), "ab");
}

// Pieces number one more than the separators, so "" gives one empty piece and "a,b," ends with
// one. StringTokenizer differs in both cases.
TEST(SplitString, KeepsEmptyPieces)
{
    using V = std::vector<std::string>;
    struct Case {
        const char* text;
        V pieces;
    } cases[] = {{"a,b,", V{"a", "b", ""}}, {"", V{""}}, {",", V{"", ""}}, {"a", V{"a"}}, {"a,,b", V{"a", "", "b"}}};
    for (const Case& c : cases)
        EXPECT_EQ(SplitString(c.text, ','), c.pieces) << "'" << c.text << "'";
}

namespace {
struct Token {
    std::string text;
    char lastDelimiter;
};

// Runs the tokenizer to its end. The delimiter is read right after each NextToken because the next
// call replaces it.
std::vector<Token> Drain(StringTokenizer& tokenizer)
{
    std::vector<Token> tokens;
    SString token;
    while (tokenizer.NextToken(token))
        tokens.push_back({token.Str(), tokenizer.GetLastDelimiter()});
    return tokens;
}
} // namespace

TEST(StringTokenizer, TokensCountsAndLastDelimiters)
{
    StringTokenizer t("a,,b", ',');
    EXPECT_EQ(t.GetTokenCount(), 3);
    std::vector<Token> tokens = Drain(t);
    ASSERT_EQ(tokens.size(), 3u);
    // The last delimiter is the one that ended the token. In "a,,b" the second comma ends the
    // empty token, and "b" ends with the text, which reports 0.
    EXPECT_EQ(tokens[0].text, "a");
    EXPECT_EQ(tokens[1].text, "");
    EXPECT_EQ(tokens[1].lastDelimiter, ',');
    EXPECT_EQ(tokens[2].text, "b");
    EXPECT_EQ(tokens[2].lastDelimiter, 0);
    // The reference starts out non-null so that the check below proves NextToken cleared it,
    // rather than left it alone.
    VObjectRef<VString> none = VString::Create("sentinel");
    t.NextToken(none);
    EXPECT_FALSE(none) << "exhausted: null";
    EXPECT_EQ(t.GetLastDelimiter(), 0);
    EXPECT_EQ(t.CountTokens(), 3) << "counting again does not move the position";
    EXPECT_FALSE(t.HasMoreTokens());

    // Each character of the delimiter text separates on its own: in "x, y" the comma ends "x" and
    // the blank ends an empty token. A delimiter at the start gives an empty token, one at the end
    // adds none, and an empty text has no tokens at all.
    struct Case {
        const char* text;
        const char* delimiters;
        std::vector<std::string> tokens;
    } cases[] = {
        {"x, y", ", ", {"x", "", "y"}},         {",a", ",", {"", "a"}}, {"a,", ",", {"a"}}, {"", ",", {}},
        {"1.2.3.4", ".", {"1", "2", "3", "4"}},
    };
    for (const Case& c : cases) {
        StringTokenizer tokenizer(SString(c.text), SString(c.delimiters));
        // The count is taken before draining and has to agree with the number of tokens then
        // handed out, including for the empty text.
        EXPECT_EQ(tokenizer.CountTokens(), static_cast<int>(c.tokens.size())) << c.text;
        std::vector<std::string> texts;
        for (const Token& token : Drain(tokenizer))
            texts.push_back(token.text);
        EXPECT_EQ(texts, c.tokens) << "'" << c.text << "'";
    }

    StringTokenizer empty(static_cast<const char*>(nullptr), ',');
    EXPECT_FALSE(empty.HasMoreTokens());
    StringTokenizer refs(SString("p/q"), '/');
    VObjectRef<VString> token;
    refs.NextToken(token);
    ASSERT_TRUE(token);
    EXPECT_EQ(*token, "p");
    // The token is an object of its own whose single reference is the caller's.
    EXPECT_EQ(token->GetReferenceCount(), 1);
}
