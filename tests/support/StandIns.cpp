#include "tests/support/StandIns.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace ZpTest {

namespace {

const char* const kWhat[StandIns::kCount] = {"a pipe nobody writes into", "a pipe someone writes into and keeps open",
                                             "a folder", "a link to a file elsewhere"};

} // namespace

StandIns::StandIns(std::filesystem::path path, std::string line, std::filesystem::path linkTarget)
    : m_path(std::move(path)),
      m_line(std::move(line)),
      m_linkTarget(std::move(linkTarget))
{}

StandIns::~StandIns() { CloseWriter(); }

const char* StandIns::What(std::size_t row) { return row < kCount ? kWhat[row] : "no stand-in"; }

void StandIns::Plant(std::size_t row)
{
    CloseWriter();
    switch (row) {
    case 0: ASSERT_EQ(::mkfifo(m_path.c_str(), 0600), 0); break;
    case 1:
        ASSERT_EQ(::mkfifo(m_path.c_str(), 0600), 0);
        // Opened for reading too, so that opening it neither waits for a reader nor fails.
        m_writer = ::open(m_path.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
        ASSERT_GE(m_writer, 0);
        // The line waits in the pipe's buffer. As the descriptor does not block, a line that does
        // not fit fails the assertion instead of hanging.
        ASSERT_EQ(::write(m_writer, m_line.data(), m_line.size()), static_cast<ssize_t>(m_line.size()));
        break;
    case 2: std::filesystem::create_directories(m_path); break;
    case 3: std::filesystem::create_symlink(m_linkTarget, m_path); break;
    default: FAIL() << "no stand-in row " << row;
    }
}

void StandIns::CloseWriter()
{
    if (m_writer >= 0)
        ::close(m_writer);
    m_writer = -1;
}

} // namespace ZpTest
