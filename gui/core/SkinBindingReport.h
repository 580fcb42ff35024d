#pragma once

#include <functional>

#include "foundation/text/SString.h"

namespace VCtrl {

class Ctrl;

// What a skin lacks: the skin file's name and the control name a lookup asked for.
using MissingControlReporter = std::function<void(const VFoundation::SString& skin, const VFoundation::SString& name)>;

// Replaces who hears of a named control that FindControl finds under no skin-loaded panel, or
// finds of another class; returns the one it replaces. By default a line goes to the diagnostic
// log. Each skin and name is reported once per process, however often it is looked up.
MissingControlReporter SetMissingControlReporter(MissingControlReporter reporter);

// For the skin loader and the lookups: which skin file a control was filled from.
void RememberSkinOf(const Ctrl* ctrl, const VFoundation::SString& skinPath);
void ForgetSkinOf(const Ctrl* ctrl);
// Reports name as missing from the skin nearest above parent (parent itself first); a lookup
// under no loaded skin is not reported.
void ReportMissingControl(const Ctrl* parent, const char* name);

} // namespace VCtrl
