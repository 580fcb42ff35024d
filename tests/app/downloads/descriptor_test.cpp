// Download descriptors: the file entry and its array, the reading rules, 64-bit sizes, and what a
// package makes of a descriptor before any transfer (jobs, URLs, destinations, counters, failures).

#include "app/downloads/DownloadDescriptor.h"
#include "app/downloads/FileStructure.h"
#include "app/downloads/PackagePaths.h"
#include "foundation/serialization/SerializationNode.h"
#include "foundation/serialization/XMLObjectFile.h"
#include "tests/app/downloads/DownloadsTestSupport.h"

namespace {

using namespace ZpTest;
using VFoundation::SerializationNode;
using VFoundation::SString;
using VFoundation::VObjectRef;
namespace fs = std::filesystem;

// The tests feed small XML texts to the descriptor readers and then to whole packages, and compare
// what comes out with tables of expected values. Reader tests pass through ReadDescriptor, which
// parses the same bytes in several ways and demands one answer, with ParseRoot building the node
// tree for the comparison. Package tests write a descriptor into a scratch folder, or hand over
// its bytes, build a DownloadAggregate from it and collect its jobs in a RecordingServer for
// inspection. They share the records of TestShell, which must be cleared before messages are
// counted. The last tests judge paths, first as text and then against real folders and a link.
bool ParseRoot(const std::string& xml, SerializationNode& root)
{
    return VFoundation::LoadXMLString(SString(xml), &root);
}

// Flattens a descriptor into one comparable text: the fields on the first line, then one line for
// each entry. An absent size is written as "-", so it differs from a size of 0, and an entry
// without a CRC gets a "?", so "x 0?" differs from "x 0". ReadDescriptor cuts at the first line
// break, so every field must stay on the first line.
std::string Describe(const DownloadDescriptor& d)
{
    std::string text = d.exePathW64.Str() + "|" + d.exePathW32.Str() + "|" + d.exePathMac.Str() + "|" +
                       d.webLocation.Str() + "|" + d.userDescription.Str() + "|" + d.downloadFolderName.Str() + "|" +
                       (d.hasDownloadSize ? std::to_string(d.downloadSize) : "-");
    for (const auto& entry : d.entries)
        text += "\n" + entry.GetFilePath().Str() + " " + std::to_string(entry.GetCRC()) + (entry.HasCRC() ? "" : "?");
    return text;
}

// What the engine reads from descriptor bytes, one entry at a time, checked against what the tree
// reader finds in the same bytes.
DownloadDescriptor ReadDescriptor(const std::string& xml)
{
    SerializationNode root("root", "", 1);
    // The result is kept instead of asserted, so that malformed text can be passed in too: the
    // byte reader must then refuse exactly what the tree reader refuses.
    const bool tree = ParseRoot(xml, root);
    DownloadDescriptor streamed;
    const VObjectRef<VFoundation::VData> data(new VFoundation::VData(xml.data(), xml.size()));
    EXPECT_EQ(DownloadDescriptor::Parse(*data, streamed), tree);
    // Both descriptors are compared as text, so a failure prints the differing fields and entries
    // side by side.
    EXPECT_EQ(Describe(streamed), Describe(DownloadDescriptor::Read(root)));
    DownloadDescriptor fields;
    // The third reading leaves the entries out but must still give the same verdict on the bytes
    // and the same fields.
    EXPECT_EQ(DownloadDescriptor::Parse(*data, fields, DownloadDescriptor::kWithoutEntries), tree);
    EXPECT_TRUE(fields.entries.empty());
    // Only the first line of the full description is expected here. With no entries there is no
    // line break, find gives npos, and substr then returns the whole text.
    EXPECT_EQ(Describe(fields), Describe(streamed).substr(0, Describe(streamed).find('\n')));
    // Callers check the streamed result; since it was compared with the tree reader's above, their
    // expectations hold for both readers.
    return streamed;
}

TEST(FileStructure, EntriesRoundTripThroughAFileUnchanged)
{
    // Each row strains something different: a CRC of 0 that must still count as present, the
    // largest 32-bit CRC together with characters XML has to escape, and a path outside ASCII.
    const struct {
        const char* path;
        uint32_t crc;
    } cases[] = {
        {"a.txt", 0},
        {"Folder With Spaces/R&D <notes>.txt", 4294967295u},
        {"Ünïcødé/файл.dat", 123456789u},
    };
    SerializationNode root("root", "", 1);
    FileStructureArray written;
    for (const auto& c : cases)
        written.Append(VObjectRef<VFoundation::VObject>(new FileStructure(c.path, c.crc)));
    // The name "Structures" is the one the descriptor reader looks for, so saving under another
    // name would leave the loaded descriptor without entries.
    root.SerializeChildObject("Structures", written, VFoundation::kSerializeSave);
    const fs::path file = MakeScratchDir("structures") / "entries.zarndownload";
    ASSERT_TRUE(VFoundation::SaveXMLFile(file.string(), &root));

    const std::string text = ReadFileBytes(file);
    // The saved text itself is examined, because a writer and a reader that shared the same
    // escaping mistake would still round-trip.
    EXPECT_NE(text.find("count=\"3\""), std::string::npos) << text;
    EXPECT_NE(text.find("R&amp;D &lt;notes&gt;.txt"), std::string::npos) << text;
    // xmllint gives a second opinion that does not depend on the engine's own parser: it exits
    // with 0 only for well-formed XML.
    EXPECT_EQ(RunProgram({"xmllint", "--noout", file.string()}), 0);

    SerializationNode loaded("root", "", 1);
    ASSERT_TRUE(VFoundation::LoadXMLFile(file.string(), &loaded));
    const DownloadDescriptor descriptor = DownloadDescriptor::Read(loaded);
    // This must be an ASSERT, since the loop below indexes the entries by the number of cases.
    ASSERT_EQ(descriptor.entries.size(), std::size(cases));
    for (size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(cases[i].path);
        EXPECT_EQ(descriptor.entries[i].GetFilePath(), cases[i].path);
        EXPECT_EQ(descriptor.entries[i].GetCRC(), cases[i].crc);
        EXPECT_TRUE(descriptor.entries[i].HasCRC());
    }
}

// Only an entry whose node carries "CRC" is one to check; text that is no number reads as 0.
TEST(FileStructure, CrcIsTakenOnlyFromAnAttributeThatIsThere)
{
    // The first and third rows both give a CRC of 0 and are told apart only by hasCrc. The second
    // shows that an unreadable value still counts as present.
    const struct {
        const char* element;
        uint32_t crc;
        bool hasCrc;
    } cases[] = {
        {"<FileStructure><VString name=\"FilePath\" string=\"x\"/></FileStructure>", 0, false},
        {"<FileStructure CRC=\"abc\"><VString name=\"FilePath\" string=\"x\"/></FileStructure>", 0, true},
        {"<FileStructure CRC=\"0\"><VString name=\"FilePath\" string=\"x\"/></FileStructure>", 0, true},
        {"<FileStructure CRC=\"42\"/>", 42, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.element);
        SerializationNode root("root", "", 1);
        ASSERT_TRUE(ParseRoot(std::string("<root>") + c.element + "</root>", root));
        VObjectRef<FileStructure> entry = FileStructure::New();
        // The wrapper element has the tested element as its only child, so the front child is the
        // node to load from.
        entry->Serialize(root.GetChildren().front().get(), VFoundation::kSerializeLoad);
        EXPECT_EQ(entry->GetCRC(), c.crc);
        EXPECT_EQ(entry->HasCRC(), c.hasCrc);
        // The expected path follows from the element's own text: rows that mention FilePath all
        // hold "x", and the last row has no such child and must give an empty path.
        EXPECT_EQ(entry->GetFilePath(), std::string(c.element).find("FilePath") != std::string::npos ? "x" : "");
    }
}

TEST(DownloadDescriptor, FieldsAreFoundByNameWithElementTextBeforeTheAttribute)
{
    // One document carries several conflicts at once: a field with both text and attribute, a
    // field given twice, and an array whose four children include two that are no FileStructure.
    const DownloadDescriptor d = ReadDescriptor(R"(<root DownloadSize="letters">
        <VString name="DownloadFolderName" string="from attribute">from text</VString>
        <VString name="UserDescription">Piano &amp; Strings</VString>
        <VString name="WebLocation" string="https://example.invalid/base"/>
        <VString name="WebLocation" string="https://second.invalid"/>
        <VObjectArray_FileStructure name="Structures" count="4">
            <FileStructure CRC="1"><VString name="FilePath" string="one.bin"/></FileStructure>
            <VString string="not an entry"/>
            <NoSuchClass CRC="9"/>
            <FileStructure CRC="2"><VString name="FilePath" string="two.bin"/></FileStructure>
        </VObjectArray_FileStructure>
    </root>)");
    EXPECT_EQ(d.downloadFolderName, "from text");
    EXPECT_EQ(d.userDescription, "Piano & Strings");
    // Of two fields with the same name the first one counts.
    EXPECT_EQ(d.webLocation, "https://example.invalid/base");
    // A field that is missing altogether reads as an empty string and does not make the reading
    // fail.
    EXPECT_EQ(d.exePathMac, "");
    // The array announces four children, yet only the two FileStructure elements become entries;
    // the others are skipped without ending the array, as "two.bin" comes after them.
    ASSERT_EQ(d.entries.size(), 2u);
    EXPECT_EQ(d.entries[0].GetFilePath(), "one.bin");
    EXPECT_EQ(d.entries[1].GetFilePath(), "two.bin");
    // The attribute is there but holds no number, so the size counts as given and its value is 0.
    EXPECT_TRUE(d.hasDownloadSize);
    EXPECT_EQ(d.downloadSize, 0);
}

// An array saved under the untyped class name is read as if it were typed; it is the fallback
// only when the typed array gives no entries.
TEST(DownloadDescriptor, UntypedArrayIsTheFallback)
{
    const std::string untyped =
        R"(<VObjectArray name="Structures"><FileStructure CRC="7"><VString name="FilePath" string="u.bin"/></FileStructure></VObjectArray>)";
    const std::string typed =
        R"(<VObjectArray_FileStructure name="Structures"><FileStructure CRC="8"><VString name="FilePath" string="t.bin"/></FileStructure></VObjectArray_FileStructure>)";
    // Has the typed class but the wrong name, to show that an array must match by name as well as
    // by class.
    const std::string otherName =
        R"(<VObjectArray_FileStructure name="Other"><FileStructure><VString name="FilePath" string="o.bin"/></FileStructure></VObjectArray_FileStructure>)";
    // The typed array wins whether it comes before or after the untyped one, an empty typed array
    // lets the untyped one in, and of two typed arrays the first is used.
    const struct {
        std::string body;
        const char* expected;
    } cases[] = {
        {untyped, "u.bin"},
        {R"(<VObjectArray_FileStructure name="Structures"/>)" + untyped, "u.bin"},
        {typed + untyped, "t.bin"},
        {untyped + typed, "t.bin"},
        {otherName + untyped, "u.bin"},
        {typed + R"(<VObjectArray_FileStructure name="Structures"><FileStructure/></VObjectArray_FileStructure>)",
         "t.bin"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.body);
        const DownloadDescriptor d = ReadDescriptor("<root>" + c.body + "</root>");
        // Exactly one entry shows that the arrays are alternatives: merging them would give two
        // for typed and untyped together.
        ASSERT_EQ(d.entries.size(), 1u);
        EXPECT_EQ(d.entries[0].GetFilePath(), c.expected);
        EXPECT_FALSE(d.hasDownloadSize);
    }
}

// Entries in the folder scan's shape are read straight from their elements, any other shape
// through the general reader: either way each reads as the tree reader reads it (ReadDescriptor
// compares them).
TEST(DownloadDescriptor, EveryShapeOfEntryReadsAsTheTreeReaderDoes)
{
    // The rows vary one thing at a time around the plain first shape: attribute order, extra
    // attributes, stray text, nested or repeated children, letter case, and CRC texts on both
    // sides of the 32-bit limit, 4294967295 and 4294967296.
    const char* const entries[] = {
        R"(<FileStructure CRC="7"><VString name="FilePath" string="plain.bin"/></FileStructure>)",
        R"(<FileStructure CRC="007"><VString string="R&amp;D.bin" name="FilePath"/></FileStructure>)",
        R"(<FileStructure CRC="4294967295"><VString name="FilePath" string="largest.bin"/></FileStructure>)",
        R"(<FileStructure CRC="4294967296"><VString name="FilePath" string="beyond.bin"/></FileStructure>)",
        R"(<FileStructure CRC="12abc"><VString name="FilePath" string="letters.bin"/></FileStructure>)",
        R"(<FileStructure CRC=""><VString name="FilePath" string="empty-crc.bin"/></FileStructure>)",
        R"(<FileStructure><VString name="FilePath" string="no-crc.bin"/></FileStructure>)",
        R"(<FileStructure CRC="8" version="2"><VString name="FilePath" string="version.bin"/></FileStructure>)",
        R"(<FileStructure CRC="9"><VString name="FilePath" string="attribute">text.bin</VString></FileStructure>)",
        R"(<FileStructure CRC="10"><VString name="FilePath" string="extra.bin" version="3"/></FileStructure>)",
        R"(<FileStructure CRC="11"><VString name="Other" string="x"/><VString name="FilePath" string="second.bin"/></FileStructure>)",
        R"(<FileStructure CRC="12"><VString name="FilePath" string="one.bin"/><VString name="FilePath" string="two.bin"/></FileStructure>)",
        R"(<FileStructure CRC="13"><VString name="filepath" string="case.bin"/></FileStructure>)",
        R"(<FileStructure CRC="14"><VString name="FilePath" string="inner.bin"><VString/></VString></FileStructure>)",
        R"(<FileStructure CRC="15">text before<VString name="FilePath" string="texted.bin"/></FileStructure>)",
        R"(<FileStructure CRC="16"/>)",
        R"(<filestructure CRC="17"><VString name="FilePath" string="lower-case.bin"/></filestructure>)",
    };
    for (const char* entry : entries) {
        SCOPED_TRACE(entry);
        const DownloadDescriptor d =
            ReadDescriptor(std::string(R"(<root><VObjectArray_FileStructure name="Structures">)") + entry +
                           "</VObjectArray_FileStructure></root>");
        // Each text holds a single element, so two entries would mean that it was read twice, for
        // instance once by each route. Whether it yields an entry at all is settled by the
        // comparison in ReadDescriptor.
        EXPECT_LE(d.entries.size(), 1u);
    }
}

TEST(DownloadDescriptor, Int64AttributesParseSignedDecimalOrGiveZero)
{
    // 5000000000 does not fit in 32 bits, and the two limits of int64_t must come through exactly.
    // One above the upper limit gives 0 and is not clamped to INT64_MAX. Leading spaces are
    // skipped.
    const struct {
        const char* text;
        int64_t value;
    } cases[] = {
        {"", 0},
        {"letters", 0},
        {"-42", -42},
        {"  17", 17},
        {"5000000000", 5000000000},
        {"9223372036854775807", INT64_MAX},
        {"-9223372036854775808", INT64_MIN},
        {"9223372036854775808", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        SerializationNode node("root", "", 1);
        node.SetAttribute("DownloadSize", c.text);
        EXPECT_EQ(ReadInt64Attribute(node, "DownloadSize"), c.value);
    }
    // A missing attribute gives the same 0 as an unreadable one, so the value alone cannot tell
    // them apart; the descriptor keeps hasDownloadSize for that.
    SerializationNode missing("root", "", 1);
    EXPECT_EQ(ReadInt64Attribute(missing, "DownloadSize"), 0);
}

// ---------------------------------------------------------------------------------------------
// Packages, before any transfer

class DescriptorPackage : public testing::Test {
protected:
    // Messages left by an earlier test would upset the counts here, so the records are cleared
    // first. The scratch folder must exist before the other paths are derived from it, and the
    // history log is pointed there so that a test can see whether one was written.
    void SetUp() override
    {
        TestShell().ClearRecords();
        dir = MakeScratchDir("package");
        location = dir / "Downloads";
        TestShell().SetHistoryLogPath(dir / "history.log");
    }
    // The file name matters beyond finding the file: the package takes its name from it without
    // the extension, so "Ticket.zarndownload" becomes "Ticket".
    fs::path WriteDescriptor(const std::string& xml, const char* name = "Ticket.zarndownload")
    {
        const fs::path path = dir / name;
        WriteFileBytes(path, xml);
        return path;
    }
    // The constructor does the reading, and a path that cannot be read still gives an object.
    // Callers therefore ask LoadFailed before relying on anything else.
    VObjectRef<DownloadAggregate> Load(const fs::path& path)
    {
        return VObjectRef<DownloadAggregate>(new DownloadAggregate(path.string(), location.string()));
    }
    fs::path dir, location;
};

// Jobs in entry order, URLs with the path percent-encoded (a "/" too), destinations in the
// package folder, the CRC to check when the entry has one; a file already in place is not counted
// as the package's before its run has judged it (here its CRC, which it does not meet).
TEST_F(DescriptorPackage, EveryEntryBecomesAJobInOrder)
{
    const fs::path folder = location / "My Package";
    // Puts 1234 bytes where the first entry will go; their CRC is not the 11 which that entry asks
    // for.
    WriteFileBytes(folder / "first.bin", std::string(1234, 'x'));
    const auto path = WriteDescriptor(
        DescriptorXml("https://cdn.invalid/base", "My Package", "Install/Setup.pkg",
                      {{"first.bin", true, 11u}, {"sub/b c&d.bin", true, 4294967295u}, {"Ünï.dat", false, 0}},
                      "Strings", "5000000000"));
    auto package = Load(path);
    ASSERT_FALSE(package->LoadFailed());
    EXPECT_TRUE(TestShell().Messages().empty());
    EXPECT_EQ(package->GetFileCount(), 3);
    EXPECT_EQ(package->GetKey(), path.string());
    EXPECT_EQ(package->GetPackageName(), "Ticket");
    EXPECT_EQ(package->GetDescription(), "Strings");
    EXPECT_EQ(package->GetPackageFolder(), folder.string());
    EXPECT_EQ(package->GetInstallerPath(), (folder / "Install/Setup.pkg").string());
    EXPECT_EQ(package->GetDownloadSize(), 5000000000);
    EXPECT_EQ(package->GetBytesAlreadyPresent(), 0u);
    // The package keeps the descriptor's bytes exactly as they were in the file, so they are
    // compared with the file and not with a parsed form.
    EXPECT_EQ(ReadFileBytes(path), std::string(reinterpret_cast<const char*>(package->GetDescriptorData()->GetData()),
                                               package->GetDescriptorData()->GetLength()));

    RecordingServer server;
    // One call more than there are entries: the fourth must hand out nothing, which the count of
    // three jobs confirms.
    for (int i = 0; i < 4; ++i)
        package->ScheduleNextJob(&server);
    ASSERT_EQ(server.jobs.size(), 3u);
    EXPECT_TRUE(package->HasRunningJobs());
    // The path is encoded as UTF-8 bytes: "Ü" is C3 9C and becomes "%C3%9C", the space becomes
    // "%20" and "&" becomes "%26". The destination keeps the path as written, so its "/" still
    // separates folders there while the URL carries "%2F".
    const struct {
        const char* url;
        const char* destination;
        uint32_t crc;
        bool check;
    } expected[] = {
        {"https://cdn.invalid/base/first.bin", "first.bin", 11u, true},
        {"https://cdn.invalid/base/sub%2Fb%20c%26d.bin", "sub/b c&d.bin", 4294967295u, true},
        {"https://cdn.invalid/base/%C3%9Cn%C3%AF.dat", "Ünï.dat", 0, false},
    };
    for (size_t i = 0; i < 3; ++i) {
        auto* job = static_cast<DownloadJob*>(server.jobs[i].Get());
        SCOPED_TRACE(expected[i].url);
        EXPECT_EQ(job->GetURL(), expected[i].url);
        EXPECT_EQ(job->GetDestinationPath(), (folder / expected[i].destination).string());
        EXPECT_EQ(job->GetExpectedCrc(), expected[i].crc);
        EXPECT_EQ(job->GetCheckCrc(), expected[i].check);
    }
    EXPECT_FALSE(fs::exists(folder / "sub")) << "nothing is created before a transfer";
}

// Among many entries, with repeats far apart and paths that differ only in case, each path
// gets one job: its first entry's, in entry order.
TEST_F(DescriptorPackage, RepeatedPathsAmongManyEntriesKeepTheirFirstEntry)
{
    // The first 400 entries have distinct paths and the other 200 repeat some of them. Each
    // entry's CRC is its own index, so a job made from a repeat would show a CRC of 400 or more.
    constexpr uint32_t kDistinct = 400, kEntries = 600;
    std::vector<DescriptorEntry> entries;
    // Pairs of neighbours differ only in case: entries 0 and 1 are "dir/f0.bin" and "Dir/f0.bin".
    // Folding case would leave 200 paths instead of 400.
    for (uint32_t i = 0; i < kDistinct; ++i)
        entries.push_back({(i % 2 ? "Dir/f" : "dir/f") + std::to_string(i / 2) + ".bin", true, i});
    // Multiplying by 7919, which shares no factor with 400, scatters the repeats: entry 400
    // repeats entry 0 and entry 401 repeats entry 319. The 200 repeats hit 200 different paths.
    for (uint32_t i = kDistinct; i < kEntries; ++i)
        entries.push_back({entries[i * 7919 % kDistinct].filePath, true, i});
    auto package = Load(WriteDescriptor(DescriptorXml("https://cdn.invalid", "Many", "", entries)));
    ASSERT_FALSE(package->LoadFailed());
    ASSERT_EQ(package->GetFileCount(), static_cast<int32_t>(kDistinct));
    RecordingServer server;
    while (package->ScheduleNextJob(&server)) {
    }
    ASSERT_EQ(server.jobs.size(), kDistinct);
    for (uint32_t i = 0; i < kDistinct; ++i) {
        const auto* job = static_cast<DownloadJob*>(server.jobs[i].Get());
        // Job i must carry CRC i, which checks in one step that the order was kept and that the
        // first entry won.
        ASSERT_EQ(job->GetExpectedCrc(), i);
        ASSERT_EQ(job->GetDestinationPath(), (location / "Many" / entries[i].filePath).string());
    }
}

TEST_F(DescriptorPackage, SizeIsUnknownWithoutDownloadSizeAndAnEmptyPackageIsCompleteAtOnce)
{
    auto package = Load(WriteDescriptor(DescriptorXml("https://cdn.invalid", "Empty", "", {})));
    ASSERT_FALSE(package->LoadFailed());
    // An unknown size is -1, so that it cannot be mistaken for a package of 0 bytes.
    EXPECT_EQ(package->GetDownloadSize(), -1);
    EXPECT_EQ(package->GetFileCount(), 0);
    EXPECT_TRUE(package->IsComplete());
    EXPECT_TRUE(package->IsFinished());
    EXPECT_FALSE(package->HasFailures());
    // Being complete with nothing to fetch leaves no trace in the history.
    EXPECT_FALSE(fs::exists(dir / "history.log"));
}

// A descriptor that does not load is reported and is no "complete" package of nothing.
TEST_F(DescriptorPackage, DescriptorsThatDoNotLoadAreReportedNotComplete)
{
    const std::string valid = DescriptorXml("https://cdn.invalid", "P", "", {{"a.bin", true, 1}});
    // Checks the state and the single message of a failed load. The wording depends on the source:
    // "open" with the file's name for a descriptor file, "start" with the given name for bytes in
    // memory.
    auto expectFailed = [](DownloadAggregate& package, const char* what, const std::string& subject) {
        EXPECT_TRUE(package.LoadFailed());
        EXPECT_EQ(package.GetFileCount(), 0);
        EXPECT_FALSE(package.IsComplete());
        EXPECT_TRUE(package.HasFailures());
        const auto messages = TestShell().Messages();
        ASSERT_EQ(messages.size(), 1u);
        EXPECT_EQ(messages[0].title, "Something went wrong!");
        EXPECT_NE(messages[0].text.find("\n\n" + subject + "\n\nhas failed to " + what), std::string::npos)
            << messages[0].text;
        // Each call expects exactly one message, so this one must be gone before the next package
        // is loaded.
        TestShell().ClearRecords();
    };

    auto broken = Load(WriteDescriptor("<root><VString name=", "Broken.zarndownload"));
    expectFailed(*broken, "open", "Broken.zarndownload");
    // This is well-formed XML and fails only because its root element is not the expected one.
    auto wrongRoot = Load(WriteDescriptor("<ticket/>", "Wrong.zarndownload"));
    expectFailed(*wrongRoot, "open", "Wrong.zarndownload");
    auto missing = Load(dir / "Missing.zarndownload");
    expectFailed(*missing, "open", "Missing.zarndownload");

    // The second row is the valid descriptor with one NUL put in after its tenth byte. The length
    // is passed along with the bytes, so the text does not simply end at the NUL.
    const struct {
        const char* what;
        std::string bytes;
    } data[] = {
        {"not XML", "not a descriptor"},
        {"NUL inside", valid.substr(0, 10) + std::string(1, '\0') + valid.substr(10)},
        {"empty", ""},
    };
    for (const auto& d : data) {
        SCOPED_TRACE(d.what);
        VObjectRef<VFoundation::VData> bytes(new VFoundation::VData(d.bytes.data(), d.bytes.size()));
        VObjectRef<DownloadAggregate> package(new DownloadAggregate(bytes, "Content Pack", location.string()));
        expectFailed(*package, "start", "Content Pack");
        EXPECT_EQ(package->GetKey(), "Content Pack");
    }
    // The counterpart to the rows above: the same descriptor without the NUL loads under the same
    // name, so the failures came from the bytes and not from this way of loading.
    VObjectRef<VFoundation::VData> good(new VFoundation::VData(valid.data(), valid.size()));
    VObjectRef<DownloadAggregate> fromData(new DownloadAggregate(good, "Content Pack", location.string()));
    EXPECT_FALSE(fromData->LoadFailed());
    EXPECT_EQ(fromData->GetFileCount(), 1);
    EXPECT_EQ(fromData->GetPackageName(), "Content Pack");
}

// Paths from a ticket are judged as text: what passes stays inside the folder it is joined to,
// and every name on it can exist on a file system. Below a package folder a hidden name is taken
// and a name holding a control character left out; nothing else that the plain rule refuses is.
TEST(PackagePaths, PlainRelativePathsAreJudgedAsText)
{
    using In = PackagePaths::FileInPackage;
    const std::string twoBytes = "\xC3\xA9";
    // 128 characters of two bytes each make 256 bytes, one over the longest name accepted.
    // Dropping one character leaves 254 and passes, which shows that the limit counts bytes, not
    // characters.
    std::string twoByteNames;
    for (int i = 0; i < 128; ++i)
        twoByteNames += twoBytes; // 256 bytes
    // The length limit holds for each name, not the whole path, so "sub/" before 255 letters
    // passes. Where a control character meets a reason for refusal, as in "../Icon\r" or
    // "Icon\r/../x", refusal wins whichever comes first. The row with "a\0b" gives its length
    // because the literal would otherwise end at the NUL.
    const struct {
        std::string path;
        bool plain;
        In inPackage;
    } cases[] = {
        {"a.bin", true, In::kTaken},
        {"sub/deeper/a.bin", true, In::kTaken},
        {"Ünïcødé/файл.dat", true, In::kTaken},
        {"a..b/c.d.e", true, In::kTaken},
        {std::string(255, 'n'), true, In::kTaken},
        {"sub/" + std::string(255, 'n'), true, In::kTaken},
        {twoByteNames.substr(2), true, In::kTaken},
        {"", false, In::kRefused},
        {"/etc/passwd", false, In::kRefused},
        {"..", false, In::kRefused},
        {"../x", false, In::kRefused},
        {"a/../b", false, In::kRefused},
        {"a/..", false, In::kRefused},
        {"...", false, In::kTaken},
        {".", false, In::kRefused},
        {"./a", false, In::kRefused},
        {".hidden", false, In::kTaken},
        {"a/.ssh/keys", false, In::kTaken},
        {"Docs/.DS_Store", false, In::kTaken},
        {"a//b", false, In::kRefused},
        {"a/", false, In::kRefused},
        {"a\\b", false, In::kRefused},
        {"..\\x", false, In::kRefused},
        {std::string("a\0b", 3), false, In::kLeftOut},
        {"a\tb", false, In::kLeftOut},
        {"a\nb", false, In::kLeftOut},
        {"a\x7F", false, In::kLeftOut},
        {"Docs/Icon\r", false, In::kLeftOut},
        {".\r/x", false, In::kLeftOut},
        {"../Icon\r", false, In::kRefused},
        {"Icon\r/../x", false, In::kRefused},
        {"Icon\r\\x", false, In::kRefused},
        {"Icon\r//x", false, In::kRefused},
        {std::string(256, 'n'), false, In::kRefused},
        {"sub/" + std::string(256, 'n'), false, In::kRefused},
        {twoByteNames, false, In::kRefused},
    };
    for (const auto& c : cases) {
        // PrintToString escapes control characters, so a failing row stays readable in the trace.
        SCOPED_TRACE(testing::PrintToString(c.path));
        EXPECT_EQ(PackagePaths::IsPlainRelativePath(SString(c.path)), c.plain);
        EXPECT_EQ(PackagePaths::JudgeFileInPackage(SString(c.path)), c.inPackage);
    }
}

// A path lies inside a folder only below the folder itself, as the kernel resolves it: never in
// a sibling whose name begins with the folder's name, nor through a link that leads out.
TEST(PackagePaths, InsideMeansBelowTheFolderItself)
{
    const fs::path root = MakeScratchDir("inside");
    fs::create_directories(root / "dl" / "sub");
    fs::create_directories(root / "dl-other");
    // A link inside the folder that points to its sibling: "dl/out/x" looks inside as text but
    // resolves to "dl-other/x".
    fs::create_directory_symlink(root / "dl-other", root / "dl" / "out");
    // The folder itself counts as inside, with or without a final slash, and so does a file that
    // does not exist yet. "dl-other" and "dlx" begin with the folder's name and would pass a plain
    // prefix comparison. A ".." is resolved before judging: "dl/sub/../x" stays inside,
    // "dl/../dl-other/x" does not.
    const struct {
        const char* path;
        bool inside;
    } cases[] = {
        {"dl", true},
        {"dl/", true},
        {"dl/x", true}, // not there yet
        {"dl/sub/x", true},
        {"dl/sub/../x", true},
        {"dl-other", false},
        {"dl-other/x", false},
        {"dlx", false},
        {"d", false},
        {"dl/../dl-other/x", false},
        {"dl/out/x", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(PackagePaths::ResolvesInside(SString((root / c.path).string()), SString((root / "dl").string())),
                  c.inside);
    }
}

} // namespace
