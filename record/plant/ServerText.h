#pragma once
// A server's connection string as the station may show or keep it: without
// its password (the password belongs in a .pgpass file or PGPASSWORD).
#include <string>

namespace velmora {

std::string withoutPassword(const std::string& server);

}  // namespace velmora
