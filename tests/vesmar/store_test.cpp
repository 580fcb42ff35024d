// The encrypted session store: record layout, damage handling, file modes, the kept key, and
// saves from several processes and threads that must lose nothing.

#include "lib/vesmar/internal/CryptoUtils.h"
#include "lib/vesmar/internal/Json.h"
#include "lib/vesmar/internal/SessionKey.h"
#include "lib/vesmar/internal/SessionStore.h"
#include "lib/vesmar/internal/StoredSession.h"
#include "lib/vesmar/internal/Utils.h"
#include "tests/support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <spawn.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string_view>
#include <thread>
#include <vector>

extern char** environ;

using namespace vantrix::vesmar::internal;
using nlohmann::json;

namespace {

constexpr const char* kChildVariable = "ZP_STORE_CHILD";        // "<appId>:<count>"
constexpr const char* kDataHomeVariable = "ZP_STORE_DATA_HOME"; // the parent's XDG_DATA_HOME

std::string StoreText() { return ZpTest::ReadFileBytes(sessionFilePath()); }

// The decrypted document, checked against the file format on the way.
json DecryptStore()
{
    const auto text = StoreText();
    EXPECT_EQ(text.find_first_not_of("0123456789ABCDEF"), std::string::npos) << "upper-case hex only";
    EXPECT_EQ(text.size() % 2, 0u);
    const auto bytes = hexDecode(text);
    if (bytes.size() < kGcmNonceBytes + kGcmTagBytes)
        return nullptr;
    for (const auto& key : existingSessionKeys()) {
        const std::string_view view(bytes);
        if (auto plain = aesGcmDecrypt(key.bytes, view.substr(0, kGcmNonceBytes), view.substr(kGcmNonceBytes))) {
            EXPECT_EQ(text.size(), 2 * (kGcmNonceBytes + plain->size() + kGcmTagBytes));
            return parseJson(*plain);
        }
    }
    return nullptr;
}

std::vector<std::filesystem::path> MovedAsideFiles()
{
    std::vector<std::filesystem::path> found;
    for (const auto& entry : std::filesystem::directory_iterator(storageFolder()))
        if (entry.path().filename().string().starts_with("SESSION.unreadable-"))
            found.push_back(entry.path());
    return found;
}

mode_t ModeOf(const std::string& path)
{
    struct stat info {};
    EXPECT_EQ(stat(path.c_str(), &info), 0) << path;
    return info.st_mode & 07777;
}

class VesmarStore : public testing::Test {
protected:
    void SetUp() override
    {
        if (std::getenv(kChildVariable))
            GTEST_SKIP() << "helper process";
        removeFile(storageFolder());
    }
};

TEST_F(VesmarStore, FirstSaveCreatesPrivateFolderAndOneRecordSet)
{
    EXPECT_EQ(readSessionRecord("A", kTokenRecord), "");
    EXPECT_FALSE(std::filesystem::exists(storageFolder())) << "a read never creates anything";

    saveSessionRecord("A", R"({"access_token":"t1"})", kTokenRecord);
    EXPECT_EQ(ModeOf(storageFolder()), 0700u);
    EXPECT_EQ(ModeOf(sessionFilePath()), 0600u);
    const auto document = DecryptStore();
    ASSERT_TRUE(document.is_object());
    ASSERT_EQ(document.size(), 1u);
    const auto& set = document["A"];
    EXPECT_EQ(set.size(), 3u);
    EXPECT_TRUE(set[kTokenKeysRecord].is_null());
    EXPECT_TRUE(set[kUserDetailsRecord].is_null());
    EXPECT_EQ(set[kTokenRecord]["1"]["DATA"], json({{"access_token", "t1"}}));
    const auto stamp = set[kTokenRecord]["1"]["TIMESTAMP"];
    ASSERT_TRUE(stamp.is_number_integer());
    EXPECT_NEAR(stamp.get<double>(), static_cast<double>(std::time(nullptr)), 5.0);
    EXPECT_EQ(readSessionRecord("A", kTokenRecord), R"({"access_token":"t1"})");
    EXPECT_EQ(readSessionRecord("A", kUserDetailsRecord), "") << "never saved";
    EXPECT_EQ(readSessionRecord("B", kTokenRecord), "");
}

TEST_F(VesmarStore, ClearingARecordWithoutAStoredSessionMakesNothing)
{
    saveSessionRecord("A", "", kTokenRecord);
    EXPECT_FALSE(std::filesystem::exists(storageFolder())) << "no folder, no file, no key file for nothing to clear";

    saveSessionRecord("A", R"({"access_token":"t1"})", kTokenRecord);
    saveSessionRecord("B", R"({"access_token":"b"})", kTokenRecord);
    saveSessionRecord("A", "", kTokenRecord);
    EXPECT_TRUE(DecryptStore()["A"][kTokenRecord]["1"]["DATA"].is_null()) << "a stored record is still cleared";
}

// A store whose last record is cleared holds nothing of anybody's: it is removed, so that reading
// it needs no key (which a locked keyring would ask its user for). Whatever else a store holds,
// another program's record or content this library does not know, keeps it.
TEST_F(VesmarStore, AStoreLeftHoldingNothingIsRemoved)
{
    const struct Row {
        const char* beside; // what else the store holds
        std::function<void()> put;
        bool kept;
    } rows[] = {
        {"nothing", [] {}, false},
        {"records of A cleared before", [] { saveSessionRecord("A", "", kUserDetailsRecord); }, false},
        {"another program's record cleared before",
         [] {
             saveSessionRecord("B", "{}", kUserDetailsRecord);
             saveSessionRecord("B", "", kUserDetailsRecord);
         },
         false},
        {"another program's record", [] { saveSessionRecord("B", "{}", kUserDetailsRecord); }, true},
        {"a record this library does not know", [] { saveSessionRecord("A", "{}", "RECORD_OF_LATER_DAYS"); }, true},
        {"a record of another layout",
         [] {
             json document = DecryptStore();
             document["A"][kUserDetailsRecord] = json{{"2", json{{"DATA", nullptr}}}};
             const auto key = existingSessionKeys().front();
             const auto nonce = randomBytes(kGcmNonceBytes);
             ZpTest::WriteFileBytes(sessionFilePath(),
                                    hexEncode(nonce + *aesGcmEncrypt(key.bytes, nonce, document.dump())));
         },
         true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.beside);
        removeFile(storageFolder());
        ASSERT_TRUE(saveSessionRecord("A", R"({"access_token":"t1"})", kTokenRecord));
        row.put();
        ASSERT_TRUE(saveSessionRecord("A", "", kTokenRecord));
        EXPECT_EQ(std::filesystem::exists(sessionFilePath()), row.kept);
        EXPECT_EQ(readSessionRecord("A", kTokenRecord), row.kept ? "null" : "");
        // The store comes back with the next record, under the key kept.
        ASSERT_TRUE(saveSessionRecord("A", R"({"access_token":"t2"})", kTokenRecord));
        EXPECT_EQ(readSessionRecord("A", kTokenRecord), R"({"access_token":"t2"})");
    }
}

TEST_F(VesmarStore, SavingOneRecordKeepsEverythingElse)
{
    saveSessionRecord("A", R"({"email":"a@example.com"})", kUserDetailsRecord);
    saveSessionRecord("B", R"({"access_token":"b"})", kTokenRecord);
    saveSessionRecord("B", R"({"public_keys":[]})", kTokenKeysRecord);
    saveSessionRecord("A", R"({"access_token":"a1"})", kTokenRecord);
    saveSessionRecord("A", R"({"access_token":"a2"})", kTokenRecord);

    EXPECT_EQ(readSessionRecord("A", kTokenRecord), R"({"access_token":"a2"})");
    EXPECT_EQ(readSessionRecord("A", kUserDetailsRecord), R"({"email":"a@example.com"})");
    EXPECT_EQ(readSessionRecord("B", kTokenRecord), R"({"access_token":"b"})");
    EXPECT_EQ(readSessionRecord("B", kTokenKeysRecord), R"({"public_keys":[]})");
}

TEST_F(VesmarStore, RecordsAreStoredAsParsedJson)
{
    const struct {
        std::string saved, read;
    } cases[] = {
        {"not json", "null"},
        {"", "null"}, // a stored session's record cleared
        {"{\"b\": 1,\n \"a\": [true, null]}", R"({"a":[true,null],"b":1})"},
        {"\"text\"", "\"text\""},
        {"42", "42"},
    };
    // Another program's record keeps the store there when A's holds nothing.
    saveSessionRecord("B", "{}", kTokenRecord);
    for (const auto& c : cases) {
        saveSessionRecord("A", c.saved, kTokenRecord);
        EXPECT_EQ(readSessionRecord("A", kTokenRecord), c.read) << "saved: " << c.saved;
    }
}

TEST_F(VesmarStore, SecretsNeverStandInTheFileAndEverySaveLooksDifferent)
{
    const std::string record = R"({"access_token":"SECRET-ACCESS-TOKEN-1234567890"})";
    saveSessionRecord("A", record, kTokenRecord);
    const auto first = StoreText();
    saveSessionRecord("A", record, kTokenRecord);
    const auto second = StoreText();
    EXPECT_NE(first, second) << "a fresh nonce per save";
    for (const auto& text : {first, second}) {
        EXPECT_EQ(text.find("SECRET"), std::string::npos);
        EXPECT_EQ(text.find(hexEncode("SECRET-ACCESS")), std::string::npos);
    }
    EXPECT_EQ(first.substr(2 * kGcmNonceBytes).size(), second.substr(2 * kGcmNonceBytes).size());
}

TEST_F(VesmarStore, DamagedFileReadsEmptyAndIsMovedAsideBeforeTheNextSave)
{
    saveSessionRecord("A", R"({"access_token":"a"})", kTokenRecord);
    saveSessionRecord("B", R"({"access_token":"b"})", kTokenRecord);
    const auto good = StoreText();
    auto flip = [](std::string text, std::size_t at) {
        text[at] = text[at] == '0' ? '1' : '0';
        return text;
    };
    const struct {
        const char* what;
        std::string text;
    } damages[] = {
        {"nonce digit flipped", flip(good, 3)},
        {"ciphertext digit flipped", flip(good, good.size() / 2)},
        {"tag digit flipped", flip(good, good.size() - 1)},
        {"last character deleted", good.substr(0, good.size() - 1)},
        {"cut in half", good.substr(0, good.size() / 2)},
        {"shorter than a tag", good.substr(0, 20)},
        {"not hex", std::string(good.size(), 'Z')},
    };
    for (const auto& damage : damages) {
        ZpTest::WriteFileBytes(sessionFilePath(), damage.text);
        EXPECT_EQ(readSessionRecord("A", kTokenRecord), "") << damage.what;
        EXPECT_EQ(readSessionRecord("B", kTokenRecord), "") << damage.what;
    }

    ZpTest::WriteFileBytes(sessionFilePath(), flip(good, 40));
    saveSessionRecord("A", R"({"access_token":"new"})", kTokenRecord);
    const auto aside = MovedAsideFiles();
    ASSERT_EQ(aside.size(), 1u) << "the unreadable file is kept, not overwritten";
    EXPECT_EQ(ZpTest::ReadFileBytes(aside.front()), flip(good, 40));
    EXPECT_EQ(ModeOf(aside.front().string()), 0600u);
    EXPECT_EQ(readSessionRecord("A", kTokenRecord), R"({"access_token":"new"})");
    EXPECT_EQ(readSessionRecord("B", kTokenRecord), "");
}

// A set-aside copy may be the only one of a session: one more unreadable file does not take its
// place. The newest five stay, so that a keyring forgetting its keys at every login piles none up.
TEST_F(VesmarStore, TheNewestFiveUnreadableFilesAreKept)
{
    saveSessionRecord("A", R"({"access_token":"a"})", kTokenRecord);
    // One set aside by an older program, named with whole seconds: the oldest of them all.
    std::vector<std::string> damaged{"set aside long ago"};
    ZpTest::WriteFileBytes(sessionFilePath() + ".unreadable-1700000000-0A1B2C3D", damaged.front());
    for (int round = 0; round < 7; ++round) {
        damaged.push_back("not a session " + std::to_string(round));
        ZpTest::WriteFileBytes(sessionFilePath(), damaged.back());
        saveSessionRecord("A", R"({"access_token":"b"})", kTokenRecord);
        const std::size_t keptCount = std::min<std::size_t>(damaged.size(), 5);
        const std::multiset<std::string> newest(damaged.end() - static_cast<std::ptrdiff_t>(keptCount), damaged.end());
        std::multiset<std::string> kept;
        for (const auto& copy : MovedAsideFiles())
            kept.insert(ZpTest::ReadFileBytes(copy));
        EXPECT_EQ(kept, newest) << "round " << round;
    }
}

// A clock set back (a dead clock battery, a correction from the network) stamps the copy just set
// aside earlier than the copies before it: it is still kept, and the oldest of the others goes.
TEST_F(VesmarStore, TheCopyJustSetAsideIsKeptWhenTheOthersBearLaterTimes)
{
    saveSessionRecord("A", R"({"access_token":"a"})", kTokenRecord);
    std::multiset<std::string> expected{"the newest unreadable session"};
    for (int i = 0; i < 5; ++i) {
        const std::string copy = "set aside under a later clock " + std::to_string(i);
        ZpTest::WriteFileBytes(sessionFilePath() + ".unreadable-410244480" + std::to_string(i) + ".000000-0A1B2C3D",
                               copy);
        if (i > 0)
            expected.insert(copy);
    }
    ZpTest::WriteFileBytes(sessionFilePath(), "the newest unreadable session");
    saveSessionRecord("A", R"({"access_token":"b"})", kTokenRecord);
    std::multiset<std::string> kept;
    for (const auto& copy : MovedAsideFiles())
        kept.insert(ZpTest::ReadFileBytes(copy));
    EXPECT_EQ(kept, expected);
}

// Whatever another program or user left at a temporary name beside the store, a save writes
// only its own new file: a hard link there is not written through, a symbolic link there does
// not block the save. The key file is saved the same way.
TEST_F(VesmarStore, SavesNeverWriteThroughWhatLiesAtATemporaryName)
{
    if (std::getenv("ZP_EXPECT_SECRET_SERVICE"))
        GTEST_SKIP() << "no key file where a keyring keeps the key";
    const auto outside = ZpTest::MakeScratchDir("planted");
    const auto victim = outside / "victim.txt";
    ASSERT_TRUE(createDirectory(storageFolder()));
    for (const std::string& file : {sessionFilePath(), sessionKeyFilePath()}) {
        ZpTest::WriteFileBytes(victim, "victim");
        ASSERT_EQ(link(victim.c_str(), (file + ".tmp").c_str()), 0) << file;
    }
    saveSessionRecord("A", R"({"access_token":"first"})", kTokenRecord);
    EXPECT_EQ(ZpTest::ReadFileBytes(victim), "victim");
    EXPECT_EQ(readSessionRecord("A", kTokenRecord), R"({"access_token":"first"})");

    for (const std::string& file : {sessionFilePath(), sessionKeyFilePath()})
        std::filesystem::remove(file + ".tmp");
    std::filesystem::create_symlink(outside / "elsewhere", sessionFilePath() + ".tmp");
    saveSessionRecord("A", R"({"access_token":"second"})", kTokenRecord);
    EXPECT_EQ(readSessionRecord("A", kTokenRecord), R"({"access_token":"second"})");
    EXPECT_FALSE(std::filesystem::exists(outside / "elsewhere"));
}

TEST_F(VesmarStore, EmptyFileCountsAsEmptyDocument)
{
    ASSERT_TRUE(createDirectory(storageFolder()));
    ZpTest::WriteFileBytes(sessionFilePath(), "");
    EXPECT_EQ(readSessionRecord("A", kTokenRecord), "");
    saveSessionRecord("A", "{}", kTokenRecord);
    EXPECT_TRUE(MovedAsideFiles().empty());
    EXPECT_EQ(readSessionRecord("A", kTokenRecord), "{}");
}

TEST_F(VesmarStore, KeyIsKeptWhereTheEnvironmentAllows)
{
    saveSessionRecord("A", "{}", kTokenRecord);
    const auto keys = existingSessionKeys();
    ASSERT_FALSE(keys.empty());
    EXPECT_EQ(keys.front().bytes.size(), kAesKeyBytes);
    if (std::getenv("ZP_EXPECT_SECRET_SERVICE")) {
        EXPECT_EQ(keys.front().source, KeySource::SecretService);
        EXPECT_FALSE(std::filesystem::exists(sessionKeyFilePath())) << "no key on disk when a keyring keeps it";
    } else {
        EXPECT_EQ(keys.front().source, KeySource::KeyFile);
        EXPECT_EQ(ModeOf(sessionKeyFilePath()), 0600u);
        EXPECT_EQ(ZpTest::ReadFileBytes(sessionKeyFilePath()).find(hexEncode(keys.front().bytes)), 0u);
    }
    saveSessionRecord("A", "[1]", kTokenRecord);
    ASSERT_EQ(existingSessionKeys().size(), 1u);
    EXPECT_EQ(existingSessionKeys().front().bytes, keys.front().bytes) << "the key stays the same";
}

TEST_F(VesmarStore, AnotherProcessHoldingTheLockMakesReadsAndSavesWait)
{
    saveSessionRecord("A", "{}", kTokenRecord);
    const auto held = ZpTest::MakeScratchDir("lock-held") / "held";
    for (bool save : {false, true}) {
        // The holder says when it has the lock, then keeps it for two seconds.
        std::filesystem::remove(held);
        const auto holder =
            "flock '" + sessionFilePath() + ".lock' sh -c 'touch \"$0\"; sleep 2' '" + held.string() + "' &";
        ASSERT_EQ(std::system(holder.c_str()), 0);
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (!std::filesystem::exists(held) && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        ASSERT_TRUE(std::filesystem::exists(held)) << "the lock holder never started";
        const auto start = std::chrono::steady_clock::now();
        if (save)
            saveSessionRecord("A", "[2]", kTokenRecord);
        else
            EXPECT_EQ(readSessionRecord("A", kTokenRecord), "{}");
        EXPECT_GT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(500)) << "save: " << save;
    }
    EXPECT_EQ(readSessionRecord("A", kTokenRecord), "[2]");
}

// --- several writers ------------------------------------------------------------------------

// Saves {"n": i} for i = 0..count-1 under its own application id and reads each back at once:
// a save of another writer that was built on an older document would show up here.
int SaveLoop(const std::string& appId, int count)
{
    for (int i = 0; i < count; ++i) {
        const auto record = json{{"n", i}, {"pad", std::string(512, 'p')}}.dump();
        saveSessionRecord(appId, record, kTokenRecord);
        saveSessionRecord(appId, json{{"n", i}}.dump(), kUserDetailsRecord);
        if (readSessionRecord(appId, kTokenRecord) != record)
            return 1;
    }
    return 0;
}

// The helper's own test home goes under ours (its temporary folder is `tmp`), so that a helper
// killed before it could remove its home leaves nothing behind: ours goes when we end.
pid_t SpawnSaver(const std::string& appId, int count,
                 const std::filesystem::path& tmp = ZpTest::MakeScratchDir("saver-tmp"))
{
    // Our own TMPDIR is left out: the first of two would be the one the helper reads.
    std::vector<std::string> env{"TMPDIR=" + tmp.string()};
    for (char** e = environ; *e; ++e)
        if (!std::string_view(*e).starts_with("TMPDIR="))
            env.emplace_back(*e);
    env.push_back(std::string(kChildVariable) + "=" + appId + ":" + std::to_string(count));
    env.push_back(std::string(kDataHomeVariable) + "=" + std::getenv("XDG_DATA_HOME"));
    std::vector<char*> envp;
    for (auto& e : env)
        envp.push_back(e.data());
    envp.push_back(nullptr);
    std::string self = std::filesystem::read_symlink("/proc/self/exe").string();
    std::string filter = "--gtest_filter=VesmarStoreChild.SaveLoop";
    char* argv[] = {self.data(), filter.data(), nullptr};
    pid_t pid = -1;
    EXPECT_EQ(posix_spawn(&pid, self.c_str(), nullptr, nullptr, argv, envp.data()), 0);
    return pid;
}

int WaitFor(pid_t pid)
{
    int status = 0;
    waitpid(pid, &status, 0);
    return status;
}

// Runs only inside a process started by SpawnSaver.
TEST(VesmarStoreChild, SaveLoop)
{
    const char* job = std::getenv(kChildVariable);
    if (!job)
        GTEST_SKIP() << "runs only as a helper process";
    setenv("XDG_DATA_HOME", std::getenv(kDataHomeVariable), 1);
    const std::string text(job);
    const auto colon = text.rfind(':');
    EXPECT_EQ(SaveLoop(text.substr(0, colon), std::stoi(text.substr(colon + 1))), 0);
}

// Sets an environment variable for a scope, then puts back what was there.
class ScopedVariable {
public:
    ScopedVariable(const char* name, const std::string& value) : m_name(name)
    {
        if (const char* old = std::getenv(name))
            m_old = old;
        setenv(name, value.c_str(), 1);
    }
    ~ScopedVariable()
    {
        if (m_old)
            setenv(m_name, m_old->c_str(), 1);
        else
            unsetenv(m_name);
    }
    ScopedVariable(const ScopedVariable&) = delete;
    ScopedVariable& operator=(const ScopedVariable&) = delete;

private:
    const char* m_name;
    std::optional<std::string> m_old;
};

// The test homes ("zp-test-...") made in the folders that `watches` (an inotify descriptor)
// watches, keyed by watch. What else a helper makes there (ThreadSanitizer's own temporary
// file) is none of our business.
std::map<int, std::vector<std::string>> TestHomesMade(int watches)
{
    std::map<int, std::vector<std::string>> made;
    alignas(inotify_event) char buffer[16384];
    for (ssize_t got; (got = read(watches, buffer, sizeof buffer)) > 0;)
        for (char* at = buffer; at < buffer + got;) {
            const auto* event = reinterpret_cast<const inotify_event*>(at);
            if ((event->mask & IN_CREATE) && event->len > 0 && std::string_view(event->name).starts_with("zp-test-"))
                made[event->wd].emplace_back(event->name);
            at += sizeof(inotify_event) + event->len;
        }
    return made;
}

// A helper's test home is made where we tell it, even when our own environment names another
// temporary folder (as it does under a test runner that gives each test one): else a helper
// killed between making its home and arranging its removal leaves it there for good.
TEST_F(VesmarStore, AHelperMakesItsTestHomeUnderOurs)
{
    const auto outer = ZpTest::MakeScratchDir("outer-tmp");
    const auto ours = ZpTest::MakeScratchDir("saver-tmp");
    const ScopedVariable tmpdir("TMPDIR", outer.string());
    const int watches = inotify_init1(IN_CLOEXEC | IN_NONBLOCK);
    ASSERT_GE(watches, 0);
    const int outerWatch = inotify_add_watch(watches, outer.c_str(), IN_CREATE);
    const int oursWatch = inotify_add_watch(watches, ours.c_str(), IN_CREATE);
    ASSERT_GE(outerWatch, 0);
    ASSERT_GE(oursWatch, 0);
    const int status = WaitFor(SpawnSaver("H", 1, ours));
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    auto made = TestHomesMade(watches);
    close(watches);
    EXPECT_TRUE(made[outerWatch].empty()) << "made in the outer folder: " << made[outerWatch].front();
    EXPECT_EQ(made[oursWatch].size(), 1u);
}

TEST_F(VesmarStore, TwoProcessesSavingInALoopLoseNothing)
{
    constexpr int kSaves = 40;
    saveSessionRecord("seed", "{}", kTokenRecord); // one key, made before the writers race
    const pid_t first = SpawnSaver("P1", kSaves);
    const pid_t second = SpawnSaver("P2", kSaves);
    const int firstStatus = WaitFor(first);
    const int secondStatus = WaitFor(second);
    EXPECT_TRUE(WIFEXITED(firstStatus) && WEXITSTATUS(firstStatus) == 0);
    EXPECT_TRUE(WIFEXITED(secondStatus) && WEXITSTATUS(secondStatus) == 0);
    for (const char* app : {"P1", "P2"}) {
        EXPECT_EQ(readSessionRecord(app, kUserDetailsRecord), json({{"n", kSaves - 1}}).dump()) << app;
        EXPECT_EQ(parseJson(readSessionRecord(app, kTokenRecord))["n"], kSaves - 1) << app;
    }
    EXPECT_EQ(readSessionRecord("seed", kTokenRecord), "{}");
}

// A renewal stored unchecked is read for what it says, whatever its mark holds: a time past what
// the clock can hold stands at the clock's end (it used to overflow it), and a mark that names no
// account or audience is no renewal.
TEST_F(VesmarStore, ARenewalStoredUncheckedIsReadWhateverItsMarkHolds)
{
    using Clock = std::chrono::system_clock;
    const struct {
        const char* mark;
        bool renewal;
        Clock::time_point receivedAt;
    } rows[] = {
        {R"({"received_at":1700000000,"sub":"alice","aud":["app"]})", true,
         Clock::time_point{std::chrono::seconds(1700000000)}},
        {R"({"received_at":9000000000000000000,"sub":"alice","aud":["app"]})", true, Clock::time_point::max()},
        {R"({"received_at":-9000000000000000000,"sub":"alice","aud":["app"]})", true, Clock::time_point::min()},
        {R"({"received_at":1700000000,"aud":["app"]})", false, {}},
        {R"({"received_at":1700000000,"sub":"alice","aud":"app"})", false, {}},
        {R"("alice")", false, {}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.mark);
        ASSERT_TRUE(saveSessionRecord("A", std::string(R"({"refresh_token":"r","unchecked_renewal":)") + row.mark + "}",
                                      kTokenRecord));
        const auto renewal = StoredSession::read("A").uncheckedRenewal();
        ASSERT_EQ(renewal.has_value(), row.renewal);
        if (!renewal)
            continue;
        EXPECT_EQ(renewal->response, R"({"refresh_token":"r"})");
        EXPECT_EQ(renewal->renewedSubject, "alice");
        // Within the second the clock's end is cut to.
        EXPECT_LT(std::chrono::abs(renewal->receivedAt - row.receivedAt), std::chrono::seconds(1));
    }
}

TEST_F(VesmarStore, TwoThreadsSavingInALoopLoseNothing)
{
    saveSessionRecord("seed", "{}", kTokenRecord);
    int firstResult = -1, secondResult = -1;
    std::thread first([&] { firstResult = SaveLoop("T1", 25); });
    std::thread second([&] { secondResult = SaveLoop("T2", 25); });
    first.join();
    second.join();
    EXPECT_EQ(firstResult, 0);
    EXPECT_EQ(secondResult, 0);
    EXPECT_EQ(readSessionRecord("T1", kUserDetailsRecord), R"({"n":24})");
    EXPECT_EQ(readSessionRecord("T2", kUserDetailsRecord), R"({"n":24})");
}

TEST_F(VesmarStore, KillingAWriterNeverLeavesAnUnreadableFile)
{
    saveSessionRecord("other", R"({"keep":true})", kTokenRecord);
    for (int round = 0; round < 6; ++round) {
        const pid_t writer = SpawnSaver("K", 100000);
        std::this_thread::sleep_for(std::chrono::milliseconds(150 + 37 * round));
        kill(writer, SIGKILL);
        const int status = WaitFor(writer);
        EXPECT_TRUE(WIFSIGNALED(status)) << "the writer was still writing when killed";
        EXPECT_EQ(readSessionRecord("other", kTokenRecord), R"({"keep":true})") << "round " << round;
        EXPECT_TRUE(MovedAsideFiles().empty());
    }
}

} // namespace
