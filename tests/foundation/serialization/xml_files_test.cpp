// XML object files: the written layout, reading rules, the nesting cap, and round trips of
// random trees checked against our reader, xmllint and Python's xml.etree.

#include "foundation/serialization/SerializationNode.h"
#include "foundation/serialization/VXMLFileIOTinyXml.h"
#include "foundation/serialization/XMLObjectFile.h"
#include "tests/support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <filesystem>
#include <random>
#include <sstream>
#include <string>
#include <sys/resource.h>
#include <sys/stat.h>

using namespace VFoundation;
namespace fs = std::filesystem;

namespace {

// Exercises saving and loading SerializationNode trees as XML, and drives the lower-level file
// cursor directly. The usual path is to build a tree in memory, save it to a file or string, load
// that into a fresh root of the same type and compare both trees through Dump. Golden files pin
// the exact bytes, while the Python script prints Dump's format from a foreign parser. The
// replacement tests also change process-wide state, such as the umask and the file-size limit, and
// put it back before going on. The random test needs xmllint and python3 to be runnable from the
// shell.
fs::path Golden(const char* name) { return ZpTest::SourceDir() / "tests/foundation/serialization/golden" / name; }

// A canonical text of a tree: type, name, version, attributes in name order, then children.
void Dump(const SerializationNode& node, std::ostringstream& out, int depth = 0)
{
    // Values are printed without escaping, so a line break inside one splits the dump line.
    // Comparisons still work because both sides are printed the same way.
    out << std::string(depth * 2, ' ') << node.GetType().c_str() << " name=[" << node.GetName().c_str()
        << "] version=" << node.GetVersion();
    // The container walks in name order, so two trees compare equal whatever order their
    // attributes were set in. The default text is left out, which lets a tree built with defaults
    // match one loaded from a file.
    for (const auto& [name, attribute] : node.GetAttributes())
        out << " " << name.c_str() << "=[" << attribute.value.c_str() << "]";
    out << "\n";
    for (const auto& child : node.GetChildren())
        Dump(*child, out, depth + 1);
}

std::string Dump(const SerializationNode& node)
{
    std::ostringstream out;
    Dump(node, out);
    return out.str();
}

// The tree behind golden/layout.xml.
void BuildLayoutTree(SerializationNode& root)
{
    root.SetName("descriptor");
    root.SetVersion(2);
    root.SetSizeAttribute("count", 2);
    // The default given here must appear neither in the golden file nor in the dump; only the
    // value "Hello" is expected back.
    root.AddChild("VString", "title", 1)->SetAttribute("string", "Hello", "ignored default");
    // Empty name but version 3: only the version should show up in the file, since an empty name
    // and version 1 are not written.
    SerializationNode* package = root.AddChild("Package", "", 3);
    package->SetAttribute("text", "a & b <c> it's", nullptr);
    package->SetAttribute("quoted", "say \"hi\"", nullptr);
    package->SetAttribute("lines", "one\ntwo\tthree", nullptr);
    package->AddChild("File", "setup", 1)->SetIntAttribute("size", 1024, 0);
    package->AddChild("Empty", "", 1);
    // An attribute with empty text is still an attribute. Dump prints it as string=[], so a writer
    // or reader that dropped it would fail the comparison.
    root.AddChild("VString", "", 1)->SetAttribute("string", "", nullptr);
}

// The command goes through the shell, so callers must quote their paths. The result is 0 only when
// the shell ran and the command exited with 0.
int RunCommand(const std::string& command) { return std::system(command.c_str()); }

} // namespace

TEST(XMLObjectFile, WritesTheFixedLayout)
{
    const fs::path folder = ZpTest::MakeScratchDir("xml-layout");
    struct Case {
        const char* golden;
        void (*build)(SerializationNode&);
    };
    // Lambdas without captures convert to plain function pointers, so they can share a column with
    // BuildLayoutTree.
    const Case cases[] = {
        {"empty_root.xml", [](SerializationNode&) {}},
        {"layout.xml", BuildLayoutTree},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.golden);
        SerializationNode root("root", "", 1);
        c.build(root);
        const fs::path path = folder / c.golden;
        ASSERT_TRUE(SaveXMLFile(path.c_str(), &root));
        // The file and the string are held to the same golden bytes, so the two ways of writing
        // cannot drift apart unnoticed.
        EXPECT_EQ(ZpTest::ReadFileBytes(path), ZpTest::ReadFileBytes(Golden(c.golden)));
        EXPECT_EQ(SaveXMLString(&root).Str(), ZpTest::ReadFileBytes(Golden(c.golden)));

        SerializationNode loaded("root", "", 1);
        // Loads the golden file rather than the one just written, so the reader is checked against
        // the fixed layout and not merely against our writer.
        ASSERT_TRUE(LoadXMLFile(Golden(c.golden).c_str(), &loaded));
        EXPECT_EQ(Dump(loaded), Dump(root));
    }
}

// A node attribute called "name" or "version" gives its text to the element's own attribute, in
// that attribute's place; without a node name or version it stands in name order.
TEST(XMLObjectFile, AttributesNamedNameOrVersionTakeTheElementsOwnPlace)
{
    struct Case {
        const char* nodeName;
        unsigned version;
        const char* expected;
    };
    // In the first row both name and version are written, so B and 7 land in front of alpha. In
    // the second neither is written, so all four attributes stand in name order. In the third only
    // the name has a place of its own, and version 1 is not written, so version="7" sorts between
    // alpha and zeta.
    const Case cases[] = {
        {"A", 2, "<root name=\"B\" version=\"7\" alpha=\"1\" zeta=\"2\" />\n"},
        {"", 1, "<root alpha=\"1\" name=\"B\" version=\"7\" zeta=\"2\" />\n"},
        {"A", 1, "<root name=\"B\" alpha=\"1\" version=\"7\" zeta=\"2\" />\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.expected);
        SerializationNode root("root", c.nodeName, c.version);
        // Set in reverse name order, so the expected order cannot come from the order of setting.
        for (const auto& [name, value] : {std::pair{"zeta", "2"}, {"version", "7"}, {"name", "B"}, {"alpha", "1"}})
            root.SetAttribute(name, value);
        EXPECT_EQ(SaveXMLString(&root).Str(), c.expected);
    }
}

TEST(XMLObjectFile, ReadsNamesCaseInsensitivelyAndTheFirstTextAsChildText)
{
    SerializationNode root("root", "", 1);
    ASSERT_TRUE(LoadXMLFile(Golden("read_cases.xml").c_str(), &root));
    EXPECT_EQ(root.GetVersion(), 7u);
    EXPECT_EQ(root.GetAttribute("flag"), "on");
    // The root's version went into the node's own field, so it must not be listed among the
    // attributes as well.
    EXPECT_FALSE(root.HasAttribute("version"));

    const auto& children = root.GetChildren();
    ASSERT_EQ(children.size(), 6u);
    // A null childText means the "child-text" attribute must be absent, which is different from
    // present and empty.
    struct Expect {
        const char* type;
        const char* name;
        unsigned version;
        const char* childText;
    };
    // Rows are matched to children by index, so they must follow the order of the elements in the
    // golden file. The size assertion above keeps the index within these six rows.
    const Expect expected[] = {
        {"vstring", "lower", 1, nullptr}, {"Both", "", 1, "content"},
        {"Mixed", "", 1, "first"},        {"After", "", 1, "only after"}, // white space condensed
        {"BadVersion", "", 0, nullptr},   {"Quoted", "", 1, nullptr},
    };
    for (size_t i = 0; i < children.size(); ++i) {
        SCOPED_TRACE(expected[i].type);
        EXPECT_EQ(children[i]->GetType(), expected[i].type);
        EXPECT_EQ(children[i]->GetName(), expected[i].name);
        EXPECT_EQ(children[i]->GetVersion(), expected[i].version);
        EXPECT_EQ(children[i]->HasAttribute("child-text"), expected[i].childText != nullptr);
        if (expected[i].childText) {
            EXPECT_EQ(children[i]->GetAttribute("child-text"), expected[i].childText);
        }
    }
    EXPECT_EQ(children[5]->GetAttribute("a"), "x\"y");
    EXPECT_EQ(children[5]->GetAttribute("b"), "p'q");

    SerializationNode versions("root", "", 1);
    // With the last argument true, "version" stays an ordinary attribute on the root and on its
    // child. The root therefore keeps the version 1 it was constructed with and gains the
    // attribute "4".
    ASSERT_TRUE(LoadXMLString("<root version=\"4\"><a version=\"5\"/></root>", &versions, true));
    EXPECT_EQ(versions.GetVersion(), 1u);
    EXPECT_EQ(versions.GetAttribute("version"), "4");
    EXPECT_EQ(versions.GetChildren().front()->GetAttribute("version"), "5");

    SerializationNode huge("root", "", 1);
    ASSERT_TRUE(LoadXMLString("<root version=\"99999999999\"/>", &huge));
    EXPECT_EQ(huge.GetVersion(), 4294967295u); // beyond the range: the largest version
}

TEST(XMLObjectFile, LoadingAppendsAfterExistingChildren)
{
    SerializationNode root("root", "", 5);
    root.AddChild("Existing", "", 1);
    // Loading does not clear the root first. A caller who wants only the file's content must pass
    // a node without children.
    ASSERT_TRUE(LoadXMLString("<root><New/></root>", &root));
    ASSERT_EQ(root.GetChildren().size(), 2u);
    EXPECT_EQ(root.GetChildren()[1]->GetType(), "New");
    EXPECT_EQ(root.GetVersion(), 5u); // a root without "version" keeps the caller's
}

TEST(XMLObjectFile, BadInputFailsAndLeavesTheRootAlone)
{
    const fs::path folder = ZpTest::MakeScratchDir("xml-bad");
    ZpTest::WriteFileBytes(folder / "empty.xml", "");
    // Builds kMaxXMLDepth + 1 nested elements, one level past the cap: the root at index 0, then
    // kMaxXMLDepth elements called "a".
    const std::string deep91 = [] {
        std::string text;
        for (int i = 0; i < kMaxXMLDepth + 1; ++i)
            text += i == 0 ? "<root>" : "<a>";
        // Closes from the innermost element outwards, so the text is well formed and its depth is
        // the one reason to refuse it.
        for (int i = kMaxXMLDepth; i >= 0; --i)
            text += i == 0 ? "</root>" : "</a>";
        return text;
    }();
    // In order: nothing, only blanks, an unclosed root, a mismatched end tag, a root element of
    // another type than the node, a repeated attribute, and two bytes that never occur in UTF-8
    // before a "<".
    const char* texts[] = {"", "   ", "<root>", "<root></wrong>", "<other/>", "<root a=\"1\" a=\"2\"/>", "\xff\xfe<"};
    for (const char* text : texts) {
        SCOPED_TRACE(text);
        SerializationNode root("root", "", 1);
        EXPECT_FALSE(LoadXMLString(text, &root));
        // The node must be untouched even when the fault comes late: for the repeated attribute,
        // the first a="1" must not have been stored either.
        EXPECT_TRUE(root.GetChildren().empty());
        EXPECT_TRUE(root.GetAttributes().empty());
    }
    SerializationNode root("root", "", 1);
    EXPECT_FALSE(LoadXMLString(deep91, &root));
    EXPECT_TRUE(root.GetChildren().empty());
    EXPECT_FALSE(LoadXMLFile((folder / "empty.xml").c_str(), &root));
    EXPECT_FALSE(LoadXMLFile((folder / "missing.xml").c_str(), &root));
    // The path names the scratch folder itself, which exists but holds no text to read.
    EXPECT_FALSE(LoadXMLFile(folder.c_str(), &root));
    // Not a file: refused at once instead of waiting for a writer or reading without end.
    ASSERT_EQ(::mkfifo((folder / "pipe.xml").c_str(), 0600), 0);
    EXPECT_FALSE(LoadXMLFile((folder / "pipe.xml").c_str(), &root));
    EXPECT_FALSE(LoadXMLFile("/dev/zero", &root));
}

TEST(XMLObjectFile, NestingUpToTheCapLoadsAndDeeperTreesAreNotWritten)
{
    const fs::path folder = ZpTest::MakeScratchDir("xml-depth");
    SerializationNode root("root", "", 1);
    SerializationNode* node = &root;
    // The root is already level 1, so kMaxXMLDepth - 1 nodes are added: a cap of 3 would add two.
    // Afterwards node points at the deepest one.
    for (int depth = 1; depth < kMaxXMLDepth; ++depth)
        node = node->AddChild("a", "", 1);
    ASSERT_TRUE(SaveXMLFile((folder / "deepest.xml").c_str(), &root));
    SerializationNode loaded("root", "", 1);
    ASSERT_TRUE(LoadXMLFile((folder / "deepest.xml").c_str(), &loaded));
    EXPECT_EQ(Dump(loaded), Dump(root));

    // One more level under the deepest node takes the tree just past the cap that the reader
    // applies.
    node->AddChild("tooDeep", "", 1);
    EXPECT_FALSE(SaveXMLFile((folder / "deeper.xml").c_str(), &root));
    // The refusal must come without leaving a partial file under the target name.
    EXPECT_FALSE(fs::exists(folder / "deeper.xml"));
}

TEST(XMLObjectFile, NamesThatCannotBeWrittenFailTheSave)
{
    const fs::path folder = ZpTest::MakeScratchDir("xml-names");
    struct Case {
        const char* type;
        const char* attribute;
    };
    // The first four rows have a type that cannot be written: one with a blank, an empty one, one
    // starting with a digit and one with a colon. The last two have a good type and vary the
    // attribute name instead.
    const Case cases[] = {{"has space", "ok"}, {"", "ok"},         {"1digit", "ok"},
                          {"ns:type", "ok"},   {"ok", "bad<name"}, {"ok", ""}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.type);
        SerializationNode root("root", "", 1);
        root.AddChild(c.type, "", 1)->SetAttribute(c.attribute, "v", nullptr);
        EXPECT_FALSE(SaveXMLFile((folder / "bad.xml").c_str(), &root));
        EXPECT_FALSE(fs::exists(folder / "bad.xml"));
    }
    SerializationNode root("root", "", 1);
    // A missing parent folder is not created for the caller; the save fails.
    EXPECT_FALSE(SaveXMLFile((folder / "no-such-folder" / "x.xml").c_str(), &root));
    EXPECT_FALSE(SaveXMLFile((folder / "x.xml").c_str(), nullptr));
}

namespace {

// A root with `count` children, so that each count gives a file of another size.
SString TreeText(int count, SerializationNode& root)
{
    // Appends to whatever the root already holds, so tests pass a fresh root to get exactly count
    // items.
    for (int i = 0; i < count; ++i)
        root.AddChild("Item", "", 1)->SetIntAttribute("index", i);
    // Returns the text that SaveXMLFile should write for the same tree, so a test can tell which
    // of several saves is on disk.
    return SaveXMLString(&root);
}

mode_t ModeOf(const fs::path& path)
{
    // stat follows symbolic links, so a link reports its target's mode. The mask 07777 drops the
    // file type and keeps the permission bits; 0 stands for a path that cannot be examined.
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0 ? info.st_mode & 07777 : 0;
}

std::vector<std::string> FilesIn(const fs::path& folder)
{
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder))
        names.push_back(entry.path().filename().string());
    // Directory iteration has no fixed order, so names are sorted to compare with a literal list.
    std::sort(names.begin(), names.end());
    return names;
}

} // namespace

TEST(XMLObjectFile, SavingReplacesTheWholeFileOrLeavesTheOldOne)
{
    const fs::path folder = ZpTest::MakeScratchDir("xml-replace");
    const fs::path path = folder / "pending.xml";
    // The umask can only be read by setting it, so a temporary value goes in and the old one goes
    // straight back.
    const mode_t mask = ::umask(022);
    ::umask(mask);

    SerializationNode small("root", "", 1);
    const SString smallText = TreeText(2, small);
    ASSERT_TRUE(SaveXMLFile(path.c_str(), &small));
    // A new file gets the usual permissions: with a umask of 022, 0666 becomes 0644.
    EXPECT_EQ(ModeOf(path), 0666 & ~mask);

    // A replaced file keeps its permissions; a link keeps pointing at it.
    ASSERT_EQ(::chmod(path.c_str(), 0600), 0);
    // The target is relative to the link's own folder, so it resolves to pending.xml beside it.
    fs::create_symlink("pending.xml", folder / "link.xml");
    SerializationNode larger("root", "", 1);
    const SString largerText = TreeText(3, larger);
    // Renaming a new file over the link's own name would turn the link into a regular file. The
    // save has to follow the link and replace its target.
    ASSERT_TRUE(SaveXMLFile((folder / "link.xml").c_str(), &larger));
    EXPECT_TRUE(fs::is_symlink(folder / "link.xml"));
    EXPECT_EQ(ZpTest::ReadFileBytes(path), largerText.Str());
    EXPECT_EQ(ModeOf(path), 0600u);

    // A write that fails part way (here: past the file-size limit) leaves the old file whole.
    SerializationNode big("root", "", 1);
    // Only the nodes are wanted here, not the returned text. 200 elements take far more than the
    // 64 bytes allowed below.
    TreeText(200, big);
    struct rlimit saved {};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &saved), 0);
    // By default SIGXFSZ ends the process. Ignored, it lets the write past the limit fail with an
    // error that the save can report.
    auto* const oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    struct rlimit limited = saved;
    // Only the soft limit is lowered. The hard limit stays, so the old value can be restored
    // without special rights.
    limited.rlim_cur = 64;
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &limited), 0);
    // The result is kept and checked only after the limit and the signal handler are back, because
    // the limit covers whatever this process writes to files, test output included.
    const bool saved64 = SaveXMLFile(path.c_str(), &big);
    ::setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, oldHandler);
    EXPECT_FALSE(saved64);
    EXPECT_EQ(ZpTest::ReadFileBytes(path), largerText.Str());
    // The failed save must also clear away any temporary file; only the link and its target may
    // remain.
    EXPECT_EQ(FilesIn(folder), (std::vector<std::string>{"link.xml", "pending.xml"}));

    // Something that is not a file is not written over.
    fs::create_directory(folder / "folder.xml");
    EXPECT_FALSE(SaveXMLFile((folder / "folder.xml").c_str(), &small));
    EXPECT_TRUE(fs::is_directory(folder / "folder.xml"));
}

// A folder the user may not add files to holds no temporary file, but a file there that the user
// may write is still saved: rewritten in place. A new file cannot be made there at all.
TEST(XMLObjectFile, AFileInAFolderTheUserMayNotWriteIntoIsRewrittenInPlace)
{
    // Folder permissions do not hold back the superuser, so as root the locked folder would show
    // nothing.
    ZP_RUN_AS_A_USER();
    const fs::path folder = ZpTest::MakeScratchDir("xml-locked");
    const fs::path path = folder / "pending.xml";
    ZpTest::WriteFileBytes(path, "<old/>");
    ASSERT_EQ(::chmod(path.c_str(), 0640), 0);
    // Without write permission on the folder no name can be added or removed in it, but files
    // already there can still be opened.
    fs::permissions(folder, fs::perms::owner_read | fs::perms::owner_exec);

    SerializationNode tree("root", "", 1);
    const SString text = TreeText(2, tree);
    EXPECT_TRUE(SaveXMLFile(path.c_str(), &tree));
    EXPECT_EQ(ZpTest::ReadFileBytes(path), text.Str());
    // Rewriting in place keeps the same file, so its 0640 permissions stay as they were set above.
    EXPECT_EQ(ModeOf(path), 0640u);
    EXPECT_FALSE(SaveXMLFile((folder / "new.xml").c_str(), &tree));
    EXPECT_EQ(FilesIn(folder), std::vector<std::string>{"pending.xml"});
    // Gives write permission back to the owner, so that the folder's contents can be removed
    // later.
    fs::permissions(folder, fs::perms::owner_all);
}

TEST(XMLObjectFile, OtherControlCharactersComeBackFromOurOwnReader)
{
    // XML 1.0 has no place for them; they are kept as references so that our own files keep them.
    SerializationNode root("root", "", 1);
    // The literals are split because a hex escape takes as many hex digits as follow it: in
    // "\x07b" the "b" would become part of the number.
    root.SetAttribute("bell",
                      "a\x07"
                      "b\x1f",
                      nullptr);
    const SString text = SaveXMLString(&root);
    EXPECT_EQ(text.Str(), "<root bell=\"a&#x07;b&#x1F;\" />\n");
    SerializationNode loaded("root", "", 1);
    ASSERT_TRUE(LoadXMLString(text, &loaded));
    EXPECT_EQ(loaded.GetAttribute("bell"), "a\x07"
                                           "b\x1f");
}

TEST(VXMLFileIOTinyXml, CursorWalksAndRefusesWrongModes)
{
    // Before anything is open the moves report failure, and the element name is an empty string
    // rather than null.
    VXMLFileIOTinyXml cursor;
    EXPECT_FALSE(cursor.Close());
    EXPECT_FALSE(cursor.Up());
    EXPECT_STREQ(cursor.GetElementName(), "");

    const std::string text = "<!-- c --><Root version=\"3\"><a/>text<B x=\"\"/><a/></Root>";
    ASSERT_TRUE(cursor.OpenStringForReading(text.data(), text.size()));
    EXPECT_FALSE(cursor.Up()); // at the document
    // Element names match without regard to case, and the comment in front of the root is passed
    // over.
    ASSERT_TRUE(cursor.Down("root"));
    const char* value = nullptr;
    EXPECT_TRUE(cursor.GetAttribute("version", &value));
    EXPECT_STREQ(value, "3");
    // Attribute names, unlike element names, are matched with exact case.
    EXPECT_FALSE(cursor.GetAttribute("VERSION", &value));
    EXPECT_FALSE(cursor.SetAttribute(nullptr, "x"));
    // Skips the first "a" and the text to reach the first child that matches.
    ASSERT_TRUE(cursor.Down("b"));
    EXPECT_TRUE(cursor.GetAttribute("x", &value));
    EXPECT_STREQ(value, "");
    // A failed move leaves the cursor on B, which is why the next call still finds the "a" that
    // follows it.
    EXPECT_FALSE(cursor.Next("b"));
    EXPECT_TRUE(cursor.Next("A"));
    EXPECT_FALSE(cursor.Next(nullptr));
    ASSERT_TRUE(cursor.Up());
    ASSERT_TRUE(cursor.DownToText());
    // On a text node the element name is the text itself.
    EXPECT_STREQ(cursor.GetElementName(), "text");
    EXPECT_TRUE(cursor.GetText(&value));
    std::map<std::string, std::string> attributes;
    EXPECT_FALSE(cursor.GetAttributes(attributes)); // a text node has none
    EXPECT_TRUE(cursor.Close());
    EXPECT_FALSE(cursor.Down(nullptr));
}

TEST(VXMLFileIOTinyXml, WritingBuildsSiblingsWithNext)
{
    const fs::path path = ZpTest::MakeScratchDir("xml-cursor") / "out.xml";
    VXMLFileIOTinyXml cursor;
    ASSERT_TRUE(cursor.OpenFileForWriting(path.c_str()));
    // When writing, Down creates the child and moves onto it instead of looking for one.
    ASSERT_TRUE(cursor.Down("root"));
    ASSERT_TRUE(cursor.Down("first"));
    EXPECT_TRUE(cursor.SetAttribute("b", "2"));
    EXPECT_TRUE(cursor.SetAttribute("a", "1"));
    // Setting "b" again replaces its value but keeps its place, so the expected line has b="3"
    // before a="1": the cursor keeps the order of setting and does not sort.
    EXPECT_TRUE(cursor.SetAttribute("b", "3"));
    ASSERT_TRUE(cursor.Next("second"));
    EXPECT_FALSE(fs::exists(path)); // nothing touches the disk before Close
    EXPECT_TRUE(cursor.Close());
    EXPECT_EQ(ZpTest::ReadFileBytes(path), "<root>\n    <first b=\"3\" a=\"1\" />\n    <second />\n</root>\n");
}

namespace {

// Random trees whose every value must survive a save and a load unchanged.
class RandomTrees {
public:
    // The seed alone decides the tree, so the seed shown by a failing test is enough to build the
    // same tree again with the same standard library.
    explicit RandomTrees(unsigned seed) : m_random(seed) {}

    void Fill(SerializationNode& node, int depth)
    {
        if (Chance(2))
            node.SetName(Text(8));
        // Two times in three the version is 1, which the file leaves out; otherwise the choices
        // include 0 and the largest unsigned value.
        node.SetVersion(Chance(3) ? Pick({0u, 2u, 77u, 4294967295u}) : 1u);
        // A name drawn twice overwrites the earlier attribute, so a node may end up with fewer
        // attributes than the number drawn.
        for (int i = Number(0, 4); i > 0; --i)
            node.SetAttribute(Name(), Text(12), nullptr);
        // The root is filled at depth 0 and nodes at depth 5 get no children, so a tree has at
        // most six levels.
        if (depth < 5)
            for (int i = Number(0, 4); i > 0; --i)
                Fill(*node.AddChild(Name(), "", 1), depth + 1);
    }

private:
    bool Chance(int oneIn) { return Number(0, oneIn - 1) == 0; }
    int Number(int low, int high) { return std::uniform_int_distribution<int>(low, high)(m_random); }
    template <class T>
    T Pick(std::initializer_list<T> values)
    {
        // The distribution includes both ends, hence size - 1. The list must not be empty.
        return values.begin()[Number(0, int(values.size()) - 1)];
    }

    SString Name()
    {
        // An XML name may contain digits, "-" and "." but not start with them, so the first
        // character has its own set.
        static const char first[] = "abcXYZ_";
        static const char rest[] = "abcXYZ_09-.";
        // sizeof counts the terminating zero, so the last usable index is sizeof - 2: for the
        // seven characters of first, 0 to 6.
        std::string name(1, first[Number(0, sizeof first - 2)]);
        for (int i = Number(0, 6); i > 0; --i)
            name += rest[Number(0, sizeof rest - 2)];
        // "name" and "version" are the node's own fields in a file, not attributes.
        return name == "name" || name == "version" ? SString("n_" + name) : SString(name);
    }

    SString Text(int maxLength)
    {
        // Multi-byte characters are whole pieces, so the text stays valid UTF-8. The piece "&amp;"
        // must come back as those five characters, which fails if "&" is not escaped on writing.
        static const char* const pieces[] = {
            "a",     "Z",  "0", " ", "&", "<", ">", "\"", "'", "\t", "\n", "\r", "=", "/", "é", "€", "\xF0\x9F\x8E\xB5",
            "&amp;", "]]>"};
        std::string text;
        // The length counts pieces, not bytes, so the text may be longer than maxLength.
        for (int i = Number(0, maxLength); i > 0; --i)
            text += pieces[Number(0, int(sizeof pieces / sizeof *pieces) - 1)];
        return SString(text);
    }

    std::mt19937 m_random;
};

// Prints the same format as Dump and has to change together with it. It fills in the empty name
// and version 1 that files leave out, and sorts attributes by their UTF-8 bytes to match the
// node's order. The empty newline setting stops Python from translating line ends when it writes.
const char* const kPythonDump = R"(
import sys, xml.etree.ElementTree as ET
def dump(e, depth, out):
    a = dict(e.attrib)
    name = a.pop('name', '')
    version = a.pop('version', '1')
    out.append('  ' * depth + e.tag + ' name=[' + name + '] version=' + version +
               ''.join(' ' + k + '=[' + a[k] + ']' for k in sorted(a, key=lambda s: s.encode())))
    for c in e: dump(c, depth + 1, out)
for path in sys.argv[1:]:
    out = []
    dump(ET.parse(path).getroot(), 0, out)
    with open(path + '.py.txt', 'w', encoding='utf-8', newline='') as f: f.write('\n'.join(out) + '\n')
)";

} // namespace

TEST(XMLObjectFile, RandomTreesRoundTripAndAreReadByOtherParsers)
{
    const fs::path folder = ZpTest::MakeScratchDir("xml-random");
    ZpTest::WriteFileBytes(folder / "dump.py", kPythonDump);
    std::string files;
    std::vector<std::string> dumps;
    for (unsigned seed = 1; seed <= 40; ++seed) {
        SCOPED_TRACE(seed);
        RandomTrees random(seed);
        SerializationNode root("root", "", 1);
        random.Fill(root, 0);
        const fs::path path = folder / ("tree" + std::to_string(seed) + ".xml");
        ASSERT_TRUE(SaveXMLFile(path.c_str(), &root));
        SerializationNode loaded("root", "", 1);
        ASSERT_TRUE(LoadXMLFile(path.c_str(), &loaded));
        ASSERT_EQ(Dump(loaded), Dump(root));
        // Each path is quoted for the shell and led by a blank, so the list can be appended
        // directly to a command.
        files += " '" + path.string() + "'";
        dumps.push_back(Dump(root));
    }
    // xmllint gets the files in one call and exits with 0 only if it could parse them all.
    ASSERT_EQ(RunCommand("xmllint --noout" + files), 0);
    ASSERT_EQ(RunCommand("python3 '" + (folder / "dump.py").string() + "'" + files), 0);
    // Seeds start at 1 and the dumps at index 0, hence seed - 1 below.
    for (unsigned seed = 1; seed <= 40; ++seed) {
        SCOPED_TRACE(seed);
        // Carriage returns, tabs and line breaks survive because they are written as references.
        EXPECT_EQ(ZpTest::ReadFileBytes(folder / ("tree" + std::to_string(seed) + ".xml.py.txt")), dumps[seed - 1]);
    }
}
