/*
 * Rebuilds a connection string from libpq's own parse of it, leaving out the password and options
 * without a value.
 */
#include "record/plant/ServerText.h"

#include <libpq-fe.h>

#include <cstring>

namespace velmora {

std::string withoutPassword(const std::string& server) {
  char* error = nullptr;
  PQconninfoOption* options = PQconninfoParse(server.c_str(), &error);
  if (error) PQfreemem(error);
  if (!options) return "";
  std::string out;
  for (const PQconninfoOption* o = options; o->keyword; ++o) {
    if (!o->val || std::strcmp(o->keyword, "password") == 0) continue;
    if (!out.empty()) out += ' ';
    out += o->keyword;
    out += "='";
    for (const char* c = o->val; *c; ++c) {
      // Quotes and backslashes are escaped so that libpq reads the same value back: it's becomes
      // 'it\'s'.
      if (*c == '\'' || *c == '\\') out += '\\';
      out += *c;
    }
    out += '\'';
  }
  PQconninfoFree(options);
  return out;
}

}  // namespace velmora
