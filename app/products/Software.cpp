/*
 * Implements copying for product records; the copy constructor and assignment both go through
 * CopyFrom.
 */
#include "app/products/Software.h"

V_IMPLEMENT_CREATABLE_CLASS(Software, VFoundation::VObject)

Software::Software(VFoundation::VClass* cls) : VObject(ThisClassOr(cls)) {}

Software::Software(const Software& other) : Software() { CopyFrom(other); }

Software::~Software() = default;

Software& Software::CopyFrom(const Software& other)
{
    if (&other == this)
        return *this;
    // Members are listed by hand: a new one must be added here, or copies silently keep their old
    // value.
    sku = other.sku;
    systemRegistry = other.systemRegistry;
    registryPath = other.registryPath;
    systemPathBase = other.systemPathBase;
    userPathBase = other.userPathBase;
    status = other.status;
    version = other.version;
    modules = other.modules;
    return *this;
}
