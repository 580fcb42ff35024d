#pragma once

#include <span>

#include "gui/core/styles/CtrlStyle.h"

namespace VCtrl {

// Makes a new default style of a control class; the style class init records it for the class.
using StyleFactory = VObjectRef<CtrlStyle> (*)();

struct NamedStyleFactory {
    const char* className;
    StyleFactory factory;
};

// Puts a layer's default-style factories into the table that the style class init reads; a
// later entry for a class replaces an earlier one. The layers above the core call it from their
// class registration (RegisterStandardControlClasses, ...), before the framework start-up. The
// core's own classes are in the table from the start.
void RegisterClassDefaultStyleFactories(std::span<const NamedStyleFactory> factories);

// The name of the class record of CtrlCellNode<VString>: "CtrlCellNode_" followed by the type
// name that record has always carried, "7VString", fixed so that it is the same on every compiler.
const char* CellNodeOfStringClassName();

// Records the default style of every control class that has one, in their fixed order (the
// style class init's last step). A class whose record cannot be obtained (no getter in the
// start-up table) or that has no factory registered is left out.
void RecordClassDefaultStyles();

} // namespace VCtrl
