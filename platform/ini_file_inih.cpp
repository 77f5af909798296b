// Reading the file through inih, which reads it as the system's private-profile functions do.
#include <ini.h>

#include <fstream>
#include <sstream>

#include "platform/ini_file.h"

namespace kestrel {

bool IniFile::Load(const std::string& path) {
  sections_.clear();
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  std::ostringstream text;
  text << in.rdbuf();
  if (in.bad()) return false;
  // A line the parser cannot read is skipped; the rest of the file still counts.
  ini_parse_string(text.str().c_str(), &IniFile::OnPair, this);
  return true;
}

}  // namespace kestrel
