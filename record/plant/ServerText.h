#pragma once
// A server's connection string as the station may show or keep it: without
// its password (the password belongs in a .pgpass file or PGPASSWORD).
#include <string>

namespace velmora {

// The options libpq reads from the string (a URI or key=value pairs, as
// libpq itself parses them), but the password, as key='value' pairs in
// libpq's order. A string libpq cannot read gives "" (it connects to
// nothing, and its text may hold anything).
std::string withoutPassword(const std::string& server);

}  // namespace velmora
