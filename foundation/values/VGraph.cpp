/*
 * Keeps a directed graph whose edges hold references to their nodes, and saves, loads and
 * deep-copies it. In serialized form an edge is a pair of numbers, so saving numbers the nodes
 * first, and loading reads nodes, then edges, then turns the numbers back into references. Copying
 * is similar, matching cloned edges to cloned nodes by ID. AddNode, loading and copying give nodes
 * a plain pointer back to the graph, which is cleared before the graph lets them go.
 */
#include "foundation/values/VGraph.h"

#include "foundation/core/VCreateOfSameClass.h"
#include "foundation/logging/VLog.h"
#include "foundation/serialization/SerializationNode.h"

#include <algorithm>

namespace VFoundation {

void VGraphNode::CreateInstance(VObjectRef<VObject>& out) { out = VObjectRef<VObject>(new VGraphNode()); }
V_IMPLEMENT_CLASS(VGraphNode, "VGraphNode", &VObject::GetStaticClass, &VGraphNode::InitClass, nullptr)
V_IMPLEMENT_CREATABLE_CLASS(VGraphEdge, VObject)
void VGraph::CreateInstance(VObjectRef<VObject>& out) { out = VObjectRef<VObject>(new VGraph()); }
V_IMPLEMENT_CLASS(VGraph, "VGraph", &VObject::GetStaticClass, &VGraph::InitClass, nullptr)

namespace {

template <class T>
VObjectRef<T> CloneAs(const T* object)
{
    // Lists and dictionaries can hold empty entries; these stay empty in the copy.
    if (!object)
        return VObjectRef<T>();
    return VObjectRef<T>::CastFrom(object->Clone());
}

} // namespace

// --- VGraphNode ---------------------------------------------------------------------------

void VGraphNode::InitClass()
{
    // The next node constructed gets ID 1, since fetch_add returns the value before the increment.
    s_nextNodeID.store(1);
    s_nodeIDKey = VString::Create("nodeID");
    s_screenXYKey = VString::Create("screen_XY");
    s_screenMinimisedKey = VString::Create("screen_minimised");
}

VGraphNode::VGraphNode(VClass* cls) : VCopyableObject(ThisClassOr(cls)), m_id(s_nextNodeID.fetch_add(1)) {}

void VGraphNode::Serialize(SerializationNode* node, int direction)
{
    // The ID is not written here; VGraph numbers loaded nodes afresh in list order.
    node->SerializeChildObject("properties", &m_properties, direction);
}

VObjectRef<VCopyableObject> VGraphNode::Clone() const
{
    VObjectRef<VGraphNode> copy = CreateOfSameClass<VGraphNode>(*this);
    if (!copy)
        return VObjectRef<VCopyableObject>();
    // Replaces the fresh ID from the constructor, because VGraph::CopyFrom needs the original one
    // to match edges to copied nodes. The graph pointer is not carried over: a clone belongs to no
    // graph until CopyFrom sets it.
    copy->m_id = m_id;
    copy->m_extra = m_extra;
    for (const auto& [key, value] : m_properties.m_map)
        copy->m_properties.Insert(CloneAs<VString>(key.Get()), CloneAs<VCopyableObject>(value.Get()));
    return VObjectRef<VCopyableObject>(copy);
}

// --- VGraphEdge ---------------------------------------------------------------------------

VGraphEdge::VGraphEdge(VClass* cls) : VCopyableObject(ThisClassOr(cls)) {}

VGraphEdge& VGraphEdge::operator=(const VGraphEdge& other)
{
    if (this == &other)
        return *this;
    m_index = other.m_index;
    m_source = other.m_source;
    m_destination = other.m_destination;
    UpdateNodeIDs();
    return *this;
}

void VGraphEdge::SetNodes(const VObjectRef<VGraphNode>& source, const VObjectRef<VGraphNode>& destination)
{
    m_source = source;
    m_destination = destination;
    UpdateNodeIDs();
}

void VGraphEdge::UpdateNodeIDs()
{
    // -1 stands for a missing end.
    m_sourceID = m_source ? m_source->GetID() : -1;
    m_destinationID = m_destination ? m_destination->GetID() : -1;
}

void VGraphEdge::Serialize(SerializationNode* node, int direction)
{
    if (IsSaving(direction)) {
        UpdateNodeIDs();
        node->SetIntAttribute("srcNode_ID", m_sourceID);
        node->SetIntAttribute("dstNode_ID", m_destinationID);
        return;
    }
    // The graph resolves the node references after loading.
    m_sourceID = node->GetIntAttribute("srcNode_ID");
    m_destinationID = node->GetIntAttribute("dstNode_ID");
}

VObjectRef<VCopyableObject> VGraphEdge::Clone() const
{
    // The clone refers to the same nodes as this edge; VGraph::CopyFrom afterwards moves it to the
    // copied ones.
    VObjectRef<VGraphEdge> copy = CreateOfSameClass<VGraphEdge>(*this);
    if (!copy)
        return VObjectRef<VCopyableObject>();
    *copy = *this;
    return VObjectRef<VCopyableObject>(copy);
}

// --- VGraph -------------------------------------------------------------------------------

void VGraph::InitClass()
{
    s_sliderXKey = VString::Create("sliderX");
    s_sliderYKey = VString::Create("sliderY");
}

VGraph::VGraph(VClass* cls) : VCopyableObject(ThisClassOr(cls)) {}

VGraph::~VGraph()
{
    // A node can outlive the graph through other references, and would then keep a dangling
    // pointer.
    for (auto& node : m_nodes.m_list)
        if (node)
            node->SetGraph(nullptr);
}

bool VGraph::AddNode(VGraphNode* node)
{
    m_nodes.m_list.emplace_back(node);
    if (node)
        node->SetGraph(this);
    SetModified(true);
    return true;
}

bool VGraph::RemoveNode(VGraphNode* node)
{
    auto& edges = m_edges.m_list;
    // Edges go first, as they would otherwise keep the node alive and stay attached to it. With a
    // null argument this drops the edges that lack a source or a destination, and the node list is
    // left alone.
    edges.erase(std::remove_if(edges.begin(), edges.end(),
                               [node](const VObjectRef<VGraphEdge>& edge) {
                                   return edge && (edge->GetSourceNode() == node || edge->GetDestinationNode() == node);
                               }),
                edges.end());
    if (node) {
        // Must come before the erase, which may release the last reference to the node.
        node->SetGraph(nullptr);
        auto& nodes = m_nodes.m_list;
        auto found = std::find_if(nodes.begin(), nodes.end(),
                                  [node](const VObjectRef<VGraphNode>& entry) { return entry.Get() == node; });
        if (found != nodes.end())
            nodes.erase(found);
    }
    SetModified(true);
    return true;
}

void VGraph::NumberNodes()
{
    // Numbers run 0, 1, 2 in list order and replace the IDs the nodes had; null entries use up
    // none.
    int32_t id = 0;
    for (auto& node : m_nodes.m_list) {
        if (!node) {
            LogPrintf("VGraph::SerializeAsXML - node expected to be VGraphNode: %s\n", "nullptr");
            continue;
        }
        node->SetID(id++);
    }
}

void VGraph::NumberEdges()
{
    int32_t index = 0;
    for (auto& edge : m_edges.m_list)
        if (edge)
            edge->SetIndex(index++);
}

VGraphNode* VGraph::NodeAtPosition(int32_t position) const
{
    // Positions come from a file: anything outside the collection finds no node.
    if (position < 0 || static_cast<size_t>(position) >= m_nodes.m_list.size())
        return nullptr;
    return m_nodes.m_list[static_cast<size_t>(position)].Get();
}

void VGraph::Serialize(SerializationNode* node, int direction)
{
    node->SerializeChildObject("properties", &m_properties, direction);
    if (IsSaving(direction)) {
        // Nodes must be numbered before the edges take over their IDs. With nodes A, B and C
        // numbered 0, 1 and 2, an edge from B to C is saved as 1 and 2.
        NumberNodes();
        NumberEdges();
        for (auto& edge : m_edges.m_list)
            if (edge)
                edge->UpdateNodeIDs();
    } else {
        // Detaches the nodes about to be dropped, as they may still be referenced elsewhere.
        for (auto& existing : m_nodes.m_list)
            if (existing)
                existing->SetGraph(nullptr);
        m_nodes.Clear();
        m_edges.Clear();
    }
    node->SerializeChildObject("nodes", &m_nodes, direction);
    node->SerializeChildObject("edges", &m_edges, direction);
    if (IsSaving(direction))
        return;
    for (auto& entry : m_nodes.m_list)
        if (entry)
            entry->SetGraph(this);
    // Has to precede the edge loop, where SetNodes copies each node's ID into the edge.
    NumberNodes();
    NumberEdges();
    for (auto& edge : m_edges.m_list) {
        if (!edge)
            continue;
        // Both loaded numbers are read before SetNodes overwrites them. A loaded 1 picks the
        // second entry; a number out of range leaves that end empty and its ID at -1.
        edge->SetNodes(VObjectRef<VGraphNode>(NodeAtPosition(edge->m_sourceID)),
                       VObjectRef<VGraphNode>(NodeAtPosition(edge->m_destinationID)));
    }
}

VGraph& VGraph::CopyFrom(const VGraph& other)
{
    if (&other == this)
        return *this;
    for (auto& existing : m_nodes.m_list)
        if (existing)
            existing->SetGraph(nullptr);
    m_nodes.Clear();
    m_edges.Clear();
    for (const auto& node : other.m_nodes.m_list) {
        VObjectRef<VGraphNode> copy = CloneAs<VGraphNode>(node.Get());
        if (copy)
            copy->SetGraph(this);
        // Empty entries are copied as well, so each node keeps its position.
        m_nodes.m_list.push_back(copy);
    }
    for (const auto& edge : other.m_edges.m_list)
        m_edges.m_list.push_back(CloneAs<VGraphEdge>(edge.Get()));
    auto findByID = [this](int32_t id) -> VObjectRef<VGraphNode> {
        for (const auto& node : m_nodes.m_list)
            if (node && node->GetID() == id)
                return node;
        return VObjectRef<VGraphNode>();
    };
    // Cloned edges still point at the other graph's nodes and carry their IDs. The first copied
    // node with the same ID takes the original's place; an end whose ID matches no copy becomes
    // null with ID -1.
    for (auto& edge : m_edges.m_list)
        if (edge)
            edge->SetNodes(findByID(edge->m_sourceID), findByID(edge->m_destinationID));
    SetModified(true);
    return *this;
}

VObjectRef<VCopyableObject> VGraph::Clone() const
{
    VObjectRef<VGraph> copy = CreateOfSameClass<VGraph>(*this);
    if (!copy)
        return VObjectRef<VCopyableObject>();
    copy->CopyFrom(*this);
    return VObjectRef<VCopyableObject>(copy);
}

} // namespace VFoundation
