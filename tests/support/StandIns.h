#pragma once

#include <cstddef>
#include <filesystem>
#include <string>

namespace ZpTest {

// What may stand in the place of a file the program keeps and reads again (a history, a log),
// one row at a time: a pipe nobody writes into, a pipe whose writer keeps it open with a line in
// it, a folder, and a link to a file elsewhere. A row's pipe writer is closed by CloseWriter, by
// the next row's Plant, or when the set goes.
class StandIns {
public:
    StandIns(std::filesystem::path path, std::string line, std::filesystem::path linkTarget);
    ~StandIns();
    StandIns(const StandIns&) = delete;
    StandIns& operator=(const StandIns&) = delete;

    static constexpr std::size_t kCount = 4;
    static const char* What(std::size_t row);
    // Plants row's stand-in at the path, where nothing stands now.
    void Plant(std::size_t row);
    void CloseWriter();

private:
    std::filesystem::path m_path;
    std::string m_line;
    std::filesystem::path m_linkTarget;
    int m_writer = -1;
};

} // namespace ZpTest
