#pragma once

#include <string>
#include <vector>

// One line of text fields, as the records kept for a later start hold them (a folder with its
// drive, a single-file download): fields separated by tabs, with tabs, line ends and backslashes
// escaped, so that any text (a folder named with a line break) reads back as it was written.
//
//   const std::string line = JoinRecordFields({url, folder, name});
//   SplitRecordFields(line) == std::vector<std::string>{url, folder, name}
std::string JoinRecordFields(const std::vector<std::string>& fields);
// The fields of such a line; one (empty) field for an empty line.
std::vector<std::string> SplitRecordFields(const std::string& line);
