// Events: the handler and listener delivery, listener masks, the default input and drag
// handlers, capture and focus requests, and controls that go away while their event is
// delivered (run under AddressSanitizer).

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "foundation/values/VValue.h"
#include "gui/core/Ctrl.h"
#include "gui/core/CtrlRoot.h"
#include "gui/core/ICtrlListener.h"
#include "gui/core/StandardCursors.h"
#include "tests/gui/core/RecordingRoot.h"

using namespace VCtrl;
using namespace CtrlTest;

namespace {

// Records every event it receives as "<listener> <type in hex>" into a shared journal and runs
// an optional reaction afterwards.
struct RecordingListener : ICtrlListener {
    // Holds the journal by pointer without owning it, so each test declares its Journal ahead of
    // the listeners. Several listeners can share one journal, which is what lets a test check the
    // order of delivery between them.
    RecordingListener(const char* name, Journal* journal) : name(name), journal(journal) {}
    void HandleControlEvent(const CtrlEvent& event) override
    {
        char type[16];
        // There is no 0x prefix and no padding, so an action reads "8000000". Eight hex digits and
        // the terminator fit well within the 16 bytes.
        std::snprintf(type, sizeof type, "%x", event.GetType());
        journal->push_back(name + " " + type);
        // The event is copied, so a test can inspect it after the delivery has ended. The copy and
        // the journal entry are both made before the reaction, which may detach this listener or
        // drop the control.
        last = event;
        if (react)
            react(event);
    }
    std::string name;
    Journal* journal;
    CtrlEvent last{nullptr, CtrlEvent::eAction};
    std::function<void(const CtrlEvent&)> react;
};

// The order matters: journals filled from this table list their entries in the same order, so
// moving a row changes the expected results of the mask test.
const CtrlEvent::eEventID kEveryType[] = {
    CtrlEvent::eMouseMove,        CtrlEvent::eMouseLButtonDown,
    CtrlEvent::eMouseLButtonUp,   CtrlEvent::eMouseLButtonDblClick,
    CtrlEvent::eMouseRButtonDown, CtrlEvent::eMouseRButtonUp,
    CtrlEvent::eMouseEnter,       CtrlEvent::eMouseLeave,
    CtrlEvent::eMouseWheel,       CtrlEvent::eFocusGained,
    CtrlEvent::eFocusLost,        CtrlEvent::eTabKey,
    CtrlEvent::eKeyDown,          CtrlEvent::eKeyUp,
    CtrlEvent::eCharacter,        CtrlEvent::eDragDrop,
    CtrlEvent::eDragEnter,        CtrlEvent::eDragLeave,
    CtrlEvent::eDragOver,         CtrlEvent::eDragFinished,
    CtrlEvent::eResized,          CtrlEvent::eModifiersChanged,
    CtrlEvent::eMenuItemChosen,   CtrlEvent::eAction,
    CtrlEvent::eLiveResize,
};

// Raises each type in the table once and returns a copy of what the listeners wrote. Clearing
// first keeps entries from an earlier round out of the result, so one journal can serve several
// rounds.
Journal RaiseEveryType(Ctrl& control, Journal& journal)
{
    journal.clear();
    for (CtrlEvent::eEventID type : kEveryType)
        control.RaiseEvent(type);
    return journal;
}

TEST(CtrlEvents, DefaultMaskHearsActionFocusAndTabOnlyAndMasksMerge)
{
    Journal journal;
    RecordingListener listener("L", &journal);
    VObjectRef<Ctrl> control = Ctrl::New();
    control->AddListener(&listener);
    // In table order these are focus gained (400), focus lost (800), the tab key (4000) and the
    // action (8000000). The other types were raised too but stopped at the mask.
    EXPECT_EQ(RaiseEveryType(*control, journal), (Journal{"L 400", "L 800", "L 4000", "L 8000000"}));

    // Adding a listener that is already attached ORs the new bits into its mask. Bit 0x1 is the
    // mouse move, the first row of the table, so "L 1" leads the next journal while the four
    // default entries remain.
    control->AddListener(&listener, 0x1);
    EXPECT_EQ(control->GetListeners().size(), 1u) << "the same entry, not a second one";
    EXPECT_EQ(RaiseEveryType(*control, journal), (Journal{"L 1", "L 400", "L 800", "L 4000", "L 8000000"}));
}

TEST(CtrlEvents, SetListenerReplacesOthersUnlessAlreadyAttached)
{
    Journal journal;
    RecordingListener a("A", &journal), b("B", &journal), c("C", &journal);
    VObjectRef<Ctrl> control = Ctrl::New();
    control->AddListener(&a);
    control->AddListener(&c);
    // The listener is already in the list, so this call only widens its mask and leaves the other
    // listener attached; hence the size of 2 below.
    control->SetListener(&a, 0x1);
    ASSERT_EQ(control->GetListeners().size(), 2u);
    EXPECT_EQ(control->GetListeners()[0].mask, 0x1u | CtrlEvent::kDefaultListenerMask);
    // This listener is not attached yet, so the call clears out both existing entries and leaves
    // it as the only one.
    control->SetListener(&b);
    ASSERT_EQ(control->GetListeners().size(), 1u);
    EXPECT_EQ(control->GetListeners()[0].listener, &b);

    // Null does not act as a request to empty the list. The removal two lines down names a
    // listener that the previous SetListener has already displaced, so it finds nothing to take
    // out.
    control->SetListener(nullptr);
    control->AddListener(nullptr);
    control->RemoveListener(&a);
    EXPECT_EQ(control->GetListeners().size(), 1u) << "null and absent listeners change nothing";
}

TEST(CtrlEvents, HandlerFirstThenListenersInOrder)
{
    Journal journal;
    RecordingListener first("first", &journal), second("second", &journal);
    VObjectRef<Ctrl> control = Ctrl::New();
    control->AddListener(&first);
    control->AddListener(&second);
    control->SetEventHandler(CtrlEvent::eAction, [&](const CtrlEvent&) { journal.push_back("handler"); });
    // Handlers are kept per event type. This one is present only to show that raising the action
    // leaves it alone, so "other handler" must not appear in the journal.
    control->SetEventHandler(CtrlEvent::eFocusLost, [&](const CtrlEvent&) { journal.push_back("other handler"); });
    control->RaiseEvent(CtrlEvent::eAction);
    EXPECT_EQ(journal, (Journal{"handler", "first 8000000", "second 8000000"}));

    EXPECT_FALSE(control->GetEventHandler(CtrlEvent::eTabKey));
    // Assigning null takes the stored handler away. Listeners are kept apart from handlers, so the
    // action raised below still reaches both of them.
    control->SetEventHandler(CtrlEvent::eAction, nullptr);
    EXPECT_FALSE(control->GetEventHandler(CtrlEvent::eAction)) << "an empty handler is not stored";
    journal.clear();
    control->RaiseEvent(CtrlEvent::eAction); // and therefore never called
    EXPECT_EQ(journal, (Journal{"first 8000000", "second 8000000"}));
}

// Four listeners start out attached and three of them edit the list while it is being walked. The
// journal shows that nobody is skipped or called twice, that a listener removed before its turn is
// not called, and that one appended during the delivery still gets the same event.
TEST(CtrlEvents, ListenersChangedDuringDeliveryAreEachOfferedTheEventOnce)
{
    Journal journal;
    RecordingListener a("A", &journal), b("B", &journal), c("C", &journal), d("D", &journal), e("E", &journal);
    VObjectRef<Ctrl> control = Ctrl::New();
    for (RecordingListener* l : {&a, &b, &c, &d})
        control->AddListener(l);
    // Once this entry is gone the following ones move up a place. A walk that simply stepped to
    // the next index would then pass over B, so "B 8000000" in the journal guards against that.
    a.react = [&](const CtrlEvent&) { control->RemoveListener(&a); }; // removes itself
    b.react = [&](const CtrlEvent&) { control->RemoveListener(&c); }; // removes a later one
    d.react = [&](const CtrlEvent&) { control->AddListener(&e); };    // appends one
    control->RaiseEvent(CtrlEvent::eAction);
    EXPECT_EQ(journal, (Journal{"A 8000000", "B 8000000", "D 8000000", "E 8000000"}));
}

TEST(CtrlEvents, InputDefaultsRaiseTheirEventAndAnswer)
{
    Journal journal;
    RecordingListener listener("L", &journal);
    VObjectRef<Ctrl> control = Ctrl::New();
    // With all bits set no event is filtered out, so the last event seen belongs to the call made
    // just before each check.
    control->AddListener(&listener, 0xFFFFFFFF);

    // The default raises the event and answers false. The distance 2.5 travels as the event's
    // float value and the 4 as its modifiers.
    EXPECT_FALSE(control->OnMouseWheel(TPoint<int>(10, 10), 4, 2.5f));
    EXPECT_EQ(listener.last.GetType(), CtrlEvent::eMouseWheel);
    EXPECT_EQ(listener.last.GetPoint(), TPoint<int>(0, 0)) << "the wheel's point is not passed on";
    EXPECT_EQ(listener.last.GetModifiers(), 4);
    EXPECT_EQ(listener.last.GetValue().GetFloat(), 2.5f);

    // The key code arrives as the event's integer value and the second argument as its modifiers.
    // The character below travels in the value as well.
    EXPECT_FALSE(control->OnKeyDown(65, 8));
    EXPECT_EQ(listener.last.GetValue().GetInt(), 65);
    EXPECT_EQ(listener.last.GetModifiers(), 8);
    EXPECT_FALSE(control->OnCharacter('x'));
    EXPECT_EQ(listener.last.GetValue().GetInt(), 'x');
    EXPECT_FALSE(control->OnMouseLButtonDown(TPoint<int>(3, 4), 1));
    EXPECT_EQ(listener.last.GetPoint(), TPoint<int>(3, 4));

    // Unlike the wheel, key and press defaults above, move and enter answer true while the control
    // is enabled.
    EXPECT_TRUE(control->OnMouseMove(TPoint<int>(1, 1), 0));
    EXPECT_TRUE(control->OnMouseEnter());
    // Disabling changes the answer but not the raising. The journal is cleared here so that it
    // holds just the three calls below: enter (80), leave (100) and move (1).
    control->SetEnabled(false);
    journal.clear();
    EXPECT_FALSE(control->OnMouseEnter()) << "disabled";
    EXPECT_FALSE(control->OnMouseLeave());
    EXPECT_FALSE(control->OnMouseMove(TPoint<int>(1, 1), 0));
    EXPECT_EQ(journal, (Journal{"L 80", "L 100", "L 1"})) << "raised all the same";
}

struct OpenHandSource : IStandardCursorSource {
    VMouseCursor* GetStandardCursor(unsigned id) override
    {
        // The address of an int serves as a recognisable non-null cursor. It is only compared with
        // other pointers here, so no real cursor object is needed.
        return id == kOpenHandCursor ? reinterpret_cast<VMouseCursor*>(&openHand) : nullptr;
    }
    bool SetCurrent(VMouseCursor*) override { return false; }
    int openHand = 0;
};

TEST(CtrlEvents, DragDefaultsRaiseOnlyWhenTheControlAcceptsDrops)
{
    Journal journal;
    RecordingListener listener("L", &journal);
    VObjectRef<Ctrl> control = Ctrl::New();
    control->AddListener(&listener, 0xFFFFFFFF);
    VObjectRef<VFoundation::VValue> items(new VFoundation::VValue());
    const TPoint<int> at(5, 6);
    // The calls are wrapped so that the same five can run twice, first with drops refused and then
    // with drops accepted. Their order fixes the expected journal, which ends with the drop
    // (40000).
    const std::function<bool()> operations[] = {
        [&] { return control->OnDragEnter(nullptr, items, at, 1); },
        [&] { return control->OnDragLeave(nullptr, items); },
        [&] { return control->OnDragOver(nullptr, items, at, 1); },
        [&] { return control->OnDragFinished(nullptr, items); },
        [&] { return control->OnDragDrop(at, 1, items, nullptr); },
    };
    control->SetAcceptsDrops(false);
    for (const auto& operation : operations)
        EXPECT_FALSE(operation());
    EXPECT_TRUE(journal.empty());

    control->SetAcceptsDrops(true);
    for (const auto& operation : operations) {
        EXPECT_TRUE(operation());
        // The event carries the very object that was passed in, compared by identity and not by
        // content.
        EXPECT_EQ(listener.last.GetValue().GetObject(), items.Get());
    }
    EXPECT_EQ(journal, (Journal{"L 80000", "L 100000", "L 200000", "L 400000", "L 40000"}));
    // The drop is the last operation in the array, so the last event recorded is the one whose
    // point is checked here.
    EXPECT_EQ(listener.last.GetPoint(), at);

    // What the drag mapper asks does not depend on the flag.
    control->SetAcceptsDrops(false);
    EXPECT_FALSE(control->CanAcceptDrag(nullptr, items));
    EXPECT_FALSE(control->BeginDrag(nullptr, items)) << "no root";
    EXPECT_EQ(control->GetDragCursor(nullptr, items), nullptr) << "no cursors without a window back end";
    OpenHandSource cursors;
    // The source is set through a free function and not on the control, so it stays in force until
    // it is replaced. It points at a local here, which is why the test ends by setting it back to
    // null.
    SetStandardCursorSource(&cursors);
    EXPECT_EQ(control->GetDragCursor(nullptr, items), reinterpret_cast<VMouseCursor*>(&cursors.openHand));
    EXPECT_EQ(control->GetCursor(), reinterpret_cast<VMouseCursor*>(&cursors.openHand)) << "the control default";
    // A control with a cursor of its own gets it shown while a drag is over it.
    struct OwnCursor : Ctrl {
        VMouseCursor* GetCursor() override { return reinterpret_cast<VMouseCursor*>(&own); }
        int own = 0;
    };
    // Made while the open hand source is still installed, so the check shows that the control's
    // own cursor wins over the open hand, and not merely that two nulls match.
    VObjectRef<OwnCursor> own(new OwnCursor());
    EXPECT_EQ(own->GetDragCursor(nullptr, items), own->GetCursor());
    SetStandardCursorSource(nullptr);
}

TEST(CtrlEvents, CaptureAndFocusRequestsGoToTheRoot)
{
    Journal journal;
    RecordingListener listener("L", &journal);
    VObjectRef<RecordingRoot> root(new RecordingRoot("R", &journal));
    // The third control is never added to the root, so its requests for focus and capture at the
    // end have nowhere to go and leave it with neither.
    VObjectRef<Ctrl> a = Ctrl::New(), b = Ctrl::New(), detached = Ctrl::New();
    root->AddChild(a);
    root->AddChild(b);
    a->AddListener(&listener);

    a->TakeFocus();
    a->TakeFocus();
    EXPECT_TRUE(a->HasFocus());
    EXPECT_EQ(journal, (Journal{"L 400"})) << "one focus event, not two";
    // The focus belongs to the other control, yet this call clears it: clearing acts on the root's
    // focus and does not ask who holds it.
    b->ClearFocus();
    EXPECT_EQ(root->GetFocus(), nullptr) << "whoever held it";

    a->CaptureMouse();
    // Release and clear differ. Release from a control that does not hold the capture is ignored,
    // while ClearMouseCapture below ends it whoever the holder is.
    b->ReleaseMouse();
    EXPECT_TRUE(a->HasMouseCapture()) << "releasing is for the holder";
    b->ClearMouseCapture();
    EXPECT_EQ(root->GetMouseCapture(), nullptr) << "clearing is for anyone";

    detached->TakeFocus();
    detached->CaptureMouse();
    EXPECT_FALSE(detached->HasFocus());
    EXPECT_FALSE(detached->HasMouseCapture());
}

// The last reference to a control goes while its own event is delivered: the delivery, and
// the default handler that reads the control's flags after raising, finish on a live control.
TEST(CtrlEvents, AHandlerMayDropTheLastReferenceToItsControl)
{
    Journal journal;
    RecordingListener listener("L", &journal);
    VObjectRef<Ctrl> owner = Ctrl::New();
    // The raw pointer holds no reference, so resetting the owner inside the handler gives up the
    // last one the test has.
    Ctrl* control = owner;
    control->AddListener(&listener, 0xFFFFFFFF);
    control->SetEventHandler(CtrlEvent::eMouseMove, [&](const CtrlEvent&) {
        // Clearing the entry happens while this lambda is still running, and the next line reads
        // one of its captures. The delivery therefore has to keep the callable alive until it
        // returns, and not run it straight from the stored slot.
        control->SetEventHandler(CtrlEvent::eMouseMove, nullptr); // the running handler goes too
        owner.Reset();
    });
    EXPECT_TRUE(control->OnMouseMove(TPoint<int>(1, 2), 0));
    EXPECT_EQ(journal, (Journal{"L 1"})) << "listeners still hear it";
    EXPECT_FALSE(owner);

    VObjectRef<Ctrl> second = Ctrl::New();
    Ctrl* raw = second;
    RecordingListener dropper("D", &journal);
    // Here a listener and not the handler drops the last reference. The second listener must still
    // be called, so both the control and its listener list have to outlast the whole loop.
    dropper.react = [&](const CtrlEvent&) { second.Reset(); };
    raw->AddListener(&dropper);
    raw->AddListener(&listener);
    journal.clear();
    raw->RaiseEvent(CtrlEvent::eAction);
    EXPECT_EQ(journal, (Journal{"D 8000000", "L 8000000"}));
}

} // namespace
