#pragma once

#include <memory>
#include <type_traits>
#include <vector>

namespace VFoundation {

// A tree element whose value is a pointer to the derived node itself. A parent owns its children
// through shared references; the parent link is a plain, non-owning pointer.
template <class T>
class TreeNode {
public:
    using Node = std::remove_pointer_t<T>;
    using ChildRef = std::shared_ptr<Node>;

    virtual ~TreeNode() = default;

    T GetValue() const { return m_value; }
    Node* GetParent() const { return m_parent; }
    const std::vector<ChildRef>& GetChildren() const { return m_children; }
    std::vector<ChildRef>& GetChildren() { return m_children; }

protected:
    TreeNode() = default;

    T m_value = nullptr;
    Node* m_parent = nullptr;
    std::vector<ChildRef> m_children;
};

} // namespace VFoundation
