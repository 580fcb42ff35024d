#pragma once

#include "foundation/core/VObject.h"
#include "foundation/values/SValue.h"

namespace VFoundation {

// The tagged value as a registered, reference-counted object that saves itself into a node:
// attribute "type" (the type's name) and "value", or a child element named "value" for objects.
class VValue : public VCopyableObject, public SValue {
    V_DECLARE_CLASS(VValue)

    explicit VValue(VClass* cls = nullptr);
    VValue(const VValue& other);
    VValue& operator=(const VValue& other);
    ~VValue() override;

    bool IsEqual(const VObject* other) const override;
    void WriteToNode(SerializationNode* node) override;
    void ReadFromNode(SerializationNode* node) override;
    VObjectRef<VCopyableObject> Clone() const override;
};

} // namespace VFoundation
