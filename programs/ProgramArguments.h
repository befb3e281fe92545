#pragma once
// The program's arguments as UTF-8. On Windows main's argv is in the ANSI
// code page, which cannot hold every name (a --home folder of a Chinese
// user name on another system's code page); Qt takes them from the wide
// command line there.
#include <QCoreApplication>
#include <string>
#include <vector>

#include "programs/cli/EntryOptions.h"

namespace velmora {

inline std::vector<std::string> programArguments(int argc, char** argv) {
#ifdef _WIN32
  (void)argc;
  (void)argv;
  std::vector<std::string> args;
  const QStringList all = QCoreApplication::arguments();
  for (qsizetype i = 1; i < all.size(); ++i) args.push_back(all[i].toStdString());
  return args;
#else
  return cli::argumentsOf(argc, argv);
#endif
}

}  // namespace velmora
