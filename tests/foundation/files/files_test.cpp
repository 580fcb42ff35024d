// Files and folders on a scratch tree inside the test home.

#include "foundation/files/ConfinedFolder.h"
#include "foundation/files/FileWriting.h"
#include "foundation/files/VFile.h"
#include "foundation/files/VFileSystem.h"
#include "foundation/serialization/SerializationNode.h"

#include "tests/support/RowDeadline.h"
#include "tests/support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace VFoundation;
namespace fs = std::filesystem;

namespace {

class FilesTest : public ::testing::Test {
protected:
    // Joining with an absolute path would replace m_dir, so callers pass relative names to stay
    // inside the scratch folder.
    SString Path(const std::string& relative) const { return SString((m_dir / relative).string()); }
    void Touch(const std::string& relative, const std::string& bytes = "x")
    {
        ZpTest::WriteFileBytes(m_dir / relative, bytes);
    }
    // Google Test builds a new fixture object for each test, so this initializer runs again for
    // each one.
    fs::path m_dir = ZpTest::MakeScratchDir("files");
};

// Keeps the order of the list, so comparing the result also checks sorting. The list must not be
// null.
std::vector<std::string> Names(const VObjectRef<VFileInfoArray>& list)
{
    std::vector<std::string> names;
    for (const auto& info : list->m_list)
        names.push_back(info->m_filename.Str());
    return names;
}

// The mask drops the file type and keeps the permission, set-id and sticky bits. stat follows
// links, so a link gives its target's mode; a failed stat leaves the zeroed structure and gives 0.
mode_t ModeOf(const SString& path)
{
    struct stat st {};
    stat(path.c_str(), &st);
    return st.st_mode & 07777;
}

// Sets the process's file-creation mask for one scope.
class ScopedUmask {
public:
    // umask can only be read by setting it: the call installs the new mask and returns the old
    // one, which the destructor puts back. The mask is shared by all threads of the process.
    explicit ScopedUmask(mode_t mask) : m_old(umask(mask)) {}
    ~ScopedUmask() { umask(m_old); }

private:
    mode_t m_old;
};

TEST_F(FilesTest, CreateDirectoryMakesEveryLevelAndKeepsRelativePathsRelative)
{
    // The working directory belongs to the process, so it is saved here and put back before the
    // absolute paths below are tried.
    const fs::path previous = fs::current_path();
    fs::current_path(m_dir);
    EXPECT_TRUE(CreateDirectory(SString("a/b"), 0755));
    EXPECT_TRUE(fs::is_directory(m_dir / "a" / "b"));
    EXPECT_FALSE(fs::exists("/a/b/zp-never-made"));
    fs::current_path(previous);

    // Doubled and trailing slashes add no levels: this makes x, x/y and x/y/z.
    EXPECT_TRUE(CreateDirectory(Path("x//y/z/"), 0700));
    EXPECT_TRUE(fs::is_directory(m_dir / "x" / "y" / "z"));
    EXPECT_TRUE(CreateDirectory(Path("x/y"), 0700)); // everything exists already

    Touch("file");
    // A plain file stands where a parent folder is needed, so the level below cannot be made.
    EXPECT_FALSE(CreateDirectory(Path("file/below"), 0700));
}

TEST_F(FilesTest, DirectoryModesGoThroughTheUmaskAndAreNeverWorldWritable)
{
    ScopedUmask mask(022);
    EXPECT_TRUE(MakeDirectory(Path("open"), 0777));
    // 0777 without the bits of mask 022 leaves 0755; 0700 below shares no bit with the mask and
    // comes through unchanged.
    EXPECT_EQ(ModeOf(Path("open")), 0755u);
    EXPECT_TRUE(MakeDirectory(Path("private"), 0700));
    EXPECT_EQ(ModeOf(Path("private")), 0700u);
    // Unlike CreateDirectory, which accepts folders that exist, MakeDirectory reports false for
    // one.
    EXPECT_FALSE(MakeDirectory(Path("open"), 0755)); // exists
    EXPECT_EQ(umask(022), 022u);                     // the mask was never changed
}

TEST_F(FilesTest, SizesAndExistence)
{
    Touch("five", "12345");
    struct Case {
        SString path;
        int64_t size;
        bool exists;
        bool directory;
    } cases[] = {
        {SString(), -1, false, false},
        {Path("missing"), -3, false, false},
        {Path("five"), 5, true, false},
        {SString(m_dir.string()), 0, true, true}, // a folder's size is not checked
    };
    // The two failures have different codes: -1 for an empty path and -3 for a missing file.
    // Callers that test for a size must therefore treat any negative value as no size.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path.Str());
        if (!c.directory) {
            EXPECT_EQ(GetFileSize(c.path), c.size);
        }
        // Starts as the opposite of the expected answer, so a FileExists that never sets the flag
        // fails the check. For paths that do not exist the flag is not looked at.
        bool isDirectory = !c.directory;
        EXPECT_EQ(FileExists(c.path, &isDirectory), c.exists);
        if (c.exists) {
            EXPECT_EQ(isDirectory, c.directory);
        }
        EXPECT_EQ(IsDirectory(c.path), c.directory);
        EXPECT_EQ(PathExists(c.path), c.exists);
    }
}

TEST_F(FilesTest, FileKeepsItsPositionWhenAskedForTheSizeOfAHugeFile)
{
    const SString path = Path("sparse.bin");
    const int fd = open(path.c_str(), O_CREAT | O_WRONLY, 0600);
    ASSERT_GE(fd, 0);
    // ftruncate lengthens the file without writing data. 5 << 30 is 5368709120, more than 32 bits
    // can hold, so a size or position cut to 32 bits would show.
    const off_t size = 5LL << 30; // 5 GiB, sparse
    ASSERT_EQ(ftruncate(fd, size), 0);
    close(fd);

    VFile file;
    ASSERT_TRUE(file.OpenForRead(path));
    EXPECT_FALSE(file.OpenForRead(path)); // already open
    // Origin 0 moves on from the current position, so three steps of 0x40000000 (1 GiB) end at 3
    // GiB. Origin 2, used further down, counts from the end.
    file.Seek(0x40000000, 1);
    file.Seek(0x40000000, 0);
    file.Seek(0x40000000, 0); // position 3 GiB, reached in 32-bit steps
    EXPECT_EQ(file.GetSize(), size);
    // 5 GiB less 3 GiB leaves 2 GiB. Asked after GetSize, so a size lookup that moved the position
    // and left it there would be caught here.
    EXPECT_EQ(file.GetRemaining(), size - (3LL << 30));
    EXPECT_TRUE(file.Seek(-4, 2));
    EXPECT_EQ(file.GetRemaining(), 4);
    char tail[4];
    EXPECT_TRUE(file.Read(tail, 4));
    // The four bytes before took the position to the end, so even one more byte cannot be read.
    EXPECT_FALSE(file.Read(tail, 1));
    EXPECT_TRUE(file.Seek(100, 7)); // unknown origin: nothing happens
    EXPECT_EQ(file.GetRemaining(), 0);
}

TEST_F(FilesTest, MoveNeverReplacesAndDeleteReportsMissingFiles)
{
    Touch("from", "from");
    Touch("to", "to");
    // The target exists, so the move is refused; both files are then read back to show that
    // neither lost its content.
    EXPECT_FALSE(MoveFile(Path("from"), Path("to")));
    EXPECT_EQ(ZpTest::ReadFileBytes(m_dir / "from"), "from");
    EXPECT_EQ(ZpTest::ReadFileBytes(m_dir / "to"), "to");
    EXPECT_FALSE(MoveFile(Path("nothing"), Path("new")));
    EXPECT_TRUE(MoveFile(Path("from"), Path("new")));
    EXPECT_EQ(ZpTest::ReadFileBytes(m_dir / "new"), "from");

    EXPECT_TRUE(DeleteFile(Path("new"), false));
    // The first call removed the file, so the second has nothing to delete and says so, as does an
    // empty path.
    EXPECT_FALSE(DeleteFile(Path("new"), false));
    EXPECT_FALSE(DeleteFile(SString(), false));
}

TEST_F(FilesTest, MoveToTrashUsesTheUsersTrash)
{
    Touch("old.txt", "bye");
    // With true as the second argument the file is moved to the trash, not removed: its bytes go
    // under files and a .trashinfo record of the same name under info.
    EXPECT_TRUE(DeleteFile(Path("old.txt"), true));
    EXPECT_FALSE(fs::exists(m_dir / "old.txt"));
    const fs::path trash = fs::path(GetUserApplicationSupportDirectory().Str()) / "Trash";
    EXPECT_EQ(ZpTest::ReadFileBytes(trash / "files" / "old.txt"), "bye");
    EXPECT_TRUE(fs::exists(trash / "info" / "old.txt.trashinfo"));
    // The file has already left its folder, so there is nothing to move.
    EXPECT_FALSE(MoveToTrash(Path("old.txt")));
}

TEST_F(FilesTest, ListingSkipsHiddenNamesAndSortsFoldersFirstInByteOrder)
{
    // These names tell byte order from alphabetical order: capitals sort before small letters, so
    // A.txt precedes a.TXT and, among the folders, Bdir precedes zdir.
    for (const char* name : {"b.txt", "A.txt", "a.TXT", ".hidden", "._resource", "c.zip"})
        Touch(name);
    fs::create_directory(m_dir / "zdir");
    fs::create_directory(m_dir / "Bdir");
    fs::create_directory_symlink(m_dir / "zdir", m_dir / "link");

    // A link that is not followed does not count as a folder, even when it leads to one, so it
    // sorts among the files and comes last, at index 6.
    auto list = ListDirectory(SString(m_dir.string()), nullptr, kSorted, kBareNames, kSkipHidden, kNoFollowLinks);
    ASSERT_TRUE(list);
    EXPECT_EQ(Names(list), (std::vector<std::string>{"Bdir", "zdir", "A.txt", "a.TXT", "b.txt", "c.zip", "link"}));
    EXPECT_TRUE(list->m_list[6]->m_isSymlink);
    EXPECT_FALSE(list->m_list[6]->m_isDirectory);

    // Following links, the link to a folder counts as one; an extension keeps files only.
    list = ListDirectory(SString(m_dir.string()), nullptr, kSorted, kBareNames, kSkipHidden, kFollowLinks);
    // Now the link joins the folders, giving Bdir, link, zdir, so it moves from index 6 to index
    // 1.
    EXPECT_EQ(Names(list)[1], "link");
    list = ListDirectory(SString(m_dir.string()), "txt", kSorted, kFullPaths, kSkipHidden, kNoFollowLinks);
    // A.txt, a.TXT and b.txt match, so the extension is compared without regard to case. With
    // kFullPaths the names carry the folder in front.
    ASSERT_EQ(list->GetCount(), 3u);
    EXPECT_EQ(list->m_list[0]->m_filename, Path("A.txt"));
    // Touch writes the single byte "x" unless told otherwise.
    EXPECT_EQ(list->m_list[0]->m_lengthInBytes, 1u);
    EXPECT_TRUE(list->m_list[0]->m_isReadable);

    // Without skipping, dot entries and hidden names are listed too.
    list = ListDirectory(SString(m_dir.string()), nullptr, kSorted, kBareNames, kIncludeHidden, kNoFollowLinks);
    const auto all = Names(list);
    // Only membership is checked, since this listing also holds the dot entries.
    EXPECT_NE(std::find(all.begin(), all.end(), ".hidden"), all.end());
    EXPECT_NE(std::find(all.begin(), all.end(), "._resource"), all.end());

    // A path that is not a folder, or does not exist, gives a null list and not an empty one, so
    // callers must test the result before using it.
    EXPECT_FALSE(ListDirectory(Path("b.txt"), nullptr, kUnsorted, kBareNames, kIncludeHidden, kNoFollowLinks));
    EXPECT_FALSE(ListDirectory(Path("missing"), nullptr, kUnsorted, kBareNames, kIncludeHidden, kNoFollowLinks));
}

TEST_F(FilesTest, FindFilesMatchesCaseSensitivelyWhileDirectorySizeDoesNot)
{
    Touch("X.ZIP", "12345");
    Touch("a.zip", "123");
    Touch("sub/b.zip", "1234567");
    Touch("sub/deeper/c.zip", "12");
    Touch("sub/notes.txt", "1234567890");
    // Following this link would list the zip files below sub a second time, under loop.
    fs::create_directory_symlink(m_dir / "sub", m_dir / "loop");

    // X.ZIP is absent from the expected names because the match respects case; loop adds nothing
    // because links are not entered.
    auto found = FindFiles(SString(m_dir.string()), SString("zip"), true);
    ASSERT_TRUE(found);
    EXPECT_EQ(Names(found),
              (std::vector<std::string>{Path("a.zip").Str(), Path("sub/b.zip").Str(), Path("sub/deeper/c.zip").Str()}));

    VStringArray extensions;
    extensions.Append(VObjectRef<VObject>(VString::Create("ZIP")));
    extensions.Append(VObjectRef<VObject>(VString::Create("txt")));
    found = FindFilesWithExtensions(SString(m_dir.string()), extensions, kSorted, kIgnoreCase);
    // Ignoring case, "ZIP" finds X.ZIP, a.zip, b.zip and c.zip, and "txt" finds notes.txt: five
    // files.
    EXPECT_EQ(found->GetCount(), 5u);
    EXPECT_FALSE(FindFiles(Path("missing"), SString("zip"), true));

    // Sizes: the link to "sub" is not entered, so nothing is counted twice.
    EXPECT_EQ(GetDirectorySize(m_dir.c_str(), true, "zip"), 5u + 3 + 7 + 2);
    // Without recursion only X.ZIP (5 bytes) and a.zip (3) count. A null extension, as in the next
    // call, takes in every file: 7 + 2 + 10 = 19.
    EXPECT_EQ(GetDirectorySize(m_dir.c_str(), false, "zip"), 5u + 3);
    EXPECT_EQ(GetDirectorySize((m_dir / "sub").c_str(), true, nullptr), 7u + 2 + 10);
    // A missing folder gives 0, the same as an empty one, so the result alone does not tell them
    // apart.
    EXPECT_EQ(GetDirectorySize(Path("missing").c_str(), true, nullptr), 0u);
}

TEST_F(FilesTest, SetPermissionsWalksTheTreeButNeverThroughLinks)
{
    Touch("tree/a.txt");
    Touch("tree/sub/b.txt");
    Touch("outside/victim.txt");
    // Set to 0600 so that a change to 0750 made through a link would be visible.
    fs::permissions(m_dir / "outside" / "victim.txt", fs::perms::owner_read | fs::perms::owner_write);
    // Two ways out of the tree, one link to a file and one to a folder. chmod on a path follows
    // links, so a walk that did not skip them would change the entries outside.
    fs::create_symlink(m_dir / "outside" / "victim.txt", m_dir / "tree" / "link.txt");
    fs::create_directory_symlink(m_dir / "outside", m_dir / "tree" / "linkdir");

    EXPECT_TRUE(SetPermissions(Path("tree").c_str(), 0750, true));
    EXPECT_EQ(ModeOf(Path("tree")), 0750u);
    EXPECT_EQ(ModeOf(Path("tree/sub")), 0750u);
    EXPECT_EQ(ModeOf(Path("tree/sub/b.txt")), 0750u);
    EXPECT_EQ(ModeOf(Path("outside/victim.txt")), 0600u);
    EXPECT_NE(ModeOf(Path("outside")), 0750u);

    EXPECT_TRUE(SetPermissions(Path("tree/a.txt").c_str(), 0600, false));
    // Without recursion the call also works on a single file.
    EXPECT_EQ(ModeOf(Path("tree/a.txt")), 0600u);
    EXPECT_FALSE(SetPermissions(Path("missing").c_str(), 0600, false));
    EXPECT_FALSE(SetPermissions("", 0600, false));
}

TEST_F(FilesTest, FileInfoTimesAndLoading)
{
    // The explicit length of 5 keeps the zero byte; built from the literal alone, the string would
    // stop after "ab". Loading must return all five bytes.
    Touch("data.bin", std::string("ab\0cd", 5));
    // The modification time comes first and the access time second; the different values would
    // expose a swap.
    EXPECT_TRUE(SetFileTimes(Path("data.bin"), 1000000000, 1100000000));
    VFileInfo info;
    // GetFileInfo fills only the fields named by its flags, so this name survives the call and the
    // creation date, not asked for, stays 0.
    info.m_filename = "kept";
    ASSERT_TRUE(GetFileInfo(Path("data.bin"), info, kFileInfoLength | kFileInfoModificationDate | kFileInfoAccessDate));
    EXPECT_EQ(info.m_lengthInBytes, 5u);
    EXPECT_EQ(info.m_modificationDate, 1000000000);
    EXPECT_EQ(info.m_accessDate, 1100000000);
    EXPECT_EQ(info.m_creationDate, 0);
    EXPECT_EQ(info.m_filename, "kept");
    EXPECT_FALSE(GetFileInfo(Path("missing"), info, kFileInfoLength));

    VObjectRef<VData> data = LoadFile(Path("data.bin").c_str());
    ASSERT_TRUE(data);
    ASSERT_EQ(data->GetLength(), 5u);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(data->GetData()), 5), std::string("ab\0cd", 5));
    EXPECT_FALSE(LoadFile(Path("missing").c_str()));
    Touch("empty.bin", "");
    data = LoadFile(Path("empty.bin").c_str());
    // An empty file is not a failure: the data object exists and has length 0, while a missing
    // file gives null.
    ASSERT_TRUE(data);
    EXPECT_EQ(data->GetLength(), 0u);

    // A folder reports a size of 2^63 on some file systems, and a pipe never ends: neither is
    // a file to load.
    fs::create_directories(m_dir / "folder");
    EXPECT_FALSE(LoadFile(Path("folder").c_str()));
    ASSERT_EQ(mkfifo(Path("pipe").c_str(), 0600), 0);
    // Opening a pipe to read normally waits for a writer, and none ever comes here, so a load that
    // waited would run into this deadline.
    const ZpTest::RowDeadline deadline(std::chrono::seconds(10));
    EXPECT_FALSE(LoadFile(Path("pipe").c_str()));
}

TEST(FileInfoTest, SurvivesASerializationNodeAndComparesTheDocumentedFields)
{
    VFileInfo original;
    original.m_filename = "/data/Product Files/a b.zip";
    original.m_isDirectory = false;
    original.m_isWritable = true;
    original.m_isReadable = true;
    original.m_isHidden = true;
    original.m_isSymlink = true;
    // Above 4294967295, the largest 32-bit value, so a length cut to 32 bits on its way through
    // the attribute text would not match.
    original.m_lengthInBytes = 6000000000ull;
    original.m_modificationDate = 1700000000;
    original.m_creationDate = 1600000000;
    original.m_accessDate = 1650000000;

    SerializationNode node(SString("VFileInfo"), SString(), 1);
    original.Serialize(&node, kSerializeSave);
    EXPECT_EQ(node.GetAttribute(SString("lengthInBytes")), "6000000000");
    VFileInfo copy;
    // The copy starts empty and is filled from the node alone, so equality shows that the compared
    // fields made the round trip.
    copy.Serialize(&node, kSerializeLoad);
    EXPECT_TRUE(copy.IsEqual(&original));
    // Checked by itself because IsEqual does not look at the creation date.
    EXPECT_EQ(copy.m_creationDate, 1600000000);

    // Creation and access dates and the symbolic-folder flag are not compared.
    copy.m_accessDate = 1;
    copy.m_isSymDirectory = true;
    EXPECT_TRUE(copy.IsEqual(&original));
    copy.m_lengthInBytes = 1;
    EXPECT_FALSE(copy.IsEqual(&original));
    // An object of another class is unequal; it is not read as if it were a VFileInfo.
    VString text("x");
    EXPECT_FALSE(original.IsEqual(&text));

    // Missing attributes keep their fields; unreadable numbers give 0.
    SerializationNode partial(SString("VFileInfo"), SString(), 1);
    // This is the one attribute in the node: "lots" turns the length from 9 into 0, while the name
    // and date, which have no attribute, keep their values.
    partial.SetAttribute(SString("lengthInBytes"), SString("lots"));
    VFileInfo target;
    target.m_filename = "kept";
    target.m_modificationDate = 5;
    target.m_lengthInBytes = 9;
    target.Serialize(&partial, kSerializeLoad);
    EXPECT_EQ(target.m_filename, "kept");
    EXPECT_EQ(target.m_modificationDate, 5);
    EXPECT_EQ(target.m_lengthInBytes, 0u);
}

TEST(PathTest, SplitPathAndSeparators)
{
    struct Case {
        const char* path;
        std::vector<std::string> parts;
    } cases[] = {
        {"/a/b/c", {"a", "b", "c"}}, {"a/b/", {"a", "b"}},   {"a/b//", {"a", "b"}}, {"", {}},
        {"name", {"name"}},          {"C:/x", {"C:/", "x"}},
    };
    // Leading, trailing and doubled slashes give no empty parts. A drive keeps its slash, so
    // "C:/x" splits into "C:/" and "x".
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        auto parts = SplitPath(VString(c.path));
        std::vector<std::string> texts;
        for (const auto& part : parts->m_list)
            texts.push_back(part->Str());
        EXPECT_EQ(texts, c.parts);
    }
    std::string deep;
    for (int i = 0; i < 105; ++i)
        deep += "/d" + std::to_string(i);
    auto parts = SplitPath(VString(deep.c_str()));
    // The path is split from its end: d5 to d104 give 100 single parts, and the five levels left
    // over stay joined in front as part 0, which makes 101.
    ASSERT_EQ(parts->GetCount(), 101u); // the rest beyond 100 levels stays one component
    EXPECT_EQ(parts->m_list[0]->Str(), "/d0/d1/d2/d3/d4");

    SString path("a\\b\\c");
    NormalizePathSeparators(path);
    EXPECT_EQ(path, "a/b/c");
    // An array and not a pointer to a literal, because this overload changes the characters in
    // place. A null pointer is accepted and ignored.
    char text[] = "x\\y";
    NormalizePathSeparators(text);
    EXPECT_STREQ(text, "x/y");
    NormalizePathSeparators(static_cast<char*>(nullptr));
    EXPECT_EQ(GetPathSeparator(), '/');
    // Names starting with "._" count as dot entries along with "." and "..", but an ordinary
    // hidden name such as ".x" does not, nor does "...".
    for (const char* name : {".", "..", "._x"})
        EXPECT_TRUE(IsDotEntry(name)) << name;
    for (const char* name : {".x", "a", "..."})
        EXPECT_FALSE(IsDotEntry(name)) << name;
}

TEST(StandardFoldersTest, LiveInTheTestHome)
{
    // The expected paths are built from the test home, so each lookup must follow it and not the
    // account's own home.
    const std::string home = ZpTest::TestHome().string();
    EXPECT_EQ(GetHomeDirectory(), SString(home));
    EXPECT_EQ(GetUserApplicationSupportDirectory(), SString(home + "/.local/share"));
    EXPECT_EQ(GetDownloadsDirectory(), SString(home + "/Downloads"));
    EXPECT_EQ(GetDocumentsDirectory(), SString(home + "/Documents"));
    EXPECT_EQ(GetDesktopDirectory(), SString(home + "/Desktop"));
}

// The machine-wide folder is the first absolute entry of $XDG_DATA_DIRS, read on every call.
TEST(StandardFoldersTest, MachineFolderFollowsSystemDataFolders)
{
    const char* saved = std::getenv("XDG_DATA_DIRS");
    // Copied because the text getenv points to may change once setenv runs. The pointer itself
    // later serves only to tell an unset variable from an empty one.
    const std::string restore = saved ? saved : "";
    const struct {
        const char* value; // null: unset
        const char* expected;
    } cases[] = {
        {nullptr, "/usr/local/share"},         {"", "/usr/local/share"},
        {"/opt/data:/usr/share", "/opt/data"}, {"relative/data::/srv/share", "/srv/share"},
        {"relative", "/usr/local/share"},
    };
    // In "relative/data::/srv/share" the relative and the empty entry are passed over and
    // /srv/share is taken. With no absolute entry at all the answer falls back to
    // /usr/local/share.
    for (const auto& c : cases) {
        if (c.value)
            setenv("XDG_DATA_DIRS", c.value, 1);
        else
            unsetenv("XDG_DATA_DIRS");
        EXPECT_EQ(GetLocalApplicationSupportDirectory(), c.expected) << (c.value ? c.value : "(unset)");
    }
    // The environment is shared by the whole process, so it is put back as found, including the
    // case where the variable was not set.
    if (saved)
        setenv("XDG_DATA_DIRS", restore.c_str(), 1);
    else
        unsetenv("XDG_DATA_DIRS");
}

TEST(FileStreamTest, OpenStreamsAddTheirDirection)
{
    const fs::path dir = ZpTest::MakeScratchDir("streams");
    std::ofstream out;
    // Only trunc is passed here, and only binary for the input stream; the functions supply the
    // out and in flags themselves.
    OpenOutputFileStream(out, SString((dir / "s.txt").string()), std::ios_base::trunc);
    ASSERT_TRUE(out.is_open());
    out << "line";
    out.close();
    std::ifstream in;
    OpenInputFileStream(in, SString((dir / "s.txt").string()), std::ios_base::binary);
    std::string text;
    in >> text;
    EXPECT_EQ(text, "line");
    std::ifstream missing;
    OpenInputFileStream(missing, SString((dir / "none").string()), std::ios_base::binary);
    // A failed open throws nothing: the stream is left in its failed state and the caller has to
    // check it.
    EXPECT_TRUE(missing.fail());
    FILE* handle = OpenFile(SString((dir / "s.txt").string()), "rb");
    ASSERT_NE(handle, nullptr);
    std::fclose(handle);
    EXPECT_EQ(OpenFile(static_cast<const char*>(nullptr), "rb"), nullptr);
}

// Stand-ins for the system's write, as a disk or a signal can make it answer: what reaches the
// file is kept in g_written.
std::string g_written;
// Lets InterruptedOnce fail on its first call only, so it must be cleared before each case.
bool g_interrupted = false;

// Takes half of each request: 8 bytes go as 4, 2, 1 and 1. A single byte is taken whole, since 1 /
// 2 is 0 and would look like a disk that takes nothing.
ssize_t WriteHalfOfEachRequest(int, const void* bytes, size_t count)
{
    const size_t half = count > 1 ? count / 2 : count;
    g_written.append(static_cast<const char*>(bytes), half);
    return static_cast<ssize_t>(half);
}

// The first call fails with EINTR and takes no bytes, so the caller has to offer the same bytes
// again; later calls take everything.
ssize_t InterruptedOnce(int, const void* bytes, size_t count)
{
    if (!g_interrupted) {
        g_interrupted = true;
        errno = EINTR;
        return -1;
    }
    g_written.append(static_cast<const char*>(bytes), count);
    return static_cast<ssize_t>(count);
}

// Returns 0 without setting errno, which is no error by itself, so WriteAll must recognise the
// lack of progress.
ssize_t TakesNothing(int, const void*, size_t) { return 0; }

// Every byte arrives exactly once, in order, however the write answers; a disk that takes nothing
// more is a failure, never a success or a loop.
TEST(WriteAllTest, EveryByteArrivesOnceThroughShortAndInterruptedWrites)
{
    const std::string bytes = "[Preferences]\nDownloadLocation=/home/u/Downloads/Zarnworks\n";
    const struct {
        const char* what;
        WriteFunction write;
    } cases[] = {{"half of each request", WriteHalfOfEachRequest}, {"interrupted once", InterruptedOnce}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        g_written.clear();
        g_interrupted = false;
        EXPECT_TRUE(WriteAll(-1, bytes.data(), bytes.size(), c.write));
        EXPECT_EQ(g_written, bytes);
    }
    // TakesNothing leaves errno alone, so the EIO found afterwards was set by WriteAll.
    errno = 0;
    EXPECT_FALSE(WriteAll(-1, bytes.data(), bytes.size(), TakesNothing));
    EXPECT_EQ(errno, EIO);
}

// A file opened to be read or written as the user's own: what stands in its place is used only
// when it is the user's plain file with a single name, and a refused one is left exactly as it
// was. No open waits on a pipe.
TEST_F(FilesTest, OwnFilesAreOpenedOnlyWhenTheyAreTheUsersPlainFiles)
{
    const ZpTest::RowDeadline deadline(std::chrono::seconds(10));
    Touch("victim", "the user's other file");
    ASSERT_EQ(::chmod(Path("victim").c_str(), 0644), 0);
    // Puts an entry of the given kind under the name. A kind without a branch, such as "missing",
    // creates nothing.
    const auto plant = [&](const std::string& kind, const std::string& name) {
        const fs::path path = m_dir / name;
        if (kind == "plain")
            Touch(name, "old content");
        else if (kind == "pipe")
            EXPECT_EQ(mkfifo(path.c_str(), 0600), 0);
        else if (kind == "link")
            fs::create_symlink(m_dir / "victim", path);
        else if (kind == "hard link")
            fs::create_hard_link(m_dir / "victim", path);
        else if (kind == "folder")
            fs::create_directory(path);
        else if (kind == "another user's") {
            // Mode 0666 lets anyone read and write, so the permission bits give no ground for
            // refusal and the owner has to decide.
            Touch(name, "theirs");
            EXPECT_EQ(::chmod(path.c_str(), 0666), 0);
            EXPECT_EQ(::chown(path.c_str(), 65534, 65534), 0);
        }
    };
    // Some reasons depend on the direction. Opening a pipe without a reader, or a folder, for
    // writing already fails in the system call; opening either to read without waiting succeeds,
    // and the check of the file type then refuses it.
    const struct {
        const char* kind;
        const char* why;        // empty: opened
        const char* whyReading; // the same, opened to read
    } cases[] = {
        {"missing", "", "No such file or directory"},
        {"plain", "", ""},
        {"pipe", "a pipe or device is in its place", "it is not a plain file"},
        {"link", "a link is in its place", "a link is in its place"},
        {"hard link", "it has another name too (a hard link)", "it has another name too (a hard link)"},
        {"folder", "Is a directory", "it is not a plain file"},
        {"another user's", "another user owns it", "another user owns it"},
    };
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.kind);
        if (std::string(c.kind) == "another user's" && geteuid() != 0)
            continue; // only the superuser can give a file to another user
        // Counts only the cases that run, so the pipe, third in the table, is file3; the part
        // after the loop relies on that name.
        const std::string name = "file" + std::to_string(++n);
        plant(c.kind, name);
        std::string whyReading = "unset";
        // Reading is tried first because the write below creates a missing file and empties a
        // plain one.
        const int reading = OpenOwnFile(Path(name).c_str(), O_RDONLY, 0, &whyReading);
        if (*c.whyReading == '\0') {
            EXPECT_GE(reading, 0) << whyReading;
            // The flag that keeps the open from waiting must be gone from the returned descriptor,
            // or later reads could fail with EAGAIN.
            EXPECT_EQ(reading >= 0 ? fcntl(reading, F_GETFL) & O_NONBLOCK : -1, 0) << "reads wait as usual";
        } else {
            EXPECT_EQ(reading, -1);
            EXPECT_EQ(whyReading, c.whyReading);
        }
        if (reading >= 0)
            close(reading);
        std::string why = "unset";
        const int fd = OpenOwnFile(Path(name).c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600, &why);
        if (*c.why == '\0') {
            ASSERT_GE(fd, 0) << why;
            EXPECT_EQ(fd >= 0 ? fcntl(fd, F_GETFL) & O_NONBLOCK : -1, 0) << "writes wait as usual";
            EXPECT_TRUE(WriteAll(fd, "new", 3));
            close(fd);
            // "old content" is longer than "new", so an exact match also shows that the file was
            // emptied before the write.
            EXPECT_EQ(ZpTest::ReadFileBytes(m_dir / name), "new");
            continue;
        }
        EXPECT_EQ(fd, -1);
        EXPECT_EQ(why, c.why);
        if (fd >= 0)
            close(fd);
    }
    // Both the link and the hard link lead to this file; an O_TRUNC that took effect before the
    // checks would have emptied it.
    EXPECT_EQ(ZpTest::ReadFileBytes(m_dir / "victim"), "the user's other file");
    EXPECT_EQ(fs::status(m_dir / "victim").permissions(), fs::perms(0644));

    // A pipe that someone reads: opened at once, yet neither used nor written into.
    const int reader = open(Path("file3").c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    ASSERT_GE(reader, 0);
    std::string why;
    // With a reader present the system lets the open succeed, so the refusal now comes from the
    // check of the file type, and the reason differs from the one in the table.
    EXPECT_EQ(OpenOwnFile(Path("file3").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600, &why), -1);
    EXPECT_EQ(why, "it is not a plain file");
    char byte = 0;
    // 0 means no writer holds the pipe and -1 that no data is waiting; a positive count would mean
    // a byte had arrived.
    EXPECT_LE(read(reader, &byte, 1), 0) << "nothing was written into the pipe";
    close(reader);
}

// A move within a confined folder that must not replace: whatever stands at the new name (a
// file, a link, a folder) stays as it was, and so does the entry that was to move; a free name
// takes it.
TEST_F(FilesTest, AConfinedMoveThatMustNotReplaceLeavesWhatIsInTheWay)
{
    Touch("moving", "the download");
    Touch("file", "the user's file");
    // The target is relative to the link's own folder, so the link leads to the file beside it.
    fs::create_symlink("file", m_dir / "link");
    fs::create_directory(m_dir / "folder");
    ConfinedFolder folder;
    ASSERT_TRUE(folder.Open(SString(m_dir.string()), SString(), false));
    for (const char* inTheWay : {"file", "link", "folder"}) {
        SCOPED_TRACE(inTheWay);
        // symlink_status looks at the link itself; status would follow it and could not tell the
        // link from a plain file put in its place.
        const fs::file_status before = fs::symlink_status(m_dir / inTheWay);
        errno = 0;
        EXPECT_FALSE(folder.RenameNoReplace("moving", inTheWay));
        // errno was cleared just before, so EEXIST comes from this call. Callers can use it to
        // tell a taken name from other failures.
        EXPECT_EQ(errno, EEXIST);
        EXPECT_EQ(fs::symlink_status(m_dir / inTheWay).type(), before.type());
        EXPECT_EQ(ZpTest::ReadFileBytes(m_dir / "moving"), "the download");
    }
    // Read after all three attempts, because the link leads here too and a move that followed it
    // would have replaced this content.
    EXPECT_EQ(ZpTest::ReadFileBytes(m_dir / "file"), "the user's file");
    EXPECT_TRUE(folder.RenameNoReplace("moving", "free"));
    EXPECT_EQ(ZpTest::ReadFileBytes(m_dir / "free"), "the download");
    EXPECT_FALSE(fs::exists(m_dir / "moving"));
}

// A confined folder's entry opened to read its bytes: only a plain file with a single name, judged
// on what was opened; a pipe put under the name is refused at once, never waited on.
TEST_F(FilesTest, AConfinedEntryIsOpenedToReadOnlyWhenItIsAPlainFile)
{
    const ZpTest::RowDeadline deadline(std::chrono::seconds(10));
    Touch("plain", "the bytes");
    Touch("victim", "a file kept elsewhere");
    ASSERT_EQ(mkfifo((m_dir / "pipe").c_str(), 0600), 0);
    fs::create_symlink(m_dir / "victim", m_dir / "link");
    // The second name brings the link count of victim to two, which is what rules it out, although
    // it is a plain file.
    fs::create_hard_link(m_dir / "victim", m_dir / "hard link");
    fs::create_directory(m_dir / "folder");
    ConfinedFolder folder;
    ASSERT_TRUE(folder.Open(SString(m_dir.string()), SString(), false));
    for (const char* name : {"missing", "pipe", "link", "hard link", "folder"}) {
        SCOPED_TRACE(name);
        struct stat info {};
        // Each refusal gives just -1 here, with no text for the reason, unlike OpenOwnFile.
        EXPECT_EQ(folder.OpenPlainFileToRead(name, info), -1);
    }
    struct stat info {};
    const int fd = folder.OpenPlainFileToRead("plain", info);
    ASSERT_GE(fd, 0);
    // "the bytes" is nine bytes long. The call fills in info along with the descriptor, so the
    // caller needs no second lookup by name, which might find another file.
    EXPECT_EQ(info.st_size, 9);
    char bytes[16] = {};
    // The buffer holds 16 bytes, more than the file, so a count of exactly 9 shows that reading
    // starts at the beginning and stops at the end.
    EXPECT_EQ(read(fd, bytes, sizeof bytes), 9);
    close(fd);
}
} // namespace
