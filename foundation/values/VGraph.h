#pragma once

#include "foundation/core/VDictionary.h"
#include "foundation/core/VObjectArrayTmpl.h"
#include "foundation/text/VString.h"

#include <atomic>
#include <cstdint>

namespace VFoundation {

class VGraph;

using VPropertyDictionary = VDictionary<VString, VCopyableObject>;

// A node of a directed graph: free-form properties and an ID. IDs come from a process-wide
// counter; saving a graph renumbers its nodes by position.
class VGraphNode : public VCopyableObject {
    V_DECLARE_CLASS(VGraphNode)

    explicit VGraphNode(VClass* cls = nullptr);
    VGraphNode(const VGraphNode&) = delete;
    VGraphNode& operator=(const VGraphNode&) = delete;

    void Serialize(SerializationNode* node, int direction) override;
    VObjectRef<VCopyableObject> Clone() const override;

    virtual void SetGraph(VGraph* graph) { m_graph = graph; }
    virtual void SetID(int32_t id) { m_id = id; }
    int32_t GetID() const { return m_id; }
    VGraph* GetGraph() const { return m_graph; }
    VPropertyDictionary& GetProperties() { return m_properties; }

    // Well-known property keys offered to users of the graph.
    static inline VObjectRef<VString> s_nodeIDKey;
    static inline VObjectRef<VString> s_screenXYKey;
    static inline VObjectRef<VString> s_screenMinimisedKey;

    VPropertyDictionary m_properties;
    int32_t m_id;
    int32_t m_extra = 0;
    VGraph* m_graph = nullptr;

private:
    static void InitClass();
    static inline std::atomic<int32_t> s_nextNodeID{1};
};

// A directed edge from a source node to a destination node; it holds both nodes.
class VGraphEdge : public VCopyableObject {
    V_DECLARE_CLASS(VGraphEdge)

    explicit VGraphEdge(VClass* cls = nullptr);
    VGraphEdge(const VGraphEdge&) = delete;
    // Copies the index and both node references, then refreshes the IDs from the nodes.
    VGraphEdge& operator=(const VGraphEdge& other);

    void Serialize(SerializationNode* node, int direction) override;
    VObjectRef<VCopyableObject> Clone() const override;

    void SetNodes(const VObjectRef<VGraphNode>& source, const VObjectRef<VGraphNode>& destination);
    VGraphNode* GetSourceNode() const { return m_source.Get(); }
    VGraphNode* GetDestinationNode() const { return m_destination.Get(); }
    void SetIndex(int32_t index) { m_index = index; }
    int32_t GetIndex() const { return m_index; }
    void UpdateNodeIDs();

    VObjectRef<VGraphNode> m_source;
    VObjectRef<VGraphNode> m_destination;
    int32_t m_index = -1;
    int32_t m_sourceID = -1;
    int32_t m_destinationID = -1;
};

// A directed graph: ordered nodes, ordered edges between them and graph properties. Saved,
// edges name their nodes by position in the node collection.
class VGraph : public VCopyableObject {
    V_DECLARE_CLASS(VGraph)

    explicit VGraph(VClass* cls = nullptr);
    VGraph(const VGraph&) = delete;
    VGraph& operator=(const VGraph&) = delete;
    ~VGraph() override;

    void Serialize(SerializationNode* node, int direction) override;
    VObjectRef<VCopyableObject> Clone() const override;

    virtual bool AddNode(VGraphNode* node);
    virtual bool RemoveNode(VGraphNode* node);
    virtual void SetModified(bool modified) { m_modified = modified; }

    VObjectArrayTmpl<VGraphNode>& GetNodes() { return m_nodes; }
    VObjectArrayTmpl<VGraphEdge>& GetEdges() { return m_edges; }
    VPropertyDictionary& GetProperties() { return m_properties; }
    bool IsModified() const { return m_modified; }

    // The deep copy behind Clone: copied edges join the copied nodes.
    VGraph& CopyFrom(const VGraph& other);

    static inline VObjectRef<VString> s_sliderXKey;
    static inline VObjectRef<VString> s_sliderYKey;

    VObjectArrayTmpl<VGraphNode> m_nodes;
    VObjectArrayTmpl<VGraphEdge> m_edges;
    bool m_modified = false;
    VPropertyDictionary m_properties;

private:
    static void InitClass();
    void NumberNodes();
    void NumberEdges();
    VGraphNode* NodeAtPosition(int32_t position) const;
};

} // namespace VFoundation
