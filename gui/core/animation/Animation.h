#pragma once

#include <functional>

namespace VCtrl {

class Animation;

// Maps the progress of an animation (0 to 1) to the fraction applied.
using EasingFunction = std::function<float(float)>;
// Returns its argument.
float EaseLinear(float progress);
// progress to the tenth power: slow for most of the time, then a rush to the end.
float EasePower10(float progress);

// The callbacks of an animation and whether it has started and told its end.
class AnimationNotifier {
public:
    using ValueCallback = std::function<void(const Animation*, float)>;
    using FinishedCallback = std::function<void(const Animation*)>;

    virtual ~AnimationNotifier() = default;

    // Called after every step with the eased value.
    void SetValueCallback(ValueCallback callback) { m_valueCallback = std::move(callback); }
    // Called once, on the step that completes the animation.
    void SetFinishedCallback(FinishedCallback callback) { m_finishedCallback = std::move(callback); }

    bool HasStarted() const { return m_started; }
    bool HasReportedFinish() const { return m_finished; }

protected:
    void MarkStarted() { m_started = true; }
    void NotifyValue(const Animation* animation, float eased);
    void NotifyFinishedOnce(const Animation* animation);

private:
    bool m_started = false;
    bool m_finished = false;
    ValueCallback m_valueCallback;
    FinishedCallback m_finishedCallback;
};

// A sweep from 0 to 1 over a duration in milliseconds, stepped by the window root on every timer
// tick with the time that really passed, so a late tick jumps ahead instead of slowing down.
// Held through shared pointers: the root's list keeps one, whoever started it usually another.
//
//     auto fade = std::make_shared<Animation>(EaseLinear, 300.0f);
//     fade->SetValueCallback([](const Animation*, float value) { ... });
//     root->AddAnimation(fade); // stepped from the next tick, dropped once finished
class Animation : public AnimationNotifier {
public:
    // A duration of 0 or less completes on the first step.
    Animation(EasingFunction easing, float durationMs);

    // Advances by elapsedMs, tells the value, and tells the end once when it is reached.
    virtual void Step(float elapsedMs);
    // The eased value has reached 1.
    virtual bool IsFinished() const;

    // easing(progress), or the progress itself without easing.
    float GetEasedProgress() const;
    float GetProgress() const { return m_progress; }
    float GetDuration() const { return m_duration; }

protected:
    // The common start of a step: marks the start, advances and answers the eased value.
    float Advance(float elapsedMs);
    // The common end of a step: the value callback, then the end once it is reached.
    void Report(float eased);

private:
    EasingFunction m_easing;
    float m_duration;
    float m_rate;
    float m_progress = 0.0f;
};

} // namespace VCtrl
