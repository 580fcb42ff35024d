// The file panels' rules without a display: the allowed types, extension matching and the
// panels' glob for it, where the panels start, and the save-with-extension loop with a scripted panel and question.

#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "foundation/files/VFileSystem.h"
#include "gui/gtk/FileDialog.h"

using namespace VCtrl;
using namespace VCtrl::FileDialog;
using VFoundation::SString;
using VFoundation::VString;

namespace {

// Keeps two cases apart that could look alike: an empty optional, meaning no restriction, reads
// "(every type)", while an empty list gives an empty string. Types are joined with single spaces
// in list order.
std::string Joined(const std::optional<std::vector<SString>>& types)
{
    if (!types)
        return "(every type)";
    std::string text;
    for (const SString& type : *types)
        text += (text.empty() ? "" : " ") + type.Str();
    return text;
}

TEST(FileDialogRules, AnAllFilesFilterLiftsTheRestrictionAndDropsWhatCameBefore)
{
    FilterList filters;
    EXPECT_EQ(Joined(AllowedTypes(filters)), "");
    AddFilter(filters, "zarndownload", "Download tickets");
    EXPECT_EQ(Joined(AllowedTypes(filters)), "zarndownload");
    AddFilter(filters, "*", "Anything"); // not the All Files filter: "*" as an extension
    EXPECT_EQ(Joined(AllowedTypes(filters)), "zarndownload *");
    // From here the result has no list at all: the two types added earlier no longer count, and
    // the "txt" filter added afterwards does not bring a restriction back.
    AddFilter(filters, "*", "All Files");
    AddFilter(filters, "txt", "Text");
    EXPECT_EQ(Joined(AllowedTypes(filters)), "(every type)");

    // A filter made through the class registry, with no extension or name given to it, has to
    // count as the All Files filter.
    VFoundation::VObjectRef<VFoundation::VObject> made;
    VFoundation::VClass::CreateInstance(made, FileFilter::GetStaticClass());
    auto* registryFilter = static_cast<FileFilter*>(made.Get());
    ASSERT_NE(registryFilter, nullptr);
    EXPECT_TRUE(registryFilter->IsAllFiles());
}

TEST(FileDialogRules, ExtensionsMatchWithoutRegardToCaseInPanelsAndExactlyWhenSaving)
{
    const std::vector<SString> types{"zarndownload"};
    EXPECT_TRUE(MatchesAllowedTypes("a.zarndownload", types));
    EXPECT_TRUE(MatchesAllowedTypes("A.ZarnDownload", types));
    // The bare word equals the type but has no dot before it, so it is a name without an
    // extension.
    EXPECT_FALSE(MatchesAllowedTypes("zarndownload", types));
    EXPECT_FALSE(MatchesAllowedTypes("a.zarndownload.txt", types));

    EXPECT_TRUE(HasExtension("/tmp/a.zarndownload", "zarndownload"));
    EXPECT_FALSE(HasExtension("/tmp/a.ZARNDOWNLOAD", "zarndownload"));
    EXPECT_FALSE(HasExtension("/tmp/x.zarndownload/a", "zarndownload")); // the dot of a folder
    EXPECT_FALSE(HasExtension("/tmp/a", "zarndownload"));
}

TEST(FileDialogRules, ThePanelsGlobMatchesTheNamesTheRuleAllows)
{
    // Each letter becomes a bracket pair of its two cases because the glob itself is
    // case-sensitive; the case in which the type was written therefore makes no difference.
    EXPECT_EQ(TypePattern("Exe").Str(), "*.[eE][xX][eE]");
    EXPECT_EQ(TypePattern("*").Str(), "*");
    // The awkward types are paired with near misses: "tar.gz" with "b.targz" for the inner dot,
    // and "a*b" with "x.aXb" for a star inside a type.
    const char* const types[] = {"zarndownload", "tar.gz", "mp3", "a*b", "*"};
    const char* const names[] = {"a.zarndownload", "A.ZarnDownload", "zarndownload", "a.zarndownload.txt",
                                 "b.tar.gz",       "b.TAR.GZ",       "b.targz",      "song.MP3",
                                 "x.a*b",          "x.aXb",          "plain"};
    for (const char* type : types) {
        // GTK's own matcher, as the panel uses it.
        GtkFileFilter* filter = gtk_file_filter_new();
        // A new filter starts with a floating reference. Sinking it makes this loop the owner, so
        // the unref at the end of the pass releases it.
        g_object_ref_sink(filter);
        gtk_file_filter_add_pattern(filter, TypePattern(type).c_str());
        for (const char* name : names) {
            GtkFileFilterInfo info{};
            // GTK reads only the fields named here, and a pattern rule needs the display name.
            info.contains = GTK_FILE_FILTER_DISPLAY_NAME;
            info.display_name = name;
            // No expected table is kept: for all 55 pairs of type and name the glob and the rule
            // must give the same answer, so changing one without the other fails here.
            EXPECT_EQ(gtk_file_filter_filter(filter, &info) != FALSE, MatchesAllowedTypes(name, {type}))
                << type << " " << name;
        }
        g_object_unref(filter);
    }
}

class SaveLoop : public ::testing::Test {
protected:
    void SetUp() override
    {
        folder = std::filesystem::path(std::getenv("HOME")) / "saves";
        std::filesystem::create_directories(folder);
        // The temporary stream closes at the end of the statement, so the file is on disk before
        // the test body runs.
        std::ofstream(folder / "taken.zarndownload") << "x";
    }
    std::string In(const char* name) const { return (folder / name).string(); }

    // A panel that answers from a list and writes down what it was opened with.
    SavePanel Panel(std::vector<std::string> answers)
    {
        // The lambda owns its copy of the answers and uses them up, hence mutable; it writes
        // through the fixture pointer, so it must not outlive the test.
        return [this, answers](const SString& location, VString& path) mutable {
            // Recorded before the path is overwritten, so the entry shows what the loop passed in.
            opened.push_back(location.Str() + " | " + path.Str());
            // Running out of answers acts as a cancelled panel, which also ends a loop that would
            // otherwise keep asking.
            if (answers.empty())
                return false;
            path = VString(answers.front().c_str());
            answers.erase(answers.begin());
            return true;
        };
    }
    OverwriteQuestion Question(bool answer)
    {
        return [this, answer](const char* text) {
            questions.push_back(text);
            return answer;
        };
    }

    std::filesystem::path folder;
    std::vector<std::string> opened;
    std::vector<std::string> questions;
};

TEST_F(SaveLoop, ANameThatHasTheExtensionReturnsAtOnceWithoutAQuestion)
{
    VString path("start");
    EXPECT_TRUE(
        SaveWithExtension(folder.string(), path, "zarndownload", Panel({In("taken.zarndownload")}), Question(false)));
    EXPECT_EQ(path.Str(), In("taken.zarndownload"));
    EXPECT_TRUE(questions.empty());
}

TEST_F(SaveLoop, TheExtensionIsAddedAndAFreeNameIsTakenWithoutAQuestion)
{
    VString path;
    EXPECT_TRUE(SaveWithExtension(folder.string(), path, "zarndownload", Panel({In("fresh")}), Question(false)));
    EXPECT_EQ(path.Str(), In("fresh.zarndownload"));
    EXPECT_TRUE(questions.empty());
}

TEST_F(SaveLoop, CancellingTheOverwriteQuestionProposesTheExtendedNameAgain)
{
    VString path;
    // The answer "taken" becomes "taken.zarndownload", which exists; the question is refused, the
    // panel opens a second time, finds no answer left and cancels, so the whole call returns
    // false.
    EXPECT_FALSE(SaveWithExtension(folder.string(), path, "zarndownload", Panel({In("taken")}), Question(false)));
    ASSERT_EQ(questions.size(), 1u);
    EXPECT_EQ(questions[0], "File specified already exists, would you like to overwrite?");
    ASSERT_EQ(opened.size(), 2u);
    // The refused file travels as the location, and the path handed in beside it is empty.
    EXPECT_EQ(opened[1], In("taken.zarndownload") + " | ");

    // Where that second panel opens: the file's folder, proposing its name.
    SString where;
    SString name;
    SaveLocation(In("taken.zarndownload"), where, name);
    EXPECT_EQ(where.Str(), folder.string());
    EXPECT_EQ(name.Str(), "taken.zarndownload");

    questions.clear();
    EXPECT_TRUE(SaveWithExtension(folder.string(), path, "zarndownload", Panel({In("taken")}), Question(true)));
    EXPECT_EQ(path.Str(), In("taken.zarndownload"));
}

TEST_F(SaveLoop, PanelsStartInAnExistingFolderOrElseInDocuments)
{
    EXPECT_EQ(StartFolder(folder.string().c_str()).Str(), folder.string());
    EXPECT_EQ(StartFolder("/no/such/folder"), VFoundation::GetDocumentsDirectory());
    EXPECT_EQ(StartFolder(""), VFoundation::GetDocumentsDirectory());
    SString where;
    // Filled in beforehand to show that a location whose folder does not exist leaves the proposed
    // name as it was.
    SString name("proposed");
    SaveLocation("/no/such/folder", where, name);
    EXPECT_EQ(where, VFoundation::GetDocumentsDirectory());
    EXPECT_EQ(name, "proposed");
}

} // namespace
