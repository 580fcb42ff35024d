#pragma once

// Every element and attribute of a tinyxml2 document visited depth first, each name and value
// read: tinyxml2 decodes them only when first read, which any loader into objects must do.

#include <tinyxml2.h>

#include <cstddef>

namespace ZpBench {

inline size_t VisitTinyXml2(const tinyxml2::XMLElement* element)
{
    size_t seen = 0;
    for (; element; element = element->NextSiblingElement()) {
        ++seen;
        for (const tinyxml2::XMLAttribute* attribute = element->FirstAttribute(); attribute;
             attribute = attribute->Next())
            seen += attribute->Name()[0] != 0 && attribute->Value()[0] != 0;
        seen += VisitTinyXml2(element->FirstChildElement());
    }
    return seen;
}

} // namespace ZpBench
