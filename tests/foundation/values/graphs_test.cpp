// Graphs and the small value types.

#include "foundation/serialization/SerializationNode.h"
#include "foundation/serialization/XMLObjectFile.h"
#include "foundation/text/VFixedString.h"
#include "foundation/values/VBitString.h"
#include "foundation/values/VData.h"
#include "foundation/values/VFloatVector.h"
#include "foundation/values/VGraph.h"
#include "foundation/values/VWindowFunction.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

using namespace VFoundation;

namespace {

// Checks the graph classes and the small value types, mostly by saving them to a SerializationNode
// tree, loading them back and comparing both sides. The graph tests build nodes and link them with
// Join, then read the links back through Edges as node positions, so a loaded or cloned graph can
// be compared with its source although its pointers differ. Each test builds its own objects, but
// node IDs run on across graphs, so a fresh node's ID is compared only with that of another node.
// The later tests cover limits: unused bits, overlong text, reads past the end and counts larger
// than the data.
VObjectRef<VGraphNode> NewNode() { return VObjectRef<VGraphNode>(new VGraphNode()); }

// Appends straight to the edge array, so both nodes must already be in the graph for Edges to
// print their positions.
VObjectRef<VGraphEdge> Join(VGraph& graph, VGraphNode* from, VGraphNode* to)
{
    VObjectRef<VGraphEdge> edge(new VGraphEdge());
    edge->SetNodes(VObjectRef<VGraphNode>(from), VObjectRef<VGraphNode>(to));
    graph.GetEdges().Append(edge);
    return edge;
}

// Compares pointers, not IDs, so the result does not depend on any numbering. A node outside the
// graph gives -1.
int PositionOf(VGraph& graph, VGraphNode* node)
{
    for (size_t i = 0; i < graph.GetNodes().GetCount(); ++i)
        if (graph.GetNodes().GetAt(i) == node)
            return static_cast<int>(i);
    return -1;
}

// Edges as "source->destination" by node position.
std::string Edges(VGraph& graph)
{
    // Every edge ends with a space, also the last one: edges 0 to 1 and 2 to 0 give "0->1 2->0 ",
    // and expected strings must keep that final space.
    std::string text;
    for (const auto& edge : graph.GetEdges().m_list)
        text += std::to_string(PositionOf(graph, edge->GetSourceNode())) + "->" +
                std::to_string(PositionOf(graph, edge->GetDestinationNode())) + " ";
    return text;
}

} // namespace

TEST(VGraph, SaveAndLoadRenumberAndReconnectByPosition)
{
    VObjectRef<VGraph> graph(new VGraph());
    EXPECT_EQ(graph->GetNodes().GetCount() + graph->GetEdges().GetCount() + graph->GetProperties().GetCount(), 0u);
    auto first = NewNode(), second = NewNode(), third = NewNode();
    EXPECT_EQ(second->GetID(), first->GetID() + 1);
    for (auto* node : {first.Get(), second.Get(), third.Get()})
        graph->AddNode(node);
    EXPECT_EQ(first->GetGraph(), graph.Get());
    Join(*graph, first, second);
    Join(*graph, third, first);
    // Stored under the node ID key to show that saving leaves this entry out: the XML below has
    // empty properties and the loaded node has none.
    first->GetProperties().Insert(VGraphNode::s_nodeIDKey, VString::Create("dropped on save"));

    SerializationNode root("root", "", 1);
    // Saving also changes the live graph: node IDs become positions and edges receive their index.
    // The next three checks therefore look at the source objects, not at loaded ones.
    root.SaveChildObject("graph", graph);
    EXPECT_EQ(first->GetID(), 0);
    EXPECT_EQ(third->GetID(), 2);
    EXPECT_EQ(graph->GetEdges().GetAt(1)->GetIndex(), 1);
    // The node elements carry no ID, so an edge finds its ends by position alone: the edge from
    // third to first is written as source 2, destination 0.
    EXPECT_EQ(SaveXMLString(&root).Str(), "<root>\n"
                                          "    <VGraph name=\"graph\">\n"
                                          "        <VObject name=\"properties\" />\n"
                                          "        <VObjectArray_VGraphNode name=\"nodes\" count=\"3\">\n"
                                          "            <VGraphNode>\n"
                                          "                <VObject name=\"properties\" />\n"
                                          "            </VGraphNode>\n"
                                          "            <VGraphNode>\n"
                                          "                <VObject name=\"properties\" />\n"
                                          "            </VGraphNode>\n"
                                          "            <VGraphNode>\n"
                                          "                <VObject name=\"properties\" />\n"
                                          "            </VGraphNode>\n"
                                          "        </VObjectArray_VGraphNode>\n"
                                          "        <VObjectArray_VGraphEdge name=\"edges\" count=\"2\">\n"
                                          "            <VGraphEdge dstNode_ID=\"1\" srcNode_ID=\"0\" />\n"
                                          "            <VGraphEdge dstNode_ID=\"0\" srcNode_ID=\"2\" />\n"
                                          "        </VObjectArray_VGraphEdge>\n"
                                          "    </VGraph>\n"
                                          "</root>\n");

    VGraph loaded;
    ASSERT_TRUE(root.LoadChildObject("graph", &loaded));
    ASSERT_EQ(loaded.GetNodes().GetCount(), 3u);
    EXPECT_EQ(Edges(loaded), "0->1 2->0 ");
    EXPECT_EQ(loaded.GetNodes().GetAt(1)->GetID(), 1);
    // Loading must point each node back at the graph that now holds it, not at the one that was
    // saved.
    EXPECT_EQ(loaded.GetNodes().GetAt(0)->GetGraph(), &loaded);
    EXPECT_EQ(loaded.GetNodes().GetAt(0)->GetProperties().GetCount(), 0u);
}

TEST(VGraph, EdgesNamingMissingNodesLoadWithoutThem)
{
    SerializationNode root("root", "", 1);
    // Two nodes make 0 and 1 the valid IDs. The edges try -1, then 2 as the first ID past the end,
    // then the largest int; only destination 1 and the empty edge's zeros can resolve.
    ASSERT_TRUE(
        LoadXMLString("<root><VObjectArray_VGraphNode name='nodes'><VGraphNode/><VGraphNode/>"
                      "</VObjectArray_VGraphNode><VObjectArray_VGraphEdge name='edges'>"
                      "<VGraphEdge srcNode_ID='-1' dstNode_ID='1'/><VGraphEdge srcNode_ID='2' dstNode_ID='2147483647'/>"
                      "<VGraphEdge/></VObjectArray_VGraphEdge></root>",
                      &root));
    VGraph graph;
    graph.Serialize(&root, kSerializeLoad);
    // An edge with an unresolved end stays in the array with a null node there; it is not dropped.
    ASSERT_EQ(graph.GetEdges().GetCount(), 3u);
    const VGraphEdge* edges[] = {graph.GetEdges().GetAt(0), graph.GetEdges().GetAt(1), graph.GetEdges().GetAt(2)};
    EXPECT_EQ(edges[0]->GetSourceNode(), nullptr);
    EXPECT_EQ(edges[0]->m_sourceID, -1);
    EXPECT_EQ(edges[0]->GetDestinationNode(), graph.GetNodes().GetAt(1));
    EXPECT_EQ(edges[1]->GetSourceNode(), nullptr);
    // The ID is reset along with the node: 2147483647 was read, -1 remains.
    EXPECT_EQ(edges[1]->m_destinationID, -1);
    EXPECT_EQ(edges[2]->GetSourceNode(), graph.GetNodes().GetAt(0)); // missing attributes read as 0
}

TEST(VGraph, RemoveNodeTakesItsEdgesAndKeepsTheRestInOrder)
{
    VGraph graph;
    auto a = NewNode(), b = NewNode(), c = NewNode();
    for (auto* node : {a.Get(), b.Get(), c.Get()})
        graph.AddNode(node);
    // Four of the five edges touch a, as source or as destination. The first three stand next to
    // each other, so a removal loop that skipped the element after each erased one would leave an
    // edge behind.
    Join(graph, a, c);
    Join(graph, b, a);
    Join(graph, a, b);
    Join(graph, b, c);
    Join(graph, c, a);
    // Adding nodes and edges may have set the flag, so it is cleared to let the check below see
    // RemoveNode alone.
    graph.SetModified(false);
    EXPECT_TRUE(graph.RemoveNode(a));
    EXPECT_TRUE(graph.IsModified());
    EXPECT_EQ(a->GetGraph(), nullptr);
    // Only the edge from b to c is left. With a gone, b moves to position 0 and c to 1.
    EXPECT_EQ(Edges(graph), "0->1 ");
    auto outsider = NewNode();
    graph.RemoveNode(outsider);
    EXPECT_EQ(graph.GetNodes().GetCount(), 2u);
}

TEST(VGraph, CloneCopiesNodesAndReconnectsEdgesToTheCopies)
{
    VGraph graph;
    auto a = NewNode(), b = NewNode();
    graph.AddNode(a);
    graph.AddNode(b);
    Join(graph, b, a);
    a->GetProperties().Insert(VString::Create("key"), VString::Create("value"));
    graph.GetProperties().Insert(VGraph::s_sliderXKey, VString::Create("not copied"));

    auto clone = VObjectRef<VGraph>::CastFrom(graph.Clone());
    ASSERT_TRUE(clone);
    ASSERT_EQ(clone->GetNodes().GetCount(), 2u);
    EXPECT_NE(clone->GetNodes().GetAt(0), a.Get());
    // A clone keeps the source's IDs, whereas saving renumbers them.
    EXPECT_EQ(clone->GetNodes().GetAt(0)->GetID(), a->GetID());
    EXPECT_EQ(clone->GetNodes().GetAt(0)->GetProperties().GetCount(), 1u);
    EXPECT_EQ(Edges(*clone), "1->0 ");
    EXPECT_EQ(clone->GetProperties().GetCount(), 0u);
    EXPECT_TRUE(clone->IsModified());
}

TEST(VBitString, ComparesOnlyTheCountedBits)
{
    VBitString empty(0), otherEmpty(0);
    EXPECT_TRUE(empty.IsEqual(&otherEmpty));

    // Twelve bits fill byte 0 and the low half of byte 1; the upper half is storage outside the
    // count, and comparison must ignore it.
    VBitString a(12), b(12);
    EXPECT_TRUE(a.IsEqual(&b));        // new bit strings start cleared
    b.GetBytes().GetData()[1] |= 0xF0; // bits 12 to 15: beyond the count
    EXPECT_TRUE(a.IsEqual(&b));
    b.SetBit(11, true);
    EXPECT_TRUE(b.GetBit(11));
    EXPECT_FALSE(a.IsEqual(&b));
    // Storage bit 12 was set above, yet an index at or past the count reads as false.
    EXPECT_FALSE(b.GetBit(12));
    EXPECT_FALSE(a.IsEqual(&empty));

    VData bytes(2, 1);
    EXPECT_FALSE(a.IsEqual(&bytes));
    auto clone = VObjectRef<VBitString>::CastFrom(b.Clone());
    ASSERT_TRUE(clone);
    EXPECT_TRUE(clone->IsEqual(&b));
    // The clone owns a separate buffer, so changing its bits leaves b alone.
    EXPECT_NE(clone->GetBytes().GetData(), b.GetBytes().GetData());
}

TEST(VFixedString, KeepsAtMost63CharactersAndSavesAsString)
{
    VFixedString<64> text;
    EXPECT_STREQ(text.GetClassName(), "VFixedString_64");
    EXPECT_EQ(VClass::FindClass("VFixedString_64"), VFixedString<64>::GetStaticClass());
    SerializationNode node("VFixedString_64", "", 1);
    // The size 64 includes the terminating zero, so 100 characters are cut to 63.
    node.SetAttribute("string", std::string(100, 'x'), nullptr);
    text.Serialize(&node, kSerializeLoad);
    EXPECT_EQ(text.GetLength(), 63u);
    EXPECT_EQ(std::string(text.c_str()), std::string(63, 'x'));

    text = "abc";
    SerializationNode saved("VFixedString_64", "", 1);
    text.Serialize(&saved, kSerializeSave);
    EXPECT_EQ(saved.GetAttribute("string"), "abc");
    SerializationNode missing("VFixedString_64", "", 1);
    // A missing attribute empties the text; the "abc" assigned before must not survive the load.
    text.Serialize(&missing, kSerializeLoad);
    EXPECT_EQ(text.GetLength(), 0u);
}

TEST(VFloatVector, ZeroedAlignedValuesAndBoundedReads)
{
    VFloatVector vector(4);
    ASSERT_NE(vector.GetData(), nullptr);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(vector.GetData()) % 16, 0u);
    for (uint32_t i = 0; i < 4; ++i)
        EXPECT_EQ(vector.GetAt(i), 0.0f);
    vector.GetData()[3] = 7.0f;
    EXPECT_EQ(vector.GetAt(3), 7.0f);
    // Index 4 is one past the last value and reads as 0 instead of touching memory behind the
    // buffer.
    EXPECT_EQ(vector.GetAt(4), 0.0f);
    vector.SetSize(2);
    // Shrinking to 2 keeps the room for 4 values.
    EXPECT_EQ(vector.GetCapacity(), 4u);
    EXPECT_EQ(VFloatVector().GetAt(0), 0.0f);
}

TEST(VFloatVectorMapXY, SavesPointsAsElementsAndClampsTheCount)
{
    VFloatVectorMapXY map;
    const float x[] = {1, 3}, y[] = {2, 4};
    map.SetPoints(x, y, 2);
    SerializationNode root("root", "", 1);
    root.SaveChildObject("", &map);
    EXPECT_EQ(SaveXMLString(&root).Str(), "<root>\n    <VFloatVectorMapXY count=\"2\">\n"
                                          "        <element x=\"1\" y=\"2\" />\n"
                                          "        <element x=\"3\" y=\"4\" />\n"
                                          "    </VFloatVectorMapXY>\n</root>\n");
    VFloatVectorMapXY loaded;
    ASSERT_TRUE(root.LoadChildObject("", &loaded));
    ASSERT_EQ(loaded.GetCount(), 2u);
    EXPECT_EQ(loaded.m_x.GetAt(1), 3.0f);
    EXPECT_EQ(loaded.m_y.GetAt(1), 4.0f);

    struct Case {
        const char* xml;
        uint32_t count;
    };
    // The children are named e, not element, so points are read by their order and not by their
    // tag.
    const Case cases[] = {
        {"<root/>", 0},                                    // no count: empty
        {"<root count='2000000000'><e x='5'/></root>", 1}, // held to the points present
        {"<root count='-3'><e x='5'/></root>", 0},
        {"<root count='1'><e x='5' y='6'/><e x='7'/></root>", 1}, // extra children ignored
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.xml);
        SerializationNode node("root", "", 1);
        ASSERT_TRUE(LoadXMLString(c.xml, &node));
        // The same map is loaded again for each case, so a load must replace the old points: the
        // first case has to bring the count from 2 down to 0.
        loaded.Serialize(&node, kSerializeLoad);
        EXPECT_EQ(loaded.GetCount(), c.count);
        EXPECT_EQ(loaded.m_y.GetCount(), c.count);
    }
    // These values come from the last case in the table, so a case added after it changes what is
    // expected here.
    EXPECT_EQ(loaded.m_x.GetAt(0), 5.0f);
    EXPECT_EQ(loaded.m_y.GetAt(0), 6.0f);
}

TEST(VWindowFunction, PublishesTheSevenNamesInOrder)
{
    // Called for what it sets up, with the result dropped; the name list is read only afterwards.
    VWindowFunction::GetStaticClass();
    ASSERT_TRUE(VWindowFunction::s_windowNames);
    auto& names = *VWindowFunction::s_windowNames;
    ASSERT_EQ(names.GetCount(), 7u);
    EXPECT_EQ(static_cast<const SString&>(*names.GetAt(0)), "Rectangle");
    EXPECT_EQ(static_cast<const SString&>(*names.GetAt(3)), "Blackman Harris");
    EXPECT_EQ(static_cast<const SString&>(*names.GetAt(6)), "Hamming");
}
