#pragma once

namespace VCtrl {

class CtrlEvent;

// Receives the events of the controls it is attached to (Ctrl::AddListener). Windows, dialogs
// and composite controls implement it. A listener is borrowed: one that dies before the
// controls it listens to must detach itself first.
class ICtrlListener {
public:
    virtual ~ICtrlListener() = default;
    virtual void HandleControlEvent(const CtrlEvent& event) = 0;
};

} // namespace VCtrl
