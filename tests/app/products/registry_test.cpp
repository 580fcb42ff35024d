// The installed-products registry: reading a product's entry, the two tests on an entry, the
// module check with its exact log lines, the version from module copies, and the uninstaller.

#include "app/products/InstalledProductsRegistry.h"
#include "app/products/SkuCatalogue.h"
#include "foundation/system/Preferences.h"
#include "tests/app/products/ProductsTestSupport.h"

#include <sys/stat.h>

#include <cstdlib>
#include <fstream>
#include <map>

namespace {

using namespace ZpTest;
namespace fs = std::filesystem;
using V = SoftwareVersion;

// The tests compare whole log lines, so the leading tabs and the trailing space in these two texts
// are part of what is checked.
const std::string kMissingLine = "\t\t~~~ BUT IT DOESNT EXIST!! (You may wish to prune this from the registry) ~~~ ";
const std::string kMismatchedLine = " ~~~ Module software is mismatched ~~~ ";

std::string CheckingLine(const fs::path& path) { return "\tChecking module on path " + path.string(); }

// FakeShell installs itself as the shell services while the fixture lives, and a new fixture is
// built for each test, so every test starts with no recorded lines.
class RegistryTest : public testing::Test {
protected:
    // A product entry of its own for every test, under "zarnworks/<unique>/registry".
    std::string NewEntry(const std::map<std::string, std::string>& keys)
    {
        // The counter is static and so runs on across the tests of the process: the first entry is
        // "zarnworks/registrytest1/registry", the next "registrytest2". The fixture never removes
        // the keys it stores, so a reused path would mix the keys of two entries.
        static int count = 0;
        const std::string path = "zarnworks/registrytest" + std::to_string(++count) + "/registry";
        // A std::map hands its keys over sorted, whatever order the caller lists them in.
        for (const auto& [key, value] : keys)
            VFoundation::SetPreferenceStringAtPath(path + "/" + key, value, true);
        return path;
    }
    // What the scan does for each product: mark it checked, then check its modules.
    Software Check(const std::string& registryPath)
    {
        // ReadRegistryInfo is not run here, so userPathBase stays unset and CheckModules has to
        // find the user folder through registryPath. The status starts as kNotInstalled, so a test
        // that sees kInstalled knows that CheckModules set it.
        Software product;
        product.sku = "P";
        product.registryPath = registryPath;
        product.status = Software::kNotInstalled;
        CheckModules(product);
        return product;
    }
    // Returns the folder and not the file, because "userpathbase" names the folder in which
    // version.xml is looked for.
    static fs::path VersionFolder(const fs::path& dir, const std::string& content)
    {
        WriteFileBytes(dir / "version.xml", content);
        return dir;
    }

    FakeShell shell;
    fs::path dir = MakeScratchDir("registry");
};

// An entry may also hold keys the reader has no member for, such as "other"; they must not disturb
// the ones it knows.
TEST_F(RegistryTest, ReadsTheEntryKeysItKnows)
{
    const std::string path = NewEntry(
        {{"systemregistry", "sys"}, {"systempathbase", "/opt/p"}, {"userpathbase", "/home/u/p"}, {"other", "x"}});
    Software product;
    ReadRegistryInfo(product, "P", path);
    EXPECT_EQ(product.sku, "P");
    EXPECT_EQ(product.registryPath, path.c_str());
    EXPECT_EQ(product.systemRegistry, "sys");
    EXPECT_EQ(product.systemPathBase, "/opt/p");
    EXPECT_EQ(product.userPathBase, "/home/u/p");

    // An absent key leaves the member as it was.
    Software kept;
    kept.userPathBase = "/before";
    ReadRegistryInfo(kept, "Q", NewEntry({{"systemregistry", "only"}}));
    EXPECT_EQ(kept.sku, "Q");
    EXPECT_EQ(kept.systemRegistry, "only");
    EXPECT_EQ(kept.userPathBase, "/before");
}

// HasVersionFile answers true when the entry has no "userpathbase" at all, which is why "nothing
// stored" expects it. It answers false for an empty registry path, or when the folder is named but
// holds no regular version.xml.
TEST_F(RegistryTest, TellsModuleLocationsFromAVersionFile)
{
    fs::create_directories(dir / "no-file");
    // This makes version.xml itself a folder, so a check for mere existence would wrongly accept
    // it.
    fs::create_directories(dir / "folder-named-like-the-file/version.xml");
    const struct {
        const char* what;
        std::string path;
        // The expected answers of HasModuleLocations and HasVersionFile, in that order.
        bool modules, versionFile;
    } cases[] = {
        {"empty path", "", false, false},
        {"nothing stored", "zarnworks/nothingstored/registry", false, true},
        {"no user folder", NewEntry({{"systemregistry", "sys"}}), false, true},
        {"module key", NewEntry({{"binlocation_1", "/x"}, {"userpathbase", dir.string()}}), true, false},
        {"any suffix", NewEntry({{"binlocation_", "/x"}}), true, false},
        {"prefix in capitals", NewEntry({{"BINLOCATION_1", "/x"}}), false, true},
        {"version file", NewEntry({{"userpathbase", VersionFolder(dir / "v", "<root/>").string()}}), false, true},
        {"no version file", NewEntry({{"userpathbase", (dir / "no-file").string()}}), false, false},
        {"version.xml is a folder", NewEntry({{"userpathbase", (dir / "folder-named-like-the-file").string()}}), false,
         false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(HasModuleLocations(c.path), c.modules) << c.what;
        EXPECT_EQ(HasVersionFile(c.path), c.versionFile) << c.what;
    }
}

// One module found is enough for kInstalled. The missing one is left out of the module list, so it
// takes no part in the version and causes no mismatch line.
TEST_F(RegistryTest, AMissingModuleIsLoggedAndSkipped)
{
    const fs::path bundle = MakeBundle(dir, "One", "1.2");
    const fs::path missing = dir / "Gone.vst3";
    const Software product = Check(NewEntry({{"binlocation_1", bundle.string()}, {"binlocation_2", missing.string()}}));

    EXPECT_EQ(product.status, Software::kInstalled);
    // A bundle version with fewer than four parts is filled up with zeros: "1.2" becomes 1.2.0.0.
    // A version.xml is read differently, see WithoutModuleLocationsTheVersionFileDecides.
    EXPECT_EQ(product.version, (V{1, 2, 0, 0}));
    ASSERT_EQ(product.modules.size(), 1u);
    EXPECT_EQ(product.modules[0].path, bundle.c_str());
    EXPECT_EQ(shell.Lines(), (std::vector<std::string>{CheckingLine(bundle), CheckingLine(missing), kMissingLine}));
}

TEST_F(RegistryTest, ModuleCopiesOfDifferentVersionsMakeTheVersionMultiple)
{
    const fs::path older = MakeBundle(dir / "a", "Mod", "1.2.0.0");
    const fs::path newer = MakeBundle(dir / "b", "Mod", "1.3.0.0");
    // Key order, not the order written, decides.
    const Software product = Check(NewEntry({{"binlocation_2", newer.string()}, {"binlocation_1", older.string()}}));

    EXPECT_EQ(product.status, Software::kInstalled);
    EXPECT_TRUE(product.version.IsMultiple());
    EXPECT_EQ(product.version, V::Multiple());
    ASSERT_EQ(product.modules.size(), 2u);
    EXPECT_EQ(product.modules[0].path, older.c_str());
    EXPECT_EQ(product.modules[0].version, (V{1, 2, 0, 0}));
    EXPECT_EQ(product.modules[1].version, (V{1, 3, 0, 0}));
    // The mismatch is logged once, after all the modules have been checked, and not beside the
    // module that differs.
    EXPECT_EQ(shell.Lines(), (std::vector<std::string>{CheckingLine(older), CheckingLine(newer), kMismatchedLine}));
}

TEST_F(RegistryTest, EveryModuleMissingLeavesTheProductNotInstalled)
{
    Software product;
    product.registryPath = NewEntry({{"binlocation_1", (dir / "a").string()}, {"binlocation_2", (dir / "b").string()}});
    product.status = Software::kNotInstalled;
    product.version = {5, 0, 0, 0};
    product.modules = {{{5, 0, 0, 0}, "/old"}};
    CheckModules(product);

    EXPECT_EQ(product.status, Software::kNotInstalled);
    EXPECT_TRUE(product.version.IsNone());
    EXPECT_TRUE(product.modules.empty());
    // No mismatch line follows: an empty module list gives the version none without a complaint.
    EXPECT_EQ(shell.Lines(),
              (std::vector<std::string>{CheckingLine(dir / "a"), kMissingLine, CheckingLine(dir / "b"), kMissingLine}));
}

TEST_F(RegistryTest, ModuleLocationsOutrankTheVersionFile)
{
    const fs::path bundle = MakeBundle(dir, "Only", "2.0.1.7");
    const fs::path user = VersionFolder(dir / "user", R"(<root version="9.9.9.9"/>)");
    const Software product = Check(NewEntry({{"binlocation_1", bundle.string()}, {"userpathbase", user.string()}}));
    EXPECT_EQ(product.status, Software::kInstalled);
    EXPECT_EQ(product.version, (V{2, 0, 1, 7}));
}

TEST_F(RegistryTest, WithoutModuleLocationsTheVersionFileDecides)
{
    const fs::path user = VersionFolder(dir / "user", "<?xml version=\"1.0\"?>\n<root version=\"4.1\" other=\"x\"/>");
    const Software product = Check(NewEntry({{"userpathbase", user.string()}}));
    EXPECT_EQ(product.status, Software::kInstalled);
    // In a version.xml the parts left out are not all zero: "4.1" gives -1 for the third part and
    // 0 for the fourth.
    EXPECT_EQ(product.version, (V{4, 1, -1, 0}));
    EXPECT_TRUE(product.modules.empty());
    // Only module checks write log lines; reading the version file leaves none.
    EXPECT_TRUE(shell.Lines().empty());
}

TEST_F(RegistryTest, AModuleKeyInCapitalsIsNoModuleLocation)
{
    const fs::path bundle = MakeBundle(dir, "Caps", "1.0");
    const Software product = Check(NewEntry({{"BINLOCATION_1", bundle.string()}}));
    // No user folder either: the entry "has a version file" that cannot be read.
    EXPECT_EQ(product.status, Software::kNotInstalled);
    EXPECT_TRUE(product.version.IsNone());
    EXPECT_TRUE(product.modules.empty());
    // A "Checking module" line here would mean that the bundle's path had been tried after all.
    EXPECT_TRUE(shell.Lines().empty());
}

// Each file exists, so the entry passes HasVersionFile and the reading itself has to fail. The
// root element must be named exactly "root", in small letters and at the top level, and must have
// a version attribute.
TEST_F(RegistryTest, AVersionFileThatCannotBeReadChangesNothing)
{
    const char* const contents[] = {
        "<root version=\"1.0\"",   // malformed
        "<ROOT version=\"1.0\"/>", // another root element
        "<other><root version=\"1.0\"/></other>",
        "<root/>", // no version
        "",
    };
    for (const char* content : contents) {
        const fs::path user = VersionFolder(MakeScratchDir("user"), content);
        const Software product = Check(NewEntry({{"userpathbase", user.string()}}));
        EXPECT_EQ(product.status, Software::kNotInstalled) << content;
        EXPECT_TRUE(product.version.IsNone()) << content;
    }
}

TEST_F(RegistryTest, ModuleCopiesAgreeOrMakeTheVersionMultiple)
{
    // A default-constructed version is the version none.
    const V v12{1, 2, 0, 0}, v13{1, 3, 0, 0}, none;
    const struct {
        std::vector<V> copies;
        V expected;
        bool mismatched;
    } cases[] = {
        {{}, none, false},
        {{v12}, v12, false},
        {{v12, v12, v12}, v12, false},
        {{v12, v12, v13}, V::Multiple(), true},
        {{none, v12}, V::Multiple(), true}, // an unreadable bundle counts as the version none
        {{none, none}, none, false},
    };
    for (const auto& c : cases) {
        // Without this, a mismatch line from an earlier case would still be found in the next one.
        shell.ClearRecords();
        Software product;
        // A leftover version that no case expects, so even the empty list has to overwrite it.
        product.version = {7, 7, 7, 7};
        for (const V& version : c.copies)
            product.modules.push_back({version, "/m"});
        // All copies must be equal for their version to be taken over: 1.2, 1.2, 1.3 gives
        // Multiple. None is compared like any other value, so none beside 1.2 is a mismatch, while
        // two of none agree.
        ResolveModuleVersion(product);
        EXPECT_EQ(product.version, c.expected) << c.copies.size() << " copies";
        EXPECT_EQ(shell.HasLineContaining("mismatched"), c.mismatched) << c.copies.size() << " copies";
    }
}

// --- the uninstaller --------------------------------------------------------------------------

class UninstallerTest : public testing::Test {
protected:
    void SetUp() override
    {
        ForgetSkuCatalogues(); // every product is named by its code
        const char* saved = std::getenv("XDG_DATA_DIRS");
        // The optional keeps "not set" apart from "set to an empty text", so TearDown can restore
        // either state.
        m_savedDataDirs = saved ? std::optional<std::string>(saved) : std::nullopt;
        // The scratch folder comes first in the search list, and its name has a space in it, so
        // every uninstaller path in these tests has one too.
        setenv("XDG_DATA_DIRS", (dataDir.string() + ":/usr/share").c_str(), 1);
    }
    // The environment belongs to the whole process, so a changed value would reach the tests that
    // run afterwards.
    void TearDown() override
    {
        if (m_savedDataDirs)
            setenv("XDG_DATA_DIRS", m_savedDataDirs->c_str(), 1);
        else
            unsetenv("XDG_DATA_DIRS");
    }

    static Software Product(const std::string& name)
    {
        Software product;
        product.sku = name; // no catalogue: the display name is the code
        return product;
    }
    // For "Missing" this gives "<dataDir>/Zarnworks/ZarnInstallSystem/Missing/Missing
    // Uninstaller.app". The tests put a plain script there, not a bundle folder.
    fs::path UninstallerOf(const std::string& name) const
    {
        return dataDir / "Zarnworks/ZarnInstallSystem" / name / (name + " Uninstaller.app");
    }
    // An executable that records how it was started into the marker file.
    static void WriteRecorder(const fs::path& path, const fs::path& marker)
    {
        // The script writes its own path and its argument count to a ".tmp" file and then renames
        // it, so a marker that exists is already complete. The marker path stands in single quotes
        // in the script and must not contain one itself.
        WriteFileBytes(path, "#!/bin/sh\n{ printf '%s\\n' \"$0\"; printf '%s\\n' \"$#\"; } > '" + marker.string() +
                                 ".tmp'\nmv '" + marker.string() + ".tmp' '" + marker.string() + "'\n");
        // Without the execute permission the script could not be started.
        chmod(path.c_str(), 0755);
    }
    // The uninstaller runs as a process of its own, so its marker may appear only after
    // RunUninstaller has returned. Looks every 5 milliseconds and gives up after 10 seconds.
    static bool WaitForFile(const fs::path& path)
    {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (!fs::exists(path)) {
            if (std::chrono::steady_clock::now() > deadline)
                return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return true;
    }

    FakeShell shell;
    fs::path dataDir = MakeScratchDir("system data");
    fs::path markers = MakeScratchDir("markers");

private:
    std::optional<std::string> m_savedDataDirs;
};

TEST_F(UninstallerTest, StartsTheUninstallerWithoutAShellOrArguments)
{
    // Quotes, a dollar sign and a semicolon stay plain characters of the path.
    const std::string name = "Alpha & Co's $HOME; echo";
    const fs::path uninstaller = UninstallerOf(name);
    WriteRecorder(uninstaller, markers / "started");

    RunUninstaller(Product(name));
    ASSERT_TRUE(WaitForFile(markers / "started"));
    // The first line is the path the script was started by, unchanged; the second is the number of
    // arguments. A shell in between would have expanded $HOME and cut the command at the
    // semicolon.
    EXPECT_EQ(ReadFileBytes(markers / "started"), uninstaller.string() + "\n0\n");
    EXPECT_TRUE(shell.Boxes().empty());
}

TEST_F(UninstallerTest, AMissingOrUnstartableUninstallerIsReported)
{
    RunUninstaller(Product("Missing"));
    // Present but not a program.
    WriteFileBytes(UninstallerOf("Plain"), "not a program");
    // The file is found but has no execute permission, so the start fails and the message says
    // "start" instead of "find".
    chmod(UninstallerOf("Plain").c_str(), 0644);
    RunUninstaller(Product("Plain"));

    const auto boxes = shell.Boxes();
    ASSERT_EQ(boxes.size(), 2u);
    EXPECT_EQ(boxes[0].title, "Error");
    EXPECT_EQ(boxes[0].text, "Unable to find uninstaller at path: " + UninstallerOf("Missing").string());
    EXPECT_EQ(boxes[1].title, "Error");
    EXPECT_EQ(boxes[1].text, "Unable to start uninstaller at path: " + UninstallerOf("Plain").string());
}

TEST_F(UninstallerTest, ANameThatIsNoPlainFolderNameStartsNothing)
{
    // Where each name would lead if it were joined as it stands: a program waits there.
    const struct {
        std::string name;
        // The path that plain joining would reach. For "..", "ZarnInstallSystem/../..
        // Uninstaller.app" climbs one level and ends at "Zarnworks/.. Uninstaller.app".
        fs::path wouldStart;
    } cases[] = {
        {"a/b", dataDir / "Zarnworks/ZarnInstallSystem/a/b/a/b Uninstaller.app"},
        {"..", dataDir / "Zarnworks/.. Uninstaller.app"},
        {".", dataDir / "Zarnworks/ZarnInstallSystem/. Uninstaller.app"},
        {"tab\there", dataDir / "Zarnworks/ZarnInstallSystem/tab\there/tab\there Uninstaller.app"},
    };
    int index = 0;
    // All the programs are in place before the first call, so a name wrongly let through would
    // start one and leave its marker, instead of failing merely because nothing was there.
    for (const auto& c : cases)
        WriteRecorder(c.wouldStart, markers / ("started-" + std::to_string(index++)));
    for (const auto& c : cases)
        RunUninstaller(Product(c.name));
    // The empty name has no program waiting for it; only its message box is checked, hence the one
    // added to the number of cases below.
    RunUninstaller(Product(""));

    const auto boxes = shell.Boxes();
    ASSERT_EQ(boxes.size(), std::size(cases) + 1);
    for (const auto& box : boxes) {
        EXPECT_EQ(box.title, "Error");
        EXPECT_NE(box.text.find("Unable to find uninstaller"), std::string::npos) << box.text;
    }
    // A proper uninstaller started last has run: one started before it would have written too.
    WriteRecorder(UninstallerOf("Sentinel"), markers / "sentinel");
    RunUninstaller(Product("Sentinel"));
    ASSERT_TRUE(WaitForFile(markers / "sentinel"));
    // The index was counted up while the recorders were written, so it now equals the number of
    // cases, and marker i belongs to case i.
    for (int i = 0; i < index; ++i)
        EXPECT_FALSE(fs::exists(markers / ("started-" + std::to_string(i)))) << cases[i].name;
}

} // namespace
