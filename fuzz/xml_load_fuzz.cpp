// Fuzz target: object files from untrusted text. Loads the text, builds every registered object
// a top-level element names, and checks that whatever we load we also write and read back as
// the same tree.

#include "foundation/core/VObjectArrayTmpl.h"
#include "foundation/serialization/SerializationNode.h"
#include "foundation/serialization/XMLObjectFile.h"
#include "foundation/text/VFixedString.h"
#include "foundation/text/VString.h"
#include "foundation/values/VBitString.h"
#include "foundation/values/VFloatVector.h"
#include "foundation/values/VGraph.h"
#include "foundation/values/VRange.h"
#include "foundation/values/VValue.h"
#include "foundation/values/VWindowFunction.h"

#include <cstdint>
#include <cstdlib>
#include <sstream>
#include <string>

using namespace VFoundation;

namespace {

// Calls GetStaticClass on the classes this target builds, so that the type name of a top-level
// element can be looked up with FindClass. The initialiser of the static runs once, so the call at
// the head of each input costs nothing after the first.
void RegisterClasses()
{
    static const bool registered = [] {
        VString::GetStaticClass();
        VValue::GetStaticClass();
        VRange::GetStaticClass();
        VTimeRange::GetStaticClass();
        VGraph::GetStaticClass();
        VGraphNode::GetStaticClass();
        VGraphEdge::GetStaticClass();
        VFloatVectorMapXY::GetStaticClass();
        VBitString::GetStaticClass();
        VWindowFunction::GetStaticClass();
        VFixedString<64>::GetStaticClass();
        VObjectArrayTmpl<VString>::GetStaticClass();
        VObjectArrayTmpl<VObject>::GetStaticClass();
        VObjectArrayTmpl<VGraphNode>::GetStaticClass();
        VObjectArrayTmpl<VGraphEdge>::GetStaticClass();
        return true;
    }();
    (void)registered;
}

// Writes the node depth first into a form that serves only for comparison. Each field ends in a
// zero byte so that neighbours cannot run together: "ab" then "c" differs from "a" then "bc".
void Dump(const SerializationNode& node, std::ostringstream& out)
{
    out << node.GetType().Str() << '\0' << node.GetName().Str() << '\0' << node.GetVersion() << '\0';
    for (const auto& [name, attribute] : node.GetAttributes())
        out << name.Str() << '\0' << attribute.value.Str() << '\0';
    // The child count and the braces mark the nesting, so a grandchild cannot pass for a sibling;
    // a leaf ends in 0{}.
    out << node.GetChildren().size() << '{';
    for (const auto& child : node.GetChildren())
        Dump(*child, out);
    out << '}';
}

std::string Dump(const SerializationNode& node)
{
    std::ostringstream out;
    Dump(node, out);
    return out.str();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    RegisterClasses();
    SerializationNode root("root", "", 1);
    if (!LoadXMLString(SString(std::string(reinterpret_cast<const char*>(data), size)), &root))
        return 0;

    for (const auto& child : root.GetChildren()) {
        // An element whose type no class bears is not built, but it stays in the tree that is
        // written and read back below.
        VClass* cls = VClass::FindClass(child->GetType().c_str());
        if (!cls)
            continue;
        VObjectRef<VObject> object;
        VClass::CreateInstance(object, cls);
        if (!object)
            continue;
        object->Serialize(child.get(), kSerializeLoad);
        SerializationNode saved("root", "", 1);
        saved.SaveChildObject("again", object);
        // The text is dropped: this step only exercises saving what was loaded, and no comparison
        // is made.
        SaveXMLString(&saved);
    }

    const SString written = SaveXMLString(&root);
    if (written.IsEmpty())
        return 0; // names that a well-formed file cannot hold are refused, not written
    // Made with the same arguments as the first root, because Dump also writes the root's own
    // type, name and version.
    SerializationNode reread("root", "", 1);
    // Text we wrote ourselves must load, so a failed read aborts just as a differing tree does.
    if (!LoadXMLString(written, &reread) || Dump(reread) != Dump(root))
        std::abort();
    return 0;
}
