// The global timer, stepped by hand: which callbacks run on which tick, and what a pass does
// when callbacks pause, throw, destroy themselves or others, or are made during the pass.

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "gui/core/timer/CAutoTimerCallback.h"
#include "gui/core/timer/CStaticTimer.h"

using namespace VCtrl;

namespace {

CStaticTimer& Timer() { return *CStaticTimer::GetInstance(); }

// Steps the timer until the next tick's number is a multiple of n, so that a test sees the
// phases from a known start whatever ran before it.
void AlignTo(int n)
{
    while (Timer().GetTickCount() % n != 0)
        Timer().Tick();
}

// Appends its name to the shared tick text and then runs its action, if any.
class Named : public CAutoTimerCallback {
public:
    Named(const char* name, int interval, std::string* out) : CAutoTimerCallback(interval), m_name(name), m_out(out) {}
    void OnTimer() override
    {
        *m_out += m_name;
        if (action)
            action();
    }
    std::function<void()> action;

private:
    std::string m_name;
    std::string* m_out;
};

// One entry per tick: the names called in that tick.
std::vector<std::string> RunTicks(int ticks, std::string& out)
{
    std::vector<std::string> seen;
    for (int i = 0; i < ticks; ++i) {
        out.clear();
        Timer().Tick();
        seen.push_back(out);
    }
    return seen;
}

using Ticks = std::vector<std::string>;

TEST(CtrlTimer, IntervalsRunOnTheMultiplesOfTheGlobalTickCount)
{
    AlignTo(6);
    std::string out;
    Named a("A", 1, &out), b("B", 2, &out), c("C", 3, &out);
    EXPECT_EQ(RunTicks(6, out), Ticks({"ABC", "A", "AB", "AC", "AB", "A"}));

    Named zero("Z", 0, &out), negative("N", -5, &out);
    EXPECT_EQ(zero.GetTimerInterval(), 1);
    EXPECT_EQ(negative.GetTimerInterval(), 1);
    a.PauseTimer();
    b.PauseTimer();
    c.PauseTimer();
    EXPECT_EQ(RunTicks(2, out), Ticks({"ZN", "ZN"})) << "an interval of 0 or less runs every tick";
}

TEST(CtrlTimer, APausedCallbackKeepsItsPlaceAndRunsAtItsNextMultiple)
{
    AlignTo(2);
    std::string out;
    Named a("A", 2, &out), b("B", 1, &out);
    a.PauseTimer();
    EXPECT_TRUE(a.IsTimerPaused());
    EXPECT_EQ(RunTicks(1, out), Ticks({"B"}));
    a.ResumeTimer();
    EXPECT_EQ(RunTicks(2, out), Ticks({"B", "AB"})) << "first on an even tick, before B as registered";
}

// Destroys itself through its owner, the last thing its OnTimer does.
class SelfDestroying : public CAutoTimerCallback {
public:
    SelfDestroying(std::unique_ptr<SelfDestroying>& owner, std::string* out)
        : CAutoTimerCallback(1),
          m_owner(owner),
          m_out(out)
    {}
    void OnTimer() override
    {
        *m_out += "A";
        m_owner.reset();
    }

private:
    std::unique_ptr<SelfDestroying>& m_owner;
    std::string* m_out;
};

TEST(CtrlTimer, DestroyingCallbacksDuringAPass)
{
    Timer().Tick(); // sweeps what earlier tests left
    const size_t before = Timer().GetClientCount();
    std::string out;
    std::unique_ptr<SelfDestroying> a;
    a = std::make_unique<SelfDestroying>(a, &out);
    auto b = std::make_unique<Named>("B", 1, &out);
    auto c = std::make_unique<Named>("C", 1, &out);
    b->action = [&] { c.reset(); }; // one later in the list
    EXPECT_EQ(RunTicks(1, out), Ticks({"AB"}));
    EXPECT_EQ(Timer().GetClientCount(), before + 1) << "the pass sweeps the destroyed entries out";
    EXPECT_EQ(RunTicks(1, out), Ticks({"B"}));
}

TEST(CtrlTimer, ACallbackMadeDuringAPassRunsInThatPassWhenDue)
{
    AlignTo(4);
    std::string out;
    std::vector<std::unique_ptr<Named>> made;
    Named maker("M", 1, &out);
    maker.action = [&] {
        if (made.empty() && Timer().GetTickCount() % 4 == 2) {
            made.push_back(std::make_unique<Named>("D", 2, &out)); // due on this tick
            made.push_back(std::make_unique<Named>("E", 4, &out)); // due two ticks later
        }
    };
    EXPECT_EQ(RunTicks(5, out), Ticks({"M", "M", "MD", "M", "MDE"}));
}

TEST(CtrlTimer, AnExceptionStopsOnlyItsOwnCallback)
{
    AlignTo(1);
    std::string out;
    Named a("A", 1, &out), b("B", 1, &out);
    a.action = [] { throw std::runtime_error("broken"); };
    Named c("C", 1, &out);
    c.action = [] { throw 42; };
    EXPECT_EQ(RunTicks(2, out), Ticks({"ABC", "ABC"})) << "called again at the next due tick";
}

TEST(CtrlTimer, StopIsFinal)
{
    // Stopping is for good, so it happens in a child process of its own.
    EXPECT_EXIT(
        {
            std::string out;
            Named a("A", 1, &out);
            Timer().Tick();
            const int count = Timer().GetTickCount();
            CStaticTimer::Stop();
            Timer().Tick();
            Named b("B", 1, &out);
            a.PauseTimer();
            a.ResumeTimer();
            Timer().Tick();
            const bool ok = out == "A" && Timer().GetTickCount() == count && Timer().IsStopped();
            std::fflush(nullptr);
            std::_Exit(ok ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}

} // namespace
