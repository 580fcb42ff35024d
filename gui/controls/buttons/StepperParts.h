#pragma once

namespace VCtrl {

class Ctrl;
class CtrlButton;

// The common shape of the steppers: the field takes the left four fifths, the upper and the lower
// arrow button split the rest. The field draws no border, shadow or fill of its own (the stepper
// draws them); the upper button points up, the lower down, and both repeat while held.
void ArrangeStepperParts(Ctrl& field, CtrlButton& upper, CtrlButton& lower);

} // namespace VCtrl
