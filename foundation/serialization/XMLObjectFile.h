#pragma once

#include "foundation/text/SString.h"

namespace VFoundation {

class SerializationNode;
class VXMLFileIOTinyXml;

// Whole node trees to and from XML object files. The caller owns the root (type "root").
bool LoadXMLFile(const SString& path, SerializationNode* root);
bool LoadXMLString(const SString& text, SerializationNode* root, bool versionAsAttribute = false);
bool SaveXMLFile(const SString& path, const SerializationNode* root);

// The same tree written into text, in the layout SaveXMLFile gives the file; empty on failure.
SString SaveXMLString(const SerializationNode* root);

// The steps of the tree functions, on a cursor that stands on an element.
bool ReadXMLAttributes(VXMLFileIOTinyXml& cursor, SerializationNode* node, bool versionAsAttribute);
bool ReadXMLChildren(VXMLFileIOTinyXml& cursor, SerializationNode* node, bool versionAsAttribute);
// The cursor's element as a new child of `parent`, read as the tree functions read it (its
// attributes, its first text as "child-text", its children); null when the cursor stands on no
// element. For readers that take a large file one element at a time, each let go when done.
SerializationNode* ReadXMLElement(VXMLFileIOTinyXml& cursor, SerializationNode* parent, bool versionAsAttribute);
bool WriteXMLNode(VXMLFileIOTinyXml& cursor, const SerializationNode* node);

// True when `name` can stand as an element or attribute name in a well-formed file.
bool IsValidXMLName(const char* name);

} // namespace VFoundation
