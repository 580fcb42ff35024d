/*
 * Joins text fields into one line and splits it again; escaping leaves a raw tab to mean only a
 * field boundary.
 */
#include "app/downloads/RecordFields.h"

namespace {

void AppendEscaped(std::string& out, const std::string& field)
{
    for (const char c : field) {
        if (c == '\\')
            out += "\\\\";
        else if (c == '\t')
            out += "\\t";
        else if (c == '\n')
            out += "\\n";
        else
            out += c;
    }
}

} // namespace

std::string JoinRecordFields(const std::vector<std::string>& fields)
{
    std::string line;
    for (size_t index = 0; index < fields.size(); ++index) {
        if (index != 0)
            line += '\t';
        AppendEscaped(line, fields[index]);
    }
    return line;
}

std::vector<std::string> SplitRecordFields(const std::string& line)
{
    // Starting with one field keeps back() valid; an empty list therefore reads back as one empty
    // field.
    std::vector<std::string> fields(1);
    for (size_t i = 0; i < line.size(); ++i) {
        if (line[i] == '\t') {
            fields.emplace_back();
        } else if (line[i] == '\\' && i + 1 < line.size()) {
            // Consuming the pair together makes an escaped backslash followed by t read as those
            // two characters, not a tab.
            const char next = line[++i];
            fields.back() += next == 't' ? '\t' : next == 'n' ? '\n' : next;
        } else {
            fields.back() += line[i];
        }
    }
    return fields;
}
