/*
 * Turns elapsed milliseconds into progress, eases it and passes the result to callbacks. A step
 * runs Advance, which moves the progress, then Report, which sends the value before the finish.
 * Subclasses use the two halves to apply the eased value in between.
 */
#include "gui/core/animation/Animation.h"

#include <algorithm>
#include <cmath>

namespace VCtrl {

namespace {
constexpr float kEpsilon = 1e-6f;
} // namespace

float EaseLinear(float progress) { return progress; }

float EasePower10(float progress) { return std::pow(progress, 10.0f); }

void AnimationNotifier::NotifyValue(const Animation* animation, float eased)
{
    if (m_valueCallback)
        m_valueCallback(animation, eased);
}

void AnimationNotifier::NotifyFinishedOnce(const Animation* animation)
{
    if (m_finished)
        return;
    m_finished = true;
    if (m_finishedCallback)
        m_finishedCallback(animation);
}

Animation::Animation(EasingFunction easing, float durationMs)
    : m_easing(std::move(easing)),
      m_duration(durationMs),
      m_rate(durationMs > 0.0f ? 1.0f / durationMs : 0.0f)
{}

float Animation::GetEasedProgress() const { return m_easing ? m_easing(m_progress) : m_progress; }

bool Animation::IsFinished() const
{
    const float eased = GetEasedProgress();
    // The tolerance lets a progress that rounding leaves just short of 1 still finish.
    return eased >= 1.0f || std::fabs(eased - 1.0f) <= kEpsilon;
}

float Animation::Advance(float elapsedMs)
{
    if (std::fabs(m_progress) <= kEpsilon)
        MarkStarted();
    // Without a positive duration the first step completes (no division by it, no 0 × ∞).
    const float advanced = m_duration > 0.0f ? m_progress + m_rate * elapsedMs : 1.0f;
    // A NaN would pass through the clamp and stick, so the old progress is kept instead. With
    // duration 200, 50 ms adds 0.25.
    if (!std::isnan(advanced))
        m_progress = std::clamp(advanced, 0.0f, 1.0f);
    return GetEasedProgress();
}

void Animation::Report(float eased)
{
    NotifyValue(this, eased);
    if (IsFinished())
        NotifyFinishedOnce(this);
}

void Animation::Step(float elapsedMs) { Report(Advance(elapsedMs)); }

} // namespace VCtrl
