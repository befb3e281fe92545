#pragma once
// The values a page showed, kept as one JSON object of texts
// ({"<control name>":"<text shown>", ...}, e.g. a reading "123.45" and a
// valve state "阀开"): readable in the database and
// the CSV, and by the server's JSON functions.
#include <string>

#include "record/RecordEntry.h"

namespace velmora {

std::string valuesToJson(const RecordValues& values);
// The pairs in their order; false (and what was read so far) on a text
// that is not such an object.
bool valuesFromJson(const std::string& json, RecordValues& values);

}  // namespace velmora
